// Filling a grid through its cell stores and reading it back: the
// configurator's 128 x 10 table and a large one of 10,000 rows. Painting
// that table: the whole client area, and one cell alone. Filling it through
// the current-grid operations, with display off (one paint at the end) and
// on (each cell painted as it changes). Filling it row by row from one row,
// the rows grown by each new one, for 10,000 cells and four times as many.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "objects/grid/gridapi.h"
#include "objects/grid/zkgrid.h"
#include "platform/draw/bitmap.h"
#include "platform/controls/forms.h"
#include "platform/system/encoding.h"

namespace {

void BM_GridFillAndRead(benchmark::State& state) {
  kov::SetUiThread();
  const int32_t rows = static_cast<int32_t>(state.range(0));
  const int32_t cols = 10;
  TForm form(nullptr);
  form.SetBounds(0, 0, 800, 600);
  TWinControl placeholder(nullptr);
  placeholder.SetParent(&form);
  placeholder.SetBounds(0, 0, 780, 500);
  TZkGrid grid(&form, &placeholder, GridStartValues{cols, rows, 1, 1});
  placeholder.SetParent(nullptr);
  std::vector<std::u16string> texts;
  for (int i = 0; i < 100; ++i) texts.push_back(AnsiToWide("Text " + std::to_string(i)));
  size_t total = 0;
  for (auto _ : state) {
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c) grid.SetCell(c, r, texts[static_cast<size_t>(r * cols + c) % texts.size()]);
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c) total += grid.GetCell(c, r).size();
    state.PauseTiming();
    grid.RecreateStores(true);
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * rows * cols);
}
BENCHMARK(BM_GridFillAndRead)->Arg(128)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The configurator's table, filled, painting on a picture of its size.
struct ConfigTable {
  ConfigTable() : placeholder(nullptr) {
    kov::SetUiThread();
    form.SetBounds(0, 0, 800, 600);
    placeholder.SetParent(&form);
    placeholder.SetBounds(0, 0, 780, 500);
    grid = std::make_unique<TZkGrid>(&form, &placeholder, GridStartValues{10, 128, 1, 1});
    placeholder.SetParent(nullptr);
    for (int32_t r = 0; r < 128; ++r)
      for (int32_t c = 0; c < 10; ++c) grid->SetCell(c, r, AnsiToWide("Cell " + std::to_string(r * 10 + c)));
    surface.SetSize(780, 500);
    grid->SetCanvas(&surface.Canvas());
  }
  ~ConfigTable() { grid->SetCanvas(nullptr); }
  TForm form{nullptr};
  TWinControl placeholder;
  std::unique_ptr<TZkGrid> grid;
  TBitmap surface;
};

void BM_GridFullRepaint(benchmark::State& state) {
  ConfigTable t;
  for (auto _ : state) t.grid->PaintWindow();
}
BENCHMARK(BM_GridFullRepaint)->Unit(benchmark::kMicrosecond);

void BM_GridOneCellRepaint(benchmark::State& state) {
  ConfigTable t;
  for (auto _ : state) {
    t.grid->RepaintOneCell = true;
    t.grid->RepaintCol = 3;
    t.grid->RepaintRow = 5;
    t.grid->PaintWindow();
  }
}
BENCHMARK(BM_GridOneCellRepaint)->Unit(benchmark::kMicrosecond);

void BM_GridFillThroughApi(benchmark::State& state) {
  const bool display = state.range(0) != 0;
  ConfigTable t;
  GridList() = {t.grid.get()};
  std::vector<std::u16string> texts;
  for (int i = 0; i < 1280; ++i) texts.push_back(AnsiToWide("Cell " + std::to_string(i)));
  for (auto _ : state) {
    state.PauseTiming();
    GridClear();
    GridSetRowCount(1);
    state.ResumeTiming();
    if (!display) GridEnableDisplay(false);
    for (int32_t r = 0; r < 128; ++r)
      for (int32_t c = 0; c < 10; ++c) GridSetCellText(c, r, texts[static_cast<size_t>(r * 10 + c)]);
    if (!display) GridEnableDisplay(true);
  }
  GridList().clear();
  state.SetItemsProcessed(state.iterations() * 1280);
}
BENCHMARK(BM_GridFillThroughApi)->ArgName("display")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GridFillRowByRow(benchmark::State& state) {
  const int32_t rows = static_cast<int32_t>(state.range(0));
  const bool display = state.range(1) != 0;
  ConfigTable t;
  GridList() = {t.grid.get()};
  std::vector<std::u16string> texts;
  for (int i = 0; i < 1000; ++i) texts.push_back(AnsiToWide("Cell " + std::to_string(i)));
  for (auto _ : state) {
    state.PauseTiming();
    GridClear();
    GridSetRowCount(1);
    t.grid->Repaint();
    state.ResumeTiming();
    if (!display) GridEnableDisplay(false);
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < 10; ++c) GridSetCellText(c, r, texts[static_cast<size_t>(r * 10 + c) % texts.size()]);
    if (!display) GridEnableDisplay(true);
  }
  GridList().clear();
  state.SetItemsProcessed(state.iterations() * rows * 10);
}
BENCHMARK(BM_GridFillRowByRow)
    ->ArgNames({"rows", "display"})
    ->Args({1000, 1})
    ->Args({4000, 1})
    ->Args({1000, 0})
    ->Args({4000, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
