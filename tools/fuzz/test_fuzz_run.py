#!/usr/bin/env python3
"""The fuzz runner itself, with stand-in drivers: it keeps to the time asked
even when a batch is slow, keeps an input that hangs when the time runs out,
removes what a crashed driver left in its temporary folder, and "kov.sh fuzz"
with no driver named runs every driver of the build and ends with 0 when
nothing was kept.

Usage: test_fuzz_run.py BUILD_DIR SANITIZED(0|1)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, "fuzz_run.py")
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def driver(folder, body):
    path = os.path.join(folder, "driver")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, 0o755)
    return path


def fuzz(drv, seeds, tmp, *args):
    env = dict(os.environ, TMPDIR=tmp)
    started = time.monotonic()
    p = subprocess.run([sys.executable, "-S", RUNNER, drv, seeds, "--keep", os.path.join(seeds, "..", "kept")]
                       + list(args), env=env, capture_output=True, text=True)
    return p, time.monotonic() - started


def runner_cases():
    with tempfile.TemporaryDirectory() as top:
        seeds = os.path.join(top, "seeds")
        os.mkdir(seeds)
        with open(os.path.join(seeds, "a"), "wb") as f:
            f.write(b"seed")
        tmp = os.path.join(top, "tmp")
        os.mkdir(tmp)

        # Half a second an input: a batch of 100 would take 50 s. Like every
        # driver built on the common main, it tells which input it is on.
        slow = driver(top, "for f in \"$@\"; do echo \"$f\" >>\"$KOV_FUZZ_PROGRESS\"; sleep 0.5; done\n")
        p, took = fuzz(slow, seeds, tmp, "--seconds", "3", "--batch", "100")
        check(p.returncode == 0, "a slow driver ends with 0: " + p.stderr[-300:])
        check(took < 3 + 4, "3 s asked of a slow driver took %.1f s" % took)

        # A process costs 0.2 s and the 38th input of the batch crashes it:
        # it is found by halves, not by 64 runs of one input.
        # Counted in starts, not seconds, so a loaded machine does not matter.
        starts = os.path.join(top, "starts")
        picky = driver(top, "echo >>'%s'\nsleep 0.2\nfor f in \"$@\"; do case $f in */in37) exit 1;; esac; done\n"
                       "exit 0\n" % starts)
        p, took = fuzz(picky, seeds, tmp, "--inputs", "63", "--batch", "64")
        kept = os.path.join(seeds, "..", "kept")
        check(p.returncode == 1 and len(os.listdir(kept)) == 1, "the crashing input alone is kept: " + p.stdout)
        runs = len(open(starts).read().splitlines()) if os.path.exists(starts) else 0
        check(0 < runs <= 16, "a finding among 64 inputs took %d starts of the driver (%.1f s)" % (runs, took))
        shutil.rmtree(kept, ignore_errors=True)

        # The 8th input of the first batch never ends, and the time asked
        # ends while the batch hangs on it: the batch is searched all the
        # same, and the input kept. A driver that tells its progress names
        # the input; one that does not has its batch searched by halves.
        for name, report in (("reported", "echo \"$f\" >>\"$KOV_FUZZ_PROGRESS\"; "), ("unreported", "")):
            loops = driver(top, "for f in \"$@\"; do %scase $f in */in7) while :; do sleep 1; done;; esac;"
                                " sleep 0.05; done\n" % report)
            p, took = fuzz(loops, seeds, tmp, "--seconds", "1", "--batch", "10", "--time-limit", "0.2")
            kept = os.path.join(seeds, "..", "kept")
            found = os.listdir(kept) if os.path.isdir(kept) else []
            check(p.returncode == 1 and len(found) == 1 and "1 kept" in p.stdout,
                  "%s: the input that hung when the time ran out is kept: %s" % (name, p.stdout + p.stderr[-300:]))
            check(took < 30, "%s: the cut batch was searched in %.1f s" % (name, took))
            shutil.rmtree(kept, ignore_errors=True)

        # A driver that makes its folder in TMPDIR and dies before removing it.
        dies = driver(top, "mktemp -d \"${TMPDIR:-/tmp}/kovfuzz.XXXXXX\" >/dev/null\nkill -9 $$\n")
        p, _ = fuzz(dies, seeds, tmp, "--inputs", "3", "--batch", "2")
        check(p.returncode == 1, "a crashing driver's inputs are kept")
        check(os.listdir(tmp) == [], "nothing left in the temporary folder: %s" % os.listdir(tmp))


def every_driver(build, sanitized):
    source = os.path.dirname(os.path.dirname(HERE))
    env = dict(os.environ, KOV_BUILD_DIR=build, KOV_SANITIZE=sanitized, KOV_FUZZ_SECONDS="0.5", KOV_FUZZ_SEED="1")
    p = subprocess.run([os.path.join(source, "kov.sh"), "fuzz"], env=env, capture_output=True, text=True,
                       cwd=source)
    drivers = sorted(n[len("fuzz_"):] for n in os.listdir(os.path.join(build, "tools", "fuzz"))
                     if n.startswith("fuzz_") and os.access(os.path.join(build, "tools", "fuzz", n), os.X_OK)
                     and not os.path.isdir(os.path.join(build, "tools", "fuzz", n)))
    ran = sorted(line.split(":")[0][len("fuzz_"):] for line in p.stdout.splitlines() if line.startswith("fuzz_"))
    check(drivers != [] and ran == drivers, "every driver ran: missing %s" % sorted(set(drivers) - set(ran)))
    check(p.returncode == 0, "kov.sh fuzz ends with 0: " + (p.stdout + p.stderr)[-600:])


def main():
    runner_cases()
    every_driver(sys.argv[1], sys.argv[2])
    if failures:
        sys.exit(1)


if __name__ == "__main__":
    main()
