#!/usr/bin/env python3
"""The configurator under a window manager (openbox) on a virtual X server,
driven by keys as a new user drives it: one Escape in the folder dialog of
the project screen closes that dialog only, and after Alt+F4 (the window
manager's close) the save question takes Tab and Return as ever, Alt
being let go. Checked by the windows shown, the program's end and the
configuration file.

Usage: walk_wm.py DPCONF MKDEMO OUTDIR   (exit 77 when xvfb-run, xdotool, xwd, xprop, xwininfo or openbox is missing)
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402
from configurator import (EPROJET, FOLDER_DIALOG, PROJECTS, SAVE_QUESTION, TOOL_PROJECT,  # noqa: E402
                          ConfiguratorWalk, cell)


def absolute_geometry(wid):
    """Left, top, width and height of a window's client area on the screen.
    Under a reparenting window manager xdotool counts the frame's offset
    twice; xwininfo gives the place the server knows."""
    r = subprocess.run(["xwininfo", "-id", str(wid)], capture_output=True, encoding="utf-8")
    if r.returncode != 0:
        xw.fail("xwininfo: %s" % r.stderr.strip())
    v = {}
    for line in r.stdout.splitlines():
        key, _, value = line.strip().partition(":")
        v[key] = value.strip()
    return (int(v["Absolute upper-left X"]), int(v["Absolute upper-left Y"]), int(v["Width"]), int(v["Height"]))


# Every pointer action of this walk places itself by it.
xw.window_geometry = absolute_geometry


class Walk(ConfiguratorWalk):
    name = "walk-wm"

    def __init__(self, dpconf, mkdemo, outdir):
        super().__init__(dpconf, outdir, mkdemo)
        self.wm = None

    def steps(self):
        return [
            xw.Step("openbox manages the screen", self.start_window_manager, needed=True),
            xw.Step("the demo project opens", self.start, needed=True),
            xw.Step("one Escape in the folder dialog closes that dialog only",
                    self.escape_closes_the_folder_dialog_only),
            xw.Step("after Alt+F4 the save question takes Tab and Return", self.alt_f4_leaves_alt_let_go),
        ]

    def release(self):
        if self.wm and self.wm.poll() is None:
            self.wm.terminate()
            self.wm.wait()

    # ---- steps ----------------------------------------------------------------

    def start_window_manager(self):
        # openbox with its packaged settings (Alt+F4 closes), none of the user's.
        env = dict(self.env, XDG_CONFIG_HOME=os.path.join(self.home, "wm-config"))
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)

        def managing():
            r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, encoding="utf-8")
            return "window id" in r.stdout
        xw.wait_until("openbox to manage the screen", managing)

    def start(self):
        self.make_demo()
        self.open_demo()

    def escape_closes_the_folder_dialog_only(self):
        self.click(TOOL_PROJECT)
        projects = xw.find_window(PROJECTS, program=self.program)
        time.sleep(1.0)
        for attempt in range(3):
            xw.click_rect(projects, EPROJET["browse"])
            dialog = xw.find_window(FOLDER_DIALOG, program=self.program)
            time.sleep(1.0)
            xw.focus(dialog)
            xw.key("Escape")
            xw.wait_window_gone(FOLDER_DIALOG)
            time.sleep(2.0)
            if not xw.windows_named(PROJECTS):
                xw.fail("Escape in the folder dialog closed the project screen too (try %d of 3)" % (attempt + 1))
        # The project screen's own Escape closes it.
        xw.focus(projects)
        xw.key("Escape")
        xw.wait_window_gone(PROJECTS)
        time.sleep(1.0)

    def alt_f4_leaves_alt_let_go(self):
        saved = xw.find_file(self.project, "Demo.DP") or next(
            (os.path.join(self.project, f) for f in os.listdir(self.project) if f.lower().endswith(".dp")), None)
        if saved is None:
            xw.fail("the demo project has no configuration file")
        before = os.stat(saved).st_mtime_ns
        # A change in the grid, so that closing asks whether to save it.
        xw.double_click(self.main, *xw.centre(cell(8, 1)))
        xw.type_text("walk")
        xw.key("Return", pause=1.0)
        xw.focus(self.main)
        xw.key("alt+F4", pause=1.0)
        box = xw.wait_until("the save question", lambda: xw.box(SAVE_QUESTION), timeout=20)
        time.sleep(1.0)
        # The box opens on No: Tab goes to Yes, Return answers Yes and the
        # configuration is saved.
        xw.focus(box)
        xw.key("Tab", pause=0.5)
        xw.key("Return", pause=1.0)

        def saved_again():
            return os.stat(saved).st_mtime_ns != before
        try:
            xw.wait_until("the configuration to be saved", saved_again, timeout=20)
        except xw.WalkFailure:
            if xw.box(SAVE_QUESTION):
                xw.fail("after Alt+F4 the save question ignores Tab and Return")
            xw.fail("Tab did not reach Yes: Return answered No")


if __name__ == "__main__":
    xw.main(Walk, tools=("openbox", "xprop", "xwininfo"))
