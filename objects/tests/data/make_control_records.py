#!/usr/bin/env python3
"""Writes the data fixtures of the value and list objects (track bar, up-down,
slider, knob, list view, tree, check list) with struct alone, from the record
layouts, as an independent check of the objects' readers and writers.
Usage: make_control_records.py OUTDIR

Files (the tests hold the values each one carries):
  trackbar_ver.bin     track bar: vertical, 200..-50, ticks "Down", frequency 10, selection 5..60
  trackbar_long.bin    track bar whose two texts store lengths over their buffers
  updown.bin           up-down: horizontal, 100..0, "Left", increment 5, CaseRec, hint
  listview_report.bin  list view: report style, grid lines, three captions, widths 80, 60, 40
  sout_tree.bin        tree: one root "Racine" with one child "Enfant", buttons shown
  sout_short.bin       tree data that counts five lines and holds one
  checklist.txt        a check list's file: "Un" ticked, "Deux" not
  tree_jump.txt        a tree file with a two-level indentation jump and no final line end
  tree_ragged.txt      a tree file with a deeper first line, a blank line and a 300-character line
  slider.bin           slider: every setting set, TrackRec, hint
  knob.bin             knob: every setting set, both pairs of show flags alike, TrackRec, empty hint
  knob_pairs.bin       the same knob whose second pair of show flags is off
"""
import os
import struct
import sys


def text(s):
    b = s.encode("cp1252")
    assert len(b) <= 255
    return bytes([len(b)]) + b


def buffer(s, cap):
    b = s.encode("cp1252")
    assert len(b) <= cap
    return bytes([len(b)]) + b + bytes(cap - len(b))


def flag(on):
    return bytes([1 if on else 0])


FILES = {
    "trackbar_ver.bin": buffer("Ver", 3) + struct.pack("<hh", 200, -50) + buffer("Down", 4)
    + struct.pack("<iii", 10, 5, 60),
    # Length bytes 7 and 9 over buffers of 3 and 4 characters.
    "trackbar_long.bin": b"\x07Ver" + struct.pack("<hh", 10, 1) + b"\x09Both"
    + struct.pack("<iii", 0, 0, 0),
    "updown.bin": buffer("Hor", 255) + struct.pack("<hh", 100, 0) + buffer("Left", 255)
    + struct.pack("<i", 5) + text("COMPTEUR") + flag(1) + text("VISU = 1")
    + buffer("R\u00e9glage", 255),
    "listview_report.bin": bytes([3, 1]) + struct.pack("<h", 3) + text("Nom") + text("Valeur")
    + text("Unit\u00e9") + bytes([80, 60, 40] + [50] * 13),
    "sout_tree.bin": struct.pack("<h", 2) + text("Racine\r\n") + text("\tEnfant\r\n") + flag(1),
    "sout_short.bin": struct.pack("<h", 5) + text("Seul\r\n") + flag(1),
    "checklist.txt": "Un\r\nT\r\nDeux\r\nF\r\n".encode("cp1252"),
    "tree_jump.txt": "A\r\n\t\t\tB\r\n\tC\r\nD".encode("cp1252"),
    "tree_ragged.txt": ("\t\tHaut\r\n\r\n\tSous\r\n" + "L" * 300 + "\r\n\u00c9t\u00e9\r\n").encode("cp1252"),
}

SLIDER_FIXED = b"".join([
    b"V", struct.pack("<dd", 250.5, -10.0), struct.pack("<i", 6), bytes([1]), struct.pack("<ii", 12, 22),
    bytes([2]), struct.pack("<II", 0x808080, 0x00FF00), bytes([1, 1, 0, 1]),
    struct.pack("<iiIi", 1, 4, 6, 0x0000FF) + struct.pack("<i", 8), bytes([1]),
    struct.pack("<iIiiI", 3, 0x00FF00, 2, 3, 0x123456),
])
assert len(SLIDER_FIXED) == 84
FILES["slider.bin"] = SLIDER_FIXED + text("NIVEAU") + flag(1) + text("AUTO = 1") + buffer("Niveau cuve", 255)


def knob(flags):
    fixed = b"".join([
        struct.pack("<dd", 360.0, 0.0), struct.pack("<ii", 6, 4), bytes([3]),
        struct.pack("<iiII", 300, 240, 0x0000FF, 0x808080), bytes(flags),
        struct.pack("<iiIIiiii", 2, 0, 0, 0x404040, 9, 2, 7, 1),
    ])
    assert len(fixed) == 78
    return fixed + text("ANGLE") + flag(0) + text("") + buffer("", 255)


FILES["knob.bin"] = knob([1, 1, 1, 1, 1])
FILES["knob_pairs.bin"] = knob([1, 1, 1, 0, 0])

assert len(FILES["trackbar_ver.bin"]) == 25
assert len(FILES["trackbar_long.bin"]) == 25

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for name, data in FILES.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
