#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/support/bench_dir.h"
#include "objects/registration.h"
#include "profibus/screens/screenunits.h"
#include "runtime/figures/figures.h"
#include "runtime/screens/screenfile.h"
#include "runtime/screens/screenlist.h"
#include "runtime/loader/screenloader.h"
#include "tools/screenwriter/screenwriter.h"

namespace {

// A screen of n figures in the mix a configurator screen has: texts,
// buttons, edits, frames, a few polygons and lists.
std::vector<uint8_t> MakeScreen(int version, int n) {
  ScreenBuilder b(version, "Bench");
  b.Bounds(0, 0, 1024, 768);
  const uint8_t kinds[] = {fkText, fkButton, fkEdit, fkRectangle, fkValue, fkListBox, fkCombo,
                           fkWindow, fkPolygon, fkLine};
  for (int i = 0; i < n; ++i) {
    uint8_t kind = kinds[i % 10];
    std::string name = std::string(FigureKindName(kind)) + std::to_string(i);
    if (name.size() > 15) name.resize(15);
    FigureRecord& r = kind == fkPolygon ? b.Poly(kind, name, {{0, 0}, {10, 0}, {5, 8}})
                                        : b.Figure(kind, name, i, i, i + 80, i + 20);
    SetField(r.Attr.Text, "Texte de la figure " + std::to_string(i), "text");
    if (version >= 5) r.LongText = std::string(i % 3 == 0 ? 300 : 0, 'x');
  }
  return b.Build();
}

void BM_LoadScreen(benchmark::State& state) {
  int version = static_cast<int>(state.range(0));
  std::vector<uint8_t> bytes = MakeScreen(version, 500);
  for (auto _ : state) {
    ScreenFile f = ParseScreen("BENCH", bytes);
    benchmark::DoNotOptimize(f.Figures.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  state.counters["figures"] = 500;
}
BENCHMARK(BM_LoadScreen)->Arg(3)->Arg(5)->Arg(7)->Unit(benchmark::kMicrosecond);

// Loading time against the figure count; "per_figure" (seconds) stays flat when
// loading is linear.
void BM_LoadScreenFigures(benchmark::State& state) {
  const int n = int(state.range(0));
  std::vector<uint8_t> bytes = MakeScreen(7, n);
  for (auto _ : state) {
    ScreenFile f = ParseScreen("BENCH", bytes);
    benchmark::DoNotOptimize(f.Figures.size());
  }
  state.counters["per_figure"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadScreenFigures)->Arg(500)->Arg(1000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A screen of n figures written to a file of its own folder, removed after.
struct ScreenOnDisk {
  explicit ScreenOnDisk(int n) {
    if (!dir.ok()) return;
    const std::vector<uint8_t> bytes = MakeScreen(7, n);
    const std::string name = dir / "BENCH.syn";
    FILE* out = std::fopen(name.c_str(), "wb");
    const bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out) std::fclose(out);
    if (written) file = name;
  }
  // Skips the benchmark when the file could not be written.
  bool Ready(benchmark::State& state) const {
    if (file.empty()) {
      state.SkipWithError("the screen file could not be written");
      return false;
    }
    RegisterFigureFactories();
    return true;
  }
  BenchDir dir{"kovscreen"};
  std::string file;
};

// A screen of n figures loaded from its file into a new form, with its
// controls: "per_figure" (seconds) stays flat when loading is linear in the
// figures. Freeing the form is not timed.
void BM_LoadScreenIntoForm(benchmark::State& state) {
  const int n = int(state.range(0));
  const ScreenOnDisk screen(n);
  if (!screen.Ready(state)) return;
  const std::string& file = screen.file;
  int components = 0;
  for (auto _ : state) {
    TCustomForm* form = nullptr;
    if (!LoadScreenFile("BENCH", file, form) || !form) {
      state.SkipWithError("the screen did not load");
      break;
    }
    state.PauseTiming();
    components = form->ComponentCount();
    delete form;
    ClearAnimatedFigures();
    state.ResumeTiming();
  }
  state.counters["components"] = components;
  state.counters["per_figure"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  ClearFigureFactories();
}
BENCHMARK(BM_LoadScreenIntoForm)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Freeing a form of n figures: "per_figure" stays flat when it is linear.
void BM_FreeScreenForm(benchmark::State& state) {
  const int n = int(state.range(0));
  const ScreenOnDisk screen(n);
  if (!screen.Ready(state)) return;
  const std::string& file = screen.file;
  for (auto _ : state) {
    state.PauseTiming();
    TCustomForm* form = nullptr;
    if (!LoadScreenFile("BENCH", file, form) || !form) {
      state.SkipWithError("the screen did not load");
      break;
    }
    state.ResumeTiming();
    delete form;
    ClearAnimatedFigures();
  }
  state.counters["per_figure"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  ClearFigureFactories();
}
BENCHMARK(BM_FreeScreenForm)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_WriteScreen(benchmark::State& state) {
  ScreenFile f = ParseScreen("BENCH", MakeScreen(5, 500));
  for (auto _ : state) benchmark::DoNotOptimize(WriteScreen(f).data());
}
BENCHMARK(BM_WriteScreen)->Unit(benchmark::kMicrosecond);

// The configurator's start-up cost in screens: its six screens loaded from
// the program's resources into new forms, with their controls and objects.
void BM_LoadConfiguratorScreens(benchmark::State& state) {
  RegisterFigureFactories();
  RegisterScreenObjects();
  InstallResources(kov_resources_dpconf);
  int figures = 0;
  for (auto _ : state) {
    std::vector<TCustomForm*> forms;
    for (const ConfiguratorScreen& screen : ConfiguratorScreens()) {
      TCustomForm* form = nullptr;
      if (!LoadScreen(screen.Name, 0, form)) {
        state.SkipWithError("a screen did not load");
        return;
      }
      forms.push_back(form);
    }
    state.PauseTiming();
    figures = 0;
    for (TCustomForm* form : forms) {
      figures += form->ComponentCount();
      delete form;
    }
    ClearAnimatedFigures();
    state.ResumeTiming();
  }
  state.counters["components"] = figures;
  UninstallAllResources();
  ClearObjectClasses();
  ClearFigureFactories();
}
BENCHMARK(BM_LoadConfiguratorScreens)->Unit(benchmark::kMillisecond);

}  // namespace
