#!/usr/bin/env python3
"""Scripts of programs that show no window see the windows of the display
DISPLAY names: with the configurator's window on a virtual X server,
EXELANCER('dpconf') is True in a script that qrun runs and in one the
engine runs, EXEDEVANT raises it, and KILLEXE ends it. Run under xvfb-run
(exit 77 without a display).

Usage: display_windows.py BIN_DIR
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402

SCRIPT = """PROGRAM W; VAR RUNS, RAISED, KILLED : BOOLEAN; H : INTEGER;
BEGIN
  RUNS := EXELANCER('dpconf');
  RAISED := EXEDEVANT('dpconf');
  %s
END.
"""


def compile_unit(user, folder, name, source):
    with open(os.path.join(folder, name + ".pas"), "w") as f:
        f.write(source)
    code, out, err = user.run(["qpc", name + ".pas"], folder)
    user.check(code == 0, "qpc %s: exit %d, %s" % (name, code, err))


def test(user):
    check = user.check
    display = {"DISPLAY": os.environ["DISPLAY"]}
    demo = os.path.join(user.home, "demo")
    code, out, err = user.run(["mkdemo", "--current", "--", demo], user.home)
    check(code == 0, "mkdemo: exit %d, %r" % (code, err))
    compile_unit(user, demo, "W", SCRIPT % "")
    compile_unit(user, demo, "K", SCRIPT % "KILLED := KILLEXE('dpconf');")
    result = os.path.join(demo, "seen.txt")
    compile_unit(user, demo, "E", SCRIPT % ("FILETEXTAPPEND(H, '%s');\n"
                                           "  IF RUNS AND RAISED THEN WRITELN(H, 'seen') ELSE WRITELN(H, 'not seen');\n"
                                           "  FILETEXTCLOSE(H);" % result))
    with open(os.path.join(demo, "Serveur.cfg"), "w") as f:
        f.write("E\r\n")

    dpconf = subprocess.Popen([os.path.join(user.bin_dir, "dpconf")], cwd=user.home,
                              env=dict(user.env, **display), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        # The window comes once the configurator has started (slower under
        # the emulator): qrun's script is asked until it sees it.
        seen, out, err = False, "", ""
        deadline = time.monotonic() + 90
        while not seen and time.monotonic() < deadline and dpconf.poll() is None:
            code, out, err = user.run(["qrun", "W.QPU"], demo, env=display)
            seen = "RUNS=TRUE" in out
            if not seen:
                time.sleep(0.5)
        check(seen and "RAISED=TRUE" in out, "qrun's EXELANCER and EXEDEVANT: %r %r" % (out, err))

        code, out, err = user.run(["rtengine", demo, "--cycles", "1"], demo, env=display)
        with open(result) as f:
            lines = f.read().splitlines()
        check(code == 0 and lines and set(lines) == {"seen"}, "the engine's script: exit %d, %r %r" % (code, lines, err))

        # Without the display named, the same script sees none.
        code, out, err = user.run(["qrun", "W.QPU"], demo)
        check("RUNS=FALSE" in out, "qrun without DISPLAY: %r" % out)

        code, out, err = user.run(["qrun", "K.QPU"], demo, env=display)
        check("KILLED=TRUE" in out, "qrun's KILLEXE: %r %r" % (out, err))
        try:
            dpconf.wait(timeout=30)
        except subprocess.TimeoutExpired:
            check(False, "KILLEXE did not end the configurator")
    finally:
        if dpconf.poll() is None:
            dpconf.kill()
            dpconf.wait()


if __name__ == "__main__":
    if not os.environ.get("DISPLAY"):
        print("no display: run under xvfb-run")
        sys.exit(77)
    programs.main("windows", test, "scripts of every program see the windows of the display DISPLAY names")
