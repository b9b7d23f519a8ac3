#!/usr/bin/env python3
"""Display smoke test: starts the smoke program under a virtual X server,
clicks its button with xdotool, checks the click (and a key) reached it, and
takes a screenshot from the X server that must show what the program painted.
Then it waits for the button's hint window, answers a message box, chooses
from a popup menu and from a combo
box's list that reaches past the form with the mouse, answers the colour and
folder dialogs, uses the Find and Replace windows and types a letter with a
dead key.

Usage: x11_smoke.py PROGRAM OUTDIR   (exit 77 when xvfb-run is missing)
"""
import os
import queue
import shutil
import struct
import subprocess
import sys
import threading
import time
import zlib

TITLE = "Kov display smoke"
TEAL = 0x008080    # the form's colour
YELLOW = 0xFFFF00  # the ellipse it paints
TIMEOUT = 60       # seconds; 32-bit programs may run under emulation here


def fail(msg):
    print("FAIL: " + msg, file=sys.stderr)
    sys.exit(1)


def run(*args, timeout=TIMEOUT):
    r = subprocess.run(list(args), capture_output=True, encoding="utf-8", errors="replace", timeout=timeout)
    if r.returncode != 0:
        fail("%s failed (%d): %s" % (" ".join(args), r.returncode, r.stderr.strip()))
    return r.stdout


def read_xwd(path):
    """Returns (width, height, pixel(x, y) -> 0xRRGGBB) of a TrueColor xwd dump."""
    data = open(path, "rb").read()
    h = struct.unpack(">25I", data[:100])
    (header_size, _version, _fmt, _depth, width, height, _xoff, byte_order, _unit, _bit_order, _pad,
     bpp, bpl, _vclass, rmask, gmask, bmask, _bits_rgb, _cmap_entries, ncolors) = h[:20]
    if bpp != 32:
        fail("screenshot has %d bits per pixel; 32 expected" % bpp)
    start = header_size + ncolors * 12
    end = "<" if byte_order == 0 else ">"

    def channel(v, mask):
        shift = (mask & -mask).bit_length() - 1
        top = mask >> shift
        return ((v & mask) >> shift) * 255 // top if top else 0

    def pixel(x, y):
        (v,) = struct.unpack_from(end + "I", data, start + y * bpl + x * 4)
        return (channel(v, rmask) << 16) | (channel(v, gmask) << 8) | channel(v, bmask)

    return width, height, pixel


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + b"".join(struct.pack(">I", p)[1:] for p in row) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw)))
        f.write(chunk(b"IEND", b""))


def ask_to_close(window):
    """Sends WM_DELETE_WINDOW as a window manager does (no window manager runs here)."""
    import ctypes
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x.XOpenDisplay(None)
    if not dpy:
        fail("cannot open the display to send WM_DELETE_WINDOW")
    ev = Event()
    ev.xclient.type = 33  # ClientMessage
    ev.xclient.window = window
    ev.xclient.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    ev.xclient.format = 32
    ev.xclient.l[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(dpy, window, 0, 0, ctypes.byref(ev))
    x.XFlush(dpy)
    x.XCloseDisplay(dpy)


def inner(program, outdir):
    for tool in ("xdotool", "xwd", "xprop", "xwininfo", "setxkbmap"):
        if not shutil.which(tool):
            fail(tool + " is missing (kov.sh installs it)")
    folders = os.path.join(outdir, "smoke_folders")
    shutil.rmtree(folders, ignore_errors=True)
    for sub in ("alpha", "beta/inner"):
        os.makedirs(os.path.join(folders, sub))
    proc = subprocess.Popen([program, folders], stdout=subprocess.PIPE, text=True)
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(l.strip()) for l in proc.stdout], daemon=True).start()

    def expect(line):
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            try:
                got = lines.get(timeout=1)
            except queue.Empty:
                if proc.poll() is not None:
                    fail("the program ended (%s) before printing %r" % (proc.returncode, line))
                continue
            if got == line:
                return
        fail("the program never printed %r" % line)

    def until(what, check):
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            value = check()
            if value:
                return value
            time.sleep(0.2)
        fail(what)

    try:
        wid = run("xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + TITLE + "$").split()[0]
        geo = dict(l.split("=", 1) for l in run("xdotool", "getwindowgeometry", "--shell", wid).split())
        x, y, w, h = int(geo["X"]), int(geo["Y"]), int(geo["WIDTH"]), int(geo["HEIGHT"])
        if (w, h) != (320, 200):
            fail("window is %dx%d, the form 320x200" % (w, h))

        # The button sits at (20, 20), 120 x 40, in the form.
        run("xdotool", "mousemove", "--sync", str(x + 80), str(y + 40))
        run("xdotool", "click", "1")
        expect("clicked")
        # Resting on the button shows its hint: a window of its own below the pointer.
        def hint_shown():
            for other in run("xdotool", "search", "--onlyvisible", "--classname", "^kov$").split():
                if other == wid:
                    continue
                g = dict(l.split("=", 1) for l in run("xdotool", "getwindowgeometry", "--shell", other).split())
                if int(g["Y"]) >= y + 40 + 16:
                    return True
            return False
        until("the hint did not show as a window of its own", hint_shown)
        # The caption in UTF-8 for the window manager, "?" for what the old Latin-1 title lacks.
        until("the title did not follow the caption",
              lambda: run("xdotool", "getwindowname", wid).strip() == TITLE + " clicked \u2713")
        latin1 = run("xprop", "-id", wid, "WM_NAME")
        if '"%s clicked ?"' % TITLE not in latin1:
            fail("the Latin-1 title is " + latin1)

        shot = os.path.join(outdir, "x11_smoke.xwd")

        def screen_rows(x, y, w, h):
            run("xwd", "-root", "-silent", "-out", shot)
            _, _, pixel = read_xwd(shot)
            return [[pixel(x + i, y + j) for i in range(w)] for j in range(h)]

        def painted_at(x, y, w, h):
            rows = screen_rows(x, y, w, h)
            colours = {p for row in rows for p in row}
            return rows if TEAL in colours and YELLOW in colours and len(colours) >= 3 else None

        rows = until("the screenshot does not show the painted form", lambda: painted_at(x, y, w, h))
        write_png(os.path.join(outdir, "x11_smoke.png"), w, h, rows)

        run("xdotool", "key", "a")
        expect("char 97")

        # A message box: its own window, centred on the form; Cancel is the
        # right one of its two 75 x 23 buttons, 12 pixels above its bottom.
        run("xdotool", "key", "m")
        box = run("xdotool", "search", "--sync", "--onlyvisible", "--name", "^Kov smoke question$").split()[0]
        bgeo = dict(l.split("=", 1) for l in run("xdotool", "getwindowgeometry", "--shell", box).split())
        bx, by, bw, bh = int(bgeo["X"]), int(bgeo["Y"]), int(bgeo["WIDTH"]), int(bgeo["HEIGHT"])
        hints = run("xprop", "-id", box, "WM_NORMAL_HINTS")
        for limit in ("minimum", "maximum"):
            if "%s size: %d by %d" % (limit, bw, bh) not in hints:
                fail("the dialog's size is not fixed: " + hints)
        run("xdotool", "mousemove", "--sync", str(bx + (bw - 156) // 2 + 81 + 37), str(by + bh - 12 - 11))
        run("xdotool", "click", "1")
        expect("answer 2")

        # The popup menu opens where the right button went up; its rows are 20 pixels high.
        run("xdotool", "mousemove", "--sync", str(x + 100), str(y + 150))
        run("xdotool", "click", "3")
        run("xdotool", "search", "--sync", "--onlyvisible", "--name", "^KovSmokeMenu$")
        run("xdotool", "mousemove", "--sync", str(x + 120), str(y + 150 + 32))
        run("xdotool", "click", "1")
        expect("menu Close")

        def window(title):
            wid = run("xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % title).split()[0]
            g = dict(l.split("=", 1) for l in run("xdotool", "getwindowgeometry", "--shell", wid).split())
            return wid, int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])

        def key_to_form(*keys):
            # Keys go to the window under the pointer (no window manager here).
            run("xdotool", "mousemove", "--sync", str(x + 100), str(y + 150))
            run("xdotool", "key", *keys)

        def pointer_over_window():
            info = dict(l.split("=", 1) for l in run("xdotool", "getmouselocation", "--shell").split())
            return int(info["WINDOW"]) != root

        root = int(run("xwininfo", "-root").split("Window id: ")[1].split()[0], 0)

        # The combo box (170, 70, 140 x 21) opens its list below it; its rows
        # of 16 start at 92, so the last one ("eight") lies past the form's bottom.
        run("xdotool", "mousemove", "--sync", str(x + 230), str(y + 80))
        run("xdotool", "click", "1")
        run("xdotool", "mousemove", "--sync", str(x + 230), str(y + 92 + 7 * 16 + 8))
        until("the drop-down list did not open as a window of its own", pointer_over_window)
        run("xdotool", "click", "1")
        expect("combo 7 eight")

        # The colour dialog: red is the first cell of the second row of its
        # 24 x 20 grid from (8, 26); Return is OK.
        key_to_form("c")
        _, cx, cy, _, _ = window("Color")
        run("xdotool", "mousemove", "--sync", str(cx + 8 + 12), str(cy + 26 + 20 + 10))
        run("xdotool", "click", "1")
        run("xdotool", "key", "Return")
        expect("colour 0000FF")

        # The folder dialog, by keys: ".." alpha beta; Right opens beta; ".." inner.
        key_to_form("f")
        _, fx, fy, fw, fh = window("Pick one")  # the caller's title
        run("xdotool", "mousemove", "--sync", str(fx + fw // 2), str(fy + fh // 2))
        run("xdotool", "key", "Down", "Down", "Down", "Right", "Down", "Down", "Return")
        chosen = None
        deadline = time.time() + TIMEOUT
        while time.time() < deadline and chosen is None:
            try:
                got = lines.get(timeout=1)
            except queue.Empty:
                continue
            if got.startswith("folder "):
                chosen = got
        if chosen is None or not chosen.endswith("\\beta\\inner"):
            fail("the folder dialog answered %r" % chosen)

        # Find stays open: Return is Find Next, Escape closes it.
        key_to_form("n")
        nwid, nx, ny, nw, nh = window("Find")
        run("xdotool", "mousemove", "--sync", str(nx + nw // 2), str(ny + nh - 4))
        run("xdotool", "type", "abc")
        run("xdotool", "key", "Return")
        expect("find abc 0009")
        run("xdotool", "key", "Return")
        expect("find abc 0009")
        run("xdotool", "key", "Escape")
        until("the Find window did not close",
              lambda: "IsUnMapped" in run("xwininfo", "-id", nwid) or "IsUnviewable" in run("xwininfo", "-id", nwid))

        # Replace: the text, Tab, its replacement, then Replace All (the third
        # button of the column at 277, rows 29 apart from 8).
        key_to_form("r")
        _, rx, ry, rw, rh = window("Replace")
        run("xdotool", "mousemove", "--sync", str(rx + 100), str(ry + rh - 4))
        run("xdotool", "type", "x")
        run("xdotool", "key", "Tab")
        run("xdotool", "type", "y")
        run("xdotool", "mousemove", "--sync", str(rx + 277 + 37), str(ry + 8 + 2 * 29 + 11))
        run("xdotool", "click", "1")
        expect("replace x y 0021")
        run("xdotool", "key", "Escape")

        # A dead key and a letter: the input method composes them.
        run("setxkbmap", "-layout", "us", "-variant", "intl")
        key_to_form("dead_acute", "e")
        expect("char 233")
        run("setxkbmap", "-layout", "us")

        # Moved and resized from outside: the form follows and paints its new area.
        run("xdotool", "windowmove", "--sync", wid, "60", "70")
        run("xdotool", "windowsize", "--sync", wid, "400", "260")
        run("xdotool", "mousemove", "--sync", "200", "150")
        run("xdotool", "key", "b")
        expect("bounds 60 70 400 260")
        until("the grown part of the form was not painted",
              lambda: all(p == TEAL for row in screen_rows(60 + 330, 70 + 210, 60, 40) for p in row))
        os.remove(shot)

        # Shaped to its top half.
        run("xdotool", "key", "s")
        until("the window did not take its shape",
              lambda: "Window shape extents:  320x100+0+0" in run("xwininfo", "-shape", "-id", wid))

        # Closing it from outside asks the form to close, which ends the program.
        ask_to_close(int(wid, 0))
        expect("closed")
        if proc.wait(timeout=TIMEOUT) != 0:
            fail("the program ended with %d" % proc.returncode)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    print("display smoke test passed; screenshot in " + os.path.join(outdir, "x11_smoke.png"))


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "--inner":
        inner(sys.argv[2], sys.argv[3])
        return
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    if not shutil.which("xvfb-run"):
        print("xvfb-run is missing: skipped", file=sys.stderr)
        sys.exit(77)
    r = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 800x600x24", sys.executable, os.path.abspath(__file__),
                        "--inner", os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])])
    sys.exit(r.returncode)


if __name__ == "__main__":
    main()
