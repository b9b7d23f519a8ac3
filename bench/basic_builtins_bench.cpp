// COPY, POS and STRTOINT called from compiled code (leaves: no gate stands
// between), against the same loop without the call. Counter: calls per
// second of the whole loop.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/support/bench_dir.h"
#include "compiler/parser/scriptcompiler.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/core/registration.h"

namespace {

// The number of statements one run of the main block executes; the counter scales iterations by
// it.
constexpr int kCalls = 20000;

// Writes a one-statement program into a temporary folder, compiles it with compiler helpers,
// system routines and system variables registered, and loads the resulting P.QPU. The program
// field stays null on any failure.
struct Loaded {
  BenchDir folder{"kov_basic_bench"};
  std::string dir = folder.path();
  std::unique_ptr<ScriptLoader> loader;
  TProgRun* program = nullptr;

  explicit Loaded(const std::string& statement) {
    // An empty path means the temporary folder could not be made; the program stays null and Loop
    // skips the benchmark.
    if (dir.empty()) return;
    std::string source = "PROGRAM P;\nVAR I, N : INTEGER; S, T : STRING;\nBEGIN\n"
                         "  S := 'the quick brown fox jumps over the lazy dog'; N := 0;\n"
                         "  FOR I := 1 TO " + std::to_string(kCalls) + " DO " + statement + ";\nEND.\n";
    std::ofstream(dir + "/P.pas", std::ios::binary) << source;
    BuiltinRegistrars reg;
    reg.helpers = &RegisterCompilerHelpers;
    reg.routines = &RegisterSystemRoutines;
    reg.variables = &RegisterSystemVariables;
    CompileOutput out;
    if (!CompileSource(dir + "/P.pas", reg, out)) return;
    loader = std::make_unique<ScriptLoader>();
    loader->LoadQpuFile(dir + "/P.QPU");
    program = loader->FindProgram(dir + "/P.QPU");
  }
  // The loader is released before the folder it loaded from goes.
  ~Loaded() { loader.reset(); }
};

void Loop(benchmark::State& state, const char* statement) {
  Loaded p(statement);
  if (!p.program || !p.program->MainEntry) {
    state.SkipWithError("the program did not compile or load");
    return;
  }
  // One iteration runs the whole main block, kCalls statements.
  for (auto _ : state)
    if (!p.loader->CallEntry(p.program->MainEntry)) state.SkipWithError("the loop failed");
  // For example, 50 iterations give 50 × 20000 = 1,000,000 calls, and kIsRate divides that by the
  // elapsed time.
  state.counters["calls_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kCalls, benchmark::Counter::kIsRate);
}

// The same loop with no built-in call, so its time can be set against the other three.
void Baseline(benchmark::State& state) { Loop(state, "N := N + I"); }
void Copy(benchmark::State& state) { Loop(state, "T := COPY(S, 5, 11)"); }
void Pos(benchmark::State& state) { Loop(state, "N := POS('lazy', S)"); }
void StrToInt(benchmark::State& state) { Loop(state, "N := STRTOINT('  -$1F2E')"); }

BENCHMARK(Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(Copy)->Unit(benchmark::kMillisecond);
BENCHMARK(Pos)->Unit(benchmark::kMillisecond);
BENCHMARK(StrToInt)->Unit(benchmark::kMillisecond);

}  // namespace
