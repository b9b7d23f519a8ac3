#!/usr/bin/env python3
"""Writes a .DP configuration file from the record layout alone.

Usage: make_dp_fixture.py OUTPUT [split]

With "split", the file is written as the configurator's grid shows it: the
record with both inputs and outputs keeps its inputs, and the free record
below it takes its outputs, with its name, variables and comment.

The layout (little-endian, packed, 1807 bytes a record, 128 records, then a
chained-communication byte, the speed as int32 and the card address as
uint32) is spelled out here independently of the C++ structure, so the test
that loads this file checks the C++ layout against it.
"""
import struct
import sys

RECORD = struct.Struct("<BHHH256s256sH256s256sHH256s256sH256s")
assert RECORD.size == 1807


def slot(text, tail=b""):
    """A 256-byte text slot: length byte, the 1252 text, then `tail` (bytes
    past the text, which readers ignore) padded with zeros."""
    raw = text.encode("cp1252")
    assert len(raw) <= 255
    body = raw + tail
    return bytes([len(raw)]) + body[:255].ljust(255, b"\0")


def record(tete=0, min_si=0, station=0, prm_len=0, prm="", cfg="", ident=0, gsd="",
           model="", inputs=0, outputs=0, cde="", stock="", watchdog=0, comment="",
           tail=b""):
    return RECORD.pack(tete, min_si, station, prm_len, slot(prm, tail), slot(cfg, tail), ident,
                       slot(gsd, tail), slot(model, tail), inputs, outputs, slot(cde, tail),
                       slot(stock, tail), watchdog, slot(comment, tail))


def main():
    records = [record() for _ in range(128)]
    # A head station made from a GSD file, with user parameters.
    records[0] = record(tete=1, min_si=1, station=5, prm_len=3, prm="$00,$1A,255",
                        ident=0x80F4, gsd="C:\\GSD\\SIEM80F4.GSD", model="T\u00eate d\u00e9port\u00e9e",
                        watchdog=10, comment="Salle n\u00b02 \u2013 ligne \u20ac")
    # An input module, its data in a global variable, gated by a command.
    records[1] = record(station=5, cfg="$13", gsd="C:\\GSD\\SIEM80F4.GSD", model="8 DI",
                        inputs=8, cde="Marche", stock="EntreesRack")
    # A module with inputs and outputs; text slots carry leftovers past
    # their texts.
    tail = b"\xcc" * 40
    split = sys.argv[2:] == ["split"]
    records[2] = record(station=5, cfg="$31", model="2 AI/2 AO", inputs=2, outputs=0 if split else 2,
                        stock="Analogiques", tail=tail)
    # An empty record that keeps what a cleared record keeps.
    records[3] = record(min_si=7, gsd="C:\\GSD\\OLD.GSD", watchdog=3)
    if split:
        # Its interval and watchdog stay; the texts come whole from the
        # record above, bytes past their ends included; the parameter and
        # configuration texts are emptied.
        records[3] = RECORD.pack(0, 7, 5, 0, slot(""), slot(""), 0, slot("", tail), slot("2 AI/2 AO", tail), 0, 2,
                                 slot("", tail), slot("Analogiques", tail), 3, slot("", tail))
    # The last record: a head station at the top station number.
    records[127] = record(tete=1, station=126, ident=0x0B2C, model="Derni\u00e8re",
                          watchdog=255, prm_len=1, prm="x10")
    data = b"".join(records)
    data += struct.pack("<BiI", 1, 187500, 0x80001234)
    assert len(data) == 231305
    with open(sys.argv[1], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
