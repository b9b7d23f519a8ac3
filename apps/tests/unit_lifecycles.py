#!/usr/bin/env python3
"""Units replaced, called and recompiled as an engineer's everyday work does
it, through the programs: a newer file of a unit whose code runs is refused
and everything else runs on; a run-time error of a task called by name is
told like the program's own; a unit compiled against an older interface of
the unit it uses is refused, naming both, and the list of interfaces a
unit was compiled against is checked byte for byte against the README's
definition of it.

Usage: unit_lifecycles.py BIN_DIR
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402


def write(path, text):
    with open(path, "w", encoding="latin-1", newline="") as f:
        f.write(text)


def compile_unit(user, folder, name, source):
    write(os.path.join(folder, name + ".pas"), source)
    code, out, err = user.run(["qpc", name + ".pas"], folder)
    user.check(code == 0, "qpc %s: exit %d, %s" % (name, code, err))


def values(out):
    return dict(line.split("=", 1) for line in out.splitlines() if "=" in line)


def unit_source(result):
    return ("UNIT U5; INTERFACE FUNCTION F : INTEGER;\n"
            "IMPLEMENTATION FUNCTION F : INTEGER; BEGIN RESULT := %d; END; END.\n" % result)


def replaced_while_running(user):
    """A newer file of a unit whose code runs, asked for by that code (the
    unit it uses, itself, or a program that makes every unit reload), never
    takes it away: the file is refused, or what nothing runs is reloaded."""
    check = user.check
    folder = os.path.join(user.home, "replaced")
    newer = os.path.join(folder, "new")
    os.makedirs(newer)
    compile_unit(user, folder, "U5", unit_source(1))
    compile_unit(user, newer, "U5", unit_source(2))

    compile_unit(user, folder, "M5", "PROGRAM M5; USES U5; VAR A, B : INTEGER; OK : BOOLEAN;\n"
                 "BEGIN A := F; OK := QPLOAD('%s'); B := F; END.\n" % os.path.join(newer, "U5.QPU"))
    code, out, err = user.run(["qrun", "M5.QPU"], folder)
    check(code == 0 and values(out) == {"A": "1", "B": "1", "OK": "FALSE"},
          "a newer file of the unit a running program uses: exit %d, %r, %r" % (code, out, err))

    source = "PROGRAM S; VAR OK : BOOLEAN; N : INTEGER; BEGIN OK := QPLOAD('%s'); N := 7; END.\n" % (
        os.path.join(newer, "S.QPU"))
    compile_unit(user, folder, "S", source)
    compile_unit(user, newer, "S", source)
    code, out, err = user.run(["qrun", "S.QPU"], folder)
    check(code == 0 and values(out) == {"OK": "FALSE", "N": "7"},
          "a program loading a newer file of itself: exit %d, %r, %r" % (code, out, err))

    # P8 finds U5 changed since P7 loaded it: every unit is loaded again,
    # but for the program that runs.
    for name in ("P7", "P8"):
        compile_unit(user, folder, name, "PROGRAM %s; USES U5; VAR A : INTEGER; BEGIN A := F; END.\n" % name)
    compile_unit(user, folder, "M", "PROGRAM M; VAR A, B, C : BOOLEAN; N : INTEGER;\n"
                 "BEGIN A := QPLOAD('P7.QPU'); C := FILECOPY('new/U5.QPU', 'U5.QPU');\n"
                 "  B := QPLOAD('P8.QPU'); N := 5; END.\n")
    code, out, err = user.run(["qrun", "M.QPU"], folder)
    check(code == 0 and values(out) == {"A": "TRUE", "B": "TRUE", "C": "TRUE", "N": "5"},
          "a reload asked for by a running program: exit %d, %r, %r" % (code, out, err))


def task_errors(user):
    """A task called by name (CALLTASK) that faults is told as the program's
    own error would be, by qrun and by the engine; a task calling itself
    ends on its stack, told."""
    check = user.check
    folder = os.path.join(user.home, "tasks")
    os.makedirs(folder)
    # (Its last run, when the engine unloads it, runs through.)
    compile_unit(user, folder, "BADT", "PROGRAM BADT; VAR Q, Z : INTEGER;\n"
                 "BEGIN IF NOT(END_PROG) THEN Q := 10 MOD Z; END.\n")
    compile_unit(user, folder, "M", "PROGRAM M; VAR OK : BOOLEAN; X : INTEGER;\n"
                 "BEGIN OK := QPLOAD('BADT.QPU'); RUNTASK('BADT', FALSE); CALLTASK('BADT'); X := 42; END.\n")
    code, out, err = user.run(["qrun", "M.QPU"], folder)
    check(code == 2 and "qrun: BADT: run-time error: Division by zero" in err,
          "qrun after a fault in a task it called: exit %d, %r" % (code, err))
    check(values(out).get("X") == "42", "the program went on: %r" % out)

    write(os.path.join(folder, "Serveur.cfg"), "M\r\n")
    code, out, err = user.run(["rtengine", folder, "--cycles", "2"], folder)
    check(code == 0 and "rtengine: BADT: run-time error: Division by zero\n" in err,
          "the engine after a fault in a task a unit called: exit %d, %r" % (code, err))

    compile_unit(user, folder, "PS", "PROGRAM PS; VAR N : INTEGER; BEGIN N := N + 1; CALLTASK('PS'); END.\n")
    code, out, err = user.run(["qrun", "PS.QPU"], folder)
    check(code == 2 and "qrun: PS: run-time error: Stack overflow" in err,
          "a task calling itself by name: exit %d, %r" % (code, err))
    check(int(values(out).get("N", "0")) > 100, "it went deep first: %r" % out)


class Reader:
    """The compiled-unit format as the README defines it."""

    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, fmt):
        v = struct.unpack_from("<" + fmt, self.data, self.pos)
        self.pos += struct.calcsize("<" + fmt)
        return v[0] if len(v) == 1 else v

    def str(self):
        n = self.data[self.pos]
        self.pos += 1 + n
        return self.data[self.pos - n:self.pos]


def short(s):
    return bytes([len(s)]) + s


def read_unit(path):
    """The parts of a unit file the interface is made of, and where its
    routine fix-up list ends."""
    with open(path, "rb") as f:
        r = Reader(f.read())
    assert r.data[:5] == b"QPU02"
    r.pos = 5
    r.take("dBBI")
    code_size = r.take("I")
    types = []
    for _ in range(r.take("I")):
        name, size = r.str(), r.take("I")
        fields = [(r.str(), r.take("B"), r.str(), r.take("IBii")) for _ in range(r.take("I"))]
        types.append((name, size, fields))
    variables = []
    for _ in range(r.take("I")):
        name = r.str()
        _address, size, code, element, element_size, low, high, exported = r.take("IIBBIiiB")
        variables.append((name, size, code, element, element_size, low, high, exported, r.str(), r.str(), r.str()))
    routines = []
    for _ in range(r.take("I")):
        name = r.str()
        head = r.take("IBIBBBBB")
        library, entry = r.str(), r.str()
        params = [(r.take("BB"), r.str()) for _ in range(r.take("I"))]
        routines.append((name, head, library, entry, params))
    equivalences = [(r.str(), r.str(), r.str(), r.take("B")) for _ in range(r.take("I"))]
    r.take("BiB")
    used = [r.str() for _ in range(r.take("I"))]
    r.take("iii")
    r.pos += code_size
    for with_addend in (True, False):
        while r.data[r.pos] != 255:
            r.str()
            r.take("II" if with_addend else "I")
        r.pos += 1
    return types, variables, routines, equivalences, used, r.data, r.pos


def interface_digest(path):
    """The README's digest of a unit's interface, made from the file."""
    types, variables, routines, equivalences, _, _, _ = read_unit(path)
    out = struct.pack("<I", len(types))
    for name, size, fields in types:
        out += short(name) + struct.pack("<II", size, len(fields))
        for fname, code, tname, rest in fields:
            out += short(fname) + bytes([code]) + short(tname) + struct.pack("<IBii", *rest)
    exported = [v for v in variables if v[7]]
    out += struct.pack("<I", len(exported))
    for name, size, code, element, element_size, low, high, flag, obj, value, tname in exported:
        out += short(name) + struct.pack("<IIBBIiiB", 0, size, code, element, element_size, low, high, flag)
        out += short(obj) + short(value if code <= 2 else b"") + short(tname)
    exported = [r for r in routines if r[1][5]]
    out += struct.pack("<I", len(exported))
    for name, head, library, entry, params in exported:
        out += short(name) + struct.pack("<IBIBBBBB", 0, *head[1:]) + short(library) + short(entry)
        out += struct.pack("<I", len(params))
        for (by_value, code), _ in params:
            out += bytes([by_value, code, 0])
    out += struct.pack("<I", len(equivalences))
    for name, read, wrote, flag in equivalences:
        out += short(name) + short(read) + short(wrote) + bytes([flag])
    return zlib.crc32(out)


def interfaces(user):
    """A unit compiled against an older interface of the unit it uses is
    refused, naming both; a change of the used unit's code alone is not."""
    check = user.check
    folder = os.path.join(user.home, "interfaces")
    os.makedirs(folder)
    bump = ("UNIT t05ua; INTERFACE CONST STEP = 1; VAR LAST : INTEGER; FUNCTION Bump(%s : INTEGER) : INTEGER;\n"
            "IMPLEMENTATION VAR HIDDEN : BYTE; FUNCTION Bump(%s : INTEGER) : INTEGER;\n"
            "BEGIN RESULT := %s; LAST := RESULT; END; END.\n")
    compile_unit(user, folder, "t05ua", bump % ("A, B", "A, B", "A + B"))
    compile_unit(user, folder, "sp", "PROGRAM sp; USES t05ua; VAR R : INTEGER; BEGIN R := Bump(7, 14); END.\n")
    code, out, err = user.run(["qrun", "sp.QPU"], folder)
    check(code == 0 and values(out).get("R") == "21", "sp as compiled: exit %d, %r, %r" % (code, out, err))

    # The list after the routine fix-ups, as the README defines it.
    _, _, _, _, used, data, end = read_unit(os.path.join(folder, "sp.QPU"))
    expected = short(b"INTERFACES") + struct.pack("<I", 1) + short(b"T05UA") + struct.pack(
        "<I", interface_digest(os.path.join(folder, "t05ua.QPU")))
    check(used == [b"T05UA"] and data[end:] == expected,
          "the interfaces sp was compiled against: %r, expected %r" % (data[end:], expected))

    compile_unit(user, folder, "t05ua", bump % ("A, B", "A, B", "A + B + 1"))
    code, out, err = user.run(["qrun", "sp.QPU"], folder)
    check(code == 0 and values(out).get("R") == "22", "t05ua's code changed: exit %d, %r, %r" % (code, out, err))

    compile_unit(user, folder, "t05ua", bump % ("A, B, C", "A, B, C", "A + B + C"))
    code, out, err = user.run(["qrun", "sp.QPU"], folder)
    check(code == 1 and out == "" and
          err == "qrun: SP was compiled against another interface of T05UA; compile SP again\n",
          "t05ua's Bump took one parameter more: exit %d, %r, %r" % (code, out, err))
    write(os.path.join(folder, "Serveur.cfg"), "sp\r\n")
    code, out, err = user.run(["rtengine", folder, "--cycles", "1"], folder)
    check(code == 1 and "rtengine: sp: SP was compiled against another interface of T05UA" in err,
          "the engine on sp: exit %d, %r" % (code, err))

    compile_unit(user, folder, "sp", "PROGRAM sp; USES t05ua; VAR R : INTEGER; BEGIN R := Bump(7, 14, 1); END.\n")
    code, out, err = user.run(["qrun", "sp.QPU"], folder)
    check(code == 0 and values(out).get("R") == "22", "sp compiled again: exit %d, %r, %r" % (code, out, err))


def test(user):
    replaced_while_running(user)
    task_errors(user)
    interfaces(user)


if __name__ == "__main__":
    programs.main("lifecycles", test, "units replaced, tasks called and units recompiled are met soundly")
