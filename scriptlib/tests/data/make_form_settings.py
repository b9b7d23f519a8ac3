#!/usr/bin/env python3
"""Writes the form settings files that SAVEFORM must produce, from the
record layout alone: a name record (length byte, name, left, top, right,
bottom as int32 little-endian), then per child control the same followed by
pen colour, fill colour, font height (int32) and a 256-byte text slot."""
import os
import struct
import sys


def name_and_bounds(name, rect):
    raw = name.encode("cp1252")
    return struct.pack("<B", len(raw)) + raw + struct.pack("<4i", *rect)


def control(name, rect, pen, fill, font_height, text):
    raw = text.encode("cp1252")
    slot = struct.pack("<B", len(raw)) + raw
    slot += b"\0" * (256 - len(slot))
    return name_and_bounds(name, rect) + struct.pack("<3i", pen, fill, font_height) + slot


def main(out):
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "form_alone.bin"), "wb") as f:
        f.write(name_and_bounds("ALONE", (10, 20, 310, 220)))
    with open(os.path.join(out, "form_two.bin"), "wb") as f:
        f.write(name_and_bounds("FSET", (10, 20, 310, 220)))
        f.write(control("TEXT1", (5, 6, 105, 26), 0x0000FF, 0x00FF00, -13, "Hello"))
        f.write(control("TEXT2", (40, 50, 100, 65), 0x123456, 0x654321, -11, ""))


if __name__ == "__main__":
    main(sys.argv[1])
