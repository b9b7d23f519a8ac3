#!/usr/bin/env python3
"""Writes the small resource fixtures of the platform tests (committed output)."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))

# 2x2 24-bit bitmap: file header (14), info header (40), rows padded to 4 bytes.
pixels = bytes([0, 0, 255, 0, 255, 0, 0, 0]) + bytes([255, 0, 0, 255, 255, 255, 0, 0])
info = struct.pack('<IiiHHIIiiII', 40, 2, 2, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
filehdr = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
with open(os.path.join(here, 'tiny.bmp'), 'wb') as f:
    f.write(filehdr + info + pixels)

# A one-image icon directory around a 1x1 32-bit DIB.
dib = struct.pack('<IiiHHIIiiII', 40, 1, 2, 1, 32, 0, 8, 0, 0, 0, 0) + bytes([1, 2, 3, 255]) + bytes(4)
icondir = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', 1, 1, 0, 0, 1, 32, len(dib), 22)
with open(os.path.join(here, 'tiny.ico'), 'wb') as f:
    f.write(icondir + dib)

# Menu template: header of two words, a pop-up "&Fichier" holding "Quitter" (id 100, last).
def text(s):
    return s.encode('utf-16-le') + b'\0\0'
menu = struct.pack('<HH', 0, 0)
menu += struct.pack('<H', 0x90) + text('&Fichier')
menu += struct.pack('<HH', 0x80, 100) + text('Quitter')
with open(os.path.join(here, 'menu.bin'), 'wb') as f:
    f.write(menu)

with open(os.path.join(here, 'Filesauv.Syn'), 'wb') as f:
    f.write(b'screen bytes\0\x01\x02\xff')
