// Filling a grid through its cell stores and reading it back: the
// configurator's 128 x 10 table and a large one of 10,000 rows.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "objects/grid/zkgrid.h"
#include "platform/forms.h"
#include "platform/encoding.h"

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

}  // namespace
