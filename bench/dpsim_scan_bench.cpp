// CPU cost of the simulated card and bus: a whole 126-station scan the way
// the configurator runs it, and single telegrams, all in virtual time.
#include <benchmark/benchmark.h>

#include "platform/system/clock.h"
#include "profibus/sim/simcard.h"

namespace {

void SetDivisor(RegisterWindow& w, uint8_t whole, uint8_t sixteenths) {
  // The divisor bytes go to registers 0, 1 and 2 while bit 0x80 of register 3 is set; register 3
  // is then set back to 0x1B before the remaining setup writes.
  w.Write8(3, 0x1B);
  w.Write8(0x88, 0);
  w.Write8(0x89, 0);
  w.Write8(3, uint8_t(w.Read8(3) | 0x80));
  w.Write8(0, whole);
  w.Write8(1, 0);
  w.Write8(2, sixteenths);
  w.Write8(3, 0x1B);
  w.Write8(8, uint8_t(w.Read8(8) | 0x20));
  w.Write8(6, uint8_t(w.Read8(6) & 0x0F));
  w.Write8(2, 1);
}

// Sends bytes and collects the answer up to a 2 ms pause, timed by the tick count.
int Transfer(RegisterWindow& w, const uint8_t* bytes, int n, bool wantAnswer, uint8_t* answer) {
  for (int i = 0; i < n; ++i) w.Write8(0, bytes[i]);
  if (!wantAnswer) return 0;
  // Polls up to 100000 times for bit 0x40 of register 5; if that bit never appears, the reading
  // below still runs.
  for (int i = 0; i < 100000 && !(w.Read8(5) & 0x40); ++i) {
  }
  int k = 0;
  for (;;) {
    const DWORD start = GetTickCount();
    bool got = false;
    // Each byte must arrive within 2 ticks of the previous one, or of the start; the first longer
    // gap ends the answer, so with no answer at all the result is 0.
    while (!(got = w.Read8(5) & 0x01) && TickDiff(GetTickCount(), start) < 2) {
    }
    if (!got) return k;
    const uint8_t v = w.Read8(0);
    // Bytes past 255 are still read, which drains the card, but they are dropped, so the count
    // never exceeds 255 and fits the 256-byte buffers.
    if (k < 255) answer[k++] = v;
  }
}

bool Probe(RegisterWindow& w, int station) {
  w.Write8(2, 7);
  w.Write8(2, 1);
  const uint8_t req[6] = {0x10, uint8_t(station), 0x00, 0x49, uint8_t(station + 0x49), 0x16};
  uint8_t answer[256];
  const int n = Transfer(w, req, 6, true, answer);
  // A station counts as found when the answer has at least three bytes and the third one equals
  // the station's address.
  return n > 2 && answer[2] == station;
}

void BM_Scan126Stations(benchmark::State& state) {
  dpsim::SimCard card;
  std::string error;
  card.Bus().LoadSlaves(dpsim::DefaultBusText(), error);
  card.Bus().SetLogLimit(1000);
  ScopedClock installed(card.Clock());
  RegisterWindow& w = card.Window();
  SetDivisor(w, 15, 10);
  // Keeps only the top three bits of register 4.
  w.Write8(4, uint8_t(w.Read8(4) & 0xE0));
  uint8_t filler[75];
  // 25 triples of 0xDC, 0, 0 fill all 75 bytes; each pass sends this block 40 times, without
  // waiting for answers, before the scan.
  for (int i = 0; i < 75; i += 3) filler[i] = 0xDC, filler[i + 1] = 0, filler[i + 2] = 0;
  int found = 0;
  uint64_t virtualNanos = 0;
  for (auto _ : state) {
    const uint64_t t0 = card.Clock().Now();
    for (int i = 0; i < 40; ++i) Transfer(w, filler, 75, false, nullptr);
    found = 0;
    for (int s = 1; s <= 126; ++s)
      for (int attempt = 0; attempt < 5; ++attempt)
        if (Probe(w, s)) {
          ++found;
          break;
        }
    // Only the last pass's virtual bus time is kept for bus_ms.
    virtualNanos = card.Clock().Now() - t0;
  }
  state.counters["stations"] = found;
  state.counters["bus_ms"] = double(virtualNanos) / 1e6;
}
BENCHMARK(BM_Scan126Stations)->Unit(benchmark::kMillisecond);

void BM_DataExchangeTelegram(benchmark::State& state) {
  dpsim::SimCard card;
  std::string error;
  card.Bus().LoadSlaves("station 3\nident 1\ncfg 0x13 0x23\ninputs copy\n", error);
  card.Bus().SetLogLimit(64);
  ScopedClock installed(card.Clock());
  RegisterWindow& w = card.Window();
  SetDivisor(w, 15, 10);
  const uint8_t prm[] = {0x68, 0x0C, 0x0C, 0x68, 0x83, 0x80, 0x6D, 0x3D, 0x3E, 0x80, 0x0A, 0x00, 0x25, 0x00, 0x01, 0x00, 0x9B, 0x16};
  const uint8_t chk[] = {0x68, 0x07, 0x07, 0x68, 0x83, 0x80, 0x6D, 0x3E, 0x3E, 0x13, 0x23, 0x22, 0x16};
  const uint8_t dx[] = {0x68, 0x07, 0x07, 0x68, 0x03, 0x00, 0x6C, 0x01, 0x02, 0x03, 0x04, 0x79, 0x16};
  uint8_t answer[256];
  // The two setup telegrams are sent once and are not timed, so the loop times the data exchange
  // telegram alone.
  Transfer(w, prm, sizeof prm, true, answer);
  Transfer(w, chk, sizeof chk, true, answer);
  int n = 0;
  for (auto _ : state) n = Transfer(w, dx, sizeof dx, true, answer);
  // The last exchange must return 13 bytes; any other length marks the run as failed.
  if (n != 13) state.SkipWithError("station 3 did not exchange");
}
BENCHMARK(BM_DataExchangeTelegram)->Unit(benchmark::kMicrosecond);

}  // namespace
