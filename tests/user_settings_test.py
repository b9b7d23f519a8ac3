#!/usr/bin/env python3
"""No test reads or writes the user's settings. A user who works with the
programs has the registry, the shared areas, the print folder and the data
folder named in the environment; with those set, tests run through CTest (as
./kov.sh test runs them, two at a time) and a test program started by hand
leave each of the user's files byte-identical, the user's shared areas
(held open as a running configurator holds them) untouched, and nothing new
under the user's folders or prefix. The tests run must pass as well.

Usage: user_settings_test.py BUILD_DIR
"""
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile

# The shared areas of the programs a test starts carry the test launcher's
# run tag, so what a killed program leaves goes with the run.
SHM_PREFIX = "kovtest.%s.%%s%%d." % os.environ.get("KOV_TEST_RUN", "0")

# Suites that use the registry, the shared areas and the print folder.
CTEST_REGEX = ("^exchange_kovdp_test\\.ExchangeLibrary$|^exchange_kovdp_test\\.ExchangeLibraryEnding$"
               "|^objects_spool_test\\.")
BY_HAND = ("exchange/exchange_tests", "--gtest_filter=ExchangeLibrary.OpenFromTheProjectFileReadsItOncePerOpen")
AREAS = {"ZAZIVURUV32": 400000, "ZOZADI32": 50000}
SHM = "/dev/shm"


def snapshot(folder):
    found = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            found[os.path.relpath(path, folder)] = None if os.path.isdir(path) else open(path, "rb").read()
    return found


def user_areas(prefix):
    return {n: open(os.path.join(SHM, n), "rb").read() for n in sorted(os.listdir(SHM)) if n.startswith(prefix)}


def main():
    build = os.path.abspath(sys.argv[1])
    if not os.path.isdir(SHM):
        print("no %s" % SHM)
        sys.exit(77)
    home = tempfile.mkdtemp(prefix="kov-user-")
    prefix = SHM_PREFIX % ("user", os.getpid())
    held = []
    try:
        user = dict(os.environ)
        user.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"),
                    KOV_REGISTRY_FILE=os.path.join(home, "config", "kovant", "registry"), KOV_SHM_PREFIX=prefix,
                    KOV_PRINT_DIR=os.path.join(home, "data", "kovant", "print"), KOV_PRINTER="pdf", KOV_CARD="sim")
        # The user's own project, current in the user's registry.
        r = subprocess.run([os.path.join(build, "bin", "mkdemo"), "--current", os.path.join(home, "projB")], env=user,
                           capture_output=True, encoding="utf-8", timeout=300)
        if r.returncode != 0 or not os.path.isfile(user["KOV_REGISTRY_FILE"]):
            print("FAIL: the user's project could not be made: %s" % r.stderr, file=sys.stderr)
            sys.exit(1)
        os.makedirs(user["KOV_PRINT_DIR"])
        with open(os.path.join(user["KOV_PRINT_DIR"], "Report.pdf"), "wb") as f:
            f.write(b"%PDF-1.4 the user's print\n")
        for name, size in AREAS.items():
            f = open(os.path.join(SHM, prefix + name), "w+b")
            f.write(bytes([0x5A]) * size)
            f.flush()
            fcntl.flock(f, fcntl.LOCK_SH)  # a user of the area, as the programs lock it
            held.append(f)
        files_before, areas_before = snapshot(home), user_areas(prefix)

        runs = [(["ctest", "-j2", "--output-on-failure", "-R", CTEST_REGEX], build),
                ([os.path.join(build, BY_HAND[0]), BY_HAND[1]], build)]
        for argv, cwd in runs:
            env = dict(user)
            env.pop("KOV_TEST", None)  # as the user's shell has it
            r = subprocess.run(argv, env=env, cwd=cwd, capture_output=True, encoding="utf-8", errors="replace",
                               timeout=1200)
            if r.returncode != 0:
                print("FAIL: %s ended with %d:\n%s%s" % (" ".join(argv), r.returncode, r.stdout[-3000:],
                                                         r.stderr[-2000:]), file=sys.stderr)
                sys.exit(1)

        files_after, areas_after = snapshot(home), user_areas(prefix)
        changed = sorted(set(files_before) ^ set(files_after) |
                         {k for k in files_before if k in files_after and files_before[k] != files_after[k]})
        if changed:
            print("FAIL: the tests changed the user's files: %s" % changed, file=sys.stderr)
            sys.exit(1)
        if areas_after != areas_before:
            print("FAIL: the tests changed the user's shared areas: %s" % sorted(
                set(areas_before) ^ set(areas_after) | {k for k in areas_before if areas_before[k] != areas_after.get(k)}),
                file=sys.stderr)
            sys.exit(1)
        print("the user's registry, shared areas, print folder and data folder are as they were")
    finally:
        for f in held:
            f.close()
        for name in AREAS:
            try:
                os.unlink(os.path.join(SHM, prefix + name))
            except OSError:
                pass
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
