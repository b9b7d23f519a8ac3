#!/usr/bin/env python3
"""The configurator's main window resized from outside, as a window manager
does when a person drags its border: made smaller, the configuration grid
still ends with its vertical scroll bar inside the window; made larger, the
tool bar, the pages and the grid grow with it and no empty grey is left
below or beside them. Driven on a virtual X server through xdotool; checked
by the window's geometry and the pixels read back.

Usage: walk_resize.py DPCONF MKDEMO OUTDIR   (exit 77 when xvfb-run, xdotool or xwd is missing)
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402
from configurator import SILVER, WHITE, ConfiguratorWalk, share  # noqa: E402

# Room for a 1600 x 1000 window.
SCREEN = (1680, 1050)

BUTTON_FACE = (212, 208, 200)
# The tool bar's two rows (top, bottom of each, inside their edges) and the
# cool bar's silver between them, in the window's client area.
TOOL_ROWS = [(4, 24), (34, 54)]
TOOL_GAP = (28, 30)
# The top panel of the configuration page at 800x600: its vertical bar's
# down arrow, and the titles "Directories" and "Liste des Modules".
PANEL_DOWN_ARROW = (790, 177)
PANEL_TITLES = [(60, 84, 130, 99), (392, 84, 480, 99)]


def black(px):
    return sum(px) < 60


class Walk(ConfiguratorWalk):
    name = "walk-resize"

    def __init__(self, dpconf, mkdemo, outdir):
        super().__init__(dpconf, outdir, mkdemo)

    def steps(self):
        return [
            xw.Step("the demo project opens", self.demo_opens, needed=True),
            xw.Step("made smaller, the grid keeps its scroll bar inside the window", self.smaller),
            xw.Step("made larger, the bars, the pages and the grid fill the window", self.larger),
            xw.Step("the top panel scrolled while small is back in place when the window grows",
                    self.scrolled_panel_comes_back),
        ]

    def resize(self, width, height):
        xw.xdotool("windowmove", self.main, 0, 0)
        xw.xdotool("windowsize", self.main, width, height)
        xw.wait_until("the window at %dx%d" % (width, height),
                      lambda: xw.window_geometry(self.main)[2:] == (width, height))

    # ---- steps ------------------------------------------------------------

    def layout_checks(self, width, height):
        """What the main screen shows at any size: the tool bar across the
        top, the grid's vertical scroll bar at the right edge, the grid down
        to the bottom edge."""
        bar = (width - 18, 200, width - 6, height - 6)

        def scroll_bar(pic):
            # Its track and its lower arrow: button face and a few black pixels, no white cells.
            return share(pic, bar, lambda px: px == WHITE) < 0.05 and pic.count(bar, black) >= 3

        def tool_bar(pic):
            # The bar's two rows in the button face, the bar's silver between
            # and around them: bare form, or rows that stop short of the
            # edge (the bar's silver alone), are no tool bar.
            strip = (width - 60, width - 12)
            rows = [share(pic, (strip[0], y0, strip[1], y1), lambda px: px == BUTTON_FACE) for y0, y1 in TOOL_ROWS]
            gap = share(pic, (strip[0], TOOL_GAP[0], strip[1], TOOL_GAP[1]), lambda px: px == SILVER)
            return min(rows) > 0.9 and gap > 0.9

        def grid_to_the_bottom(pic):
            return share(pic, (40, height - 40, width - 40, height - 10), lambda px: px == WHITE) > 0.3

        return [("the tool bar across the window", tool_bar),
                ("the grid's scroll bar at the right edge", scroll_bar),
                ("the grid down to the bottom edge", grid_to_the_bottom)]

    def smaller(self):
        self.titles = xw.grab(self.main)
        self.resize(800, 600)
        xw.looks(self.main, "the main window at 800x600", self.layout_checks(800, 600))

    def larger(self):
        self.resize(1600, 1000)
        xw.looks(self.main, "the main window at 1600x1000", self.layout_checks(1600, 1000))

    def scrolled_panel_comes_back(self):
        # Small, the top panel's own bar scrolls it; made large again, the
        # titles are back in place, as no bar is left to scroll them back.
        self.resize(800, 600)
        time.sleep(1.0)
        xw.looks(self.main, "the main window at 800x600", self.layout_checks(800, 600))
        before = xw.grab(self.main)
        for _ in range(3):
            self.click(PANEL_DOWN_ARROW, pause=0.3)
        time.sleep(1.0)
        if xw.grab(self.main).region(PANEL_TITLES[0]) == before.region(PANEL_TITLES[0]):
            xw.fail("the top panel's bar did not scroll it at 800x600")
        self.resize(1600, 1000)
        time.sleep(1.0)

        def titles_in_place(pic):
            return all(pic.region(r) == self.titles.region(r) for r in PANEL_TITLES)
        xw.looks(self.main, "the main window at 1600x1000",
                 [("the panel's titles where they were", titles_in_place)])


if __name__ == "__main__":
    xw.main(Walk, screen=SCREEN)
