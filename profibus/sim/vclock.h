// Time of the simulated bus. In virtual mode time moves only when the code
// does something (a register access, a tick read) or when a test steps it, so
// every timing rule of the card and the master runs the same on any machine
// and nothing waits in wall time. Installed with SetClock, it is also what
// GetTickCount and QueryPerformanceCounter read.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/system/clock.h"

namespace dpsim {

class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(uint64_t startNanos = 0);

  // A tick read: costs TickReadCost, reports time cut to the granularity.
  uint64_t MonotonicNanos() override;
  void LocalTime(SYSTEMTIME& out) override;

  // The exact time, free of cost (the simulation's own view).
  uint64_t Now() const;
  void SetNow(uint64_t nanos);
  void Step(uint64_t nanos);
  void StepMicros(uint64_t us) { Step(us * 1000); }
  void StepMillis(uint64_t ms) { Step(ms * 1000000); }
  // Time spent by one register access (nothing in real-time mode).
  void ChargeAccess() { Charge(accessCost_); }
  void Charge(uint64_t nanos);

  void SetAccessCostNanos(uint64_t n) { accessCost_ = n; }
  void SetTickReadCostNanos(uint64_t n) { tickCost_ = n; }
  // Tick readings move in steps of this many ms; 0 reports the exact time.
  void SetTickGranularityMillis(uint32_t ms) { granularity_ = uint64_t(ms) * 1000000u; }
  uint64_t AccessCostNanos() const { return accessCost_; }
  uint64_t TickReadCostNanos() const { return tickCost_; }

  // Real-time mode follows the machine's monotonic clock (plus any steps);
  // the configurator runs the simulated card this way.
  void SetRealTime(bool on);
  bool RealTime() const { return realTime_.load(); }

 private:
  static uint64_t Real();
  std::atomic<uint64_t> nanos_;   // virtual time, or the offset added to real time
  std::atomic<bool> realTime_{false};
  uint64_t accessCost_ = 1000;     // about one PCIe register read
  uint64_t tickCost_ = 50000;
  uint64_t granularity_ = 0;
};

}  // namespace dpsim
