#!/usr/bin/env python3
"""What the programs meet outside themselves, as an engineer's machine may
hold it: a file-size limit (ulimit -f, a quota) their writes run into, a
pipe or a device where a unit list, a unit or a source should be, a file
far larger than any of them, names in the unit list that hold control
characters, an empty unit list. Nothing blocks, nothing eats the memory,
nothing ends the engine: each is a failed call or a refusal that says what
it met, and the other units run on.

Usage: outside_inputs.py BIN_DIR
"""
import os
import resource
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402

# A program that appends "run" to its file at each run and "end" at its last.
WRITER = ("PROGRAM %s; VAR H : INTEGER;\nBEGIN\n  FILETEXTAPPEND(H, '%s');\n"
          "  IF END_PROG THEN WRITELN(H, 'end') ELSE WRITELN(H, 'run');\n  FILETEXTCLOSE(H);\nEND.\n")

FILE_SIZE_LIMIT = 8192
# Far below what reading a 3 GB file whole would take, far above what the
# programs need. The data limit, not the address space: the emulator
# reserves the whole 32-bit space up front.
MEMORY_LIMIT = 1 << 30


def write(path, data):
    with open(path, "wb") as f:
        f.write(data.encode("latin-1") if isinstance(data, str) else data)


def read(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1")


def lines(path):
    return read(path).splitlines() if os.path.exists(path) else []


def compile_unit(user, folder, name, source):
    write(os.path.join(folder, name + ".pas"), source)
    code, out, err = user.run(["qpc", name + ".pas"], folder)
    user.check(code == 0, "qpc %s: exit %d, %s" % (name, code, err))


def run_bounded(user, argv, cwd, **kw):
    """user.run, a program that hangs being a failure of its own."""
    try:
        return user.run(argv, cwd, **kw)
    except subprocess.TimeoutExpired:
        return None, "", "(still running after %d s: killed)" % kw.get("timeout", programs.TIMEOUT)


def file_size_limit(user):
    """Writes past the limit fail as writes to a full disk do, and the
    program goes on."""
    check = user.check
    folder = os.path.join(user.home, "limit")
    os.makedirs(folder)
    write(os.path.join(folder, "big.bin"), "x" * 20000)
    write(os.path.join(folder, "log.txt"), "head\r\n")
    compile_unit(user, folder, "GOOD", WRITER % ("GOOD", os.path.join(folder, "good.txt")))
    compile_unit(user, folder, "CAT", "PROGRAM CAT; VAR B : BOOLEAN;\nBEGIN\n  B := FILECONCAT('%s', '%s');\nEND.\n"
                 % (os.path.join(folder, "big.bin"), os.path.join(folder, "log.txt")))
    write(os.path.join(folder, "Serveur.cfg"), "CAT\r\nGOOD\r\n")
    limits = {resource.RLIMIT_FSIZE: FILE_SIZE_LIMIT}
    code, out, err = user.run(["rtengine", folder, "--cycles", "4"], folder, limits=limits)
    check(code == 0, "rtengine under a file-size limit: exit %d, %s" % (code, err))
    check("rtengine: the global-variables area could not be opened (its size is past the file-size limit)" in err,
          "the shared area that cannot be made is told: %r" % err)
    check(lines(os.path.join(folder, "good.txt"))[-1:] == ["end"], "the good unit's last run: %s"
          % lines(os.path.join(folder, "good.txt")))
    check(read(os.path.join(folder, "log.txt")) == "head\r\n", "FILECONCAT left its target as it was")

    # qrun: FILECONCAT is false with its target as it was, WRITELN's refused
    # write the unit's I/O error.
    compile_unit(user, folder, "W", "PROGRAM W; VAR H, I : INTEGER; B, DONE : BOOLEAN; S : STRING;\nBEGIN\n"
                 "  B := TRUE; B := FILECONCAT('%s', '%s');\n  S := '%s';\n  FILETEXTAPPEND(H, '%s');\n"
                 "  FOR I := 1 TO 400 DO WRITELN(H, S);\n  FILETEXTCLOSE(H);\n  DONE := TRUE;\nEND.\n"
                 % (os.path.join(folder, "big.bin"), os.path.join(folder, "log.txt"), "y" * 78,
                    os.path.join(folder, "w.txt")))
    code, out, err = user.run(["qrun", "W.QPU"], folder, limits=limits)
    check(code == 2 and "qrun: run-time error: WRITELN: I/O error 101" in err,
          "qrun's WRITELN past the limit: exit %d, %r" % (code, err))
    check("B=FALSE" in out and "DONE=FALSE" in out, "qrun under a file-size limit printed %r" % out)
    check(read(os.path.join(folder, "log.txt")) == "head\r\n", "FILECONCAT in qrun left its target as it was")


def not_files(user):
    """Pipes, devices and huge files are refused at once, by name."""
    check = user.check
    folder = os.path.join(user.home, "inputs")
    os.makedirs(folder)
    memory = {resource.RLIMIT_DATA: MEMORY_LIMIT}
    os.mkfifo(os.path.join(folder, "Serveur.cfg"))
    code, out, err = run_bounded(user, ["rtengine", folder], folder, limits=memory, timeout=60)
    check(code == 1 and folder + "/Serveur.cfg is not a regular file" in err,
          "rtengine on a pipe named Serveur.cfg: exit %s, %r" % (code, err))
    os.remove(os.path.join(folder, "Serveur.cfg"))

    os.mkfifo(os.path.join(folder, "PIPE.QPU"))
    # Sources of other names: a failed compile removes the unit of its name.
    os.mkfifo(os.path.join(folder, "SPIPE.pas"))
    os.symlink("/dev/zero", os.path.join(folder, "ZERO.QPU"))
    for name in ("HUGE.QPU", "SHUGE.pas"):
        with open(os.path.join(folder, name), "wb") as f:
            f.truncate(3 << 30)  # sparse: takes no room
    for argv, said in ((["qrun", "PIPE.QPU"], "qrun: PIPE.QPU is not a regular file"),
                       (["qrun", "ZERO.QPU"], "qrun: ZERO.QPU is not a regular file"),
                       (["qrun", "HUGE.QPU"], "qrun: HUGE.QPU is larger than 64 MB, the most that is read"),
                       (["qpc", "SPIPE.pas"], "SPIPE.pas is not a regular file"),
                       (["qpc", "SHUGE.pas"], "SHUGE.pas is larger than 16 MB, the most that is read")):
        code, out, err = run_bounded(user, argv, folder, limits=memory, timeout=60)
        check(code == 1 and said in err, "%s: exit %s, %r" % (" ".join(argv), code, err))

    # The engine names each unit it could not load, and runs the good one.
    compile_unit(user, folder, "GOOD", WRITER % ("GOOD", os.path.join(folder, "good.txt")))
    write(os.path.join(folder, "Serveur.cfg"), "ZERO\r\nPIPE\r\nHUGE\r\nGOOD\r\n")
    code, out, err = run_bounded(user, ["rtengine", folder, "--cycles", "2"], folder, limits=memory, timeout=60)
    check(code == 0, "rtengine beside units that are no files: exit %s, %r" % (code, err))
    for name, said in (("ZERO", "is not a regular file"), ("PIPE", "is not a regular file"),
                       ("HUGE", "is larger than 64 MB, the most that is read")):
        check("rtengine: %s: %s/%s.QPU %s" % (name, folder, name, said) in err, "%s: %r" % (name, err))
    check(lines(os.path.join(folder, "good.txt")) == ["run", "run", "end"],
          "the good unit's runs: %s" % lines(os.path.join(folder, "good.txt")))


def unit_lists(user):
    """Names with control characters are shown escaped; an empty list is told."""
    check = user.check
    folder = os.path.join(user.home, "names")
    os.makedirs(folder)
    write(os.path.join(folder, "Serveur.cfg"), "A\x1b[2J\r\nB\rX\r\n")
    code, out, err = user.run(["rtengine", folder], folder)
    check(code == 1, "rtengine on names of no unit: exit %d" % code)
    check("rtengine: A\\x1B[2J: File Not Found %s/A\\x1B[2J.QPU" % folder in err and
          "rtengine: B\\x0DX: File Not Found" in err, "the names escaped: %r" % err)
    check("\x1b" not in err and "\r" not in err, "no control character reaches the terminal: %r" % err)

    write(os.path.join(folder, "Serveur.cfg"), "\r\n  \r\n")
    code, out, err = user.run(["rtengine", folder], folder)
    check(code == 1 and err == "rtengine: %s/Serveur.cfg names no unit\n" % folder,
          "rtengine on an empty unit list: exit %d, %r" % (code, err))


def loaded_unit_errors(user):
    """qrun tells a run-time error of a unit its program loads."""
    check = user.check
    folder = os.path.join(user.home, "loaded")
    os.makedirs(folder)
    compile_unit(user, folder, "TRAP", "UNIT TRAP; INTERFACE VAR N : INTEGER; IMPLEMENTATION\nBEGIN\n"
                 "  ASM\n    INT3\n  END;\nEND.\n")
    compile_unit(user, folder, "P", "PROGRAM P; VAR OK, DONE : BOOLEAN;\nBEGIN\n  OK := QPLOAD('%s');\n"
                 "  DONE := TRUE;\nEND.\n" % os.path.join(folder, "TRAP.QPU"))
    code, out, err = user.run(["qrun", "P.QPU"], folder)
    check(code == 2 and "qrun: TRAP: run-time error: Breakpoint at address " in err,
          "qrun after a breakpoint in a loaded unit: exit %d, %r" % (code, err))
    check("DONE=TRUE" in out, "the program went on: %r" % out)


def test(user):
    file_size_limit(user)
    not_files(user)
    unit_lists(user)
    loaded_unit_errors(user)


if __name__ == "__main__":
    programs.main("outside", test, "limits, pipes, devices, huge files and odd names are met with a message")
