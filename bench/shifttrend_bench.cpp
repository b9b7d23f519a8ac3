// The time-scrolling trend's point lists at their largest: one sampled curve
// of 33,600 points, appended to once full, and saved and read back; and a
// whole drawing of four curves of 8,400 points each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/bench_dir.h"
#include "objects/shifttrend/shifttrend.h"
#include "objects/shifttrend/shifttrendcore.h"
#include "platform/draw/bitmap.h"
#include "platform/controls/forms.h"

namespace {

void FillRing(TiPlotDataNullList& ring) {
  ring.SetRingBufferSize(kSampledRingTotal);
  for (int32_t i = 0; i < kSampledRingTotal; ++i) ring.AddXY(46000.0 + i / 8640.0, i % 100, 0);
}

void BM_AppendToFullRing(benchmark::State& state) {
  TiPlotDataNullList ring;
  FillRing(ring);
  double x = 50000;
  for (auto _ : state) {
    for (int32_t i = 0; i < kSampledRingTotal; ++i) ring.AddXY(x += 1e-4, i, 0);
    benchmark::DoNotOptimize(ring.RingStart());
  }
  state.SetItemsProcessed(state.iterations() * kSampledRingTotal);
}
BENCHMARK(BM_AppendToFullRing)->Unit(benchmark::kMillisecond);

void BM_SaveAndLoadCurveFile(benchmark::State& state) {
  const BenchDir dir("kovCurveBench");
  if (!dir.ok()) return state.SkipWithError("no temporary folder");
  const std::string file = dir / "curve.SAV";
  TiPlotDataNullList ring;
  FillRing(ring);
  ring.AddXY(0, 0, 0);  // wrapped, as a curve that has run for a while
  TiPlotDataNullList back;
  back.SetRingBufferSize(kSampledRingTotal);
  for (auto _ : state) {
    ring.SaveCurveFile(file);
    back.Clear();
    back.LoadCurveFile(file);
    benchmark::DoNotOptimize(back.Count());
  }
  state.SetBytesProcessed(state.iterations() * 2 * (kCurveHeaderSize + kSampledRingTotal * 20));
}
BENCHMARK(BM_SaveAndLoadCurveFile)->Unit(benchmark::kMillisecond);

// Four full fed curves on a plot state.range(0) pixels wide, scrolled to the
// newest points; at 8600 every point is on the plot.
void BM_ShiftTrendPaintAll(benchmark::State& state) {
  kov::SetUiThread();
  TForm form(nullptr);
  const auto width = static_cast<int>(state.range(0));
  form.SetBounds(0, 0, width + 100, 500);
  auto* trend = new TShiftTrend(&form);  // owned by the form
  trend->SetParent(&form);
  trend->SetBounds(0, 0, width, 400);
  for (int32_t curve = 1; curve <= 4; ++curve)
    for (int32_t k = 0; k < kFedRingSize; ++k)
      trend->AddPoint(curve, 0, 46000.0 + k / 8640.0, 50 + 40 * std::sin(k / 300.0 + curve));
  TBitmap window(width, 400);
  trend->PaintAll(window.Canvas());
  trend->Settings.ScrollPos = std::max(0, kFedRingSize - trend->Settings.PlotWidth);
  for (auto _ : state) trend->PaintAll(window.Canvas());
  state.SetItemsProcessed(state.iterations() * 4 * std::min(kFedRingSize, trend->Settings.PlotWidth));
}
BENCHMARK(BM_ShiftTrendPaintAll)->Arg(1100)->Arg(8600)->Unit(benchmark::kMillisecond);

}  // namespace
