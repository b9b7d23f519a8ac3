#!/usr/bin/env python3
"""What the configurator does with what a user enters, on a virtual X server:
the configuration name's combo edited where it is clicked (its list opens
from the arrow, and a click on the grid while the list is open acts on the
grid), a line break pasted into it cut there, text the configuration file
cannot hold shown at once as kept in a grid cell (a tab drawn as a space),
the save question answered Yes by Left and Return, a name typed over the
name of another configuration loading nothing until it is chosen (and then
asking about the unsaved edit first), a stop request (SIGINT, SIGTERM)
ending the program through its normal ending while the "Effacement grille"
question is open, SIGTERM while the global-variables editor shows a compile
error (the last good unit and backup kept), and a timed run ending over an
unsaved edit, saving nothing. Driven by pointer and keys only; the
clipboard is held by xclip, a second client of the display; checked by what
the screen shows, by the files written and by how the program ends.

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
from configurator import (CLEAR_QUESTION, SAVE_QUESTION, TOOL_NEW, TOOL_VARS, VARIABLES,  # noqa: E402
                          ConfiguratorWalk, cell)

BUILT = "Compilation Driver Profibus OK"

# Places in the main window's client area.
NAME_TEXT = (86, 8, 190, 24)  # the configuration name's text, left of its arrow
NAME_EDIT = (150, 16)  # in the text part, right of the name
NAME_ARROW = (200, 16)
BELOW_NAME = (86, 28, 205, 70)  # where the name's list opens
PARK = (700, 60)  # beside the tab headers, where no hint shows

# The variables editor: a place in its declarations, and where its compile
# error shows (red, right of the print button).
EVARGLOB_DECLARATIONS = (206, 93)
EVARGLOB_ERROR = (50, 6, 640, 26)
RUN_SECONDS = 40

UNKEPT = "\u20ac\u03a9\u03bb\u2192\u4e2dx\tTAB"  # the euro sign is the only one Windows-1252 holds
KEPT = "\u20ac????x TAB"  # as it is kept, with the tab drawn as a space
KEPT_BYTES = b"\x80????x\tTAB"


class Walk(ConfiguratorWalk):
    name = "walk-entry"

    def __init__(self, dpconf, mkdemo, outdir):
        super().__init__(dpconf, outdir, mkdemo)
        self.clipboard = xw.Clipboard()

    def steps(self):
        steps = [
            xw.Step("the demo project opens", self.start, needed=True),
            xw.Step("a click on the name's text places the caret; a click on the grid while its list is "
                    "open acts on the grid", self.name_then_grid),
            xw.Step("a line break pasted into the name cuts it there", self.name_pasted_with_a_line_break),
            xw.Step("text the file cannot hold shows at once as kept, a tab as a space",
                    self.unkept_text_shown_as_kept),
            xw.Step("Left and Return answer Yes to the save question", self.save_question_by_left_and_return),
            xw.Step("a name typed over another configuration's loads nothing; chosen, it asks first",
                    self.typed_name_loads_nothing_until_chosen),
            xw.Step("a timed run ends over an unsaved edit and saves nothing", self.timed_run_ends_saving_nothing),
            xw.Step("SIGTERM ends the program while the variables editor shows a compile error; the last "
                    "good unit and backup stay", self.stop_while_the_variables_show_a_compile_error),
        ]
        for sig in (signal.SIGINT, signal.SIGTERM):
            steps.append(xw.Step("%s ends the program while the clear question is open" % signal.Signals(sig).name,
                                 lambda sig=sig: self.stop_while_a_question_is_open(sig)))
        return steps

    def release(self):
        self.clipboard.drop()

    # ---- helpers ------------------------------------------------------------

    def region(self, rect):
        return xw.grab(self.main).region(rect)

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
        self.make_demo()
        self.open_demo()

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
        box = xw.wait_until("the save question", lambda: xw.box(SAVE_QUESTION), timeout=30)
        time.sleep(1.0)
        # The box opens on No: Left goes to Yes, Return answers Yes.
        xw.focus(box)
        xw.key("Left", pause=0.5)
        xw.key("Return", pause=1.0)
        # A saved table is built: the build's box is answered OK.
        deadline = time.time() + xw.TIMEOUT
        while self.program.running() and time.time() < deadline:
            built = xw.box(BUILT)
            if built:
                xw.focus(built)
                xw.key("Return", pause=1.0)
            time.sleep(0.5)
        status = self.program.wait_end()
        self.stop_program()
        if status != 0:
            xw.fail("the program ended with %s" % status)
        if not os.path.exists(saved):
            xw.fail("Left and Return answered No: nothing saved (%s)" % sorted(os.listdir(self.project)))
        with open(saved, "rb") as f:
            data = f.read()
        if KEPT_BYTES not in data:
            xw.fail("ZZ.DP holds no %r" % KEPT_BYTES)

    def fresh_program(self):
        """No program a failed step left running stays beside the next."""
        if self.program:
            self.stop_program()

    def typed_name_loads_nothing_until_chosen(self):
        self.fresh_program()
        dpconf = xw.find_file(self.project, "DPCONF.DP")
        shutil.copy(dpconf, os.path.join(self.project, "PLANC.DP"))
        self.open_demo()
        comment = cell(8, 2)
        original = self.region(comment)
        self.type_into(8, 2, "EDIT")
        xw.click_rect(self.main, cell(2, 15), pause=1.0)
        edited = self.region(comment)
        if edited == original:
            xw.fail("the comment cell did not take the edit")
        # Typed letter by letter, the name reads "PLANC" on its way: the
        # passes of the screen see it before the "2" comes.
        self.click(NAME_EDIT, pause=0.5)
        xw.key(*(["BackSpace"] * 12), pause=0.5)
        shown = self.region(NAME_TEXT)
        xw.type_text("PLANC")
        xw.wait_until("PLANC shown", lambda: self.region(NAME_TEXT) != shown, timeout=20)
        time.sleep(1.5)
        xw.type_text("2")
        time.sleep(1.5)
        self.shot("typed-name")
        if xw.box(SAVE_QUESTION):
            xw.fail("typing a name asked about the edit")
        if self.region(comment) != edited:
            xw.fail("typing PLANC2 loaded another table over the unsaved edit")
        # Return chooses "PLANC": its file would replace the edit, which is
        # asked about first; No drops it.
        xw.key("BackSpace", pause=0.5)
        xw.key("Return")
        self.answer(SAVE_QUESTION, ["Return"])  # No, the focused button
        xw.wait_until("PLANC's table", lambda: self.region(comment) == original, timeout=30)
        self.close_with_status_0()
        self.stop_program()

    def timed_run_ends_saving_nothing(self):
        self.fresh_program()
        data = self.dp()
        started = time.time()
        self.open_configurator(env=dict(self.env, KOV_RUN_SECONDS=str(RUN_SECONDS)), settle=0)
        xw.wait_until("the demo's first row", lambda: self.row_shown(1))
        self.type_into(8, 3, "T")
        if time.time() - started > RUN_SECONDS - 5:
            xw.fail("the edit was not made before the run's end (%.0f s)" % (time.time() - started))
        try:
            status = self.program.proc.wait(timeout=max(RUN_SECONDS - (time.time() - started), 0) + 60)
        except subprocess.TimeoutExpired:
            self.shot("timed-run")
            xw.fail("still running 60 s after its run time%s" %
                    (" with the save question open" if xw.box(SAVE_QUESTION) else ""))
        finally:
            self.stop_program()
        if status != 0:
            xw.fail("the timed run ended with %s" % status)
        if self.dp() != data:
            xw.fail("the timed run saved the table")

    def stop_while_the_variables_show_a_compile_error(self):
        self.fresh_program()
        names = ("MVarGlob.pas", "MVarGlob.Bak", "MVarGlob.QPU")

        def files():
            return {n: self.project_file(n) if xw.find_file(self.project, n) else None for n in names}
        before = files()
        if before["MVarGlob.QPU"] is None:
            xw.fail("the demo project has no compiled global variables")
        self.open_demo()
        self.click(TOOL_VARS)
        editor = xw.find_window(VARIABLES, program=self.program)
        xw.wait_until("the declarations", lambda: xw.dark_pixels(xw.grab(editor), (10, 36, 640, 60)) > 20,
                      timeout=30)
        first_line = (10, 36, 640, 52)
        shown = xw.grab(editor).region(first_line)
        xw.click(editor, *EVARGLOB_DECLARATIONS)
        xw.key("ctrl+Home")
        xw.type_text("Bad : Inconnu;")
        xw.key("Return")
        xw.wait_until("the line typed", lambda: xw.grab(editor).region(first_line) != shown, timeout=30)
        xw.close_window(editor)
        red = lambda px: px[0] > 150 and px[1] < 90 and px[2] < 90  # noqa: E731
        xw.wait_until("the compile error", lambda: xw.grab(editor).count(EVARGLOB_ERROR, red) > 20, timeout=30)
        self.shot("compile-error")
        self.program.proc.send_signal(signal.SIGTERM)
        try:
            status = self.program.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            xw.fail("still running 30 s after SIGTERM with the compile error shown")
        finally:
            self.stop_program()
        if status != 0:
            xw.fail("ended with %s after SIGTERM" % status)
        after = files()
        changed = [n for n in names if after[n] != before[n]]
        if changed:
            xw.fail("changed by the failed compile and the stop: %s" % changed)

    def stop_while_a_question_is_open(self, sig):
        self.open_demo()
        self.click(TOOL_NEW)
        xw.wait_until("the box " + CLEAR_QUESTION, lambda: xw.box(CLEAR_QUESTION), timeout=30)
        time.sleep(0.5)
        self.program.proc.send_signal(sig)
        try:
            status = self.program.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            xw.fail("still running 30 s after %s with the question open" % signal.Signals(sig).name)
        finally:
            self.stop_program()
        if status != 0:
            xw.fail("ended with %s after %s" % (status, signal.Signals(sig).name))


if __name__ == "__main__":
    xw.main(Walk, tools=("xclip",))
