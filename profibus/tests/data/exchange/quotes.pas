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
 
Type
ConfDp = Record
           TeteDeBus   : boolean;
           MinSInterval: Word;
           NumEsclave  : Word;
           PrmDataLen  : Word;
           PrmData     : String;
           PrmInit     : String;
           Ident       : word;
           GsdName     : string;
           Model_name  : String;
           InputByte   : Word;
           OutputByte  : Word;
           PLCCde      : String;
           PLCStockage : String;
           WatchDog    : Word;
           Commentaire : String;
         End;
Var
  TableConf : Array [1..1] Of ConfDp;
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
    //==================================
    TableConf[1].TeteDeBus   :=True;
    TableConf[1].MinSInterval:=1;
    TableConf[1].NumEsclave  :=5;
    TableConf[1].PrmDataLen  :=2;
    TableConf[1].PrmData     :='1,''2''';
    TableConf[1].PrmInit     :='';
    TableConf[1].Ident       :=0;
    TableConf[1].GsdName     :='';
    TableConf[1].Model_name  :='';
    TableConf[1].InputByte   :=0;
    TableConf[1].OutputByte  :=2;
    TableConf[1].PLCCde      :='';
    TableConf[1].PLCStockage :='A';
    TableConf[1].WatchDog    :=0;
    TableConf[1].Commentaire :='l''entrée'#9'nord''';
    DPMOK:=OpenComDpEX(PSpeed,Padr,1,TableConf);
  End;
  If EnRun=False Then
  Begin
    EnRun:=True;
    If Cpt=1 Then
    Begin
      Move(A,TabloS[0],2);
      OK:=SendValue(5,TabloS,TabloE);
      Cpt:=Cpt+1;
    End Else
    Begin
    End;
    If Cpt=2 Then CPT:=1;
    EnRun:=False;
  End;
  If End_Prog   Then CloseComDp;
End;
Begin
  Profidial;
End.
