"""Driving a real program through an X server, as a person would: pointer,
keys and window search through xdotool, the screen read back with xwd, and
files waited for. Nothing here calls into the program.

A walk runs itself again under a virtual X server (`reexec_under_xvfb`),
then starts the program (`Program`), finds its windows by title and acts on
controls at their positions inside a window's client area.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

SCREEN = (1280, 1024)
TIMEOUT = float(os.environ.get("KOV_WALK_TIMEOUT", "60"))  # seconds; programs may run under emulation
SKIP = 77


class WalkFailure(Exception):
    pass


def fail(msg):
    raise WalkFailure(msg)


def tools_missing():
    """The name of the first tool the walk needs that is not installed, or None."""
    for tool in ("xvfb-run", "xdotool", "xwd"):
        if not shutil.which(tool):
            return tool
    return None


def reexec_under_xvfb(argv=None, timeout=600):
    """Runs this script again under a 1280x1024 virtual X server with `--inner`
    before its own arguments; exits with its code (77 when a tool is missing).
    Returns only inside the inner run (with the arguments after `--inner`)."""
    argv = list(sys.argv if argv is None else argv)
    if len(argv) > 1 and argv[1] == "--inner":
        return argv[2:]
    missing = tools_missing()
    if missing:
        print("%s missing" % missing)
        sys.exit(SKIP)
    # -noreset: a program started just as the last one ends must not meet a
    # server that is starting over.
    screen = "-noreset -screen 0 %dx%dx24" % SCREEN
    r = subprocess.run(["xvfb-run", "-a", "-s", screen, sys.executable, os.path.abspath(argv[0]), "--inner"] + argv[1:],
                       timeout=timeout)
    sys.exit(r.returncode)


def wait_until(what, probe, timeout=TIMEOUT, step=0.1):
    """Calls probe until it gives something true; that value, or a failure naming what."""
    deadline = time.time() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.time() > deadline:
            fail("timed out waiting for " + what)
        time.sleep(step)


def xdotool(*args, check=True):
    r = subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, encoding="utf-8")
    if check and r.returncode != 0:
        fail("xdotool %s: %s" % (" ".join(str(a) for a in args), r.stderr.strip()))
    return r.stdout


# ---- the program -------------------------------------------------------------

def fresh_env(home, **settings):
    """The environment of a user who never ran the program: a home, a registry
    and data folders of its own under `home`, the simulated card, print jobs
    into the print folder (never a printer of the machine), and the given
    settings on top."""
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ)
    for k in list(env):
        if k.startswith("KOV_"):
            del env[k]
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"),
               KOV_REGISTRY_FILE=os.path.join(home, "registry"), KOV_CARD="sim",
               KOV_PRINT_DIR=os.path.join(home, "print"), KOV_PRINTER="pdf", KOV_SHM_PREFIX="kovwalk%d." % os.getpid(),
               LC_ALL="C.UTF-8")
    env.update({k: str(v) for k, v in settings.items()})
    return env


class Program:
    """A program started on the display; its output is kept in files."""

    def __init__(self, argv, env, logdir, cwd=None):
        self.out_path = os.path.join(logdir, "stdout.txt")
        self.err_path = os.path.join(logdir, "stderr.txt")
        self.out = open(self.out_path, "w")
        self.err = open(self.err_path, "w")
        self.proc = subprocess.Popen(argv, env=env, stdout=self.out, stderr=self.err, cwd=cwd)

    def running(self):
        return self.proc.poll() is None

    def stderr(self):
        self.err.flush()
        with open(self.err_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait_end(self, timeout=TIMEOUT):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            fail("the program did not end")

    def stop(self):
        if self.running():
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.out.close()
        self.err.close()


# ---- windows -----------------------------------------------------------------

def windows_named(title):
    """Ids of the mapped windows whose title is exactly `title`."""
    out = xdotool("search", "--onlyvisible", "--name", "^" + _regex(title) + "$", check=False)
    return [int(w) for w in out.split()]


def _regex(text):
    return "".join("\\" + c if c in ".^$*+?()[]{}|\\" else c for c in text)


def find_window(title, timeout=TIMEOUT, program=None):
    """The id of the mapped window titled `title`, waiting for it; fails at
    once when the program has ended."""
    def probe():
        if program is not None and not program.running():
            fail("the program ended (%s) while waiting for the window %r: %s" %
                 (program.proc.returncode, title, program.stderr().strip()[-400:]))
        found = windows_named(title)
        return found[-1] if found else None
    return wait_until("the window %r" % title, probe, timeout)


def wait_window_gone(title, timeout=TIMEOUT):
    wait_until("the window %r to close" % title, lambda: not windows_named(title), timeout)


def window_title(wid):
    return xdotool("getwindowname", wid).rstrip("\n")


def window_geometry(wid):
    """Left, top, width and height of a window on the screen."""
    out = xdotool("getwindowgeometry", "--shell", wid)
    v = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(v["X"]), int(v["Y"]), int(v["WIDTH"]), int(v["HEIGHT"])


def focus(wid):
    xdotool("windowactivate", "--sync", wid, check=False)
    xdotool("windowfocus", "--sync", wid, check=False)


def close_window(wid):
    """Asks a window to close as a window manager's close box does: the
    WM_DELETE_WINDOW message of the window manager protocol."""
    import ctypes
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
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
    d = x.XOpenDisplay(None)
    if not d:
        fail("cannot open the display to close a window")
    ev = Event()
    ev.xclient.type = 33  # ClientMessage
    ev.xclient.window = wid
    ev.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
    ev.xclient.format = 32
    ev.xclient.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(d, wid, 0, 0, ctypes.byref(ev))
    x.XFlush(d)
    x.XCloseDisplay(d)


# ---- pointer and keys --------------------------------------------------------

def centre(rect):
    left, top, right, bottom = rect
    return (left + right) // 2, (top + bottom) // 2


def move(wid, x, y):
    """Puts the pointer at (x, y) of the window's client area."""
    left, top, _, _ = window_geometry(wid)
    # xdotool's wait for a move never ends (it gives up after seconds) when
    # the pointer is already there.
    if pointer() == (left + x, top + y):
        return
    xdotool("mousemove", "--sync", left + x, top + y)


def pointer():
    """The pointer's place on the screen."""
    out = xdotool("getmouselocation", "--shell")
    v = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(v["X"]), int(v["Y"])


def click(wid, x, y, button=1, count=1, pause=0.15):
    """Clicks at (x, y) of the window's client area."""
    move(wid, x, y)
    xdotool("click", "--repeat", count, "--delay", 25, button)
    time.sleep(pause)


def click_rect(wid, rect, **kw):
    """Clicks in the middle of a control given as left, top, right, bottom."""
    x, y = centre(rect)
    click(wid, x, y, **kw)


def double_click(wid, x, y):
    click(wid, x, y, count=2)


def drag(wid, start, end, steps=6):
    move(wid, *start)
    xdotool("mousedown", 1)
    (x0, y0), (x1, y1) = start, end
    for i in range(1, steps + 1):
        move(wid, x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
        time.sleep(0.05)
    xdotool("mouseup", 1)
    time.sleep(0.15)


def type_text(text, delay=30):
    """Types text on the keyboard, into the window that has the focus."""
    xdotool("type", "--delay", delay, text)
    time.sleep(0.1)


def key(*names, pause=0.15):
    """Presses keys by their X names ("Return", "ctrl+a", "KP_Enter")."""
    for n in names:
        xdotool("key", n)
    time.sleep(pause)


# ---- the screen read back ----------------------------------------------------

class Picture:
    """Pixels of a window or of the whole screen read back from the X server."""

    def __init__(self, width, height, data, bpp_bytes, stride, order):
        self.width, self.height = width, height
        self._data, self._bpp, self._stride, self._order = data, bpp_bytes, stride, order

    def pixel(self, x, y):
        i = y * self._stride + x * self._bpp
        px = self._data[i:i + self._bpp]
        v = int.from_bytes(px, self._order)
        return (v >> 16) & 255, (v >> 8) & 255, v & 255

    def region(self, rect):
        left, top, right, bottom = rect
        left, top = max(left, 0), max(top, 0)
        right, bottom = min(right, self.width), min(bottom, self.height)
        return [[self.pixel(x, y) for x in range(left, right)] for y in range(top, bottom)]

    def colours(self, rect):
        """The set of colours inside a rectangle."""
        return {px for row in self.region(rect) for px in row}

    def count(self, rect, test):
        return sum(1 for row in self.region(rect) for px in row if test(px))


def grab(wid=None):
    """The picture of a window (its client area), or of the whole screen."""
    args = ["xwd", "-silent"] + (["-id", str(wid)] if wid else ["-root"])
    r = subprocess.run(args, capture_output=True)
    if r.returncode != 0:
        fail("xwd: %s" % r.stderr.decode(errors="replace").strip())
    return read_xwd(r.stdout)


def read_xwd(data):
    fields = struct.unpack(">25I", data[:100])
    header_size, version, fmt, depth, width, height = fields[:6]
    byte_order, bpp, stride, ncolors = fields[7], fields[11], fields[12], fields[19]
    if version != 7 or fmt != 2 or bpp not in (24, 32):
        fail("unexpected xwd picture (version %d, format %d, %d bits)" % (version, fmt, bpp))
    start = header_size + ncolors * 12
    return Picture(width, height, data[start:start + stride * height], bpp // 8, stride,
                   "big" if byte_order else "little")


def is_dark(px, limit=200):
    return sum(px) < limit


def dark_pixels(picture, rect):
    return picture.count(rect, is_dark)


# ---- files -------------------------------------------------------------------

def wait_file(path, timeout=TIMEOUT, newer_than=None):
    """Waits until a file exists (and was written after `newer_than`, a time),
    its size having settled; gives its bytes."""
    def probe():
        try:
            st = os.stat(path)
        except OSError:
            return None
        if newer_than is not None and st.st_mtime < newer_than:
            return None
        time.sleep(0.2)
        if os.path.getsize(path) != st.st_size:
            return None
        return True
    wait_until("the file " + path, probe, timeout)
    with open(path, "rb") as f:
        return f.read()


def find_file(folder, name):
    """The path of `name` in `folder`, compared without regard to case, or None."""
    try:
        for entry in os.listdir(folder):
            if entry.lower() == name.lower():
                return os.path.join(folder, entry)
    except OSError:
        pass
    return None


def temp_home(prefix="kov-walk-"):
    return tempfile.mkdtemp(prefix=prefix)
