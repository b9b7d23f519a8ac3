// Refilling the configuration grid from a full 128-record table, as a load
// of the .DP file does on the main screen: the file read, the grid emptied
// and titled again, and every row written.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/support/bench_dir.h"
#include "objects/grid/gridapi.h"
#include "bench/support/grid_figure.h"
#include "platform/controls/forms.h"
#include "platform/events/messages.h"
#include "profibus/screens/configgrid.h"
#include "profibus/config/dpconfig.h"
#include "profibus/screens/configsteps.h"
#include "runtime/stores/sysvars.h"

namespace {

void BM_RefillFullGrid(benchmark::State& state) {
  const BenchDir dir("kov_gridbench");
  if (!dir.ok()) return state.SkipWithError("no temporary folder");
  ProjectFolder = dir.path();
  kov::SetUiThread();

  TForm form(nullptr);
  form.SetBounds(0, 0, 1000, 600);
  BuildGridFigure(form, "Window6", 905, 446, 10, kConfigRecordCount, 1, 1);
  ConfigRowCount = kConfigRecordCount;
  SetUpConfigurationGrid();

  for (int i = 1; i <= kConfigRecordCount; ++i) {
    ConfDp& r = SlaveConfTable[i];
    r.TeteDeBus = i % 4 == 1;
    r.NumEsclave = static_cast<WORD>(2 + i / 4);
    r.Model_name.SetText("Module " + std::to_string(i));
    r.PrmData.SetText("$00,$1A,$FF");
    r.PLCStockage.SetText("Word" + std::to_string(i));
    r.Commentaire.SetText("Kovant");
    r.InputByte = 4;
  }
  SetConfigScreen(&MainConfigScreen());
  SaveDpConfigFile();
  for (auto _ : state) benchmark::DoNotOptimize(LoadDpConfigFile());
  SetConfigScreen(nullptr);
  ProjectFolder.clear();
}
BENCHMARK(BM_RefillFullGrid)->Unit(benchmark::kMicrosecond);

}  // namespace
