// The exchange script of a full table: its text alone, and its text written
// and compiled into the exchange unit as the save button does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/support/bench_dir.h"
#include "compiler/parser/scriptcompiler.h"
#include "platform/controls/dialogs.h"
#include "profibus/config/dpconfig.h"
#include "profibus/config/exchangescript.h"
#include "profibus/screens/configsteps.h"

namespace {

struct Folder {
  BenchDir dir{"kov_exbench"};
  std::string path = dir.path();
};

// 128 records, four to a station, each with its own storage variable and a
// command variable per station; the global-variables unit declares them.
bool SetUp(const Folder& f) {
  ProjectFolder = f.path;
  ConfigName = "DPCONF";
  std::string vars = "UNIT\r\nInterface\r\nVAR\r\nApSlaves, ApDiag : Array [0..128] Of Boolean;\r\n";
  for (int i = 1; i <= kConfigRecordCount; ++i) {
    ConfDp& r = SlaveConfTable[i];
    const int station = 1 + (i - 1) / 4;
    r.TeteDeBus = i % 4 == 1;
    r.NumEsclave = static_cast<WORD>(station);
    r.Model_name.SetText("Module " + std::to_string(i));
    r.PrmData.SetText("$00,$1A,$FF");
    r.PLCStockage.SetText("V" + std::to_string(i));
    r.PLCCde.SetText("C" + std::to_string(station));
    r.InputByte = 4;
    r.OutputByte = 2;
    vars += "V" + std::to_string(i) + " : Array [0..3] Of Byte;\r\n";
    if (i % 4 == 1) vars += "C" + std::to_string(station) + " : Boolean;\r\n";
  }
  ConfigRowCount = kConfigRecordCount;
  vars += "BEGIN\r\nEND.\r\n";
  FILE* file = std::fopen((f.path + "/MVarglob.pas").c_str(), "wb");
  if (!file) return false;
  std::fwrite(vars.data(), 1, vars.size(), file);
  std::fclose(file);
  CompileOutput out;
  return CompileSource(f.path + "/MVarglob.pas", ScriptRegistrars(), out);
}

void BM_ExchangeScriptText(benchmark::State& state) {
  Folder f;
  if (!SetUp(f)) state.SkipWithError("global variables do not compile");
  const ExchangeVariant variant = ExchangeVariantFor(ConfigName);
  for (auto _ : state) benchmark::DoNotOptimize(ExchangeScriptText(variant));
  state.SetItemsProcessed(state.iterations() * kConfigRecordCount);
}
BENCHMARK(BM_ExchangeScriptText)->Unit(benchmark::kMicrosecond);

void BM_GenerateExchangeScript(benchmark::State& state) {
  Folder f;
  if (!SetUp(f)) state.SkipWithError("global variables do not compile");
  for (auto _ : state) {
    if (!GenerateExchangeScript(false)) {
      state.SkipWithError("the exchange script does not compile");
      break;
    }
  }
  TakeDialogLog();
  state.SetItemsProcessed(state.iterations() * kConfigRecordCount);
}
BENCHMARK(BM_GenerateExchangeScript)->Unit(benchmark::kMillisecond);

}  // namespace
