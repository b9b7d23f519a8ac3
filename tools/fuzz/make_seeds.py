#!/usr/bin/env python3
"""Writes the fuzz seed files (small, valid examples of each reader's input)
into seeds/<driver>/. Pictures and metafiles are built from their formats
here; compiled units come from qpc (first argument: the build folder)."""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def put(driver, name, data):
    folder = os.path.join(HERE, "seeds", driver)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png(w, h, colour_type, bpp, extra=b""):
    rows = b"".join(b"\0" + bytes((x * 37 + y * 11) & 255 for x in range(w * bpp)) for y in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colour_type, 0, 0, 0)) + extra +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def bmp24(w, h):
    row = (w * 3 + 3) & ~3
    pixels = b"".join(bytes((x * 40 + y) & 255 for x in range(w * 3)) + b"\0" * (row - w * 3) for y in range(h))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(pixels), 0, 0, 54) + info + pixels


def wmf():
    def rec(func, *words):
        return struct.pack("<IH", 3 + len(words), func) + struct.pack("<%dh" % len(words), *words)
    body = (rec(0x020C, 100, 100) + rec(0x020B, 0, 0) + rec(0x02FC, 0, 0x00FF, 0, 0) + rec(0x012D, 0) +
            rec(0x041B, 90, 90, 10, 10) + rec(0x0418, 80, 80, 20, 20) + rec(0x0000))
    words = (18 + len(body)) // 2
    header = struct.pack("<HHHIHIH", 1, 9, 0x300, words, 1, 7, 0)
    key = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, 100, 100, 1440, 0)
    check = 0
    for (v,) in struct.iter_unpack("<H", key[:20]):
        check ^= v
    return key + struct.pack("<H", check) + header + body


# Bus answers as a slave sends them, for the telegram driver: SD1, SD2 and
# SD3 frames and the short acknowledgement.
def sd1(da, sa, fc):
    return bytes([0x10, da, sa, fc, (da + sa + fc) & 255, 0x16])


def sd2(unit):
    return bytes([0x68, len(unit), len(unit), 0x68]) + bytes(unit) + bytes([sum(unit) & 255, 0x16])


def sd3(da, sa, fc, data8):
    unit = bytes([da, sa, fc]) + bytes(data8)
    return bytes([0xA2]) + unit + bytes([sum(unit) & 255, 0x16])


def answers(*frames):
    """Each frame as the telegram driver's pieces: length bytes of at most
    127 (the top bit joins the next piece), b"" for no answer."""
    out = b""
    for f in frames:
        if not f:
            out += b"\0"
        while f:
            part, f = f[:127], f[127:]
            out += bytes([len(part) | (0x80 if f else 0)]) + part
    return out


def telegram_seeds():
    station, ack = 5, b"\xe5"
    cfg = sd2([0x80, 0x80 | station, 0x08, 62, 59, 0x10, 0x20])
    diag_ok = sd2([0x80, 0x80 | station, 0x08, 62, 60, 0x00, 0x0C, 0x00, 0x00, 0x0A, 0x55])
    diag_ext = sd2([0x80, 0x80 | station, 0x08, 62, 60, 0x08, 0x0C, 0x00, 0x00, 0x0A, 0x55, 0x04, 0x01, 0x02, 0x03])
    diag_prm = sd2([0x80, 0x80 | station, 0x08, 62, 60, 0x00, 0x0D, 0x00, 0xFF, 0x0A, 0x55])
    start = [sd1(0, station, 0x00), cfg, diag_prm, ack, ack, diag_ok, b""]
    put("telegram", "exchange.bin", bytes([1, 1]) + answers(
        *start, sd2([0, station, 0x08, 0x2A]), sd2([0, station, 0x0A, 0x2B]), diag_ext,
        sd2([0, station, 0x08, 0x2C]), cfg, diag_ok, sd1(0, station, 0x00)))
    put("telegram", "sd3.bin", bytes([8, 0]) + answers(
        *start, sd3(0, station, 0x08, range(8)), sd3(0, station, 0x0A, range(8, 16)), diag_ext))
    put("telegram", "outputs.bin", bytes([0, 4]) + answers(*start, ack, ack, b"", ack))
    # A station refusing its parameters, then a line that keeps talking past
    # the longest answer.
    put("telegram", "refused.bin", bytes([2, 2]) + answers(
        sd1(0, station, 0x00), cfg, diag_prm, sd1(0, station, 0x02), b"\x55" * 300))


def mail_seeds():
    put("smtp", "session.txt", b"220-fake.test ESMTP\r\n220 ready\r\n250-fake.test\r\n250 SIZE 1000\r\n"
        b"250 ok\r\n250 ok\r\n251 forwarded\r\n354 go ahead\r\n250 queued\r\n221 bye\r\n")
    put("smtp", "refused.txt", b"220 ready\n250 hi\n250 ok\n550-No such\r\n550 user here\r\n")
    put("smtp", "bare.txt", b"220\r\n250\r\n250\r\n250\r\n250\r\n354\r\n5\r\n")
    put("http", "ok.txt", b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok")
    put("http", "chunked.txt", b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
        b"5\r\nhello\r\n0\r\n\r\n")
    put("http", "proxy.txt", b"HTTP/1.1 407 Proxy Authentication Required\r\n"
        b"Proxy-Authenticate: Basic realm=\"plant\"\r\nContent-Length: 0\r\n\r\n")


SCRIPT = b"""PROGRAM SEED;
VAR I, N : INTEGER; R : REAL; S : STRING; T : ARRAY[1..4] OF INTEGER;
FUNCTION TWICE(X : INTEGER) : INTEGER;
BEGIN
  RESULT := X * 2;
END;
BEGIN
  N := 0;
  FOR I := 1 TO 4 DO BEGIN T[I] := TWICE(I); N := N + T[I]; END;
  R := N / 3.0;
  S := 'abc' + 'def';
  IF N > 10 THEN N := N MOD 7 ELSE N := 0;
END.
"""


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    shutil.rmtree(os.path.join(HERE, "seeds"), ignore_errors=True)
    put("png", "rgb.png", png(3, 2, 2, 3))
    put("png", "rgba-text.png", png(2, 2, 6, 4, chunk(b"tEXt", b"Comment\0seed")))
    put("png", "grey.png", png(4, 1, 0, 1))
    subprocess.run(["convert", "-size", "8x8", "gradient:red-blue", os.path.join(tempfile.gettempdir(), "s.jpg")],
                   check=True)
    put("jpeg", "gradient.jpg", open(os.path.join(tempfile.gettempdir(), "s.jpg"), "rb").read())
    put("bmp", "rgb.bmp", bmp24(3, 2))
    put("bmp", "tiny.bmp", open(os.path.join(ROOT, "platform/tests/data/tiny.bmp"), "rb").read())
    put("ico", "tiny.ico", open(os.path.join(ROOT, "platform/tests/data/tiny.ico"), "rb").read())
    put("wmf", "shapes.wmf", wmf())
    for name in ("rect.wmf", "exttext.wmf", "dib.wmf"):
        put("wmf", name, open(os.path.join(ROOT, "runtime/tests/data/wmf", name), "rb").read())
    put("script", "seed.pas", SCRIPT)
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "SEED.PAS")
        with open(src, "wb") as f:
            f.write(SCRIPT)
        subprocess.run([os.path.join(build, "bin/qpc"), src], check=True)
        unit = open(os.path.join(tmp, "SEED.QPU"), "rb").read()
    put("qpu", "seed.qpu", unit)
    put("qpuload", "seed.qpu", unit)
    put("screentext", "main.txt", """screen 3
  caption "Configuration DP"
  bounds 0 0 640 480  color 0x8000000F
end

figure Text TEXT1
  text "D\xe9faut Carte"  bounds 10 10 200 30
  font "MS Sans Serif" -13  bold 1
end

figure PolyGon POLYGON2
  point 1 2
  point 30 4
  point -5 40
end

figure Window WINDOW3
  bounds 0 0 300 200
  class TCButton
  data str "Pulse" flag 1 byte 3 i16 -2 i32 70000 buf 6 "abc" hex "0a0b"
end
""".encode("utf-8"))
    dico = ("Fichier\tFile\tArchivio\tDatei\tArchivo\tPlik\nOuvrir\tOpen\t\tOeffnen\t\t\n"
            "Entr\u00e9e\tInput\tIngresso\tEingang\tEntrada\tWejscie\textra\n")
    put("dico", "cp1252.lng", dico.encode("cp1252"))
    put("dico", "utf16le.lng", b"\xff\xfe" + dico.encode("utf-16-le"))
    put("registry", "user", b"""KOVREG 1
; current user's registry keys

[Software\\Kovant\\DP]
@="default"
"Port"=dword:000003f8
"Name"="Carte \\"A\\""
"Blob"=hex:01,02,ff
"Multi"=hex(7):61,00,62,00,00

[Software\\Kovant\\Empty]
""")
    with tempfile.TemporaryDirectory() as tmp:
        program = os.path.join(tmp, "program")
        with open(program, "wb") as f:
            f.write(b"\x7fELF stand-in " + b"KMX_" + b"SIZEXXXX" + b" end")
        for name, text in (("Dico.lng", dico.encode("cp1252")), ("MAIN.SCR", bytes(range(64)))):
            with open(os.path.join(tmp, name), "wb") as f:
                f.write(text)
        merged = os.path.join(tmp, "merged")
        subprocess.run([os.path.join(build, "tools/kmxmerge"), program, merged, os.path.join(tmp, "Dico.lng"),
                        os.path.join(tmp, "MAIN.SCR")], check=True)
        put("archive", "merged", open(merged, "rb").read())
    ladder = os.path.join(HERE, "seeds", "ladder")
    subprocess.run([sys.executable, os.path.join(ROOT, "objects/tests/data/make_ladder_files.py"), ladder], check=True)
    os.remove(os.path.join(ladder, "MNEMOS"))
    put("gsd", "slave.gsd", b"""#Profibus_DP
GSD_Revision = 1
Vendor_Name = "Seed"
Model_Name = "Seed ""one"" slave"
Ident_Number = 0x1234
Max_Diag_Data_Len = 6
Ext_User_Prm_Data_Def(1) = "Mode"
Unsigned8 0 0-3
EndExt_User_Prm_Data_Def
Module = "8 in" 0x10
EndModule
Prm_Text_Def(2)
Text(0) = "off" ; comment
EndPrm_Text_Def
""")

    magic = bytes([6]) + b"KOVANT"
    pts = b"".join(struct.pack("<ddi", float(n), n * 1.5, n) for n in range(1, 6))
    put("curve", "wrapped.cur", magic + struct.pack("<i", 2) + pts)
    put("curve", "export.bin", magic + bytes([1, 0, 1]) + struct.pack("<ii", 1, 60) + pts[:60] +
        struct.pack("<ii", 0, 40) + pts[60:])
    telegram_seeds()
    mail_seeds()
    reader_seeds()


def ext80(v):
    """A value as the x87's 80-bit extended real, little-endian."""
    if v == 0:
        return bytes(10)
    sign = 0x8000 if v < 0 else 0
    m, e = math.frexp(abs(v))  # v = m * 2**e, 0.5 <= m < 1
    return struct.pack("<QH", int(m * (1 << 64)), sign | (e - 1 + 16383))


def shortstr(text, size=256):
    raw = text.encode("cp1252")
    return (bytes([len(raw)]) + raw).ljust(size, b"\0")


def trend_settings(curves=4, names=("", "", "", "")):
    """The 1,251-byte settings block of the time-scrolling trend."""
    b = struct.pack("<BiiBiiii", 0, 1, 2, 1, 5, 6, 2, 2)
    b += ext80(100.0) + ext80(0.0)
    b += struct.pack("<iiiiii", 4, 1, 0, 0, 15, curves)
    b += struct.pack("<4i", 255, 16711680, 32768, 128)
    b += b"".join(ext80(1.0) for _ in range(4))
    b += bytes(16) + bytes(16)
    b += b"".join(shortstr(n) for n in names)
    b += struct.pack("<iiiBBBiBBiIIiIIi", 0, 1, 1, 1, 0, 0, 1000, 0, 0, 0, 0, 0, 0, 0, 0, 20)
    b += ext80(100.0) + ext80(0.0)
    assert len(b) == 1251
    return b


def reader_seeds():
    """Seeds of the readers of settings, exchange and list files."""
    put("trendsettings", "default.set", trend_settings())
    put("trendsettings", "two_named.set", trend_settings(2, ("Mot1", "Mot2", "", "")))
    form = struct.pack("<B", 4) + b"FSET" + struct.pack("<4i", 10, 20, 310, 220)
    for name, rect, pen, fill, font, text in (("TEXT1", (5, 6, 105, 26), 0xFF, 0xFF00, -13, "Hello"),
                                             ("TEXT2", (40, 50, 100, 65), 0x123456, 0x654321, -11, "")):
        form += struct.pack("<B", len(name)) + name.encode() + struct.pack("<4i", *rect)
        form += struct.pack("<3i", pen, fill, font) + shortstr(text)
    put("formsettings", "two.bin", form)
    put("tree", "nodes.txt", b"Racine\r\n\tBranche 1\r\n\t\tFeuille\r\n\tBranche 2\r\nAutre\r\n")
    put("listview", "columns.txt", "Nom\r\nValeur\r\nUnit\u00e9\r\n".encode("cp1252"))
    put("pagecontrol", "pages.txt", b"Un\r\nDeux\r\nTrois\r\n")
    put("checklist", "items.txt", b"Un\r\nT\r\nDeux\r\nF\r\nTrois\r\nT\r\n")
    for name in ("f1.lad", "f2.lad", "format3.lad"):
        put("cellviewer", name, open(os.path.join(HERE, "seeds", "ladder", name), "rb").read())
    for name in ("Line.Gr7", "f1_20.Gr7", "format3.Gr7"):
        put("cellviewer", name, open(os.path.join(HERE, "seeds", "grafcet", name), "rb").read())
    put("forcelang", "decimal.txt", b"3\r\n")
    put("forcelang", "hex.txt", b"$2\n")
    put("textfile", "lines.txt", b"premiere\r\ndeuxieme\ntroisieme\rderniere")
    put("serveur", "units.txt", b"PcKovdp\r\nMVARGLOB\r\n\r\n  Autre  \n")
    put("ddeserver", "conversation.txt", b"CONNECT T\nREQUEST R1C1\nPOKE ITEM 5\nREQUEST ITEM\nEXECUTE RUN\n"
        b"DISCONNECT\n")
    put("ddeserver", "items.txt", b"R1C1 12%0D%0A\nITEM 1\n")
    put("browsercmd", "commands.txt", b"navigate http://localhost/a%20b\nzoom 1.5\nscroll 10 -20\n"
        b"size 640 480\nback\nforward\nreload\nstop\nquit\n")
    put("mvarglob", "source.pas", b"UNIT\r\nInterface\r\nVAR\r\n  A : INTEGER;\r\n  S : STRING;\r\nBEGIN\r\n"
        b"  A := 1;\r\nEND.\r\n")


if __name__ == "__main__":
    main()
