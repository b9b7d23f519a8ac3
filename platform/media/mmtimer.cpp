/*
 * Runs each timer on a thread of its own that sleeps on a condition variable until the next tick,
 * a period change or a stop, then calls the callback with the mutex released. All shared fields
 * are guarded by mu_; Start, SetPeriod and Stop change them under the lock and wake the thread
 * through cv_. The system-style functions keep timers in a global map by id, creating them in
 * timeSetEvent and taking them out under the map's lock before stopping them in timeKillEvent.
 */
#include "platform/media/mmtimer.h"

#include <chrono>
#include <map>
#include <memory>

#include "platform/events/messages.h"

MultimediaTimer::MultimediaTimer(Callback cb) : cb_(cb ? std::move(cb) : Callback(kov::PostWakeUp)) {}

MultimediaTimer::~MultimediaTimer() { Stop(); }

bool MultimediaTimer::Start(UINT periodMs) {
  if (periodMs < kMinPeriod || periodMs > kMaxPeriod) return false;
  // Runs before the lock is taken because it joins the old thread, which needs the lock to leave
  // its loop.
  Stop();
  std::lock_guard<std::mutex> lock(mu_);
  period_ = periodMs;
  stop_ = false;
  rearm_ = false;
  running_ = true;
  // Loop blocks on the mutex still held here, so it reads the new period only once Start has
  // returned.
  thread_ = std::thread([this] { Loop(); });
  return true;
}

bool MultimediaTimer::SetPeriod(UINT periodMs) {
  if (periodMs < kMinPeriod || periodMs > kMaxPeriod) return false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!running_) return false;
    // An unchanged period does not rearm, so the next tick keeps its time.
    if (periodMs == period_) return true;
    period_ = periodMs;
    rearm_ = true;
  }
  cv_.notify_all();
  return true;
}

void MultimediaTimer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!running_) return;
    stop_ = true;
    running_ = false;
  }
  cv_.notify_all();
  if (thread_.joinable()) {
    // A thread cannot join itself; detached, it sees stop_ and leaves once the callback returns.
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();  // stopped from its own callback
    else
      thread_.join();
  }
}

bool MultimediaTimer::Running() const {
  std::lock_guard<std::mutex> lock(mu_);
  return running_;
}

UINT MultimediaTimer::Period() const {
  std::lock_guard<std::mutex> lock(mu_);
  return period_;
}

uint64_t MultimediaTimer::Ticks() const {
  std::lock_guard<std::mutex> lock(mu_);
  return ticks_;
}

void MultimediaTimer::Loop() {
  using clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> lock(mu_);
  auto next = clock::now() + std::chrono::milliseconds(period_);
  while (!stop_) {
    // True means a stop or a period change; false means the deadline passed and a tick is due.
    if (cv_.wait_until(lock, next, [this] { return stop_ || rearm_; })) {
      if (stop_) break;
      rearm_ = false;
      // A new period counts from now, not from the old schedule.
      next = clock::now() + std::chrono::milliseconds(period_);
      continue;
    }
    ++ticks_;
    // Late ticks are not made up: a slow machine gets fewer wake-ups, not a burst.
    next += std::chrono::milliseconds(period_);
    const auto now = clock::now();
    // E.g. with 10 ms, a tick due at 100 whose callback ran until 135: next 110 is past, so next
    // becomes 145.
    if (next < now) next = now + std::chrono::milliseconds(period_);
    // Copied under the lock and called unlocked, so the callback may call Stop, SetPeriod or the
    // queries.
    Callback cb = cb_;
    lock.unlock();
    cb();
    lock.lock();
  }
}

// ---- system-style interface --------------------------------------------------

namespace {
std::mutex g_eventsMu;
// Owns every timer made by timeSetEvent, keyed by id.
std::map<UINT, std::unique_ptr<MultimediaTimer>> g_events;
UINT g_nextEvent = 1;
}  // namespace

UINT timeGetDevCaps(TIMECAPS* caps, UINT size) {
  if (!caps || size < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
  caps->wPeriodMin = MultimediaTimer::kMinPeriod;
  caps->wPeriodMax = MultimediaTimer::kMaxPeriod;
  return TIMERR_NOERROR;
}

UINT timeBeginPeriod(UINT period) {
  return period >= MultimediaTimer::kMinPeriod && period <= MultimediaTimer::kMaxPeriod ? TIMERR_NOERROR
                                                                                          : TIMERR_NOCANDO;
}
// Checks the same range; nothing is held between the two calls.
UINT timeEndPeriod(UINT period) { return timeBeginPeriod(period); }

UINT timeSetEvent(UINT delay, UINT /*resolution*/, LPTIMECALLBACK cb, DWORD user, UINT flags) {
  if (!cb || !(flags & TIME_PERIODIC)) return 0;
  std::lock_guard<std::mutex> lock(g_eventsMu);
  const UINT id = g_nextEvent++;
  // Id 0 means failure, so a wrap-around skips it.
  if (g_nextEvent == 0) g_nextEvent = 1;
  // The msg and both dw arguments are always 0.
  auto t = std::make_unique<MultimediaTimer>([cb, id, user] { cb(id, 0, user, 0, 0); });
  // A delay outside 1..1000000 ms fails, and the id taken is not given out again until the counter
  // wraps.
  if (!t->Start(delay)) return 0;
  g_events[id] = std::move(t);
  return id;
}

UINT timeKillEvent(UINT id) {
  std::unique_ptr<MultimediaTimer> t;
  {
    std::lock_guard<std::mutex> lock(g_eventsMu);
    auto it = g_events.find(id);
    if (it == g_events.end()) return TIMERR_NOCANDO;
    t = std::move(it->second);
    g_events.erase(it);
  }
  t->Stop();  // outside the lock: the callback may be running
  return TIMERR_NOERROR;
}
