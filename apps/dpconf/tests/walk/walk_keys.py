#!/usr/bin/env python3
"""The configurator's lists, keys and messages on a virtual X server, as a new
user meets them: the focus shown at each Tab stop of the main screen, the
Yes/No box answered by Escape, a module line added by Return (and the Return
that closes a message box adding nothing), the parameter cell's "..." button
and its choice list put away by Escape, the pages turned by Ctrl+Tab and the
radio group moved by the arrows, the grid's hint following the pointer from
column 7 to column 9, the project screen's edit fields bordered at every
paint, a list of 79 modules scrolled by its own bar, the end of a long line
and a compile error marked there in sight in the script editor, Escape closing
the global-variables editor with its change saved, a cancelled
project screen that asks nothing, and the platform's button captions in
French under a French locale. The keyboard steps are driven by keys only;
checked by what the screen shows.

Usage: walk_keys.py DPCONF MKDEMO GSDFILE OUTDIR   (exit 77 when xvfb-run, xdotool or xwd is missing)
"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402
from configurator import (CLEAR_QUESTION, EPROJET, GRID_COLS, GRID_ROW, GRID_TITLES_Y,  # noqa: E402
                          HEAD_PARAMETERS, MODULES_AREA, MODULES_DOWN_ARROW, MODULES_LINE1, PROJECTS,
                          SAVE_QUESTION, SILVER, TAB_CONFIG, TOOL_NEW, TOOL_PROJECT, TOOL_VARS, VARIABLES,
                          PARAM_LIST_AREA, PARAM_VALUE_CELL_ROW1, ConfiguratorWalk, cell, head_parameters,
                          is_choice_list, is_hint, share)

FOLDER_TAKEN = "Directorie d\u00e9j\u00e0 assign\u00e9e \u00e0 un Projet"

# The variable bar's lists: Words, Integers and Booleans, left to right.
VARIABLE_BAR = {"Words": (63, 33, 156, 54), "Integers": (217, 33, 310, 54), "Booleans": (382, 33, 475, 54)}
# The first lines' top edges of the GSD file list and of the module list,
# where a focus rectangle on a line shows as a dotted row.
GSD_FILES_FIRST_TOP = (248, 101, 385, 105)
MODULES_FIRST_TOP = (400, 101, 900, 105)
ERROR_BOX = "Erreur"
# The 11 Tab stops of the configuration page, in Tab order, where each shows
# the focus.
TAB_STOPS = [("the configuration name", (84, 7, 190, 25)), ("Coms Synchro", (400, 6, 510, 26)),
             ("the cycle period", (590, 7, 636, 25)), ("Words", (63, 33, 156, 54)),
             ("Integers", (217, 33, 310, 54)), ("Booleans", (382, 33, 475, 54)),
             ("the drive list", (4, 100, 50, 123)), ("the folder list", (69, 100, 238, 192)),
             ("the GSD file list", (244, 100, 389, 192)), ("the module list", (395, 100, 906, 190)),
             ("the configuration grid", (2, 203, 905, 570))]
MANY_MODULES_GSD = "WALKZ79.GSD"
# The module list's lines beside its own vertical bar, and its title.
MODULES_LINES = (400, 110, 880, 190)
MODULES_TITLE = (392, 80, 480, 98)
# The folder list's lines, left of its vertical bar, and the height of one.
FOLDER_LINES = (72, 103, 218, 192)
FOLDER_LINE = 18
# Sub-folders of the GSD folder, so that the folder list is longer than it is high.
SUB_FOLDERS = ["dir%02d" % i for i in range(10)]
# The live page's first radio button.
LIVE_RADIO = (384, 99)
# The card page's picture and the live page's radio circles (centres).
CARD_PICTURE = (40, 200, 180, 250)
RADIOS = [(384, 99), (470, 99), (569, 99)]
# The head station's parameter screen: row 1's "..." button, and OK.
PARAM_BUTTON_ROW1 = (419, 47)
PARAM_OK = (423, 374)
# The project's description (a rich edit): its text area inside the border
# and the scroll bars, and where its first line starts.
EPROJET_DESCRIPTION = (9, 30, 244, 263)
DESCRIPTION_TEXT = (10, 30)
# The corners of the project screen's four edit fields, where their border is.
EPROJET_EDIT_CORNERS = [(506, 47), (718, 67), (506, 73), (718, 93), (518, 194), (730, 214), (518, 221), (730, 241)]
EVARGLOB_DECLARATIONS = (206, 120)
# Where the declarations editor shows the last column of a line scrolled to
# its end: just inside the panel's edge (x 648), under where a bar of the
# panel would be (from x 632), right of the column before it.
EVARGLOB_LINE_ENDS = (632, 40, 642, 330)
EVARGLOB_DECLARATIONS_AREA = (10, 36, 646, 330)
# The platform's colour of a marked block.
HIGHLIGHT = (10, 36, 106)


def wait_for(probe, done=lambda value: value is not None, timeout=10):
    """What probe gives once `done` holds of it, or what it gives last after
    the timeout (for the caller to tell what is wrong)."""
    deadline = time.time() + timeout
    while True:
        value = probe()
        if done(value) or time.time() > deadline:
            return value
        time.sleep(0.2)


def hint_box(pic, around):
    """The left edge of a hint's pale yellow box just below a screen point
    (hints show at the pointer), or None."""
    x0, y0 = around
    for y in range(y0, min(pic.height, y0 + 60)):
        xs = [x for x in range(max(0, x0 - 200), min(pic.width, x0 + 300)) if is_hint(pic.pixel(x, y))]
        if len(xs) > 10:
            return xs[0]
    return None


def dotted_row(pic, rect):
    """Whether a row of the rectangle is dotted: about every other pixel dark,
    as a focus rectangle's edge is."""
    left, top, right, bottom = rect
    for y in range(top, bottom):
        dark = pic.count((left, y, right, y + 1), xw.is_dark)
        if 0.3 < dark / max(1, right - left) < 0.7:
            return True
    return False


def highlighted(pic, rect):
    """Pixels of the selection colour inside a rectangle."""
    return pic.count(rect, lambda px: tuple(px[:3]) == HIGHLIGHT)


def read_png(path):
    """A PNG file's pixels, read through ImageMagick as a binary PPM."""
    r = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True)
    if r.returncode != 0:
        xw.fail("convert: %s" % r.stderr.decode(errors="replace").strip())
    data = r.stdout
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    at += 1
    width, height = int(fields[1]), int(fields[2])
    return xw.Picture(width, height, data[at:], 3, width * 3, "big")


class Walk(ConfiguratorWalk):
    name = "walk-keys"

    def __init__(self, dpconf, mkdemo, gsd, outdir):
        super().__init__(dpconf, outdir, mkdemo)
        self.gsd = os.path.abspath(gsd)
        self.gsd_folder = os.path.join(self.home, "gsd")
        os.makedirs(self.gsd_folder)
        shutil.copy(self.gsd, self.gsd_folder)
        # A second file, listed after the first, with 79 modules.
        with open(self.gsd, encoding="latin-1") as f:
            text = f.read().rstrip("\n") + "\n"
        text += "".join('Module = "Extra %02d" 0x13\nEndModule\n' % i for i in range(79 - text.count("EndModule")))
        with open(os.path.join(self.gsd_folder, MANY_MODULES_GSD), "w", encoding="latin-1") as f:
            f.write(text)
        for d in SUB_FOLDERS:
            os.makedirs(os.path.join(self.gsd_folder, d))
        self.english_no = None

    def steps(self):
        return [
            xw.Step("the demo project is made", self.make_project, needed=True),
            xw.Step("without a display the picture shows the grid", self.headless_picture),
            xw.Step("the demo project opens", self.start, needed=True),
            xw.Step("each of the 11 Tab stops shows the focus", self.every_tab_stop_shows_the_focus),
            xw.Step("Escape answers a Yes/No box with No", self.escape_answers_no),
            xw.Step("the grid is cleared from the keyboard", self.clear_grid),
            xw.Step("Return on a module line adds it once; the Return that closes a refusal adds nothing",
                    self.return_adds_a_module),
            xw.Step("the grid is cleared from the keyboard again", self.clear_grid),
            xw.Step("a double click on a module line adds it", self.double_click_adds_a_module),
            xw.Step("the value cell's button opens the choice list; Escape closes only the list",
                    self.parameter_button),
            xw.Step("Ctrl+Tab and Ctrl+Shift+Tab turn the pages", self.pages_by_keys),
            xw.Step("the arrows move the check within the radio group", self.radio_group_by_arrows),
            xw.Step("the grid's hint follows the pointer from column 7 to column 9", self.hint_follows),
            xw.Step("Tab follows the variable bar's screen order", self.variable_bar_tab_order),
            xw.Step("the project screen's edit fields keep their border at every paint",
                    self.project_edits_keep_their_border),
            xw.Step("a list of 79 modules scrolls by its own bar", self.module_list_has_its_own_bar),
            xw.Step("Escape closes the global-variables editor, its change saved", self.escape_closes_the_editor),
            xw.Step("after End a long line's end is in sight in the script editor", self.editor_end_in_sight),
            xw.Step("a compile error at the end of a long line is marked in sight", self.compile_error_mark_in_sight),
            xw.Step("Tab shows the description's caret, a tab in it is room, and Ctrl+Tab leaves it",
                    self.description_lets_the_keyboard_go),
            xw.Step("the folder and module lists keep the chosen line in sight", self.lists_follow_their_chosen_line),
            xw.Step("after entering a folder the folder list's chosen line is that folder",
                    self.folder_list_focus_on_the_current_folder),
            xw.Step("Right and Left on the focused tabs turn the pages", self.arrows_on_the_tabs),
            xw.Step("Ctrl+PgUp, Ctrl+PgDn and Ctrl+Tab turn the pages from the radios, the drive list and the tool "
                    "bar", self.page_keys_from_any_control),
            xw.Step("a cancelled project screen asks no save question", self.cancelled_project_screen_asks_nothing),
            xw.Step("the platform's buttons read in French under a French locale", self.french_buttons),
        ]

    # ---- helpers ------------------------------------------------------------

    def wait_box(self, title_start, timeout=xw.TIMEOUT):
        return xw.wait_until("the box " + title_start, lambda: xw.box(title_start), timeout)

    def box_gone(self, title_start, timeout=10):
        try:
            xw.wait_until("the box %s to close" % title_start, lambda: not xw.box(title_start), timeout)
        except xw.WalkFailure:
            return False
        return True

    # ---- steps ----------------------------------------------------------------

    def make_project(self):
        self.make_demo()

    def headless_picture(self):
        # No display at all: the picture is drawn by the program itself.
        shot = os.path.join(self.home, "headless.png")
        env = dict(self.env, KOV_RUN_SECONDS="6", KOV_SCREENSHOT=shot)
        env.pop("DISPLAY", None)
        env.pop("XAUTHORITY", None)
        r = subprocess.run([self.dpconf], env=env, cwd=self.gsd_folder, capture_output=True, encoding="utf-8",
                           timeout=max(120, xw.TIMEOUT * 2))
        if r.returncode != 0 or not os.path.exists(shot):
            xw.fail("the headless run gave no picture (%s): %s" % (r.returncode, r.stderr.strip()[-300:]))
        pic = read_png(shot)
        # The form's picture starts at its client area, as the window's does.
        dark = [xw.dark_pixels(pic, cell(c, 1)) for c in range(1, 9)]
        titles = xw.dark_pixels(pic, (GRID_COLS[1], GRID_TITLES_Y + 2, GRID_COLS[9], GRID_TITLES_Y + GRID_ROW - 2))
        if sum(1 for d in dark if d > 5) < 4 or titles < 100:
            xw.fail("the headless picture shows no grid (titles %d, first row %r)" % (titles, dark))

    def start(self):
        self.open_configurator(cwd=self.gsd_folder)
        xw.wait_until("the demo's first row", lambda: self.row_shown(1))

    def escape_answers_no(self):
        # "Nouvelle Configuration" asks before it clears the grid: Escape is No.
        self.click(TOOL_NEW)
        box = self.wait_box(CLEAR_QUESTION)
        pic = xw.grab(box)
        self.english_no = pic
        xw.focus(box)
        xw.key("Escape")
        if not self.box_gone(CLEAR_QUESTION):
            xw.fail("Escape did not close the Yes/No box")
        time.sleep(0.5)
        if not self.row_shown(1):
            xw.fail("Escape cleared the grid: it answered Yes")

    def clear_grid(self):
        # Yes from the keyboard: Shift+Tab to it from No, the default, then Return.
        self.click(TOOL_NEW)
        xw.focus(self.wait_box(CLEAR_QUESTION))
        xw.key("shift+Tab", "Return")
        if not self.box_gone(CLEAR_QUESTION):
            xw.fail("the box stayed")
        xw.wait_until("the grid to clear", lambda: not self.row_shown(1))

    def every_tab_stop_shows_the_focus(self):
        # A round of Tabs: each stop's area looks otherwise while it has the
        # focus than while another stop has it.
        xw.move(self.main, 450, 600)
        xw.focus(self.main)
        pics = [xw.grab(self.main)]
        for _ in range(len(TAB_STOPS) + 1):
            xw.key("Tab", pause=0.8)
            pics.append(xw.grab(self.main))
        bare = [name for name, rect in TAB_STOPS if all(p.region(rect) == pics[0].region(rect) for p in pics[1:])]
        if bare:
            xw.fail("%d of %d Tab stops show no focus: %s" % (len(bare), len(TAB_STOPS), ", ".join(bare)))

    def tab_to(self, what, first_line_top):
        """Tab until the list shows the focus rectangle on its first line."""
        xw.focus(self.main)
        for _ in range(len(TAB_STOPS) + 1):
            if dotted_row(xw.grab(self.main), first_line_top):
                return
            xw.key("Tab", pause=0.6)
        xw.fail("Tab never reached %s (no focus shown on its first line)" % what)

    def return_adds_a_module(self):
        # Keys only: Tab to the GSD file list, Down to its first file, Tab to
        # the module list, Down to its first line (the head station), Return.
        xw.move(self.main, 450, 600)
        self.tab_to("the GSD file list", GSD_FILES_FIRST_TOP)
        xw.key("Down", pause=0.5)
        xw.wait_until("the module list", lambda: xw.dark_pixels(xw.grab(self.main), MODULES_AREA) > 50)
        xw.wait_still(self.main, "the module list", MODULES_AREA)
        xw.key("Tab", pause=0.5)
        if not dotted_row(xw.grab(self.main), MODULES_FIRST_TOP):
            xw.fail("Tab from the GSD file list did not show the focus in the module list")
        xw.key("Down", pause=0.5)
        xw.key("Return")
        try:
            xw.wait_until("the head station's row", lambda: self.row_shown(1), timeout=10)
        except xw.WalkFailure:
            xw.fail("Return on the module line added nothing")
        time.sleep(2.0)
        if self.row_shown(2) or xw.box(ERROR_BOX):
            xw.fail("one Return added more than one line")
        # Again: a second head station is refused by a box, and the Return
        # that closes it adds nothing.
        xw.key("Return")
        box = self.wait_box(ERROR_BOX, timeout=10)
        xw.wait_until("the box to be drawn", lambda: xw.dark_pixels(xw.grab(box), (0, 0, 200, 60)) > 20, timeout=10)
        xw.focus(box)
        xw.key("Return")
        if not self.box_gone(ERROR_BOX):
            xw.fail("the box stayed after Return, or the same box came again at once")
        time.sleep(3.0)
        if xw.box(ERROR_BOX):
            xw.focus(xw.box(ERROR_BOX))
            xw.key("Escape")
            xw.fail("the Return that closed the box reached the module list and added its line again")
        if self.row_shown(2):
            xw.fail("the Return that closed the box added a line")

    def double_click_adds_a_module(self):
        self.show_gsd(1)
        self.click(MODULES_LINE1, pause=0.5)
        # The press may count as the start of a drag: Escape drops it.
        xw.key("Escape", pause=0.5)
        xw.double_click(self.main, *MODULES_LINE1)
        try:
            xw.wait_until("the head station's row", lambda: self.row_shown(1), timeout=10)
        except xw.WalkFailure:
            xw.fail("a double click on the module line added nothing")

    def parameter_button(self):
        xw.click(self.main, *xw.centre(cell(9, 1)), pause=0.5)
        xw.double_click(self.main, *xw.centre(cell(9, 1)))
        screen = head_parameters(self.program)

        def list_shown():
            return xw.grab(screen).count(PARAM_LIST_AREA, is_choice_list) > 100

        def choice_list(shown, what):
            try:
                xw.wait_until(what, lambda: list_shown() == shown, timeout=10)
            except xw.WalkFailure:
                xw.fail(what)

        xw.click(screen, *PARAM_BUTTON_ROW1, pause=1.0)
        choice_list(True, "a click on the cell's \"...\" button opened no choice list")
        xw.key("Escape", pause=1.0)
        if not xw.windows_named(HEAD_PARAMETERS):
            xw.fail("Escape in the choice list closed the whole screen")
        choice_list(False, "Escape left the choice list open")
        # Keys only: F4 opens it again, Down and Return choose and close it.
        before = xw.grab(screen).region(PARAM_VALUE_CELL_ROW1)
        xw.key("F4", pause=1.0)
        choice_list(True, "F4 opened no choice list")
        xw.key("Down", "Return", pause=1.0)
        choice_list(False, "Return left the choice list open")
        if xw.grab(screen).region(PARAM_VALUE_CELL_ROW1) == before:
            xw.fail("Return chose nothing")
        xw.click(screen, *PARAM_OK)
        xw.wait_window_gone(HEAD_PARAMETERS)

    def pages_by_keys(self):
        # From the grid: Ctrl+Tab to the card page, again to the live page.
        xw.focus(self.main)
        self.click(xw.centre(cell(2, 3)), pause=0.5)
        xw.key("ctrl+Tab", pause=1.0)

        def card_shown():
            return share(xw.grab(self.main), CARD_PICTURE, lambda px: px == SILVER) > 0.9
        try:
            xw.wait_until("the card page", card_shown, timeout=10)
        except xw.WalkFailure:
            xw.fail("Ctrl+Tab did not turn to the card page")
        xw.key("ctrl+Tab", pause=1.0)
        if card_shown():
            xw.fail("a second Ctrl+Tab did not leave the card page")
        xw.key("ctrl+shift+Tab", pause=1.0)
        if not card_shown():
            xw.fail("Ctrl+Shift+Tab did not come back to the card page")
        xw.key("ctrl+Next", pause=1.0)

    def checked_radio(self):
        pic = xw.grab(self.main)
        dots = [pic.count((x - 2, y - 2, x + 2, y + 2), xw.is_dark) for x, y in RADIOS]
        shown = [i for i, d in enumerate(dots) if d >= 8]
        return shown[0] if len(shown) == 1 else None

    def radio_group_by_arrows(self):
        xw.wait_until("a checked radio button on the live page", lambda: self.checked_radio() is not None,
                      timeout=10)
        first = self.checked_radio()
        # Into the group at its checked button, then the arrows.
        self.click(RADIOS[first], pause=0.5)
        xw.key("Right", pause=1.0)
        now = self.checked_radio()
        if now != (first + 1) % 3:
            xw.fail("Right moved the check from %s to %s" % (first, now))
        xw.key("Left", pause=1.0)
        if self.checked_radio() != first:
            xw.fail("Left did not move the check back")
        xw.key("ctrl+Tab", pause=1.0)  # back to the configuration page

    def hint_follows(self):
        self.click(TAB_CONFIG, pause=1.0)
        wx, wy, _, _ = xw.window_geometry(self.main)
        at7, at9 = xw.centre(cell(7, 1)), xw.centre(cell(9, 1))
        def hint_at(at):
            return hint_box(xw.grab(), (wx + at[0], wy + at[1] + 10))
        xw.move(self.main, *at7)
        x7 = wait_for(lambda: hint_at(at7))
        if x7 is None or abs(x7 - (wx + at7[0])) > 5:
            xw.fail("no hint under column 7")
        # The hint goes after its pause; the pointer moves on within the grid.
        xw.wait_until("column 7's hint to go", lambda: hint_at(at7) is None, timeout=10, step=0.3)
        xw.move(self.main, *at9)
        x9 = wait_for(lambda: hint_at(at9))
        if x9 is None or abs(x9 - (wx + at9[0])) > 5:
            xw.fail("no hint of column 9 after column 7's (a box at %s)" % x9)
        xw.move(self.main, 450, 600)

    def focused_list(self):
        """The variable bar list that shows the focus (its text area in the
        selection colour), or None."""
        pic = xw.grab(self.main)
        shown = [n for n, (l, t, r, b) in VARIABLE_BAR.items()
                 if pic.count((l + 3, t + 4, r - 20, b - 4), lambda px: px[2] > 90 and px[0] < 60 and px[1] < 60) > 30]
        return shown[0] if len(shown) == 1 else None

    def variable_bar_tab_order(self):
        self.click(xw.centre(VARIABLE_BAR["Words"]), pause=0.5)
        xw.key("Escape", pause=0.5)
        if self.focused_list() != "Words":
            xw.fail("the Words list shows no focus (%s)" % self.focused_list())
        seen = []
        for _ in range(2):
            xw.key("Tab", pause=0.7)
            seen.append(self.focused_list())
        if seen != ["Integers", "Booleans"]:
            xw.fail("Tab from Words went to %r, not Integers then Booleans as on the screen" % seen)

    def project_edits_keep_their_border(self):
        self.click(TOOL_PROJECT)
        projects = xw.find_window(PROJECTS, program=self.program)
        time.sleep(1.5)
        first = xw.grab(projects)
        # Into the name field and on by Tab: the fields are painted again.
        xw.click(projects, *xw.centre(EPROJET["name"]))
        xw.key("Tab", "Tab", "Tab")
        time.sleep(1.0)
        again = xw.grab(projects)
        xw.focus(projects)
        xw.key("Escape")
        xw.wait_window_gone(PROJECTS)
        time.sleep(0.5)
        for when, pic in (("first", first), ("after a repaint", again)):
            bare = [c for c in EPROJET_EDIT_CORNERS if xw.dark_pixels(pic, (c[0], c[1], c[0] + 1, c[1] + 1)) == 0]
            if bare:
                xw.fail("%s the edit fields show no border at %r" % (when, bare))

    def module_list_has_its_own_bar(self):
        self.show_gsd(2)  # the 79 modules
        first = xw.grab(self.main)
        arrow = xw.dark_pixels(first, MODULES_DOWN_ARROW)
        if arrow < 3:
            xw.fail("the module list shows no bar of its own (%d dark pixels in its down arrow)" % arrow)
        for _ in range(3):
            self.click(xw.centre(MODULES_DOWN_ARROW), pause=0.3)
        after = wait_for(lambda: xw.grab(self.main),
                         lambda pic: pic.region(MODULES_LINES) != first.region(MODULES_LINES))
        if after.region(MODULES_TITLE) != first.region(MODULES_TITLE):
            xw.fail("the arrow moved the list's title: the panel scrolled, not the list")
        if after.region(MODULES_LINES) == first.region(MODULES_LINES):
            xw.fail("the list's down arrow did not scroll its lines")
        self.show_gsd(1)

    def escape_closes_the_editor(self):
        # A declaration typed, then Escape: the editor closes as its window's
        # close button closes it, the source saved and compiled.
        source = xw.find_file(self.project, "MVarGlob.pas")
        before = open(source, encoding="latin-1").read() if source else ""
        self.click(TOOL_VARS)
        editor = xw.find_window(VARIABLES, program=self.program)
        xw.wait_still(editor, "the editor")
        xw.click(editor, *EVARGLOB_DECLARATIONS)
        xw.key("ctrl+Home")
        xw.type_text("Escaped : Boolean;")
        xw.key("Return", "Escape")
        try:
            xw.wait_window_gone(VARIABLES, timeout=15)
        except xw.WalkFailure:
            xw.close_window(editor)
            xw.wait_window_gone(VARIABLES)
            xw.fail("Escape left the global-variables editor open")
        finally:
            xw.wait_still(self.main, "the window the editor covered")
        source = xw.find_file(self.project, "MVarGlob.pas")
        after = open(source, encoding="latin-1").read() if source else ""
        if "Escaped : Boolean;" not in after or after == before:
            xw.fail("the editor closed without saving its change: %r" % after)
        unit = xw.find_file(self.project, "MVarGlob.QPU")
        if not unit or os.path.getmtime(unit) < os.path.getmtime(source) - 1:
            xw.fail("the changed source was not compiled")

    def editor_end_in_sight(self):
        self.click(TOOL_VARS)
        editor = xw.find_window(VARIABLES, program=self.program)
        time.sleep(1.5)
        before = xw.dark_pixels(xw.grab(editor), EVARGLOB_LINE_ENDS)
        xw.click(editor, *EVARGLOB_DECLARATIONS)
        xw.key("ctrl+Home", "Return", "Return", "Return", "Up")
        xw.type_text("{ " + "x" * 190 + " WXYZ }", delay=5)
        xw.key("Home", pause=0.5)
        xw.key("End", pause=1.5)
        dark = xw.dark_pixels(xw.grab(editor), EVARGLOB_LINE_ENDS)
        xw.close_window(editor)
        xw.wait_window_gone(VARIABLES)
        time.sleep(1.0)
        if dark - before < 5:
            xw.fail("after End the line's last columns are hidden (%d dark pixels at the lines' ends, %d before)"
                    % (dark, before))

    def compile_error_mark_in_sight(self):
        # A declaration line whose error lies at its end, 200 columns in: the
        # compile on closing marks it, and the mark must be where it is seen.
        self.click(TOOL_VARS)
        editor = xw.find_window(VARIABLES, program=self.program)
        time.sleep(1.5)
        xw.click(editor, *EVARGLOB_DECLARATIONS)
        xw.key("ctrl+Home", "Return", "Up")
        xw.type_text("A : Integer; { " + "x" * 180 + " } B : Intger;", delay=5)
        xw.key("Home", pause=0.5)
        xw.close_window(editor)
        # The unit compiles before the mark shows: on a loaded machine that
        # takes as long as any other wait for the program.
        marked = 0
        deadline = time.time() + xw.TIMEOUT
        while marked < 20 and time.time() < deadline:
            time.sleep(0.5)
            marked = xw.grab(editor).count(EVARGLOB_DECLARATIONS_AREA, lambda px: tuple(px[:3]) == HIGHLIGHT)
        # The line goes again, so that the editor closes.
        xw.key("End")
        xw.xdotool("key", "--delay", "2", "--repeat", "240", "BackSpace")
        time.sleep(0.5)
        xw.close_window(editor)
        xw.wait_window_gone(VARIABLES)
        time.sleep(1.0)
        if marked < 20:
            xw.fail("the compile error at the line's end is marked out of sight (%d marked pixels)" % marked)

    # ---- the keyboard goes everywhere, lists follow their chosen line ------

    def tab_until(self, what, shown, wid=None):
        """Tab until `shown` holds on the window's picture; fails naming `what`."""
        wid = wid or self.main
        for _ in range(len(TAB_STOPS) + 2):
            if shown(xw.grab(wid)):
                return
            xw.key("Tab", pause=0.6)
        if not shown(xw.grab(wid)):
            xw.fail("Tab never reached %s" % what)

    def tab_to_stop(self, name):
        """From the grid, the last stop, Tab round to the named stop of the
        configuration page; fails unless its area then looks otherwise."""
        xw.focus(self.main)
        self.click(xw.centre(cell(2, 12)), pause=0.5)
        names = [n for n, _ in TAB_STOPS]
        rect = dict(TAB_STOPS)[name]
        before = xw.grab(self.main).region(rect)
        xw.key(*(["Tab"] * (names.index(name) + 1)), pause=0.8)
        if xw.grab(self.main).region(rect) == before:
            xw.fail("Tab did not show the focus in %s" % name)

    def description_lets_the_keyboard_go(self):
        # Keys only: Tab into the description shows its caret; a tab typed
        # there is room, not a box; Ctrl+Tab goes on without typing one.
        self.click(TOOL_PROJECT)
        projects = xw.find_window(PROJECTS, program=self.program)
        time.sleep(1.5)
        xw.focus(projects)
        left, top = DESCRIPTION_TEXT

        def caret_only(pic):
            # One dark column where the first line starts, nothing else.
            columns = [pic.count((x, top, x + 1, top + 14), xw.is_dark) for x in range(left, left + 4)]
            return max(columns) >= 8 and xw.dark_pixels(pic, EPROJET_DESCRIPTION) - max(columns) <= 2
        try:
            self.tab_until("the description with its caret shown", caret_only, projects)
            xw.key("Tab")
            xw.type_text("x")
            time.sleep(0.5)
            pic = xw.grab(projects)
            before_x = xw.dark_pixels(pic, (left, top, left + 30, top + 14))
            if before_x:
                xw.fail("the tab typed in the description shows as ink (%d dark pixels before the tab stop)" % before_x)
            typed = xw.dark_pixels(pic, EPROJET_DESCRIPTION)
            xw.key("ctrl+Tab", pause=0.8)
            after = xw.dark_pixels(xw.grab(projects), EPROJET_DESCRIPTION)
            if after >= typed:
                xw.fail("Ctrl+Tab left the caret in the description or typed into it (%d dark pixels, %d before)"
                        % (after, typed))
        finally:
            xw.focus(projects)
            xw.key("Escape")
            xw.wait_window_gone(PROJECTS)
            time.sleep(0.5)

    def modules_other_than(self, shown):
        now = xw.grab(self.main)
        return xw.dark_pixels(now, MODULES_LINES) > 0 and now.region(MODULES_LINES) != shown

    def keys_keep_the_line_in_sight(self, rect, keys, what):
        """Presses keys in a list; fails unless the list then shows another
        chosen line than before."""
        before = xw.grab(self.main).region(rect)
        xw.key(*keys, pause=0.3)

        def moved():
            pic = xw.grab(self.main)
            return highlighted(pic, rect) > 100 and pic.region(rect) != before
        try:
            xw.wait_until(what, moved, timeout=5)
        except xw.WalkFailure:
            xw.fail("after %s the chosen line is out of sight" % what)

    def lists_follow_their_chosen_line(self):
        # Keys only: in the folder list and in the module list of 79 modules,
        # Down x6, End and PgDn keep the chosen line in sight.
        xw.move(self.main, 450, 600)
        self.tab_to_stop("the folder list")
        for keys, what in ((["Down"] * 6, "Down x6 in the folder list"), (["End"], "End in the folder list"),
                           (["Home", "Next", "Next"], "PgDn x2 in the folder list")):
            self.keys_keep_the_line_in_sight(FOLDER_LINES, keys, what)
        # On to the GSD file list, its second file (79 modules), the module list.
        xw.key("Tab", pause=0.5)
        shown = xw.grab(self.main).region(MODULES_LINES)
        xw.key("Home", "Down", pause=0.5)
        xw.wait_until("the 79 modules", lambda: self.modules_other_than(shown))
        xw.wait_still(self.main, "the module list", MODULES_LINES)
        xw.key("Tab", pause=0.5)
        for keys, what in ((["Down"] * 6, "Down x6 in the module list"), (["End"], "End in the module list"),
                           (["Home", "Next", "Next"], "PgDn x2 in the module list")):
            self.keys_keep_the_line_in_sight(MODULES_LINES, keys, what)
        self.show_gsd(1)

    def folder_list_focus_on_the_current_folder(self):
        # A double click on the last sub-folder enters it: the chosen line is
        # then the current folder, not the drive's line at the top.
        self.tab_to_stop("the folder list")
        xw.key("End", pause=0.5)

        def band(pic):
            left, top, right, bottom = FOLDER_LINES
            rows = [y for y in range(top, bottom) if highlighted(pic, (left, y, right, y + 1)) > 40]
            return (rows[0], rows[-1]) if rows else None
        last = band(xw.grab(self.main))
        if not last:
            xw.fail("End chose no line in sight")
        xw.double_click(self.main, 150, (last[0] + last[1]) // 2)
        time.sleep(1.5)
        now = band(xw.grab(self.main))
        try:
            if not now:
                xw.fail("after entering a folder no line is chosen")
            if now[0] < FOLDER_LINES[1] + FOLDER_LINE // 2:
                xw.fail("after entering a folder the chosen line is the first one (the drive's)")
        finally:
            # Back up to the GSD folder, the line above.
            at = now or last
            xw.double_click(self.main, 150, at[0] - FOLDER_LINE // 2)
            xw.wait_until("the GSD files again", lambda: xw.dark_pixels(xw.grab(self.main), GSD_FILES_FIRST_TOP) > 0
                          or xw.dark_pixels(xw.grab(self.main), (248, 101, 385, 130)) > 20, timeout=10)

    def arrows_on_the_tabs(self):
        # From the grid, Ctrl+Tab turns to the card page and gives the tabs
        # the focus; Right and Left go on from there.
        xw.focus(self.main)
        self.click(xw.centre(cell(2, 3)), pause=0.5)
        xw.key("ctrl+Tab", pause=1.0)

        def card_shown():
            return share(xw.grab(self.main), CARD_PICTURE, lambda px: px == SILVER) > 0.9
        xw.wait_until("the card page", card_shown, timeout=10)
        xw.key("Right", pause=1.0)
        try:
            xw.wait_until("the live page", lambda: not card_shown() and self.checked_radio() is not None, timeout=5)
        except xw.WalkFailure:
            xw.fail("Right on the focused tabs did not turn to the live page")
        xw.key("Left", pause=1.0)
        if not card_shown():
            xw.fail("Left on the focused tabs did not come back to the card page")
        xw.key("Left", pause=1.0)

    def page_keys_from_any_control(self):
        def card_shown():
            return share(xw.grab(self.main), CARD_PICTURE, lambda px: px == SILVER) > 0.9

        def turns(keys, what):
            xw.key(keys, pause=1.0)
            try:
                xw.wait_until("the card page", card_shown, timeout=5)
            except xw.WalkFailure:
                xw.fail("%s did not turn to the card page" % what)
        # The radio group on the live page.
        xw.focus(self.main)
        self.click(xw.centre(cell(2, 3)), pause=0.5)
        xw.key("ctrl+shift+Tab", pause=1.0)
        xw.wait_until("a radio button on the live page", lambda: self.checked_radio() is not None, timeout=10)
        self.click(RADIOS[self.checked_radio()], pause=0.5)
        turns("ctrl+Prior", "Ctrl+PgUp from the radio group")
        xw.key("ctrl+Prior", pause=1.0)  # back to the configuration page
        # The drive list, reached by Tab.
        self.tab_to_stop("the drive list")
        turns("ctrl+Next", "Ctrl+PgDn from the drive list")
        xw.key("ctrl+Prior", pause=1.0)
        # The configuration name's combo on the tool bar, outside the pages.
        self.click((120, 16), pause=0.5)
        turns("ctrl+Tab", "Ctrl+Tab from the tool bar's combo")
        xw.key("ctrl+shift+Tab", pause=1.0)

    def cancelled_project_screen_asks_nothing(self):
        # An edit in the grid, then the project screen cancelled by Escape.
        xw.double_click(self.main, *xw.centre(cell(8, 1)))
        xw.type_text("walk")
        xw.key("Return", pause=1.0)
        self.click(TOOL_PROJECT)
        projects = xw.find_window(PROJECTS, program=self.program)
        time.sleep(1.0)
        xw.focus(projects)
        xw.key("Escape")
        xw.wait_window_gone(PROJECTS)
        time.sleep(3.0)
        if xw.box(SAVE_QUESTION):
            xw.focus(xw.box(SAVE_QUESTION))
            xw.key("Escape")
            xw.fail("the cancelled project screen asked the save question")

    def french_buttons(self):
        # A second run under a French locale: the box's buttons differ from
        # the English run's.
        self.stop_program()
        env = dict(self.env)
        env.pop("LC_ALL", None)
        env.update(LANG="fr_FR.UTF-8", LC_MESSAGES="fr_FR.UTF-8")
        self.open_configurator(env, cwd=self.gsd_folder)
        self.click(TOOL_NEW)
        box = self.wait_box(CLEAR_QUESTION)
        pic = xw.grab(box)
        xw.focus(box)
        xw.key("Escape")
        self.box_gone(CLEAR_QUESTION)
        if self.english_no is None:
            xw.fail("no English box to compare with")
        h = min(pic.height, self.english_no.height)
        w = min(pic.width, self.english_no.width)
        buttons = (0, h - 40, w, h)
        if pic.region(buttons) == self.english_no.region(buttons):
            xw.fail("the buttons read as in English")


if __name__ == "__main__":
    xw.main(Walk)
