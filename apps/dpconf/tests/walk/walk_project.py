#!/usr/bin/env python3
"""A first project as a new user makes it, on a virtual X server, driven
only through the pointer and the keys: the project screen of a fresh
registry creates and chooses the project, which is ready to build at once
(its global variables are there, no box to close); the table made then is
saved into the project's folder and comes back at the next start; a
configuration named in one project leaves none behind in the next, whose
save builds the unit of the configuration shown, with the engine's list; the
print-out holds every parameter byte of its long lines; the module list's
scroll arrow, clicked fast, adds nothing.

Usage: walk_project.py DPCONF DATADIR OUTDIR   (exit 77 when xvfb-run, xdotool or xwd is missing)
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402

MAIN = "Configurateur Profibus PCIexpress"
PROJECTS = "Projet En Cours"
FOLDER_DIALOG = "Selection R\u00e9pertoire"
GSD = "WALKPRM.GSD"
MANY_MODULES_GSD = "WALKZ111.GSD"
# The parameter bytes of the GSD file's head station and of its analogue module.
HEAD_PARAMETERS = ["$%02X" % b for b in range(1, 31)]
MODULE_PARAMETERS = ["$%02X" % b for b in range(0x41, 0x41 + 21)]

# Controls of the project screen, by their place in its client area.
EPROJET = {"list": (271, 28, 431, 281), "name": (506, 47, 719, 68), "browse": (726, 74, 750, 95),
           "ok": (658, 277, 755, 302), "create": (524, 105, 700, 128)}
PROJECT_LINE = 18  # the project list's line height
# Places in the main window's client area.
TOOL_SAVE, TOOL_PRINT, TOOL_PROJECT = (65, 15), (241, 15), (368, 15)
CONFIG_NAME = (130, 15)
GSD_FILES_LINE1, GSD_FILES_LINE2 = (280, 108), (280, 122)
MODULES_LINE1 = (450, 108)
MODULE_LINE = 16
MODULES_AREA = (400, 100, 700, 130)
# The module list's own vertical bar: its down arrow.
MODULES_DOWN_ARROW = (888, 178, 903, 190)
# The configuration grid: column edges and rows of 18 pixels below its titles.
GRID_COLS = [2, 24, 104, 260, 301, 362, 443, 509, 560, 661, 762]
GRID_TITLES_Y = 203
GRID_ROW = 18
RECORD = 1807


def cell(col, row):
    top = GRID_TITLES_Y + GRID_ROW * row
    return GRID_COLS[col] + 1, top + 1, GRID_COLS[col + 1] - 1, top + GRID_ROW - 1


def stations(data):
    """(row, head, station) of the records of a .DP file that are in use."""
    out = []
    for i in range(128):
        r = data[i * RECORD:(i + 1) * RECORD]
        station = struct.unpack_from("<H", r, 3)[0]
        if station:
            out.append((i + 1, r[0] == 1, station))
    return out


class Walk:
    def __init__(self, dpconf, datadir, outdir):
        self.dpconf, self.outdir = os.path.abspath(dpconf), os.path.abspath(outdir)
        self.home = xw.temp_home("kov-walk-project-")
        self.project = os.path.join(self.home, "projects", "First")
        self.second = os.path.join(self.home, "projects", "Second")
        # The program starts in the GSD files' folder, where its folder list opens.
        self.gsd_folder = os.path.join(self.home, "gsd")
        os.makedirs(self.gsd_folder)
        shutil.copy(os.path.join(datadir, GSD), self.gsd_folder)
        # A second file, listed after the first, with 111 modules.
        with open(os.path.join(datadir, GSD), encoding="latin-1") as f:
            text = f.read().rstrip("\n") + "\n"
        text += "".join('Module = "Extra %03d" 0x13\nEndModule\n' % i for i in range(111 - text.count("EndModule")))
        with open(os.path.join(self.gsd_folder, MANY_MODULES_GSD), "w", encoding="latin-1") as f:
            f.write(text)
        self.prints = os.path.join(self.home, "print")
        self.env = xw.fresh_env(self.home)
        self.program = None
        self.main = None
        self.earlier_stderr = ""
        self.failures = []

    def step(self, name, fn):
        started = time.time()
        try:
            fn()
        except xw.WalkFailure as e:
            self.failures.append(name)
            print("FAIL %s: %s" % (name, e))
            if shutil.which("import"):
                shot = os.path.join(self.outdir, "walk-project-fail-%d.png" % len(self.failures))
                subprocess.run(["import", "-window", "root", shot], check=False)
            return False
        print("ok   %s (%.1f s)" % (name, time.time() - started))
        return True

    # ---- helpers ------------------------------------------------------------

    def box(self, title_start):
        out = xw.xdotool("search", "--onlyvisible", "--name", "^" + xw._regex(title_start), check=False)
        ids = [int(w) for w in out.split()]
        return ids[-1] if ids else None

    def boxes(self):
        """Titles of the windows shown now (the walk's server shows only the
        program's), other than its screens."""
        out = xw.xdotool("search", "--onlyvisible", "--name", ".", check=False)
        titles = []
        for w in out.split():
            t = xw.xdotool("getwindowname", w, check=False).strip()
            if t and t not in (MAIN, PROJECTS):
                titles.append(t)
        return titles

    def answer(self, title_start, keys=("Return",)):
        box = xw.wait_until("the box " + title_start, lambda: self.box(title_start))
        xw.focus(box)
        for k in keys:
            xw.key(k)
        xw.wait_until("the box %s to close" % title_start, lambda: not self.box(title_start))

    def start(self):
        self.program = xw.Program([self.dpconf], self.env, self.home, cwd=self.gsd_folder)

    def stop(self):
        if self.program:
            self.program.stop()
            with open(self.program.err_path, encoding="utf-8", errors="replace") as f:
                self.earlier_stderr += f.read()
            self.program = None

    def row_shown(self, row):
        return xw.dark_pixels(xw.grab(self.main), cell(2, row)) > 20

    def module_line(self, n):
        return MODULES_LINE1[0], MODULES_LINE1[1] + MODULE_LINE * (n - 1)

    def pdf_text(self, path):
        xw.wait_file(path)
        r = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, encoding="latin-1")
        return r.stdout

    # ---- steps ----------------------------------------------------------------

    def create_project(self, projects, name, folder):
        """Creates a project on the project screen through its folder dialog,
        makes it current by a double click on its line (the list's last) and
        leaves the screen by OK."""
        xw.click_rect(projects, EPROJET["name"])
        xw.key("ctrl+a")
        xw.type_text(name)
        xw.click_rect(projects, EPROJET["browse"])
        dialog = xw.find_window(FOLDER_DIALOG, program=self.program)
        xw.click(dialog, 100, 18)
        xw.key("ctrl+a")
        xw.type_text(folder)
        xw.click(dialog, 8 + 55, 233 + 11)  # Make New Folder
        xw.wait_until("the new folder", lambda: os.path.isdir(folder))
        xw.click(dialog, 176 + 37, 233 + 11)  # OK
        xw.wait_window_gone(FOLDER_DIALOG)
        registered = self.registered()
        xw.click_rect(projects, EPROJET["create"])
        xw.wait_until("the registered project", lambda: self.registered() > registered)
        time.sleep(1.5)  # the list shows it
        left, top, _, _ = EPROJET["list"]
        line = top + 9 + PROJECT_LINE * (self.registered_projects() - 1)
        xw.click(projects, left + 40, line)
        xw.double_click(projects, left + 40, line)
        xw.wait_until("the current project", lambda: self.current_project() == folder)
        xw.click_rect(projects, EPROJET["ok"])
        xw.wait_window_gone(PROJECTS)

    def project_screen_creates_the_first_project(self):
        self.start()
        projects = xw.find_window(PROJECTS, program=self.program)
        self.create_project(projects, "First", self.project)
        self.main = xw.find_window(MAIN, program=self.program)

    def registry(self):
        try:
            with open(self.env["KOV_REGISTRY_FILE"], encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def registered(self):
        return self.registry().count(os.path.basename(self.home))

    def projects_key(self):
        """The lines of the registry's key of the projects."""
        key = re.search(r"^\[SOFTWARE\\KOVANT\\ZUZIDIDUV\]$(.*?)(?=^\[|\Z)", self.registry(), re.M | re.S)
        return key.group(1) if key else ""

    def registered_projects(self):
        return len(re.findall(r'^"[^"]+"=', self.projects_key(), re.M))

    def current_project(self):
        """The current project's folder as a host path, or None."""
        m = re.search(r'^@="(.*)"$', self.projects_key(), re.M)
        if not m:
            return None
        folder = m.group(1).replace("\\\\", "\\")
        return folder[2:].replace("\\", "/") if folder[1:2] == ":" else folder

    def new_project_is_ready_to_build(self):
        # Nothing to answer: the project has its global variables, compiled.
        time.sleep(3)
        shown = self.boxes()
        for title in shown:
            self.answer(title)
        if shown:
            xw.fail("the new project's main screen showed %r" % shown)
        source = xw.find_file(self.project, "MVarGlob.pas")
        unit = xw.find_file(self.project, "MVarGlob.QPU")
        if not source or not unit:
            xw.fail("the new project holds %r" % sorted(os.listdir(self.project)))
        text = open(source, encoding="latin-1").read().upper()
        for name in ("APSLAVES", "APDIAG"):
            if not re.search(name + r"\s*:\s*ARRAY\s*\[0\.\.128\]\s*OF\s*BOOLEAN", text):
                xw.fail("MVarGlob.pas declares no %s: %r" % (name, text))

    def add_module_line(self, n, row):
        xw.double_click(self.main, *self.module_line(n))
        xw.wait_until("row %d" % row, lambda: self.row_shown(row))
        # The press on the module list may still count as a drag of its line:
        # Escape drops it, so the next click on the grid adds nothing.
        xw.key("Escape", pause=0.5)

    def save(self):
        """Presses save and answers its box; the box's title."""
        xw.click(self.main, *TOOL_SAVE)
        title = xw.wait_until("the save's box", lambda: next(iter(self.boxes()), None))
        self.answer(title)
        return title

    def saved_rows(self, folder):
        dp = xw.find_file(folder, "DPCONF.DP")
        return [(r, h) for r, h, _ in stations(open(dp, "rb").read())] if dp else None

    def first_table_is_saved_in_the_project(self):
        xw.click(self.main, *GSD_FILES_LINE1)
        xw.wait_until("the module list", lambda: xw.dark_pixels(xw.grab(self.main), MODULES_AREA) > 50)
        self.add_module_line(1, 1)  # the head station
        box = self.save()
        if self.saved_rows(self.project) != [(1, True)]:
            xw.fail("the first project's folder holds %r, its table %r" %
                    (sorted(os.listdir(self.project)), self.saved_rows(self.project)))
        if not box.startswith("Compilation"):
            xw.fail("the new project did not build: %r" % box)

    def project_made_current_is_saved_into(self):
        # A configuration named in the first project...
        xw.click(self.main, *CONFIG_NAME)
        xw.key("ctrl+a")
        xw.type_text("PLANC")
        xw.key("Return", pause=1.0)
        for title in self.boxes():
            self.answer(title)
        # Another project made current on the project screen: the table made
        # now goes into its folder, not into the one the screen started with.
        xw.click(self.main, *TOOL_PROJECT)
        projects = xw.find_window(PROJECTS, program=self.program)
        time.sleep(1)
        self.create_project(projects, "Second", self.second)
        time.sleep(1)
        for title in self.boxes():
            self.answer(title)
        self.add_module_line(2, 2)  # "4 DO"
        self.add_module_line(3, 3)  # "8 AI analogue inputs"
        self.save()
        first, second = self.saved_rows(self.project), self.saved_rows(self.second)
        if second != [(1, True), (2, False), (3, False)] or first != [(1, True)]:
            xw.fail("the save wrote %r into the current project and %r into the first one" % (second, first))
        # ...names none in this one: the configuration shown (none named,
        # DPConf.DP) is the one built, with the engine's list.
        names = sorted(os.listdir(self.second))
        if not xw.find_file(self.second, "Serveur.cfg") or not xw.find_file(self.second, "PCKOVDP.QPU") or \
                xw.find_file(self.second, "PCKOVDP2.QPU"):
            xw.fail("the save built %r" % names)
        if not re.search(r'^"File"="DPCONF"$', self.registry(), re.M):
            xw.fail("the registry's configuration is not DPCONF")

    def current_project_comes_back(self):
        # Started again, the program opens the current project with its table.
        self.stop()
        self.start()
        self.main = xw.find_window(MAIN, program=self.program)
        try:
            xw.wait_until("the saved rows", lambda: all(self.row_shown(r) for r in (1, 2, 3)), timeout=15)
        finally:
            for title in self.boxes():
                self.answer(title)

    def print_out_holds_every_parameter(self):
        # The head station's last value set in its cell, then printed.
        head = HEAD_PARAMETERS[:-1] + ["$7F"]
        # (A double click on the cell opens the parameter screen: Return edits it.)
        xw.click(self.main, *xw.centre(cell(9, 1)))
        xw.key("Return")
        xw.key("ctrl+a", "BackSpace")
        xw.type_text(",".join(head), delay=15)
        xw.key("Return", pause=1.0)
        known = set(os.listdir(self.prints)) if os.path.isdir(self.prints) else set()
        xw.click(self.main, *TOOL_PRINT)
        new = xw.wait_until("the print-out", lambda: os.path.isdir(self.prints) and sorted(
            n for n in set(os.listdir(self.prints)) - known if n.endswith(".pdf") and not n.startswith(".")))
        pdf = os.path.join(self.prints, new[-1])
        text = xw.wait_until("the print-out's text", lambda: self.pdf_text(pdf))
        # The lines of the report, without their margins, joined.
        joined = "".join(line.strip() for line in text.splitlines())
        missing = []
        for what, values in (("the head station", head), ("the analogue module", MODULE_PARAMETERS)):
            if ",".join(values) not in joined:
                missing.append(what)
        if missing:
            shutil.copy(pdf, os.path.join(self.outdir, "walk-project-report.pdf"))
            xw.fail("the print-out misses parameter bytes of %s:\n%s" % (" and ".join(missing), text))

    def scroll_arrow_adds_nothing(self):
        # The first file's three lines, one selected: a double click below
        # them adds nothing either.
        xw.click(self.main, *self.module_line(2))
        xw.double_click(self.main, *self.module_line(5))
        xw.key("Escape", pause=2.0)
        if self.row_shown(4) or self.boxes():
            xw.fail("a double click below the module lines added a row or showed %r" % self.boxes())
        xw.click(self.main, *GSD_FILES_LINE2)
        xw.wait_until("the 111 modules", lambda: xw.dark_pixels(xw.grab(self.main), MODULES_AREA) > 50)
        time.sleep(1.0)
        xw.click(self.main, *self.module_line(2))  # a module line selected
        time.sleep(0.5)
        before = xw.grab(self.main)
        x, y = xw.centre(MODULES_DOWN_ARROW)
        xw.move(self.main, x, y)
        for _ in range(20):
            # Two presses within the double-click time.
            xw.xdotool("click", "--repeat", 2, "--delay", 80, 1)
            time.sleep(0.1)
        time.sleep(2.0)
        shown = self.boxes()
        for title in shown:
            self.answer(title)
        added = [r for r in range(4, 12) if self.row_shown(r)]
        if shown or added:
            xw.fail("the scroll arrow's clicks added rows %r and showed %r" % (added, shown))
        if xw.grab(self.main).region(cell(2, 3)) != before.region(cell(2, 3)):
            xw.fail("the grid changed")

    def run(self):
        try:
            if self.step("the project screen of a fresh registry creates the first project",
                         self.project_screen_creates_the_first_project):
                self.step("the new project is ready to build and tells nothing", self.new_project_is_ready_to_build)
                self.step("the first table is saved in the project and builds", self.first_table_is_saved_in_the_project)
                self.step("the table of a project made current is saved into it", self.project_made_current_is_saved_into)
                self.step("the print-out holds every parameter byte", self.print_out_holds_every_parameter)
                self.step("fast clicks on the module list's scroll arrow add nothing", self.scroll_arrow_adds_nothing)
                self.step("the current project's table comes back at the next start", self.current_project_comes_back)
        finally:
            self.stop()
            with open(os.path.join(self.outdir, "walk-project-stderr.txt"), "w", encoding="utf-8") as f:
                f.write(self.earlier_stderr)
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
