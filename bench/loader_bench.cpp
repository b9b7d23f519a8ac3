// Loading and linking a unit with 1,000 fix-ups (500 variable references,
// 500 calls: half to its own routines, half to built-ins), then unloading it.
// Loading a unit that uses a large unit (as the exchange unit uses the
// global variables'), whose entries it names are checked at every load, and
// loading that large unit alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/bench_dir.h"
#include "compiler/parser/scriptcompiler.h"
#include "platform/system/files.h"
#include "profibus/config/exchangescript.h"
#include "runtime/stores/qpuformat.h"
#include "scriptlib/core/loader.h"

namespace {

// Builds in memory a unit of 50 exported integer variables V0 to V49 (each valued with its own
// index) and 50 exported routines R0 to R49, all at code offset 0, then 500 pairs of six-byte
// instructions whose zero operands are filled in by fix-ups, 6,001 code bytes in all.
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
    // The fix-up offset at + 2 skips the two opcode bytes to the zero dword, and i % 50 makes each
    // of the 50 variables the target of ten references.
    u.varFixups.push_back({"V" + std::to_string(i % 50), at + 2, 0});
    at = static_cast<uint32_t>(u.code.size());
    u.code.insert(u.code.end(), {0xFF, 0x15, 0, 0, 0, 0});  // call [slot]
    // Odd i names one of the unit's own routines (i = 7 gives R7), even i a built-in: i = 0, 2, 4,
    // 6, 8 give INTTOSTR, MOD, COMPUTE2, ORINT, ISET, so 250 fix-ups go to each kind.
    std::string callee = i % 2 ? "R" + std::to_string(i % 50) : builtins[i % 5];
    u.routineFixups.push_back({callee, at + 2});
  }
  u.code.push_back(0xC3);
  // The data size is taken only after every variable has been added.
  u.dataSize = QpuDataSize(u);
  return u;
}

// The unit file is written once, outside the timed loop, so each iteration times only loading,
// linking and unloading.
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
    // A failed load ends the run with the loader's message instead of timing failures.
    if (!loader.LoaderLastError.empty()) {
      state.SkipWithError(loader.LoaderLastError.c_str());
      break;
    }
    // Unloading at the end of each iteration makes every timed load a first load of BIG.
    loader.QPUNLOAD("BIG");
  }
}
BENCHMARK(BM_LoadAndLinkUnitWith1000Fixups)->Unit(benchmark::kMicrosecond);

// BIGU: 2,000 exported variables and 100 exported procedures. USER names
// 300 of the variables and 50 of the procedures.
constexpr int kBigVariables = 2000, kBigRoutines = 100, kUsedVariables = 300, kUsedRoutines = 50;

// Writes the BIGU and USER sources into the folder and compiles each; on the first failure it puts
// that unit's name and the compiler's errors in error and returns false.
bool CompileBigUnits(const BenchDir& folder, std::string& error) {
  std::string big = "UNIT BIGU; INTERFACE VAR\n";
  for (int i = 0; i < kBigVariables; ++i) big += "  V" + std::to_string(i) + " : INTEGER;\n";
  for (int i = 0; i < kBigRoutines; ++i) big += "PROCEDURE P" + std::to_string(i) + "(A : INTEGER);\n";
  big += "IMPLEMENTATION\n";
  for (int i = 0; i < kBigRoutines; ++i) big += "PROCEDURE P" + std::to_string(i) + "(A : INTEGER); BEGIN END;\n";
  big += "END.\n";
  std::string user = "UNIT USER; USES BIGU; INTERFACE PROCEDURE RUN; IMPLEMENTATION\n"
                     "PROCEDURE RUN; VAR I : INTEGER; BEGIN\n";
  // Indexes are spread evenly over BIGU: i * 2000 / 300 gives V0, V6, ... V1993, and i * 100 / 50
  // gives P0, P2, ... P98.
  for (int i = 0; i < kUsedVariables; ++i) user += "  I := V" + std::to_string(i * kBigVariables / kUsedVariables) + ";\n";
  for (int i = 0; i < kUsedRoutines; ++i) user += "  P" + std::to_string(i * kBigRoutines / kUsedRoutines) + "(I);\n";
  user += "END; END.\n";
  // BIGU is compiled before USER, which names it in its USES clause.
  for (const auto& [name, text] : {std::pair{"BIGU", big}, std::pair{"USER", user}}) {
    const std::string source = folder / (std::string(name) + ".pas");
    CompileOutput out;
    if (!SaveHostFileAtomic(source, text) || !CompileSource(source, ScriptRegistrars(), out)) {
      error = std::string(name) + ": " + out.errors.Text();
      return false;
    }
  }
  return true;
}

// BIGU is loaded once, before the loop, and stays loaded, so each timed load of USER is checked
// against its entries; USER alone is unloaded every iteration.
void BM_LoadAUnitCheckedAgainstALargeUsedUnit(benchmark::State& state) {
  const BenchDir folder("kov_loader_bench");
  std::string error;
  if (!CompileBigUnits(folder, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  ScriptLoader loader;
  loader.LoadQpuFile(folder / "BIGU.QPU");
  for (auto _ : state) {
    loader.LoadQpuFile(folder / "USER.QPU");
    if (!loader.LoaderLastError.empty()) {
      state.SkipWithError(loader.LoaderLastError.c_str());
      break;
    }
    loader.QPUNLOAD("USER");
  }
}
BENCHMARK(BM_LoadAUnitCheckedAgainstALargeUsedUnit)->Unit(benchmark::kMicrosecond);

// Here BIGU is loaded and unloaded each iteration with no unit depending on it.
void BM_LoadALargeUsedUnit(benchmark::State& state) {
  const BenchDir folder("kov_loader_bench");
  std::string error;
  if (!CompileBigUnits(folder, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  ScriptLoader loader;
  for (auto _ : state) {
    loader.LoadQpuFile(folder / "BIGU.QPU");
    if (!loader.LoaderLastError.empty()) {
      state.SkipWithError(loader.LoaderLastError.c_str());
      break;
    }
    loader.QPUNLOAD("BIGU");
  }
}
BENCHMARK(BM_LoadALargeUsedUnit)->Unit(benchmark::kMicrosecond);

}  // namespace
