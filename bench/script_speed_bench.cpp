// Speed of compiled script code against the same programs built by Free
// Pascal (-O1): loops, integer and real arithmetic, string building, array
// access, calls, records, a Mandelbrot set, string programs (words cut out
// of a text with POS, COPY and LENGTH, characters read by index, words
// counted by character ranges, stored in Booleans or not,
// character codes summed), an integral and Single and Double sums. Our
// main block runs in-process; the peers' programs time their own work
// (bench/support/fpc_peers.h). Both count CPU time, not wall time, so that
// other work on a shared machine moves the ratios less; each iteration runs
// ours and every peer once, and the counters are medians.
// Counters: ours_ms; fpc_ms and ratio = ours / fpc (native); ppc386_ms and
// ratio386 = ours / ppc386 -O1; ppc386cr_ms and ratio386cr = ours / ppc386
// -O1 -Cr, whose index checks match ours (below 1: ours is faster).
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/bench_dir.h"
#include "bench/support/fpc_peers.h"
#include "compiler/parser/scriptcompiler.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/core/registration.h"
#include "scriptlib/core/variable_listing.h"

namespace {

struct Program {
  const char* name;
  const char* ours;    // the main block's statements and declarations
  const char* theirs;  // the same work in Free Pascal, between start and stop of the clock
  const char* vars;    // Free Pascal declarations
  const char* print;   // Free Pascal: the results, as our listing prints them
};

const Program kPrograms[] = {
    {"Loops",
     "PROGRAM P; VAR I, J, N : INTEGER; BEGIN N := 0; FOR I := 1 TO 3000 DO FOR J := 1 TO 1000 DO N := N + J; END.",
     "n := 0; for i := 1 to 3000 do for j := 1 to 1000 do n := n + j;", "i, j, n: longint;",
     "writeln('N=', n);"},
    {"IntegerArithmetic",
     "PROGRAM P; VAR I, X, S, D : INTEGER; BEGIN X := 1; S := 0; D := 65536; FOR I := 1 TO 1000000 DO BEGIN"
     " X := X * 1103515245 + 12345; S := S + (X / D) - I; END; END.",
     "x := 1; s := 0; d := 65536; for i := 1 to 1000000 do begin x := x * 1103515245 + 12345;"
     " s := s + (x div d) - i; end;",
     "i, x, s, d: longint;", "writeln('X=', x); writeln('S=', s);"},
    {"RealArithmetic",
     "PROGRAM P; VAR I : INTEGER; R, X : REAL; BEGIN R := 0; X := 0.5; FOR I := 1 TO 500000 DO BEGIN"
     " R := (R + X) * 0.9999; X := X * 0.99999 + 0.001; END; END.",
     "r := 0; x := 0.5; for i := 1 to 500000 do begin r := (r + x) * 0.9999; x := x * 0.99999 + 0.001; end;",
     "i: longint; r, x: extended;", "writeln('done');"},
    {"StringBuilding",
     "PROGRAM P; VAR I, N : INTEGER; S, T : STRING; BEGIN S := ''; T := 'xxxxxxxxxxxxxxxxxxxx'; N := 0;"
     " FOR I := 1 TO 100000 DO BEGIN S := S + 'x'; IF S = T THEN N := N + 1; IF (I MOD 50) = 0 THEN S := '';"
     " END; END.",
     "s := ''; t := 'xxxxxxxxxxxxxxxxxxxx'; n := 0; for i := 1 to 100000 do begin s := s + 'x';"
     " if s = t then n := n + 1; if (i mod 50) = 0 then s := ''; end;",
     "i, n: longint; s, t: shortstring;", "writeln('N=', n);"},
    {"ArrayAccess",
     "PROGRAM P; VAR A : ARRAY[0..999] OF INTEGER; I, K, T : INTEGER; BEGIN FOR I := 0 TO 999 DO A[I] := 0;"
     " FOR K := 1 TO 1000 DO FOR I := 1 TO 999 DO A[I] := A[I - 1] + K; T := A[999]; END.",
     "for i := 0 to 999 do a[i] := 0; for k := 1 to 1000 do for i := 1 to 999 do a[i] := a[i - 1] + k;"
     " t := a[999];",
     "a: array[0..999] of longint; i, k, t: longint;", "writeln('T=', t);"},
    // The peer's routine is declared among its variables, a new var section
    // following it.
    {"Calls",
     "PROGRAM P; VAR I, S : INTEGER; FUNCTION ADD3(A, B, C : INTEGER) : INTEGER; BEGIN RESULT := (A + B) - C; END;"
     " BEGIN S := 0; FOR I := 1 TO 1000000 DO S := ADD3(S, I, 3); END.",
     "s := 0; for i := 1 to 1000000 do s := add3(s, i, 3);",
     "i, s: longint;\nfunction add3(a, b, c: longint): longint; begin result := (a + b) - c; end;\nvar",
     "writeln('S=', s);"},
    {"Records",
     "PROGRAM P; TYPE TR = RECORD X, Y, Z : INTEGER; END; VAR A : ARRAY[0..999] OF TR; I, K, S : INTEGER; BEGIN"
     " FOR I := 0 TO 999 DO BEGIN A[I].X := I; A[I].Y := 0; A[I].Z := 0; END;"
     " FOR K := 1 TO 1000 DO FOR I := 0 TO 999 DO BEGIN A[I].Y := A[I].Y + A[I].X; A[I].Z := A[I].Z + K; END;"
     " S := A[999].Y + A[500].Z; END.",
     "for i := 0 to 999 do begin a[i].x := i; a[i].y := 0; a[i].z := 0; end;"
     " for k := 1 to 1000 do for i := 0 to 999 do begin a[i].y := a[i].y + a[i].x; a[i].z := a[i].z + k; end;"
     " s := a[999].y + a[500].z;",
     "a: array[0..999] of record x, y, z: longint; end; i, k, s: longint;", "writeln('S=', s);"},
    // Operators fold left to right here: every expression is bracketed so
    // that both sides compute the same thing.
    {"Mandelbrot",
     "PROGRAM P; VAR X, Y, K, N : INTEGER; CR, CI, ZR, ZI, T : REAL; BEGIN N := 0;"
     " FOR Y := 0 TO 79 DO FOR X := 0 TO 119 DO BEGIN CR := (X * 0.025) - 2.0; CI := (Y * 0.028125) - 1.125;"
     " ZR := 0; ZI := 0; K := 0;"
     " WHILE (K < 100) AND (((ZR * ZR) + (ZI * ZI)) < 4.0) DO BEGIN"
     " T := ((ZR * ZR) - (ZI * ZI)) + CR; ZI := ((2.0 * ZR) * ZI) + CI; ZR := T; K := K + 1; END;"
     " N := N + K; END; END.",
     "n := 0; for y := 0 to 79 do for x := 0 to 119 do begin cr := (x * 0.025) - 2.0; ci := (y * 0.028125) - 1.125;"
     " zr := 0; zi := 0; k := 0;"
     " while (k < 100) and (((zr * zr) + (zi * zi)) < 4.0) do begin"
     " t := ((zr * zr) - (zi * zi)) + cr; zi := ((2.0 * zr) * zi) + ci; zr := t; k := k + 1; end;"
     " n := n + k; end;",
     "x, y, k, n: longint; cr, ci, zr, zi, t: extended;", "writeln('N=', n);"},
    // Words cut from a text: found with POS, taken with COPY, measured with
    // LENGTH, their letters read by index and counted.
    {"Strings",
     "PROGRAM P; VAR I, K, N, P, W : INTEGER; S, T, U : STRING; BEGIN N := 0; W := 0;"
     " S := 'the quick brown fox jumps over the lazy dog and runs far away';"
     " FOR I := 1 TO 20000 DO BEGIN T := S + ' '; P := POS(' ', T); WHILE P > 0 DO BEGIN"
     " U := COPY(T, 1, P - 1); IF LENGTH(U) > 3 THEN W := W + 1;"
     " FOR K := 1 TO LENGTH(U) DO IF U[K] = 'o' THEN N := N + 1;"
     " T := COPY(T, P + 1, 255); P := POS(' ', T); END; END; END.",
     "n := 0; w := 0; s := 'the quick brown fox jumps over the lazy dog and runs far away';"
     " for i := 1 to 20000 do begin t := s + ' '; p := pos(' ', t); while p > 0 do begin"
     " u := copy(t, 1, p - 1); if length(u) > 3 then w := w + 1;"
     " for k := 1 to length(u) do if u[k] = 'o' then n := n + 1;"
     " t := copy(t, p + 1, 255); p := pos(' ', t); end; end;",
     "i, k, n, p, w: longint; s, t, u: shortstring;", "writeln('N=', n); writeln('W=', w);"},
    // A text's letters read by index and compared with a character.
    {"Chars",
     "PROGRAM P; VAR I, K, N : INTEGER; S : STRING; BEGIN N := 0;"
     " S := 'the quick brown fox jumps over the lazy dog and runs far away';"
     " FOR I := 1 TO 20000 DO FOR K := 1 TO LENGTH(S) DO IF S[K] = 'o' THEN N := N + 1; END.",
     "n := 0; s := 'the quick brown fox jumps over the lazy dog and runs far away';"
     " for i := 1 to 20000 do for k := 1 to length(s) do if s[k] = 'o' then n := n + 1;",
     "i, k, n: longint; s: shortstring;", "writeln('N=', n);"},
    // Words counted in a text: each character taken out into a Char and
    // tested against the ranges of letters.
    {"WordCount",
     "PROGRAM P; VAR I, K, W : INTEGER; S : STRING; C : CHAR; INWORD : BOOLEAN; BEGIN W := 0;"
     " S := 'The quick brown fox jumps over the lazy dog, and runs far away: 12 words in all!';"
     " FOR I := 1 TO 20000 DO BEGIN INWORD := FALSE; FOR K := 1 TO LENGTH(S) DO BEGIN C := S[K];"
     " IF ((C >= 'a') AND (C <= 'z')) OR ((C >= 'A') AND (C <= 'Z')) THEN BEGIN"
     " IF INWORD = FALSE THEN W := W + 1; INWORD := TRUE; END ELSE INWORD := FALSE; END; END; END.",
     "w := 0; s := 'The quick brown fox jumps over the lazy dog, and runs far away: 12 words in all!';"
     " for i := 1 to 20000 do begin inword := false; for k := 1 to length(s) do begin c := s[k];"
     " if ((c >= 'a') and (c <= 'z')) or ((c >= 'A') and (c <= 'Z')) then begin"
     " if inword = false then w := w + 1; inword := true; end else inword := false; end; end;",
     "i, k, w: longint; s: shortstring; c: char; inword: boolean;", "writeln('W=', w);"},
    // The same count with the range tests stored in a Boolean, joined with
    // NOT of the one before, and each character compared with a space.
    {"WordFlags",
     "PROGRAM P; VAR I, K, W, B : INTEGER; S : STRING; C : CHAR; ISL, INW : BOOLEAN; BEGIN W := 0; B := 0;"
     " S := 'The quick brown fox jumps over the lazy dog, and runs far away: 12 words in all!';"
     " FOR I := 1 TO 20000 DO BEGIN INW := FALSE; FOR K := 1 TO LENGTH(S) DO BEGIN C := S[K];"
     " ISL := ((C >= 'a') AND (C <= 'z')) OR ((C >= 'A') AND (C <= 'Z'));"
     " IF ISL AND NOT(INW) THEN W := W + 1; IF S[K] = ' ' THEN B := B + 1; INW := ISL; END; END; END.",
     "w := 0; b := 0; s := 'The quick brown fox jumps over the lazy dog, and runs far away: 12 words in all!';"
     " for i := 1 to 20000 do begin inw := false; for k := 1 to length(s) do begin c := s[k];"
     " isl := ((c >= 'a') and (c <= 'z')) or ((c >= 'A') and (c <= 'Z'));"
     " if isl and not(inw) then w := w + 1; if s[k] = ' ' then b := b + 1; inw := isl; end; end;",
     "i, k, w, b: longint; s: shortstring; c: char; isl, inw: boolean;", "writeln('W=', w); writeln('B=', b);"},
    // A text's character codes summed, and one character counted.
    {"CharSum",
     "PROGRAM P; VAR I, K, N, M : INTEGER; S : STRING; BEGIN N := 0; M := 0;"
     " S := 'the quick brown fox jumps over the lazy dog and runs far away';"
     " FOR I := 1 TO 20000 DO FOR K := 1 TO LENGTH(S) DO BEGIN N := N + ORD(S[K]);"
     " IF S[K] = 'o' THEN M := M + 1; END; END.",
     "n := 0; m := 0; s := 'the quick brown fox jumps over the lazy dog and runs far away';"
     " for i := 1 to 20000 do for k := 1 to length(s) do begin n := n + ord(s[k]);"
     " if s[k] = 'o' then m := m + 1; end;",
     "i, k, n, m: longint; s: shortstring;", "writeln('N=', n); writeln('M=', m);"},
    // The integral of 4 / (1 + x * x) from 0 to 1 by the midpoint rule: an
    // Integer in a real expression, a division and nested brackets.
    {"Integration",
     "PROGRAM P; VAR I, N, K : INTEGER; H, X, S : REAL; BEGIN N := 500000; H := 1.0 / N; S := 0;"
     " FOR I := 1 TO N DO BEGIN X := (I - 0.5) * H; S := S + (4.0 / (1.0 + (X * X))); END;"
     " S := S * H; K := TRUNC(S * 1000000.0); END.",
     "n := 500000; h := 1.0 / n; s := 0; for i := 1 to n do begin x := (i - 0.5) * h;"
     " s := s + (4.0 / (1.0 + (x * x))); end; s := s * h; k := trunc(s * 1000000.0);",
     "i, n, k: longint; h, x, s: extended;", "writeln('K=', k);"},
    // Running sums in a Single and a Double.
    {"SingleDouble",
     "PROGRAM P; VAR I, K, M : INTEGER; S : SINGLE; D : DOUBLE; BEGIN S := 0; D := 0;"
     " FOR I := 1 TO 500000 DO BEGIN S := S + 0.25; D := D + (I * 0.5); END;"
     " K := TRUNC(D / 1000); M := TRUNC(S); END.",
     "s := 0; d := 0; for i := 1 to 500000 do begin s := s + 0.25; d := d + (i * 0.5); end;"
     " k := trunc(d / 1000); m := trunc(s);",
     "i, k, m: longint; s: single; d: double;", "writeln('K=', k); writeln('M=', m);"},
};

struct Built {
  // The programs' folder goes with them when the benchmark ends.
  BenchDir folder{"kov_speed"};
  std::string error;
  ScriptLoader loader;
  TProgRun* unit = nullptr;
  fpc_peers::Peers peers;
};

Built& Build(const Program& p) {
  static std::map<std::string, std::unique_ptr<Built>> cache;
  auto& slot = cache[p.name];
  if (slot) return *slot;
  slot = std::make_unique<Built>();
  Built& b = *slot;
  if (!b.folder.ok()) return b.error = "no temporary folder", b;
  const std::string source = b.folder / "P.pas";
  std::ofstream(source) << p.ours;
  BuiltinRegistrars reg;
  reg.helpers = &RegisterCompilerHelpers;
  reg.routines = &RegisterSystemRoutines;
  reg.variables = &RegisterSystemVariables;
  CompileOutput out;
  if (!CompileSource(source, reg, out)) return b.error = "compile: " + out.errors.Text(), b;
  b.loader.LoadQpuFile(b.folder / "P.QPU");
  b.unit = b.loader.FindProgram(b.folder / "P.QPU");
  if (!b.unit) return b.error = "load: " + b.loader.LoaderLastError, b;
  b.peers = fpc_peers::BuildPeers(b.folder.path(), KOV_BINARY_DIR, p.vars, std::string("{time work}") + p.theirs + "{end}",
                                  p.print);
  b.error = b.peers.error;
  return b;
}

// A peer's time in seconds, or a negative value with the error set. Its
// results must be those of our unit.
double RunPeer(const std::string& binary, const Built& b, std::string& error) {
  const std::string out = fpc_peers::RunPeer(binary, error);
  if (out.empty()) return -1;
  std::string listing;
  for (const std::string& line : SimpleVariableLines(*b.unit)) listing += "\n" + line;
  listing += "\n";
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line))
    if (line.find("_us=") == std::string::npos && line != "done" &&
        listing.find("\n" + line + "\n") == std::string::npos) {
      error = "results differ: " + line;
      return -1;
    }
  return fpc_peers::TimedSeconds(out, "work");
}

void BM_ScriptSpeed(benchmark::State& state, const Program* p) {
  Built& b = Build(*p);
  if (!b.error.empty()) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  std::vector<double> ours, fpc, ppc, ppcCr, ratio, ratio386, ratio386cr;
  for (auto _ : state) {
    const double start = fpc_peers::ThreadCpuSeconds();
    bool ok = b.loader.CallEntry(b.unit->MainEntry);
    const double stop = fpc_peers::ThreadCpuSeconds();
    if (!ok) {
      state.SkipWithError(b.loader.LastRunError.c_str());
      return;
    }
    const double seconds = stop - start;
    state.SetIterationTime(seconds);
    ours.push_back(seconds);
    std::string error;
    const double f = RunPeer(b.peers.fpc, b, error);
    const double q = b.peers.ppc386.empty() ? 0 : RunPeer(b.peers.ppc386, b, error);
    const double r = b.peers.ppc386cr.empty() ? 0 : RunPeer(b.peers.ppc386cr, b, error);
    if (f < 0 || q < 0 || r < 0) {
      state.SkipWithError(error.c_str());
      return;
    }
    fpc.push_back(f);
    ratio.push_back(f > 0 ? seconds / f : 0);
    if (q > 0) ppc.push_back(q), ratio386.push_back(seconds / q);
    if (r > 0) ppcCr.push_back(r), ratio386cr.push_back(seconds / r);
  }
  using fpc_peers::Median;
  state.counters["ours_ms"] = Median(ours) * 1e3;
  state.counters["fpc_ms"] = Median(fpc) * 1e3;
  state.counters["ratio"] = Median(ratio);
  if (!ppc.empty()) {
    state.counters["ppc386_ms"] = Median(ppc) * 1e3;
    state.counters["ratio386"] = Median(ratio386);
    state.counters["ppc386cr_ms"] = Median(ppcCr) * 1e3;
    state.counters["ratio386cr"] = Median(ratio386cr);
  }
}

const int kRegistered = [] {
  for (const Program& p : kPrograms)
    benchmark::RegisterBenchmark((std::string("BM_ScriptSpeed/") + p.name).c_str(), BM_ScriptSpeed, &p)
        ->UseManualTime()
        ->Iterations(10)
        ->Unit(benchmark::kMillisecond);
  return 0;
}();

}  // namespace
