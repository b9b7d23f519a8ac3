#!/usr/bin/env python3
"""Writes grafcet files (.Gr7, both formats) with struct alone, from the file
layouts, as an independent check of the grafcet reader.
Usage: make_grafcet_files.py OUTDIR

Files (the tests hold the cells each one must give):
  Line.Gr7       format 2: 2 rows of 4 after two skipped strings: initial
                 step 1 "Start", a comment "Note", a jump "X1", an empty
                 cell; a transition carrying step number 7 "Level high",
                 step 12 "Fill", a vertical link, a corner
  f1_20.Gr7      format 1 after two skipped strings: 20 cells, the first a
                 step 5 of two lines "Open" and "valve", the last a vertical
                 link; cell 1 a transition with step number 3
  format3.Gr7    format number 3
  short_rows.Gr7 format 2 counting 1000 rows of 16 and holding 20 records
  f1_lying.Gr7   format 1 counting 2**31 - 1 cells and holding one, whose
                 line count is 2**31 - 1 and which holds one line
  long_text.Gr7  format 2, one cell whose text length is 2**31 - 1
"""
import os
import sys

# The ladder files' writers: both viewers store numbers and texts alike.
from make_ladder_files import i32, s1, s4


def rec2(kind, step=0, text=""):
    return bytes([kind]) + i32(step) + s4(text)


def rec1(kind, step=0, lines=()):
    return bytes([kind]) + i32(step) + i32(len(lines)) + b"".join(s1(l) for l in lines)


def format2(rows, cols, records, skipped=("a", "b")):
    return i32(2) + i32(rows) + i32(cols) + i32(len(skipped)) + b"".join(s4(s) for s in skipped) + b"".join(records)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {}
    files["Line.Gr7"] = format2(2, 4, [
        rec2(1, 1, "Start"), rec2(14, 0, "Note"), rec2(13, 0, "X1"), rec2(0),
        rec2(3, 7, "Level high"), rec2(2, 12, "Fill"), rec2(12), rec2(4),
    ])
    cells = [rec1(2, 5, ("Open", "valve")), rec1(3, 3, ("L1",))]
    cells += [rec1(0) for _ in range(17)]
    cells.append(rec1(12))
    files["f1_20.Gr7"] = i32(1) + i32(2) + s1("x") + s1("y") + i32(len(cells)) + b"".join(cells)
    files["format3.Gr7"] = i32(3) + i32(1) + i32(1)
    files["short_rows.Gr7"] = format2(1000, 16, [rec2(12) for _ in range(20)], skipped=())
    files["f1_lying.Gr7"] = i32(1) + i32(0) + i32(2**31 - 1) + bytes([2]) + i32(4) + i32(2**31 - 1) + s1("only")
    files["long_text.Gr7"] = i32(2) + i32(1) + i32(1) + i32(0) + bytes([14]) + i32(0) + i32(2**31 - 1) + b"cut"
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


main()
