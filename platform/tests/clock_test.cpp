/*
 * These tests check the 32-bit target sizes and the time functions fed by a FakeClock installed
 * through ScopedClock: tick count, performance counter and local time. EncodeDateTime and
 * DecodeDateTime use a day serial where 1899-12-30 is zero and the fraction is the time of day.
 * The real SystemClock is only checked for not running backwards.
 */
#include "platform/system/clock.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Target, IsThirtyTwoBit) {
  EXPECT_EQ(sizeof(void*), 4u);
  EXPECT_EQ(sizeof(long), 4u);
  EXPECT_EQ(sizeof(long double), 12u);  // the i386 ABI size of the 10-byte real
}

TEST(Clock, TickCountWrapsAt32Bits) {
  // FakeClock counts nanoseconds: 2^32 ms minus 5 ms, so ticks read 2^32 - 5, which is 0xFFFFFFFB.
  FakeClock fc((uint64_t{1} << 32) * 1000000 - 5 * 1000000);  // 5 ms before the wrap
  ScopedClock use(fc);
  const DWORD before = GetTickCount();
  EXPECT_EQ(before, 0xFFFFFFFBu);
  fc.AdvanceMillis(10);
  const DWORD after = GetTickCount();
  EXPECT_EQ(after, 5u);
  // After 10 ms the tick count wraps to 5, and TickDiff still yields 10 across the wrap.
  EXPECT_EQ(TickDiff(after, before), 10u);
}

TEST(Clock, PerformanceCounterFollowsFakeTime) {
  FakeClock fc;
  ScopedClock use(fc);
  int64_t f = 0, a = 0, b = 0;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  ASSERT_TRUE(QueryPerformanceCounter(&a));
  fc.AdvanceMicros(1500);
  ASSERT_TRUE(QueryPerformanceCounter(&b));
  // Counter units over the frequency, scaled by a million, give the 1500 microseconds advanced.
  EXPECT_EQ((b - a) * 1000000 / f, 1500);
  // A null output pointer is refused.
  EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

TEST(Clock, DateTimeEpochAndKnownDays) {
  struct Case {
    int y, m, d, h, n, s;
    double expect;
  } cases[] = {
      {1899, 12, 30, 0, 0, 0, 0.0},
      {1900, 1, 1, 0, 0, 0, 2.0},
      {2000, 1, 1, 12, 0, 0, 36526.5},
      {2026, 12, 14, 6, 0, 0, 46370.25},
      {1899, 12, 29, 6, 0, 0, -1.25},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, 0), c.expect) << c.y << "-" << c.m << "-" << c.d;
    SYSTEMTIME st;
    DecodeDateTime(c.expect, st);
    EXPECT_EQ(st.wYear, c.y);
    EXPECT_EQ(st.wMonth, c.m);
    EXPECT_EQ(st.wDay, c.d);
    EXPECT_EQ(st.wHour, c.h);
  }
  SYSTEMTIME st;
  DecodeDateTime(EncodeDateTime(2026, 12, 14, 0, 0, 0, 0), st);
  EXPECT_EQ(st.wDayOfWeek, 1);  // a Monday
}

TEST(Clock, FakeWallTimeMovesWithTicks) {
  FakeClock fc;
  // 23:59:59.500 plus 700 ms rolls over to 00:00:00.200 on the next day.
  fc.SetWallOrigin(EncodeDateTime(2026, 3, 1, 23, 59, 59, 500));
  ScopedClock use(fc);
  fc.AdvanceMillis(700);
  SYSTEMTIME st;
  GetLocalTime(&st);
  EXPECT_EQ(st.wMonth, 3);
  EXPECT_EQ(st.wDay, 2);
  EXPECT_EQ(st.wHour, 0);
  EXPECT_EQ(st.wSecond, 0);
  EXPECT_EQ(st.wMilliseconds, 200);
}

TEST(Clock, SystemClockIsMonotonic) {
  SystemClock sc;
  uint64_t a = sc.MonotonicNanos();
  uint64_t b = sc.MonotonicNanos();
  EXPECT_LE(a, b);
}
