#!/usr/bin/env python3
"""The layering check on a small tree of its own: rooms inside a room are
ordered by their own folder's order, and a folder without one adds none.

Usage: test_layers.py
"""
import os
import sys
import tempfile

sys.dont_write_bytecode = True  # leaves nothing in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layers  # noqa: E402

layers.ROOMS = {
    "lib": [["core"], ["families"]],
    "lib/families": [["services"], ["basic"], ["left", "right"], ["top"]],
}

# (file, the file it includes, whether that points up)
CASES = [
    ("lib/families/basic/a.h", "lib/families/services/s.h", False),
    ("lib/families/services/s.h", "lib/families/basic/a.h", True),
    ("lib/families/basic/a.h", "lib/families/top/t.h", True),
    ("lib/families/left/l.h", "lib/families/right/r.h", True),  # rooms side by side
    ("lib/families/top/t.h", "lib/families/left/l.h", False),
    ("lib/families/basic/a.h", "lib/families/basic/b.h", False),
    # a folder below a room, with no order of its own
    ("lib/families/basic/x/a.h", "lib/families/basic/y/b.h", False),
    ("lib/families/services/x/s.h", "lib/families/basic/y/b.h", True),
    # the outer rooms keep their order
    ("lib/core/c.h", "lib/families/basic/a.h", True),
    ("lib/families/top/t.h", "lib/core/c.h", False),
    # a file beside the inner rooms stands in no order with them
    ("lib/families/f.h", "lib/families/top/t.h", False),
    ("lib/families/top/t.h", "lib/families/f.h", False),
]


def main():
    failures = 0
    for src, dst, up in CASES:
        if layers.upward(src, dst) != up:
            failures += 1
            print(f"FAIL {src} -> {dst}: expected {'upward' if up else 'not upward'}")
    # The whole check on a tree: exit status and the lines it prints.
    with tempfile.TemporaryDirectory() as root:
        def write(path, include=None):
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(f'#include "{include}"\n' if include else "")
        layers.TOP = [["lib"]]
        write("lib/families/services/s.h")
        write("lib/families/top/t.h", "lib/families/services/s.h")
        if layers.main(["layers.py", root]) != 0:
            failures += 1
            print("FAIL a downward tree is refused")
        write("lib/families/services/s.h", "lib/families/top/t.h")
        if layers.main(["layers.py", root]) != 1:
            failures += 1
            print("FAIL an upward include between inner rooms passes")
    print(f"{len(CASES)} cases, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
