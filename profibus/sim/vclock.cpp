/*
 * Keeps time in one atomic counter that means two things: in virtual mode it is the time itself,
 * moved only by Step and Charge; in real-time mode it is an offset added to the monotonic clock on
 * each read. SetNow stores the wanted time less the real one, and SetRealTime reads Now before
 * switching and sets it back afterwards, so time runs on without a jump. Tick reads are charged
 * and cut to the granularity.
 */
#include "profibus/sim/vclock.h"

#include <ctime>

namespace dpsim {

VirtualClock::VirtualClock(uint64_t startNanos) : nanos_(startNanos) {}

uint64_t VirtualClock::Real() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

uint64_t VirtualClock::Now() const {
  const uint64_t n = nanos_.load(std::memory_order_acquire);
  // In real-time mode the stored offset plus the monotonic reading gives the time; unsigned
  // wrap-around lets the offset stand for a negative difference.
  return realTime_.load(std::memory_order_acquire) ? n + Real() : n;
}

void VirtualClock::SetNow(uint64_t nanos) {
  nanos_.store(realTime_.load() ? nanos - Real() : nanos, std::memory_order_release);
}

void VirtualClock::Step(uint64_t nanos) { nanos_.fetch_add(nanos, std::memory_order_acq_rel); }

void VirtualClock::Charge(uint64_t nanos) {
  if (!realTime_.load(std::memory_order_relaxed)) nanos_.fetch_add(nanos, std::memory_order_acq_rel);
}

void VirtualClock::SetRealTime(bool on) {
  if (on == realTime_.load()) return;
  const uint64_t now = Now();
  realTime_.store(on);
  SetNow(now);  // time goes on from where it was
}

uint64_t VirtualClock::MonotonicNanos() {
  const uint64_t t = Now();
  Charge(tickCost_);
  // Example: with a 10 ms granularity, t = 1,234,567,890 ns is reported as 1,230,000,000.
  return granularity_ ? t - t % granularity_ : t;
}

void VirtualClock::LocalTime(SYSTEMTIME& out) {
  if (realTime_.load()) {
    SystemClock().LocalTime(out);
    return;
  }
  // A fixed wall origin keeps virtual runs repeatable.
  static const TDateTime origin = EncodeDateTime(2026, 1, 1, 0, 0, 0, 0);
  DecodeDateTime(origin + double(Now() / 1000000u) / 86400000.0, out);
}

}  // namespace dpsim
