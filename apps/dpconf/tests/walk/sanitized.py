#!/usr/bin/env python3
"""Runs a walk against a sanitized program and fails on every report the
program wrote, also one that did not end it or came after the walk's last
step.

Usage: sanitized.py STDERR_COPY COMMAND...   (STDERR_COPY: where the walk
copies the program's error output; the walk's own exit code otherwise)
"""
import os
import subprocess
import sys

REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")


def main():
    copy, walk = sys.argv[1], sys.argv[2:]
    if os.path.exists(copy):
        os.remove(copy)  # a report from an earlier run is no report of this one
    code = subprocess.run(walk).returncode
    try:
        with open(copy, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return code
    found = [line for line in text.splitlines() if any(r in line for r in REPORTS)]
    if found:
        print("the sanitized program reported (%s):" % copy)
        print(text[text.find(found[0]):][:4000])
        return 1
    return code


if __name__ == "__main__":
    sys.exit(main())
