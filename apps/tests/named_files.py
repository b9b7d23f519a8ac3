#!/usr/bin/env python3
"""Names that are no regular file of a sane size where the programs read a
file: a pipe, a link to /dev/zero, a folder, a loop of links, a file that
may not be read (not tried as root, who reads every file), a file far past
any bound. A script's OPENBMP and FILETEXTOPEN, and the screen tool's
source, refuse each at once with their own answer: nothing waits, nothing
reads without end, no file is emptied or replaced. The screen tool also
meets a file-size limit as a failed write and leaves no temporary file.

Usage: named_files.py BIN_DIR
"""
import os
import resource
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402

HUGE = 3 << 30  # sparse: takes no room
# Far below what reading a device without end would take, far above what
# the programs need (the data limit: the emulator reserves the whole 32-bit
# space up front).
MEMORY = {resource.RLIMIT_DATA: 1 << 30}
# Time for a refusal, the emulator's start included; a reader that waits on
# a pipe waits for ever.
TIMEOUT = 60


def kinds():
    names = ["pipe", "zero", "folder", "loop", "unreadable", "huge"]
    return [k for k in names if not (k == "unreadable" and os.geteuid() == 0)]


def make(kind, path):
    if kind == "pipe":
        os.mkfifo(path)
    elif kind == "zero":
        os.symlink("/dev/zero", path)
    elif kind == "folder":
        os.mkdir(path)
    elif kind == "loop":
        os.symlink(path, path)
    else:
        with open(path, "wb") as f:
            if kind == "huge":
                f.truncate(HUGE)
            else:
                f.write(b"line\r\n")
        if kind == "unreadable":
            os.chmod(path, stat.S_IWUSR)


def state(path):
    s = os.lstat(path)
    return s.st_ino, s.st_mode, s.st_size


def run(user, argv, cwd, **kw):
    """user.run, bounded: a program still running at the timeout is a failure."""
    kw.setdefault("limits", MEMORY)
    try:
        return user.run(argv, cwd, timeout=TIMEOUT, **kw)
    except subprocess.TimeoutExpired:
        return None, "", "(still running after %d s: killed)" % TIMEOUT


SCRIPT = """PROGRAM P; VAR W, H, PAL, BMP, T : INTEGER; DONE : BOOLEAN;
BEGIN
  BMP := -1;
  BMP := OPENBMP('%s', W, H, PAL);
  FILETEXTOPEN(T, '%s');
  FILETEXTCLOSE(T);
  DONE := TRUE;
END.
"""


def script_readers(user):
    check = user.check
    for kind in kinds():
        folder = os.path.join(user.home, "script-" + kind)
        os.makedirs(folder)
        bmp, txt = os.path.join(folder, "picture.bmp"), os.path.join(folder, "lines.txt")
        make(kind, bmp)
        make(kind, txt)
        before = state(bmp), state(txt)
        with open(os.path.join(folder, "P.pas"), "w") as f:
            f.write(SCRIPT % (bmp, txt))
        code, out, err = user.run(["qpc", "P.pas"], folder)
        check(code == 0, "qpc: exit %d, %s" % (code, err))
        code, out, err = run(user, ["qrun", "P.QPU"], folder)
        check(code == 0 and "BMP=0" in out and "DONE=TRUE" in out,
              "%s: qrun: exit %s, %r %r" % (kind, code, out, err))
        check("Error OpenTextFile " + txt in err, "%s: FILETEXTOPEN's refusal is said: %r" % (kind, err))
        check((state(bmp), state(txt)) == before, "%s: the names are left as they were" % kind)


SCREEN = "screen 3\nend\n"


def screen_tool(user, tool):
    check = user.check
    for kind in kinds():
        folder = os.path.join(user.home, "screen-" + kind)
        os.makedirs(folder)
        source = os.path.join(folder, "main.txt")
        make(kind, source)
        code, out, err = run(user, [tool, source, os.path.join(folder, "MAIN.syn")], folder)
        check(code == 1 and err.startswith("mkscreen: " + source + " "),
              "%s: mkscreen: exit %s, %r" % (kind, code, err))
        check(sorted(os.listdir(folder)) == ["main.txt"], "%s: mkscreen left %s" % (kind, os.listdir(folder)))

    # The file-size limit: the write fails, no part of the output stays.
    folder = os.path.join(user.home, "screen-limit")
    os.makedirs(folder)
    with open(os.path.join(folder, "main.txt"), "w") as f:
        f.write(SCREEN)  # a screen file of 234 bytes
    code, out, err = run(user, [tool, "main.txt", "MAIN.syn"], folder,
                         limits={resource.RLIMIT_FSIZE: 100})
    check(code == 1 and "mkscreen: cannot write MAIN.syn" in err,
          "mkscreen under a file-size limit: exit %s, %r" % (code, err))
    check(sorted(os.listdir(folder)) == ["main.txt"], "mkscreen under a limit left %s" % os.listdir(folder))


def test(user):
    script_readers(user)
    screen_tool(user, os.path.join(os.path.dirname(os.path.abspath(user.bin_dir)), "tools", "mkscreen"))


if __name__ == "__main__":
    programs.main("named", test, "names that are no files are refused at once by every reader")
