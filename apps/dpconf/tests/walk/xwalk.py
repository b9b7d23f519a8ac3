"""Driving a real program through an X server, as a person would: pointer,
keys and window search through xdotool, the screen read back with xwd, and
files waited for. Nothing here calls into the program.

A walk runs itself again under a virtual X server (`main`), then starts the
program (`Program`), finds its windows by title and acts on controls at
their positions inside a window's client area. A walk is a `Walk`: its
steps and what they check; this module runs them, keeps what failed and
tidies up after them.

Sections: the display, the program, windows, pointer and keys, the screen
read back, the clipboard, files, the walk and its steps.
"""
import collections
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

# The shared areas of the programs a test starts carry the test launcher's
# run tag, so what a killed program leaves goes with the run.
SHM_PREFIX = "kovtest.%s.%%s%%d." % os.environ.get("KOV_TEST_RUN", "0")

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


# The longest wait that ended well, and what it waited for: how close a
# loaded machine brings the walk to its limits.
longest_wait = (0.0, "")


def wait_until(what, probe, timeout=TIMEOUT, step=0.1):
    """Calls probe until it gives something true; that value, or a failure naming what."""
    global longest_wait
    started = time.time()
    deadline = started + timeout
    while True:
        value = probe()
        if value:
            longest_wait = max(longest_wait, (time.time() - started, what))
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
               KOV_PRINT_DIR=os.path.join(home, "print"), KOV_PRINTER="pdf", KOV_SHM_PREFIX=SHM_PREFIX % ("walk", os.getpid()),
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


def box(title_start):
    """The id of the last mapped window whose title starts so (a message
    box's, say), or None."""
    out = xdotool("search", "--onlyvisible", "--name", "^" + _regex(title_start), check=False)
    ids = [int(w) for w in out.split()]
    return ids[-1] if ids else None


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
    """Types text on the keyboard, into the window that has the focus (a
    text that starts with "-", a negative number, too)."""
    xdotool("type", "--delay", delay, "--", text)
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

    def raw(self):
        return self._data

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


def looks(wid, what, checks):
    """Waits until every check, a name and a test of a picture, holds on the
    window's picture; fails naming those that do not."""
    missing = []

    def probe():
        pic = grab(wid)
        missing[:] = [name for name, check in checks if not check(pic)]
        return not missing
    try:
        wait_until(what, probe, timeout=30, step=0.5)
    except WalkFailure:
        fail("%s: not shown: %s" % (what, ", ".join(missing)))


def wait_still(wid, what, rect=None, timeout=TIMEOUT, interval=0.3):
    """Waits until the window (or a rectangle of it) shows the same picture
    twice in a row, `interval` seconds apart: what it was drawing is done.
    Gives that picture."""
    last = [None]

    def probe():
        pic = grab(wid)
        now = pic.region(rect) if rect else pic.raw()
        same, last[0] = now == last[0], now
        return pic if same else None
    return wait_until(what + " to settle", probe, timeout, step=interval)


def is_dark(px, limit=200):
    return sum(px) < limit


def dark_pixels(picture, rect):
    return picture.count(rect, is_dark)


# ---- the clipboard -----------------------------------------------------------

class Clipboard:
    """The CLIPBOARD selection as another program of the display (xclip)
    holds and reads it."""

    def __init__(self):
        self.holder = None

    def hold(self, text):
        """Another program takes the selection with text, and keeps it until
        some program takes it over."""
        self.drop()
        self.holder = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.holder.stdin.write(text.encode())
        self.holder.stdin.close()
        wait_until("xclip to hold the clipboard", lambda: self.read() == text, timeout=10)

    def read(self):
        """What the selection's owner gives now; None without an owner or an answer."""
        try:
            r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, timeout=10)
        except subprocess.TimeoutExpired:
            return None
        return r.stdout.decode(errors="replace") if r.returncode == 0 else None

    def drop(self):
        if self.holder and self.holder.poll() is None:
            self.holder.terminate()
            self.holder.wait()
        self.holder = None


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


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


# ---- the walk and its steps --------------------------------------------------

# One step of a walk: its name as printed, what it does; `needed` when the
# steps after it cannot go on without it, `expect_fail` when it is known to
# fail (it is run all the same, so that it is seen to pass).
Step = collections.namedtuple("Step", "name fn needed expect_fail", defaults=(False, False))


class Walk:
    """A walk: a home of its own, the programs it starts there and its steps,
    run in order, each passed or failed on its own. A walk gives its `name`
    (what it leaves in the output folder starts so: its programs' error
    output, a picture of the screen at each failed step) and its `steps`;
    `release` ends what it started besides its programs."""

    name = "walk"
    # Boxes a failed step may leave open: each is answered by Return, so
    # that the next step starts clean.
    boxes_after_failure = ()

    def __init__(self, outdir):
        self.outdir = os.path.abspath(outdir)
        self.home = temp_home("kov-%s-" % self.name)
        self.failures = []
        self.programs = []  # the programs running now
        self.started = 0
        self.stderr = ""  # what the programs ended so far wrote to their error output
        self.program = None  # the program the steps drive, and its main window
        self.main = None

    def steps(self):
        raise NotImplementedError

    def release(self):
        pass

    def run(self):
        try:
            for step in self.steps():
                if not self.step(step) and step.needed:
                    break
        finally:
            self.end()
        print("longest wait %.1f s: %s" % longest_wait)
        if self.failures:
            fail("%d step(s) failed: %s" % (len(self.failures), "; ".join(self.failures)))

    def step(self, step):
        """Runs a step; whether the walk may go on after it."""
        started = time.time()
        try:
            step.fn()
        except WalkFailure as e:
            if step.expect_fail:
                print("XFAIL %s: %s" % (step.name, e))
                self.shot("xfail")
                return True
            self.failures.append(step.name)
            print("FAIL %s: %s" % (step.name, e))
            # The screen as it was, for whoever reads the failure.
            self.shot("fail-%d" % len(self.failures))
            for title in self.boxes_after_failure:
                if box(title):
                    focus(box(title))
                    key("Return")
            return False
        print("%s %s (%.1f s)" % ("XPASS" if step.expect_fail else "ok  ", step.name, time.time() - started))
        return True

    def shot(self, what):
        """Keeps the screen as it is now among the test's outputs."""
        if shutil.which("import"):
            subprocess.run(["import", "-window", "root", os.path.join(self.outdir, "%s-%s.png" % (self.name, what))],
                           capture_output=True)

    def start_program(self, argv, env, cwd=None):
        """Starts a program on the display, its output kept in a folder of its own."""
        self.started += 1
        logdir = os.path.join(self.home, "run%d" % self.started)
        os.makedirs(logdir, exist_ok=True)
        program = Program(argv, env, logdir, cwd=cwd)
        self.programs.append(program)
        return program

    def stop_program(self, program=None):
        """Stops a program (the one the steps drive, when none is named) and
        keeps what it wrote to its error output."""
        program = program or self.program
        if program in self.programs:
            program.stop()
            self.programs.remove(program)
            self.stderr += read_text(program.err_path)
        if program is self.program:
            self.program = None

    def answer(self, title_start, keys=("Return",), timeout=TIMEOUT, drawn=False, shot=None):
        """Waits for a box whose title starts so and answers it with keys;
        `drawn`: not before its text shows; `shot`: a picture of it kept."""
        found = wait_until("the box " + title_start, lambda: box(title_start), timeout)
        if drawn:
            wait_until("the box to be drawn", lambda: dark_pixels(grab(found), (0, 0, 200, 60)) > 20, timeout=10)
        if shot:
            self.shot(shot)
        focus(found)
        for k in keys:
            key(k)
        wait_until("the box %s to close" % title_start, lambda: not box(title_start))

    def end(self):
        try:
            for program in list(self.programs):
                self.stop_program(program)
            self.release()
            with open(os.path.join(self.outdir, self.name + "-stderr.txt"), "w", encoding="utf-8") as f:
                f.write(self.stderr)
        finally:
            if not os.environ.get("KOV_WALK_KEEP"):
                shutil.rmtree(self.home, ignore_errors=True)


def main(walk, tools=(), screen=None):
    """Runs a walk on a virtual X server of `screen` pixels with the command
    line's arguments: exit 0 when every step passed, 1 when one failed, 77
    when one of the tools it needs besides xvfb-run, xdotool and xwd is
    missing."""
    global SCREEN
    for tool in tools:
        if not shutil.which(tool):
            print("%s missing" % tool)
            sys.exit(SKIP)
    if screen:
        SCREEN = screen
    args = reexec_under_xvfb()
    try:
        walk(*args).run()
    except WalkFailure as e:
        print(e)
        sys.exit(1)
