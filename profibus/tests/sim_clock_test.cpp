// The virtual clock as the rest of the program reads it.
#include <gtest/gtest.h>

#include "platform/system/clock.h"
#include "profibus/sim/simcard.h"

namespace {

// Each window read charges 1000 ns and each tick read 50000 ns. Ten reads make 10000 ns, and
// GetTickCount reports 0 ms before charging its cost. That leaves 60000 ns, which the performance
// counter gives as 600 units of 100 ns.
TEST(VirtualClock, AdvancesWithRegisterAccessesTickReadsAndSteps) {
  dpsim::SimCard card;
  ScopedClock installed(card.Clock());
  dpsim::VirtualClock& c = card.Clock();
  c.SetAccessCostNanos(1000);
  c.SetTickReadCostNanos(50000);

  EXPECT_EQ(c.Now(), 0u);
  for (int i = 0; i < 10; ++i) card.Window().Read8(5);
  EXPECT_EQ(c.Now(), 10000u);
  EXPECT_EQ(GetTickCount(), 0u);
  EXPECT_EQ(c.Now(), 60000u);
  int64_t qpc = 0;
  QueryPerformanceCounter(&qpc);
  EXPECT_EQ(qpc, 600) << "100 ns units, read before its own cost";
  c.StepMillis(5);
  EXPECT_EQ(GetTickCount(), 5u);

  // A polling loop on the tick count always ends, even without other work.
  const uint64_t before = c.Now();
  const DWORD start = GetTickCount();
  // Each GetTickCount charges its own read cost, so the loop advances the clock without any other
  // work.
  while (TickDiff(GetTickCount(), start) < 2) {
  }
  EXPECT_GE(c.Now() - before, 1000000u);
  EXPECT_LE(c.Now() - before, 2100000u);
}

TEST(VirtualClock, GranularityAndStartOffsetShapeTheTickCount) {
  // The clock starts 50 ms short of the 32-bit millisecond wrap, so 100 steps of 1 ms cross it.
  // With 16 ms granularity the count moves only in jumps of 16.
  dpsim::VirtualClock c(uint64_t(0xFFFFFFFFu - 49) * 1000000u);  // 50 ms before the wrap
  ScopedClock installed(c);
  c.SetTickReadCostNanos(0);
  c.SetTickGranularityMillis(16);
  const DWORD start = GetTickCount();
  EXPECT_EQ(start % 16, 0u);
  DWORD last = start;
  int moves = 0;
  bool wrapped = false;
  for (int ms = 1; ms <= 100; ++ms) {
    c.StepMillis(1);
    const DWORD t = GetTickCount();
    EXPECT_TRUE(TickDiff(t, last) == 0 || TickDiff(t, last) == 16) << ms;
    moves += t != last;
    wrapped |= t < last;
    last = t;
  }
  EXPECT_EQ(moves, 7);  // 14 ms into a tick at the start, 114 ms later
  EXPECT_TRUE(wrapped);
  // Seven jumps of 16 give 112 ms, measured across the wrap with TickDiff.
  EXPECT_EQ(TickDiff(last, start), 112u);
}

// In real time mode the clock counts on from the virtual time set. After leaving that mode, it
// moves only by charged costs, one access adding exactly AccessCostNanos.
TEST(VirtualClock, RealTimeModeGoesOnFromTheVirtualTime) {
  dpsim::VirtualClock c(5000000000ull);
  c.SetRealTime(true);
  const uint64_t a = c.Now();
  EXPECT_GE(a, 5000000000ull);
  EXPECT_LT(a, 5000000000ull + 3600000000000ull);
  c.SetNow(9000000000ull);
  EXPECT_GE(c.Now(), 9000000000ull);
  c.SetRealTime(false);
  const uint64_t b = c.Now();
  c.ChargeAccess();
  EXPECT_EQ(c.Now(), b + c.AccessCostNanos());
}

}  // namespace
