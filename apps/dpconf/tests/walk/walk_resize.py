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
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402

MAIN = "Configurateur Profibus PCIexpress"
# Room for a 1600 x 1000 window.
SCREEN = (1680, 1050)

BUTTON_FACE = (212, 208, 200)
SILVER = (192, 192, 192)
WHITE = (255, 255, 255)


def black(px):
    return sum(px) < 60


def share(pic, rect, test):
    left, top, right, bottom = rect
    return pic.count(rect, test) / max(1, (right - left) * (bottom - top))


class Walk:
    def __init__(self, dpconf, mkdemo, outdir):
        self.dpconf, self.mkdemo, self.outdir = (os.path.abspath(p) for p in (dpconf, mkdemo, outdir))
        self.home = xw.temp_home("kov-walk-resize-")
        self.project = os.path.join(self.home, "demo")
        self.env = xw.fresh_env(self.home)
        self.program = None
        self.failures = []

    def step(self, name, fn):
        started = time.time()
        try:
            fn()
        except xw.WalkFailure as e:
            self.failures.append(name)
            print("FAIL %s: %s" % (name, e))
            if shutil.which("import"):
                shot = os.path.join(self.outdir, "walk-resize-fail-%d.png" % len(self.failures))
                subprocess.run(["import", "-window", "root", shot], check=False)
            return
        print("ok   %s (%.1f s)" % (name, time.time() - started))

    def looks(self, what, checks):
        """Waits until every check holds on the main window's picture; fails naming those that do not."""
        missing = []

        def probe():
            pic = xw.grab(self.main)
            missing[:] = [name for name, check in checks if not check(pic)]
            return not missing
        try:
            xw.wait_until(what, probe, timeout=30, step=0.5)
        except xw.WalkFailure:
            xw.fail("%s: not shown: %s" % (what, ", ".join(missing)))

    def resize(self, width, height):
        xw.xdotool("windowmove", self.main, 0, 0)
        xw.xdotool("windowsize", self.main, width, height)
        xw.wait_until("the window at %dx%d" % (width, height),
                      lambda: xw.window_geometry(self.main)[2:] == (width, height))

    # ---- steps ------------------------------------------------------------

    def start(self):
        r = subprocess.run([self.mkdemo, "--current", self.project], env=self.env, capture_output=True,
                           encoding="utf-8", timeout=120)
        if r.returncode != 0:
            xw.fail("mkdemo: %s" % r.stderr.strip())
        self.program = xw.Program([self.dpconf], self.env, self.home)
        self.main = xw.find_window(MAIN, program=self.program)
        time.sleep(2)

    def layout_checks(self, width, height):
        """What the main screen shows at any size: the tool bar across the
        top, the grid's vertical scroll bar at the right edge, the grid down
        to the bottom edge."""
        bar = (width - 18, 200, width - 6, height - 6)

        def scroll_bar(pic):
            # Its track and its lower arrow: button face and a few black pixels, no white cells.
            return share(pic, bar, lambda px: px == WHITE) < 0.05 and pic.count(bar, black) >= 3

        def tool_bar(pic):
            return share(pic, (width - 60, 2, width - 4, 56), lambda px: px in (SILVER, BUTTON_FACE)) > 0.9

        def grid_to_the_bottom(pic):
            return share(pic, (40, height - 40, width - 40, height - 10), lambda px: px == WHITE) > 0.3

        return [("the tool bar across the window", tool_bar),
                ("the grid's scroll bar at the right edge", scroll_bar),
                ("the grid down to the bottom edge", grid_to_the_bottom)]

    def smaller(self):
        self.resize(800, 600)
        self.looks("the main window at 800x600", self.layout_checks(800, 600))

    def larger(self):
        self.resize(1600, 1000)
        self.looks("the main window at 1600x1000", self.layout_checks(1600, 1000))

    def run(self):
        try:
            self.start()
            self.step("made smaller, the grid keeps its scroll bar inside the window", self.smaller)
            self.step("made larger, the bars, the pages and the grid fill the window", self.larger)
        except xw.WalkFailure as e:
            self.failures.append(str(e))
            print("FAIL %s" % e)
        finally:
            if self.program:
                self.program.stop()
                shutil.copy(self.program.err_path, os.path.join(self.outdir, "walk-resize-stderr.txt"))
            shutil.rmtree(self.home, ignore_errors=True)
        return not self.failures


def main():
    xw.SCREEN = SCREEN
    args = xw.reexec_under_xvfb()
    sys.exit(0 if Walk(*args).run() else 1)


if __name__ == "__main__":
    main()
