// The time-scrolling trend's point lists at their largest: one sampled curve
// of 33,600 points, appended to once full, and saved and read back.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "objects/shifttrend/shifttrendcore.h"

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
  char tmpl[] = "/tmp/kovCurveBenchXXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string file = std::string(tmpl) + "/curve.SAV";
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
  std::filesystem::remove_all(tmpl);
}
BENCHMARK(BM_SaveAndLoadCurveFile)->Unit(benchmark::kMillisecond);

}  // namespace
