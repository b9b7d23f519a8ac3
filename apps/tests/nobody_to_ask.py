#!/usr/bin/env python3
"""A program run where nobody can answer it (qrun, no display): a colour it
asks the person to choose (GETPALETTECOLOR) is cancelled, as closing the
dialog would, never answered OK with the colour it opened on.

Usage: nobody_to_ask.py BIN_DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402

CHOOSER = ("PROGRAM C; VAR COLOUR : INTEGER; CHOSEN : BOOLEAN;\n"
           "BEGIN\n  COLOUR := 4242;\n  CHOSEN := GETPALETTECOLOR(COLOUR);\nEND.\n")


def test(user):
    folder = os.path.join(user.home, "chooser")
    os.makedirs(folder)
    with open(os.path.join(folder, "C.pas"), "w") as f:
        f.write(CHOOSER)
    code, out, err = user.run(["qpc", "C.pas"], folder)
    user.check(code == 0, "qpc C.pas: exit %d, %s" % (code, err))
    code, out, err = user.run(["qrun", "C.QPU"], folder)
    user.check(code == 0, "qrun C.QPU: exit %d, %s" % (code, err))
    user.check("CHOSEN=FALSE" in out.split("\n"), "GETPALETTECOLOR with nobody to choose: %r" % out)
    user.check("COLOUR=4242" in out.split("\n"), "the colour changed: %r" % out)


if __name__ == "__main__":
    programs.main("nobody", test, "a colour nobody can choose is cancelled")
