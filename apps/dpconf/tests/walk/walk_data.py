#!/usr/bin/env python3
"""What the engineer made must not be lost or changed behind their back: the
configurator on the demo project and a modular station's GSD file, on a
virtual X server, driven only through the pointer and the keys. A damaged
file and a file another configurator saved are replaced only after a
question; typed numbers stay in their field's range; automatic station
numbers stay on the bus; a refused build leaves no unit of another table;
the grid, its reload and its print-out agree; a data-less module's
parameters show at once; the global variables' print leaves no working
file in the project.

Usage: walk_data.py DPCONF MKDEMO DATADIR OUTDIR   (exit 77 when xvfb-run, xdotool or xwd is missing)
"""
import os
import shutil
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402
from configurator import (GRID_COLS, GRID_ROW, GRID_TITLES_Y, GSD_FILES_LINE1, LISTS_AND_GRID, MAIN,  # noqa: E402
                          MODULE_PARAMETERS, MODULES_AREA, RECORD, RECORDS, TOOL_SAVE, ConfiguratorWalk, cell, pdf_text)

FILE_BOX = "Fichier configuration"
GSD = "WALKMOD.GSD"

# The module parameter screen: name cells of its rows, and OK.
PARAM_NAME_X = (30, 200)
PARAM_ROWS_TOP, PARAM_ROW = 39, 18
PARAM_ROW1_Y = 47  # the middle of the first parameter row


def records(data):
    """The records of a .DP file's table: (row, head, station, inputs, outputs, watchdog, comment)."""
    out = []
    for i in range(min(RECORDS, len(data) // RECORD)):
        r = data[i * RECORD:(i + 1) * RECORD]
        station = struct.unpack_from("<H", r, 3)[0]
        if station == 0:
            continue
        inputs, outputs = struct.unpack_from("<HH", r, 1033)
        watchdog = struct.unpack_from("<H", r, 1549)[0]
        comment = r[1552:1552 + r[1551]].decode("latin-1")
        out.append((i + 1, r[0] == 1, station, inputs, outputs, watchdog, comment))
    return out


class Walk(ConfiguratorWalk):
    name = "walk-data"
    # Whatever box a failure left open goes, so the next step starts clean.
    boxes_after_failure = ("Erreur", "Compilation", FILE_BOX, "Remplacement", "Sauvegarde")

    def __init__(self, dpconf, mkdemo, datadir, outdir):
        super().__init__(dpconf, outdir, mkdemo)
        self.gsd_folder = os.path.join(self.home, "gsd")
        os.makedirs(self.gsd_folder)
        shutil.copy(os.path.join(datadir, GSD), self.gsd_folder)

    def steps(self):
        return [
            xw.Step("the demo project is made", self.setup, needed=True),
            xw.Step("a damaged global-variables unit met at start is told in a box and kept",
                    self.damaged_variables_unit_is_told_at_start),
            xw.Step("a file that could not be read is not replaced without a question",
                    self.damaged_file_is_not_overwritten_without_a_question),
            xw.Step("a configurator opens the demo project", self.open_a, needed=True),
            xw.Step("a second configurator asks before replacing the first one's save",
                    self.second_configurator_asks_before_replacing_a_save),
            xw.Step("typed numbers outside their field are refused", self.typed_numbers_stay_in_their_range),
            xw.Step("automatic station numbers stay within 1..126", self.automatic_numbers_stay_on_the_bus),
            xw.Step("a module without data shows its parameters at once", self.data_less_module_shows_its_parameters),
            xw.Step("the grid, its print-out and its reload agree", self.grid_print_and_reload_agree),
            xw.Step("two head stations of one number are refused", self.two_heads_of_one_number_are_refused),
            xw.Step("a refused build leaves no unit of another table",
                    self.refused_build_leaves_no_unit_of_another_table),
            xw.Step("the global variables' print leaves no working file", self.variables_print_leaves_no_working_file),
        ]

    # ---- helpers ------------------------------------------------------------

    def start(self, move_to=None):
        """Starts a configurator on the current project; it and its main window."""
        before = set(xw.windows_named(MAIN))
        program = self.start_program([self.dpconf], self.env, cwd=self.gsd_folder)

        def shown():
            # A box at start ("Défaut fichier") comes before the window: it is
            # answered as it comes, and told to the caller.
            if not program.running():
                xw.fail("the program ended: %s" % program.stderr().strip()[-400:])
            if xw.box(FILE_BOX):
                self.start_box = True
                self.answer(FILE_BOX, ["Return"])
            return [w for w in xw.windows_named(MAIN) if w not in before]
        self.start_box = False
        main = xw.wait_until("a new main window", shown)[-1]
        if move_to:
            xw.xdotool("windowmove", "--sync", main, *move_to, check=False)
        self.wait_drawn(main)
        return program, main

    def first_box(self, titles, timeout=xw.TIMEOUT):
        """The first of the titled boxes to show: its title."""
        return xw.wait_until("one of the boxes " + ", ".join(titles),
                             lambda: next((t for t in titles if xw.box(t)), None), timeout)

    def save(self, main=None, expect="Compilation"):
        since = time.time() - 1
        xw.click(main or self.main, *TOOL_SAVE)
        got = self.first_box(["Compilation", "Erreur", FILE_BOX])
        if got != expect:
            xw.fail("the save showed the box %r where %r was expected" % (got, expect))
        self.answer(got, ["Return"])
        return since

    def rows_in_use(self):
        return [r[0] for r in records(self.dp())]

    # ---- steps ----------------------------------------------------------------

    def setup(self):
        self.make_demo()
        self.table = self.dp()

    def damaged_file_is_not_overwritten_without_a_question(self):
        path = xw.find_file(self.project, "DPCONF.DP")
        damaged = self.table[:-1]
        with open(path, "wb") as f:
            f.write(damaged)
        program, main = self.start()
        try:
            if not self.start_box:
                self.answer(FILE_BOX, ["Return"], timeout=10)  # "Défaut fichier"
            xw.click(main, *TOOL_SAVE)
            got = self.first_box([FILE_BOX, "Compilation", "Erreur"])
            if got != FILE_BOX:
                self.answer(got, ["Return"])
                xw.fail("the save replaced the file that could not be read without a question")
            self.answer(FILE_BOX, ["Return"])  # No, the focused button
            time.sleep(2)
            if xw.box("Compilation") or xw.box("Erreur"):
                xw.fail("No went on to build")
            with open(path, "rb") as f:
                if f.read() != damaged:
                    xw.fail("No saved the grid over the file all the same")
        finally:
            self.stop_program(program)
            with open(path, "wb") as f:
                f.write(self.table)

    def damaged_variables_unit_is_told_at_start(self):
        # The store reads the unit of the folder the program starts in, before
        # the program has any window: its box still shows.
        folder = os.path.join(self.home, "start")
        os.makedirs(folder, exist_ok=True)
        unit = os.path.join(folder, "MVARGLOB.QPU")
        with open(unit, "wb") as f:
            f.write(b"QPU01 an older unit")
        program = self.start_program([self.dpconf], self.env, cwd=folder)
        try:
            # Titled "Error", its text naming the unit.
            xw.wait_until("the box \"Error\"", lambda: xw.windows_named("Error"))
            self.answer("Error", ["Return"], drawn=True, shot="the damaged unit told")
            xw.find_window(MAIN, program=program)
            with open(unit, "rb") as f:
                if f.read() != b"QPU01 an older unit":
                    xw.fail("the damaged unit was changed")
        finally:
            self.stop_program(program)

    def open_a(self):
        # A at the top, B below it: the parts each is driven through stay in sight.
        self.program, self.main = self.start(move_to=(0, 0))

    def second_configurator_asks_before_replacing_a_save(self):
        other, b = self.start(move_to=(0, 560))
        try:
            head = self.rows_in_use()[0]
            self.type_into(8, head, "fromA")
            self.save()
            if b"fromA" not in self.dp():
                xw.fail("A's comment was not saved")
            self.type_into(8, head, "fromB", main=b)
            xw.click(b, *TOOL_SAVE)
            got = self.first_box([FILE_BOX, "Compilation", "Erreur"])
            if got != FILE_BOX:
                self.answer(got, ["Return"])
                xw.fail("B saved over A's save without a question")
            self.answer(FILE_BOX, ["Return"])  # No
            time.sleep(2)
            data = self.dp()
            if b"fromA" not in data or b"fromB" in data:
                xw.fail("after No the file does not hold A's save")
        finally:
            self.stop_program(other)
        # A goes on alone, from its place at the top.

    def typed_numbers_stay_in_their_range(self):
        rows = records(self.dp())
        head = next(r for r in rows if r[1])
        module = next(r for r in rows if not r[1] and r[3] > 0)
        self.type_into(7, head[0], "70000")
        self.answer("Erreur", ["Return"])
        self.type_into(4, module[0], "99999")
        self.answer("Erreur", ["Return"])
        self.save()
        now = {r[0]: r for r in records(self.dp())}
        if now[head[0]][5] != head[5]:
            xw.fail("the watchdog saved is %d, typed 70000" % now[head[0]][5])
        if now[module[0]][3] != module[3]:
            xw.fail("the byte count saved is %d, typed 99999" % now[module[0]][3])

    def automatic_numbers_stay_on_the_bus(self):
        # The last station of the demo becomes 126, then a station is added.
        last_head = [r for r in records(self.dp()) if r[1]][-1]
        self.type_into(1, last_head[0], "126")
        self.answer("Remplacement", ["Tab", "Return"])  # Yes, all its lines
        self.click(GSD_FILES_LINE1)
        xw.wait_until("the module list", lambda: xw.dark_pixels(xw.grab(self.main), MODULES_AREA) > 50)
        row = max(self.rows_in_use()) + 1
        self.add(1, row)
        self.head_row = row
        self.save()
        new = {r[0]: r for r in records(self.dp())}.get(row)
        if not new:
            xw.fail("the new head station was not saved")
        if not 1 <= new[2] <= 126:
            xw.fail("the new head station was numbered %d" % new[2])

    def data_less_module_shows_its_parameters(self):
        # The module screen is looked at once before, for a module of the demo.
        module = next(r for r in records(self.dp()) if not r[1])
        xw.double_click(self.main, *xw.centre(cell(9, module[0])))
        screen = xw.find_window(MODULE_PARAMETERS, program=self.program)
        time.sleep(1)
        xw.focus(screen)
        xw.key("Escape")
        xw.wait_window_gone(MODULE_PARAMETERS)
        # "Interface module" is the list's last line: the head, then four modules sorted.
        row = max(self.rows_in_use() + [self.head_row]) + 1
        self.add(5, row)
        self.interface_row = row
        xw.double_click(self.main, *xw.centre(cell(9, row)))
        screen = xw.find_window(MODULE_PARAMETERS, program=self.program)

        # Below the third parameter the grid ends: the fixed column, grey
        # beside each row, has no fourth cell. The screen may first show the
        # grid it had for the module looked at before: what it shows is
        # looked at until it is this module's (or the time is up).
        def fixed_cell(pic, row):
            centre = PARAM_ROW1_Y + PARAM_ROW * (row - 1)
            return pic.count((9, centre - 4, 16, centre + 4), lambda px: px != (255, 255, 255))

        def names(pic):
            return [xw.dark_pixels(pic, (PARAM_NAME_X[0], PARAM_ROWS_TOP + PARAM_ROW * i + 1,
                                         PARAM_NAME_X[1], PARAM_ROWS_TOP + PARAM_ROW * (i + 1) - 1))
                    for i in range(4)]
        seen = []

        def shown():
            pic = xw.grab(screen)
            seen[:] = [pic]
            return min(names(pic)[:3]) >= 10 and not fixed_cell(pic, 4)
        try:
            xw.wait_until("the module's own parameters", shown, timeout=30, step=0.3)
        except xw.WalkFailure:
            pass
        pic = seen[0]
        xw.focus(screen)
        xw.key("Escape")
        xw.wait_window_gone(MODULE_PARAMETERS)
        if not fixed_cell(pic, 1):
            xw.fail("the parameter grid is not where it is looked for")
        if min(names(pic)[:3]) < 10:
            xw.fail("the module's three parameter rows show no names: %r" % names(pic))
        if fixed_cell(pic, 4):
            xw.fail("empty rows follow the parameters")

    def grid_print_and_reload_agree(self):
        # A module with inputs and outputs (two rows), and a comment typed on a module row.
        row = max(self.rows_in_use() + [self.interface_row]) + 1
        self.add(3, row + 1)  # "8 DIO"
        self.type_into(8, row, "dio note")
        pic = xw.grab(self.main)
        if xw.dark_pixels(pic, cell(8, self.head_row)) < 10:
            xw.fail("the head station's comment (its maker) is not shown until a reload")
        self.save()
        before = self.grid_rows(self.head_row, row + 1)
        # The print-out holds the module row's comment.
        pdf = self.printed()
        text = xw.wait_until("the print-out's text", lambda: pdf_text(pdf))
        if "dio note" not in text:
            shutil.copy(pdf, os.path.join(self.outdir, "walk-data-report.pdf"))
            xw.fail("the module row's comment is missing from the print-out: %r" % text[-600:])
        # Started again, the program shows the same rows.
        self.stop_program()
        self.program, self.main = self.start(move_to=(0, 0))
        after = self.grid_rows(self.head_row, row + 1)
        differ = [r for r in before if before[r] != after[r]]
        if differ:
            xw.fail("rows %s show otherwise once read back" % differ)

    def grid_rows(self, first, last):
        # A click on an empty row (the last one in sight) makes the same cell
        # current in both pictures.
        xw.click(self.main, *xw.centre(cell(2, 16)))
        pic = xw.wait_still(self.main, "the grid", LISTS_AND_GRID)
        return {r: pic.region((GRID_COLS[1] + 1, GRID_TITLES_Y + GRID_ROW * r + 1, GRID_COLS[10] - 1,
                               GRID_TITLES_Y + GRID_ROW * (r + 1) - 1)) for r in range(first, last + 1)}

    def two_heads_of_one_number_are_refused(self):
        # The added station, with its modules, gets a number of its own and
        # builds; then its head takes the demo's first number, and No keeps
        # its modules apart.
        self.type_into(1, self.head_row, "50")
        self.answer("Remplacement", ["Tab", "Return"])  # Yes, all its lines
        self.save()
        if not xw.find_file(self.project, "PCKOVDP.QPU"):
            xw.fail("no exchange unit was built before")
        first = records(self.dp())[0][2]
        self.type_into(1, self.head_row, str(first))
        self.answer("Remplacement", ["Return"])  # No
        self.save(expect="Erreur")

    def refused_build_leaves_no_unit_of_another_table(self):
        stale = [n for n in ("PCKOVDP.QPU", "PCKOVDP.Pas") if xw.find_file(self.project, n)]
        if stale:
            xw.fail("the refused build left %s of the table before" % ", ".join(stale))
        listed = xw.find_file(self.project, "Serveur.cfg")
        if listed and b"PCKOVDP" in open(listed, "rb").read():
            xw.fail("Serveur.cfg still names a unit not built from the saved table")

    def variables_print_leaves_no_working_file(self):
        self.print_variables()
        left = [n for n in os.listdir(self.project) if n.lower() in ("temp", "temp.pas")]
        if left:
            xw.fail("working files left in the project: %s" % left)


if __name__ == "__main__":
    xw.main(Walk)
