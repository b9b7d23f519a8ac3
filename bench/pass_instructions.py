#!/usr/bin/env python3
"""Instructions per inner pass of script_speed_bench's programs, ours beside
Free Pascal's ppc386 -O1 -Cr, counted by valgrind's callgrind where the CPU
runs i386 code itself. Each program runs twice with two pass counts; the
difference of the two runs' totals over the difference of their passes is
the count per pass (start-up, the loader and the printing cancel out; the
built-ins and run-time helpers a pass calls count in). Valgrind, as qemu,
raises no x87 fault: a loop that stores reals is counted in its version for
a unit whose x87 does not trap, which reads the status at each store.

  bench/pass_instructions.py [--build DIR] [--qpc FILE] [PROGRAM...]

DIR is the build folder (default: build beside this script's folder); it
gives qpc, qrun and the ppc386 that ./kov.sh bench unpacks there
(KOV_PPC386 names another); --qpc takes another compiler (an older build's,
to set its code beside). Counts are exact and the same on every run;
they say nothing of time.
"""
import argparse
import glob
import os
import subprocess
import sys
import tempfile

TEXT = "the quick brown fox jumps over the lazy dog and runs far away"

# name: (our source, Free Pascal's body, its variables, passes per {n}, what it prints)
PROGRAMS = {
    "Loops": (
        "PROGRAM P; VAR I, J, N : INTEGER; BEGIN N := 0; FOR I := 1 TO {n} DO FOR J := 1 TO 1000 DO N := N + J; END.",
        "n := 0; for i := 1 to {n} do for j := 1 to 1000 do n := n + j;", "i, j, n: longint;", 1000, "writeln(n);"),
    "IntegerArithmetic": (
        "PROGRAM P; VAR I, X, S, D : INTEGER; BEGIN X := 1; S := 0; D := 65536; FOR I := 1 TO {n} DO BEGIN"
        " X := X * 1103515245 + 12345; S := S + (X / D) - I; END; END.",
        "x := 1; s := 0; d := 65536; for i := 1 to {n} do begin x := x * 1103515245 + 12345;"
        " s := s + (x div d) - i; end;", "i, x, s, d: longint;", 1, "writeln(x, s);"),
    "Calls": (
        "PROGRAM P; VAR I, S : INTEGER; FUNCTION ADD3(A, B, C : INTEGER) : INTEGER; BEGIN RESULT := (A + B) - C; END;"
        " BEGIN S := 0; FOR I := 1 TO {n} DO S := ADD3(S, I, 3); END.",
        "s := 0; for i := 1 to {n} do s := add3(s, i, 3);",
        "i, s: longint;\nfunction add3(a, b, c: longint): longint; begin result := (a + b) - c; end;\nvar dummy: longint;",
        1, "writeln(s);"),
    "Chars": (
        "PROGRAM P; VAR I, K, N : INTEGER; S : STRING; BEGIN N := 0; S := '" + TEXT + "';"
        " FOR I := 1 TO {n} DO FOR K := 1 TO LENGTH(S) DO IF S[K] = 'o' THEN N := N + 1; END.",
        "n := 0; s := '" + TEXT + "'; for i := 1 to {n} do for k := 1 to length(s) do if s[k] = 'o' then n := n + 1;",
        "i, k, n: longint; s: shortstring;", len(TEXT), "writeln(n);"),
    "Strings": (
        "PROGRAM P; VAR I, K, N, P, W : INTEGER; S, T, U : STRING; BEGIN N := 0; W := 0; S := '" + TEXT + "';"
        " FOR I := 1 TO {n} DO BEGIN T := S + ' '; P := POS(' ', T); WHILE P > 0 DO BEGIN"
        " U := COPY(T, 1, P - 1); IF LENGTH(U) > 3 THEN W := W + 1;"
        " FOR K := 1 TO LENGTH(U) DO IF U[K] = 'o' THEN N := N + 1;"
        " T := COPY(T, P + 1, 255); P := POS(' ', T); END; END; END.",
        "n := 0; w := 0; s := '" + TEXT + "'; for i := 1 to {n} do begin t := s + ' '; p := pos(' ', t);"
        " while p > 0 do begin u := copy(t, 1, p - 1); if length(u) > 3 then w := w + 1;"
        " for k := 1 to length(u) do if u[k] = 'o' then n := n + 1; t := copy(t, p + 1, 255); p := pos(' ', t);"
        " end; end;",
        "i, k, n, p, w: longint; s, t, u: shortstring;", 1, "writeln(n, w);"),
    "Integration": (
        "PROGRAM P; VAR I, N, K : INTEGER; H, X, S : REAL; BEGIN N := {n}; H := 1.0 / N; S := 0;"
        " FOR I := 1 TO N DO BEGIN X := (I - 0.5) * H; S := S + (4.0 / (1.0 + (X * X))); END;"
        " S := S * H; K := TRUNC(S * 1000000.0); END.",
        "n := {n}; h := 1.0 / n; s := 0; for i := 1 to n do begin x := (i - 0.5) * h;"
        " s := s + (4.0 / (1.0 + (x * x))); end; s := s * h; k := trunc(s * 1000000.0);",
        "i, n, k: longint; h, x, s: extended;", 1, "writeln(k);"),
    "SingleDouble": (
        "PROGRAM P; VAR I, K, M : INTEGER; S : SINGLE; D : DOUBLE; BEGIN S := 0; D := 0;"
        " FOR I := 1 TO {n} DO BEGIN S := S + 0.25; D := D + (I * 0.5); END;"
        " K := TRUNC(D / 1000); M := TRUNC(S); END.",
        "s := 0; d := 0; for i := 1 to {n} do begin s := s + 0.25; d := d + (i * 0.5); end;"
        " k := trunc(d / 1000); m := trunc(s);",
        "i, k, m: longint; s: single; d: double;", 1, "writeln(k, m);"),
}
RUNS = (200, 400)  # the two pass counts of {n}


def ir(cmd, folder):
    out = os.path.join(folder, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", "--smc-check=all-non-file", "--callgrind-out-file=" + out] + cmd,
                   cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        for line in f:
            if line.startswith("totals:") or line.startswith("summary:"):
                return int(line.split()[1])
    raise RuntimeError("no totals in " + out)


def find_ppc386(build):
    if os.environ.get("KOV_PPC386"):
        ppc = os.environ["KOV_PPC386"]
    else:
        found = glob.glob(os.path.join(build, "fpc-i386/usr/lib/i386-linux-gnu/fpc/*/ppc386"))
        if not found:
            sys.exit("no ppc386: run ./kov.sh bench once, or set KOV_PPC386")
        ppc = found[0]
    units = os.path.join(os.path.dirname(os.path.realpath(ppc)), "units/i386-linux")
    return ppc, units


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(here), "build"))
    parser.add_argument("--qpc")
    parser.add_argument("programs", nargs="*", default=list(PROGRAMS))
    args = parser.parse_args()
    if subprocess.run(["valgrind", "--version"], capture_output=True).returncode != 0:
        sys.exit("valgrind is needed: apt-get install valgrind")
    ppc, units = find_ppc386(args.build)
    qpc = args.qpc or os.path.join(args.build, "bin/qpc")
    qrun = os.path.join(args.build, "bin/qrun")
    print("%-18s %10s %10s %6s" % ("program", "ours", "ppc386cr", "ratio"))
    with tempfile.TemporaryDirectory() as folder:
        for name in args.programs:
            ours, theirs, variables, per, printed = PROGRAMS[name]
            counts = {"ours": [], "ppc386": []}
            for n in RUNS:
                source = os.path.join(folder, "P.pas")
                with open(source, "w") as f:
                    f.write(ours.replace("{n}", str(n)))
                subprocess.run([qpc, source], check=True)
                counts["ours"].append(ir([qrun, os.path.join(folder, "P.QPU")], folder))
                with open(os.path.join(folder, "F.pas"), "w") as f:
                    f.write("{$mode objfpc}{$Q-}{$R+}{$H-}\nprogram F;\nvar " + variables + "\nbegin\n  " +
                            theirs.replace("{n}", str(n)) + "\n  " + printed + "\nend.\n")
                subprocess.run([ppc, "-n", "-Fu" + units + "/*", "-O1", "-oF", "F.pas"], cwd=folder, check=True,
                               stdout=subprocess.DEVNULL)
                counts["ppc386"].append(ir([os.path.join(folder, "F")], folder))
            passes = (RUNS[1] - RUNS[0]) * per
            a = (counts["ours"][1] - counts["ours"][0]) / passes
            b = (counts["ppc386"][1] - counts["ppc386"][0]) / passes
            print("%-18s %10.2f %10.2f %6.2f" % (name, a, b, a / b))


if __name__ == "__main__":
    main()
