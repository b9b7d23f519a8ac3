#!/usr/bin/env python3
"""A first project as a new user makes it, on a virtual X server, driven
only through the pointer and the keys: the project screen of a fresh
registry creates and chooses the project, which is ready to build at once
(its global variables are there, no box to close); the table made then is
saved into the project's folder and comes back at the next start; a
configuration named in one project leaves none behind in the next, whose
save builds the unit of the configuration shown, with the engine's list; the
print-out holds every parameter byte of its long lines; the module list's
scroll arrow, clicked fast, adds nothing, and a module's name typed there
chooses it. A new project is refused the current project's folder, and
deleting the current project leaves its folder, which the register still
names, with every file in it. Another project's name is refused, typed as
the current one's or given to a new one; a folder is known through a link,
when a project is created on it and when one named through it is deleted;
Return in the list makes a project current, and Tab reaches the screen's
buttons, which Return presses. The register and the files are checked after
each step.

Usage: walk_project.py DPCONF DATADIR OUTDIR   (exit 77 when xvfb-run, xdotool or xwd is missing)
"""
import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402
from configurator import (EPROJET, FOLDER_DIALOG, MAIN,  # noqa: E402
                          MODULES_AREA, MODULES_DOWN_ARROW, PROJECTS, RECORD, RECORDS, TOOL_PROJECT, TOOL_SAVE,
                          ConfiguratorWalk, cell, is_selection, pdf_text, share, station_of)

GSD = "WALKPRM.GSD"
MANY_MODULES_GSD = "WALKZ111.GSD"
# The parameter bytes of the GSD file's head station and of its analogue module.
HEAD_PARAMETERS = ["$%02X" % b for b in range(1, 31)]
MODULE_PARAMETERS = ["$%02X" % b for b in range(0x41, 0x41 + 21)]

PROJECT_LINE = 18  # the project list's line height
CONFIG_NAME = (130, 15)


def stations(data):
    """(row, head, station) of the records of a .DP file that are in use."""
    return [(row, data[(row - 1) * RECORD] == 1, station_of(data, row))
            for row in range(1, RECORDS + 1) if station_of(data, row)]


class Walk(ConfiguratorWalk):
    name = "walk-project"
    boxes_after_failure = ("Erreur", "Compilation", "Nom de Projet", "Directorie", "Effacement")

    def __init__(self, dpconf, datadir, outdir):
        super().__init__(dpconf, outdir)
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

    def steps(self):
        return [
            xw.Step("the project screen of a fresh registry creates the first project",
                    self.project_screen_creates_the_first_project, needed=True),
            xw.Step("the new project is ready to build and tells nothing", self.new_project_is_ready_to_build),
            xw.Step("the first table is saved in the project and builds", self.first_table_is_saved_in_the_project),
            xw.Step("the table of a project made current is saved into it", self.project_made_current_is_saved_into),
            xw.Step("the print-out holds every parameter byte", self.print_out_holds_every_parameter),
            xw.Step("fast clicks on the module list's scroll arrow add nothing", self.scroll_arrow_adds_nothing),
            xw.Step("the current project's table comes back at the next start", self.current_project_comes_back),
            xw.Step("typed in quick succession, a module's name chooses it in the list",
                    self.module_list_types_ahead),
            xw.Step("a folder a project holds is refused to a new one, and kept while it is named",
                    self.a_folder_in_use_stays_its_projects),
            xw.Step("a name the register holds stays its project's, typed or created", self.names_stay_their_projects),
            xw.Step("a folder reached through a link is its project's, to create or to delete",
                    self.linked_folders_are_their_projects),
            xw.Step("the keys choose a project and reach the project screen's buttons", self.project_screen_by_keys),
        ]

    # ---- helpers ------------------------------------------------------------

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

    def start(self):
        self.program = self.start_program([self.dpconf], self.env, cwd=self.gsd_folder)

    # ---- steps ----------------------------------------------------------------

    def create_project(self, projects, name, folder):
        """Creates a project on the project screen through its folder dialog,
        makes it current by a double click on its line (the list's last) and
        leaves the screen by OK."""
        self.name_new_project(projects, name, folder)
        registered = self.registered()
        xw.click_rect(projects, EPROJET["create"])
        xw.wait_until("the registered project", lambda: self.registered() > registered)
        left, top, right, _ = EPROJET["list"]
        line = top + 9 + PROJECT_LINE * (self.registered_projects() - 1)
        xw.wait_until("the list to show it",
                      lambda: xw.dark_pixels(xw.grab(projects), (left + 2, line - 5, right - 2, line + 5)) > 10)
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

    def save(self):
        """Presses save and answers its box; the box's title."""
        self.click(TOOL_SAVE)
        title = xw.wait_until("the save's box", lambda: next(iter(self.boxes()), None))
        self.answer(title)
        return title

    def saved_rows(self, folder):
        dp = xw.find_file(folder, "DPCONF.DP")
        return [(r, h) for r, h, _ in stations(open(dp, "rb").read())] if dp else None

    def first_table_is_saved_in_the_project(self):
        self.show_gsd(1)
        self.add(1, 1)  # the head station
        box = self.save()
        if self.saved_rows(self.project) != [(1, True)]:
            xw.fail("the first project's folder holds %r, its table %r" %
                    (sorted(os.listdir(self.project)), self.saved_rows(self.project)))
        if not box.startswith("Compilation"):
            xw.fail("the new project did not build: %r" % box)

    def project_made_current_is_saved_into(self):
        # A configuration named in the first project...
        self.click(CONFIG_NAME)
        xw.key("ctrl+a")
        xw.type_text("PLANC")
        xw.key("Return", pause=1.0)
        for title in self.boxes():
            self.answer(title)
        # Another project made current on the project screen: the table made
        # now goes into its folder, not into the one the screen started with.
        self.click(TOOL_PROJECT)
        projects = xw.find_window(PROJECTS, program=self.program)
        time.sleep(1)
        self.create_project(projects, "Second", self.second)
        time.sleep(1)
        for title in self.boxes():
            self.answer(title)
        self.add(2, 2)  # "4 DO"
        self.add(3, 3)  # "8 AI analogue inputs"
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
        self.stop_program()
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
        self.click(xw.centre(cell(9, 1)))
        xw.key("Return")
        xw.key("ctrl+a", "BackSpace")
        xw.type_text(",".join(head), delay=15)
        xw.key("Return", pause=1.0)
        pdf = self.printed()
        text = xw.wait_until("the print-out's text", lambda: pdf_text(pdf))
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
        self.click(self.module_line(2))
        xw.double_click(self.main, *self.module_line(5))
        xw.key("Escape", pause=2.0)
        if self.row_shown(4) or self.boxes():
            xw.fail("a double click below the module lines added a row or showed %r" % self.boxes())
        self.show_gsd(2)  # the 111 modules
        self.click(self.module_line(2))  # a module line selected
        x, y = self.module_line(2)
        xw.wait_until("the module line chosen",
                      lambda: share(xw.grab(self.main), (x - 40, y - 4, x + 100, y + 4), is_selection) > 0.5)
        before = xw.wait_still(self.main, "the module list", MODULES_AREA)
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

    def choose_existing_folder(self, projects, name, folder):
        """On the project screen: a new project's name typed, and an existing
        folder typed into the folder dialog and taken with OK."""
        dialog = self.type_name_and_folder(projects, name, folder)
        xw.click(dialog, 176 + 37, 233 + 11)  # OK
        xw.wait_window_gone(FOLDER_DIALOG)

    def a_folder_in_use_stays_its_projects(self):
        # The register lists the current folder's unnamed value before the
        # current project's own name ("Second"): neither lets a new project in.
        files = sorted(os.listdir(self.second))
        self.click(TOOL_PROJECT)
        projects = xw.find_window(PROJECTS, program=self.program)
        time.sleep(1)
        key = self.projects_key()
        self.choose_existing_folder(projects, "Twin", self.second)
        xw.click_rect(projects, EPROJET["create"])
        try:
            self.answer("Directorie d\u00e9j\u00e0 assign\u00e9e", drawn=True, shot="folder-taken")
        except xw.WalkFailure:
            xw.fail("no box refused the current project's folder; the register holds:\n%s" % self.projects_key())
        if self.projects_key() != key:
            xw.fail("the register changed:\n%s" % self.projects_key())
        # The current project deleted, answered Yes: its name goes, its
        # folder stays with every file, as the register's current folder.
        left, top, right, _ = EPROJET["list"]
        names = re.findall(r'^"([^"]+)"=', key, re.M)
        line = top + 9 + PROJECT_LINE * names.index("Second")
        xw.click(projects, left + 40, line, pause=0.5)
        xw.key("Delete")
        self.answer("Effacement Complet", ["Tab", "Return"])  # Yes; No has the focus
        xw.wait_until("the name to go", lambda: '"Second"=' not in self.projects_key())
        time.sleep(1)
        # (Leaving the project's line may write its empty description.)
        left_now = sorted(os.listdir(self.second)) if os.path.isdir(self.second) else None
        if left_now is None or set(files) - set(left_now):
            xw.fail("the current project's folder holds %r, it held %r" % (left_now, files))
        if self.current_project() != self.second:
            xw.fail("the register's current folder is %r" % self.current_project())
        xw.key("Escape")
        xw.wait_window_gone(PROJECTS)

    # ---- names, links and keys on the project screen ---------------------------

    def open_projects(self):
        """The project screen shown from the main screen's tool bar, drawn."""
        self.click(TOOL_PROJECT)
        projects = xw.find_window(PROJECTS, program=self.program)
        left, top, right, _ = EPROJET["list"]
        xw.wait_until("the project list", lambda: xw.dark_pixels(xw.grab(projects), (left + 2, top + 2, right - 2,
                                                                                    top + PROJECT_LINE)) > 10)
        xw.wait_still(projects, "the project screen")
        return projects

    def close_projects(self, projects):
        xw.focus(projects)
        xw.key("Escape")
        xw.wait_window_gone(PROJECTS)
        xw.wait_still(self.main, "the window the project screen covered")

    def registered_folder(self, name):
        """A project's folder as a host path, or None."""
        m = re.search(r'^"%s"="(.*)"$' % re.escape(name), self.projects_key(), re.M)
        if not m:
            return None
        folder = m.group(1).replace("\\\\", "\\")
        return folder[2:].replace("\\", "/") if folder[1:2] == ":" else folder

    def project_line(self, name):
        """The place of a project's line in the list (the register's order)."""
        names = re.findall(r'^"([^"]+)"=', self.projects_key(), re.M)
        left, top, _, _ = EPROJET["list"]
        return left + 40, top + 9 + PROJECT_LINE * names.index(name)

    def type_current_name(self, projects, name):
        xw.click_rect(projects, EPROJET["current_name"])
        xw.key("ctrl+a")
        xw.type_text(name)
        xw.key("Return")

    def module_list_types_ahead(self):
        # In the list of 111 modules, under that file's head station, "extra
        # 059" typed in quick succession chooses that module; Return adds it.
        self.show_gsd(2)
        self.add(1, 4)  # the head station
        self.click(self.module_line(2), pause=0.5)
        xw.key("Escape", pause=0.3)  # (the press may have started a drag)
        xw.type_text("extra 059", delay=20)
        xw.wait_still(self.main, "the module list", MODULES_AREA)
        xw.key("Return")
        xw.wait_until("row 5", lambda: self.row_shown(5))
        self.save()
        data = open(xw.find_file(self.second, "DPCONF.DP"), "rb").read()
        record = data[4 * RECORD:5 * RECORD]
        model = record[778:778 + record[777]].decode("latin-1").strip()
        if model != "Extra 059":
            xw.fail("Return after typing \"extra 059\" added %r" % model)

    def names_stay_their_projects(self):
        # The current folder is Second's, now without a name; First is another
        # project. Its name typed as the current one's is refused with a box.
        key = self.projects_key()
        projects = self.open_projects()
        try:
            self.type_current_name(projects, "First")
            try:
                self.answer("Nom de Projet", drawn=True, shot="name-taken")
            except xw.WalkFailure:
                xw.fail("no box refused another project's name; the register holds:\n%s" % self.projects_key())
            if self.projects_key() != key:
                xw.fail("the register changed:\n%s" % self.projects_key())
            # The next name names the current folder, not First's.
            self.type_current_name(projects, "Third")
            xw.wait_until("the name Third", lambda: self.registered_folder("Third") is not None)
            if self.registered_folder("Third") != self.second or self.registered_folder("First") != self.project:
                xw.fail("after naming the current project the register holds:\n%s" % self.projects_key())
            # A new project of another project's name, on a folder of its own.
            fresh = os.path.join(self.home, "projects", "Fourth")
            os.makedirs(fresh)
            key = self.projects_key()
            self.choose_existing_folder(projects, "First", fresh)
            xw.click_rect(projects, EPROJET["create"])
            try:
                self.answer("Nom de Projet", drawn=True)
            except xw.WalkFailure:
                xw.fail("no box refused the name First to a new project; the register holds:\n%s" %
                        self.projects_key())
            if self.projects_key() != key:
                xw.fail("the register changed:\n%s" % self.projects_key())
        finally:
            self.close_projects(projects)

    def linked_folders_are_their_projects(self):
        links = os.path.join(self.home, "links")
        os.makedirs(links)
        link = os.path.join(links, "firstlink")
        os.symlink(self.project, link)
        files = sorted(os.listdir(self.project))
        key = self.projects_key()
        projects = self.open_projects()
        try:
            # First's folder reached through a link is First's.
            self.choose_existing_folder(projects, "Linked", link)
            xw.click_rect(projects, EPROJET["create"])
            try:
                self.answer("Directorie d\u00e9j\u00e0 assign\u00e9e", drawn=True, shot="link-taken")
            except xw.WalkFailure:
                xw.fail("no box refused First's folder through a link; the register holds:\n%s" % self.projects_key())
            if self.projects_key() != key:
                xw.fail("the register changed:\n%s" % self.projects_key())
        finally:
            self.close_projects(projects)
        # A name left in the register for that link (by hand, or by an older
        # program) is deleted alone: First's files stay.
        self.add_registered_project("Linked", link)
        projects = self.open_projects()
        try:
            xw.click(projects, *self.project_line("Linked"), pause=0.5)
            xw.key("Delete")
            self.answer("Effacement Complet", ["Tab", "Return"])  # Yes; No has the focus
            xw.wait_until("the name to go", lambda: '"Linked"=' not in self.projects_key())
            # (Leaving the line may write an empty description into First's folder.)
            xw.wait_still(projects, "the project screen")
            left = sorted(os.listdir(self.project)) if os.path.isdir(self.project) else None
            if left is None or set(files) - set(left):
                xw.fail("First's folder holds %r, it held %r" % (left, files))
            if self.registered_folder("First") != self.project:
                xw.fail("the register holds:\n%s" % self.projects_key())
        finally:
            self.close_projects(projects)

    def add_registered_project(self, name, folder):
        """Writes a project into the register's file beside the program, as
        another tool would: at the end of the projects' key."""
        path = self.env["KOV_REGISTRY_FILE"]
        text = open(path, encoding="utf-8").read()
        head = re.search(r"^\[SOFTWARE\\KOVANT\\ZUZIDIDUV\]$", text, re.M)
        nxt = re.search(r"^\[", text[head.end():], re.M)
        at = head.end() + (nxt.start() if nxt else len(text) - head.end())
        value = ("C:" + folder).replace("/", "\\").replace("\\", "\\\\")
        line = '"%s"="%s"\n' % (name, value)
        body = text[:at].rstrip("\n") + "\n" + line + ("\n" if nxt else "") + text[at:]
        with open(path + ".new", "w", encoding="utf-8") as f:
            f.write(body)
        os.replace(path + ".new", path)
        if self.registered_folder(name) != folder:
            xw.fail("could not register %s:\n%s" % (name, self.projects_key()))

    def project_screen_by_keys(self):
        projects = self.open_projects()
        try:
            # Return on First's line makes First current.
            xw.click(projects, *self.project_line("First"), pause=0.5)
            xw.key("Return")
            try:
                xw.wait_until("First to be current", lambda: self.current_project() == self.project, timeout=10)
            except xw.WalkFailure:
                xw.fail("Return on the project's line made %r current" % self.current_project())
            # From the new project's name field, Tab reaches each button:
            # each shows the focus once reached.
            xw.click_rect(projects, EPROJET["name"])
            buttons = {"...": EPROJET["browse"], "Cr\u00e9er le Projet": EPROJET["create"], "OK": EPROJET["ok"]}
            before = xw.grab(projects)
            reached = set()
            for _ in range(10):
                xw.key("Tab", pause=0.5)
                pic = xw.grab(projects)
                reached |= {n for n, r in buttons.items() if pic.region(r) != before.region(r)}
                if len(reached) == len(buttons):
                    break
            if len(reached) != len(buttons):
                xw.fail("Tab never reached %s" % ", ".join(sorted(set(buttons) - reached)))
            # On to OK, which Return presses: First is a valid project.
            xw.click_rect(projects, EPROJET["name"])
            base = xw.grab(projects).region(EPROJET["ok"])
            for _ in range(10):
                xw.key("Tab", pause=0.5)
                if xw.grab(projects).region(EPROJET["ok"]) != base:
                    break
            xw.key("Return")
            try:
                xw.wait_window_gone(PROJECTS)
            except xw.WalkFailure:
                xw.fail("Return on OK left the project screen open")
        finally:
            if xw.windows_named(PROJECTS):
                self.close_projects(projects)
        if self.current_project() != self.project:
            xw.fail("the register's current folder is %r" % self.current_project())


if __name__ == "__main__":
    xw.main(Walk)
