#include "apps/rtengine/unit_watch.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/system/encoding.h"
#include "platform/system/signals.h"
#include "platform/system/terminal.h"

namespace {

// The guard's error texts of a stopped call; the watch tells its own stops
// from faults by them.
constexpr const char* kLimitReason = "Time limit";
constexpr const char* kStopReason = "Stop request";

std::atomic<int> gStopSignals{0};

void OnStopSignal(int) {
  if (gStopSignals.fetch_add(1) > 0) {
    static const char kText[] = "rtengine: a second stop request; the engine ends at once\n";
    ssize_t written = write(STDERR_FILENO, kText, sizeof kText - 1);
    (void)written;
    _exit(UnitWatch::kForcedExitStatus);
  }
  KeepThreadAreaAcrossSignalReturn();
}

// A closed output (the engine's output piped into a reader that has gone)
// fails the write and nothing more. A handler rather than SIG_IGN: programs
// a unit starts get the default back.
void OnPipeSignal(int) { KeepThreadAreaAcrossSignalReturn(); }

const char* CallName(UnitCallKind kind) {
  switch (kind) {
    case UnitCallKind::Init: return "its init block";
    case UnitCallKind::Main: return "its main block";
    case UnitCallKind::Run: return "its run";
    case UnitCallKind::LastRun: return "its last run";
    case UnitCallKind::Exit: return "its exit block";
    case UnitCallKind::Routine: return "a call of a routine of it";
  }
  return "its call";
}

// One line on the standard error, the unit's name and texts in the
// terminal's encoding.
void Say(const std::string& unit, const std::string& text) {
  WriteErrorLine("rtengine: " + unit + ": " + text);
}

// What repeats of an error are counted by: the guard's fault texts name
// the place after " at address ", which changes from one fault to the next.
std::string ErrorKind(const std::string& text) {
  const size_t at = text.find(" at address ");
  return at == std::string::npos ? text : text.substr(0, at);
}

bool PowerOfTen(uint64_t n) {
  while (n % 10 == 0 && n > 1) n /= 10;
  return n == 1;
}

}  // namespace

UnitWatch::UnitWatch() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sa.sa_handler = OnPipeSignal;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &sa, nullptr);
  watchdog_ = std::thread([this] { Watchdog(); });
}

UnitWatch::~UnitWatch() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    quit_ = true;
  }
  wake_.notify_all();
  watchdog_.join();
}

uint32_t UnitWatch::TimeLimitMs(const TProgRun& unit, UnitCallKind kind) {
  if (kind != UnitCallKind::Run) return kTimeLimitFloorMs;
  const uint64_t periods = uint64_t{kTimeLimitPeriods} * static_cast<uint64_t>(std::max<int32_t>(unit.Period, 1));
  return static_cast<uint32_t>(std::clamp<uint64_t>(periods, kTimeLimitFloorMs, UINT32_MAX));
}

bool UnitWatch::StopRequested() const { return gStopSignals.load() > 0; }

void UnitWatch::Sleep(int32_t ms) {
  // In short steps: the stop signal may reach another thread than this one.
  constexpr int32_t kStepMs = 50;
  while (ms > 0 && !StopRequested()) {
    const int32_t step = std::min(ms, kStepMs);
    timespec ts{0, static_cast<long>(step) * 1000000L};
    nanosleep(&ts, nullptr);
    ms -= step;
  }
}

void UnitWatch::CallStarting(const TProgRun& unit, UnitCallKind kind) {
  Call c;
  c.unit = unit.Name;
  c.kind = kind;
  c.limitMs = TimeLimitMs(unit, kind);
  const Clock::time_point now = Clock::now();
  c.deadline = now + std::chrono::milliseconds(c.limitMs);
  if (StopRequested()) {
    c.stopSeen = true;
    c.deadline = std::min(c.deadline, now + std::chrono::milliseconds(kStopGraceMs));
  }
  std::lock_guard<std::mutex> lock(mu_);
  calls_.push_back(std::move(c));
}

void UnitWatch::CallEnded(TProgRun& unit, UnitCallKind kind, const std::string& error) {
  Call c;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (calls_.empty()) return;
    c = std::move(calls_.back());
    calls_.pop_back();
    if (c.stopped != Stopped::No) interrupter_.Clear();
  }
  const bool limit = c.stopped == Stopped::Limit && error == kLimitReason;
  const bool stop = c.stopped == Stopped::Stop && error == kStopReason;
  if (limit || stop) {
    unit.Halted = true;
    unit.State = 1;
    if (limit)
      Say(unit.Name, std::string(CallName(kind)) + " went past the time limit of " + std::to_string(c.limitMs) +
                         " ms; the unit is stopped and no longer called");
    else
      Say(unit.Name, std::string(CallName(kind)) + " was still going " + std::to_string(kStopGraceMs) +
                         " ms after the stop request; the unit is stopped and no longer called");
    return;
  }
  if (error.empty()) return;
  const std::string sort = ErrorKind(error);
  Count& n = errors_[unit.Name][sort];
  ++n.times;
  if (n.times == 1) {
    Say(unit.Name, "run-time error: " + error);
    n.printed = 1;
  } else if (PowerOfTen(n.times)) {
    Say(unit.Name, "run-time error: " + sort + " (" + std::to_string(n.times) + " times)");
    n.printed = n.times;
  }
}

void UnitWatch::PrintTotals() {
  for (auto& [unit, texts] : errors_)
    for (auto& [text, n] : texts)
      if (n.times > n.printed) {
        Say(unit, "run-time error: " + text + " (" + std::to_string(n.times) + " times in all)");
        n.printed = n.times;
      }
}

void UnitWatch::Watchdog() {
  constexpr auto kTick = std::chrono::milliseconds(20);
  constexpr auto kStuckNotice = std::chrono::milliseconds(1000);
  const auto grace = std::chrono::milliseconds(kStopGraceMs);
  std::unique_lock<std::mutex> lock(mu_);
  while (!quit_) {
    wake_.wait_for(lock, kTick);
    if (quit_ || calls_.empty()) continue;
    // Only the innermost call is watched: an outer one goes on once it ends.
    Call& c = calls_.back();
    const Clock::time_point now = Clock::now();
    if (StopRequested() && !c.stopSeen) {
      c.stopSeen = true;
      c.deadline = std::min(c.deadline, now + grace);
      if (c.stopped != Stopped::No) c.stoppedAt = now;
    }
    if (now < c.deadline) continue;
    if (c.stopped == Stopped::No) {
      c.stopped = c.stopSeen ? Stopped::Stop : Stopped::Limit;
      c.stoppedAt = now;
    }
    // Again at every tick: the signal may find the call in a built-in or a
    // library, where it cannot be left.
    interrupter_.Interrupt(c.stopped == Stopped::Stop ? kStopReason : kLimitReason);
    if (c.stopSeen && now - c.stoppedAt >= grace) {
      Say(c.unit, std::string(CallName(c.kind)) +
                      " does not come back from a built-in or library call; the engine ends without the last runs");
      _exit(kForcedExitStatus);
    }
    if (!c.stopSeen && !c.toldStuck && now - c.stoppedAt >= kStuckNotice) {
      c.toldStuck = true;
      Say(c.unit, std::string(CallName(c.kind)) +
                      " is past its time limit inside a built-in or library call; it stops when that returns");
    }
  }
}
