// The engine's hold on its units, so that it stays in the engineer's hands
// whatever a unit does.
//
// Time limit: a run may last ten times its unit's period, and at least
// kTimeLimitFloorMs; every other call into a unit (init, a UNIT's main block
// at load, the last run, exit) the floor. A watchdog thread stops a call
// that passes its limit through the guard (CallInterrupter), as a fault
// stops it; the unit is halted (no call into it again, not even its last
// run) and named with the reason, and the other units go on.
//
// Stop: SIGINT or SIGTERM ask the engine to stop. A call running then, and
// every call after it (the last runs), gets kStopGraceMs to end before it
// is stopped like a call past its limit. A second signal, or a stopped call
// that stays that long inside a built-in or an outside library, ends the
// process at once with kForcedExitStatus.
//
// Errors: a run-time error of a unit is printed the first time, with the
// unit's name; repeats of the same kind of error (an access violation at
// any address) are counted, and the count printed at 10, 100, 1000... and
// at the end.
//
// A closed output (SIGPIPE) never ends the engine.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scriptlib/core/call_gate.h"
#include "scriptlib/core/loader.h"

class UnitWatch : public UnitCallObserver {
 public:
  static constexpr uint32_t kTimeLimitFloorMs = 5000;
  static constexpr uint32_t kTimeLimitPeriods = 10;
  static constexpr uint32_t kStopGraceMs = 2000;
  static constexpr int kForcedExitStatus = 2;

  // On the thread that calls the units: takes SIGINT and SIGTERM and starts
  // the watchdog.
  UnitWatch();
  ~UnitWatch() override;
  UnitWatch(const UnitWatch&) = delete;
  UnitWatch& operator=(const UnitWatch&) = delete;

  static uint32_t TimeLimitMs(const TProgRun& unit, UnitCallKind kind);

  bool StopRequested() const;
  // Waits ms milliseconds, or less when a stop is requested meanwhile.
  void Sleep(int32_t ms);
  // The counts of repeated errors that were not printed yet.
  void PrintTotals();

  void CallStarting(const TProgRun& unit, UnitCallKind kind) override;
  void CallEnded(TProgRun& unit, UnitCallKind kind, const std::string& error) override;

 private:
  using Clock = std::chrono::steady_clock;
  enum class Stopped : uint8_t { No, Limit, Stop };
  struct Call {
    std::string unit;
    UnitCallKind kind;
    uint32_t limitMs;
    Clock::time_point deadline;
    bool stopSeen = false;
    Stopped stopped = Stopped::No;
    Clock::time_point stoppedAt;  // when it was stopped, or the stop seen after that
    bool toldStuck = false;
  };
  struct Count {
    uint64_t times = 0;
    uint64_t printed = 0;
  };

  void Watchdog();

  CallInterrupter interrupter_;
  std::mutex mu_;
  std::condition_variable wake_;
  bool quit_ = false;
  std::vector<Call> calls_;  // the calls running, innermost last
  std::map<std::string, std::map<std::string, Count>> errors_;  // by unit, then kind
  std::thread watchdog_;
};
