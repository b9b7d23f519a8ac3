// Speed of compiled script code against the same programs built by Free
// Pascal (-O1): loops, integer and real arithmetic, string building, array
// access, calls, records and a Mandelbrot set. Our main block runs in-process; the Free Pascal program times
// its own work. Both count CPU time, not wall time, so that other work on a
// shared machine moves the ratios less. Two peers: the native compiler (fpc, 64-bit) and the i386
// compiler (ppc386, unpacked beside the build by "kov.sh bench"), whose code
// is the same instruction set as ours. Where this machine runs 32-bit code
// under qemu's user emulation, both peers' programs run under qemu as well,
// so the ratios compare emulated code with emulated code.
// Counters: ours_ms; fpc_ms and ratio = ours / fpc; ppc386_ms and
// ratio386 = ours / ppc386 (below 1: ours is faster).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "compiler/scriptcompiler.h"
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
};

std::string Capture(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

// 32-bit programs run under qemu here when binfmt_misc hands them to it.
std::string FpcRunner() {
  struct stat st;
  if (stat("/proc/sys/fs/binfmt_misc/qemu-i386", &st) == 0 && stat("/usr/bin/qemu-x86_64-static", &st) == 0)
    return "/usr/bin/qemu-x86_64-static ";
  return "";
}

// Free Pascal's i386 compiler and its units, unpacked under the build's
// fpc-i386 folder; empty when absent.
struct Ppc386 {
  std::string compiler, units;
};
Ppc386 FindPpc386() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root = fs::path(KOV_BINARY_DIR) / "fpc-i386/usr/lib/i386-linux-gnu/fpc";
  for (const fs::directory_entry& version : fs::directory_iterator(root, ec)) {
    const fs::path ppc = version.path() / "ppc386";
    if (fs::exists(ppc, ec)) return {ppc.string(), (version.path() / "units/i386-linux").string()};
  }
  return {};
}

struct Built {
  // The programs' folder goes with them when the benchmark ends.
  ~Built() {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
  std::string dir;
  std::string error;
  ScriptLoader loader;
  TProgRun* unit = nullptr;
  std::string fpcBinary;
  std::string ppc386Binary;  // empty without the i386 compiler
};

Built& Build(const Program& p) {
  static std::map<std::string, std::unique_ptr<Built>> cache;
  auto& slot = cache[p.name];
  if (slot) return *slot;
  slot = std::make_unique<Built>();
  Built& b = *slot;
  std::error_code ec;
  std::string tmpl = (std::filesystem::temp_directory_path(ec) / "kov_speedXXXXXX").string();
  if (ec || !mkdtemp(tmpl.data())) return b.error = "no temporary folder", b;
  b.dir = tmpl;
  const std::string& dir = b.dir;
  std::string source = dir + "/P.pas";
  std::ofstream(source) << p.ours;
  BuiltinRegistrars reg;
  reg.helpers = &RegisterCompilerHelpers;
  reg.routines = &RegisterSystemRoutines;
  reg.variables = &RegisterSystemVariables;
  CompileOutput out;
  if (!CompileSource(source, reg, out)) return b.error = "compile: " + out.errors.Text(), b;
  b.loader.LoadQpuFile(dir + "/P.QPU");
  b.unit = b.loader.FindProgram(dir + "/P.QPU");
  if (!b.unit) return b.error = "load: " + b.loader.LoaderLastError, b;

  int status = 0;
  Capture("fpc -iV", &status);
  if (status != 0) return b.error = "fpc is not installed", b;
  std::ostringstream f;
  f << "{$mode objfpc}{$Q-}{$R-}{$H-}\nprogram F;\nuses linux, unixtype;\nvar " << p.vars
    << "\n  t0, t1: timespec;\nbegin\n  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, @t0);\n  " << p.theirs
    << "\n  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, @t1);\n  writeln('us=', (int64(t1.tv_sec) - t0.tv_sec) * 1000000 + "
       "(t1.tv_nsec - t0.tv_nsec) div 1000);\n  "
    << p.print << "\nend.\n";
  std::ofstream(dir + "/F.pas") << f.str();
  std::string log = Capture("cd " + dir + " && fpc -O1 -oF F.pas", &status);
  if (status != 0) return b.error = "fpc: " + log, b;
  b.fpcBinary = FpcRunner() + dir + "/F";
  // -n: none of the native compiler's settings; its units are 64-bit.
  const Ppc386 ppc = FindPpc386();
  if (!ppc.compiler.empty()) {
    log = Capture("cd " + dir + " && " + ppc.compiler + " -n -O1 '-Fu" + ppc.units + "/*' -oF386 F.pas", &status);
    if (status != 0) return b.error = "ppc386: " + log, b;
    b.ppc386Binary = dir + "/F386";
  }
  return b;
}

double ThreadCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs a peer's program: its own time in seconds, or a negative value with
// the error set. Its results must be those of our unit.
double RunPeer(const std::string& binary, const Built& b, std::string& error) {
  int status = 0;
  std::string out = Capture(binary, &status);
  size_t at = out.find("us=");
  if (status != 0 || at == std::string::npos) {
    error = binary + ": " + out;
    return -1;
  }
  std::string listing;
  for (const std::string& line : SimpleVariableLines(*b.unit)) listing += "\n" + line;
  listing += "\n";
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind("us=", 0) != 0 && line != "done" && listing.find("\n" + line + "\n") == std::string::npos) {
      error = "results differ: " + line;
      return -1;
    }
  return std::strtod(out.c_str() + at + 3, nullptr) / 1e6;
}

void BM_ScriptSpeed(benchmark::State& state, const Program* p) {
  Built& b = Build(*p);
  if (!b.error.empty()) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  double ours = 0, theirs = 0, theirs386 = 0;
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    bool ok = b.loader.CallEntry(b.unit->MainEntry);
    const double stop = ThreadCpuSeconds();
    if (!ok) {
      state.SkipWithError(b.loader.LastRunError.c_str());
      return;
    }
    const double seconds = stop - start;
    state.SetIterationTime(seconds);
    ours += seconds;

    std::string error;
    const double fpc = RunPeer(b.fpcBinary, b, error);
    const double ppc = b.ppc386Binary.empty() ? 0 : RunPeer(b.ppc386Binary, b, error);
    if (fpc < 0 || ppc < 0) {
      state.SkipWithError(error.c_str());
      return;
    }
    theirs += fpc;
    theirs386 += ppc;
  }
  double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["fpc_ms"] = theirs / n * 1e3;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
  if (theirs386 > 0) {
    state.counters["ppc386_ms"] = theirs386 / n * 1e3;
    state.counters["ratio386"] = ours / theirs386;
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
