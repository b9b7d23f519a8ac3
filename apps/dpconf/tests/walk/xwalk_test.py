#!/usr/bin/env python3
"""The walks' runner without a display: every step runs and is told, a
failed step fails the walk at its end, a failed needed step ends the walk
there, a step known to fail does not fail it, and the walk's programs are
stopped with their error output kept for the sanitized run while its home
goes. A runner that lost a failure would let every walk pass.

Usage: xwalk_test.py
"""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # leaves nothing in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwalk as xw  # noqa: E402


def failing():
    xw.fail("as it should")


class Walk(xw.Walk):
    name = "walk-runner"

    def __init__(self, outdir, steps):
        super().__init__(outdir)
        self.listed, self.ran = steps, []

    def steps(self):
        return [xw.Step(name, lambda name=name, fn=fn: (self.ran.append(name), fn()), *more)
                for name, fn, *more in self.listed]


class Runner(unittest.TestCase):
    def setUp(self):
        os.environ.pop("DISPLAY", None)  # no picture of a screen is taken
        os.environ.pop("KOV_WALK_KEEP", None)
        self.outdir = tempfile.TemporaryDirectory(prefix="kov-walk-runner-")
        self.addCleanup(self.outdir.cleanup)

    def run_walk(self, steps):
        """The walk's failure (None when it passed), what it printed, and the walk."""
        walk = Walk(self.outdir.name, steps)
        said = io.StringIO()
        failure = None
        with contextlib.redirect_stdout(said):
            try:
                walk.run()
            except xw.WalkFailure as e:
                failure = str(e)
        self.assertFalse(os.path.exists(walk.home), "the walk's home is left")
        return failure, said.getvalue(), walk

    def test_steps_pass_and_fail(self):
        # (steps: name, what it does, needed, known to fail), the steps run,
        # the walk's failure, lines it must print
        cases = [
            ([("a", lambda: None), ("b", lambda: None)], ["a", "b"], None, ["ok   a", "ok   b"]),
            ([("a", failing), ("b", lambda: None)], ["a", "b"], "1 step(s) failed: a", ["FAIL a: as it should"]),
            ([("a", failing), ("b", failing)], ["a", "b"], "2 step(s) failed: a; b", ["FAIL b"]),
            ([("a", failing, True), ("b", lambda: None)], ["a"], "1 step(s) failed: a", ["FAIL a"]),
            ([("a", lambda: None, True), ("b", failing)], ["a", "b"], "1 step(s) failed: b", ["ok   a"]),
            ([("a", failing, True, True), ("b", lambda: None)], ["a", "b"], None, ["XFAIL a: as it should"]),
            ([("a", lambda: None, False, True)], ["a"], None, ["XPASS a"]),
        ]
        for steps, ran, failure, lines in cases:
            with self.subTest(steps=[s[0] for s in steps]):
                got, said, walk = self.run_walk(steps)
                self.assertEqual(walk.ran, ran)
                self.assertEqual(got, failure)
                for line in lines:
                    self.assertIn(line, said)

    def test_programs_stopped_and_their_error_output_kept(self):
        programs = []

        def start(words):
            def fn():
                program = walk.start_program(["sh", "-c", "echo %s >&2; exec sleep 60" % words], os.environ)
                programs.append(program)
                xw.wait_until("its words", lambda: words in xw.read_text(program.err_path), timeout=10)
            return fn
        walk = Walk(self.outdir.name, [])
        walk.listed = [("one ended by the walk", lambda: (start("first")(), walk.stop_program(programs[0]))),
                       ("one left running", start("second")), ("a failure", failing)]
        with contextlib.redirect_stdout(io.StringIO()):
            with self.assertRaises(xw.WalkFailure):
                walk.run()
        self.assertEqual([p.running() for p in programs], [False, False])
        self.assertFalse(os.path.exists(walk.home))
        with open(os.path.join(self.outdir.name, "walk-runner-stderr.txt")) as f:
            self.assertEqual(f.read(), "first\nsecond\n")

    def test_a_missing_tool_skips_the_walk(self):
        with contextlib.redirect_stdout(io.StringIO()) as said:
            with self.assertRaises(SystemExit) as end:
                xw.main(Walk, tools=("kov-no-such-tool",))
        self.assertEqual(end.exception.code, xw.SKIP)
        self.assertIn("kov-no-such-tool missing", said.getvalue())


if __name__ == "__main__":
    unittest.main()
