#!/usr/bin/env python3
"""Writes the screen-object data fixtures with struct alone, from the record
layouts, as an independent check of the objects' readers and writers.
Usage: make_records.py OUTDIR

Files (the tests hold the values each one carries):
  string_empty.bin   stream string of the empty text
  string_255.bin     stream string of a 255-character text
  buffer6.bin        "Left" in a short-string buffer of 6 characters
  button_empty.bin   ButtonRec, every text empty, every flag off
  button_full.bin    ButtonRec with every field set
  case_full.bin      CaseRec (and TrackRec) with every field set
  trend_empty.bin    TrendRec, every text empty, every flag and value 0
  trend_full.bin     TrendRec with every field set
  pages_styled.bin   page-control data, layout with a tab style
  pages_plain.bin    page-control data, layout without a tab style
  tcbutton.bin       button data: picture, caption, layout, enabled, full ButtonRec, hint
  tcbuttonex.bin     the same, then the up and down picture names
  tcxbutton.bin      XP-style button data: picture, caption, full ButtonRec, hint
  bmpbut.bin         picture-button data: 8-character name, message, layout, disabled
  coolbar.bin        cool-bar data: AutoSize on
  splitter.bin       splitter data: MinSize 45, not beveled
  tcradio.bin        radio data: CaseRec, then the hint in a 256-byte buffer
  richedit.bin       rich-edit data: scroll bars on
  picker_time.bin    date-time picker data: a time picker
  axis.bin           axis-object data: hint, High 50, Low -5, Side 0, 6 divisions, 3
                     sub-divisions, ticks 12 and 4, 1 decimal, tick colour 0x0000FF
  tctrend.bin        trend-object data: decimals 1, range -5.5 .. 250, NX 4, NY 5,
                     NSubX 1, NSubY 2, right border 25, full TrendRec, hint
"""
import math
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


def extended(x):
    """An 80-bit x87 real, little-endian: 64-bit significand with its integer
    bit, then sign and 15-bit exponent."""
    if x == 0:
        return bytes(10)
    m, e = math.frexp(abs(x))
    return struct.pack("<QH", int(m * 2**64), (e - 1 + 16383) | (0x8000 if x < 0 else 0))


def flag(on):
    return bytes([1 if on else 0])


LONG = ("Abc\u00e9" * 64)[:255]

FILES = {
    "string_empty.bin": text(""),
    "string_255.bin": text(LONG),
    "buffer6.bin": buffer("Left", 6),
    "button_empty.bin": bytes(17),
    "button_full.bin": b"".join([
        text("BP_MARCHE"), flag(1), text("Flip/Flop"), flag(0), flag(1), flag(1),
        text("NIVEAU > 3"), flag(0), text(""), flag(1), text("F5"), flag(1), flag(0),
        text("Reglages"), text("Marche"), text("Left"), text("D\u00e9marrer"),
    ]),
    "case_full.bin": text("CONSIGNE") + flag(1) + text("MODE = 2"),
    "trend_empty.bin": bytes(11) + bytes(8) + bytes(32) + bytes(6),
    "trend_full.bin": b"".join([
        flag(1), bytes([0x5A]), flag(1), text("HEURE"), flag(1), text("VALEUR"), flag(0), text(""),
        flag(1), text("ECHANT"), text("500"),
        b"".join(text(p) for p in ["T1", "T2", "", "P4", "", "", "", "P8"]),
        struct.pack("<8i", 0xFF, 0xFF00, 0xFF0000, 0, 0x808080, 0x123456, -1, 7),
        flag(1), text("HAUT"), flag(0), text("BAS"), text("RAPPORT"), text("CADRE1"),
    ]),
    "pages_styled.bin": bytes([1]) + struct.pack("<hBh", 0, 2, 3)
    + text("G\u00e9n\u00e9ral") + text("Entr\u00e9es") + text("Sorties") + bytes([1, 0]),
    "pages_plain.bin": bytes([0]) + struct.pack("<h", 2) + text("Un") + text("Deux") + bytes([0, 1]),
    "bmpbut.bin": buffer("ARRET_01", 8) + buffer("Arr\u00eat", 255) + buffer("Bottom", 6) + flag(0),
    "coolbar.bin": flag(1),
    "splitter.bin": struct.pack("<i", 45) + flag(0),
    "richedit.bin": flag(1),
    "picker_time.bin": flag(0),
    "tcradio.bin": text("MODE_AUTO") + flag(1) + text("MARCHE = 1") + buffer("Mode automatique", 255),
}

TCBUTTON = b"".join([
    buffer("OK", 255), buffer("Valider", 255), buffer("Top", 6), flag(1), FILES["button_full.bin"],
    buffer("Aide", 255),
])
FILES["tcbutton.bin"] = TCBUTTON
FILES["tcxbutton.bin"] = b"".join([
    buffer("ICONE", 255), buffer("Valider", 255), FILES["button_full.bin"], buffer("Aide", 255),
])
FILES["tcbuttonex.bin"] = TCBUTTON + buffer("UP.BMP", 255) + buffer("DOWN.BMP", 255)
FILES["axis.bin"] = b"".join([
    buffer("Echelle", 255), extended(50.0), extended(-5.0), bytes([0]), struct.pack("<6i", 6, 3, 12, 4, 1, 0xFF),
])
assert len(FILES["axis.bin"]) == 301

FILES["tctrend.bin"] = b"".join([
    bytes([1]), struct.pack("<dd5i", -5.5, 250.0, 4, 5, 1, 2, 25), FILES["trend_full.bin"],
    buffer("Courbe", 255),
])

# The grid object: hint buffer, Cols, Rows, Cols widths, fixed columns and
# rows, the moving and sizing flags (columns first), default extents.
def grille(hint, cols, rows, widths, fixed_cols, fixed_rows, flags, col_width, row_height):
    return (buffer(hint, 255) + struct.pack("<ii", cols, rows) + struct.pack("<%di" % len(widths), *widths)
            + struct.pack("<ii", fixed_cols, fixed_rows) + bytes(flags) + struct.pack("<ii", col_width, row_height))


FILES["grille.bin"] = grille("Table des E/S", 3, 4, [40, 50, 60], 0, 1, [1, 0, 1, 0], 70, 20)
FILES["grille_wide.bin"] = grille("", 53, 2, list(range(10, 63)), 1, 1, [0, 0, 0, 0], 64, 18)
assert len(FILES["grille.bin"]) == 284 + 4 * 3
assert len(FILES["grille_wide.bin"]) == 284 + 4 * 53

assert len(FILES["trend_empty.bin"]) == 57
assert len(FILES["string_255.bin"]) == 256

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for name, data in FILES.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
