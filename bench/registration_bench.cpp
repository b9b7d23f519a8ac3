// What every compile pays before it reads the source: entering the 549
// routines and 100 system variables into the compiler's tables.
#include <benchmark/benchmark.h>

#include "compiler/codegen/codebuffer.h"
#include "compiler/front/symbols.h"
#include "scriptlib/core/registration.h"

static void BM_RegisterBuiltinsIntoCompiler(benchmark::State& state) {
  CompileErrorState errors;
  SymbolTables t(errors);
  BuiltinRegistrars r{RegisterCompilerHelpers, RegisterSystemRoutines, RegisterSystemVariables};
  for (auto _ : state) {
    t.Clear();
    t.RegisterBuiltins(r);
    benchmark::DoNotOptimize(t.Funcs().data());
  }
}
BENCHMARK(BM_RegisterBuiltinsIntoCompiler);

static void BM_FindRoutineAmongBuiltins(benchmark::State& state) {
  CompileErrorState errors;
  SymbolTables t(errors);
  t.RegisterBuiltins({RegisterCompilerHelpers, RegisterSystemRoutines, RegisterSystemVariables});
  const char* names[] = {"INTTOSTR", "GETTEXT", "TGETYMIN", "MOD", "NOSUCHNAME"};
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(t.FindRoutine(names[i++ % 5]));
}
BENCHMARK(BM_FindRoutineAmongBuiltins);

// A 100 KB unit's worth of emission, with a call fix-up every 16 bytes.
static void BM_EmitCode(benchmark::State& state) {
  CodeBuffer c;
  TFunc f;
  f.name = "COPY";
  std::string qualifier;
  for (auto _ : state) {
    c.Reset();
    for (int i = 0; i < 100000 / 16; ++i) {
      c.EmitBytesDword(0x8B, 0x85, uint32_t(-i));
      c.EmitWord(0x068B);
      c.EmitRoutineCall(f, 7, qualifier);
      c.EmitWord(0x9090);
    }
    benchmark::DoNotOptimize(c.Code().data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 100000);
}
BENCHMARK(BM_EmitCode);
