#!/usr/bin/env python3
"""Units replaced, called and recompiled as an engineer's everyday work does
it, through the programs: a newer file of a unit whose code runs is refused
and everything else runs on; a run-time error of a task called by name is
told like the program's own; a unit compiled against an older interface of
the unit it uses is refused, naming both and the entry, when an entry it
names changed, and the list of used entries a unit keeps is checked byte
for byte against the README's definition of it.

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


def type_part(size, fields):
    """What a type adds to a digest: its size, field count and fields as the file has them."""
    out = struct.pack("<II", size, len(fields))
    for fname, code, tname, rest in fields:
        out += short(fname) + bytes([code]) + short(tname) + struct.pack("<IBii", *rest)
    return out


def entry_digests(path):
    """The README's digests of a unit's exported entries, by kind and name,
    made from its file: the last entry of a name counts, the first type."""
    types, variables, routines, equivalences, _, _, _ = read_unit(path)
    digests = {}
    for name, size, fields in reversed(types):
        digests[(b"T", name)] = zlib.crc32(b"T" + short(name) + type_part(size, fields))
    first_type = {}
    for name, size, fields in types:
        first_type.setdefault(name, (size, fields))
    for name, size, code, element, element_size, low, high, exported, obj, value, tname in variables:
        if exported:
            out = b"V" + short(name) + struct.pack("<BIBIii", code, size, element, element_size, low, high)
            out += short(obj) + short(value if code <= 2 else b"") + short(tname)
            if tname in first_type:
                out += type_part(*first_type[tname])
            digests[(b"V", name)] = zlib.crc32(out)
    for name, head, _library, _entry, params in routines:
        _offset, object_flag, object_size, kind, result, exported, stdcall, _external = head
        if exported:
            out = b"R" + short(name) + struct.pack("<BBBIBI", kind, result, object_flag, object_size, stdcall,
                                                   len(params))
            out += b"".join(bytes(passing) for passing, _ in params)
            digests[(b"R", name)] = zlib.crc32(out)
    for name, read, wrote, exported in equivalences:
        if exported:
            digests[(b"E", name)] = zlib.crc32(b"E" + short(name) + short(read) + short(wrote))
    return digests


def used_entries(used_unit, entries):
    """The README's list of used entries of a unit that names these entries
    (kind, name) of one used unit."""
    digests = entry_digests(used_unit)
    unit = os.path.splitext(os.path.basename(used_unit))[0].upper().encode()
    out = short(b"USEDENTRIES") + struct.pack("<I", 1) + short(unit) + struct.pack("<I", len(entries))
    for kind, name in sorted(entries):
        out += kind + short(name) + struct.pack("<I", digests[(kind, name)])
    return out


T05UA = """UNIT t05ua; INTERFACE
TYPE TREC = RECORD %(fields)s END;
CONST STEP = %(step)d;
VAR LAST : INTEGER; V : TREC;%(added)s
FUNCTION ADD(%(add)s : INTEGER) : INTEGER;
FUNCTION OTHER(%(other)s : INTEGER) : INTEGER;
IMPLEMENTATION%(added_body)s
FUNCTION ADD(%(add)s : INTEGER) : INTEGER; BEGIN RESULT := %(sum)s; LAST := RESULT; END;
FUNCTION OTHER(%(other)s : INTEGER) : INTEGER; BEGIN RESULT := A; END;
BEGIN V.A := 5; END.
"""
BASE = {"fields": "A : INTEGER; B : BYTE;", "step": 1, "added": "", "added_body": "", "add": "A, B",
        "sum": "A + B", "other": "A"}
# A variable and a routine more, as the global-variables unit gains them.
ADDED = {"added": "\nVAR ADDED : INTEGER; PROCEDURE NEWONE;", "added_body": "\nPROCEDURE NEWONE; BEGIN END;"}


def interfaces(user):
    """A unit compiled against an older interface of the unit it uses is
    refused, naming the unit, the used unit and the entry, as long as an
    entry its code names changed; the list it keeps of those entries is
    checked byte for byte against the README's definition of it."""
    check = user.check
    folder = os.path.join(user.home, "interfaces")
    os.makedirs(folder)
    compile_unit(user, folder, "t05ua", T05UA % BASE)
    # sp calls ADD and reads STEP; rec declares a TREC and reads V's field.
    compile_unit(user, folder, "sp", "PROGRAM sp; USES t05ua; VAR R : INTEGER; BEGIN R := ADD(7, 14) + STEP; END.\n")
    compile_unit(user, folder, "rec", "PROGRAM rec; USES t05ua; VAR W : TREC; R : INTEGER;\n"
                 "BEGIN W.B := 2; R := V.A + W.B; END.\n")
    for program, entries in (("sp", [(b"R", b"ADD"), (b"V", b"STEP")]), ("rec", [(b"T", b"TREC"), (b"V", b"V")])):
        _, _, _, _, used, data, end = read_unit(os.path.join(folder, program + ".QPU"))
        expected = used_entries(os.path.join(folder, "t05ua.QPU"), entries)
        check(used == [b"T05UA"] and data[end:] == expected,
              "the entries %s was compiled against: %r, expected %r" % (program, data[end:], expected))

    steps = [
        ("as compiled", {}, {"sp": "22", "rec": "7"}),
        ("its code alone changed", {"sum": "B + A"}, {"sp": "22", "rec": "7"}),
        ("it gained a variable and a routine", ADDED, {"sp": "22", "rec": "7"}),
        ("OTHER, which neither calls, took a parameter more", dict(ADDED, other="A, C"), {"sp": "22", "rec": "7"}),
        ("TREC's fields changed places", {"fields": "B : BYTE; A : INTEGER;"}, {"sp": "22", "rec": "TREC"}),
        ("the constant STEP changed", {"step": 2}, {"sp": "STEP", "rec": "7"}),
        ("ADD took a parameter more", {"add": "A, B, C"}, {"sp": "ADD", "rec": "7"}),
    ]
    for what, change, expected in steps:
        compile_unit(user, folder, "t05ua", T05UA % dict(BASE, **change))
        for program, result in expected.items():
            code, out, err = user.run(["qrun", program + ".QPU"], folder)
            if result.isdigit():
                ok = code == 0 and values(out).get("R") == result
            else:
                ok = code == 1 and out == "" and err == (
                    "qrun: %s was compiled against another interface of T05UA (%s); compile %s again\n"
                    % (program.upper(), result, program.upper()))
            check(ok, "%s after t05ua %s: exit %d, %r, %r" % (program, what, code, out, err))

    write(os.path.join(folder, "Serveur.cfg"), "sp\r\n")
    code, out, err = user.run(["rtengine", folder, "--cycles", "1"], folder)
    check(code == 1 and "rtengine: sp: SP was compiled against another interface of T05UA (ADD)" in err,
          "the engine on sp: exit %d, %r" % (code, err))

    compile_unit(user, folder, "sp", "PROGRAM sp; USES t05ua; VAR R : INTEGER; BEGIN R := ADD(7, 14, 1); END.\n")
    code, out, err = user.run(["qrun", "sp.QPU"], folder)
    check(code == 0 and values(out).get("R") == "21", "sp compiled again: exit %d, %r, %r" % (code, out, err))


def test(user):
    replaced_while_running(user)
    task_errors(user)
    interfaces(user)


if __name__ == "__main__":
    programs.main("lifecycles", test, "units replaced, tasks called and units recompiled are met soundly")
