// Speed of compiled script code against the same programs built by Free
// Pascal (fpc -O1): loops, integer and real arithmetic, string building and
// array access. Our main block runs in-process; the Free Pascal program times
// its own work. Where this machine runs 32-bit code under qemu's user
// emulation, the Free Pascal program (64-bit) runs under qemu as well, so the
// ratio compares emulated code with emulated code.
// Counters: ours_ms, fpc_ms and ratio = ours / fpc (below 1: ours is faster).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "compiler/script_compiler.h"
#include "scriptlib/loader.h"
#include "scriptlib/registration.h"
#include "scriptlib/variable_listing.h"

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

struct Built {
  std::string error;
  ScriptLoader loader;
  TProgRun* unit = nullptr;
  std::string fpcBinary;
  std::string fpcResults;
};

Built& Build(const Program& p) {
  static std::map<std::string, std::unique_ptr<Built>> cache;
  auto& slot = cache[p.name];
  if (slot) return *slot;
  slot = std::make_unique<Built>();
  Built& b = *slot;
  char tmpl[] = "/tmp/kov_speedXXXXXX";
  if (!mkdtemp(tmpl)) return b.error = "no temporary folder", b;
  std::string dir = tmpl;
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
  f << "{$mode objfpc}{$Q-}{$R-}{$H-}\nprogram F;\nuses baseunix, unix;\nvar " << p.vars
    << "\n  t0, t1: timeval;\nbegin\n  fpgettimeofday(@t0, nil);\n  " << p.theirs
    << "\n  fpgettimeofday(@t1, nil);\n  writeln('us=', (int64(t1.tv_sec) - t0.tv_sec) * 1000000 + t1.tv_usec - "
       "t0.tv_usec);\n  "
    << p.print << "\nend.\n";
  std::ofstream(dir + "/F.pas") << f.str();
  std::string log = Capture("cd " + dir + " && fpc -O1 -oF F.pas", &status);
  if (status != 0) return b.error = "fpc: " + log, b;
  b.fpcBinary = FpcRunner() + dir + "/F";
  return b;
}

void BM_ScriptSpeed(benchmark::State& state, const Program* p) {
  Built& b = Build(*p);
  if (!b.error.empty()) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    bool ok = b.loader.CallEntry(b.unit->MainEntry);
    auto stop = std::chrono::steady_clock::now();
    if (!ok) {
      state.SkipWithError(b.loader.LastRunError.c_str());
      return;
    }
    double seconds = std::chrono::duration<double>(stop - start).count();
    state.SetIterationTime(seconds);
    ours += seconds;

    int status = 0;
    std::string out = Capture(b.fpcBinary, &status);
    size_t at = out.find("us=");
    if (status != 0 || at == std::string::npos) {
      state.SkipWithError(("fpc program: " + out).c_str());
      return;
    }
    theirs += std::strtod(out.c_str() + at + 3, nullptr) / 1e6;
    // Both must have computed the same results.
    std::string listing;
    for (const std::string& line : SimpleVariableLines(*b.unit)) listing += "\n" + line;
    listing += "\n";
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
      if (line.rfind("us=", 0) != 0 && line != "done" && listing.find("\n" + line + "\n") == std::string::npos) {
        state.SkipWithError(("results differ: " + line).c_str());
        return;
      }
  }
  double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["fpc_ms"] = theirs / n * 1e3;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}

const int kRegistered = [] {
  for (const Program& p : kPrograms)
    benchmark::RegisterBenchmark((std::string("BM_ScriptSpeed/") + p.name).c_str(), BM_ScriptSpeed, &p)
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
  return 0;
}();

}  // namespace
