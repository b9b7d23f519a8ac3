// The one clock of the program. Everything that reads time goes through it,
// so tests can install a FakeClock and never sleep.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/system/wintypes.h"

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time in nanoseconds from an arbitrary origin.
  virtual uint64_t MonotonicNanos() = 0;
  // Wall time as local broken-down time plus milliseconds.
  virtual void LocalTime(SYSTEMTIME& out) = 0;
};

// Installs c as the program's clock (nullptr restores the system clock).
// The caller keeps ownership and keeps c alive while it is installed.
void SetClock(Clock* c);
Clock& CurrentClock();

// Milliseconds since the clock's origin, wrapping at 2^32 like the Windows call.
DWORD GetTickCount();
// Elapsed milliseconds between two tick readings, correct across the wrap.
inline DWORD TickDiff(DWORD now, DWORD then) { return now - then; }

// A performance counter in ticks of QueryPerformanceFrequency.
BOOL QueryPerformanceCounter(int64_t* count);
BOOL QueryPerformanceFrequency(int64_t* freq);

void GetLocalTime(SYSTEMTIME* st);
// The current local date and time as a TDateTime.
TDateTime Now();

// Conversions between broken-down time and TDateTime (days since 1899-12-30).
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
void DecodeDateTime(TDateTime t, SYSTEMTIME& out);

// The real clock: CLOCK_MONOTONIC and the process's local time zone.
class SystemClock final : public Clock {
 public:
  uint64_t MonotonicNanos() override;
  void LocalTime(SYSTEMTIME& out) override;
};

// A clock that moves only when told to. Thread-safe.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(uint64_t startNanos = 0);
  uint64_t MonotonicNanos() override;
  void LocalTime(SYSTEMTIME& out) override;

  void AdvanceNanos(uint64_t n);
  void AdvanceMicros(uint64_t us) { AdvanceNanos(us * 1000); }
  void AdvanceMillis(uint64_t ms) { AdvanceNanos(ms * 1000000); }
  void SetNanos(uint64_t n);
  // Local wall time at the moment the fake monotonic time is 0.
  void SetWallOrigin(TDateTime t);

 private:
  std::atomic<uint64_t> nanos_;
  std::mutex mu_;
  TDateTime wallOrigin_;
};

// Installs a clock for the lifetime of a scope (tests).
class ScopedClock {
 public:
  explicit ScopedClock(Clock& c) { SetClock(&c); }
  ~ScopedClock() { SetClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};
