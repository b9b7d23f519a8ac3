/*
 * Keeps one program-wide clock pointer, the system clock unless another is installed, and answers
 * the Windows-style tick, performance counter and local time calls from it. EncodeDateTime and
 * DecodeDateTime convert between broken-down time and TDateTime through day counts relative to
 * kEpochShift. FakeClock derives its wall time from an origin plus its own monotonic count, so its
 * tick and wall readings move together.
 */
#include "platform/system/clock.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

SystemClock g_system;
// Atomic so one thread can install a clock while others read it.
std::atomic<Clock*> g_clock{&g_system};

constexpr int64_t kPerfFrequency = 10000000;  // 100 ns ticks, as on Windows

// Days from 0001-01-01 style civil date to the 1899-12-30 epoch.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;  // days since 1970-01-01
}

void CivilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yy + (m <= 2));
}

const int64_t kEpochShift = DaysFromCivil(1899, 12, 30);  // relative to 1970-01-01

}  // namespace

// The release store pairs with the acquire load in CurrentClock, so a clock set up before
// installing is seen fully set up by readers.
void SetClock(Clock* c) { g_clock.store(c ? c : &g_system, std::memory_order_release); }
Clock& CurrentClock() { return *g_clock.load(std::memory_order_acquire); }

// Nanoseconds become milliseconds, and the cast to DWORD keeps the low 32 bits.
DWORD GetTickCount() { return static_cast<DWORD>(CurrentClock().MonotonicNanos() / 1000000u); }

BOOL QueryPerformanceCounter(int64_t* count) {
  if (!count) return FALSE;
  *count = static_cast<int64_t>(CurrentClock().MonotonicNanos() / (1000000000 / kPerfFrequency));
  return TRUE;
}

BOOL QueryPerformanceFrequency(int64_t* freq) {
  if (!freq) return FALSE;
  *freq = kPerfFrequency;
  return TRUE;
}

void GetLocalTime(SYSTEMTIME* st) {
  if (st) CurrentClock().LocalTime(*st);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  // The day count is taken relative to kEpochShift, so that day is 0.
  const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochShift;
  const double frac = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
  // Before the epoch the fraction keeps its sign convention: -1.25 is 1899-12-29 06:00.
  return days >= 0 ? days + frac : days - frac;
}

void DecodeDateTime(TDateTime t, SYSTEMTIME& out) {
  // Far beyond any calendar a field can show: held where the day count
  // still fits its arithmetic; not a number is the epoch.
  t = std::isnan(t) ? 0 : std::clamp(t, -1e9, 1e9);
  double whole = std::trunc(t);
  // The fraction is taken without its sign, matching Encode: -1.25 gives whole -1 and 0.25 of a
  // day, which is 6 hours.
  double frac = std::fabs(t - whole);
  int64_t ms = std::llround(frac * 86400000.0);
  if (ms >= 86400000) {  // rounding reached midnight
    ms -= 86400000;
    // Rounding up to a full day moves whole one day away from zero, toward wherever the fraction
    // pointed.
    whole += t >= 0 ? 1 : -1;
  }
  int y;
  unsigned m, d;
  const int64_t days = static_cast<int64_t>(whole) + kEpochShift;
  CivilFromDays(days, y, m, d);
  out.wYear = static_cast<WORD>(y);
  out.wMonth = static_cast<WORD>(m);
  out.wDay = static_cast<WORD>(d);
  // 1970-01-01 was a Thursday (4).
  out.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);
  out.wHour = static_cast<WORD>(ms / 3600000);
  out.wMinute = static_cast<WORD>(ms / 60000 % 60);
  out.wSecond = static_cast<WORD>(ms / 1000 % 60);
  out.wMilliseconds = static_cast<WORD>(ms % 1000);
}

TDateTime Now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return EncodeDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

uint64_t SystemClock::MonotonicNanos() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

void SystemClock::LocalTime(SYSTEMTIME& out) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm lt;
  time_t secs = ts.tv_sec;
  // localtime_r applies the process's time zone to the whole seconds; the milliseconds come from
  // tv_nsec below.
  localtime_r(&secs, &lt);
  // tm counts years from 1900 and months from 0, so both are shifted.
  out.wYear = static_cast<WORD>(lt.tm_year + 1900);
  out.wMonth = static_cast<WORD>(lt.tm_mon + 1);
  out.wDay = static_cast<WORD>(lt.tm_mday);
  out.wDayOfWeek = static_cast<WORD>(lt.tm_wday);
  out.wHour = static_cast<WORD>(lt.tm_hour);
  out.wMinute = static_cast<WORD>(lt.tm_min);
  out.wSecond = static_cast<WORD>(lt.tm_sec);
  out.wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}

FakeClock::FakeClock(uint64_t startNanos) : nanos_(startNanos), wallOrigin_(EncodeDateTime(2026, 1, 1, 0, 0, 0, 0)) {}

uint64_t FakeClock::MonotonicNanos() { return nanos_.load(std::memory_order_acquire); }

void FakeClock::AdvanceNanos(uint64_t n) { nanos_.fetch_add(n, std::memory_order_acq_rel); }

void FakeClock::SetNanos(uint64_t n) { nanos_.store(n, std::memory_order_release); }

void FakeClock::SetWallOrigin(TDateTime t) {
  std::lock_guard<std::mutex> lock(mu_);
  wallOrigin_ = t;
}

void FakeClock::LocalTime(SYSTEMTIME& out) {
  TDateTime origin;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The origin is copied under the lock so the decoding runs without holding it.
    origin = wallOrigin_;
  }
  // Work in whole milliseconds so the fake wall clock moves exactly with the ticks.
  const double ms = static_cast<double>(MonotonicNanos() / 1000000u);
  // The elapsed milliseconds become a fraction of a day: 1,500,000 ns counts as 1 ms, so 1 ms is
  // added to the origin.
  DecodeDateTime(origin + ms / 86400000.0, out);
}
