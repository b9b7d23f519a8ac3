#!/usr/bin/env python3
"""Writes a synthetic program file with a merge marker and appended entries.

usage: make_archive.py OUT SPEC_JSON [OUT SPEC_JSON ...]
SPEC: {"marker_at": int, "size": int (bytes before the entries),
       "offset": "auto" | "none" | int,
       "entries": [{"name": str, "text": str, "corrupt": bool, "size_delta": int}]}
Entries are packed with Python's zlib, independently of the system's code.
"""
import json
import struct
import sys
import zlib


def write(out, spec):
    body = bytearray(b"\xCC" * spec["size"])
    at = spec["marker_at"]
    body[at:at + 8] = b"KMX_" + b"SIZE"
    entries = bytearray()
    for e in spec.get("entries", []):
        data = zlib.compress(e.get("text", "").encode("cp1252"))
        if e.get("corrupt"):
            data = data[:2] + bytes(b ^ 0x5A for b in data[2:])
        name = e["name"].encode("cp1252")
        entries += struct.pack("<i", len(data) + e.get("size_delta", 0)) + bytes([len(name)]) + name + data
    off = spec.get("offset", "auto")
    if off == "none":
        tail = b"XXXX"
    elif off == "auto":
        tail = struct.pack("<i", len(body))
    else:
        tail = struct.pack("<i", off)
    body[at + 8:at + 12] = tail
    with open(out, "wb") as f:
        f.write(body + entries)


args = sys.argv[1:]
for i in range(0, len(args) - 1, 2):
    write(args[i], json.loads(args[i + 1]))
