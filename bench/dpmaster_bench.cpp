// One full exchange cycle of the DP master over n ready stations (4 bytes in
// and out each) on the simulated bus, for 1, 8, 32 and 126 stations at every
// speed of the card's divisor table (the fastest is 3 Mbit/s; there is no
// 12 Mbit/s entry). "wire_us" is the time the cycle's telegrams and answers
// take on the line; "cpu_per_wire" is the CPU time per cycle (the master and
// the simulated card and bus together) divided by it; "cpu_us_per_station"
// shows whether the cost grows linearly with the stations. A second
// benchmark gives the longest silence each station sees over a minute of
// bus time while its watchdog is kept (BM_WatchdogSilence).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/sim_card.h"
#include "platform/system/clock.h"
#include "profibus/bus/card.h"
#include "profibus/bus/dpmaster.h"
#include "profibus/config/stationlimits.h"
#include "profibus/sim/simcard.h"

namespace {

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The simulated slaves and the table rows for stations 1..stations: 4 bytes
// each way, one config byte.
void AddStations(int stations, std::string& slaves, std::vector<ConfDp>& table) {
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
}

void BM_DpMasterCycle(benchmark::State& state) {
  const int stations = int(state.range(0));
  const int32_t speed = int32_t(state.range(1));
  BenchSimCard sim;
  dpsim::SimCard& card = sim.card;
  std::string slaves;
  std::vector<ConfDp> table;
  AddStations(stations, slaves, table);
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
}
void CycleArgs(benchmark::internal::Benchmark* b) {
  for (const CardDivisor& d : kCardDivisors)
    for (int stations : {1, 8, 32, 126}) b->Args({stations, d.speed});
}
BENCHMARK(BM_DpMasterCycle)->Apply(CycleArgs)->Unit(benchmark::kMillisecond);

// The longest time each station went without a telegram of the master (what
// its watchdog measures) over 60 s of bus time at 500 kbit/s, with the
// exchange script's rotation: one call every `period` ms, each to the next
// station whatever the answer. Arguments: stations, watchdog in units of
// 100 ms (0: the smallest the build accepts for the table), period.
// "silence_max_ms" is the longest over all stations, "silence_min_ms" the
// shortest of the stations' longest; each station's is printed.
void BM_WatchdogSilence(benchmark::State& state) {
  const int stations = int(state.range(0));
  const uint64_t periodMs = uint64_t(state.range(2));
  BenchSimCard sim;
  dpsim::SimCard& card = sim.card;
  std::string slaves;
  std::vector<ConfDp> table;
  AddStations(stations, slaves, table);
  const unsigned watchdog =
      state.range(1) > 0 ? unsigned(state.range(1)) : SmallestWatchdog(table.data(), stations, 500000);
  for (ConfDp& r : table) r.WatchDog = WORD(watchdog);
  std::string error;
  card.Bus().LoadSlaves(slaves, error);
  card.Bus().SetLogLimit(SIZE_MAX);
  std::vector<uint64_t> silence(size_t(stations) + 1);
  for (auto _ : state) {
    auto master = std::make_unique<DpMaster>();
    card.Bus().ClearLog();
    if (!master->OpenDpMasterEx(500000, dpsim::kSimCardAddress, int32_t(table.size()), table.data())) {
      state.SkipWithError(master->LastError().c_str());
      break;
    }
    dpsim::VirtualClock& clock = card.Clock();
    const uint64_t end = clock.Now() + 60000ull * 1000000;
    uint8_t out[4] = {}, in[4];
    for (int turn = 0; clock.Now() < end; turn = (turn + 1) % stations) {
      const uint64_t next = clock.Now() + periodMs * 1000000;
      master->ExchangeSlave(uint16_t(turn + 1), out, in);
      if (clock.Now() < next) clock.SetNow(next);
    }
    // From each station's first Set_Prm on, the gaps between the master's
    // telegrams to it.
    std::vector<uint64_t> last(size_t(stations) + 1);
    std::fill(silence.begin(), silence.end(), 0);
    for (const dpsim::BusFrame& f : card.Bus().Log()) {
      const dpsim::Bytes& b = f.bytes;
      if (f.origin != dpsim::BusFrame::kMaster || b.size() < 6) continue;
      const int to = b[0] == 0x10 ? b[1] & 0x7F : b[0] == 0x68 && b.size() > 8 ? b[4] & 0x7F : -1;
      if (to < 1 || to > stations) continue;
      const bool setPrm = b[0] == 0x68 && (b[4] & 0x80) && b[7] == 0x3D;
      if (!last[size_t(to)] && !setPrm) continue;
      if (last[size_t(to)]) silence[size_t(to)] = std::max(silence[size_t(to)], f.start - last[size_t(to)]);
      last[size_t(to)] = f.start;
    }
    for (int st = 1; st <= stations; ++st)
      silence[size_t(st)] = std::max(silence[size_t(st)], clock.Now() - last[size_t(st)]);
  }
  uint64_t most = 0, least = UINT64_MAX;
  std::string each;
  for (int st = 1; st <= stations; ++st) {
    most = std::max(most, silence[size_t(st)]);
    least = std::min(least, silence[size_t(st)]);
    each += (st > 1 ? " " : "") + std::to_string(silence[size_t(st)] / 1000000);
  }
  std::printf("%d stations, watchdog %u ms, a call every %llu ms: each station's longest silence (ms): %s\n", stations,
              watchdog * 100, (unsigned long long)periodMs, each.c_str());
  state.counters["watchdog_ms"] = watchdog * 100.0;
  state.counters["silence_max_ms"] = double(most) / 1e6;
  state.counters["silence_min_ms"] = double(least) / 1e6;
}
BENCHMARK(BM_WatchdogSilence)
    ->Args({8, 1, 10})
    ->Args({20, 1, 10})
    ->Args({20, 1, 50})
    ->Args({125, 0, 10})
    ->Args({125, 0, 50})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
