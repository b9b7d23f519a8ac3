// Compile speed: a generated source the size of a 128-station exchange
// script (declarations, one routine per station, a main loop), in lines per second.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/bench_dir.h"
#include "compiler/parser/scriptcompiler.h"
#include "scriptlib/core/registration.h"

// The current environment is handed to the fpc child, so its search path is the same as ours.
extern char** environ;

namespace {

// Also counts the source lines into *lines for the lines/s counter: each station adds eight lines
// of declarations and routine and two lines of calls in the main block.
std::string StationSource(int stations, int* lines) {
  std::string s = "PROGRAM EXCHANGE;\nVAR I, N : INTEGER; R : REAL; S : STRING;\n";
  *lines = 2;
  for (int k = 1; k <= stations; ++k) {
    std::string n = std::to_string(k);
    s += "VAR IN" + n + " : ARRAY[0..31] OF BYTE; OUT" + n + " : ARRAY[0..31] OF BYTE; OK" + n + " : BOOLEAN;\n";
    s += "PROCEDURE STATION" + n + "(ADR : INTEGER; VAR OK : BOOLEAN);\nVAR J : INTEGER;\nBEGIN\n";
    s += "  FOR J := 0 TO 31 DO OUT" + n + "[J] := IN" + n + "[J] + ADR;\n";
    s += "  IF (IN" + n + "[0] AND 1) = 1 THEN OK := TRUE ELSE OK := FALSE;\n";
    s += "  S := 'Station ' + S;\nEND;\n";
    *lines += 8;
  }
  s += "BEGIN\n  N := 0;\n";
  for (int k = 1; k <= stations; ++k) {
    std::string n = std::to_string(k);
    s += "  STATION" + n + "(" + n + ", OK" + n + ");\n  IF OK" + n + " THEN N := N + 1;\n";
    *lines += 2;
  }
  s += "END.\n";
  *lines += 2;
  return s;
}

// n tiny routines, each called once from the main block.
std::string TinyRoutines(int n, int* lines) {
  std::string s = "PROGRAM MANY;\nVAR N : INTEGER;\n";
  for (int k = 1; k <= n; ++k) s += "PROCEDURE P" + std::to_string(k) + ";\nBEGIN\n  N := N + 1;\nEND;\n";
  s += "BEGIN\n  N := 0;\n";
  for (int k = 1; k <= n; ++k) s += "  P" + std::to_string(k) + ";\n";
  s += "END.\n";
  *lines = 2 + 4 * n + 2 + n + 1;
  return s;
}

// The registrars are set up once outside the timed loop; each pass compiles into a fresh
// CompileOutput, so only the compile itself is timed.
void Compile(benchmark::State& state, const std::string& source, int lines) {
  BuiltinRegistrars reg;
  reg.helpers = &RegisterCompilerHelpers;
  reg.routines = &RegisterSystemRoutines;
  reg.variables = &RegisterSystemVariables;
  for (auto _ : state) {
    CompileOutput out;
    CompileScriptText(source, reg, out);
    // The compiler's error text becomes the skip message.
    if (!out.ok()) state.SkipWithError(out.errors.Text().c_str());
    benchmark::DoNotOptimize(out.unit.code.data());
  }
  // kIsRate divides by the elapsed time, giving lines times iterations per second.
  state.counters["lines/s"] = benchmark::Counter(double(lines) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Compile128Stations(benchmark::State& state) {
  int lines = 0;
  std::string source = StationSource(128, &lines);
  Compile(state, source, lines);
}
BENCHMARK(BM_Compile128Stations)->Unit(benchmark::kMillisecond);

// Growth with the size of the source: lines/s stays flat when compile time
// is linear. The station source has one routine per ten lines.
void BM_CompileLines(benchmark::State& state) {
  int lines = 0;
  // At ten lines per station, 5000 requested lines give 500 stations, about 5000 lines.
  std::string source = StationSource(int(state.range(0)) / 10, &lines);
  Compile(state, source, lines);
  // The count actually generated, which can differ slightly from the requested one.
  state.counters["lines"] = lines;
}
BENCHMARK(BM_CompileLines)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_CompileRoutines(benchmark::State& state) {
  int lines = 0;
  std::string source = TinyRoutines(int(state.range(0)), &lines);
  Compile(state, source, lines);
  // Reports routines compiled per second alongside lines/s.
  state.counters["routines/s"] =
      benchmark::Counter(double(state.range(0)) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompileRoutines)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);

// The same source through Free Pascal (compile and assemble, no link), as a
// yardstick in the same run. The source is valid Pascal as it stands.
void BM_Fpc128Stations(benchmark::State& state) {
  int lines = 0;
  std::string source = StationSource(128, &lines);
  const BenchDir folder("kov_fpcbench");
  if (!folder.ok()) return state.SkipWithError("no temporary folder");
  const std::string& dir = folder.path();
  std::string file = dir + "/exchange.pas";
  // The source is written once, before any timing.
  std::ofstream(file, std::ios::binary) << source;
  std::string out = "-FE" + dir, units = "-FU" + dir;
  // -FE and -FU keep every output in the temporary folder, -Cn stops before linking, -O- turns
  // optimisation off and -v0 quiets messages.
  std::vector<std::string> args = {"fpc", "-v0", "-Cn", "-O-", out, units, file};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  // The child's standard output goes to /dev/null so compiler messages do not mix with the
  // benchmark's report.
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid;
    // posix_spawnp searches the path for fpc; a non-zero return means the child could not be
    // started.
    if (posix_spawnp(&pid, "fpc", &quiet, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("fpc not found");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A signal or a non-zero exit status both count as a failed compile.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("fpc failed on the source");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&quiet);
  // The child's work is not in this thread's CPU time, which is why the benchmark uses real time.
  state.counters["lines/s"] = benchmark::Counter(double(lines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Fpc128Stations)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
