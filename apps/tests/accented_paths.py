#!/usr/bin/env python3
"""Folders whose names have letters outside ASCII, typed as a Linux user's
terminal gives them (UTF-8): mkdemo makes the folder it is given, qpc and
qrun find the files in it, rtengine runs the project named on its command
line, relative or whole, and the one the registry names. Messages name the
folder as it was typed.

Usage: accented_paths.py BIN_DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402


def test(user):
    home, check = user.home, user.check
    work = os.path.join(home, "Vieux Projet é")
    os.makedirs(work)

    demo = os.path.join(work, "démo")
    code, out, err = user.run(["mkdemo", demo, "--current"], home)
    check(code == 0 and os.path.isfile(os.path.join(demo, "DPCONF.DP")) and
          "MVARGLOB.QPU" in [n.upper() for n in os.listdir(demo)],
          "mkdemo %s --current: exit %d, %s" % (demo, code, err))
    check(sorted(os.listdir(work)) == ["démo"], "mkdemo made %s" % os.listdir(work))
    # A relative folder is made where it was typed.
    code, out, err = user.run(["mkdemo", "deuxième"], work)
    check(code == 0 and os.path.isfile(os.path.join(work, "deuxième", "DPCONF.DP")),
          "mkdemo deuxième: exit %d, %s %s" % (code, err, os.listdir(work)))
    code, out, err = user.run(["mkdemo", demo], home)
    check(code == 1 and "mkdemo: " + demo + " exists already" in err, "mkdemo on an existing folder: %r" % err)

    os.makedirs(demo, exist_ok=True)  # the other programs are checked all the same
    user.write_program(demo)
    code, out, err = user.run(["qpc", os.path.join(demo, "P.pas")], home)
    check(code == 0 and os.path.isfile(os.path.join(demo, "P.QPU")), "qpc: exit %d, %s" % (code, err))
    code, out, err = user.run(["qrun", os.path.join(demo, "P.QPU")], home)
    check(code == 0 and "N=42" in out, "qrun: exit %d, %r %s" % (code, out, err))
    code, out, err = user.run(["qrun", os.path.join(demo, "none.QPU")], home)
    check(code == 1 and "démo" in err, "qrun of a missing unit names the folder as typed: %r" % err)

    for cwd, folder in ((home, demo), (work, "démo"), (work, "DÉMO")):
        code, out, err = user.run(["rtengine", folder, "--cycles", "2"], cwd)
        check(code == 0, "rtengine %s: exit %d, %s" % (folder, code, err))
    code, out, err = user.run(["rtengine", "--cycles=2"], home)
    check(code == 0 and "the current project, " + demo in err,
          "rtengine on the registry's current project: exit %d, %s" % (code, err))
    code, out, err = user.run(["rtengine", os.path.join(work, "deuxième"), "--cycles", "1"], home)
    check(code == 1 and os.path.join(work, "deuxième") + "/Serveur.cfg not found" in err,
          "rtengine without a unit list: exit %d, %s" % (code, err))


if __name__ == "__main__":
    programs.main("accents", test, "accented folders reach the same files from every program", LC_ALL="C.UTF-8")
