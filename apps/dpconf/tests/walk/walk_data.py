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
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402

MAIN = "Configurateur Profibus PCIexpress"
VARIABLES = "Editeur de Variables Globales"
MODULE_PARAMETERS = "Param\u00e8tres Module"
FILE_BOX = "Fichier configuration"
GSD = "WALKMOD.GSD"

# Places in the main window's client area.
TOOL_SAVE, TOOL_PRINT, TOOL_VARS = (65, 15), (241, 15), (320, 15)
GSD_FILES_LINE1 = (280, 108)
MODULES_LINE1 = (450, 108)
MODULES_AREA = (400, 100, 700, 130)
MODULE_LINE = 16  # the module list's line height
EVARGLOB_PRINT = (28, 15)
# The configuration grid: column edges and rows of 18 pixels below its titles.
GRID_COLS = [2, 24, 104, 260, 301, 362, 443, 509, 560, 661, 762]
GRID_TITLES_Y = 203
GRID_ROW = 18
# The module parameter screen: name cells of its rows, and OK.
PARAM_NAME_X = (30, 200)
PARAM_ROWS_TOP, PARAM_ROW = 39, 18
PARAM_ROW1_Y = 47  # the middle of the first parameter row

# Fields of a .DP record (1807 bytes) and the table's size.
RECORD, RECORDS = 1807, 128


def cell(col, row):
    """The rectangle of a configuration grid cell."""
    top = GRID_TITLES_Y + GRID_ROW * row
    return GRID_COLS[col] + 1, top + 1, GRID_COLS[col + 1] - 1, top + GRID_ROW - 1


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


class Walk:
    def __init__(self, dpconf, mkdemo, datadir, outdir):
        self.dpconf, self.mkdemo, self.outdir = dpconf, mkdemo, outdir
        self.home = xw.temp_home("kov-walk-data-")
        self.project = os.path.join(self.home, "demo")
        self.gsd_folder = os.path.join(self.home, "gsd")
        os.makedirs(self.gsd_folder)
        shutil.copy(os.path.join(datadir, GSD), self.gsd_folder)
        self.prints = os.path.join(self.home, "print")
        self.env = xw.fresh_env(self.home)
        self.program = None
        self.others = []
        self.main = None
        self.failures = []

    def step(self, name, fn):
        started = time.time()
        try:
            fn()
        except xw.WalkFailure as e:
            self.failures.append(name)
            print("FAIL %s: %s" % (name, e))
            if shutil.which("import"):
                shot = os.path.join(self.outdir, "walk-data-fail-%d.png" % len(self.failures))
                subprocess.run(["import", "-window", "root", shot], check=False)
            # Whatever box the failure left open goes, so the next step starts clean.
            for title in ("Erreur", "Compilation", FILE_BOX, "Remplacement", "Sauvegarde"):
                if self.box(title):
                    xw.focus(self.box(title))
                    xw.key("Return")
            return
        print("ok   %s (%.1f s)" % (name, time.time() - started))

    # ---- helpers ------------------------------------------------------------

    def start(self, move_to=None):
        """Starts a configurator on the current project; its main window."""
        before = set(xw.windows_named(MAIN))
        program = xw.Program([self.dpconf], self.env, self.home if not self.others else self.logdir(),
                             cwd=self.gsd_folder)
        self.others.append(program)
        def shown():
            # A box at start ("Défaut fichier") comes before the window: it is
            # answered as it comes, and told to the caller.
            if not program.running():
                xw.fail("the program ended: %s" % program.stderr().strip()[-400:])
            if self.box(FILE_BOX):
                self.start_box = True
                self.answer(FILE_BOX, ["Return"])
            return [w for w in xw.windows_named(MAIN) if w not in before]
        self.start_box = False
        main = xw.wait_until("a new main window", shown)[-1]
        if move_to:
            xw.xdotool("windowmove", "--sync", main, *move_to, check=False)
        time.sleep(2)
        return program, main

    def logdir(self):
        d = os.path.join(self.home, "log%d" % len(self.others))
        os.makedirs(d, exist_ok=True)
        return d

    def stop(self, program):
        program.stop()
        if program in self.others:
            self.others.remove(program)

    def box(self, title_start):
        out = xw.xdotool("search", "--onlyvisible", "--name", "^" + title_start, check=False)
        ids = [int(w) for w in out.split()]
        return ids[-1] if ids else None

    def answer(self, title_start, keys, timeout=xw.TIMEOUT):
        box = xw.wait_until("the box " + title_start, lambda: self.box(title_start), timeout)
        xw.focus(box)
        for k in keys:
            xw.key(k)
        xw.wait_until("the box %s to close" % title_start, lambda: not self.box(title_start))

    def first_box(self, titles, timeout=xw.TIMEOUT):
        """The first of the titled boxes to show: its title."""
        return xw.wait_until("one of the boxes " + ", ".join(titles),
                             lambda: next((t for t in titles if self.box(t)), None), timeout)

    def dp(self):
        with open(xw.find_file(self.project, "DPCONF.DP"), "rb") as f:
            return f.read()

    def type_into(self, main, col, row, text):
        xw.double_click(main, *xw.centre(cell(col, row)))
        xw.key("ctrl+a", "BackSpace")
        xw.type_text(text)
        xw.key("Return", pause=0.5)

    def save(self, main=None, expect="Compilation"):
        since = time.time() - 1
        xw.click(main or self.main, *TOOL_SAVE)
        got = self.first_box(["Compilation", "Erreur", FILE_BOX])
        if got != expect:
            xw.fail("the save showed the box %r where %r was expected" % (got, expect))
        self.answer(got, ["Return"])
        return since

    def module_line(self, n):
        """The place of line n (from 1) of the module list."""
        return MODULES_LINE1[0], MODULES_LINE1[1] + MODULE_LINE * (n - 1)

    def rows_in_use(self):
        return [r[0] for r in records(self.dp())]

    # ---- steps ----------------------------------------------------------------

    def setup(self):
        subprocess.run([self.mkdemo, "--current", self.project], env=self.env, check=True,
                       stdout=subprocess.DEVNULL)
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
            if self.box("Compilation") or self.box("Erreur"):
                xw.fail("No went on to build")
            with open(path, "rb") as f:
                if f.read() != damaged:
                    xw.fail("No saved the grid over the file all the same")
        finally:
            self.stop(program)
            with open(path, "wb") as f:
                f.write(self.table)

    def second_configurator_asks_before_replacing_a_save(self):
        # A at the top, B below it: the parts each is driven through stay in sight.
        self.program, self.main = self.start(move_to=(0, 0))
        other, b = self.start(move_to=(0, 560))
        try:
            head = self.rows_in_use()[0]
            self.type_into(self.main, 8, head, "fromA")
            self.save()
            if b"fromA" not in self.dp():
                xw.fail("A's comment was not saved")
            self.type_into(b, 8, head, "fromB")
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
            self.stop(other)
        # A goes on alone, from its place at the top.

    def typed_numbers_stay_in_their_range(self):
        rows = records(self.dp())
        head = next(r for r in rows if r[1])
        module = next(r for r in rows if not r[1] and r[3] > 0)
        self.type_into(self.main, 7, head[0], "70000")
        self.answer("Erreur", ["Return"])
        self.type_into(self.main, 4, module[0], "99999")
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
        self.type_into(self.main, 1, last_head[0], "126")
        self.answer("Remplacement", ["Tab", "Return"])  # Yes, all its lines
        xw.click(self.main, *GSD_FILES_LINE1)
        xw.wait_until("the module list", lambda: xw.dark_pixels(xw.grab(self.main), MODULES_AREA) > 50)
        row = max(self.rows_in_use()) + 1
        xw.double_click(self.main, *self.module_line(1))
        xw.wait_until("the new head station's row", lambda: xw.dark_pixels(xw.grab(self.main), cell(2, row)) > 20)
        xw.key("Escape", pause=0.5)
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
        xw.double_click(self.main, *self.module_line(5))
        xw.wait_until("the module's row", lambda: xw.dark_pixels(xw.grab(self.main), cell(2, row)) > 20)
        xw.key("Escape", pause=0.5)
        self.interface_row = row
        xw.double_click(self.main, *xw.centre(cell(9, row)))
        screen = xw.find_window(MODULE_PARAMETERS, program=self.program)
        time.sleep(1.5)
        pic = xw.grab(screen)
        names = [xw.dark_pixels(pic, (PARAM_NAME_X[0], PARAM_ROWS_TOP + PARAM_ROW * i + 1,
                                      PARAM_NAME_X[1], PARAM_ROWS_TOP + PARAM_ROW * (i + 1) - 1)) for i in range(4)]
        # Below the third parameter the grid ends: the fixed column, grey
        # beside each row, has no fourth cell.
        def fixed_cell(row):
            centre = PARAM_ROW1_Y + PARAM_ROW * (row - 1)
            return pic.count((9, centre - 4, 16, centre + 4), lambda px: px != (255, 255, 255))
        if not fixed_cell(1):
            xw.fail("the parameter grid is not where it is looked for")
        beyond = fixed_cell(4)
        xw.focus(screen)
        xw.key("Escape")
        xw.wait_window_gone(MODULE_PARAMETERS)
        if min(names[:3]) < 10:
            xw.fail("the module's three parameter rows show no names: %r" % names)
        if beyond:
            xw.fail("empty rows follow the parameters")

    def grid_print_and_reload_agree(self):
        # A module with inputs and outputs (two rows), and a comment typed on a module row.
        row = max(self.rows_in_use() + [self.interface_row]) + 1
        xw.double_click(self.main, *self.module_line(3))  # "8 DIO"
        xw.wait_until("the module's rows", lambda: xw.dark_pixels(xw.grab(self.main), cell(2, row + 1)) > 20)
        xw.key("Escape", pause=0.5)
        self.type_into(self.main, 8, row, "dio note")
        pic = xw.grab(self.main)
        if xw.dark_pixels(pic, cell(8, self.head_row)) < 10:
            xw.fail("the head station's comment (its maker) is not shown until a reload")
        self.save()
        before = self.grid_rows(self.head_row, row + 1)
        # The print-out holds the module row's comment.
        known = set(os.listdir(self.prints)) if os.path.isdir(self.prints) else set()
        xw.click(self.main, *TOOL_PRINT)
        # The printer writes a hidden part file and renames it once complete.
        new = xw.wait_until("the print-out", lambda: os.path.isdir(self.prints) and sorted(
            n for n in set(os.listdir(self.prints)) - known if n.endswith(".pdf") and not n.startswith(".")))
        pdf = os.path.join(self.prints, new[-1])
        text = xw.wait_until("the print-out's text", lambda: self.pdf_text(pdf))
        if "dio note" not in text:
            shutil.copy(pdf, os.path.join(self.outdir, "walk-data-report.pdf"))
            xw.fail("the module row's comment is missing from the print-out: %r" % text[-600:])
        # Started again, the program shows the same rows.
        self.stop(self.program)
        self.program, self.main = self.start(move_to=(0, 0))
        after = self.grid_rows(self.head_row, row + 1)
        differ = [r for r in before if before[r] != after[r]]
        if differ:
            xw.fail("rows %s show otherwise once read back" % differ)

    def grid_rows(self, first, last):
        # A click on an empty row (the last one in sight) makes the same cell
        # current in both pictures.
        xw.click(self.main, *xw.centre(cell(2, 16)))
        time.sleep(0.5)
        pic = xw.grab(self.main)
        return {r: pic.region((GRID_COLS[1] + 1, GRID_TITLES_Y + GRID_ROW * r + 1, GRID_COLS[10] - 1,
                               GRID_TITLES_Y + GRID_ROW * (r + 1) - 1)) for r in range(first, last + 1)}

    def pdf_text(self, path):
        xw.wait_file(path)
        r = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, encoding="latin-1")
        return r.stdout

    def two_heads_of_one_number_are_refused(self):
        # The added station, with its modules, gets a number of its own and
        # builds; then its head takes the demo's first number, and No keeps
        # its modules apart.
        self.type_into(self.main, 1, self.head_row, "50")
        self.answer("Remplacement", ["Tab", "Return"])  # Yes, all its lines
        self.save()
        if not xw.find_file(self.project, "PCKOVDP.QPU"):
            xw.fail("no exchange unit was built before")
        first = records(self.dp())[0][2]
        self.type_into(self.main, 1, self.head_row, str(first))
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
        xw.click(self.main, *TOOL_VARS)
        editor = xw.find_window(VARIABLES, program=self.program)
        known = set(os.listdir(self.prints)) if os.path.isdir(self.prints) else set()
        xw.click(editor, *EVARGLOB_PRINT)
        xw.wait_until("the print of the variables",
                      lambda: os.path.isdir(self.prints) and set(os.listdir(self.prints)) - known)
        xw.close_window(editor)
        xw.wait_window_gone(VARIABLES)
        left = [n for n in os.listdir(self.project) if n.lower() in ("temp", "temp.pas")]
        if left:
            xw.fail("working files left in the project: %s" % left)

    def run(self):
        try:
            self.step("the demo project is made", self.setup)
            if self.failures:
                return
            self.step("a file that could not be read is not replaced without a question",
                      self.damaged_file_is_not_overwritten_without_a_question)
            self.step("a second configurator asks before replacing the first one's save",
                      self.second_configurator_asks_before_replacing_a_save)
            if not self.main:
                return
            self.step("typed numbers outside their field are refused", self.typed_numbers_stay_in_their_range)
            self.step("automatic station numbers stay within 1..126", self.automatic_numbers_stay_on_the_bus)
            self.step("a module without data shows its parameters at once",
                      self.data_less_module_shows_its_parameters)
            self.step("the grid, its print-out and its reload agree", self.grid_print_and_reload_agree)
            self.step("two head stations of one number are refused", self.two_heads_of_one_number_are_refused)
            self.step("a refused build leaves no unit of another table",
                      self.refused_build_leaves_no_unit_of_another_table)
            self.step("the global variables' print leaves no working file",
                      self.variables_print_leaves_no_working_file)
        finally:
            for p in list(self.others):
                p.stop()
            if self.program:
                self.program.stop()
                shutil.copy(self.program.err_path, os.path.join(self.outdir, "walk-data-stderr.txt"))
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
