// Loading and linking a unit with 1,000 fix-ups (500 variable references,
// 500 calls: half to its own routines, half to built-ins), then unloading it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/bench_dir.h"
#include "runtime/stores/qpuformat.h"
#include "scriptlib/core/loader.h"

namespace {

QpuUnit BigUnit() {
  QpuUnit u;
  u.stamp = 1;
  u.unitFlag = 1;
  const char* builtins[] = {"INTTOSTR", "ORINT", "MOD", "ISET", "COMPUTE2"};
  for (int i = 0; i < 50; ++i) {
    QpuVariable v;
    v.name = "V" + std::to_string(i);
    v.typeCode = 4;  // Integer
    v.size = 4;
    v.exported = 1;
    v.value = std::to_string(i);
    u.variables.push_back(v);
    QpuRoutine r;
    r.name = "R" + std::to_string(i);
    r.exported = 1;
    r.codeOffset = 0;
    u.routines.push_back(r);
  }
  for (int i = 0; i < 500; ++i) {
    uint32_t at = static_cast<uint32_t>(u.code.size());
    u.code.insert(u.code.end(), {0x8B, 0x05, 0, 0, 0, 0});  // mov eax,[v]
    u.varFixups.push_back({"V" + std::to_string(i % 50), at + 2, 0});
    at = static_cast<uint32_t>(u.code.size());
    u.code.insert(u.code.end(), {0xFF, 0x15, 0, 0, 0, 0});  // call [slot]
    std::string callee = i % 2 ? "R" + std::to_string(i % 50) : builtins[i % 5];
    u.routineFixups.push_back({callee, at + 2});
  }
  u.code.push_back(0xC3);
  u.dataSize = QpuDataSize(u);
  return u;
}

void BM_LoadAndLinkUnitWith1000Fixups(benchmark::State& state) {
  const BenchDir folder("kov_loader_bench");
  std::string file = folder / "BIG.QPU";
  std::string error;
  if (!WriteQpuUnitFile(file, BigUnit(), error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  ScriptLoader loader;
  for (auto _ : state) {
    loader.LoadQpuFile(file);
    if (!loader.LoaderLastError.empty()) {
      state.SkipWithError(loader.LoaderLastError.c_str());
      break;
    }
    loader.QPUNLOAD("BIG");
  }
}
BENCHMARK(BM_LoadAndLinkUnitWith1000Fixups)->Unit(benchmark::kMicrosecond);

}  // namespace
