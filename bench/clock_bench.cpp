/*
 * Measures the cost of one call to each of two system time sources, the tick count and the
 * performance counter.
 */
#include <benchmark/benchmark.h>

#include "platform/system/clock.h"

static void BM_GetTickCount(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(GetTickCount());
}
BENCHMARK(BM_GetTickCount);

static void BM_PerformanceCounter(benchmark::State& state) {
  int64_t c;
  for (auto _ : state) {
    QueryPerformanceCounter(&c);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_PerformanceCounter);
