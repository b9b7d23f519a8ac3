// The trend control: a full drawing of ten pens on a 1000-column plot, and
// one point drawn on its own, as the sampling trend draws it every cycle.
// A 300 x 200 trend painted with any division count script code may store
// (the goal: under 50 ms, so the UI thread stays responsive).
#include <benchmark/benchmark.h>

#include <cmath>

#include "objects/trends/customtrend.h"
#include "platform/controls/forms.h"
#include "runtime/stores/sysvars.h"

namespace {

// A trend of 1000 columns whose ten pens hold a point in every column.
struct TrendBench {
  TrendBench() {
    kov::SetUiThread();
    form.SetBounds(0, 0, 1200, 500);
    placeholder.SetParent(&form);
    placeholder.SetBounds(0, 0, 1100, 400);
    CurrentFigure = &placeholder;
    SetTrendScale(10, 5, 1, 2, 0, 100);
    trend = new TCustomTrend(&form);
    CurrentFigure = nullptr;
    // The plot takes what the margins leave; widen it to 1000 columns.
    trend->SetBounds(0, 0, 1100 + 1000 - trend->NPtX, 400);
    window.SetSize(trend->Width(), trend->Height());
    trend->SetCanvas(&window.Canvas());
    for (int pen = 1; pen <= kTrendPens; ++pen) {
      trend->SetPenColor(pen, RGB(20 * pen, 0, 255 - 20 * pen));
      for (int32_t column = 1; column <= trend->NPtX; ++column)
        trend->SetPoint(pen, column, 50 + 40 * std::sin(column / 30.0 + pen));
    }
  }
  ~TrendBench() { trend->SetCanvas(nullptr); }
  TForm form{nullptr};
  TWinControl placeholder{nullptr};
  TCustomTrend* trend = nullptr;  // owned by the form
  TBitmap window;
};

void BM_TrendFullPaint(benchmark::State& state) {
  TrendBench b;
  if (b.trend->NPtX != 1000) state.SkipWithError("the plot is not 1000 columns wide");
  for (auto _ : state) b.trend->FullPaint();
  state.SetItemsProcessed(state.iterations() * kTrendPens * b.trend->NPtX);
}
BENCHMARK(BM_TrendFullPaint)->Unit(benchmark::kMillisecond);

void BM_TrendDirectPoint(benchmark::State& state) {
  TrendBench b;
  int32_t column = 0;
  for (auto _ : state) {
    column = column % b.trend->NPtX + 1;
    b.trend->SetPoint(1, column, 50 + (column % 7));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrendDirectPoint)->Unit(benchmark::kMicrosecond);

// Arg: the division count of both axes and of the sub-ticks between them.
void BM_TrendPaintAnyDivisionCount(benchmark::State& state) {
  kov::SetUiThread();
  TForm form(nullptr);
  form.SetBounds(0, 0, 400, 300);
  TWinControl placeholder(nullptr);
  placeholder.SetParent(&form);
  placeholder.SetBounds(0, 0, 300, 200);
  CurrentFigure = &placeholder;
  SetTrendScale(5, 5, 0, 0, 0, 100);
  auto* trend = new TCustomTrend(&form);  // owned by the form
  CurrentFigure = nullptr;
  TBitmap window(trend->Width(), trend->Height());
  trend->SetCanvas(&window.Canvas());
  const auto n = static_cast<int32_t>(state.range(0));
  trend->DivX = trend->DivY = trend->SubX = trend->SubY = n;
  trend->GridOn = 1;
  for (auto _ : state) trend->FullPaint();
  trend->SetCanvas(nullptr);
}
BENCHMARK(BM_TrendPaintAnyDivisionCount)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(50000000)
    ->Arg(2147483647)
    ->Unit(benchmark::kMillisecond);

}  // namespace
