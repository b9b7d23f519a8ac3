#!/usr/bin/env python3
"""Writes the expected exchange script sources, line by line from the
generated text's table, for the configurations the exchange script test
builds (the same cases, by name).

Usage: make_goldens.py OUTPUT_FOLDER

Texts are pasted as Pascal literals: quotes doubled, control characters as
#nn. Lines end with CR LF; the files are Windows-1252.
"""
import os
import sys

HEAD = 1


def rec(station, stock="", out=0, inp=0, cde="", tete=0, prm="", cfg="", ident=0, gsd="",
        model="", comment="", min_si=1, prm_len=0, watchdog=0):
    return dict(tete=tete, min_si=min_si, station=station, prm_len=prm_len, prm=prm, cfg=cfg,
                ident=ident, gsd=gsd, model=model, inp=inp, out=out, cde=cde, stock=stock,
                watchdog=watchdog, comment=comment)


CASES = {
    "empty": dict(config="DPCONF", chained=0, speed=6, address=0xD0000000, rows=[]),
    "station5": dict(config="DPCONF", chained=0, speed=6, address=0xD0000000, rows=[
        rec(5, "A", out=2, tete=HEAD, ident=0x80F4, gsd="X.GSD", model="Head", watchdog=10),
        rec(5, "B", out=3, inp=4, model="Module")]),
    "chained": dict(config="DPCONF", chained=1, speed=1500000, address=0x000D8000, rows=[
        rec(3, "MotA[1]", out=4, inp=4, cde="CmdX", tete=HEAD, ident=32769),
        rec(0),
        rec(7, "MotB", inp=2, tete=HEAD),
        rec(3, "", out=1, model="no storage")]),
    "unchained": dict(config="DPCONF", chained=0, speed=1500000, address=0x000D8000, rows=[
        rec(3, "MotA[1]", out=4, inp=4, cde="CmdX", tete=HEAD, ident=32769),
        rec(0),
        rec(7, "MotB", inp=2, tete=HEAD),
        rec(3, "", out=1, model="no storage")]),
    "no_storage": dict(config="DPCONF", chained=0, speed=6, address=0xD0000000, rows=[
        rec(9, "", out=2, tete=HEAD)]),
    "dpconf_lower": dict(config="dpconf", chained=0, speed=6, address=0xD0000000, rows=[
        rec(5, "A", out=2, tete=HEAD)]),
    "quotes": dict(config="DPCONF", chained=0, speed=6, address=0xD0000000, rows=[
        rec(5, "A", out=2, tete=HEAD, prm="1,'2'", prm_len=2, comment="l'entr\u00e9e\tnord'")]),
}


def literal(text):
    out, quoted = "'", True
    for ch in text:
        if ord(ch) < 32:
            if quoted:
                out += "'"
            quoted = False
            out += "#%d" % ord(ch)
            continue
        if not quoted:
            out += "'"
        quoted = True
        out += "''" if ch == "'" else ch
    if quoted:
        out += "'"
    return out


def script(case):
    unit, lib = ("PCKOVDP", "Kovdp10.dll") if case["config"] == "DPCONF" else ("PCKOVDP2", "Kovdp11.dll")
    rows = case["rows"]
    used = [r for r in rows if r["station"] != 0]
    n = len(used)
    L = []
    L += ["Uses MVarglob;", "Interface", "Type", "ProBDiag   = Record",
          " " * 15 + "Length : Byte;", " " * 15 + "Value  : Array [1..100] Of Byte;", " " * 13 + "End;",
          "Var", "  DPMOK      : Boolean=False;", "  APExtDiag  : Array [0..128] of ProBdiag;",
          "Procedure  ProfiDial;", "Implementation"]
    L += ["  Function   SendValue( SlaveNB : Integer; Var DataS,DataR ) : Boolean; STDCALL '" + lib + "';",
          "  Procedure  AfStatuts ( Var Tablo ); STDCALL '" + lib + "';",
          "  Procedure  AfDiag    ( Var Tablo ); STDCALL '" + lib + "';",
          "  Procedure  AfByteDiag( Var Tablo ); STDCALL '" + lib + "';",
          "  Function   OpenComDP  (Vitesse,Adresse : Integer) : Boolean; STDCALL '" + lib + "';",
          "  Function   OpenComDPEX(Vitesse : Integer; Adresse : String; NBSlaves : Integer; Var Table) : Boolean; STDCALL '" + lib + "';",
          "  Procedure  CloseComDP;          STDCALL '" + lib + "';"]
    L += ["Var", "  TabloE : Array [0..300] Of Byte;", "  TabloS : Array [0..300] Of Byte;",
          "  Ok     : Boolean;", "  Cpt    : Integer=1;", "  EnRun  : boolean=False;", " "]
    if n > 0:
        L += ["Type", "ConfDp = Record"]
        L += [" " * 11 + f for f in [
            "TeteDeBus   : boolean;", "MinSInterval: Word;", "NumEsclave  : Word;", "PrmDataLen  : Word;",
            "PrmData     : String;", "PrmInit     : String;", "Ident       : word;", "GsdName     : string;",
            "Model_name  : String;", "InputByte   : Word;", "OutputByte  : Word;", "PLCCde      : String;",
            "PLCStockage : String;", "WatchDog    : Word;", "Commentaire : String;"]]
        L += [" " * 9 + "End;", "Var", "  TableConf : Array [1..%d] Of ConfDp;" % n]
    L += ["Const", " PSpeed =%d;" % case["speed"], "Var", " PAdr   : String ='%d';" % case["address"],
          "Procedure  ProfiDial;", "Begin", "  If Start_Prog Then", "  Begin",
          "    AfStatuts(ApSlaves);", "    AfDiag    (ApDiag);", "    AfByteDiag(ApExtDiag);"]
    if n == 0:
        signed = case["address"] - (1 << 32) if case["address"] & 0x80000000 else case["address"]
        L.append("    DPMOK:=OpenComDp(PSpeed,%d);" % signed)
    else:
        for k, r in enumerate(used, 1):
            P = "    TableConf[%d]." % k
            L += ["    //" + "=" * 34,
                  P + ("TeteDeBus   :=True;" if r["tete"] else "TeteDeBus   :=False;"),
                  P + "MinSInterval:=%d;" % r["min_si"], P + "NumEsclave  :=%d;" % r["station"],
                  P + "PrmDataLen  :=%d;" % r["prm_len"], P + "PrmData     :=" + literal(r["prm"]) + ";",
                  P + "PrmInit     :=" + literal(r["cfg"]) + ";", P + "Ident       :=%d;" % r["ident"],
                  P + "GsdName     :=" + literal(r["gsd"]) + ";", P + "Model_name  :=" + literal(r["model"]) + ";",
                  P + "InputByte   :=%d;" % r["inp"], P + "OutputByte  :=%d;" % r["out"],
                  P + "PLCCde      :=" + literal(r["cde"]) + ";", P + "PLCStockage :=" + literal(r["stock"]) + ";",
                  P + "WatchDog    :=%d;" % r["watchdog"], P + "Commentaire :=" + literal(r["comment"]) + ";"]
        L.append("    DPMOK:=OpenComDpEX(PSpeed,Padr,%d,TableConf);" % n)
    L += ["  End;", "  If EnRun=False Then", "  Begin", "    EnRun:=True;"]
    mark = [False] * len(rows)
    k = 1
    for i, r in enumerate(rows):
        s = r["station"]
        if s == 0:
            continue
        c, o_off, i_off, inputs, header = "", 0, 0, [], False
        for j in range(i, len(rows)):
            q = rows[j]
            if q["station"] != s or mark[j] or not q["stock"]:
                continue
            v = q["stock"]
            if not header:
                L += ["    If Cpt=%d Then" % k, "    Begin"]
                header = True
            mark[j] = True
            if not c and q["cde"]:
                c = q["cde"]
                L += ["      Ok:=True;", "      If " + c + " Then", "      Begin"]
            if q["out"]:
                L.append("      Move(%s,TabloS[%d],%d);" % (v, o_off, q["out"]))
                o_off += q["out"]
            if q["inp"]:
                inputs.append("      If Ok Then Move(TabloE[%d],%s,%d);" % (i_off, v, q["inp"]))
                i_off += q["inp"]
        if header:
            L.append("      OK:=SendValue(%d,TabloS,TabloE);" % s)
            L += inputs
            if c:
                L += ["      " + c + ":=Not(ApSlaves[%d]);" % s, "      End;"]
            L.append("      Cpt:=Cpt+1;")
            L.append("    End;" if case["chained"] else "    End Else")
            k += 1
    L += ["    Begin", "    End;", "    If Cpt=%d Then CPT:=1;" % k, "    EnRun:=False;", "  End;",
          "  If End_Prog   Then CloseComDp;", "End;", "Begin", "  Profidial;", "End."]
    return unit, "".join(l + "\r\n" for l in L)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, case in CASES.items():
        unit, text = script(case)
        with open(os.path.join(out, name + ".pas"), "wb") as f:
            f.write(text.encode("cp1252"))


if __name__ == "__main__":
    main()
