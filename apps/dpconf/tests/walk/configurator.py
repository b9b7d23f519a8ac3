"""The configurator as the walks meet it: its windows' titles, where its
controls are in them, and what walks do with it again and again (the demo
project made, the program started on it, module lines added, the table
saved, the files it writes read back). A walk of the configurator is a
`ConfiguratorWalk`.
"""
import os
import struct
import subprocess
import time

import xwalk as xw

MAIN = "Configurateur Profibus PCIexpress"
PROJECTS = "Projet En Cours"
FOLDER_DIALOG = "Selection R\u00e9pertoire"
VARIABLES = "Editeur de Variables Globales"
HEAD_PARAMETERS = "Param\u00e8tres T\u00eate Profibus"
MODULE_PARAMETERS = "Param\u00e8tres Module"
SAVE_QUESTION = "Sauvegarde grille de Param\u00e9trage"
CLEAR_QUESTION = "Effacement grille"

# Places in the main window's client area.
TOOL_NEW, TOOL_SAVE, TOOL_PRINT, TOOL_VARS, TOOL_PROJECT = (22, 15), (65, 15), (241, 15), (320, 15), (368, 15)
TAB_CONFIG, TAB_CARD, TAB_LIVE = (45, 69), (140, 69), (262, 69)
# The card page's scan button, and the live page's "Dialogues" button.
SCAN = (552, 268)
DIALOGUES = (63, 98)
GSD_FILES_LINE1, GSD_FILES_LINE2 = (280, 108), (280, 122)
GSD_FILES_LEFT, GSD_FILES_RIGHT = 236, 370
MODULES_LINE1 = (450, 108)
MODULE_LINE = 16  # the module list's line height
MODULES_AREA = (400, 100, 700, 130)
# The module list's own vertical bar: its down arrow.
MODULES_DOWN_ARROW = (888, 178, 903, 190)
# What the program draws as it starts: the lists and the grid, below the
# tool bars (whose edits may show a blinking caret).
LISTS_AND_GRID = (2, 80, 885, 545)
# The configuration grid: column edges and rows of 18 pixels below its titles.
GRID_COLS = [2, 24, 104, 260, 301, 362, 443, 509, 560, 661, 762]
GRID_TITLES_Y = 203
GRID_ROW = 18
# The live grid: column edges, titles row and row height.
LIVE_COLS = [2, 83, 154, 455, 496, 537, 588, 789]
LIVE_TITLES_Y = 118
LIVE_ROW = 18
# The variables editor's print button.
EVARGLOB_PRINT = (28, 15)
# The project screen's controls (left, top, right, bottom).
EPROJET = {
    "list": (271, 28, 431, 281),
    "name": (506, 47, 719, 68),
    "folder": (506, 73, 719, 94),
    "browse": (726, 74, 750, 95),
    "ok": (658, 277, 755, 302),
    "create": (524, 105, 700, 128),
    "current_name": (518, 194, 731, 215),
}

# The head station's parameter screen: row 1's name and value cells, and
# where the choice list lies, below row 1 or where the screen was drawn.
PARAM_NAME_CELL_ROW1 = (30, 40, 200, 54)
PARAM_VALUE_CELL_ROW1 = (230, 40, 400, 54)
PARAM_LIST_AREA = (300, 110, 420, 140)

SILVER = (192, 192, 192)
WHITE = (255, 255, 255)

# A .DP file: records of 1807 bytes, 128 of them.
RECORD, RECORDS = 1807, 128


def demo_bus(station3="inputs invert", station4="inputs counter", more=""):
    """The description of a simulated bus with the demo project's stations:
    2 gives back its outputs as its inputs, 3 inverts them and 4 counts,
    unless `station3` or `station4` say otherwise; `more` describes further
    stations."""
    return """\
station 2
ident 0x0A55
cfg 0x31
prmlen 3
inputs copy

station 3
ident 0x0A55
cfg 0x13 0x23
prmlen 3
%s

station 4
ident 0x0A55
cfg 0x13
prmlen 3
%s
%s""" % (station3, station4, "\n" + more if more else "")


def cell(col, row):
    """The rectangle of a configuration grid cell."""
    top = GRID_TITLES_Y + GRID_ROW * row
    return GRID_COLS[col] + 1, top + 1, GRID_COLS[col + 1] - 1, top + GRID_ROW - 1


def live_cell(col, row, height=LIVE_ROW):
    """The rectangle of a live grid cell."""
    top = LIVE_TITLES_Y + height * row
    return LIVE_COLS[col] + 1, top + 1, LIVE_COLS[col + 1] - 1, top + height - 1


def station_of(data, row):
    """The station number of a .DP record, rows from 1 (0: the row is free)."""
    return struct.unpack_from("<H", data, (row - 1) * RECORD + 3)[0]


def share(pic, rect, test):
    """The share of a rectangle's pixels that pass the test."""
    left, top, right, bottom = rect
    return pic.count(rect, test) / max(1, (right - left) * (bottom - top))


def is_hint(px):
    # A hint's own background, the system's info colour (pale yellow).
    return px[0] > 240 and px[1] > 240 and 170 < px[2] < 235


def is_selection(px):
    # A chosen line's fill, the system's highlight (navy).
    return px[0] < 60 and px[1] < 60 and px[2] > 100


def is_choice_list(px):
    # A parameter's choice list's own fill, a pale orange.
    return px[0] > 240 and 205 < px[1] < 240 and 170 < px[2] < 210


def head_parameters(program):
    """The head station's parameter screen once its first cycle has run.
    Until then it shows as it was drawn: the choice list over the cells,
    whose frame alone would pass for a value."""
    screen = xw.find_window(HEAD_PARAMETERS, program=program)

    def built():
        pic = xw.grab(screen)
        return (xw.dark_pixels(pic, PARAM_NAME_CELL_ROW1) > 10 and xw.dark_pixels(pic, PARAM_VALUE_CELL_ROW1) > 10
                and pic.count(PARAM_LIST_AREA, is_choice_list) <= 100)
    xw.wait_until("the parameters", built)
    return screen


def pdf_text(path):
    """The text of a PDF file, laid out, once the file is complete."""
    xw.wait_file(path)
    return subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, encoding="latin-1").stdout


class ConfiguratorWalk(xw.Walk):
    """A walk of the configurator: the demo project goes into `project`,
    the program runs with `env` (a fresh user's, with `settings` on top);
    `bus`, when given, is the simulated bus's description, its log in
    `buslog`; `mkdemo` makes the demo project."""

    def __init__(self, dpconf, outdir, mkdemo=None, bus=None, **settings):
        super().__init__(outdir)
        self.dpconf = os.path.abspath(dpconf)
        self.mkdemo = mkdemo
        self.project = os.path.join(self.home, "demo")
        self.prints = os.path.join(self.home, "print")
        self.buslog = os.path.join(self.home, "bus.log")
        if bus is not None:
            described = os.path.join(self.home, "bus.txt")
            with open(described, "w") as f:
                f.write(bus)
            settings.update(KOV_SIM_BUS=described, KOV_SIM_LOG=self.buslog)
        self.env = xw.fresh_env(self.home, **settings)

    def make_demo(self, folder=None, current=True):
        """Makes the demo project (the current one unless told otherwise)."""
        argv = [self.mkdemo] + (["--current"] if current else []) + [folder or self.project]
        r = subprocess.run(argv, env=self.env, capture_output=True, encoding="utf-8", timeout=120)
        if r.returncode != 0:
            xw.fail("mkdemo: %s" % r.stderr.strip())

    def open_configurator(self, env=None, cwd=None, settle=True):
        """Starts the configurator as the program the steps drive and waits
        for its main window; `settle`: until its grid is drawn and still."""
        self.program = self.start_program([self.dpconf], env or self.env, cwd)
        self.main = xw.find_window(MAIN, program=self.program)
        if settle:
            self.wait_drawn()

    def wait_drawn(self, main=None):
        """Waits until the main window (this one) shows its grid and draws no more."""
        main = main or self.main
        xw.wait_until("the grid's titles", lambda: xw.dark_pixels(xw.grab(main), cell(1, 0)) > 20)
        xw.wait_still(main, "the lists and the grid", LISTS_AND_GRID)

    def type_name_and_folder(self, projects, name, folder):
        """On the project screen: a new project's name typed, the folder
        dialog opened and the folder typed into it. Returns the dialog."""
        xw.click_rect(projects, EPROJET["name"])
        xw.key("ctrl+a")
        xw.type_text(name)
        xw.click_rect(projects, EPROJET["browse"])
        # Titled as the project screen asks, with its accent.
        dialog = xw.find_window(FOLDER_DIALOG, program=self.program)
        xw.click(dialog, 100, 18)
        xw.key("ctrl+a")
        xw.type_text(folder)
        return dialog

    def name_new_project(self, projects, name, folder):
        """On the project screen: a new project's name typed, and its folder
        made and chosen through the folder dialog."""
        dialog = self.type_name_and_folder(projects, name, folder)
        xw.click(dialog, 8 + 55, 233 + 11)  # Make New Folder
        xw.wait_until("the new folder", lambda: os.path.isdir(folder))
        xw.click(dialog, 176 + 37, 233 + 11)  # OK
        xw.wait_window_gone(FOLDER_DIALOG)

    def click(self, at, **kw):
        xw.click(self.main, *at, **kw)

    def row_shown(self, row):
        return xw.dark_pixels(xw.grab(self.main), cell(2, row)) > 20

    def demo_opens(self):
        """The demo project made and the configurator started on it."""
        self.make_demo()
        self.open_configurator()

    def open_demo(self):
        """Starts the configurator on the demo project and waits until its
        table shows."""
        self.open_configurator(settle=False)
        xw.wait_until("the demo's first row", lambda: self.row_shown(1))
        xw.wait_still(self.main, "the lists and the grid", LISTS_AND_GRID)

    def module_line(self, n):
        """The place of line n (from 1) of the module list."""
        return MODULES_LINE1[0], MODULES_LINE1[1] + MODULE_LINE * (n - 1)

    def show_gsd(self, line):
        """Clicks line `line` of the GSD file list and waits for its modules:
        the line chosen, and a module list other than the one shown before
        (the same when the line was already chosen), drawn whole."""
        y = GSD_FILES_LINE1[1] + (GSD_FILES_LINE2[1] - GSD_FILES_LINE1[1]) * (line - 1)
        line_rect = (GSD_FILES_LEFT, y - 4, GSD_FILES_RIGHT, y + 4)
        chosen = lambda pic: share(pic, line_rect, is_selection) > 0.5  # noqa: E731
        pic = xw.grab(self.main)
        was_chosen, before = chosen(pic), pic.region(MODULES_AREA)
        self.click((GSD_FILES_LINE1[0], y))

        def shown():
            pic = xw.grab(self.main)
            return (chosen(pic) and xw.dark_pixels(pic, MODULES_AREA) > 50
                    and (was_chosen or pic.region(MODULES_AREA) != before))
        xw.wait_until("GSD file %d's module list" % line, shown)
        xw.wait_still(self.main, "the module list", MODULES_AREA)

    def add(self, line, row=None, timeout=xw.TIMEOUT):
        """Double-clicks line `line` of the module list; waits for `row` to
        show it, when given (else a box is awaited by the caller)."""
        xw.double_click(self.main, *self.module_line(line))
        if row is None:
            return
        xw.wait_until("row %d" % row, lambda: self.row_shown(row), timeout=timeout)

    def type_into(self, col, row, text, main=None):
        """Types a cell's new text through its editor."""
        xw.double_click(main or self.main, *xw.centre(cell(col, row)))
        xw.key("ctrl+a", "BackSpace")
        xw.type_text(text)
        xw.key("Return", pause=0.5)

    def dp(self):
        with open(xw.find_file(self.project, "DPCONF.DP"), "rb") as f:
            return f.read()

    def write_dp(self, data):
        with open(xw.find_file(self.project, "DPCONF.DP"), "wb") as f:
            f.write(data)

    def project_file(self, name):
        path = xw.find_file(self.project, name)
        if not path:
            xw.fail("no %s in the project" % name)
        with open(path, "rb") as f:
            return f.read()

    def bus_lines(self):
        try:
            with open(self.buslog, encoding="latin-1") as f:
                return f.read().splitlines()
        except OSError:
            return []

    def printed(self):
        """Presses the print button; the path of the new print-out."""
        known = set(os.listdir(self.prints)) if os.path.isdir(self.prints) else set()
        self.click(TOOL_PRINT)
        # The printer writes a hidden part file and renames it once complete.
        new = xw.wait_until("the print-out", lambda: os.path.isdir(self.prints) and sorted(
            n for n in set(os.listdir(self.prints)) - known if n.endswith(".pdf") and not n.startswith(".")))
        return os.path.join(self.prints, new[-1])

    def print_variables(self):
        """Prints from the variables editor and closes it."""
        self.click(TOOL_VARS)
        editor = xw.find_window(VARIABLES, program=self.program)
        known = set(os.listdir(self.prints)) if os.path.isdir(self.prints) else set()
        xw.click(editor, *EVARGLOB_PRINT)
        xw.wait_until("the print of the variables",
                      lambda: os.path.isdir(self.prints) and set(os.listdir(self.prints)) - known)
        xw.close_window(editor)
        xw.wait_window_gone(VARIABLES)
        # What the editor covered is painted again a piece at a time; the
        # next step may take its picture.
        xw.wait_still(self.main, "the window the editor covered")

    def close_with_status_0(self):
        """Closes the main window, answers No when the program asks whether
        to save, and fails unless the program then ends with status 0."""
        xw.close_window(self.main)
        deadline = time.time() + xw.TIMEOUT
        while self.program.running() and time.time() < deadline:
            if xw.box("Sauvegarde"):
                self.answer("Sauvegarde", ["Return"])  # No, the focused button
                break
            time.sleep(0.2)
        status = self.program.wait_end()
        if status != 0:
            xw.fail("the program ended with %s: %s" % (status, self.program.stderr().strip()[-400:]))
