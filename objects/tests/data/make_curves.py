#!/usr/bin/env python3
"""Writes the time-scrolling trend's file fixtures with struct alone, from the
layouts of the curve file, the settings block and the exports, as an
independent check of the trend's readers and writers.
Usage: make_curves.py OUTDIR

The points (X, Y, Flags) the tests use:
  a = (1.0, 10.0, 0)   b = (2.0, 20.5, 1)   c = (3.0, -30.25, 0x45)
  d = (4.0, 40.0, -1)  p = (0.5, 5.0, 7)    n = the n-th of 1..10: (n, n * 1.5, n)

Files:
  ring3_dbc.cur       ring of 3 after a, b, c, d: slots d, b, c, RingStart 1
  ring3_pbc.cur       that ring after PrependXY(p): slots p, b, c, RingStart 0
  ring4_of10.cur      ten points in a list switched to a ring of 4: 7..10
  abc.cur             a, b, c unwrapped
  k3.cur              11 + 20 * 3 bytes: a, b, c
  k3_plus5.cur        the same and 5 bytes more
  foreign.cur         another magic ("KOVANX") before a, b, c
  short6.cur          the first 6 bytes of the magic
  header9.cur         the magic and 2 bytes of RingStart
  start5.cur          a, b, c with RingStart 5
  start_neg.cur       a, b, c with RingStart -1
  settings.bin        the settings block with the fields the test sets, list
                      references at 0
  shtrend.bin         shift-trend object record: hint "Tendance", the settings
                      block with only TEMPERATURE named, SamplePeriod 50, not
                      paused
  shtrend_novar.bin   the same without hint and without any variable named
  shtrend_short.bin   hint "Tendance" and the first 100 bytes of settings.bin
  export.bin          binary export of 3 curves: 1 wrapped (d, b, c, start 1),
                      2 empty, 3 holding p, a
  points.xls          text export: header "Essai", PixelsPerPoint 2, PlotWidth 5,
                      curve 1 a, b, c stamped 14/12/2026 10:20:30 + 0, 1, 2 s,
                      curve 2 d, p; "," as decimal separator
"""
import os
import struct
import sys

MAGIC = bytes([6]) + b"KOVANT"
A, B, C, D, P = (1.0, 10.0, 0), (2.0, 20.5, 1), (3.0, -30.25, 0x45), (4.0, 40.0, -1), (0.5, 5.0, 7)


def point(x, y, flags):
    return struct.pack("<ddi", x, y, flags)


def points(*ps):
    return b"".join(point(*p) for p in ps)


def curve(ring_start, *ps):
    return MAGIC + struct.pack("<i", ring_start) + points(*ps)


def ext(v):
    """An x87 extended real: sign and 15-bit exponent, 64-bit mantissa with its integer bit."""
    if v == 0:
        return bytes(10)
    sign = 0x8000 if v < 0 else 0
    m, e = abs(v), 0
    while m >= 2:
        m /= 2
        e += 1
    while m < 1:
        m *= 2
        e -= 1
    return struct.pack("<QH", int(m * (1 << 63)), sign | (e + 16383))


def shortstring(s, cap=255):
    b = s.encode("cp1252")
    return bytes([len(b)]) + b + bytes(cap - len(b))


def settings(names=("TEMPERATURE", "NIVEAU[2]"), period=500, paused=1):
    s = b"".join([
        struct.pack("<B", 0),                      # CustomDraw
        struct.pack("<ii", 3, 2),                  # PenWidth, PrintPenWidth
        struct.pack("<B", 0),                      # Grid
        struct.pack("<iiii", 10, 8, 4, 1),         # NY, NX, NSubX, NSubY
        ext(250.5), ext(-12.0),                    # YMax, YMin
        struct.pack("<ii", 2, 3),                  # Decimals, PixelsPerPoint
        struct.pack("<iii", 0x0000FF00, 0x00804000, -13),  # AxisColor, TextColor, FontHeight
        struct.pack("<i", 2),                      # CurveCount
        struct.pack("<4i", 255, 16711680, 32768, 128),
        ext(1.0), ext(2.5), ext(1.0), ext(0.5),    # Gain
        bytes(16),                                 # list references (masked by the test)
        bytes(16),
        *(shortstring(n) for n in (list(names) + ["", "", "", ""])[:4]),
        struct.pack("<iii", 4200, 2, 2),           # ScrollPos, CursorCurve, TimeCurve
        struct.pack("<BBB", 0, 1, 0),              # CursorOn, XIsNumber, SamplingOff
        struct.pack("<i", period),                 # SamplePeriod
        struct.pack("<BB", paused, 0),             # Paused, GoToEndRequest
        struct.pack("<i", 640),                    # PlotWidth
        struct.pack("<ii", 0, 0),                  # PositionOut, ScrollRequest
        struct.pack("<i", 17),                     # CursorIndex
        struct.pack("<ii", 0, 0),                  # CursorPoint, FirstPoint
        struct.pack("<i", 8400),                   # MaxCount
        ext(99.75), ext(-1.5),                     # DrawnMax, DrawnMin
    ])
    assert len(s) == 1251
    return s


def shtrend(hint, block):
    """The shift-trend object's record: hint slot, then the settings block."""
    return shortstring(hint) + block


def export():
    out = MAGIC + bytes([1, 0, 1])
    for ring_start, ps in ((1, (D, B, C)), (0, (P, A))):
        out += struct.pack("<ii", ring_start, 20 * len(ps)) + points(*ps)
    return out


def text_export():
    lines = ["Essai",
             "14/12/2026 10:20:30\t10\t40",
             "14/12/2026 10:20:31\t20,5\t5",
             "14/12/2026 10:20:32\t-30,25\t????"]
    return "".join(l + "\r\n" for l in lines).encode("cp1252")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    tenth = [(float(n), n * 1.5, n) for n in range(1, 11)]
    files = {
        "ring3_dbc.cur": curve(1, D, B, C),
        "ring3_pbc.cur": curve(0, P, B, C),
        "ring4_of10.cur": curve(0, *tenth[6:]),
        "abc.cur": curve(0, A, B, C),
        "k3.cur": curve(0, A, B, C),
        "k3_plus5.cur": curve(0, A, B, C) + b"\1\2\3\4\5",
        "foreign.cur": bytes([6]) + b"KOVANX" + struct.pack("<i", 0) + points(A, B, C),
        "short6.cur": MAGIC[:6],
        "header9.cur": MAGIC + b"\1\0",
        "start5.cur": curve(5, A, B, C),
        "start_neg.cur": curve(-1, A, B, C),
        "settings.bin": settings(),
        "export.bin": export(),
        "shtrend.bin": shtrend("Tendance", settings(names=("TEMPERATURE",), period=50, paused=0)),
        "shtrend_novar.bin": shtrend("", settings(names=(), period=50, paused=0)),
        "shtrend_short.bin": shtrend("Tendance", settings()[:100]),
        "points.xls": text_export(),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
