#include "apps/dpconf/stopsignals.h"

#include <signal.h>

#include "apps/dpconf/runsettings.h"
#include "platform/controls/forms.h"
#include "platform/controls/timer.h"

namespace {

volatile sig_atomic_t stopRequested = 0;

void OnStop(int) { stopRequested = 1; }

// A signal handler may do next to nothing: the loop looks for its mark.
constexpr int kStopLookMs = 100;
// The timed end's own wait before it ends, once the signal is seen.
constexpr double kEndAfterSeconds = 0.001;

}  // namespace

void CatchStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

void StartStopWatch() {
  auto* look = new TTimer(Application);
  look->SetInterval(kStopLookMs);
  look->SetOnTimer([look] {
    if (!stopRequested) return;
    delete look;
    RunSettings end;
    end.Seconds = kEndAfterSeconds;
    StartTimedRun(end);
  });
}
