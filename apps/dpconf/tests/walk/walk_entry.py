#!/usr/bin/env python3
"""What the configurator does with what a user enters, on a virtual X server:
the configuration name's combo edited where it is clicked (its list opens
from the arrow, and a click on the grid while the list is open acts on the
grid), a line break pasted into it cut there, text the configuration file
cannot hold shown at once as kept in a grid cell (a tab drawn as a space),
the save question answered Yes by Left and Return, and a stop request (SIGINT,
SIGTERM) ending the program through its normal ending while the "Effacement
grille" question is open. Driven by pointer and keys only; the clipboard is
held by xclip, a second client of the display; checked by what the screen
shows, by the files written and by how the program ends.

Usage: walk_entry.py DPCONF MKDEMO OUTDIR   (exit 77 when xvfb-run, xdotool, xwd or xclip is missing)
"""
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402

MAIN = "Configurateur Profibus PCIexpress"
CLEAR_QUESTION = "Effacement grille"
SAVE_QUESTION = "Sauvegarde grille de Param\u00e9trage"
BUILT = "Compilation Driver Profibus OK"

# Places in the main window's client area.
TOOL_NEW = (22, 15)
NAME_TEXT = (86, 8, 190, 24)  # the configuration name's text, left of its arrow
NAME_EDIT = (150, 16)  # in the text part, right of the name
NAME_ARROW = (200, 16)
BELOW_NAME = (86, 28, 205, 70)  # where the name's list opens
PARK = (700, 60)  # beside the tab headers, where no hint shows
GRID_COLS = [2, 24, 104, 260, 301, 362, 443, 509, 560, 661, 762]
GRID_TITLES_Y = 203
GRID_ROW = 18

UNKEPT = "\u20ac\u03a9\u03bb\u2192\u4e2dx\tTAB"  # the euro sign is the only one Windows-1252 holds
KEPT = "\u20ac????x TAB"  # as it is kept, with the tab drawn as a space
KEPT_BYTES = b"\x80????x\tTAB"


def cell(col, row):
    top = GRID_TITLES_Y + GRID_ROW * row
    return GRID_COLS[col] + 1, top + 1, GRID_COLS[col + 1] - 1, top + GRID_ROW - 1


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


class Clipboard:
    """The CLIPBOARD selection as another program of the display holds it."""

    def __init__(self):
        self.holder = None

    def hold(self, text):
        self.drop()
        self.holder = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.holder.stdin.write(text.encode())
        self.holder.stdin.close()
        xw.wait_until("xclip to hold the clipboard", lambda: self.read() == text, timeout=10)

    def read(self):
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


class Walk:
    def __init__(self, dpconf, mkdemo, outdir):
        self.dpconf, self.mkdemo, self.outdir = (os.path.abspath(p) for p in (dpconf, mkdemo, outdir))
        self.home = xw.temp_home("kov-walk-entry-")
        self.project = os.path.join(self.home, "demo")
        self.env = xw.fresh_env(self.home)
        self.program = None
        self.main = None
        self.failures = []
        self.clipboard = Clipboard()
        self.stderr = ""

    def step(self, name, fn):
        started = time.time()
        try:
            fn()
        except xw.WalkFailure as e:
            self.failures.append(name)
            print("FAIL %s: %s" % (name, e))
            if shutil.which("import"):
                shot = os.path.join(self.outdir, "walk-entry-fail-%d.png" % len(self.failures))
                subprocess.run(["import", "-window", "root", shot], check=False)
            return
        print("ok   %s (%.1f s)" % (name, time.time() - started))

    # ---- helpers ------------------------------------------------------------

    def click(self, at, **kw):
        xw.click(self.main, *at, **kw)

    def region(self, rect):
        return xw.grab(self.main).region(rect)

    def box(self, title):
        out = xw.xdotool("search", "--onlyvisible", "--name", "^" + xw._regex(title), check=False)
        ids = [int(w) for w in out.split()]
        return ids[-1] if ids else None

    def start_program(self):
        self.program = xw.Program([self.dpconf], self.env, self.home)
        self.main = xw.find_window(MAIN, program=self.program)
        xw.wait_until("the demo's first row", lambda: xw.dark_pixels(xw.grab(self.main), cell(2, 1)) > 20)
        time.sleep(1.0)

    def keep_stderr(self):
        if self.program:
            self.program.stop()
            self.stderr += read_text(self.program.err_path)
            self.program = None

    def name_text_right_edge(self):
        """The rightmost dark column of the configuration name's text."""
        left, top, right, bottom = NAME_TEXT
        pic = xw.grab(self.main)
        xs = [x for x in range(left, right) if xw.dark_pixels(pic, (x, top + 2, x + 1, bottom - 2)) > 0]
        return max(xs) if xs else None

    def enter_in_cell(self, col, row, text):
        """Pastes text into a grid cell through its editor."""
        self.clipboard.hold(text)
        xw.click_rect(self.main, cell(col, row))
        xw.key("Return", pause=0.5)
        xw.key("ctrl+v", pause=0.5)
        xw.key("Return", pause=1.0)

    # ---- steps ----------------------------------------------------------------

    def start(self):
        r = subprocess.run([self.mkdemo, "--current", self.project], env=self.env, capture_output=True,
                           encoding="utf-8", timeout=120)
        if r.returncode != 0:
            xw.fail("mkdemo: %s" % r.stderr.strip())
        self.start_program()

    def park(self):
        """The pointer away from every control, so that no hint shows."""
        xw.move(self.main, *PARK)
        time.sleep(1.0)

    def name_then_grid(self):
        self.park()
        closed = self.region(BELOW_NAME)
        name = self.region(NAME_TEXT)
        comment = self.region(cell(8, 1))
        # A click on the name's text places the caret: no list.
        self.click(NAME_EDIT, pause=1.0)
        self.park()
        if self.region(BELOW_NAME) != closed:
            xw.fail("a click on the configuration name's text opened its list")
        # The arrow opens it; a click on a grid cell closes it and goes to the grid.
        self.click(NAME_ARROW)
        xw.wait_until("the name's list to open", lambda: self.region(BELOW_NAME) != closed, timeout=20)
        xw.click_rect(self.main, cell(8, 1))
        self.park()
        xw.wait_until("the name's list to close", lambda: self.region(BELOW_NAME) == closed, timeout=20)
        # What is typed now is for the grid: the comment becomes "Q".
        xw.key("Return", pause=0.5)
        xw.type_text("Q")
        xw.key("Return", pause=1.0)
        xw.click_rect(self.main, cell(2, 15), pause=1.0)
        self.park()
        if self.region(NAME_TEXT) != name:
            xw.fail("Return and Q went to the configuration name")
        if self.region(cell(8, 1)) == comment:
            xw.fail("the comment cell did not take Return and Q")

    def name_pasted_with_a_line_break(self):
        self.clipboard.hold("ZZ\nYY")
        self.click(NAME_EDIT, pause=0.5)
        xw.key(*(["BackSpace"] * 8), pause=0.5)
        xw.key("ctrl+v", pause=1.0)
        xw.click_rect(self.main, cell(2, 15), pause=1.0)
        left = NAME_TEXT[0]
        edge = self.name_text_right_edge()
        # "ZZ" takes some 15 pixels; "ZZ YY" twice that and more.
        if edge is None or edge - left > 25:
            xw.fail("the name shows more than ZZ (dark up to %s pixels from its left)" %
                    (None if edge is None else edge - left))

    def unkept_text_shown_as_kept(self):
        self.enter_in_cell(8, 10, UNKEPT)
        self.enter_in_cell(8, 11, KEPT)
        xw.click_rect(self.main, cell(2, 15), pause=1.0)
        if self.region(cell(8, 10)) != self.region(cell(8, 11)):
            xw.fail("the cell of %r does not show %r" % (UNKEPT, KEPT))
        if xw.dark_pixels(xw.grab(self.main), cell(8, 10)) < 20:
            xw.fail("the cell shows nothing")

    def save_question_by_left_and_return(self):
        saved = os.path.join(self.project, "ZZ.DP")
        xw.close_window(self.main)
        box = xw.wait_until("the save question", lambda: self.box(SAVE_QUESTION), timeout=30)
        time.sleep(1.0)
        # The box opens on No: Left goes to Yes, Return answers Yes.
        xw.focus(box)
        xw.key("Left", pause=0.5)
        xw.key("Return", pause=1.0)
        # A saved table is built: the build's box is answered OK.
        deadline = time.time() + xw.TIMEOUT
        while self.program.running() and time.time() < deadline:
            built = self.box(BUILT)
            if built:
                xw.focus(built)
                xw.key("Return", pause=1.0)
            time.sleep(0.5)
        status = self.program.wait_end()
        self.keep_stderr()
        if status != 0:
            xw.fail("the program ended with %s" % status)
        if not os.path.exists(saved):
            xw.fail("Left and Return answered No: nothing saved (%s)" % sorted(os.listdir(self.project)))
        with open(saved, "rb") as f:
            data = f.read()
        if KEPT_BYTES not in data:
            xw.fail("ZZ.DP holds no %r" % KEPT_BYTES)

    def stop_while_a_question_is_open(self, sig):
        self.start_program()
        self.click(TOOL_NEW)
        xw.wait_until("the box " + CLEAR_QUESTION, lambda: self.box(CLEAR_QUESTION), timeout=30)
        time.sleep(0.5)
        self.program.proc.send_signal(sig)
        try:
            status = self.program.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            xw.fail("still running 30 s after %s with the question open" % signal.Signals(sig).name)
        finally:
            self.keep_stderr()
        if status != 0:
            xw.fail("ended with %s after %s" % (status, signal.Signals(sig).name))

    def run(self):
        try:
            self.step("the demo project opens", self.start)
            if self.main is None:
                self.failures.append("the program did not start")
                return
            self.step("a click on the name's text places the caret; a click on the grid while its list is "
                      "open acts on the grid", self.name_then_grid)
            self.step("a line break pasted into the name cuts it there", self.name_pasted_with_a_line_break)
            self.step("text the file cannot hold shows at once as kept, a tab as a space",
                      self.unkept_text_shown_as_kept)
            self.step("Left and Return answer Yes to the save question", self.save_question_by_left_and_return)
            for sig in (signal.SIGINT, signal.SIGTERM):
                self.step("%s ends the program while the clear question is open" % signal.Signals(sig).name,
                          lambda sig=sig: self.stop_while_a_question_is_open(sig))
        finally:
            self.end()

    def end(self):
        try:
            self.clipboard.drop()
            self.keep_stderr()
            with open(os.path.join(self.outdir, "walk-entry-stderr.txt"), "w", encoding="utf-8") as f:
                f.write(self.stderr)
        finally:
            if not os.environ.get("KOV_WALK_KEEP"):
                shutil.rmtree(self.home, ignore_errors=True)
        if self.failures:
            xw.fail("%d step(s) failed: %s" % (len(self.failures), "; ".join(self.failures)))


def main():
    if not shutil.which("xclip"):
        print("xclip missing")
        sys.exit(xw.SKIP)
    args = xw.reexec_under_xvfb()
    try:
        Walk(*args).run()
    except xw.WalkFailure as e:
        print(e)
        sys.exit(1)


if __name__ == "__main__":
    main()
