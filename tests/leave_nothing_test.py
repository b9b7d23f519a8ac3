#!/usr/bin/env python3
"""Tests leave nothing behind and write nothing under the user's folders.

The suites that start the most around them (the browser program, GStreamer,
a printer with its D-Bus daemon, units killed by the engine, a killed card
holder, the folder lists) run through CTest as a user runs them: HOME names a
folder of the user's, and TMPDIR an empty folder at least 12 levels deep.
Afterwards the home is as it was, TMPDIR is empty again and /dev/shm holds no new area
that no living program holds (areas of programs still running elsewhere come
and go). A test program started by hand is checked the same way, and so is a
test that CTest kills at its time limit (the next test run cleans up after
it).

Usage: leave_nothing_test.py BUILD_DIR
"""
import fcntl
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SUITES = ("^scriptlib_browser_x11$|^scriptlib_browser_keys_x11$"
          "|^scriptlib_media_builtins_test\\.MediaOutsideTheConfigurator$"
          "|^platform_printer_test\\.PrinterCups$|^platform_printer_test\\.PrinterScheduler$"
          "|^scriptlib_rtengine_test\\.MisbehavingUnits$|^exchange_kovdp_test\\.ExchangeLibraryCard$"
          "|^runtime_screenapi_folders_test\\.Folders$")
BY_HAND = ("scriptlib/scriptlib_tests", "--gtest_filter=MediaOutsideTheConfigurator.*")
SHM = "/dev/shm"
LAUNCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cmake", "kov_test_run.py")
TMP_PARTS = 12

# A test that leaves an area it holds and a file in its temporary folder,
# then waits to be killed. The file names the area: once the test is killed,
# any launcher that starts elsewhere may remove the area before it is looked
# for, while the file stays until the next launcher of this folder.
KILLED = """
import fcntl, os, time
name = "kovtest.%s.%d.killed" % (os.environ["KOV_TEST_RUN"], os.getpid())
area = open("/dev/shm/" + name, "w")
fcntl.flock(area, fcntl.LOCK_SH)
with open(os.path.join(os.environ["TMPDIR"], "left"), "w") as f:
    f.write(name)
time.sleep(600)
"""


def snapshot(folder):
    found = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            found[os.path.relpath(path, folder)] = None if os.path.isdir(path) or os.path.islink(path) \
                else open(path, "rb").read()
    return found


def areas():
    return set(os.listdir(SHM)) if os.path.isdir(SHM) else set()


def unheld(names):
    """The test areas among names that no living program holds (each user
    holds a shared lock on its area while it has it open)."""
    found = set()
    for name in names:
        if not name.startswith("kovtest."):
            continue
        try:
            with open(os.path.join(SHM, name), "rb") as f:
                fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
                found.add(name)
        except OSError:
            pass
    return found


def left_areas(before):
    # A program elsewhere may just have made its area and not yet locked it.
    first = unheld(areas() - before)
    if first:
        time.sleep(2)
    return first & unheld(areas() - before)


def killed_by_time_limit(env, tmp, failures):
    """A test CTest kills at its time limit (with its whole process tree, by
    SIGKILL) leaves its folder and areas; the next test run removes them.
    Its limit leaves room for a loaded machine to start it."""
    ctest_dir = tempfile.mkdtemp(prefix="ct.", dir=os.path.dirname(env["HOME"]))
    try:
        with open(os.path.join(ctest_dir, "CTestTestfile.cmake"), "w") as f:
            f.write("add_test(killed [==[python3]==] [==[%s]==] [==[python3]==] [==[-c]==] [==[%s]==])\n"
                    "set_tests_properties(killed PROPERTIES TIMEOUT 20)\n" % (LAUNCHER, KILLED))
        r = subprocess.run(["ctest", "--test-dir", ctest_dir], env=env, capture_output=True, encoding="utf-8",
                           errors="replace", timeout=300)
        mine = set()
        for root, _dirs, files in os.walk(tmp):
            if "left" in files:
                with open(os.path.join(root, "left")) as f:
                    mine.add(f.read())
        mine = {n for n in mine if re.fullmatch(r"kovtest\.[\d-]+\.\d+\.killed", n)}
        if "Timeout" not in r.stdout or not mine:
            failures.append("the test to be killed did not run to its time limit with a file naming its area:\n%s%s"
                            % (r.stdout[-2000:], r.stderr[-1000:]))
            return
        r = subprocess.run(["python3", LAUNCHER, "true"], env=env, capture_output=True, encoding="utf-8",
                           errors="replace", timeout=300)
        left = os.listdir(tmp)
        if r.returncode != 0 or left or mine & areas():
            failures.append("after a test killed at its time limit, the next test left in TMPDIR %s and in %s %s (%s)"
                            % (sorted(left), SHM, sorted(mine & areas()), r.stderr[-1000:]))
    finally:
        shutil.rmtree(ctest_dir, ignore_errors=True)
        for name in os.listdir(tmp):
            shutil.rmtree(os.path.join(tmp, name), ignore_errors=True)
        for name in areas():
            if name.endswith(".killed") and name.startswith("kovtest."):
                try:
                    os.unlink(os.path.join(SHM, name))
                except OSError:
                    pass


def main():
    build = os.path.abspath(sys.argv[1])
    # Short names: sockets made under TMPDIR must stay within their length.
    user = tempfile.mkdtemp(prefix="kl.")
    failures = []
    try:
        home = os.path.join(user, "home")
        tmp = os.path.join(user, "tmp")
        while len(tmp.strip("/").split("/")) < TMP_PARTS:
            tmp = os.path.join(tmp, "d")
        os.makedirs(os.path.join(home, ".cache"))
        os.makedirs(tmp)
        with open(os.path.join(home, ".profile"), "w") as f:
            f.write("# the user's own\n")
        env = dict(os.environ, HOME=home, TMPDIR=tmp)
        for key in ("KOV_TEST", "KOV_TEST_RUN", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME",
                    "XDG_CONFIG_HOME"):
            env.pop(key, None)  # as the user's shell has them
        runs = [(["ctest", "-j4", "--output-on-failure", "-R", SUITES], build),
                ([os.path.join(build, BY_HAND[0]), BY_HAND[1]], build)]
        for argv, cwd in runs:
            home_before, shm_before = snapshot(home), areas()
            r = subprocess.run(argv, env=env, cwd=cwd, capture_output=True, encoding="utf-8", errors="replace",
                               timeout=1500)
            what = " ".join(argv[:1] + argv[-1:])
            if r.returncode != 0:
                failures.append("%s ended with %d:\n%s%s" % (what, r.returncode, r.stdout[-4000:], r.stderr[-2000:]))
                continue
            home_after = snapshot(home)
            changed = sorted(set(home_before) ^ set(home_after) |
                             {k for k in home_before if k in home_after and home_before[k] != home_after[k]})
            if changed:
                failures.append("%s wrote in the user's home: %s" % (what, changed[:20]))
            left = os.listdir(tmp)
            if left:
                failures.append("%s left in TMPDIR: %s" % (what, sorted(left)))
                for name in left:
                    shutil.rmtree(os.path.join(tmp, name), ignore_errors=True)
            new_areas = left_areas(shm_before)
            if new_areas:
                failures.append("%s left in %s: %s" % (what, SHM, sorted(new_areas)))
        killed_by_time_limit(env, tmp, failures)
    finally:
        shutil.rmtree(user, ignore_errors=True)
    for f in failures:
        print("FAIL: " + f, file=sys.stderr)
    if failures:
        return 1
    print("the user's home is as it was; TMPDIR and %s hold what they held" % SHM)
    return 0


if __name__ == "__main__":
    sys.exit(main())
