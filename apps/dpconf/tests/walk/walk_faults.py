#!/usr/bin/env python3
"""The configurator's live grid on the demo project and a bus whose station 3
drops out for a while and comes back, on a virtual X server, driven only
through the pointer and the keys: station 3 shows "Ok", then "Error" with its
errors counted while it is silent, then "Ok" again once the master has
started it anew; closing ends the program with status 0.

Usage: walk_faults.py DPCONF MKDEMO OUTDIR   (exit 77 when xvfb-run, xdotool or xwd is missing)
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402
from configurator import TAB_CONFIG, TAB_LIVE, ConfiguratorWalk, demo_bus, live_cell  # noqa: E402

# Station 3 answers its first 30 frames, then nothing until 25 s after the
# bus's first frame.
BUS = demo_bus(station3="inputs invert\nsilent after 30 frames until 25000")

# The last rows of station 2 (2 inputs, 2 outputs) and station 3 (4 and 4),
# where their status and error count are shown.
STATION2_LAST, STATION3_LAST = 4, 12
STATUS, ERRORS = 3, 4


class Walk(ConfiguratorWalk):
    name = "walk-faults"

    def __init__(self, dpconf, mkdemo, outdir):
        super().__init__(dpconf, outdir, mkdemo, bus=BUS)

    def steps(self):
        return [
            xw.Step("the demo project opens on the simulated bus", self.demo_opens, needed=True),
            xw.Step("a station that drops out and returns, on the live grid", self.drop_and_return),
            xw.Step("closing ends the program with status 0", self.close_with_status_0),
        ]

    def station3_shows_ok(self):
        """True when station 3's status cell shows what station 2's "Ok" shows."""
        pic = xw.grab(self.main)
        ok = pic.region(live_cell(STATUS, STATION2_LAST))
        return xw.dark_pixels(pic, live_cell(STATUS, STATION2_LAST)) > 0 and \
            pic.region(live_cell(STATUS, STATION3_LAST)) == ok

    def station3_shows_error(self):
        pic = xw.grab(self.main)
        return xw.dark_pixels(pic, live_cell(STATUS, STATION3_LAST)) > 0 and not \
            pic.region(live_cell(STATUS, STATION3_LAST)) == pic.region(live_cell(STATUS, STATION2_LAST))

    # ---- steps ----------------------------------------------------------------

    def drop_and_return(self):
        self.click(TAB_LIVE)
        xw.key("F1")
        xw.wait_until("station 3 to show Ok", self.station3_shows_ok, timeout=max(xw.TIMEOUT, 60))
        xw.wait_until("station 3 to show Error while it is silent", self.station3_shows_error,
                      timeout=max(xw.TIMEOUT, 60))
        if xw.dark_pixels(xw.grab(self.main), live_cell(ERRORS, STATION3_LAST)) == 0:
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
        self.click(TAB_CONFIG)


if __name__ == "__main__":
    xw.main(Walk)
