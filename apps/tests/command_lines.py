#!/usr/bin/env python3
"""The programs' command lines as a user types them: each answers --help with
its usage (and does nothing else), refuses an option it does not know with
its usage, and takes its options before or after its operands; "--" lets an
operand begin with "-". A word with letters Windows-1252 lacks is refused,
never taken as another name.

Usage: command_lines.py BIN_DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402

PROGRAMS = ("dpconf", "qpc", "qrun", "rtengine", "mkdemo")
# The other programs the build makes, beside the programs' folder; the
# browser program only where WebKitGTK was there to build it.
TOOLS = ("kovbrowser", "../tools/ddeserver/ddeserver", "../tools/mkscreen", "../tools/kmxmerge",
         "../tools/difftest/difftest")


def test(user):
    home, check = user.home, user.check
    work = os.path.join(home, "work")
    os.makedirs(work)

    present = PROGRAMS + tuple(t for t in TOOLS if os.path.isfile(os.path.join(user.bin_dir, t)))
    for path in present:
        program = os.path.basename(path)
        for ask in ("--help", "-h"):
            code, out, err = user.run([path, ask], work)
            check(code == 0 and out.startswith("usage: " + program),
                  "%s %s: exit %d, %r %r" % (program, ask, code, out, err))
        code, out, err = user.run([path, "--no-such-option"], work)
        check(code == 64 and err.startswith(program + ": unknown option --no-such-option\n")
              and "usage: " + program in err, "%s --no-such-option: exit %d, %r" % (program, code, err))
    # What is wrong with the other programs' words, said as the programs say it.
    tool_cases = ((["kovbrowser", "1", "2"], "takes 3 operands (WINDOW WIDTH HEIGHT), not 2"),
                  (["kovbrowser", "x", "10", "10"], 'WINDOW takes an X window number above 0, not "x"'),
                  (["kovbrowser", "\x1b[2J", "10", "10"], 'WINDOW takes an X window number above 0, not "\\x1B[2J"'),
                  (["../tools/ddeserver/ddeserver", "-n", "abc"], '-n takes a number of answers (0 or more), not "abc"'),
                  (["../tools/ddeserver/ddeserver", "-s"], "-s needs a value"),
                  (["../tools/ddeserver/ddeserver", "stray"], "takes no operand, not 1"),
                  (["../tools/mkscreen", "a.txt"], "takes a source and an output file, not 1"),
                  (["../tools/mkscreen", "--dump"], "no file given"),
                  (["../tools/kmxmerge", "a", "b"], "takes a program, an output and at least one file, not 2 operands"),
                  (["../tools/difftest/difftest", "--seed", "abc"], '--seed takes a whole number, not "abc"'),
                  (["../tools/difftest/difftest", "--programs", "-1"], '--programs takes a number above 0, not "-1"'))
    for bad, says in tool_cases:
        if not os.path.isfile(os.path.join(user.bin_dir, bad[0])):
            continue
        program = os.path.basename(bad[0])
        code, out, err = user.run(bad, work)
        check(code == 64 and err.startswith("%s: %s\n" % (program, says)) and "usage: " + program in err,
              "%s: exit %d, %r" % (" ".join(bad), code, err))
    check(os.listdir(work) == [], "asking for the usage made %s" % os.listdir(work))

    # Options after the operands, as the README's lines read. The demo
    # project, made current, gets a program for the engine to run.
    code, out, err = user.run(["mkdemo", "demo", "--current"], work)
    demo = os.path.join(work, "demo")
    check(code == 0 and os.path.isfile(os.path.join(demo, "DPCONF.DP")),
          "mkdemo demo --current: exit %d, %s" % (code, err))
    user.write_program(demo)
    code, out, err = user.run(["qpc", "P.pas"], demo)
    check(code == 0, "qpc P.pas: exit %d, %s" % (code, err))
    code, out, err = user.run(["qrun", "P.QPU"], demo)
    check(code == 0 and "N=42" in out, "qrun P.QPU: exit %d, %r %s" % (code, out, err))
    code, out, err = user.run(["rtengine", "demo", "--cycles", "3"], work)
    check(code == 0, "rtengine FOLDER --cycles 3: exit %d, %s" % (code, err))
    # The folder made current is kept whole: the engine finds it from elsewhere.
    code, out, err = user.run(["rtengine", "--cycles=2"], home)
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
                                                                      "unknown option --cycles"),
                      # Names the system's Windows-1252 texts cannot hold
                      # would come out as other names ("??????").
                      (["mkdemo", "проект"], '"проект" has letters that Windows-1252 cannot hold'),
                      (["mkdemo", "--current", "--", "объект"], '"объект" has letters that Windows-1252 cannot hold'),
                      (["qpc", "項目.pas"], '"項目.pas" has letters that Windows-1252 cannot hold'),
                      (["rtengine", "demo", "--cycles", "٣"], '"٣" has letters that Windows-1252 cannot hold')):
        code, out, err = user.run(bad, work)
        check(code == 64 and err.startswith("%s: %s\n" % (bad[0], says)) and "usage: " + bad[0] in err,
              "%s: exit %d, %r" % (" ".join(bad), code, err))

    # C1 controls (an 8-bit terminal takes U+009B, or the byte 0x9B alone, as
    # ESC [ ) are echoed escaped as C0 ones are, by every program; the word
    # holds letters Windows-1252 lacks, so it is refused.
    for word, shown in (("a\u009bb\u009dc\u009cd", "a\\x9Bb\\x9Dc\\x9Cd"), ("a\udc9bb\x1b", "a\\x9Bb\\x1B")):
        for program in ("dpconf", "mkdemo", "qpc", "qrun", "rtengine"):
            code, out, err = user.run([program, word], work, env={"LC_ALL": "C.UTF-8"})
            check(code == 64 and err.startswith('%s: "%s" has letters that Windows-1252 cannot hold\n' % (program, shown))
                  and not any(0x80 <= ord(c) <= 0x9F or c in "\x1b\ufffd" for c in err),
                  "%s %r: exit %d, %r" % (program, word, code, err))

    check(sorted(os.listdir(work)) == ["demo"], "a refused name made %s" % os.listdir(work))

    # After "--" a folder may begin with "-".
    code, out, err = user.run(["mkdemo", "--", "--help"], work)
    check(code == 0 and os.path.isfile(os.path.join(work, "--help", "DPCONF.DP")),
          "mkdemo -- --help: exit %d, %s" % (code, err))


if __name__ == "__main__":
    programs.main("cmdline", test, "every program answers --help and takes its options anywhere")
