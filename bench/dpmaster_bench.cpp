// One full exchange cycle of the DP master over n ready stations (4 bytes in
// and out each) on the simulated bus, for 1, 8, 32 and 126 stations at every
// speed of the card's divisor table (the fastest is 3 Mbit/s; there is no
// 12 Mbit/s entry). "wire_us" is the time the cycle's telegrams and answers
// take on the line; "cpu_per_wire" is the CPU time per cycle (the master and
// the simulated card and bus together) divided by it; "cpu_us_per_station"
// shows whether the cost grows linearly with the stations. A second
// benchmark gives the longest silence each station sees over a minute of
// bus time while its watchdog is kept (BM_WatchdogSilence), a third how
// long healthy stations go without good data after an outage, with and
// without stations beside them that never start, and the longest call
// meanwhile (BM_RestartAfterOutage), a fourth whether the watchdogs hold
// through the stalls of a busy machine beside stations that never start
// (BM_StallsBesideFailingStations).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <random>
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

// A station of the table, `in` and `out` bytes with the configuration
// bytes `cfg`, and the watchdog given.
ConfDp StationRow(int station, int in, int out, const char* cfg, unsigned watchdog) {
  ConfDp r{};
  r.TeteDeBus = 1;
  r.NumEsclave = WORD(station);
  r.Ident = 0x0A55;
  r.WatchDog = WORD(watchdog);
  r.InputByte = WORD(in);
  r.OutputByte = WORD(out);
  r.PrmInit.SetText(cfg);
  return r;
}

// A station that never starts: it refuses the configuration the table
// gives it (4 bytes in) and answers that it waits for its parameters.
void AddFailing(int station, unsigned watchdog, std::string& slaves, std::vector<ConfDp>& table) {
  slaves += "station " + std::to_string(station) + "\nident 0x0A55\nprmlen 0\ncfg 0x23\n";
  table.push_back(StationRow(station, 4, 0, "$13", watchdog));
}

// The master's telegram to a station's service access point (Get_Cfg 59,
// Slave_Diag 60, Set_Prm 61...): its station, else -1.
int SapRequestTo(const dpsim::BusFrame& f, int sap) {
  const dpsim::Bytes& b = f.bytes;
  if (f.origin != dpsim::BusFrame::kMaster || b.size() < 9 || b[0] != 0x68 || !(b[4] & 0x80) || b[7] != sap) return -1;
  return b[4] & 0x7F;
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
// "longest_call_ms" is the longest single call (keep-alives included).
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
  uint64_t longestCall = 0;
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
      const uint64_t next = clock.Now() + periodMs * 1000000, t0 = clock.Now();
      master->ExchangeSlave(uint16_t(turn + 1), out, in);
      longestCall = std::max(longestCall, clock.Now() - t0);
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
  state.counters["longest_call_ms"] = double(longestCall) / 1e6;
}
// Five healthy stations (2 bytes each way, watchdog 300 ms) fall silent
// from 6 s to 7 s of bus time, beside `failing` stations that never start
// (they refuse their configuration), at 500 kbit/s with the exchange
// script's rotation, one call every 10 ms, over 15 s. "restart_ms" is the
// longest a silent station went without good data (a true exchange that
// returned its answer to that call's outputs); "longest_call_ms" the
// longest single call after the open; "round_ms" the caller's round;
// "diag_healthy" and "diag_failing" the diagnosis requests each healthy and
// each failing station got over the run, on average.
void BM_RestartAfterOutage(benchmark::State& state) {
  const int failing = int(state.range(0));
  BenchSimCard sim;
  dpsim::SimCard& card = sim.card;
  std::string slaves;
  std::vector<ConfDp> table;
  std::vector<int> stations;
  for (int st = 2; st <= 6; ++st) {
    slaves += "station " + std::to_string(st) +
              "\nident 0x0A55\nprmlen 0\ncfg 0x31\ninputs copy\nsilent from 6000 until 7000\n";
    table.push_back(StationRow(st, 2, 2, "$31", 3));
    stations.push_back(st);
  }
  for (int st = 7; st < 7 + failing; ++st) {
    AddFailing(st, 3, slaves, table);
    stations.push_back(st);
  }
  double restart = 0, longestCall = 0, diagHealthy = 0, diagFailing = 0;
  card.Bus().SetLogLimit(SIZE_MAX);
  for (auto _ : state) {
    std::string error;
    card.Bus().LoadSlaves(slaves, error);
    card.Bus().ClearLog();
    auto master = std::make_unique<DpMaster>();
    if (!master->OpenDpMasterEx(500000, dpsim::kSimCardAddress, int32_t(table.size()), table.data())) {
      state.SkipWithError(master->LastError().c_str());
      break;
    }
    dpsim::VirtualClock& clock = card.Clock();
    const uint64_t start = clock.Now(), end = start + 15000ull * 1000000;
    std::vector<uint64_t> lastGood(kLastStation + 1), withoutGood(kLastStation + 1);
    uint64_t longest = 0;
    for (size_t n = 0; clock.Now() < end; ++n) {
      const uint64_t next = clock.Now() + 10ull * 1000000;
      const int st = stations[n % stations.size()];
      const uint8_t out[2] = {uint8_t(n), uint8_t(n >> 8 | 0x80)};
      uint8_t in[4] = {};
      const uint64_t t0 = clock.Now();
      const bool good = master->ExchangeSlave(uint16_t(st), out, in) && in[0] == out[0] && in[1] == out[1];
      longest = std::max(longest, clock.Now() - t0);
      if (good) {
        if (lastGood[size_t(st)]) withoutGood[size_t(st)] = std::max(withoutGood[size_t(st)], t0 - lastGood[size_t(st)]);
        lastGood[size_t(st)] = t0;
      }
      if (clock.Now() < next) clock.SetNow(next);
    }
    uint64_t most = 0;
    for (int st = 2; st <= 6; ++st)
      most = std::max({most, withoutGood[size_t(st)], lastGood[size_t(st)] ? clock.Now() - lastGood[size_t(st)] : end - start});
    restart = double(most) / 1e6;
    longestCall = double(longest) / 1e6;
    int diags[2] = {};
    for (const dpsim::BusFrame& f : card.Bus().Log())
      if (const int to = SapRequestTo(f, 60); to >= 2) ++diags[to > 6];
    diagHealthy = diags[0] / 5.0;
    diagFailing = failing ? double(diags[1]) / failing : 0;
  }
  state.counters["restart_ms"] = restart;
  state.counters["longest_call_ms"] = longestCall;
  state.counters["round_ms"] = 10.0 * double(stations.size());
  state.counters["diag_healthy"] = diagHealthy;
  state.counters["diag_failing"] = diagFailing;
}
BENCHMARK(BM_RestartAfterOutage)->Arg(0)->Arg(8)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);

// A busy machine (a load of about 20 on 8 cores) holds the engine up now and
// then: a stall every one to three seconds of bus time, of 10 % to
// `longest` % of the watchdog, between two calls or inside one (while an
// answer is awaited), as the master's tests simulate it. Healthy stations
// (2 bytes each way) run beside `failing` stations that never start, all
// with the watchdog, at 500 kbit/s with the exchange script's rotation, one
// call every 10 ms: ten runs of 60 s, each with stalls of its own.
// Arguments: healthy stations, watchdog in units of 100 ms, longest stall
// in % of the watchdog, failing stations. "lost" counts the healthy
// stations' starts after the open (a watchdog that ran out),
// "silence_max_ms" is the longest a healthy station went without a
// telegram, "longest_call_ms" the longest single call (a stall inside it
// included), and "failing_diag_per_attempt" the diagnosis requests a
// failing station got per start-up attempt (its Get_Cfg).
void BM_StallsBesideFailingStations(benchmark::State& state) {
  const int healthy = int(state.range(0)), failing = int(state.range(3)), stations = healthy + failing;
  const unsigned watchdog = unsigned(state.range(1));
  const uint64_t ms = 1000000, watchdogNs = uint64_t(watchdog) * 100 * ms;
  const uint32_t longestPct = uint32_t(state.range(2));
  constexpr int kRuns = 10;
  BenchSimCard sim;
  dpsim::SimCard& card = sim.card;
  std::string slaves;
  std::vector<ConfDp> table;
  for (int st = 1; st <= healthy; ++st) {
    slaves += "station " + std::to_string(st) + "\nident 0x0A55\nprmlen 0\ncfg 0x31\ninputs copy\n";
    table.push_back(StationRow(st, 2, 2, "$31", watchdog));
  }
  for (int st = healthy + 1; st <= stations; ++st) AddFailing(st, watchdog, slaves, table);
  card.Bus().SetLogLimit(SIZE_MAX);
  dpsim::VirtualClock& clock = card.Clock();
  int lost = 0, stalls = 0, diags = 0, attempts = 0;
  uint64_t silence = 0, longestCall = 0;
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      std::string error;
      card.Bus().LoadSlaves(slaves, error);
      auto master = std::make_unique<DpMaster>();
      card.Bus().ClearLog();
      if (!master->OpenDpMasterEx(500000, dpsim::kSimCardAddress, int32_t(table.size()), table.data())) {
        state.SkipWithError(master->LastError().c_str());
        return;
      }
      std::mt19937 random(uint32_t(stations * 1000 + int(watchdog) * 10 + run));
      uint64_t nextStall = 0;
      bool inACall = false;
      const auto plan = [&] {
        nextStall = clock.Now() + (1000 + random() % 2000) * ms;
        inACall = random() % 2;
      };
      const auto stall = [&](bool place) {
        if (place != inACall || clock.Now() < nextStall) return;
        clock.Step(watchdogNs * (10 + random() % (longestPct - 9)) / 100);
        ++stalls;
        plan();
      };
      plan();
      cardio::SetCardWaitHook([&] { stall(true); });
      const uint64_t end = clock.Now() + 60000 * ms;
      for (int n = 0; clock.Now() < end; ++n) {
        const uint64_t next = clock.Now() + 10 * ms;
        const uint8_t out[2] = {uint8_t(n), uint8_t(n >> 8)};
        uint8_t in[4] = {};
        stall(false);
        const uint64_t t0 = clock.Now();
        master->ExchangeSlave(uint16_t(1 + n % stations), out, in);
        longestCall = std::max(longestCall, clock.Now() - t0);
        if (clock.Now() < next) clock.SetNow(next);
      }
      cardio::SetCardWaitHook(nullptr);
      // Each healthy station's telegrams from its first Set_Prm on: the gaps
      // between them, and its Set_Prm after the first.
      std::vector<int> setPrm(size_t(stations) + 1);
      std::vector<uint64_t> last(size_t(stations) + 1);
      for (const dpsim::BusFrame& f : card.Bus().Log()) {
        const dpsim::Bytes& b = f.bytes;
        if (f.origin != dpsim::BusFrame::kMaster || b.size() < 6) continue;
        const int to = b[0] == 0x10 ? b[1] & 0x7F : b[0] == 0x68 && b.size() > 8 ? b[4] & 0x7F : -1;
        if (to < 1 || to > stations) continue;
        setPrm[size_t(to)] += SapRequestTo(f, 61) == to;
        if (to > healthy) {
          diags += SapRequestTo(f, 60) == to;
          attempts += SapRequestTo(f, 59) == to;
          continue;
        }
        if (last[size_t(to)]) silence = std::max(silence, f.start - last[size_t(to)]);
        if (setPrm[size_t(to)]) last[size_t(to)] = f.start;
      }
      for (int st = 1; st <= healthy; ++st) {
        lost += std::max(0, setPrm[size_t(st)] - 1);
        silence = std::max(silence, clock.Now() - last[size_t(st)]);
      }
    }
  }
  state.counters["lost"] = lost;
  state.counters["silence_max_ms"] = double(silence) / 1e6;
  state.counters["longest_call_ms"] = double(longestCall) / 1e6;
  state.counters["failing_diag_per_attempt"] = attempts ? double(diags) / attempts : 0;
  state.counters["stalls"] = stalls;
}
BENCHMARK(BM_StallsBesideFailingStations)
    ->Args({20, 1, 20, 0})
    ->Args({20, 1, 20, 3})
    ->Args({60, 3, 30, 0})
    ->Args({60, 3, 30, 8})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);


BENCHMARK(BM_WatchdogSilence)
    ->Args({8, 1, 10})
    ->Args({20, 1, 10})
    ->Args({20, 1, 50})
    ->Args({125, 0, 10})
    ->Args({125, 0, 50})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
