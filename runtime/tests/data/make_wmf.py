#!/usr/bin/env python3
"""Writes the metafile fixtures of the picture tests, record by record.

Every file has a placeable header with the box (0,0)-(100,100) at 96 units
per inch (a 100 x 100 pixel picture), a standard header, a window of
(0,0)-(100,100) in the anisotropic mode, the drawing records and an end
record. Run: make_wmf.py <output folder>.
"""
import os
import struct
import sys


def rec(func, *words, raw=b""):
    body = struct.pack("<%dh" % len(words), *words) + raw
    if len(body) % 2:
        body += b"\0"
    return struct.pack("<IH", 3 + len(body) // 2, func) + body


def colorref(r, g, b):
    return struct.pack("<I", r | g << 8 | b << 16)


def pen(style, width, rgb):
    return rec(0x02FA, style, width, 0, raw=colorref(*rgb))


def brush(style, rgb, hatch=0):
    return rec(0x02FC, style, raw=colorref(*rgb) + struct.pack("<H", hatch))


def font(height, face):
    raw = struct.pack("<5h8B", height, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0)
    return rec(0x02FB, raw=raw + face.encode("latin-1").ljust(32, b"\0"))


def select(i):
    return rec(0x012D, i)


def points(pts):
    return b"".join(struct.pack("<hh", x, y) for x, y in pts)


PROLOGUE = (rec(0x0103, 8) + rec(0x020B, 0, 0) + rec(0x020C, 100, 100) +
            rec(0x0102, 1))  # anisotropic, window (0,0) 100 x 100, transparent
EOF_REC = rec(0x0000)


def wmf(body, objects, box=(0, 0, 100, 100), inch=96):
    records = PROLOGUE + body + EOF_REC
    head = struct.pack("<IH4hHI", 0x9AC6CDD7, 0, *box, inch, 0)
    checksum = 0
    for (w,) in struct.iter_unpack("<H", head):
        checksum ^= w
    placeable = head + struct.pack("<H", checksum)
    max_record = max(struct.unpack_from("<I", records, off)[0] for off in record_offsets(records))
    total_words = (18 + len(records)) // 2
    standard = struct.pack("<HHHIHIH", 1, 9, 0x0300, total_words, objects, max_record, 0)
    return placeable + standard + records


def record_offsets(records):
    off = 0
    while off < len(records):
        yield off
        off += 2 * struct.unpack_from("<I", records, off)[0]


RED, BLUE, GREEN, BLACK = (255, 0, 0), (0, 0, 255), (0, 128, 0), (0, 0, 0)

# A 24-bit bottom-up device-independent bitmap, 2 x 2: the bottom row blue,
# green; the top row red, white (rows padded to 4 bytes).
DIB = (struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, 16, 0, 0, 0, 0) +
       bytes([255, 0, 0, 0, 128, 0, 0, 0]) + bytes([0, 0, 255, 255, 255, 255, 0, 0]))

FIXTURES = {
    # Red rectangle with a blue border: (10,10)-(50,40).
    "rect.wmf": (pen(0, 1, BLUE) + brush(0, RED) + select(0) + select(1) +
                 rec(0x041B, 40, 50, 10, 10), 2),
    # Green ellipse in (20,20)-(80,60), no outline.
    "ellipse.wmf": (pen(5, 1, BLACK) + brush(0, GREEN) + select(0) + select(1) +
                    rec(0x0418, 60, 80, 20, 20), 2),
    # Blue polyline (10,90) (90,90) (90,10), 2 units wide.
    "polyline.wmf": (pen(0, 2, BLUE) + select(0) +
                     rec(0x0325, 3, raw=points([(10, 90), (90, 90), (90, 10)])), 1),
    # "AB" in red boxes of 20 units at (10,30), by TEXTOUT.
    "text.wmf": (font(-20, "Kov Test Boxes") + select(0) + rec(0x0209, raw=colorref(*RED)) +
                 rec(0x0521, 2, raw=b"AB" + struct.pack("<hh", 30, 10)), 1),
    # Object slots and saved states: slot 0 is freed and taken by the green
    # brush; the rectangle drawn after the restore is red again.
    "state.wmf": (pen(5, 1, BLACK) + brush(0, RED) + select(0) + select(1) + rec(0x01F0, 0) +
                  brush(0, GREEN) + rec(0x001E) + select(0) + rec(0x041B, 40, 40, 10, 10) +
                  rec(0x0127, -1) + rec(0x041B, 90, 90, 60, 60), 2),
    # A 2 x 2 bitmap (red, white over blue, green) stretched over (60,60)-(100,100).
    # (source copy; source h, w, y, x; destination h, w, y, x)
    "dib.wmf": (rec(0x0F43, raw=struct.pack("<IH8h", 0x00CC0020, 0, 2, 2, 0, 0, 40, 40, 60, 60) + DIB), 0),
    # A red pie: the quarter from east to north of (10,10)-(90,90).
    "pie.wmf": (pen(5, 1, BLACK) + brush(0, RED) + select(0) + select(1) +
                rec(0x081A, 10, 50, 50, 90, 90, 90, 10, 10), 2),
    # "AB" centred on x = 50 from y = 65 over an opaque yellow box
    # (10,60)-(90,90): 10-unit boxes, by EXTTEXTOUT.
    "exttext.wmf": (font(-10, "Kov Test Boxes") + select(0) + rec(0x0209, raw=colorref(*RED)) +
                    rec(0x0201, raw=colorref(255, 255, 0)) + rec(0x012E, 6) +
                    rec(0x0A32, 65, 50, 2, 2, 10, 60, 90, 90, raw=b"AB"), 1),
    # A red rectangle past every side of the window.
    "outside.wmf": (brush(0, RED) + select(0) + rec(0x041B, 120, 120, -20, -20), 1),
}

# Map modes: a red rectangle without outline. In the text mode logical units
# are picture pixels whatever the window says: (10,10)-(50,40).
RED_BOX = pen(5, 1, BLACK) + brush(0, RED) + select(0) + select(1)
FIXTURES["map_text.wmf"] = (RED_BOX + rec(0x020C, 200, 200) + rec(0x0103, 1) + rec(0x041B, 40, 50, 10, 10), 2)
# The metric modes, y upwards: half an inch square below and right of the
# origin, in each mode's units (0.1 mm, 0.01 mm, 0.01 in, 0.001 in, twips).
for mode, units in ((2, 127), (3, 1270), (4, 50), (5, 500), (6, 720)):
    FIXTURES["map%d.wmf" % mode] = (RED_BOX + rec(0x0103, mode) + rec(0x041B, -units, units, 0, 0), 2)
# Isotropic: the window (0,0)-(100,100) filled red.
FIXTURES["isotropic.wmf"] = (RED_BOX + rec(0x0103, 7) + rec(0x041B, 100, 100, 0, 0), 2)
# The viewport: the window goes to the picture's pixels (50,0)-(100,50).
FIXTURES["viewport.wmf"] = (RED_BOX + rec(0x020D, 0, 50) + rec(0x020E, 50, 50) + rec(0x041B, 100, 100, 0, 0), 2)

# Pattern brushes, selected over a green one. The one-bit pattern is 8 x 8
# in rows of two bytes: even rows 0 (text colour red), odd rows 1 (background
# blue). (bitmap: type, width, height, row bytes, planes, bits; 4 bytes of
# pointer; 18 reserved bytes; the rows)
STRIPES = (struct.pack("<4h2B", 0, 8, 8, 2, 1, 1) + bytes(4) + bytes(18) +
           b"".join(bytes([0, 0]) if y % 2 == 0 else bytes([0xFF, 0xFF]) for y in range(8)))
GREEN_THEN = pen(5, 1, BLACK) + brush(0, GREEN) + select(0) + select(1)
FIXTURES["pattern.wmf"] = (GREEN_THEN + rec(0x0209, raw=colorref(*RED)) + rec(0x0201, raw=colorref(*BLUE)) +
                           rec(0x01F9, raw=STRIPES) + select(2) + rec(0x041B, 90, 90, 10, 10), 3)
# The 2 x 2 bitmap as a pattern (style, colour use, bitmap).
FIXTURES["dibpattern.wmf"] = (GREEN_THEN + rec(0x0142, 5, 0, raw=DIB) + select(2) + rec(0x041B, 90, 90, 10, 10), 3)
# A pattern that cannot be read: a hollow brush, not the green one.
FIXTURES["badpattern.wmf"] = (GREEN_THEN + rec(0x01F9, raw=struct.pack("<4h2B", 0, 8, 8, 2, 1, 8) + bytes(4)) +
                              select(2) + rec(0x041B, 90, 90, 10, 10), 3)

# A five-pointed star drawn in one stroke around (50,50): its centre is
# inside under the winding rule, outside under the alternate one.
STAR = [(50, 10), (74, 82), (12, 36), (88, 36), (26, 82)]
for name, mode in (("alternate.wmf", 1), ("winding.wmf", 2)):
    FIXTURES[name] = (RED_BOX + rec(0x0106, mode) + rec(0x0324, 5, raw=points(STAR)), 2)

# A rectangle then an ellipse: the cut and lying variants keep the rectangle.
SHAPES = (pen(0, 1, BLUE) + brush(0, RED) + select(0) + select(1) + rec(0x041B, 40, 50, 10, 10))
ELLIPSE = rec(0x0418, 90, 90, 60, 60)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    files = {name: wmf(body, n) for name, (body, n) in FIXTURES.items()}
    whole = wmf(SHAPES + ELLIPSE, 2)
    files["shapes.wmf"] = whole
    # Cut inside the ellipse record: the play stops before it.
    files["cut.wmf"] = whole[:len(whole) - len(EOF_REC) - 4]
    # The ellipse record claims 10000 words: nothing after the rectangle.
    lying = bytearray(whole)
    at = len(whole) - len(EOF_REC) - len(ELLIPSE)
    struct.pack_into("<I", lying, at, 10000)
    files["lying.wmf"] = bytes(lying)
    # A polygon whose point count runs past its record, then the ellipse.
    bad_poly = rec(0x0324, 200, raw=points([(60, 60), (90, 60), (90, 90)]))
    files["badcount.wmf"] = wmf(SHAPES + bad_poly + ELLIPSE, 2)
    # A record of size 0 would loop for ever when followed.
    zero = bytearray(whole)
    struct.pack_into("<I", zero, at, 0)
    files["zerosize.wmf"] = bytes(zero)
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
