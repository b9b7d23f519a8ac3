#!/usr/bin/env python3
"""Lists the figures of version-3 screen files, read with struct alone.

    read_screens.py FILE.syn...

For each file: a line "screen NAME VERSION COUNT LEFT TOP RIGHT BOTTOM CAPTION",
then one line per figure "NAME<TAB>KIND<TAB>PARENT<TAB>X1 Y1 X2 Y2<TAB>CLASS<TAB>TEXT".
Texts are Windows-1252 in the file and UTF-8 here. Fails (exit 1) on a file
that does not end exactly after its last figure.

The layout: a 234-byte header (signature as a short string of 12, caption as
a short string of 50 at 13, colour at 64, bounds as four int16 at 68, the
object count as int16 at 230); then per figure, in versions 3 and 4, the
kind byte, the parent as a short string of 15 (16 bytes), the group (int16),
the text as a length byte and its characters, and 103 bytes standing for
the record's offsets 275 to 377; then the screen object's own data when a
run class is named. Object data, by class, as the object readers take it.
"""
import struct
import sys

RECORD_BLOCK = 103  # record offsets 275..377
BLOCK_BASE = 275


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError('the file ends inside a record at byte %d' % self.pos)
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def unpack(self, fmt):
        return struct.unpack('<' + fmt, self.take(struct.calcsize('<' + fmt)))

    def compact(self):
        (n,) = self.unpack('B')
        return self.take(n)


def short_string(raw):
    return raw[1:1 + raw[0]]


def text(raw):
    return raw.decode('cp1252')


def skip_object_data(r, cls):
    """Reads the object data of one figure; cls is the stored class name."""
    if cls in ('DIRLIST', 'RADIOB'):
        return
    if cls in ('COOLBAR', 'RICHEDIT'):
        r.take(1)                  # a flag
    elif cls == 'SPLITTER':
        r.unpack('iB')             # minimum size, bevelled
    elif cls in ('BMPBUT', 'BITBUT'):
        r.take(9)                  # picture name: length and 8 characters
        r.take(256)                # caption buffer
        r.take(7)                  # glyph layout buffer
        r.take(1)                  # enabled
    elif cls == 'PAGECONTRO':
        r.take(1)                  # tabs on top
        (n,) = r.unpack('h')
        if n == 0:                 # the layout that holds a tab style
            r.take(1)
            (n,) = r.unpack('h')
        for _ in range(n):
            r.compact()            # captions
        r.take(2)                  # multi-line, scroll opposite
    else:
        raise ValueError('no reader for the data of class %r' % cls)


def read_screen(path):
    with open(path, 'rb') as f:
        data = f.read()
    r = Reader(data)
    header = r.take(234)
    signature = short_string(header[0:13])
    if signature[:11] != b'ZK-Scen Win' or len(signature) != 12:
        raise ValueError('%s: bad signature %r' % (path, signature))
    version = signature[11] - ord('0')
    if version not in (3, 4):
        raise ValueError('%s: version %d has no compact records' % (path, version))
    caption = text(short_string(header[13:64]))
    left, top, right, bottom = struct.unpack_from('<4h', header, 68)
    (count,) = struct.unpack_from('<h', header, 230)
    name = path.rsplit('/', 1)[-1].rsplit('.', 1)[0]
    lines = ['screen %s %d %d %d %d %d %d %s' % (name, version, count, left, top, right, bottom, caption)]
    for _ in range(max(count, 0)):
        (kind,) = r.unpack('B')
        parent = text(short_string(r.take(16)))
        r.unpack('h')              # group
        fig_text = text(r.compact())
        block = r.take(RECORD_BLOCK)
        cls = text(short_string(block[276 - BLOCK_BASE:287 - BLOCK_BASE]))
        x1, y1, x2, y2 = struct.unpack_from('<4h', block, 287 - BLOCK_BASE)
        fig_name = text(short_string(block[360 - BLOCK_BASE:376 - BLOCK_BASE]))
        if version == 4:
            r.unpack('i')          # object value
            r.compact()            # object text
            r.compact()            # long text
        if kind == 107:
            r.compact()
            (n,) = r.unpack('i')
            r.take(n)
        if kind in (105, 112):
            r.take(2 + 800 + 4)
        if cls:
            skip_object_data(r, cls)
        lines.append('%s\t%d\t%s\t%d %d %d %d\t%s\t%s' % (fig_name, kind, parent, x1, y1, x2, y2, cls, fig_text))
    if r.pos != len(data):
        raise ValueError('%s: %d bytes after the last figure' % (path, len(data) - r.pos))
    return lines


def main():
    try:
        for path in sys.argv[1:]:
            sys.stdout.write('\n'.join(read_screen(path)) + '\n')
    except ValueError as e:
        sys.exit(str(e))


if __name__ == '__main__':
    main()
