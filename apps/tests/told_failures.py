#!/usr/bin/env python3
"""Calls that did nothing say so, and settings that could not be followed
are said: FILECOPY of a folder that is not there gives False and makes
nothing; SENDKEYS with no window to take the keys (qrun and the engine run
without one) gives False; a KOV_FORM_SNAPSHOTS folder that cannot be
written is said by the configurator; a KOV_SIM_LOG file that reaches the
file-size limit keeps whole lines, and its end is said.

Usage: told_failures.py BIN_DIR
"""
import os
import resource
import stat
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402


def compile_unit(user, folder, name, source):
    with open(os.path.join(folder, name + ".pas"), "w") as f:
        f.write(source)
    code, out, err = user.run(["qpc", name + ".pas"], folder)
    user.check(code == 0, "qpc %s: exit %d, %s" % (name, code, err))


def built_ins(user):
    check = user.check
    folder = os.path.join(user.home, "calls")
    os.makedirs(folder)
    compile_unit(user, folder, "P", "PROGRAM P; VAR COPIED, SENT : BOOLEAN;\nBEGIN\n  COPIED := TRUE; SENT := TRUE;\n"
                 "  COPIED := FILECOPY('nosrc\\*.*', 'new\\*.*');\n  SENT := SENDKEYS('abc', FALSE);\nEND.\n")
    code, out, err = user.run(["qrun", "P.QPU"], folder)
    check(code == 0 and "COPIED=FALSE" in out, "FILECOPY of a missing folder in qrun: exit %d, %r %r" % (code, out, err))
    check(not os.path.exists(os.path.join(folder, "new")), "FILECOPY of a missing folder made its target")
    check("SENT=FALSE" in out, "SENDKEYS in qrun, which has no window: %r" % out)

    compile_unit(user, folder, "K", "PROGRAM K; VAR H : INTEGER;\nBEGIN\n  FILETEXTAPPEND(H, '%s');\n"
                 "  IF SENDKEYS('abc', FALSE) THEN WRITELN(H, 'sent') ELSE WRITELN(H, 'not sent');\n"
                 "  FILETEXTCLOSE(H);\nEND.\n" % os.path.join(folder, "keys.txt"))
    with open(os.path.join(folder, "Serveur.cfg"), "w") as f:
        f.write("K\r\n")
    code, out, err = user.run(["rtengine", folder, "--cycles", "1"], folder)
    with open(os.path.join(folder, "keys.txt")) as f:
        lines = f.read().splitlines()
    check(code == 0 and lines and set(lines) == {"not sent"},
          "SENDKEYS in the engine, which has no window: exit %d, %r %r" % (code, lines, err))


def form_snapshots(user):
    # A folder that cannot be written: one without write permission, or, for
    # root, who writes in every folder, one of the kernel's.
    folder = "/proc"
    if os.geteuid() != 0:
        folder = os.path.join(user.home, "shots")
        os.makedirs(folder)
        os.chmod(folder, stat.S_IRUSR | stat.S_IXUSR)
    code, out, err = user.run(["dpconf"], user.home, env={"KOV_RUN_SECONDS": "2", "KOV_FORM_SNAPSHOTS": folder})
    user.check('KOV_FORM_SNAPSHOTS="%s" is not used (' % folder in err,
               "a snapshot folder that cannot be written: exit %d, %r" % (code, err))
    if folder != "/proc":
        user.check(os.listdir(folder) == [], "snapshots written in %s" % folder)
        os.chmod(folder, stat.S_IRWXU)


def bus_log_at_the_limit(user):
    check = user.check
    demo = os.path.join(user.home, "demo")
    user.exchange_project(demo)
    log = os.path.join(user.home, "bus.log")
    code, out, err = user.run(["rtengine", demo, "--cycles", "20"], demo, env={"KOV_SIM_LOG": log},
                              limits={resource.RLIMIT_FSIZE: 4096})
    check(code == 0, "rtengine with a bus log under a file-size limit: exit %d, %r" % (code, err))
    check('KOV_SIM_LOG="%s" stopped (a frame could not be written: File too large)' % log in err,
          "the log's end is said: %r" % err)
    with open(log, "rb") as f:
        text = f.read()
    check(text and len(text) <= 4096 and text.endswith(b"\n"), "the log keeps whole lines: %d bytes, ends %r"
          % (len(text), text[-20:]))


def test(user):
    built_ins(user)
    form_snapshots(user)
    bus_log_at_the_limit(user)


if __name__ == "__main__":
    programs.main("told", test, "calls that did nothing say so, and unusable settings are said")
