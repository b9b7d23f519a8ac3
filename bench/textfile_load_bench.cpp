// Reading long text files into the screen's stores while a display shows
// them: a translation dictionary added with ADDTODICO, and a check list
// loaded from its file, at n lines and four times as many. The display
// prepares a window's surface on each invalidation, as the X11 one does, so
// work done per line on the screen shows. Costs in step with the file's size
// show the same lines per second at both sizes.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <string>

#include "bench/support/bench_dir.h"
#include "objects/lists/checklist.h"
#include "platform/controls/forms.h"
#include "platform/controls/paintsurfaces.h"
#include "platform/events/backend.h"
#include "platform/events/messages.h"
#include "platform/system/files.h"
#include "runtime/stores/dictionary.h"

namespace {

class PreparingBackend final : public Backend {
 public:
  void Invalidated(HWND h, const TRect& r, bool erase) override { surfaces.Prepare(h, r, erase); }
  void Wait(int wakeFd, int timeoutMs) override {
    pollfd p{wakeFd, POLLIN, 0};
    ::poll(&p, 1, timeoutMs);
  }
  std::vector<TRect> Monitors() const override { return {TRect{0, 0, 1024, 768}}; }
  kov::PaintSurfaces surfaces;
};

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond); }

void BM_AddToDictionary(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  BenchDir dir("kovdico");
  std::string text;
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    text += "Mot \xe9t\xe9 " + k + "\tWord " + k + "\tParola " + k + "\tWort " + k + "\t\tOtro " + k + "\r\n";
  }
  const std::string file = dir / "more.lng";
  if (!SaveFileAtomic(file, text)) state.SkipWithError("no file");
  for (auto _ : state) {
    state.PauseTiming();
    MainDictionary.Clear();
    state.ResumeTiming();
    benchmark::DoNotOptimize(AddToDictionary(file));
  }
  MainDictionary.Clear();
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_AddToDictionary)->Apply(Sizes);

void BM_CheckListLoadFromFile(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)) / 10;
  kov::SetUiThread();
  PreparingBackend backend;
  SetBackend(&backend);
  BenchDir dir("kovlist");
  std::string text;
  for (int i = 0; i < n; ++i) text += "Station " + std::to_string(i) + (i % 2 ? "\r\nT\r\n" : "\r\nF\r\n");
  const std::string file = dir / "list.txt";
  if (!SaveFileAtomic(file, text)) state.SkipWithError("no file");
  {
    auto* form = new TForm(Application);
    form->SetBounds(0, 0, 640, 480);
    auto* placeholder = new TWinControl(form);
    placeholder->SetParent(form);
    placeholder->SetBounds(10, 10, 300, 400);
    form->Show();
    CurrentForm = form;
    CurrentFigure = placeholder;
    CheckListBox object;
    object.Cycle();
    if (!object.List()) state.SkipWithError("no list");
    for (auto _ : state) {
      benchmark::DoNotOptimize(object.LoadFromFile(file));
      Application->ProcessMessages();
    }
    CurrentFigure = nullptr;
    CurrentForm = nullptr;
    delete form;
  }
  SetBackend(nullptr);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CheckListLoadFromFile)->Apply(Sizes);

}  // namespace
