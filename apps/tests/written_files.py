#!/usr/bin/env python3
"""Names that are no regular file of ours where the programs write one:
qpc's unit (.QPU) and bit-reference file (.REF) and the speech's wave file
(KOV_SPEECH_WAV) when the name is a pipe, a device node of the test's own
(where one can be made), a link to either, a folder or a loop of links. Each
is refused at once with its message and left as it was, nothing is left
beside it, and a link to a regular file has that file replaced and stays.
Writes cut short by a file-size limit (`ulimit -f`) are failures told: a
print job in the print folder says so and leaves no PDF, a text printed
taller than the page fails its job, and the speech's wave is not half
written.

Usage: written_files.py BIN_DIR
"""
import os
import resource
import shutil
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402

# A refusal is quick; a writer that waits on a pipe waits for ever.
TIMEOUT = 60
SOURCE = "PROGRAM P;\nVAR N : INTEGER;\nBEGIN\n  N := 1;\nEND.\n"


def device_nodes():
    """Whether device nodes of our own can be made here, and why not."""
    probe = os.path.join(os.environ.get("TMPDIR", "/tmp"), "kov-mknod-probe.%d" % os.getpid())
    try:
        os.mknod(probe, stat.S_IFCHR | 0o600, os.makedev(1, 3))
        os.unlink(probe)
        return True, ""
    except OSError as e:
        return False, "no device node can be made here (%s)" % e.strerror


def kinds():
    can, why = device_nodes()
    names = ["pipe", "link to a pipe", "folder", "link loop"]
    if can:
        names[1:1] = ["device", "link to a device"]
    else:
        print("not tried: device, link to a device: " + why)
    return names


def make(kind, path):
    beside = path + ".to"
    if kind == "pipe":
        os.mkfifo(path)
    elif kind == "device":
        os.mknod(path, stat.S_IFCHR | 0o600, os.makedev(1, 3))
    elif kind == "link to a device":
        os.mknod(beside, stat.S_IFCHR | 0o600, os.makedev(1, 3))
        os.symlink(beside, path)
    elif kind == "link to a pipe":
        os.mkfifo(beside)
        os.symlink(beside, path)
    elif kind == "folder":
        os.mkdir(path)
    elif kind == "link loop":
        os.symlink(path, path)


def state(path):
    try:
        s = os.lstat(path)
    except FileNotFoundError:
        return None
    link = os.readlink(path) if stat.S_ISLNK(s.st_mode) else None
    return s.st_ino, s.st_mode, s.st_rdev, link


def run(user, argv, cwd, **kw):
    try:
        return user.run(argv, cwd, timeout=TIMEOUT, **kw)
    except subprocess.TimeoutExpired:
        return None, "", "(still running after %d s: killed)" % TIMEOUT


def compiler_outputs(user):
    check = user.check
    for kind in kinds():
        for ext in (".QPU", ".REF"):
            folder = os.path.join(user.home, "qpc-%s%s" % (kind.replace(" ", "-"), ext))
            os.makedirs(folder)
            with open(os.path.join(folder, "P.pas"), "w") as f:
                f.write(SOURCE)
            target = os.path.join(folder, "P" + ext)
            make(kind, target)
            before, beside = state(target), state(target + ".to")
            listing = sorted(os.listdir(folder))
            code, out, err = run(user, ["qpc", "P.pas"], folder)
            check(code not in (0, None) and "P%s" % ext in err,
                  "qpc with a %s at its %s: exit %s, %r" % (kind, ext, code, err))
            check(state(target) == before and state(target + ".to") == beside,
                  "qpc replaced or removed the %s at its %s" % (kind, ext))
            left = sorted(os.listdir(folder))
            if ext == ".REF":
                listing = sorted(listing + ["P.QPU"]) if "P.QPU" in left else listing
            check(left == listing, "qpc with a %s at its %s left %s" % (kind, ext, left))

    # Through a link to a regular file, the file is replaced and the link stays.
    folder = os.path.join(user.home, "qpc-linked")
    os.makedirs(os.path.join(folder, "real"))
    with open(os.path.join(folder, "P.pas"), "w") as f:
        f.write(SOURCE)
    with open(os.path.join(folder, "real", "unit.bin"), "w") as f:
        f.write("old")
    os.symlink(os.path.join("real", "unit.bin"), os.path.join(folder, "P.QPU"))
    code, out, err = run(user, ["qpc", "P.pas"], folder)
    with open(os.path.join(folder, "real", "unit.bin"), "rb") as f:
        check(code == 0 and f.read(5) == b"QPU02" and os.path.islink(os.path.join(folder, "P.QPU")),
              "qpc through a link to a file: exit %s, %r" % (code, err))


def compile_unit(user, folder, name, source):
    with open(os.path.join(folder, name + ".pas"), "w") as f:
        f.write(source)
    code, out, err = user.run(["qpc", name + ".pas"], folder)
    user.check(code == 0, "qpc %s: exit %d, %s" % (name, code, err))


def print_folder(user):
    check = user.check
    folder = os.path.join(user.home, "printing")
    prints = os.path.join(folder, "out")
    os.makedirs(prints)
    compile_unit(user, folder, "P", "PROGRAM P; VAR I : INTEGER;\nBEGIN\n"
                 "  FOR I := 1 TO 40 DO PRINTLN('A line of the job, long enough to fill the page');\n"
                 "  FPRINT;\nEND.\n")
    env = {"KOV_PRINTER": "pdf", "KOV_PRINT_DIR": prints}
    # A disk that fills up: the file-size limit stops the PDF part-way.
    code, out, err = run(user, ["qrun", "P.QPU"], folder, env=env, limits={resource.RLIMIT_FSIZE: 4096})
    check(code not in (0, None) and "the file-size limit was reached" in err and "saved as" not in err,
          "a print job past the file-size limit: exit %s, %r" % (code, err))
    check(os.listdir(prints) == [], "a print job past the file-size limit left %s" % os.listdir(prints))
    code, out, err = run(user, ["qrun", "P.QPU"], folder, env=env)
    check(code == 0 and "saved as " + os.path.join(prints, "ZK-Scen Project.pdf") in err,
          "the same job with room: exit %s, %r" % (code, err))

    # Texts taller than the page cannot be printed on it: the job fails.
    for size, fails in ((700, False), (1000, True), (2000, True), (10000, True)):
        name = "S%d" % size
        compile_unit(user, folder, name, "PROGRAM %s;\nBEGIN\n  PRINTSIZE(%d); PRINTLN('Hello'); FPRINT;\nEND.\n"
                     % (name, size))
        shutil.rmtree(prints)
        os.makedirs(prints)
        code, out, err = run(user, ["qrun", name + ".QPU"], folder, env=env)
        if fails:
            check(code not in (0, None) and "is taller than the page" in err and os.listdir(prints) == [],
                  "PRINTSIZE(%d): exit %s, %r, %s" % (size, code, err, os.listdir(prints)))
        else:
            check(code == 0 and len(os.listdir(prints)) == 1, "PRINTSIZE(%d): exit %s, %r" % (size, code, err))


SPEAK = "PROGRAM S; VAR DONE : BOOLEAN;\nBEGIN\n  PARLE('hello'); DONE := TRUE;\nEND.\n"


def speech_wave(user):
    check = user.check
    if not shutil.which("espeak-ng"):
        print("not tried: the speech's wave file: espeak-ng is not installed")
        return
    folder = os.path.join(user.home, "speech")
    os.makedirs(folder)
    compile_unit(user, folder, "S", SPEAK)
    for kind in kinds():
        wav = os.path.join(folder, "wave-" + kind.replace(" ", "-"))
        make(kind, wav)
        before, beside = state(wav), state(wav + ".to")
        code, out, err = run(user, ["qrun", "S.QPU"], folder, env={"KOV_SPEECH_WAV": wav})
        check(code == 0 and "DONE=TRUE" in out and 'KOV_SPEECH_WAV="%s" is not used' % wav in err,
              "PARLE with a %s as its wave file: exit %s, %r" % (kind, code, err))
        check(state(wav) == before and state(wav + ".to") == beside, "PARLE replaced the %s" % kind)
    # Past the file-size limit (which the voice keeps too) the wave is not
    # written at all, and that is said.
    wav = os.path.join(folder, "cut.wav")
    code, out, err = run(user, ["qrun", "S.QPU"], folder, env={"KOV_SPEECH_WAV": wav},
                         limits={resource.RLIMIT_FSIZE: 4096})
    check(code == 0 and 'KOV_SPEECH_WAV="%s" was not written' % wav in err and not os.path.exists(wav),
          "PARLE past the file-size limit: exit %s, %r" % (code, err))
    leftover = [n for n in os.listdir(folder) if n.startswith(".")]
    check(leftover == [], "PARLE left %s" % leftover)


def test(user):
    compiler_outputs(user)
    print_folder(user)
    speech_wave(user)


if __name__ == "__main__":
    programs.main("written", test, "names that are no files of ours are never written, and cut writes are told")
