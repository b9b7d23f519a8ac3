/*
 * Checks that a periodic timer wakes a UI thread blocked waiting for messages: each wake-up
 * arrives as a WM_NULL in the UI queue and is counted by kov::WakeUpsDelivered. WaitForWakeUp
 * pumps the queue until it removes a WM_NULL. The tests start a timer, wait for that wake-up, then
 * check ticks, the accepted periods, and that Stop returns while a wake-up is still queued. The
 * last test drives timers through timeGetDevCaps, timeSetEvent and timeKillEvent.
 */
#include "platform/media/mmtimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "support/ui_fixture.h"

namespace {

class MMTimer : public UiTest {};

// Waits (bounded, as a failure guard only) until the UI queue has a wake-up.
bool WaitForWakeUp() {
  MSG m;
  // 600 slices of 100 ms bound the wait at about 60 seconds. Messages other than WM_NULL are
  // removed and ignored.
  for (int i = 0; i < 600; ++i) {
    if (!WaitMessageTimeout(100)) continue;
    if (PeekMessage(&m, 0, 0, 0, PM_REMOVE) && m.message == WM_NULL) return true;
  }
  return false;
}

TEST_F(MMTimer, WakesABlockedWaitMessage) {
  MultimediaTimer t;
  const uint64_t before = kov::WakeUpsDelivered();
  ASSERT_TRUE(t.Start(1));
  EXPECT_TRUE(WaitForWakeUp());
  EXPECT_GT(kov::WakeUpsDelivered(), before);
  t.Stop();
  EXPECT_FALSE(t.Running());
}

TEST_F(MMTimer, ChangingThePeriodTakesEffectAtOnce) {
  MultimediaTimer t;
  // A period far beyond the test's life: no tick unless the change re-arms.
  ASSERT_TRUE(t.Start(MultimediaTimer::kMaxPeriod));
  ASSERT_TRUE(t.SetPeriod(2));
  EXPECT_EQ(t.Period(), 2u);
  EXPECT_TRUE(WaitForWakeUp());
  EXPECT_GE(t.Ticks(), 1u);
  // Invalid periods leave the running one alone.
  EXPECT_FALSE(t.SetPeriod(0));
  EXPECT_FALSE(t.SetPeriod(MultimediaTimer::kMaxPeriod + 1));
  EXPECT_EQ(t.Period(), 2u);
  EXPECT_FALSE(t.Start(0));
}

TEST_F(MMTimer, StopsWithoutDeadlockWhileAWakeUpIsPending) {
  std::mutex mu;
  std::condition_variable cv;
  int ticks = 0;
  // The callback posts the wake-up itself and counts under mu, so the waiting thread sees each
  // tick.
  MultimediaTimer t([&] {
    kov::PostWakeUp();
    std::lock_guard<std::mutex> lock(mu);
    ++ticks;
    cv.notify_all();
  });
  ASSERT_TRUE(t.Start(1));
  {
    std::unique_lock<std::mutex> lock(mu);
    // Three ticks posted while this thread takes no message must leave exactly one WM_NULL queued,
    // as checked after Stop.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return ticks >= 3; }));
  }
  // The UI thread has not taken the wake-up: stopping must not wait for it.
  t.Stop();
  t.Stop();
  // ticks is read without mu: the test expects no callback to run once Stop has returned.
  const int after = ticks;
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE)) << "the pending wake-up is still delivered";
  EXPECT_EQ(m.message, WM_NULL);
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE)) << "three ticks, one wake-up";
  EXPECT_EQ(ticks, after) << "no tick after Stop";
}

std::atomic<int> g_eventTicks{0};
std::atomic<DWORD> g_eventUser{0};
// Records the user value passed to timeSetEvent and posts the wake-up that WaitForWakeUp looks
// for.
void EventProc(UINT, UINT, DWORD user, DWORD, DWORD) {
  g_eventUser = user;
  ++g_eventTicks;
  kov::PostWakeUp();
}

TEST_F(MMTimer, SystemStyleInterface) {
  TIMECAPS caps{};
  ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
  EXPECT_GE(caps.wPeriodMin, 1u);
  EXPECT_EQ(timeGetDevCaps(nullptr, sizeof caps), TIMERR_NOCANDO);
  // A null callback or a zero delay makes timeSetEvent return 0 and start nothing.
  EXPECT_EQ(timeSetEvent(10, 1, nullptr, 0, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeSetEvent(0, 1, EventProc, 0, TIME_PERIODIC), 0u);
  const UINT id = timeSetEvent(1, 1, EventProc, 1234, TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(WaitForWakeUp());
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  // Once an id is killed, it is no longer known.
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
  EXPECT_GE(g_eventTicks.load(), 1);
  EXPECT_EQ(g_eventUser.load(), 1234u);
}

}  // namespace
