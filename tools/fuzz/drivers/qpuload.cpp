#include <atomic>
#include <chrono>
#include <thread>

#include "scriptlib/core/call_gate.h"
#include "scriptlib/core/loader.h"
#include "tools/fuzz/fuzzdriver.h"

namespace {

// Damaged code may loop for ever, as a unit's may in the engine: like the
// engine, the driver stops a call into a unit past its time limit, so that
// only the loader's own hangs are findings.
class CallLimit : public UnitCallObserver {
 public:
  static constexpr auto kLimit = std::chrono::milliseconds(300);

  CallLimit() : watchdog_([this] { Watch(); }) { watchdog_.detach(); }

  void CallStarting(const TProgRun&, UnitCallKind) override {
    ++depth_;
    startedAt_.store(Clock::now().time_since_epoch().count());
  }
  // An outer call (a unit that loaded another) gets its time again.
  void CallEnded(TProgRun&, UnitCallKind, const std::string&) override {
    startedAt_.store(--depth_ > 0 ? Clock::now().time_since_epoch().count() : 0);
    interrupter_.Clear();
  }

 private:
  using Clock = std::chrono::steady_clock;

  void Watch() {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const auto started = startedAt_.load();
      if (started && Clock::now().time_since_epoch().count() - started > Clock::duration(kLimit).count())
        interrupter_.Interrupt("Time limit");
    }
  }

  CallInterrupter interrupter_;  // of the thread that makes the calls
  int depth_ = 0;
  std::atomic<Clock::rep> startedAt_{0};
  std::thread watchdog_;
};

}  // namespace

// Loading links and runs the unit's entries under the guard.
void FuzzOne(const uint8_t* data, size_t size) {
  static ScriptLoader loader;
  static CallLimit& limit = *new CallLimit;  // its watchdog runs to the end
  loader.CallObserver = &limit;
  loader.LoadQpuFile(FuzzInputFile(data, size, "FUZZ.QPU"));
  loader.QPUNLOAD("FUZZ");
}
