#!/usr/bin/env python3
"""The run command's unattended run: the configurator under a virtual X
server with a short run time and a screenshot setting. Its main window must
be found by its title, it must print where the picture is, the picture must
have the main screen's size and not be one colour, and it must end with 0.
Settings that make no sense must be refused before any window opens.

Usage: run_command.py PROGRAM OUTDIR   (exit 77 when xvfb-run or xdotool is missing)
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

TITLE = "Configurateur Profibus PCIexpress"
TIMEOUT = 120  # seconds; the program may run under emulation


def fail(msg):
    print("FAIL: " + msg, file=sys.stderr)
    sys.exit(1)


def png_size_and_colours(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("%s is no PNG file" % path)
    width, height = struct.unpack(">II", data[16:24])
    pos, idat = 8, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    raw = zlib.decompress(idat)
    return width, height, len(set(raw))


def base_env(home):
    env = dict(os.environ)
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"),
               KOV_CARD="sim")
    for k in ("KOV_RUN_SECONDS", "KOV_SCREENSHOT"):
        env.pop(k, None)
    return env


def refused(program, home):
    for setting, value in (("KOV_RUN_SECONDS", "soon"), ("KOV_RUN_SECONDS", "-3"), ("KOV_RUN_SECONDS", "1e9"),
                           ("KOV_SCREENSHOT", os.path.join(home, "missing", "a.png")),
                           ("KOV_SCREENSHOT", os.path.join(home, "picture.bmp"))):
        env = base_env(home)
        env[setting] = value
        env.pop("DISPLAY", None)
        r = subprocess.run([program], env=env, capture_output=True, encoding="utf-8", timeout=TIMEOUT)
        if r.returncode != 2 or setting not in r.stderr:
            fail("%s=%s was not refused (exit %d, %s)" % (setting, value, r.returncode, r.stderr.strip()))


def inner(program, outdir):
    home = tempfile.mkdtemp(prefix="kov-run-")
    try:
        refused(program, home)
        picture = os.path.join(outdir, "dpconf-screen.png")
        if os.path.exists(picture):
            os.remove(picture)
        env = base_env(home)
        env.update(KOV_RUN_SECONDS="8", KOV_SCREENSHOT=picture)
        p = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, encoding="utf-8")
        found = False
        deadline = time.time() + TIMEOUT
        while time.time() < deadline and p.poll() is None and not found:
            r = subprocess.run(["xdotool", "search", "--name", "^" + TITLE + "$"], capture_output=True)
            found = r.returncode == 0 and r.stdout.strip() != b""
            if not found:
                time.sleep(0.2)
        out, err = p.communicate(timeout=TIMEOUT)
        if not found:
            fail("no window titled %r (%s)" % (TITLE, err.strip()))
        if p.returncode != 0:
            fail("the configurator ended with %d: %s" % (p.returncode, err.strip()))
        if "Screenshot: " + picture not in out:
            fail("the picture's place was not printed: %r" % out)
        width, height, colours = png_size_and_colours(picture)
        # The main screen is about 930 x 575; a stand-in or a box would be far smaller.
        if width < 800 or height < 500 or colours < 8:
            fail("the picture is %dx%d with %d byte values" % (width, height, colours))
        print("window found, picture %dx%d" % (width, height))
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--inner":
        inner(sys.argv[2], sys.argv[3])
        return
    program, outdir = sys.argv[1], sys.argv[2]
    if not shutil.which("xvfb-run") or not shutil.which("xdotool"):
        print("xvfb-run or xdotool missing")
        sys.exit(77)
    r = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable, os.path.abspath(__file__),
                        "--inner", program, outdir], timeout=4 * TIMEOUT)
    sys.exit(r.returncode)


if __name__ == "__main__":
    main()
