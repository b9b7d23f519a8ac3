#!/usr/bin/env python3
"""The programs' command lines as a user types them: each answers --help with
its usage (and does nothing else), refuses an option it does not know with
its usage, and takes its options before or after its operands; "--" lets an
operand begin with "-".

Usage: command_lines.py BIN_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

PROGRAMS = ("dpconf", "qpc", "qrun", "rtengine", "mkdemo")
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
    home = tempfile.mkdtemp(prefix="kov-cmdline-")
    try:
        env = dict(os.environ)
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"),
                   KOV_CARD="sim", KOV_SHM_PREFIX="kovcmdline%d." % os.getpid())
        env.pop("DISPLAY", None)
        work = os.path.join(home, "work")
        os.makedirs(work)

        for program in PROGRAMS:
            for ask in ("--help", "-h"):
                code, out, err = run(bin_dir, [program, ask], env, work)
                check(code == 0 and out.startswith("usage: " + program), "%s %s: exit %d, %r %r" % (program, ask, code, out, err))
            code, out, err = run(bin_dir, [program, "--no-such-option"], env, work)
            check(code != 0 and "--no-such-option" in err and "usage: " + program in err,
                  "%s --no-such-option: exit %d, %r" % (program, code, err))
        check(os.listdir(work) == [], "asking for the usage made %s" % os.listdir(work))

        # Options after the operands, as the README's lines read. The demo
        # project, made current, gets a program for the engine to run.
        code, out, err = run(bin_dir, ["mkdemo", "demo", "--current"], env, work)
        demo = os.path.join(work, "demo")
        check(code == 0 and os.path.isfile(os.path.join(demo, "DPCONF.DP")),
              "mkdemo demo --current: exit %d, %s" % (code, err))
        with open(os.path.join(demo, "P.pas"), "w") as f:
            f.write("PROGRAM P;\nVAR N : INTEGER;\nBEGIN\n  N := 6 * 7;\nEND.\n")
        with open(os.path.join(demo, "Serveur.cfg"), "w") as f:
            f.write("P\r\n")
        code, out, err = run(bin_dir, ["qpc", "P.pas"], env, demo)
        check(code == 0, "qpc P.pas: exit %d, %s" % (code, err))
        code, out, err = run(bin_dir, ["qrun", "P.QPU"], env, demo)
        check(code == 0 and "N=42" in out, "qrun P.QPU: exit %d, %r %s" % (code, out, err))
        code, out, err = run(bin_dir, ["rtengine", "demo", "--cycles", "3"], env, work)
        check(code == 0, "rtengine FOLDER --cycles 3: exit %d, %s" % (code, err))
        # The folder made current is kept whole: the engine finds it from elsewhere.
        code, out, err = run(bin_dir, ["rtengine", "--cycles=2"], env, home)
        check(code == 0 and "the current project, " + demo in err,
              "rtengine --cycles=2 on the current project: exit %d, %s" % (code, err))
        # A command line a program cannot take: what is wrong, the usage, and
        # one exit status for it in every program.
        for bad, says in ((["rtengine", "--cycles"], "--cycles needs a value"),
                          (["rtengine", "--cycles", "0"], '--cycles takes a number of runs above 0, not "0"'),
                          (["rtengine", "demo", "--cycles", "-1"], '--cycles takes a number of runs above 0, not "-1"'),
                          (["rtengine", "demo", "--cycles="], '--cycles takes a number of runs above 0, not ""'),
                          (["rtengine", "a", "b"], "takes at most one project folder, not 2"),
                          (["mkdemo", "--first-run", "--current"], "--first-run and --current do not go together"),
                          (["mkdemo"], "no folder given"), (["qpc"], "no source file given"),
                          (["qpc", "a.pas", "b.pas"], "takes one source file, not 2"),
                          (["qrun", "a", "b"], "takes one compiled unit, not 2"), (["qrun"], "no compiled unit given"),
                          (["dpconf", "x"], "takes no operand, not 1"), (["qrun", "--cycles", "3", "a"],
                                                                          "unknown option --cycles")):
            code, out, err = run(bin_dir, bad, env, work)
            check(code == 64 and err.startswith("%s: %s\n" % (bad[0], says)) and "usage: " + bad[0] in err,
                  "%s: exit %d, %r" % (" ".join(bad), code, err))


        # After "--" a folder may begin with "-".
        code, out, err = run(bin_dir, ["mkdemo", "--", "--help"], env, work)
        check(code == 0 and os.path.isfile(os.path.join(work, "--help", "DPCONF.DP")),
              "mkdemo -- --help: exit %d, %s" % (code, err))
    finally:
        shutil.rmtree(home, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("every program answers --help and takes its options anywhere")


if __name__ == "__main__":
    main()
