#!/usr/bin/env python3
"""Folders whose names have letters outside ASCII, typed as a Linux user's
terminal gives them (UTF-8): mkdemo makes the folder it is given, qpc and
qrun find the files in it, rtengine runs the project named on its command
line, relative or whole, and the one the registry names. Messages name the
folder as it was typed.

Usage: accented_paths.py BIN_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 120  # seconds; the programs may run under emulation
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


def run(bin_dir, argv, env, cwd):
    r = subprocess.run([os.path.join(bin_dir, argv[0])] + argv[1:], env=env, cwd=cwd, capture_output=True,
                       encoding="utf-8", errors="replace", timeout=TIMEOUT)
    return r.returncode, r.stdout, r.stderr


def main():
    bin_dir = sys.argv[1]
    home = tempfile.mkdtemp(prefix="kov-accents-")
    try:
        env = dict(os.environ)
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"),
                   KOV_CARD="sim", KOV_SHM_PREFIX="kovaccents%d." % os.getpid(), LC_ALL="C.UTF-8")
        env.pop("DISPLAY", None)
        work = os.path.join(home, "Vieux Projet é")
        os.makedirs(work)

        demo = os.path.join(work, "démo")
        code, out, err = run(bin_dir, ["mkdemo", demo, "--current"], env, home)
        check(code == 0 and os.path.isfile(os.path.join(demo, "DPCONF.DP")) and
              "MVARGLOB.QPU" in [n.upper() for n in os.listdir(demo)],
              "mkdemo %s --current: exit %d, %s" % (demo, code, err))
        check(sorted(os.listdir(work)) == ["démo"], "mkdemo made %s" % os.listdir(work))
        # A relative folder is made where it was typed.
        code, out, err = run(bin_dir, ["mkdemo", "deuxième"], env, work)
        check(code == 0 and os.path.isfile(os.path.join(work, "deuxième", "DPCONF.DP")),
              "mkdemo deuxième: exit %d, %s %s" % (code, err, os.listdir(work)))
        code, out, err = run(bin_dir, ["mkdemo", demo], env, home)
        check(code == 1 and "mkdemo: " + demo + " exists already" in err, "mkdemo on an existing folder: %r" % err)

        os.makedirs(demo, exist_ok=True)  # the other programs are checked all the same
        with open(os.path.join(demo, "P.pas"), "w") as f:
            f.write("PROGRAM P;\nVAR N : INTEGER;\nBEGIN\n  N := 6 * 7;\nEND.\n")
        with open(os.path.join(demo, "Serveur.cfg"), "w") as f:
            f.write("P\r\n")
        code, out, err = run(bin_dir, ["qpc", os.path.join(demo, "P.pas")], env, home)
        check(code == 0 and os.path.isfile(os.path.join(demo, "P.QPU")), "qpc: exit %d, %s" % (code, err))
        code, out, err = run(bin_dir, ["qrun", os.path.join(demo, "P.QPU")], env, home)
        check(code == 0 and "N=42" in out, "qrun: exit %d, %r %s" % (code, out, err))
        code, out, err = run(bin_dir, ["qrun", os.path.join(demo, "none.QPU")], env, home)
        check(code == 1 and "démo" in err, "qrun of a missing unit names the folder as typed: %r" % err)

        for cwd, folder in ((home, demo), (work, "démo"), (work, "DÉMO")):
            code, out, err = run(bin_dir, ["rtengine", folder, "--cycles", "2"], env, cwd)
            check(code == 0, "rtengine %s: exit %d, %s" % (folder, code, err))
        code, out, err = run(bin_dir, ["rtengine", "--cycles=2"], env, home)
        check(code == 0 and "the current project, " + demo in err,
              "rtengine on the registry's current project: exit %d, %s" % (code, err))
        code, out, err = run(bin_dir, ["rtengine", os.path.join(work, "deuxième"), "--cycles", "1"], env, home)
        check(code == 1 and os.path.join(work, "deuxième") + "/Serveur.cfg not found" in err,
              "rtengine without a unit list: exit %d, %s" % (code, err))
    finally:
        shutil.rmtree(home, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("accented folders reach the same files from every program")


if __name__ == "__main__":
    main()
