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
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402
from configurator import TOOL_VARS, VARIABLES, ConfiguratorWalk, cell  # noqa: E402

# Places in the main window's client area.
CYCLE_PERIOD = (590, 7, 636, 25)  # the "Appel" field
# The global-variables editor: a point in its declarations, and their area.
EVARGLOB_DECLARATIONS = (206, 120)
EVARGLOB_DECLARATIONS_AREA = (10, 36, 646, 330)
# The left part of the declarations, where the start of every line shows.
EVARGLOB_LINE_STARTS = (10, 36, 200, 330)


class Walk(ConfiguratorWalk):
    name = "walk-text"

    def __init__(self, dpconf, mkdemo, outdir):
        super().__init__(dpconf, outdir, mkdemo)
        self.clipboard = xw.Clipboard()

    def steps(self):
        return [
            xw.Step("the demo project opens", self.start, needed=True),
            xw.Step("the cycle period field pastes, copies and cuts by Ctrl+V, Ctrl+C and Ctrl+X through "
                    "another program's clipboard", self.cycle_period_by_ctrl_keys),
            xw.Step("the grid's cell editor pastes, copies and cuts by Shift+Insert, Ctrl+Insert and "
                    "Shift+Delete", self.grid_cell_by_insert_keys),
            xw.Step("the script editor's caret moves with Right x3", self.editor_caret_moves),
            xw.Step("the script editor shows the lines again once a long line is deleted",
                    self.editor_view_follows_a_deleted_line),
            xw.Step("a letter the source's code page cannot hold, pasted into the script editor, is refused with "
                    "a box when the editor closes, and the source is saved once it is gone",
                    self.editor_refuses_a_letter_it_cannot_save),
        ]

    def release(self):
        self.clipboard.drop()

    # ---- steps ----------------------------------------------------------------

    def start(self):
        self.make_demo()
        self.open_demo()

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

    def editor_refuses_a_letter_it_cannot_save(self):
        source = xw.find_file(self.project, "MVarGlob.pas")
        if not source:
            xw.fail("the demo project has no MVarGlob.pas")
        with open(source, "rb") as f:
            before = f.read()
        editor = self.open_editor()
        self.clipboard.hold("\u0142")  # Polish l with a stroke: not in Windows-1252
        xw.key("ctrl+End", "ctrl+v", pause=1.0)
        xw.close_window(editor)
        self.answer("Erreur", drawn=True, shot="the refused letter")
        xw.wait_until("the editor to stay open", lambda: xw.windows_named(VARIABLES), timeout=10)
        with open(source, "rb") as f:
            refused = f.read()
        if refused != before:
            xw.fail("the source changed although the letter was refused: %r" % refused[-80:])
        xw.focus(editor)
        xw.key("ctrl+End", "BackSpace", pause=1.0)
        self.close_editor(editor)
        with open(source, "rb") as f:
            after = f.read()
        if after.count(b"?") != before.count(b"?"):
            xw.fail("the saved source holds a \"?\" for the letter: %r" % after[-80:])


if __name__ == "__main__":
    xw.main(Walk, tools=("xclip",))
