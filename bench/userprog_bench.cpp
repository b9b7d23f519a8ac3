// What RUNUSERPROG adds to one screen cycle: the look-up of the slot among
// the loaded units' routines and the guarded call of a small compiled
// procedure, against the same cycle without it (no screens registered).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/support/bench_dir.h"
#include "compiler/parser/scriptcompiler.h"
#include "platform/events/messages.h"
#include "runtime/screens/runcycle.h"
#include "runtime/stores/sysvars.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/core/registration.h"
#include "scriptlib/core/user_prog.h"

namespace {

struct Loaded {
  BenchDir folder{"kov_userprog_bench"};
  std::string dir = folder.path();
  std::unique_ptr<ScriptLoader> loader;
  int32_t tickSlot = 0;

  // routines: how many other procedures the unit has, so the look-up walks them.
  explicit Loaded(int routines) {
    if (dir.empty()) return;
    std::string source = "PROGRAM U;\nVAR N : INTEGER;\n";
    for (int i = 0; i < routines; ++i) source += "PROCEDURE P" + std::to_string(i) + "; BEGIN N := N - 1; END;\n";
    source += "PROCEDURE TICK; BEGIN N := N + 1; END;\nBEGIN\nEND.\n";
    std::ofstream(dir + "/U.pas", std::ios::binary) << source;
    BuiltinRegistrars reg;
    reg.helpers = &RegisterCompilerHelpers;
    reg.routines = &RegisterSystemRoutines;
    reg.variables = &RegisterSystemVariables;
    CompileOutput out;
    if (!CompileSource(dir + "/U.pas", reg, out)) return;
    loader = std::make_unique<ScriptLoader>();
    loader->LoadQpuFile(dir + "/U.QPU");
    if (TProgRun* prog = loader->FindProgram("U"))
      for (const LoadedRoutine& r : prog->Routines)
        if (r.entry.name == "TICK") tickSlot = static_cast<int32_t>(reinterpret_cast<uintptr_t>(r.slot));
  }
  ~Loaded() { loader.reset(); }
};

void Cycles(benchmark::State& state, bool withUserProg) {
  kov::SetUiThread();
  ResetRunCycle();
  ResetSystemVariables();
  Loaded u(static_cast<int>(state.range(0)));
  if (!u.tickSlot) {
    state.SkipWithError("the unit did not compile or load");
    return;
  }
  InstallUserProgCall();
  SystemVars.RUNUSERPROG = withUserProg ? u.tickSlot : 0;
  for (auto _ : state) RunScreensCycle();
  SystemVars.RUNUSERPROG = 0;
  UninstallUserProgCall();
  ResetRunCycle();
}

void BM_ScreenCycleWithoutUserProg(benchmark::State& state) { Cycles(state, false); }
void BM_ScreenCycleWithUserProg(benchmark::State& state) { Cycles(state, true); }

BENCHMARK(BM_ScreenCycleWithoutUserProg)->Arg(1);
BENCHMARK(BM_ScreenCycleWithUserProg)->Arg(1)->Arg(200);

}  // namespace
