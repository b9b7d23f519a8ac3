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
  TableConf : Array [1..3] Of ConfDp;
Const
 PSpeed =1500000;
Var
 PAdr   : String ='884736';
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
    TableConf[1].NumEsclave  :=3;
    TableConf[1].PrmDataLen  :=0;
    TableConf[1].PrmData     :='';
    TableConf[1].PrmInit     :='';
    TableConf[1].Ident       :=32769;
    TableConf[1].GsdName     :='';
    TableConf[1].Model_name  :='';
    TableConf[1].InputByte   :=4;
    TableConf[1].OutputByte  :=4;
    TableConf[1].PLCCde      :='CmdX';
    TableConf[1].PLCStockage :='MotA[1]';
    TableConf[1].WatchDog    :=0;
    TableConf[1].Commentaire :='';
    //==================================
    TableConf[2].TeteDeBus   :=True;
    TableConf[2].MinSInterval:=1;
    TableConf[2].NumEsclave  :=7;
    TableConf[2].PrmDataLen  :=0;
    TableConf[2].PrmData     :='';
    TableConf[2].PrmInit     :='';
    TableConf[2].Ident       :=0;
    TableConf[2].GsdName     :='';
    TableConf[2].Model_name  :='';
    TableConf[2].InputByte   :=2;
    TableConf[2].OutputByte  :=0;
    TableConf[2].PLCCde      :='';
    TableConf[2].PLCStockage :='MotB';
    TableConf[2].WatchDog    :=0;
    TableConf[2].Commentaire :='';
    //==================================
    TableConf[3].TeteDeBus   :=False;
    TableConf[3].MinSInterval:=1;
    TableConf[3].NumEsclave  :=3;
    TableConf[3].PrmDataLen  :=0;
    TableConf[3].PrmData     :='';
    TableConf[3].PrmInit     :='';
    TableConf[3].Ident       :=0;
    TableConf[3].GsdName     :='';
    TableConf[3].Model_name  :='no storage';
    TableConf[3].InputByte   :=0;
    TableConf[3].OutputByte  :=1;
    TableConf[3].PLCCde      :='';
    TableConf[3].PLCStockage :='';
    TableConf[3].WatchDog    :=0;
    TableConf[3].Commentaire :='';
    DPMOK:=OpenComDpEX(PSpeed,Padr,3,TableConf);
  End;
  If EnRun=False Then
  Begin
    EnRun:=True;
    If Cpt=1 Then
    Begin
      Ok:=True;
      If CmdX Then
      Begin
      Move(MotA[1],TabloS[0],4);
      OK:=SendValue(3,TabloS,TabloE);
      If Ok Then Move(TabloE[0],MotA[1],4);
      CmdX:=Not(ApSlaves[3]);
      End;
      Cpt:=Cpt+1;
    End;
    If Cpt=2 Then
    Begin
      OK:=SendValue(7,TabloS,TabloE);
      If Ok Then Move(TabloE[0],MotB,2);
      Cpt:=Cpt+1;
    End;
    Begin
    End;
    If Cpt=3 Then CPT:=1;
    EnRun:=False;
  End;
  If End_Prog   Then CloseComDp;
End;
Begin
  Profidial;
End.
