#!/usr/bin/env python3
"""Writes ladder files (.lad, both formats) and a mnemonics file with struct
alone, from the file layouts, as an independent check of the ladder reader.
Usage: make_ladder_files.py OUTDIR

Files (the tests hold the cells each one must give):
  f1.lad        format 1: segment 7 "Moteur" (contact M12, closed contact
                E3.0, coil A4.1; block TON on T1 then contact E1 then coil
                A1), segment 42 (ten wires then contact X and coil Y; name
                MW10 then a left pin PT of type String)
  f2.lad        format 2: 2 rows of 12, a segment header 5, a comment, a
                closed contact M12, a block right pin on MW2
  short_rows.lad  format 2 counting 3 rows of 2 and holding 2 records
  long_name.lad   format 2, one record whose name length is 2**31 - 1
  f1_counts.lad   format 1 counting 2**31 - 1 segments, holding one
  format3.lad   format number 3
  MNEMOS        mnemonics in Windows-1252, one line without a tab
"""
import os
import struct
import sys


def i32(v):
    return struct.pack("<i", v)


def s1(s):
    b = s.encode("cp1252")
    return bytes([len(b)]) + b


def s4(s):
    b = s.encode("cp1252")
    return i32(len(b)) + b


def rec1(code, name="", vlink=0, block_top=0, title="", a1=0, a2=0, in_label="", out_label="",
         in_type=18, out_type=18, box_end=0, display=1):
    return (bytes([code, vlink]) + s1(name) + bytes([block_top]) + s1(title) + bytes([a1, a2]) +
            s1(in_label) + s1(out_label) + bytes([in_type, out_type, box_end, display]))


def rec2(kind=6, name="", vlink=0, block_top=0, title="", a1=0, a2=0, in_label="", out_label="",
         in_type=18, out_type=18, box_end=0, display=1, mnemonic="", comment="", segment=0,
         skipped=0, negated=0, prog=-1, default=""):
    return (bytes([kind, vlink]) + s4(name) + bytes([block_top]) + s4(title) + bytes([a1, a2]) +
            s4(in_label) + s4(out_label) + bytes([in_type, out_type, box_end, display]) +
            s4(mnemonic) + s4(comment) + i32(segment) + bytes([skipped, negated]) + i32(prog) +
            s4(default))


def segment(comment, number, rows):
    return s1(comment) + i32(number) + i32(len(rows)) + rec1(0, "discarded") + b"".join(rows)


def f1():
    seg1 = segment("Moteur", 7, [
        rec1(0, "M12") + rec1(1, "E3.0") + rec1(2, "A4.1"),
        rec1(3, "T1", title="TON", out_label="Q", out_type=17, block_top=1, box_end=1) +
        rec1(0, "E1") + rec1(2, "A1"),
    ])
    seg2 = segment("", 42, [
        b"".join(rec1(4) for _ in range(10)),
        rec1(0, "X") + rec1(2, "Y"),
        rec1(5, "MW10") + rec1(15, in_label="PT", in_type=9, out_label="OUT", out_type=19, title="CMP"),
    ])
    # The ten wires make one row; contact X starts the next.
    return i32(1) + i32(2) + seg1 + seg2


def f2():
    cells = [rec2() for _ in range(24)]
    cells[0] = rec2(kind=9, segment=5)
    cells[2] = rec2(kind=18, name="Hello")
    cells[12] = rec2(kind=1, name="M12", vlink=1, mnemonic="stored", comment="stored")
    cells[13] = rec2(kind=19, name="MW2", out_label="OUT", out_type=2, display=2, negated=1,
                     skipped=0xAA, default="0")
    cells[14] = rec2(kind=24, name="Sub", prog=3)
    return i32(2) + i32(2) + i32(12) + b"".join(cells)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {
        "f1.lad": f1(),
        "f2.lad": f2(),
        "short_rows.lad": i32(2) + i32(3) + i32(2) + rec2(kind=0, name="A") + rec2(kind=2, name="B"),
        "long_name.lad": i32(2) + i32(1) + i32(1) + bytes([0, 0]) + i32(2**31 - 1) + b"abc" + b"x" * 50,
        "f1_counts.lad": i32(1) + i32(2**31 - 1) + segment("S", 1, [rec1(0, "M1") + rec1(2, "Q1")]),
        "format3.lad": i32(3) + i32(2) + i32(12),
        "MNEMOS": "M12\tMotor on\r\nE3.0\tDépart\tBouton vert\r\nA4.1\tPompe\tSortie pompe\r\n\r\n"
                  "Sans tabulation\r\nm12\tMoteur marche\r\n".encode("cp1252"),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
