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
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402

MAIN = "Configurateur Profibus PCIexpress"
PROJECTS = "Projet En Cours"
FOLDER_DIALOG = "Selection R\u00e9pertoire"
SAVE_QUESTION = "Sauvegarde grille de Param\u00e9trage"

# Places in the client areas.
TOOL_PROJECT = (368, 15)
EPROJET_BROWSE = (726, 74, 750, 95)
GRID_COLS = [2, 24, 104, 260, 301, 362, 443, 509, 560, 661, 762]
GRID_TITLES_Y = 203
GRID_ROW = 18


def cell(col, row):
    top = GRID_TITLES_Y + GRID_ROW * row
    return GRID_COLS[col] + 1, top + 1, GRID_COLS[col + 1] - 1, top + GRID_ROW - 1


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


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


class Walk:
    def __init__(self, dpconf, mkdemo, outdir):
        self.dpconf, self.mkdemo, self.outdir = (os.path.abspath(p) for p in (dpconf, mkdemo, outdir))
        self.home = xw.temp_home("kov-walk-wm-")
        self.project = os.path.join(self.home, "demo")
        self.env = xw.fresh_env(self.home)
        self.wm = None
        self.program = None
        self.main = None
        self.failures = []
        self.stderr = ""

    def step(self, name, fn):
        started = time.time()
        try:
            fn()
        except xw.WalkFailure as e:
            self.failures.append(name)
            print("FAIL %s: %s" % (name, e))
            if shutil.which("import"):
                shot = os.path.join(self.outdir, "walk-wm-fail-%d.png" % len(self.failures))
                subprocess.run(["import", "-window", "root", shot], check=False)
            return
        print("ok   %s (%.1f s)" % (name, time.time() - started))

    def box(self, title_start):
        out = xw.xdotool("search", "--onlyvisible", "--name", "^" + xw._regex(title_start), check=False)
        ids = [int(w) for w in out.split()]
        return ids[-1] if ids else None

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
        r = subprocess.run([self.mkdemo, "--current", self.project], env=self.env, capture_output=True,
                           encoding="utf-8", timeout=120)
        if r.returncode != 0:
            xw.fail("mkdemo: %s" % r.stderr.strip())
        self.program = xw.Program([self.dpconf], self.env, self.home)
        self.main = xw.find_window(MAIN, program=self.program)
        xw.wait_until("the demo's first row", lambda: xw.dark_pixels(xw.grab(self.main), cell(2, 1)) > 20)
        time.sleep(1.0)

    def escape_closes_the_folder_dialog_only(self):
        xw.click(self.main, *TOOL_PROJECT)
        projects = xw.find_window(PROJECTS, program=self.program)
        time.sleep(1.0)
        for attempt in range(3):
            xw.click_rect(projects, EPROJET_BROWSE)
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
        box = xw.wait_until("the save question", lambda: self.box(SAVE_QUESTION), timeout=20)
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
            if self.box(SAVE_QUESTION):
                xw.fail("after Alt+F4 the save question ignores Tab and Return")
            xw.fail("Tab did not reach Yes: Return answered No")

    def run(self):
        try:
            self.step("openbox manages the screen", self.start_window_manager)
            if self.failures:
                return
            self.step("the demo project opens", self.start)
            if self.main is None:
                self.failures.append("the program did not start")
                return
            self.step("one Escape in the folder dialog closes that dialog only",
                      self.escape_closes_the_folder_dialog_only)
            self.step("after Alt+F4 the save question takes Tab and Return", self.alt_f4_leaves_alt_let_go)
        finally:
            self.end()

    def end(self):
        try:
            if self.program:
                self.program.stop()
                with open(os.path.join(self.outdir, "walk-wm-stderr.txt"), "w", encoding="utf-8") as f:
                    f.write(read_text(self.program.err_path))
            if self.wm and self.wm.poll() is None:
                self.wm.terminate()
                self.wm.wait()
        finally:
            if not os.environ.get("KOV_WALK_KEEP"):
                shutil.rmtree(self.home, ignore_errors=True)
        if self.failures:
            xw.fail("%d step(s) failed: %s" % (len(self.failures), "; ".join(self.failures)))


def main():
    for tool in ("openbox", "xprop", "xwininfo"):
        if not shutil.which(tool):
            print("%s missing" % tool)
            sys.exit(xw.SKIP)
    args = xw.reexec_under_xvfb()
    try:
        Walk(*args).run()
    except xw.WalkFailure as e:
        print(e)
        sys.exit(1)


if __name__ == "__main__":
    main()
