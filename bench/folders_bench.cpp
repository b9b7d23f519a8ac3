// Rebuilding a folder list: the directory search, the sort and the attributed
// list-box adds, for a folder with many sub-folders.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/system/files.h"
#include "platform/controls/forms.h"
#include "platform/events/messages.h"
#include "runtime/api/figureapi.h"
#include "runtime/api/screenapifolders.h"
#include "runtime/figures/screencontrols.h"

namespace {

namespace fs = std::filesystem;

void BM_FillFolderList(benchmark::State& state) {
  char tmpl[] = "/tmp/kovFolderBenchXXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string host = tmpl;
  for (int i = 0; i < state.range(0); ++i) fs::create_directory(host + "/Folder" + std::to_string(i * 7919 % 100000));
  kov::SetUiThread();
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
    benchmark::DoNotOptimize(lb->Items.Count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  CurrentFigure = nullptr;
  CurrentForm = nullptr;
  delete form;
  fs::remove_all(host);
}
BENCHMARK(BM_FillFolderList)->Arg(10)->Arg(1000);

}  // namespace
