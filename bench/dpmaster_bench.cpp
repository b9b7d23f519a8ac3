// One full exchange cycle of the DP master over n ready stations (4 bytes in
// and out each) on the simulated bus, for 1, 8, 32 and 126 stations at every
// speed of the card's divisor table (the fastest is 3 Mbit/s; there is no
// 12 Mbit/s entry). "wire_us" is the time the cycle's telegrams and answers
// take on the line; "cpu_per_wire" is the CPU time per cycle (the master and
// the simulated card and bus together) divided by it; "cpu_us_per_station"
// shows whether the cost grows linearly with the stations.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "profibus/bus/card.h"
#include "profibus/bus/dpmaster.h"
#include "profibus/sim/simcard.h"

namespace {

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_DpMasterCycle(benchmark::State& state) {
  const int stations = int(state.range(0));
  const int32_t speed = int32_t(state.range(1));
  setenv("KOV_CARD", "sim", 1);
  OpenCardDriver();
  dpsim::SimCard card(1000000000ull);
  ScopedClock installed(card.Clock());
  dpsim::InstallSimCard(&card);
  cardio::ResetCardUnit();
  std::string slaves;
  std::vector<ConfDp> table;
  for (int st = 1; st <= stations; ++st) {
    slaves += "station " + std::to_string(st) + "\nident 0x0A55\ncfg 0x33\nprmlen 0\ninputs copy\n";
    ConfDp r{};
    r.TeteDeBus = 1;
    r.NumEsclave = WORD(st);
    r.Ident = 0x0A55;
    r.InputByte = r.OutputByte = 4;
    r.PrmInit.SetText("$33");
    table.push_back(r);
  }
  std::string error;
  card.Bus().LoadSlaves(slaves, error);
  auto master = std::make_unique<DpMaster>();
  master->OpenDpMasterEx(speed, dpsim::kSimCardAddress, int32_t(table.size()), table.data());
  card.Clock().StepMillis(100);
  uint8_t out[4] = {1, 2, 3, 4}, in[4];
  for (int st = 1; st <= stations; ++st) master->ExchangeSlave(uint16_t(st), out, in);  // marks them ready
  card.Bus().ClearLog();
  double wireNanos = 0, cpu = 0;
  int good = 0;
  for (auto _ : state) {
    const double c0 = CpuSeconds();
    for (int st = 1; st <= stations; ++st) good += master->ExchangeSlave(uint16_t(st), out, in);
    cpu += CpuSeconds() - c0;
    state.PauseTiming();
    for (const dpsim::BusFrame& f : card.Bus().Log()) wireNanos += double(f.End() - f.start);
    card.Bus().ClearLog();
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["wire_us"] = wireNanos / 1000.0 / n;
  state.counters["cpu_per_wire"] = (cpu / n) / (wireNanos * 1e-9 / n);
  state.counters["cpu_us_per_station"] = cpu / n * 1e6 / stations;
  state.counters["good"] = double(good) / n;
  dpsim::InstallSimCard(nullptr);
  cardio::ResetCardUnit();
}
void CycleArgs(benchmark::internal::Benchmark* b) {
  for (const CardDivisor& d : kCardDivisors)
    for (int stations : {1, 8, 32, 126}) b->Args({stations, d.speed});
}
BENCHMARK(BM_DpMasterCycle)->Apply(CycleArgs)->Unit(benchmark::kMillisecond);

}  // namespace
