#!/usr/bin/env python3
"""Writes the BMP fixtures of the bitmap loading tests (committed output).

Every image is 3 x 2 pixels, bottom-up unless named top-down, rows padded
to 4 bytes. The pixel
at (x, y) (top row first) uses palette index INDEX[y][x]; the colours are
the ones the tests expect.
"""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))

INDEX = [[0, 1, 1], [1, 0, 1]]  # top row, bottom row
COLOURS = [(10, 20, 30), (200, 100, 50), (1, 2, 3), (250, 240, 230)]  # (r, g, b)


def rows(bits, index_rows, top_down=False):
    out = b''
    for row in (index_rows if top_down else reversed(index_rows)):
        bitstr = ''.join(format(i, '0%db' % bits) for i in row)
        bitstr += '0' * (-len(bitstr) % 32)
        out += int(bitstr, 2).to_bytes(len(bitstr) // 8, 'big')
    return out


def bmp(name, bits, table, pixels, used=0, height=2):
    info = struct.pack('<IiiHHIIiiII', 40, 3, height, 1, bits, 0, len(pixels), 2835, 2835, used, 0)
    tab = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in table)
    off = 14 + 40 + len(tab)
    head = struct.pack('<2sIHHI', b'BM', off + len(pixels), 0, 0, off)
    with open(os.path.join(here, name), 'wb') as f:
        f.write(head + info + tab + pixels)


bmp('pal1.bmp', 1, COLOURS[:2], rows(1, INDEX))
# Sixteen entries: two real colours, the rest grey.
bmp('pal4.bmp', 4, COLOURS[:2] + [(128, 128, 128)] * 14, rows(4, INDEX))
bmp('pal8.bmp', 8, COLOURS + [(0, 0, 0)] * 252, rows(8, [[0, 1, 3], [2, 0, 1]]))
# Eight bits with only the four colours it uses in its table.
bmp('pal8used.bmp', 8, COLOURS, rows(8, [[3, 2, 1], [0, 1, 2]]), used=4)
# The same picture stored top row first: a negative height says so.
bmp('pal8top.bmp', 8, COLOURS, rows(8, [[3, 2, 1], [0, 1, 2]], top_down=True), used=4, height=-2)


def rgb(name, bits):
    data = b''
    for row in reversed(INDEX):
        line = b''
        for i in row:
            r, g, b = COLOURS[i]
            line += struct.pack('<BBB', b, g, r) + (b'\0' if bits == 32 else b'')
        data += line + b'\0' * (-len(line) % 4)
    bmp('rgb%d.bmp' % bits, bits, [], data)


rgb('rgb24.bmp', 24)
rgb('rgb32.bmp', 32)
