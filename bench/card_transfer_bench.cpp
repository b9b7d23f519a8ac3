// Cost of the card access itself: one telegram and its answer through
// CardTransfer against the simulated card in virtual time, answered and
// unanswered, at two speeds. "bus_us" is the virtual line time per telegram
// (what the transfer waits for); the measured time is the CPU spent.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "bench/support/sim_card.h"
#include "profibus/bus/card.h"

namespace {

void Transfer(benchmark::State& state, const char* slaves, int32_t speed) {
  BenchSimCard sim;
  dpsim::SimCard& card = sim.card;
  card.Bus().SetLogLimit(16);
  std::string error;
  card.Bus().LoadSlaves(slaves, error);
  MapCard(dpsim::kSimCardAddress);
  SetCardBaud(speed);
  const uint8_t req[6] = {0x10, 0x05, 0x00, 0x49, 0x4E, 0x16};
  uint8_t answer[256];
  const uint64_t start = card.Clock().Now();
  int answered = 0;
  for (auto _ : state) {
    CardTransfer(0, 6, req, true, answer);
    answered += answer[0] == 6;
    benchmark::DoNotOptimize(answer[0]);
  }
  state.counters["bus_us"] = double(card.Clock().Now() - start) / 1000.0 / double(state.iterations());
  state.counters["answered"] = double(answered) / double(state.iterations());
}

void BM_CardTransferAnswered500k(benchmark::State& s) { Transfer(s, "station 5\nident 0x1234\ncfg 0x13\n", 500000); }
void BM_CardTransferAnswered45k(benchmark::State& s) { Transfer(s, "station 5\nident 0x1234\ncfg 0x13\n", 45450); }
void BM_CardTransferSilent500k(benchmark::State& s) { Transfer(s, "station 5\nsilent\n", 500000); }
BENCHMARK(BM_CardTransferAnswered500k);
BENCHMARK(BM_CardTransferAnswered45k);
BENCHMARK(BM_CardTransferSilent500k);

}  // namespace
