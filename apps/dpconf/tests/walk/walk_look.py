#!/usr/bin/env python3
"""How the configurator's screens look on a display, as a person sees them:
the card page drawn whole when its tab is pressed once, push buttons with
their raised border and group boxes with their frame on the project,
parameter and station screens, and the scroll bars of the GSD file list and
the module list when their lines do not fit. Driven only through the
pointer and the keys on a virtual X server; checked by the pixels read back.

Usage: walk_look.py DPCONF MKDEMO GSDFILE OUTDIR   (exit 77 when xvfb-run, xdotool or xwd is missing)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402
from configurator import (HEAD_PARAMETERS, PROJECTS, SILVER, TAB_CARD, TAB_CONFIG, TOOL_PROJECT,  # noqa: E402
                          WHITE, ConfiguratorWalk, share)

STATION = "Manufacturer Sp\u00e9cifications"

# Places in the main window's client area.
PARAMETERS_ROW1 = (711, 230)
# The card page (its sheet starts at (2, 82) of the client area).
CARD_PICTURE = (40, 200, 180, 250)     # inside the card's grey rectangle
CARD_PLUG = (482, 222, 622, 242)       # inside the pale orange device
CARD_NAME = (48, 126, 148, 148)        # "DPM-PCIex"
CARD_GROUP = (40, 288, 360, 390)       # " Statuts Carte DPM510 "
CARD_BUTTONS = {"Test Carte": (60, 324, 174, 352), "Scan DP": (492, 254, 613, 283)}
# Controls by their place in their form's client area (left, top, right, bottom).
EPROJET_BUTTONS = {"OK": (658, 277, 755, 302), "...": (726, 74, 750, 95), "Cr\u00e9er le Projet": (524, 105, 700, 128)}
EPROJET_GROUPS = {"Cr\u00e9ation d'un Nouveau Projet": (448, 22, 761, 146), "Projet En Cours": (448, 161, 761, 258)}
PARAMTETE_BUTTONS = {"OK": (382, 362, 465, 386), "Infos T\u00eate": (6, 359, 172, 387)}
INFOTETE_OK = (368, 408, 465, 434)
INFOTETE_GROUP = (18, 144, 281, 436)
# The GSD file list and the module list in the screen's source, 151 pixels apart.
GSD_LIST_TO_MODULES = 151

PALE_ORANGE = (255, 224, 192)
PALE_YELLOW = (255, 255, 225)
SHADOW = (128, 128, 128)

LONG_GSD_NAME = "KOVANT_SIMULATED_STATION_WITH_NAMED_PARAMETERS.GSD"


def raised(pic, rect):
    """A 3-D border: a light top edge and a dark bottom edge."""
    left, top, right, bottom = rect
    light = share(pic, (left + 3, top, right - 3, top + 1), lambda px: px == WHITE)
    dark = share(pic, (left + 3, bottom - 1, right - 3, bottom), lambda px: sum(px) < 450)
    return light > 0.8 and dark > 0.8


def framed(pic, rect):
    """A group box's frame: a shadow line down its left part and along its bottom."""
    left, top, right, bottom = rect
    side = any(share(pic, (x, top + 20, x + 1, bottom - 10), lambda px: px == SHADOW) > 0.8
               for x in range(left, left + 12))
    foot = any(share(pic, (left + 12, y, right - 12, y + 1), lambda px: px == SHADOW) > 0.8
               for y in range(bottom - 4, bottom))
    return side and foot


def bounding_box(pic, colour):
    xs, ys = [], []
    for y in range(0, pic.height, 2):
        for x in range(0, pic.width, 2):
            if pic.pixel(x, y) == colour:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    # The box grown back to the exact edges.
    left, top, right, bottom = min(xs), min(ys), max(xs), max(ys)
    while left > 0 and pic.pixel(left - 1, top + 4) == colour:
        left -= 1
    while top > 0 and pic.pixel(left + 4, top - 1) == colour:
        top -= 1
    while right + 1 < pic.width and pic.pixel(right + 1, top + 4) == colour:
        right += 1
    while bottom + 1 < pic.height and pic.pixel(left + 4, bottom + 1) == colour:
        bottom += 1
    return left, top, right + 1, bottom + 1


def black(px):
    return sum(px) < 60


class Walk(ConfiguratorWalk):
    name = "walk-look"

    def __init__(self, dpconf, mkdemo, gsd, outdir):
        super().__init__(dpconf, outdir, mkdemo)
        self.gsd = os.path.abspath(gsd)
        self.gsd_folder = os.path.join(self.home, "gsd")

    def steps(self):
        return [
            xw.Step("the demo project opens", self.start, needed=True),
            xw.Step("the GSD file list and the module list scroll when their lines do not fit", self.list_bars),
            xw.Step("the card page is drawn whole when its tab is pressed", self.card_page),
            xw.Step("the project screen's buttons and group boxes have their border and frame", self.project_screen),
            xw.Step("the parameter and station screens' buttons and group box have their border and frame",
                    self.parameter_screens),
        ]

    # ---- steps ------------------------------------------------------------

    def start(self):
        # A GSD file with a long name and more modules than the list shows,
        # in the folder the program starts in (the one its lists show first).
        os.makedirs(self.gsd_folder)
        with open(self.gsd, encoding="latin-1") as f:
            text = f.read()
        more = "".join('Module = "Extra module %d" 0x10\nEndModule\n' % i for i in range(1, 9))
        with open(os.path.join(self.gsd_folder, LONG_GSD_NAME), "w", encoding="latin-1", newline="\r\n") as f:
            f.write(text.rstrip("\n") + "\n" + more)
        self.make_demo()
        self.open_configurator(cwd=self.gsd_folder)

    def list_bars(self):
        def modules(pic):
            return bounding_box(pic, PALE_YELLOW)
        box = xw.wait_until("the module list", lambda: modules(xw.grab(self.main)))
        left, top, right, bottom = box
        gsd_left = left - GSD_LIST_TO_MODULES
        bar = (gsd_left + 2, top + 40, gsd_left + 24, top + 95)

        def gsd_bar(pic):
            return pic.count(bar, black) >= 4
        xw.looks(self.main, "the GSD file list's horizontal scroll bar", [("the bar's arrows", gsd_bar)])
        xw.click(self.main, gsd_left + 30, top + 7, pause=1.0)  # the file's line

        def filled(pic):
            return pic.count((left + 2, top + 2, left + 200, bottom - 2), black) > 40

        def module_bar(pic):
            strip = (right, top, right + 20, bottom)
            return pic.count(strip, black) >= 6
        xw.looks(self.main, "the module list", [("its lines", filled), ("its vertical scroll bar", module_bar)])

    def card_page(self):
        self.click(TAB_CARD, pause=0.5)
        checks = [("the card's picture", lambda p: share(p, CARD_PICTURE, lambda px: px == SILVER) > 0.9),
                  ("the Profibus device", lambda p: share(p, CARD_PLUG, lambda px: px == PALE_ORANGE) > 0.8),
                  ("\"DPM-PCIex\"", lambda p: p.count(CARD_NAME, black) > 30),
                  ("the group's frame", lambda p: framed(p, CARD_GROUP))]
        checks += [("\"%s\"" % n, lambda p, r=r: raised(p, r) and p.count(r, black) > 10) for n, r in CARD_BUTTONS.items()]
        xw.looks(self.main, "the card page", checks)

    def project_screen(self):
        self.click(TOOL_PROJECT)
        projects = xw.find_window(PROJECTS, program=self.program)
        checks = [("\"%s\"'s border" % n, lambda p, r=r: raised(p, r)) for n, r in EPROJET_BUTTONS.items()]
        checks += [("\"%s\"'s frame" % n, lambda p, r=r: framed(p, r)) for n, r in EPROJET_GROUPS.items()]
        try:
            xw.looks(projects, "the project screen", checks)
        finally:
            xw.focus(projects)
            xw.key("Escape")
            xw.wait_window_gone(PROJECTS)

    def parameter_screens(self):
        self.click(TAB_CONFIG, pause=0.5)
        self.click(PARAMETERS_ROW1, pause=1.0)
        xw.double_click(self.main, *PARAMETERS_ROW1)
        head = xw.find_window(HEAD_PARAMETERS, program=self.program, timeout=20)
        xw.looks(head, "the head station's parameters",
                   [("\"%s\"'s border" % n, lambda p, r=r: raised(p, r)) for n, r in PARAMTETE_BUTTONS.items()])
        xw.click_rect(head, PARAMTETE_BUTTONS["Infos T\u00eate"])
        station = xw.find_window(STATION, program=self.program, timeout=20)
        xw.looks(station, "the station's identity",
                   [("\"OK\"'s border", lambda p: raised(p, INFOTETE_OK)),
                    ("\" Vitesse \"'s frame", lambda p: framed(p, INFOTETE_GROUP))])
        xw.click_rect(station, INFOTETE_OK)
        xw.wait_window_gone(STATION)
        xw.click_rect(head, PARAMTETE_BUTTONS["OK"])
        xw.wait_window_gone(HEAD_PARAMETERS)


if __name__ == "__main__":
    xw.main(Walk)
