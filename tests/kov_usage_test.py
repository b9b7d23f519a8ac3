#!/usr/bin/env python3
"""kov.sh's own command line: --help (or -h, help) prints its commands on the
standard output and ends with 0, doing nothing else; a command it does not
know is answered with what is wrong and the usage, and exit status 64, as
the programs answer.

Usage: kov_usage_test.py SOURCE_DIR
"""
import os
import subprocess
import sys


def main():
    script = os.path.join(sys.argv[1], "kov.sh")
    failures = []
    for argv, status, says in ((["--help"], 0, None), (["-h"], 0, None), (["help"], 0, None),
                               (["nonsense"], 64, "unknown command: nonsense")):
        r = subprocess.run(["bash", script] + argv, capture_output=True, encoding="utf-8", timeout=60)
        shown = r.stdout if status == 0 else r.stderr
        ok = (r.returncode == status and shown.startswith(("== " + says + "\n" if says else "") + "usage: ./kov.sh")
              and "\n  test [ARG...]" in shown and (status != 0 or r.stderr == ""))
        if not ok:
            failures.append("kov.sh %s: exit %d, %r %r" % (" ".join(argv), r.returncode, r.stdout, r.stderr))
    for f in failures:
        print("FAIL: " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
