// The .DP save and load as the main screen runs them, and the number
// conversion that every grid cell and registry value goes through.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/support/bench_dir.h"
#include "profibus/config/dpconfig.h"
#include "profibus/screens/configsteps.h"
#include "runtime/stores/numconv.h"

namespace {

struct Folder {
  // Declared before path, so the folder is already initialized when path copies its location.
  BenchDir dir{"kov_dpbench"};
  std::string path = dir.path();
};

void FillTable() {
  // Fills records 1 through kConfigRecordCount; every fourth one from the first (1, 5, 9...) is
  // marked, and NumEsclave rises by one per four records, from 1 at i = 1 to 33 at i = 128.
  for (int i = 1; i <= kConfigRecordCount; ++i) {
    ConfDp& r = SlaveConfTable[i];
    r.TeteDeBus = i % 4 == 1;
    r.NumEsclave = static_cast<WORD>(1 + i / 4);
    r.Model_name.SetText("Module " + std::to_string(i));
    r.PrmData.SetText("$00,$1A,$FF");
    r.InputByte = 4;
  }
  ConfigRowCount = 128;
}

void BM_SaveDpConfigFile(benchmark::State& state) {
  Folder f;
  ProjectFolder = f.path;
  FillTable();
  // Each iteration rewrites the same file in ProjectFolder.
  for (auto _ : state) benchmark::DoNotOptimize(SaveDpConfigFile());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kDpFileBytes));
}
BENCHMARK(BM_SaveDpConfigFile)->Unit(benchmark::kMicrosecond);

void BM_LoadDpConfigFile(benchmark::State& state) {
  Folder f;
  ProjectFolder = f.path;
  FillTable();
  // Written once before timing, so the loop measures reading alone.
  SaveDpConfigFile();
  for (auto _ : state) benchmark::DoNotOptimize(LoadDpConfigFile());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kDpFileBytes));
}
BENCHMARK(BM_LoadDpConfigFile)->Unit(benchmark::kMicrosecond);

void BM_TolerantStrToInt(benchmark::State& state) {
  // Decimal, a leading space with a $ prefix, a 0x prefix, a fraction, a value one past the 32-bit
  // signed maximum, and an empty string.
  const char* texts[] = {"126", " $1A", "0x80001234", "-5.5", "2147483648", ""};
  for (auto _ : state)
    for (const char* t : texts) benchmark::DoNotOptimize(kov::TolerantStrToInt(t));
  // Six conversions per iteration, one per text.
  state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_TolerantStrToInt);

}  // namespace
