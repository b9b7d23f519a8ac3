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
  TableConf : Array [1..2] Of ConfDp;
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
    TableConf[1].PrmDataLen  :=0;
    TableConf[1].PrmData     :='';
    TableConf[1].PrmInit     :='';
    TableConf[1].Ident       :=33012;
    TableConf[1].GsdName     :='X.GSD';
    TableConf[1].Model_name  :='Head';
    TableConf[1].InputByte   :=0;
    TableConf[1].OutputByte  :=2;
    TableConf[1].PLCCde      :='';
    TableConf[1].PLCStockage :='A';
    TableConf[1].WatchDog    :=10;
    TableConf[1].Commentaire :='';
    //==================================
    TableConf[2].TeteDeBus   :=False;
    TableConf[2].MinSInterval:=1;
    TableConf[2].NumEsclave  :=5;
    TableConf[2].PrmDataLen  :=0;
    TableConf[2].PrmData     :='';
    TableConf[2].PrmInit     :='';
    TableConf[2].Ident       :=0;
    TableConf[2].GsdName     :='';
    TableConf[2].Model_name  :='Module';
    TableConf[2].InputByte   :=4;
    TableConf[2].OutputByte  :=3;
    TableConf[2].PLCCde      :='';
    TableConf[2].PLCStockage :='B';
    TableConf[2].WatchDog    :=0;
    TableConf[2].Commentaire :='';
    DPMOK:=OpenComDpEX(PSpeed,Padr,2,TableConf);
  End;
  If EnRun=False Then
  Begin
    EnRun:=True;
    If Cpt=1 Then
    Begin
      Move(A,TabloS[0],2);
      Move(B,TabloS[2],3);
      OK:=SendValue(5,TabloS,TabloE);
      If Ok Then Move(TabloE[0],B,4);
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
