#!/usr/bin/env python3
"""The configurator's text fields and script editor on a virtual X server, as a
new user meets them: text pasted from and copied to another program of the
display through the CLIPBOARD selection (Ctrl+V, Ctrl+C and Ctrl+X in the
cycle period field "Appel", Shift+Insert, Ctrl+Insert and Shift+Delete in the
grid's cell editor), the caret of the global-variables editor seen moving
with the keys, and the editor's view coming back to the text when a long
line is deleted. Driven by pointer and keys only; the clipboard is held and
read by xclip, a second client of the display; checked by what the screen
and the clipboard show.

Usage: walk_text.py DPCONF MKDEMO OUTDIR   (exit 77 when xvfb-run, xdotool, xwd or xclip is missing)
"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402

MAIN = "Configurateur Profibus PCIexpress"
VARIABLES = "Editeur de Variables Globales"

# Places in the main window's client area.
CYCLE_PERIOD = (590, 7, 636, 25)  # the "Appel" field
TOOL_VARS = (320, 15)
GRID_COLS = [2, 24, 104, 260, 301, 362, 443, 509, 560, 661, 762]
GRID_TITLES_Y = 203
GRID_ROW = 18
# The global-variables editor: a point in its declarations, and their area.
EVARGLOB_DECLARATIONS = (206, 120)
EVARGLOB_DECLARATIONS_AREA = (10, 36, 646, 330)
# The left part of the declarations, where the start of every line shows.
EVARGLOB_LINE_STARTS = (10, 36, 200, 330)


def cell(col, row):
    top = GRID_TITLES_Y + GRID_ROW * row
    return GRID_COLS[col] + 1, top + 1, GRID_COLS[col + 1] - 1, top + GRID_ROW - 1


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


class Clipboard:
    """The CLIPBOARD selection as another program of the display holds and reads it."""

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
        xw.wait_until("xclip to hold the clipboard", lambda: self.read() == text, timeout=10)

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


class Walk:
    def __init__(self, dpconf, mkdemo, outdir):
        self.dpconf, self.mkdemo, self.outdir = (os.path.abspath(p) for p in (dpconf, mkdemo, outdir))
        self.home = xw.temp_home("kov-walk-text-")
        self.project = os.path.join(self.home, "demo")
        self.env = xw.fresh_env(self.home)
        self.program = None
        self.main = None
        self.failures = []
        self.clipboard = Clipboard()

    def step(self, name, fn):
        started = time.time()
        try:
            fn()
        except xw.WalkFailure as e:
            self.failures.append(name)
            print("FAIL %s: %s" % (name, e))
            if shutil.which("import"):
                shot = os.path.join(self.outdir, "walk-text-fail-%d.png" % len(self.failures))
                subprocess.run(["import", "-window", "root", shot], check=False)
            return
        print("ok   %s (%.1f s)" % (name, time.time() - started))

    def click(self, at, **kw):
        xw.click(self.main, *at, **kw)

    # ---- steps ----------------------------------------------------------------

    def start(self):
        r = subprocess.run([self.mkdemo, "--current", self.project], env=self.env, capture_output=True,
                           encoding="utf-8", timeout=120)
        if r.returncode != 0:
            xw.fail("mkdemo: %s" % r.stderr.strip())
        self.program = xw.Program([self.dpconf], self.env, self.home)
        self.main = xw.find_window(MAIN, program=self.program)
        xw.wait_until("the demo's first row", lambda: xw.dark_pixels(xw.grab(self.main), cell(2, 1)) > 20)
        time.sleep(1.0)

    def field_text_shown(self):
        """Dark pixels of the field's text; the focused field's caret, one
        column, is no text."""
        left, top, right, bottom = CYCLE_PERIOD
        pic = xw.grab(self.main)
        columns = [xw.dark_pixels(pic, (x, top + 2, x + 1, bottom - 2)) for x in range(left + 2, right - 2)]
        return sum(columns) - max(columns, default=0)

    def cycle_period_by_ctrl_keys(self):
        cb = self.clipboard
        # Pasted from another program: the field's whole text replaced.
        cb.hold("250")
        xw.click_rect(self.main, CYCLE_PERIOD)
        xw.key("ctrl+a", "ctrl+v", pause=0.5)
        # Copied out: the other program reads what the field holds.
        cb.hold("marker")
        xw.key("ctrl+a", "ctrl+c", pause=0.5)
        got = cb.read()
        if got != "250":
            xw.fail("after Ctrl+V of \"250\" and Ctrl+C the clipboard holds %r" % got)
        # Cut: the field is empty, the clipboard has its text; pasted back.
        cb.hold("marker")
        xw.key("ctrl+a", "ctrl+x", pause=0.5)
        got, shown = cb.read(), self.field_text_shown()
        xw.key("ctrl+v", pause=0.5)
        if got != "250" or shown > 0:
            xw.fail("after Ctrl+X the clipboard holds %r and the field shows %d dark pixels" % (got, shown))
        if self.field_text_shown() == 0:
            xw.fail("Ctrl+V put nothing back into the field")
        xw.key("Tab", pause=0.5)

    def grid_cell_by_insert_keys(self):
        cb = self.clipboard
        cb.hold("WALKPASTE")
        xw.click_rect(self.main, cell(8, 1))
        # Return opens the cell's editor, its text selected: the paste replaces it.
        xw.key("Return", pause=0.5)
        before = xw.grab(self.main).region(cell(8, 1))
        xw.key("shift+Insert", pause=0.5)
        pasted = xw.grab(self.main).region(cell(8, 1))
        cb.hold("marker")
        xw.key("Home", "shift+End", "ctrl+Insert", pause=0.5)
        copied = cb.read()
        cb.hold("marker")
        xw.key("Home", "shift+End", "shift+Delete", pause=0.5)
        cut = cb.read()
        emptied = xw.dark_pixels(xw.grab(self.main), cell(8, 1))
        # Escape gives the cell its text back.
        xw.key("Escape", pause=0.5)
        if pasted == before:
            xw.fail("Shift+Insert changed nothing in the cell editor")
        if copied != "WALKPASTE":
            xw.fail("after Shift+Insert of \"WALKPASTE\" and Ctrl+Insert the clipboard holds %r" % copied)
        if cut != "WALKPASTE" or emptied > 0:
            xw.fail("after Shift+Delete the clipboard holds %r and the cell shows %d dark pixels" % (cut, emptied))

    def open_editor(self):
        self.click(TOOL_VARS)
        editor = xw.find_window(VARIABLES, program=self.program)
        time.sleep(1.5)
        xw.click(editor, *EVARGLOB_DECLARATIONS)
        return editor

    def close_editor(self, editor):
        xw.close_window(editor)
        xw.wait_window_gone(VARIABLES)
        time.sleep(1.0)

    def editor_caret_moves(self):
        editor = self.open_editor()
        # The caret after the first character, then after the fourth.
        xw.key("ctrl+Home", "Right", pause=1.0)
        at_start = xw.grab(editor)
        xw.key("Right", "Right", "Right", pause=1.0)
        moved = xw.grab(editor)
        self.close_editor(editor)
        left, top, right, bottom = EVARGLOB_DECLARATIONS_AREA
        changed = [(x, y) for y in range(top, bottom) for x in range(left, right)
                   if at_start.pixel(x, y) != moved.pixel(x, y)]
        if not changed:
            xw.fail("the pictures before and after Right x3 are the same: no caret is drawn")
        # Only the caret changed: a thin bar where it was, and one three
        # characters on, on one line.
        xs = sorted({x for x, _ in changed})
        ys = [y for _, y in changed]
        bars = [[xs[0]]]
        for x in xs[1:]:
            if x - bars[-1][-1] > 1:
                bars.append([])
            bars[-1].append(x)
        if len(bars) != 2 or any(len(b) > 3 for b in bars) or max(ys) - min(ys) > 20:
            xw.fail("more than the caret changed: columns %r, rows %d..%d" % (xs[:20], min(ys), max(ys)))
        if not 15 <= bars[1][0] - bars[0][0] <= 40:
            xw.fail("the caret moved %d pixels for three characters" % (bars[1][0] - bars[0][0]))

    def editor_view_follows_a_deleted_line(self):
        editor = self.open_editor()
        xw.key("ctrl+End", "Return", pause=0.5)
        xw.type_text("{ " + "x" * 190 + " }", delay=5)
        xw.key("Home", "shift+End", "Delete", "BackSpace", pause=1.5)
        shown = xw.dark_pixels(xw.grab(editor), EVARGLOB_LINE_STARTS)
        self.close_editor(editor)
        if shown < 50:
            xw.fail("after the long line went, no line is in view (%d dark pixels where the lines start)" % shown)

    def run(self):
        try:
            self.step("the demo project opens", self.start)
            if self.main is None:
                self.failures.append("the program did not start")
                return
            self.step("the cycle period field pastes, copies and cuts by Ctrl+V, Ctrl+C and Ctrl+X through "
                      "another program's clipboard", self.cycle_period_by_ctrl_keys)
            self.step("the grid's cell editor pastes, copies and cuts by Shift+Insert, Ctrl+Insert and "
                      "Shift+Delete", self.grid_cell_by_insert_keys)
            self.step("the script editor's caret moves with Right x3", self.editor_caret_moves)
            self.step("the script editor shows the lines again once a long line is deleted",
                      self.editor_view_follows_a_deleted_line)
        finally:
            self.end()

    def end(self):
        try:
            self.clipboard.drop()
            if self.program:
                self.program.stop()
                with open(os.path.join(self.outdir, "walk-text-stderr.txt"), "w", encoding="utf-8") as f:
                    f.write(read_text(self.program.err_path))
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
