Uses MVarglob;
Interface
Type
ProBDiag   = Record
               Length : Byte;
               Value  : Array [1..100] Of Byte;
             End;
Var
  DPMOK      : Boolean=False;
  APExtDiag  : Array [0..128] of ProBdiag;
Procedure  ProfiDial;
Implementation
  Function   SendValue( SlaveNB : Integer; Var DataS,DataR ) : Boolean; STDCALL 'Kovdp10.dll';
  Procedure  AfStatuts ( Var Tablo ); STDCALL 'Kovdp10.dll';
  Procedure  AfDiag    ( Var Tablo ); STDCALL 'Kovdp10.dll';
  Procedure  AfByteDiag( Var Tablo ); STDCALL 'Kovdp10.dll';
  Function   OpenComDP  (Vitesse,Adresse : Integer) : Boolean; STDCALL 'Kovdp10.dll';
  Function   OpenComDPEX(Vitesse : Integer; Adresse : String; NBSlaves : Integer; Var Table) : Boolean; STDCALL 'Kovdp10.dll';
  Procedure  CloseComDP;          STDCALL 'Kovdp10.dll';
Var
  TabloE : Array [0..300] Of Byte;
  TabloS : Array [0..300] Of Byte;
  Ok     : Boolean;
  Cpt    : Integer=1;
  EnRun  : boolean=False;
 
Const
 PSpeed =6;
Var
 PAdr   : String ='3489660928';
Procedure  ProfiDial;
Begin
  If Start_Prog Then
  Begin
    AfStatuts(ApSlaves);
    AfDiag    (ApDiag);
    AfByteDiag(ApExtDiag);
    DPMOK:=OpenComDp(PSpeed,-805306368);
  End;
  If EnRun=False Then
  Begin
    EnRun:=True;
    Begin
    End;
    If Cpt=1 Then CPT:=1;
    EnRun:=False;
  End;
  If End_Prog   Then CloseComDp;
End;
Begin
  Profidial;
End.
