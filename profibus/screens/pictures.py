#!/usr/bin/env python3
"""Draws the configurator's bitmaps and its icon from the character pictures
below and writes them as .bmp files and one .ico file.

    pictures.py OUTPUT_FOLDER

Pure blue is the colour that glyphs and folder lines leave transparent.
"""
import os
import struct
import sys

COLOURS = {  # character -> (red, green, blue)
    '.': (0, 0, 255),      # transparent
    'k': (0, 0, 0),
    'w': (255, 255, 255),
    's': (192, 192, 192),
    'g': (128, 128, 128),
    'n': (0, 0, 128),
    'c': (0, 128, 128),
    'y': (255, 255, 0),
    'o': (192, 128, 0),
    'r': (192, 0, 0),
    'e': (0, 128, 0),
}

PICTURES = {
    'FILENOUV': """
        ................
        ..kkkkkkkk......
        ..kwwwwwwkk.....
        ..kwwwwwwkwk....
        ..kwwwwwwkkkk...
        ..kwwwwwwwwwk...
        ..kwwwwwwwwwk...
        ..kwwwwwwwwwk...
        ..kwwwwwwwwwk...
        ..kwwwwwwwwwk...
        ..kwwwwwwwwwk...
        ..kwwwwwwwwwk...
        ..kwwwwwwwwwk...
        ..kwwwwwwwwwk...
        ..kkkkkkkkkkk...
        ................""",
    'FILESAUV': """
        ................
        .kkkkkkkkkkkkkk.
        .knnswwwwwwsnnk.
        .knnswwwwwwsnnk.
        .knnswwwwwwsnnk.
        .knnswwwwwwsnnk.
        .knnsssssssssnnk
        .knnnnnnnnnnnnk.
        .knnnnnnnnnnnnk.
        .knnsssssssssnk.
        .knnskkssssssnk.
        .knnskkssssssnk.
        .knnskkssssssnk.
        .kknsssssssssnk.
        .kkkkkkkkkkkkkk.
        ................""",
    'PRINT': """
        ................
        ....kkkkkkkk....
        ....kwwwwwwk....
        ....kwkkkkwk....
        ....kwwwwwwk....
        ..kkkkkkkkkkkk..
        .kssssssssssssk.
        .kssssssssseesk.
        .kssssssssssssk.
        .kkkkkkkkkkkkkk.
        .kgggggggggggsk.
        ..kkwwwwwwwwkk..
        ....kwkkkkwk....
        ....kwwwwwwk....
        ....kkkkkkkk....
        ................""",
    'APROPOS': """
        ................
        .....kkkkkk.....
        ...kknnnnnnkk...
        ..knnnnwwnnnnk..
        ..knnnnwwnnnnk..
        .knnnnnnnnnnnnk.
        .knnnnwwwnnnnnk.
        .knnnnnwwnnnnnk.
        .knnnnnwwnnnnnk.
        .knnnnnwwnnnnnk.
        ..knnnnwwnnnnk..
        ..knnnwwwwnnnk..
        ...kknnnnnnkk...
        .....kkkkkk.....
        ................
        ................""",
    'BTVAR': """
        ................
        .kkkkkkkkkkkkkk.
        .kwwwwwwwwwwwwk.
        .kwnwwwnwwwwwwk.
        .kwnwwwnwwwwwwk.
        .kwwnwnwwkkkkwk.
        .kwwnwnwwwwwwwk.
        .kwwwnwwwkkkkwk.
        .kwwwwwwwwwwwwk.
        .kwrrrwwwrwwrwk.
        .kwrwwwwwwrrwwk.
        .kwrrwwwwwrrwwk.
        .kwrwwwwwrwwrwk.
        .kwwwwwwwwwwwwk.
        .kkkkkkkkkkkkkk.
        ................""",
    'LIBRARY': """
        ................
        ................
        ..kkk.kkk.......
        ..krk.kek..kkk..
        ..krk.kek.knnk..
        ..kwk.kwk.kwnk..
        ..krk.kek.knnk..
        ..krk.kek.knnk..
        ..krk.kek.knnk..
        ..krk.kek.knnk..
        ..kwk.kwk.kwnk..
        ..krk.kek.knnk..
        ..kkk.kkk.kkkk..
        .kkkkkkkkkkkkkk.
        .kggggggggggggk.
        .kkkkkkkkkkkkkk.""",
    'HELP': """
        ................
        .....kkkkkk.....
        ...kkyyyyyykk...
        ..kyyykkkkyyyk..
        ..kyykyyyykyyk..
        .kyyyyyyyykyyyk.
        .kyyyyyyykyyyyk.
        .kyyyyyykyyyyyk.
        .kyyyyykyyyyyyk.
        .kyyyyykyyyyyyk.
        ..kyyyyyyyyyyk..
        ..kyyyykyyyyyk..
        ...kkyyyyyykk...
        .....kkkkkk.....
        ................
        ................""",
    'DEFAUT': """
        .......kk.......
        ......krrk......
        ......krrk......
        .....krrrrk.....
        .....krwwrk.....
        ....krrwwrrk....
        ....krrwwrrk....
        ...krrrwwrrrk...
        ...krrrwwrrrk...
        ..krrrrrrrrrrk..
        ..krrrrwwrrrrk..
        .krrrrrwwrrrrrk.
        .krrrrrrrrrrrrk.
        .kkkkkkkkkkkkkk.
        ................""",
    'PCON': """
        ................
        .kkkkkkkkkkkkkk.
        .kssssssssssssk.
        .kskkkkkkkkkksk.
        .kskccccccccksk.
        .kskccccccccksk.
        .kskccccccccksk.
        .kskccccccccksk.
        .kskkkkkkkkkksk.
        .kssssssssseesk.
        .kkkkkkkkkkkkkk.
        ......kssk......
        ....kkkkkkkk....
        ...kssssssssk...
        ...kkkkkkkkkk...
        ................""",
    'QPCLOSEDFOLDER': """
        ................
        ................
        ................
        ..kkkkk.........
        .koyyyok........
        .kkkkkkkkkkkkk..
        .kyyyyyyyyyyyok.
        .kyyyyyyyyyyyok.
        .kyyyyyyyyyyyok.
        .kyyyyyyyyyyyok.
        .kyyyyyyyyyyyok.
        .kyyyyyyyyyyyok.
        .kooooooooooook.
        ..kkkkkkkkkkkkk.
        ................
        ................""",
    'QPOPENFOLDER': """
        ................
        ................
        ................
        ..kkkkk.........
        .koyyyok........
        .koyyyyokkkkkk..
        .koyyyyyyyyyok..
        .koykkkkkkkkkkkk
        .kokyyyyyyyyyyok
        .kokyyyyyyyyyok.
        .kkyyyyyyyyyyok.
        .kkyyyyyyyyyok..
        .kyyyyyyyyyyok..
        .kkkkkkkkkkkkk..
        ................
        ................""",
    'QPCURRENTFOLDER': """
        ................
        ................
        ................
        ..kkkkk.........
        .koyyyok........
        .koyyyyokkkkkk..
        .koyyyyyyyyyok..
        .koykkkkkkkkkkkk
        .kokwwwwwwwwwwok
        .kokwwwwwwwwwok.
        .kkwwwwwwwwwwok.
        .kkwwwwwwwwwok..
        .kwwwwwwwwwwok..
        .kkkkkkkkkkkkk..
        ................
        ................""",
}

# The program's icon: a computer on the bus with two stations.
ICON = """
    ................
    .kkkkkkkkkk.....
    .kcccccccck.....
    .kcccccccck.....
    .kcccccccck.....
    .kkkkkkkkkk.....
    ....kssk........
    ..kkkkkkkk......
    ......k.........
    ......k.........
    rrrrrrrrrrrrrrrr
    ...k......k.....
    ..kek....kek....
    ..kek....kek....
    ..kkk....kkk....
    ................"""


# The program's own mouse cursor (resource 1077): an arrow over a note,
# its hot spot at the arrow's tip.
CURSOR = """
    k...............
    kk..............
    kwk.............
    kwwk............
    kwwwk...........
    kwwwwk..........
    kwwwwwk.........
    kwwwwwwk........
    kwwwwkkkk.......
    kwkwwk..........
    kk.kwwk.kkkkkkk.
    k..kwwk.kyyyyyk.
    ....kwwkkykkkyk.
    ....kwwk.yyyyyk.
    .....kk..kkkkkk.
    ................"""
CURSOR_HOT_SPOT = (0, 0)


def rows(art):
    lines = [line.strip() for line in art.strip().splitlines()]
    width = len(lines[0])
    for line in lines:
        if len(line) != width:
            raise ValueError('a picture row of %d characters, not %d' % (len(line), width))
    return lines


def bmp(art):
    """A 24-bit bottom-up .bmp file."""
    lines = rows(art)
    w, h = len(lines[0]), len(lines)
    stride = (w * 3 + 3) & ~3
    bits = bytearray()
    for line in reversed(lines):
        for ch in line:
            r, g, b = COLOURS[ch]
            bits += bytes((b, g, r))
        bits += bytes(stride - w * 3)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
    head = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(bits), 0, 0, 14 + len(info))
    return head + info + bits


def ico(art, scale, hot_spot=None):
    """An .ico file of one image of 256 colours, each character scale pixels
    wide; blue is transparent through the mask. With a hot spot (in
    characters) it is a .cur file instead."""
    lines = [''.join(ch * scale for ch in line) for line in rows(art) for _ in range(scale)]
    w, h = len(lines[0]), len(lines)
    keys = list(COLOURS)
    palette = b''.join(bytes((b, g, r, 0)) for r, g, b in COLOURS.values())
    palette += bytes(4 * (256 - len(keys)))
    colour, mask = bytearray(), bytearray()
    mask_stride = ((w + 31) // 32) * 4
    for line in reversed(lines):
        colour += bytes(0 if ch == '.' else keys.index(ch) for ch in line)
        row = bytearray(mask_stride)
        for x, ch in enumerate(line):
            if ch == '.':
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    info = struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, 8, 0, len(colour) + len(mask), 0, 0, 256, 0)
    image = info + palette + colour + mask
    if hot_spot is None:
        directory = struct.pack('<HHH', 0, 1, 1)
        entry = struct.pack('<BBBBHHII', w, h, 0, 0, 1, 8, len(image), 6 + 16)
    else:
        directory = struct.pack('<HHH', 0, 2, 1)
        hx, hy = (c * scale for c in hot_spot)
        entry = struct.pack('<BBBBHHII', w, h, 0, 0, hx, hy, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: pictures.py OUTPUT_FOLDER')
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {name + '.bmp': bmp(art) for name, art in PICTURES.items()}
    files['DPCONF.ico'] = ico(ICON, 2)
    files['1077.cur'] = ico(CURSOR, 2, CURSOR_HOT_SPOT)
    for name, data in files.items():
        tmp = os.path.join(out, name + '.tmp')
        with open(tmp, 'wb') as f:
            f.write(data)
        os.replace(tmp, os.path.join(out, name))


if __name__ == '__main__':
    main()
