#!/usr/bin/env python3
"""The benchmarks say a setting they cannot use, as the README promises: a
KOV_PPC386 that names no program is said on its standard error, and the
benchmark goes on without it. Skipped (77) where Free Pascal is missing,
for the benchmarks then never look for ppc386.

Usage: settings_said.py BENCH_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile


# Each benchmark that looks for ppc386, run on one case.
BENCHES = (("builtin_speed_bench", "LENGTH"), ("process_cost_bench", "BM_QpcStartAgainstPpc386"))


def main():
    if not shutil.which("fpc"):
        print("no Free Pascal here: the benchmarks look for no ppc386")
        return 77
    failed = False
    for name, case in BENCHES:
        # A name that is no file, and a program that runs but is no i386 compiler.
        for setting, why in (("nowhere/ppc386", "no such file"),
                             ("/bin/true", "not Free Pascal's i386 compiler: -iTP does not answer i386")):
            folder = tempfile.mkdtemp(prefix="kov-bench-settings.")
            try:
                value = os.path.join(folder, setting)
                env = dict(os.environ, TMPDIR=folder, KOV_TEST="1", KOV_PPC386=value)
                p = subprocess.run([os.path.join(sys.argv[1], name), "--benchmark_min_time=0.001",
                                    "--benchmark_filter=" + case], env=env, capture_output=True, text=True, timeout=500)
            finally:
                shutil.rmtree(folder, ignore_errors=True)
            said = '%s: KOV_PPC386="%s" is not used (%s)' % (name, value, why)
            if p.returncode != 0 or said not in p.stderr:
                print("%s: exit %d; standard error:\n%s" % (name, p.returncode, p.stderr[-2000:]))
                print("wanted: " + said)
                failed = True
            else:
                print("%s said: %s" % (name, next(l for l in p.stderr.splitlines() if said in l)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
