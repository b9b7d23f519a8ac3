// Rebuilding a folder list: the directory search, the sort, the attributed
// list-box adds and the measure of the widest line the first paint needs,
// for folders with ten times as many sub-folders each.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/bench_dir.h"
#include "platform/system/files.h"
#include "platform/system/resources.h"
#include "platform/controls/forms.h"
#include "platform/events/messages.h"
#include "runtime/api/figureapi.h"
#include "runtime/api/screenapifolders.h"
#include "runtime/figures/screencontrols.h"

KOV_DECLARE_RESOURCES(dpconf);

namespace {

namespace fs = std::filesystem;

void BM_FillFolderList(benchmark::State& state) {
  const BenchDir dir("kovFolderBench");
  if (!dir.ok()) return state.SkipWithError("no temporary folder");
  const std::string& host = dir.path();
  for (int i = 0; i < state.range(0); ++i) fs::create_directory(host + "/Folder" + std::to_string(i * 7919 % 100000));
  kov::SetUiThread();
  // The folder pictures, as the configurator installs them at its start.
  InstallResources(kov_resources_dpconf);
  auto* form = new TForm(Application);
  auto* lb = new TQListBox(form);
  lb->SetParent(form);
  lb->Style = lbOwnerDrawVariable;
  CurrentForm = form;
  CurrentFigure = lb;
  const std::string path = SystemPath(host);
  for (auto _ : state) {
    lb->Items.Clear();
    FillFolderList(path);
    benchmark::DoNotOptimize(lb->ContentWidth());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  CurrentFigure = nullptr;
  CurrentForm = nullptr;
  delete form;
}
BENCHMARK(BM_FillFolderList)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
