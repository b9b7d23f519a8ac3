#!/usr/bin/env python3
"""The layering check on small trees: which includes and rooms it refuses."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layers  # noqa: E402

# (file that includes, file included or None, refused)
CASES = [
    ("objects/trends/t.cpp", "objects/reports/r.h", True),      # a room above
    ("objects/reports/r.cpp", "objects/trends/t.h", False),
    ("objects/bars/b.cpp", "objects/grid/g.h", True),           # a room beside
    ("objects/trends/t.cpp", "objects/common/c.h", False),
    ("objects/trends/t.cpp", "objects/registration.h", True),   # the folder's own files sit on top
    ("objects/registration.cpp", "objects/trends/t.h", False),
    ("profibus/sim/s.cpp", "profibus/bus/b.h", True),
    ("apps/qpc/main.cpp", "apps/dpconf/c.h", True),             # programs side by side
    ("runtime/stores/s.cpp", "objects/common/c.h", True),       # a top folder above
    ("objects/newroom/n.cpp", None, True),                      # a room without a place
]


def check(src, dst):
    with tempfile.TemporaryDirectory() as root:
        for path in filter(None, (src, dst)):
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(f'#include "{dst}"\n' if path == src and dst else "\n")
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = layers.main(["layers.py", root])
        return code, out.getvalue()


class Layering(unittest.TestCase):
    def test_refuses_includes_that_do_not_point_down_and_rooms_without_a_place(self):
        for src, dst, refused in CASES:
            with self.subTest(src=src, dst=dst):
                code, out = check(src, dst)
                self.assertEqual(code, 1 if refused else 0, out)
                if refused:
                    self.assertIn(src if dst else os.path.dirname(src), out)


if __name__ == "__main__":
    unittest.main()
