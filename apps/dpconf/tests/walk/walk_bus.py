#!/usr/bin/env python3
"""The configurator on the demo project and a bus with a silent station 3 and
a station 4 that raises a diagnosis while it runs, on a virtual X server,
driven only through the pointer and the keys: the card page's scan and the
variables editor's print, a variable dragged onto the grid, lines deleted
and the grid cleared, the hints, the tool bar's check box and period field,
a refused station number, the keyboard's Tab order and the live exchange
with its diagnosis, ending with the program's status 0.

Usage: walk_bus.py DPCONF MKDEMO OUTDIR   (exit 77 when xvfb-run, xdotool or xwd is missing)
"""
import os
import re
import shutil
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402

MAIN = "Configurateur Profibus PCIexpress"
VARIABLES = "Editeur de Variables Globales"

BUS = """\
station 2
ident 0x0A55
cfg 0x31
prmlen 3
inputs copy

station 3
ident 0x0A55
cfg 0x13 0x23
prmlen 3
silent

station 4
ident 0x0A55
cfg 0x13
prmlen 3
inputs counter
rundiag 0x03 0x81 0x00
"""

# Places in the main window's client area.
TAB_CONFIG, TAB_CARD, TAB_LIVE = (45, 69), (140, 69), (262, 69)
SCAN = (552, 268)
TOOL_NEW, TOOL_SAVE, TOOL_PRINT, TOOL_VARS = (22, 15), (65, 15), (241, 15), (320, 15)
SYNCHRO_BOX, SYNCHRO_LABEL = (406, 15), (455, 15)
APPEL = (588, 5, 638, 26)
BOOLEANS = (382, 33, 475, 54)
LIVE_BUTTON = (14, 122, 112, 147)
EVARGLOB_PRINT = (28, 15)
# The configuration grid: column edges and rows of 18 pixels below its titles.
GRID_COLS = [2, 24, 104, 260, 301, 362, 443, 509, 560, 661, 762]
GRID_TITLES_Y = 203
GRID_ROW = 18
# The live grid: column edges, titles row and rows.
LIVE_COLS = [2, 83, 154, 455, 496, 537, 588, 789]
LIVE_TITLES_Y = 118
# Station 4's rows once station 3's output line is deleted: 2 + 2 rows of
# station 2, 4 of station 3, then station 4's four inputs.
STATION4_FIRST, STATION4_LAST = 9, 12


def cell(col, row):
    """The rectangle of a configuration grid cell."""
    top = GRID_TITLES_Y + GRID_ROW * row
    return GRID_COLS[col] + 1, top + 1, GRID_COLS[col + 1] - 1, top + GRID_ROW - 1


def live_cell(col, row, height):
    top = LIVE_TITLES_Y + height * row
    return LIVE_COLS[col] + 1, top + 1, LIVE_COLS[col + 1] - 1, top + height - 1


def is_red(px):
    return px[0] > 150 and px[1] < 80 and px[2] < 80


def is_hint(px):
    # The hint's own background, the system's info colour (pale yellow).
    return px[0] > 240 and px[1] > 240 and 170 < px[2] < 235


class Walk:
    def __init__(self, dpconf, mkdemo, outdir):
        self.dpconf, self.mkdemo, self.outdir = dpconf, mkdemo, outdir
        self.home = xw.temp_home("kov-walk-bus-")
        self.project = os.path.join(self.home, "demo")
        bus = os.path.join(self.home, "bus.txt")
        with open(bus, "w") as f:
            f.write(BUS)
        self.buslog = os.path.join(self.home, "bus.log")
        self.env = xw.fresh_env(self.home, KOV_SIM_BUS=bus, KOV_SIM_LOG=self.buslog)
        self.program = None
        self.main = None
        self.failures = []

    def step(self, name, fn, expect_fail=False):
        started = time.time()
        try:
            fn()
        except xw.WalkFailure as e:
            if expect_fail:
                # Known to fail on a display (see the README's list of what
                # is missing); the step stays so that it is seen to pass.
                print("XFAIL %s: %s" % (name, e))
                return
            self.failures.append(name)
            print("FAIL %s: %s" % (name, e))
            # The screen as it was, for whoever reads the failure.
            if shutil.which("import"):
                shot = os.path.join(self.outdir, "walk-bus-fail-%d.png" % len(self.failures))
                xw.subprocess.run(["import", "-window", "root", shot], check=False)
            return
        print("ok   %s (%.1f s)" % (name, time.time() - started))

    # ---- helpers ------------------------------------------------------------

    def click(self, at, **kw):
        xw.click(self.main, *at, **kw)

    def picture(self, rect):
        return xw.grab(self.main).region(rect)

    def answer(self, title_start, keys):
        """Waits for a message box whose title starts so, and answers it with keys."""
        box = xw.wait_until("the box " + title_start, lambda: self.box(title_start))
        xw.focus(box)
        for k in keys:
            xw.key(k)
        xw.wait_until("the box %s to close" % title_start, lambda: not self.box(title_start))

    def box(self, title_start):
        out = xw.xdotool("search", "--onlyvisible", "--name", "^" + title_start, check=False)
        ids = [int(w) for w in out.split()]
        return ids[-1] if ids else None

    def project_file(self, name):
        path = xw.find_file(self.project, name)
        if not path:
            xw.fail("no %s in the project" % name)
        with open(path, "rb") as f:
            return f.read()

    def save(self):
        since = time.time() - 1
        self.click(TOOL_SAVE)
        self.answer("Compilation", ["Return"])
        xw.wait_file(xw.find_file(self.project, "PCKOVDP.Pas"), newer_than=since)

    def bus_lines(self):
        try:
            with open(self.buslog, encoding="latin-1") as f:
                return f.read().splitlines()
        except OSError:
            return []

    # ---- steps ----------------------------------------------------------------

    def start(self):
        xw.subprocess.run([self.mkdemo, "--current", self.project], env=self.env, check=True,
                          stdout=xw.subprocess.DEVNULL)
        self.program = xw.Program([self.dpconf], self.env, self.home)
        self.main = xw.find_window(MAIN, program=self.program)
        time.sleep(2)

    def scan_then_print_the_variables(self):
        self.click(TAB_CARD)
        self.click(SCAN)
        xw.wait_until("the scan to end", lambda: any(" M " in l for l in self.bus_lines()) and self.scan_done())
        self.click(TAB_CONFIG)
        self.click(TOOL_VARS)
        editor = xw.find_window(VARIABLES, program=self.program)
        prints = os.path.join(self.home, "print")
        before = set(os.listdir(prints)) if os.path.isdir(prints) else set()
        xw.click(editor, *EVARGLOB_PRINT)
        xw.wait_until("the print of the variables",
                      lambda: os.path.isdir(prints) and set(os.listdir(prints)) - before)
        xw.close_window(editor)
        xw.wait_window_gone(VARIABLES)

    def scan_done(self):
        # The scan probes stations 1 to 126; the last probe is station 126's.
        return any(l.split()[-4:-3] == ["7E"] or " 10 7E " in l for l in self.bus_lines())

    def drag_a_boolean_onto_its_column(self):
        # A click without a move still opens the list; Escape closes it.
        below = (BOOLEANS[0], BOOLEANS[3] + 2, BOOLEANS[2], BOOLEANS[3] + 30)
        closed = self.picture(below)
        self.click(xw.centre(BOOLEANS))
        # A loaded machine may paint late: each look waits for its picture.
        xw.wait_until("the Booleans list to open on a click", lambda: self.picture(below) != closed)
        xw.key("Escape")
        xw.wait_until("Escape to close the Booleans list", lambda: self.picture(below) == closed)
        before = xw.grab(self.main)
        empty_row = xw.dark_pixels(before, cell(2, 9))
        xw.drag(self.main, xw.centre(BOOLEANS), xw.centre(cell(6, 2)))
        time.sleep(1)
        after = xw.grab(self.main)
        if xw.dark_pixels(after, cell(6, 2)) == 0:
            xw.fail("the dropped variable is not in column 6 of row 2")
        if xw.dark_pixels(after, cell(2, 9)) != empty_row:
            xw.fail("the drop added a row")
        self.save()
        if b"Apdiag[1]" not in self.project_file("PCKOVDP.Pas") and b"APDIAG[1]" not in self.project_file(
                "PCKOVDP.Pas").upper():
            xw.fail("the dropped command variable is not in the exchange script")

    def grid_drawn(self, what):
        pic = xw.grab(self.main)
        titles = xw.dark_pixels(pic, (GRID_COLS[1] + 2, GRID_TITLES_Y + 1, GRID_COLS[3], GRID_TITLES_Y + GRID_ROW - 1))
        if titles == 0:
            xw.fail("the grid's titles are not drawn " + what)

    def delete_a_line(self):
        # Station 3's output module (row 6): one click, then Delete.
        self.click(xw.centre(cell(1, 6)))
        xw.key("Escape")
        xw.key("Delete")
        self.answer("Effacement param", ["Tab", "Return"])  # Yes; No has the focus
        time.sleep(1)
        self.grid_drawn("after a line was deleted")
        pic = xw.grab(self.main)
        if xw.dark_pixels(pic, cell(2, 6)) != 0:
            xw.fail("the deleted line is still shown")
        # The emptied row keeps its column lines, as an untouched empty row has them.
        for edge in GRID_COLS[2:]:
            def lines(row):
                top = GRID_TITLES_Y + GRID_ROW * row
                return pic.region((edge, top + 2, edge + 1, top + GRID_ROW - 2))
            if lines(6) != lines(10):
                xw.fail("the emptied row lacks its line at x=%d" % edge)

    def tool_bar_hint(self):
        # Looked at after the pause and before the hint's 2.5 s are over.
        xw.move(self.main, *TOOL_PRINT)
        time.sleep(1.5)
        x, y = TOOL_PRINT
        if xw.grab().count(self.screen_rect(x - 10, y + 10, x + 120, y + 50), is_hint) < 30:
            xw.fail("no hint under the print button")

    def grid_hint(self):
        gx, gy = xw.centre(cell(7, 1))
        xw.move(self.main, gx, gy)
        time.sleep(1.5)
        if xw.grab().count(self.screen_rect(gx - 10, gy + 10, gx + 120, gy + 50), is_hint) < 30:
            xw.fail("no hint under column 7")

    def screen_rect(self, left, top, right, bottom):
        wx, wy, _, _ = xw.window_geometry(self.main)
        return wx + left, wy + top, wx + right, wy + bottom

    def synchro_and_period(self):
        self.click(SYNCHRO_LABEL)
        self.click(xw.centre(APPEL))
        # After the caret at the click (the end of "10"): two back spaces and 250.
        self.click((APPEL[2] - 4, (APPEL[1] + APPEL[3]) // 2))
        xw.key("BackSpace", "BackSpace")
        xw.type_text("250")
        self.save()
        script = self.project_file("PCKOVDP.Pas")
        if b"End Else" in script:
            xw.fail("the check box did not turn the chained exchange on")
        unit = self.project_file("PCKOVDP.QPU")
        if struct.pack("<Bi", 0, 250) not in unit or struct.pack("<i", 25010) in unit:
            xw.fail("the period saved is not 250 ms")
        self.click(SYNCHRO_BOX)
        self.save()
        if b"End Else" not in self.project_file("PCKOVDP.Pas"):
            xw.fail("a click on the box did not turn the chained exchange off")

    def refuse_a_station_number(self):
        for typed in ("abc", "127"):
            xw.double_click(self.main, *xw.centre(cell(1, 7)))
            xw.key("ctrl+a", "BackSpace")
            xw.type_text(typed)
            xw.key("Return")
            self.answer("Erreur", ["Return"])
        self.save()
        script = self.project_file("PCKOVDP.Pas").decode("latin-1")
        if len(re.findall(r"NumEsclave\s*:=\s*4;", script)) != 2:
            xw.fail("station 4's two lines are not both in the exchange script")

    def tab_order(self):
        # From the Booleans list, Tab reaches the period field: typing there changes it.
        self.click(xw.centre(BOOLEANS))
        xw.key("Escape")
        before = self.picture(APPEL)
        reached = False
        for _ in range(16):
            xw.key("Tab", pause=0.3)
            if self.picture(APPEL) != before:
                reached = True
                break
        if not reached:
            xw.fail("Tab never reached the period field")

    def live_exchange(self):
        self.click(TAB_LIVE)
        xw.key("F1")
        xw.wait_until("the live exchange to start", lambda: len(self.bus_lines()) > 50, timeout=30)
        time.sleep(4)
        pic = xw.grab(self.main)
        height = self.live_row_height(pic)
        if pic.count(live_cell(5, STATION4_LAST, height), is_red) == 0:
            xw.fail("station 4's diagnosis is not shown as a fault")
        if xw.dark_pixels(pic, live_cell(6, STATION4_LAST, height)) == 0:
            xw.fail("station 4's diagnosis bytes are not shown")
        # Stopped with F1 while station 3 is silent: the bus goes quiet.
        xw.key("F1")
        time.sleep(3)
        n = len(self.bus_lines())
        time.sleep(2)
        if len(self.bus_lines()) != n:
            xw.fail("F1 did not stop the live exchange")
        # Started again: station 4 exchanges (its counting inputs change) with its diagnosis shown.
        xw.key("F1")
        time.sleep(5)
        first = self.picture(live_cell(2, STATION4_FIRST, height))
        time.sleep(2)
        pic = xw.grab(self.main)
        if pic.region(live_cell(2, STATION4_FIRST, height)) == first:
            xw.fail("station 4's inputs do not change after a new start")
        if pic.count(live_cell(5, STATION4_LAST, height), is_red) == 0:
            xw.fail("station 4's diagnosis is not shown after a new start")
        xw.key("F1")
        time.sleep(2)
        self.click(TAB_CONFIG)

    def live_row_height(self, pic):
        return 18

    def clear_the_grid(self):
        self.click(TOOL_NEW)
        self.answer("Effacement grille", ["Tab", "Return"])
        time.sleep(1)
        self.grid_drawn("after the grid was cleared")

    def end(self):
        xw.close_window(self.main)
        self.answer("Sauvegarde", ["Return"])  # No, the focused button
        status = self.program.wait_end()
        if status != 0:
            xw.fail("the program ended with %s: %s" % (status, self.program.stderr().strip()[-400:]))

    def run(self):
        try:
            self.step("the demo project opens on the simulated bus", self.start)
            if self.failures:
                return
            self.step("scan, then the variables editor prints", self.scan_then_print_the_variables)
            self.step("a Boolean dragged onto column 6 sets that cell", self.drag_a_boolean_onto_its_column)
            self.step("a deleted line leaves the grid drawn", self.delete_a_line)
            self.step("a hint shows under a tool bar button", self.tool_bar_hint)
            self.step("a hint shows under the grid's column 7", self.grid_hint)
            self.step("a click toggles Coms Synchro and places the caret in Appel", self.synchro_and_period)
            self.step("a station number the bus cannot carry is refused", self.refuse_a_station_number)
            self.step("Tab reaches the period field", self.tab_order)
            self.step("F1 and the live diagnosis of a station with a fault", self.live_exchange)
            self.step("a cleared grid stays drawn", self.clear_the_grid)
            self.step("closing ends the program with status 0", self.end)
        finally:
            if self.program:
                self.program.stop()
                shutil.copy(self.program.err_path, os.path.join(self.outdir, "walk-bus-stderr.txt"))
            if not os.environ.get("KOV_WALK_KEEP"):
                shutil.rmtree(self.home, ignore_errors=True)
        if self.failures:
            xw.fail("%d step(s) failed: %s" % (len(self.failures), "; ".join(self.failures)))


def main():
    args = xw.reexec_under_xvfb()
    try:
        Walk(*args).run()
    except xw.WalkFailure as e:
        print(e)
        sys.exit(1)


if __name__ == "__main__":
    main()
