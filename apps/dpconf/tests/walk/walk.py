#!/usr/bin/env python3
"""The configurator's job as a commissioning engineer does it, on a virtual
X server: a fresh registry and the simulated bus, driven only through the
pointer and the keys, each step checked by what the screen shows and by the
files the program writes.

Usage: walk.py DPCONF MKDEMO GSDFILE OUTDIR   (exit 77 when xvfb-run, xdotool or xwd is missing)

The program starts in a folder that holds GSDFILE, so its folder list opens
there.
"""
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402
from configurator import (EPROJET, GSD_FILES_LINE1, HEAD_PARAMETERS, MAIN, MODULES_AREA,  # noqa: E402
                          MODULES_LINE1, PROJECTS, SAVE_QUESTION, TOOL_PROJECT, TOOL_SAVE, TOOL_VARS, VARIABLES,
                          PARAM_LIST_AREA, PARAM_NAME_CELL_ROW1, ConfiguratorWalk, head_parameters,
                          is_choice_list)

UNIT_ERROR = "Erreur Compilation Vars globales"

# Places in the main window's client area.
MAIN_GRID_COMMENT_ROW1 = (611, 230)
MAIN_GRID_PARAMETERS_ROW1 = (711, 230)
# The declarations editor of the global-variables editor.
EVARGLOB_DECLARATIONS = (206, 93)
# The head station's parameter screen: value cells of rows 1 and 2, the
# second line of a choice list brought below row 1, and OK.
PARAM_VALUE_ROW1, PARAM_VALUE_ROW2 = (300, 47), (300, 65)
PARAM_LIST_BELOW_ROW1_LINE2 = (240, 75)
PARAM_OK = (423, 374)


class Walk(ConfiguratorWalk):
    name = "walk"

    def __init__(self, dpconf, mkdemo, gsd, outdir):
        super().__init__(dpconf, outdir, mkdemo)
        self.snapshots = os.path.join(self.home, "snapshots")
        os.makedirs(self.snapshots)
        self.project = os.path.join(self.home, "projects", "Walk")
        self.env["KOV_FORM_SNAPSHOTS"] = self.snapshots
        # The folder the program starts in: its GSD lists open there.
        self.gsd_folder = os.path.join(self.home, "gsd")
        os.makedirs(self.gsd_folder)
        shutil.copy(gsd, self.gsd_folder)

    def steps(self):
        # Each step builds on the one before: the first failure ends the walk.
        steps = [
            ("start on a fresh registry shows the project screen", self.start_without_project),
            ("form snapshots are written on a display", self.snapshots_on_display),
            ("texts keep their accents", self.accents_as_in_the_source),
            ("the folder dialog makes the new project's folder", self.choose_new_folder),
            ("a project created and chosen opens the main screen", self.create_and_choose_project),
            ("a new project has its global-variables unit", self.new_project_has_its_unit),
            ("Return and Enter break the global declarations' lines", self.return_breaks_declaration_lines),
            ("a head station's named parameter is chosen from its list", self.head_parameter_chosen_from_its_list),
            ("the demo's global-variables unit is in the editor's layout", self.demo_unit_layout),
        ]
        return [xw.Step(name, fn, needed=True) for name, fn in steps] + [
            xw.Step("grid edits are not lost when the project screen closes",
                    self.grid_edit_kept_when_project_screen_closes, needed=True)]

    # ---- steps ------------------------------------------------------------

    def start_without_project(self):
        self.program = self.start_program([self.dpconf], self.env, cwd=self.gsd_folder)
        self.projects = xw.find_window(PROJECTS, program=self.program)

    def snapshots_on_display(self):
        xw.wait_file(os.path.join(self.snapshots, "EPROJET.png"))

    def accents_as_in_the_source(self):
        # "Créer le Projet": the accent stands above the x-height of the "e" after it.
        # The window may still be painting: its text is looked at once it shows.
        def painted():
            rect = EPROJET["create"]
            dark = xw.dark_pixels(xw.grab(self.projects), rect)
            return 20 < dark < (rect[2] - rect[0]) * (rect[3] - rect[1]) // 3  # text on a light face, not unpainted black
        xw.wait_until("the button's text", painted)
        pic = xw.wait_still(self.projects, "the button", EPROJET["create"])
        if not accent_over_lower_case(pic, EPROJET["create"]):
            rows = ["".join("#" if xw.is_dark(px, 250) else "." for px in row) for row in pic.region(EPROJET["create"])]
            xw.fail("\"Cr\u00e9er le Projet\" shows without its accent:\n" + "\n".join(rows))

    def choose_new_folder(self):
        self.name_new_project(self.projects, "Walk", self.project)

    def create_and_choose_project(self):
        xw.click_rect(self.projects, EPROJET["create"])
        xw.wait_until("the registered project", lambda: self.project_registered())
        # The list's first line is the new project: a click selects it, and
        # a double click right after it makes it current.
        left, top, _, _ = EPROJET["list"]
        xw.click(self.projects, left + 40, top + 8)
        xw.double_click(self.projects, left + 40, top + 8)
        xw.wait_until("the current project", lambda: self.project_registered(current=True))
        xw.click_rect(self.projects, EPROJET["ok"])
        self.main = xw.find_window(MAIN, program=self.program)
        xw.wait_window_gone(PROJECTS)
        try:
            self.wait_drawn()
        except xw.WalkFailure:
            if self.program.running():
                raise
        if not self.program.running():
            xw.fail("the program ended after the project was chosen")

    def project_registered(self, current=False):
        try:
            text = open(self.env["KOV_REGISTRY_FILE"], encoding="utf-8", errors="replace").read()
        except OSError:
            return False
        # The folder is registered under the project's name, and once more as
        # the current one; the registry spells it the system's way (C:\...).
        mark = os.path.basename(self.home)
        return text.count(mark) >= (2 if current else 1)

    def new_project_has_its_unit(self):
        # The new project's global variables are there, compiled: nothing to tell.
        time.sleep(2)
        if xw.windows_named(UNIT_ERROR):
            xw.focus(xw.windows_named(UNIT_ERROR)[-1])
            xw.key("Return")
            xw.fail("the new project's global-variables unit is missing")
        for name in ("MVarGlob.pas", "MVarGlob.QPU"):
            if not xw.find_file(self.project, name):
                xw.fail("the new project has no %s" % name)

    def return_breaks_declaration_lines(self):
        # Return and the keypad's Enter each start a new declaration line.
        self.click(TOOL_VARS)
        editor = xw.find_window(VARIABLES, program=self.program)
        time.sleep(0.5)
        xw.click(editor, *EVARGLOB_DECLARATIONS)
        xw.key("ctrl+Home")
        xw.type_text("Alpha : Integer;")
        xw.key("Return")
        xw.type_text("Beta : Boolean;")
        xw.key("KP_Enter")
        xw.type_text("Gamma : Integer;")
        xw.key("Return")  # the new project's own declarations follow
        xw.close_window(editor)
        xw.wait_window_gone(VARIABLES)
        # Names compare without regard to case: the new project's source is "MVarGlob.pas".
        path = xw.wait_until("the source", lambda: xw.find_file(self.project, "MVARGLOB.Pas"))
        source = xw.wait_file(path).decode("latin-1").split("\r\n")
        # The new project's own declarations of the exchange's arrays follow them.
        if source[3:6] != ["Alpha : Integer;", "Beta : Boolean;", "Gamma : Integer;"]:
            xw.fail("the declarations were not written as three lines: %r" % source)
        xw.wait_file(xw.wait_until("the unit", lambda: xw.find_file(self.project, "MVARGLOB.QPU")))

    def head_parameter_chosen_from_its_list(self):
        # The GSD file of the folder the program started in, then its head
        # station into the first row of the grid.
        self.click(GSD_FILES_LINE1)
        xw.wait_until("the module list", lambda: xw.dark_pixels(xw.grab(self.main), MODULES_AREA) > 50)
        xw.double_click(self.main, *MODULES_LINE1)
        cell = (MAIN_GRID_PARAMETERS_ROW1[0] - 45, 222, MAIN_GRID_PARAMETERS_ROW1[0] + 45, 238)
        xw.wait_until("the head station's row", lambda: xw.dark_pixels(xw.grab(self.main), cell) > 20)
        # The press on the module list may still count as a drag of its line:
        # Escape drops it, so the next click on the grid adds nothing.
        xw.key("Escape", pause=0.5)
        xw.double_click(self.main, *MAIN_GRID_PARAMETERS_ROW1)
        screen = head_parameters(self.program)

        def choice_list(shown):
            what = "the choice list " + ("to show" if shown else "to go")
            xw.wait_until(what, lambda: (xw.grab(screen).count(PARAM_LIST_AREA, is_choice_list) > 100) == shown)

        # "Diagnosis alarm" (bit 0): a double click on its value, the list's "On".
        xw.double_click(screen, *PARAM_VALUE_ROW1)
        choice_list(True)
        # The rows stay in sight beside the list.
        if xw.dark_pixels(xw.grab(screen), PARAM_NAME_CELL_ROW1) < 10:
            xw.fail("the parameter grid is wiped while the choice list is shown")
        xw.click(screen, *PARAM_LIST_BELOW_ROW1_LINE2)
        choice_list(False)
        # "Filter" (bits 4 and 5): F4 opens its list; Down and Return take "Normal".
        xw.click(screen, *PARAM_VALUE_ROW2)
        xw.key("F4")
        choice_list(True)
        xw.key("Down", "Return")
        choice_list(False)
        xw.click(screen, *PARAM_OK)
        xw.wait_window_gone(HEAD_PARAMETERS)
        since = time.time() - 1
        self.click(TOOL_SAVE)
        self.answer("Compilation")
        data = xw.wait_file(os.path.join(self.project, "DPCONF.DP"), newer_than=since)
        if b"$11,$00,$00" not in data:
            xw.fail("the chosen values are not in the saved parameters: %r" % data[:400])

    def grid_edit_kept_when_project_screen_closes(self):
        # A comment typed into the first row, then the project button and OK.
        xw.double_click(self.main, *MAIN_GRID_COMMENT_ROW1)
        xw.type_text("walk")
        xw.key("Return", pause=1.0)
        self.click(TOOL_PROJECT)
        projects = xw.find_window(PROJECTS, program=self.program)
        xw.click_rect(projects, EPROJET["ok"])
        xw.find_window(SAVE_QUESTION, timeout=15, program=self.program)
        xw.focus(xw.find_window(SAVE_QUESTION))
        xw.key("Escape")

    def demo_unit_layout(self):
        demo = os.path.join(self.home, "demo")
        self.make_demo(demo, current=False)
        lines = open(xw.find_file(demo, "MVarGlob.pas"), encoding="latin-1", newline="").read().split("\r\n")
        if lines[:3] != ["UNIT", "Interface", "VAR"] or lines[-3:] != ["BEGIN", "END.", ""]:
            xw.fail("the demo's unit is not in the editor's layout: %r" % lines)


def accent_over_lower_case(picture, rect, upto=0.35):
    """Whether the dark text inside rect has a mark above its lower-case
    letters between its first glyph and the given share of its width (an
    accent there: "Créer" rather than "Creer")."""
    left, top, right, bottom = rect
    tops = {}
    for x in range(left + 2, right - 2):
        ys = [y for y in range(top + 2, bottom - 2) if xw.is_dark(picture.pixel(x, y), 250)]
        if ys:
            tops[x] = min(ys)
    if not tops:
        return False
    xs = sorted(tops)
    first_end = next((x for x in range(xs[0], xs[-1]) if x not in tops), xs[0])
    counts = {}
    for t in tops.values():
        counts[t] = counts.get(t, 0) + 1
    x_height = max(counts, key=counts.get)  # most columns are lower-case letters
    limit = xs[0] + int((xs[-1] - xs[0]) * upto)
    return any(tops[x] < x_height - 1 for x in xs if first_end < x <= limit)


if __name__ == "__main__":
    xw.main(Walk)
