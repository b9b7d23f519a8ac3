#!/usr/bin/env python3
"""Every setting of the README's table of the programs' settings is kept
from the tests as the KOV_TEST row says: taken out of each test's
environment (cmake/KovUserSettings.cmake, DISPLAY by
cmake/KovTestEnvironment.cmake), or one the launcher gives each test
itself. A setting added to the table without either would let a user's
value reach the tests.

Usage: test_settings_test.py SOURCE_DIR
"""
import os
import re
import sys

# Given to each test by the test runner or the launcher, not taken out.
GIVEN = {"KOV_TEST", "XDG_RUNTIME_DIR"}


def main():
    source = sys.argv[1]
    readme = open(os.path.join(source, "README.md"), encoding="utf-8").read()
    table = readme.split("Environment variables read by the programs:", 1)[1].split("\n## ", 1)[0]
    documented = set()
    for line in table.splitlines():
        m = re.match(r"\| ([^|]+) \|", line)
        if m:
            documented |= set(re.findall(r"`([A-Z][A-Z0-9_]+)(?:=[^`]*)?`", m.group(1)))
    settings = open(os.path.join(source, "cmake", "KovUserSettings.cmake")).read()
    listed = set(re.search(r"set\(kov_user_settings\s+([^)]*)\)", settings).group(1).split())
    environment = open(os.path.join(source, "cmake", "KovTestEnvironment.cmake")).read()
    unset = set(re.findall(r"unset\(ENV\{([A-Z0-9_]+)\}\)", environment))
    left = sorted(documented - listed - unset - GIVEN)
    if len(documented) < 20 or left:
        print("FAIL: settings of the README's table that reach the tests: %s (of %d found)" % (left, len(documented)),
              file=sys.stderr)
        return 1
    print("the %d settings of the table are kept from the tests" % len(documented))
    return 0


if __name__ == "__main__":
    sys.exit(main())
