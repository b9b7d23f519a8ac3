#!/usr/bin/env python3
"""The configurator's job as a commissioning engineer does it, on a virtual
X server: a fresh registry and the simulated bus, driven only through the
pointer and the keys, each step checked by what the screen shows and by the
files the program writes.

Usage: walk.py DPCONF MKDEMO GSDFILE OUTDIR   (exit 77 when xvfb-run, xdotool or xwd is missing)
"""
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402

MAIN = "Configurateur Profibus PCIexpress"
PROJECTS = "Projet En Cours"

# Controls by their place in their form's client area (left, top, right, bottom).
EPROJET = {
    "list": (271, 28, 431, 281),
    "name": (506, 47, 719, 68),
    "folder": (506, 73, 719, 94),
    "browse": (726, 74, 750, 95),
    "ok": (658, 277, 755, 302),
    "create": (524, 105, 700, 128),
}


class Walk:
    def __init__(self, dpconf, mkdemo, gsd, outdir):
        self.dpconf, self.mkdemo, self.gsd, self.outdir = dpconf, mkdemo, gsd, outdir
        self.home = xw.temp_home()
        self.snapshots = os.path.join(self.home, "snapshots")
        os.makedirs(self.snapshots)
        self.project = os.path.join(self.home, "projects", "Walk")
        self.env = xw.fresh_env(self.home, KOV_FORM_SNAPSHOTS=self.snapshots)
        self.program = None
        self.failures = []

    def step(self, name, fn, expect_fail=False):
        started = time.time()
        try:
            fn()
        except xw.WalkFailure as e:
            if expect_fail:
                print("XFAIL %s: %s" % (name, e))
                return
            self.failures.append(name)
            print("FAIL %s: %s" % (name, e))
            raise
        print("ok   %s (%.1f s)" % (name, time.time() - started))

    # ---- steps ------------------------------------------------------------

    def start_without_project(self):
        self.program = xw.Program([self.dpconf], self.env, self.home)
        self.projects = xw.find_window(PROJECTS, program=self.program)

    def run(self):
        try:
            self.step("start on a fresh registry shows the project screen", self.start_without_project)
        finally:
            if self.program:
                self.program.stop()
                shutil.copy(self.program.err_path, os.path.join(self.outdir, "walk-stderr.txt"))
            shutil.rmtree(self.home, ignore_errors=True)


def main():
    args = xw.reexec_under_xvfb()
    try:
        Walk(*args).run()
    except xw.WalkFailure:
        sys.exit(1)


if __name__ == "__main__":
    main()
