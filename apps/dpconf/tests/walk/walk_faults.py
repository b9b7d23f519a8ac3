#!/usr/bin/env python3
"""The configurator's live grid on the demo project and a bus whose station 3
drops out for a while and comes back, on a virtual X server, driven only
through the pointer and the keys: station 3 shows "Ok", then "Error" with its
errors counted while it is silent, then "Ok" again once the master has
started it anew; closing ends the program with status 0.

Usage: walk_faults.py DPCONF MKDEMO OUTDIR   (exit 77 when xvfb-run, xdotool or xwd is missing)
"""
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402
from walk_bus import MAIN, TAB_LIVE, TAB_CONFIG, live_cell  # noqa: E402

# Station 3 answers its first 30 frames, then nothing until 25 s after the
# bus's first frame.
BUS = """\
station 2
ident 0x0A55
cfg 0x31
prmlen 3
inputs copy

station 3
ident 0x0A55
cfg 0x13 0x23
prmlen 3
inputs invert
silent after 30 frames until 25000

station 4
ident 0x0A55
cfg 0x13
prmlen 3
inputs counter
"""

ROW_HEIGHT = 18
# The last rows of station 2 (2 inputs, 2 outputs) and station 3 (4 and 4),
# where their status and error count are shown.
STATION2_LAST, STATION3_LAST = 4, 12
STATUS, ERRORS = 3, 4


class Walk:
    def __init__(self, dpconf, mkdemo, outdir):
        self.dpconf, self.mkdemo, self.outdir = dpconf, mkdemo, outdir
        self.home = xw.temp_home("kov-walk-faults-")
        self.project = os.path.join(self.home, "demo")
        bus = os.path.join(self.home, "bus.txt")
        with open(bus, "w") as f:
            f.write(BUS)
        self.buslog = os.path.join(self.home, "bus.log")
        self.env = xw.fresh_env(self.home, KOV_SIM_BUS=bus, KOV_SIM_LOG=self.buslog)
        self.program = None
        self.main = None
        self.failures = []

    def step(self, name, fn):
        started = time.time()
        try:
            fn()
        except xw.WalkFailure as e:
            self.failures.append(name)
            print("FAIL %s: %s" % (name, e))
            if shutil.which("import"):
                shot = os.path.join(self.outdir, "walk-faults-fail-%d.png" % len(self.failures))
                xw.subprocess.run(["import", "-window", "root", shot], check=False)
            return
        print("ok   %s (%.1f s)" % (name, time.time() - started))

    def cell(self, col, row):
        return live_cell(col, row, ROW_HEIGHT)

    def bus_lines(self):
        try:
            with open(self.buslog, encoding="latin-1") as f:
                return f.read().splitlines()
        except OSError:
            return []

    def station3_shows_ok(self):
        """True when station 3's status cell shows what station 2's "Ok" shows."""
        pic = xw.grab(self.main)
        ok = pic.region(self.cell(STATUS, STATION2_LAST))
        return xw.dark_pixels(pic, self.cell(STATUS, STATION2_LAST)) > 0 and \
            pic.region(self.cell(STATUS, STATION3_LAST)) == ok

    def station3_shows_error(self):
        pic = xw.grab(self.main)
        return xw.dark_pixels(pic, self.cell(STATUS, STATION3_LAST)) > 0 and not \
            pic.region(self.cell(STATUS, STATION3_LAST)) == pic.region(self.cell(STATUS, STATION2_LAST))

    # ---- steps ----------------------------------------------------------------

    def start(self):
        xw.subprocess.run([self.mkdemo, "--current", self.project], env=self.env, check=True,
                          stdout=xw.subprocess.DEVNULL)
        self.program = xw.Program([self.dpconf], self.env, self.home)
        self.main = xw.find_window(MAIN, program=self.program)
        time.sleep(2)

    def drop_and_return(self):
        xw.click(self.main, *TAB_LIVE)
        xw.key("F1")
        xw.wait_until("station 3 to show Ok", self.station3_shows_ok, timeout=max(xw.TIMEOUT, 60))
        xw.wait_until("station 3 to show Error while it is silent", self.station3_shows_error,
                      timeout=max(xw.TIMEOUT, 60))
        if xw.dark_pixels(xw.grab(self.main), self.cell(ERRORS, STATION3_LAST)) == 0:
            xw.fail("station 3's errors are not counted")
        if self.station3_shows_ok():
            xw.fail("station 3 shows Ok while it is silent")
        # Back after the 25 s of the bus description and the master's retry delay.
        xw.wait_until("station 3 to show Ok again", self.station3_shows_ok, timeout=max(xw.TIMEOUT, 90))
        # On the bus: its answers stopped, and came again after a new start (Set_Prm, SAP 61).
        lines = self.bus_lines()
        answers = [i for i, l in enumerate(lines) if l.split()[1:2] == ["S3"]]
        restarts = [i for i, l in enumerate(lines) if " M 68 " in l and " 83 80 6D 3D 3E " in l]
        if len(restarts) < 2 or not any(i > restarts[-1] for i in answers):
            xw.fail("the bus log shows no second start of station 3 answered (%d starts)" % len(restarts))
        xw.key("F1")
        time.sleep(2)
        xw.click(self.main, *TAB_CONFIG)

    def end(self):
        xw.close_window(self.main)
        # A question about saving, if the program asks one, is answered No.
        deadline = time.time() + 5
        while self.program.running() and time.time() < deadline:
            out = xw.xdotool("search", "--onlyvisible", "--name", "^Sauvegarde", check=False).split()
            if out:
                xw.focus(int(out[-1]))
                xw.key("Return")
                break
            time.sleep(0.2)
        status = self.program.wait_end()
        if status != 0:
            xw.fail("the program ended with %s: %s" % (status, self.program.stderr().strip()[-400:]))

    def run(self):
        try:
            self.step("the demo project opens on the simulated bus", self.start)
            if self.failures:
                return
            self.step("a station that drops out and returns, on the live grid", self.drop_and_return)
            self.step("closing ends the program with status 0", self.end)
        finally:
            if self.program:
                self.program.stop()
                shutil.copy(self.program.err_path, os.path.join(self.outdir, "walk-faults-stderr.txt"))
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
