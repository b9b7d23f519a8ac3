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
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402
from configurator import (GRID_COLS, GRID_ROW, GRID_TITLES_Y, LISTS_AND_GRID, SCAN, TAB_CARD, TAB_CONFIG,  # noqa: E402
                          TAB_LIVE, TOOL_NEW, TOOL_PRINT, TOOL_SAVE, ConfiguratorWalk, demo_bus, cell, is_hint,
                          live_cell)

BUS = demo_bus(station3="silent", station4="inputs counter\nrundiag 0x03 0x81 0x00")

# Places in the main window's client area.
SYNCHRO_BOX, SYNCHRO_LABEL = (406, 15), (455, 15)
APPEL = (588, 5, 638, 26)
BOOLEANS = (382, 33, 475, 54)
# Station 4's rows once station 3's output line is deleted: 2 + 2 rows of
# station 2, 4 of station 3, then station 4's four inputs.
STATION4_FIRST, STATION4_LAST = 9, 12


def is_red(px):
    return px[0] > 150 and px[1] < 80 and px[2] < 80


class Walk(ConfiguratorWalk):
    name = "walk-bus"

    def __init__(self, dpconf, mkdemo, outdir):
        super().__init__(dpconf, outdir, mkdemo, bus=BUS)

    def steps(self):
        return [
            xw.Step("the demo project opens on the simulated bus", self.demo_opens, needed=True),
            xw.Step("scan, then the variables editor prints", self.scan_then_print_the_variables),
            xw.Step("a Boolean dragged onto column 6 sets that cell", self.drag_a_boolean_onto_its_column),
            xw.Step("a deleted line leaves the grid drawn", self.delete_a_line),
            xw.Step("a hint shows under a tool bar button", self.tool_bar_hint),
            xw.Step("a hint shows under the grid's column 7", self.grid_hint),
            xw.Step("a click toggles Coms Synchro and places the caret in Appel", self.synchro_and_period),
            xw.Step("a station number the bus cannot carry is refused", self.refuse_a_station_number),
            xw.Step("Tab reaches the period field", self.tab_order),
            xw.Step("F1 and the live diagnosis of a station with a fault", self.live_exchange),
            xw.Step("a cleared grid stays drawn", self.clear_the_grid),
            xw.Step("closing ends the program with status 0", self.close_with_status_0),
        ]

    # ---- helpers ------------------------------------------------------------

    def picture(self, rect):
        return xw.grab(self.main).region(rect)

    def save(self):
        since = time.time() - 1
        self.click(TOOL_SAVE)
        self.answer("Compilation", ["Return"])
        xw.wait_file(xw.find_file(self.project, "PCKOVDP.Pas"), newer_than=since)

    # ---- steps ----------------------------------------------------------------

    def scan_then_print_the_variables(self):
        self.click(TAB_CARD)
        self.click(SCAN)
        xw.wait_until("the scan to end", lambda: any(" M " in l for l in self.bus_lines()) and self.scan_done())
        self.click(TAB_CONFIG)
        self.print_variables()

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
        try:
            xw.wait_until("the dropped variable in column 6 of row 2",
                          lambda: xw.dark_pixels(xw.grab(self.main), cell(6, 2)) > 0, timeout=20)
        except xw.WalkFailure:
            xw.fail("the dropped variable is not in column 6 of row 2")
        after = xw.wait_still(self.main, "the grid", LISTS_AND_GRID)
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
        try:
            xw.wait_until("the deleted line to go", lambda: xw.dark_pixels(xw.grab(self.main), cell(2, 6)) == 0,
                          timeout=20)
        except xw.WalkFailure:
            xw.fail("the deleted line is still shown")
        pic = xw.wait_still(self.main, "the grid", LISTS_AND_GRID)
        self.grid_drawn("after a line was deleted")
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
        x, y = TOOL_PRINT
        self.hint_under(self.screen_rect(x - 10, y + 10, x + 120, y + 50), "the print button")

    def grid_hint(self):
        gx, gy = xw.centre(cell(7, 1))
        xw.move(self.main, gx, gy)
        self.hint_under(self.screen_rect(gx - 10, gy + 10, gx + 120, gy + 50), "column 7")

    def hint_under(self, rect, what):
        """Waits for the hint a pointer at rest brings (it shows for 2.5 s)."""
        try:
            xw.wait_until("a hint", lambda: xw.grab().count(rect, is_hint) >= 30, timeout=10, step=0.2)
        except xw.WalkFailure:
            xw.fail("no hint under " + what)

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
        self.diagnosis_shown("")
        # Stopped with F1 while station 3 is silent: the bus goes quiet.
        xw.key("F1")
        self.bus_quiet("F1 did not stop the live exchange")
        # Started again: station 4 exchanges (its counting inputs change) with its diagnosis shown.
        n = len(self.bus_lines())
        first = self.picture(live_cell(2, STATION4_FIRST))
        xw.key("F1")
        xw.wait_until("the live exchange to start again", lambda: len(self.bus_lines()) > n + 50, timeout=30)
        try:
            xw.wait_until("station 4's inputs to change",
                          lambda: self.picture(live_cell(2, STATION4_FIRST)) != first, timeout=30)
        except xw.WalkFailure:
            xw.fail("station 4's inputs do not change after a new start")
        self.diagnosis_shown(" after a new start")
        xw.key("F1")
        self.bus_quiet("F1 did not stop the live exchange again")
        self.click(TAB_CONFIG)

    def diagnosis_shown(self, when):
        def shown():
            pic = xw.grab(self.main)
            return (pic.count(live_cell(5, STATION4_LAST), is_red) > 0
                    and xw.dark_pixels(pic, live_cell(6, STATION4_LAST)) > 0)
        try:
            xw.wait_until("station 4's diagnosis", shown, timeout=30, step=0.5)
        except xw.WalkFailure:
            xw.fail("station 4's diagnosis is not shown as a fault, with its bytes" + when)

    def bus_quiet(self, failure):
        """Waits until the bus log stays the same for 2 s (the master polls
        every few milliseconds while it runs)."""
        last = [-1]

        def quiet():
            n, last[0] = last[0], len(self.bus_lines())
            return n == last[0]
        try:
            xw.wait_until("the bus to go quiet", quiet, timeout=30, step=2.0)
        except xw.WalkFailure:
            xw.fail(failure)

    def clear_the_grid(self):
        self.click(TOOL_NEW)
        self.answer("Effacement grille", ["Tab", "Return"])
        xw.wait_until("the grid to empty", lambda: not self.row_shown(1), timeout=20)
        xw.wait_still(self.main, "the grid", LISTS_AND_GRID)
        self.grid_drawn("after the grid was cleared")


if __name__ == "__main__":
    xw.main(Walk)
