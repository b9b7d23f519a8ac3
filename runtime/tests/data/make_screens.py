#!/usr/bin/env python3
"""Writes small screen files with struct alone, as an independent check of the
screen reader and writer. Usage: make_screens.py OUTDIR

Files:
  PY3.syn  version 3: a text figure and a polygon of 3 points
  PY4.syn  version 4: a button with object value, object text and long text
  PY5.syn  version 5: an edit whose parent name has 20 characters, a long
           text of 300 characters, a kind-107 figure with 5 bytes of state
  PY7.syn  version 7: extension with limits and auto-scroll, tool-window flag,
           one list box carrying object data of the test class "TTESTOBJ"
"""
import os
import struct
import sys


def raw(s, cap):
    b = s.encode("cp1252")
    assert len(b) <= cap
    return bytes([len(b)]) + b + bytes(cap - len(b))


def compact(s):
    b = s.encode("cp1252")
    assert len(b) <= 255
    return bytes([len(b)]) + b


def long_string(s):
    b = s.encode("cp1252")
    out = b""
    chunks = 0
    while True:
        part = b[:255]
        b = b[255:]
        chunks += 1
        out += bytes([len(part)]) + part
        if len(part) < 255 or chunks == 151:
            return out


def header(version, caption, count, flags, color=0x00C0C0C0, bounds=(10, 20, 650, 500)):
    h = raw("ZK-Scen Win%d" % version, 12)
    h += raw(caption, 50)
    h += struct.pack("<I4h", color, *bounds)
    # has caption, sizeable, system menu, normal, dialog, MDI form, MDI child,
    # screen centre, maximised
    h += bytes([1, 1, 1, 1, 0, 0, 0, 1, 0])
    h += bytes(range(145))  # reserved bytes, kept as they are
    assert len(h) == 230
    if version > 6:
        return h
    return h + struct.pack("<hH", count, flags)


def extension(min_w, max_w, min_h, max_h, autoscroll):
    e = struct.pack("<4i", min_w, max_w, min_h, max_h)
    e += bytes([0xEE, autoscroll]) + bytes(50)
    e += bytes((i * 7) & 0xFF for i in range(2238))
    assert len(e) == 2306
    return e


def block_275(decimals=0, run_class="", x1=0, y1=0, x2=0, y2=0, line=0, pen_style=0,
              pen_width=1, fill=0xFFFFFF, filled=0, font="Arial", font_height=-11,
              bold=0, italic=0, underline=0, strike=0, page=0, kind_bytes=bytes(14),
              name="", border=0):
    """Offsets 275..377 of the in-memory record, as versions 3 and 4 store them."""
    b = bytes([decimals]) + raw(run_class, 10)
    b += struct.pack("<4hIBhIB", x1, y1, x2, y2, line, pen_style, pen_width, fill, filled)
    b += raw(font, 31)
    b += struct.pack("<h5B", font_height, bold, italic, underline, strike, page)
    assert len(kind_bytes) == 14
    b += kind_bytes + raw(name, 15) + struct.pack("<h", border)
    assert len(b) == 103
    return b


def compact_record(kind, parent, group, text, **kw):
    return bytes([kind]) + raw(parent, 15) + struct.pack("<h", group) + compact(text) + block_275(**kw)


def field_record(kind, parent, group, text, decimals, run_class, x1, y1, x2, y2, line, pen_style,
                 pen_width, fill, filled, font, font_height, styles, page, kind_bytes, name,
                 border, obj_value, obj_text, long_text):
    b = bytes([kind]) + compact(parent) + struct.pack("<h", group) + compact(text)
    b += bytes([decimals]) + compact(run_class)
    b += struct.pack("<4hI", x1, y1, x2, y2, line) + bytes([pen_style])
    b += struct.pack("<hIB", pen_width, fill, filled) + compact(font)
    b += struct.pack("<h", font_height) + bytes(styles) + bytes([page]) + kind_bytes[:6]
    b += kind_bytes[6:7] + kind_bytes[7:14]
    b += compact(name) + struct.pack("<hi", border, obj_value) + compact(obj_text)
    b += long_string(long_text)
    return b


def poly_data(points):
    b = struct.pack("<h", len(points))
    pts = list(points) + [(0, 0)] * (100 - len(points))
    for x, y in pts:
        b += struct.pack("<ii", x, y)
    return b + struct.pack("<hh", 7, -8)


def main(out):
    files = {}

    # Version 3.
    kb = bytearray(14)
    kb[6] = 3  # alignment
    kb[7] = 1  # right-aligned text
    kb[10:12] = struct.pack("<H", 90)  # rotation
    body = compact_record(106, "", 0, "Adresse carte", x1=5, y1=6, x2=120, y2=30, line=0xFF,
                          font="MS Sans Serif", font_height=-13, bold=1, page=2,
                          kind_bytes=bytes(kb), name="TEXT1", border=4)
    body += compact_record(112, "WINDOW1", 3, "", x1=0, y1=0, x2=50, y2=40, filled=1,
                           name="POLYGON2")
    body += poly_data([(1, 2), (30, 4), (-5, 40)])
    files["PY3.syn"] = header(3, "Configuration", 2, 0) + body

    # Version 4.
    body = compact_record(121, "", 1, "Enregistrer", run_class="", x1=1, y1=2, x2=3, y2=4,
                          name="BUTTON6")
    body += struct.pack("<i", 77) + compact("objet") + compact("texte long")
    files["PY4.syn"] = header(4, "Quatre", 1, 0) + body

    # Version 5.
    kb = bytearray(14)
    kb[1] = 1  # memo
    kb[6] = 5  # alignment
    kb[7] = 1  # horizontal scroll bar
    kb[8] = 1  # vertical scroll bar
    body = field_record(114, "ABCDEFGHIJKLMNOPQRST", -2, "ligne", 0, "", 10, 11, 200, 90,
                        0x80000008, 2, 3, 0x80000005, 0, "Courier New", 10, [0, 1, 0, 1], 0,
                        bytes(kb), "EDIT3", 2, 0, "", "x" * 300)
    body += field_record(107, "", 0, "", 0, "", 0, 0, 100, 100, 0, 0, 1, 0, 0, "Arial", -11,
                         [0, 0, 0, 0], 0, bytes(14), "OCX1", 0, 0, "", "")
    body += compact("{8856F961-340A-11D0-A96B-00C04FD705A2}") + struct.pack("<i", 5)
    body += b"\x01\x02\x03\x04\x05"
    files["PY5.syn"] = header(5, "Cinq", 2, 0) + body

    # Version 7.
    kb = bytearray(14)
    kb[0] = 2  # columns
    kb[1] = 1  # use the columns
    kb[3] = 1  # sorted
    kb[5] = 1  # multiple selection
    body = field_record(128, "", 0, "", 0, "TTESTOBJ", 1, 2, 3, 4, 0, 0, 1, 0xFFFFFF, 0,
                        "Arial", -11, [0, 0, 0, 0], 1, bytes(kb), "LISTBOX4", 1, 12, "groupe", "")
    body += compact("donnee") + struct.pack("<i", -123456)  # TTESTOBJ's data
    files["PY7.syn"] = (header(7, "Sept", 0, 0) + extension(100, 800, 50, 600, 1) +
                        struct.pack("<hH", 1, 1) + body)

    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
