/*
 * Exercises the message layer. It covers handle tables that refuse stale, forged and foreign
 * handles; the posted queue with its window, range and remove filters; sends on the UI thread and
 * from other threads; timers driven by the fixture's fake clock; coalesced wake-ups and paints;
 * key and input-method translation; and the wheel-lines setting. RecordingTarget windows collect
 * what they receive in got and can answer through onMessage. The cross-thread tests share one
 * pattern. Sender threads block in SendMessage until the UI thread pumps. A Deadline posts kLate
 * if that takes too long, and JoinSenders destroys the target in that case so any blocked send
 * returns before its thread is joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/handles.h"
#include "platform/system/settingnotice.h"
#include "platform/events/messages.h"
#include "support/ui_fixture.h"

namespace {

// ---- handles ----------------------------------------------------------------

TEST(HandleTable, RefusesStaleForgedAndForeignHandles) {
  int a = 1, b = 2;
  // Each table hands out handles of one kind, and the other kind's handles are refused.
  kov::HandleTable<int> windows(HandleKind::Window);
  kov::HandleTable<int> bitmaps(HandleKind::Bitmap);
  const uint32_t ha = windows.Add(&a);
  const uint32_t hb = bitmaps.Add(&b);
  ASSERT_NE(ha, 0u);
  EXPECT_EQ(windows.Get(ha), &a);
  EXPECT_EQ(windows.Get(hb), nullptr) << "a bitmap handle is no window";
  EXPECT_EQ(windows.Get(0), nullptr);
  EXPECT_EQ(windows.Get(ha + 1), nullptr) << "a neighbouring number is forged";
  EXPECT_EQ(windows.Get(ha ^ 0x00010000u), nullptr) << "wrong generation";
  EXPECT_EQ(windows.Get(0xFFFFFFFFu), nullptr);

  // Remove succeeds once per handle, and after that the handle is stale.
  ASSERT_TRUE(windows.Remove(ha));
  EXPECT_FALSE(windows.Remove(ha)) << "freed twice";
  EXPECT_EQ(windows.Get(ha), nullptr) << "stale";
  // The slot comes back with a new generation; the old number stays refused.
  const uint32_t again = windows.Add(&b);
  EXPECT_NE(again, ha);
  EXPECT_EQ(windows.Get(ha), nullptr);
  EXPECT_EQ(windows.Get(again), &b);
}

// A slot comes back with each of its 4096 generations only once; a handle
// freed long ago must not come back as another object's.
TEST(HandleTable, AFreedHandleStaysRefusedHoweverManyHandlesFollowIt) {
  // kept stays live for the whole loop, so its slot is never reused.
  int a = 1, b = 2;
  kov::HandleTable<int> files(HandleKind::GlobalMemory);
  const uint32_t kept = files.Add(&a);
  const uint32_t first = files.Add(&b);
  ASSERT_TRUE(files.Remove(first));
  // That is 12288 add-and-remove cycles, more than a slot's 4096 generations. first must not come
  // back in any of them, and no new handle may equal kept.
  for (int i = 0; i < 3 * 4096; ++i) {
    const uint32_t h = files.Add(&b);
    ASSERT_NE(h, 0u) << i;
    ASSERT_NE(h, first) << "after " << i + 1 << " handles";
    ASSERT_NE(h, kept) << i;
    ASSERT_TRUE(files.Remove(h));
  }
  EXPECT_EQ(files.Get(first), nullptr);
  EXPECT_EQ(files.Get(kept), &a) << "a live handle stays valid";
}

// ---- posting, peeking, sending on the UI thread --------------------------------

class Queue : public UiTest {};

TEST_F(Queue, PostedMessagesComeOutInOrderWithFiltersAndNoRemove) {
  RecordingTarget a, b;
  ASSERT_TRUE(PostMessage(a.h, WM_USER + 1, 11, 12));
  ASSERT_TRUE(PostMessage(b.h, WM_USER + 2, 0, 0));
  ASSERT_TRUE(PostThreadMessage(WM_APP, 5, 6));

  MSG m;
  // PM_NOREMOVE leaves a's message at the head, where a later peek takes it again.
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 1u);
  // With b's handle as the filter, b's message comes out ahead of the earlier message for a.
  ASSERT_TRUE(PeekMessage(&m, b.h, 0, 0, PM_REMOVE)) << "window filter skips a's message";
  EXPECT_EQ(m.message, WM_USER + 2u);
  // A window value of -1 selects only messages posted with no window.
  ASSERT_TRUE(PeekMessage(&m, static_cast<HWND>(-1), 0, 0, PM_REMOVE)) << "thread messages only";
  EXPECT_EQ(m.message, WM_APP);
  EXPECT_EQ(m.hwnd, 0u);
  // No queued message falls in the WM_TIMER range, so the peek fails and removes nothing.
  EXPECT_FALSE(PeekMessage(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE)) << "range filter";
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 1u);
  EXPECT_EQ(m.wParam, 11u);
  EXPECT_EQ(m.lParam, 12);
  EXPECT_EQ(DispatchMessage(&m), 0);
  ASSERT_EQ(a.got.size(), 1u);
  EXPECT_EQ(a.got[0].Msg, WM_USER + 1u);
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
}

// WM_QUIT was requested first but comes after the posted message. GetMessage returns FALSE for it
// and carries the exit code 3 in wParam.
TEST_F(Queue, QuitComesAfterPostedMessagesAndGetMessageReturnsZero) {
  RecordingTarget a;
  PostQuitMessage(3);
  PostMessage(a.h, WM_USER, 0, 0);
  MSG m;
  ASSERT_EQ(GetMessage(&m, 0, 0, 0), TRUE);
  EXPECT_EQ(m.message, WM_USER);
  EXPECT_EQ(GetMessage(&m, 0, 0, 0), FALSE);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
}

// On the UI thread the handler is called directly and its result returned (21 * 2 = 42); nothing
// is queued.
TEST_F(Queue, SendOnTheUiThreadIsADirectCallWithItsResult) {
  RecordingTarget a;
  a.onMessage = [](TMessage& m) { m.Result = static_cast<LRESULT>(m.WParam * 2); };
  EXPECT_EQ(SendMessage(a.h, WM_USER, 21, 0), 42);
  EXPECT_EQ(kov::PendingPostedCount(), 0u);
}

// These are a destroyed handle, a made-up number and all ones. Every call returns its failure
// value, and a receives nothing.
TEST_F(Queue, BadHandlesAreRefusedWithoutCrash) {
  RecordingTarget a;
  const HWND stale = a.h;
  DestroyWindowHandle(stale);
  const HWND forged = 0x1234567;
  for (HWND h : {stale, forged, static_cast<HWND>(0xFFFFFFFF)}) {
    SCOPED_TRACE(h);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(PostMessage(h, WM_USER, 0, 0), FALSE);
    EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
    EXPECT_EQ(SetTimer(h, 1, 10, nullptr), 0u);
    EXPECT_EQ(InvalidateRect(h, nullptr, TRUE), FALSE);
    MSG m{h, WM_USER, 0, 0, 0, {}};
    EXPECT_EQ(DispatchMessage(&m), 0);
    EXPECT_EQ(SetFocus(h), 0u);
    EXPECT_EQ(SetCapture(h), 0u);
  }
  EXPECT_TRUE(a.got.empty());
}

// a's message is dropped because a was destroyed before the pump. b's message, posted after it, is
// still delivered.
TEST_F(Queue, MessagesForAWindowThatDiedMeanwhileAreDropped) {
  auto a = std::make_unique<RecordingTarget>();
  RecordingTarget b;
  PostMessage(a->h, WM_USER, 0, 0);
  PostMessage(b.h, WM_USER + 1, 0, 0);
  a.reset();
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, b.h);
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
}

// The WM_USER handler posts WM_USER + 2 and pumps again. The inner pump delivers WM_USER + 1 and
// then WM_USER + 2 while the first handler is still running, so the order matches posting order
// and the depth reaches 2.
TEST_F(Queue, HandlerPumpingFromInsideItselfSeesLaterMessagesInOrder) {
  RecordingTarget a;
  std::vector<UINT> order;
  int depth = 0, maxDepth = 0;
  a.onMessage = [&](TMessage& m) {
    order.push_back(m.Msg);
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    if (m.Msg == WM_USER) {
      PostMessage(a.h, WM_USER + 2, 0, 0);
      Application->ProcessMessages();  // re-entrant pump
    }
    --depth;
  };
  PostMessage(a.h, WM_USER, 0, 0);
  PostMessage(a.h, WM_USER + 1, 0, 0);
  Pump();
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_USER + 1, WM_USER + 2}));
  EXPECT_EQ(maxDepth, 2);
}

// ---- across threads -----------------------------------------------------------

constexpr UINT kLate = WM_APP + 99;

// Posts kLate to the UI thread unless disarmed in time: a wait on another
// thread's send then ends, and the test fails instead of hanging the suite.
class Deadline {
 public:
  // The watcher thread waits up to 30 seconds for Disarm. If that time runs out, it sets fired_
  // and posts kLate to the UI thread, so a blocked GetMessage returns.
  Deadline()
      : watch_([this] {
          std::unique_lock<std::mutex> lock(m_);
          // The predicate also covers a Disarm that happens before the wait begins, and spurious
          // wake-ups.
          if (!cv_.wait_for(lock, std::chrono::seconds(30), [this] { return disarmed_; })) {
            fired_ = true;
            PostThreadMessage(kLate, 0, 0);
          }
        }) {}
  ~Deadline() { Disarm(); }
  // The joinable check makes a second Disarm, such as the one the destructor makes after
  // JoinSenders, harmless.
  void Disarm() {
    {
      std::lock_guard<std::mutex> lock(m_);
      disarmed_ = true;
    }
    cv_.notify_all();
    if (watch_.joinable()) watch_.join();
  }
  bool Fired() const { return fired_; }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool disarmed_ = false;
  // fired_ is atomic because the UI thread polls Fired while the watcher may still be writing it.
  std::atomic<bool> fired_{false};
  // watch_ is declared last, so the thread starts only after the mutex, condition variable and
  // flag it uses have been built.
  std::thread watch_;
};

// Joins the sending threads; when the deadline fired, the target goes first
// so that a send still waiting for it returns.
void JoinSenders(std::vector<std::thread>& senders, Deadline& late, std::unique_ptr<RecordingTarget>& target) {
  // Disarm joins the watcher first, so Fired gives its final answer.
  late.Disarm();
  if (late.Fired()) {
    ADD_FAILURE() << "a send from another thread was not served in time";
    // Destroying the target makes a send still waiting on it return, so the joins below cannot
    // hang.
    target.reset();
  }
  for (std::thread& t : senders) t.join();
}

// The send from the sender thread is served on the UI thread while GetMessage waits. GetMessage
// returns only for the WM_USER + 6 posted after the send comes back.
TEST_F(Queue, SendFromAnotherThreadIsServedInsideGetMessage) {
  auto a = std::make_unique<RecordingTarget>();
  const HWND h = a->h;
  std::thread::id servedOn;
  a->onMessage = [&](TMessage& m) {
    servedOn = std::this_thread::get_id();
    m.Result = 77;
  };
  std::atomic<LRESULT> got{0};
  Deadline late;
  std::vector<std::thread> senders;
  senders.emplace_back([&] {
    got = SendMessage(h, WM_USER + 5, 0, 0);
    PostMessage(h, WM_USER + 6, 0, 0);  // tells the UI thread the send came back
  });
  MSG m;
  // The send is served inside the wait; the post that follows ends the wait.
  EXPECT_EQ(GetMessage(&m, 0, 0, 0), TRUE);
  EXPECT_EQ(m.message, WM_USER + 6u);
  JoinSenders(senders, late, a);
  // If the deadline fired, the target is gone and the checks below have nothing to look at.
  if (!a) return;
  EXPECT_EQ(got.load(), 77);
  EXPECT_EQ(servedOn, std::this_thread::get_id());
  // The WM_USER + 6 post is in m and is never dispatched, so the send is a's only message.
  EXPECT_EQ(a->got.size(), 1u) << "the send was not queued as a posted message";
}

TEST_F(Queue, SendFromAnotherThreadIsServedByEachPumpingCall) {
  auto a = std::make_unique<RecordingTarget>();
  const HWND h = a->h;
  a->onMessage = [](TMessage& m) { m.Result = static_cast<LRESULT>(m.WParam) + 1; };
  const char* calls[] = {"PeekMessage", "WaitMessage", "GetMessage"};
  // The loop also stops once a fired deadline has destroyed the target.
  for (int which = 0; which < 3 && a; ++which) {
    SCOPED_TRACE(calls[which]);
    std::atomic<LRESULT> got{0};
    std::atomic<bool> back{false};
    Deadline late;
    std::vector<std::thread> senders;
    senders.emplace_back([&] {
      got = SendMessage(h, WM_USER, 41, 0);
      back = true;
      PostThreadMessage(WM_APP, 0, 0);  // lets a blocked GetMessage return
    });
    MSG m;
    switch (which) {
      case 0:  // polling serves it too, once it has arrived
        // Polling is bounded to 100000 rounds, so a send that never arrives ends the loop instead
        // of hanging it.
        for (int i = 0; i < 100000 && !back.load(); ++i) {
          PeekMessage(&m, 0, 0, 0, PM_NOREMOVE);
          std::this_thread::yield();
        }
        break;
      case 1:
        while (!back.load() && !late.Fired()) WaitMessageTimeout(1000);
        break;
      case 2:
        // This returns on the WM_APP post that follows the send, or on kLate.
        GetMessage(&m, 0, 0, 0);
        break;
    }
    JoinSenders(senders, late, a);
    // The handler answers wParam + 1, so 41 gives 42.
    EXPECT_EQ(got.load(), 42);
    // Draining WM_APP and anything else left over lets the next round start with an empty queue.
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    }
  }
}

TEST_F(Queue, PostFromAnotherThreadWakesABlockedWait) {
  RecordingTarget a;
  std::promise<void> waiting;
  std::thread poster([&] {
    waiting.get_future().wait();
    PostMessage(a.h, WM_USER, 1, 2);
  });
  // The promise holds the post back until the poster is running; the 60000 ms bound is there only
  // for a post that never arrives.
  waiting.set_value();
  ASSERT_TRUE(WaitMessageTimeout(60000)) << "the post did not wake the wait";
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER);
  poster.join();
}

// Four threads each send and post 50 times. Every send must be answered with its own value plus
// one, and all 200 posts must arrive exactly once.
TEST_F(Queue, ManyThreadsSendAndPostAndEveryOneIsServedOnce) {
  auto a = std::make_unique<RecordingTarget>();
  const HWND h = a->h;
  std::atomic<int> sends{0};
  a->onMessage = [&](TMessage& m) {
    if (m.Msg == WM_USER) m.Result = static_cast<LRESULT>(m.WParam + 1);
  };
  constexpr int kThreads = 4, kEach = 50;
  std::atomic<int> wrong{0}, finished{0};
  Deadline late;
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t)
    ts.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // t * 1000 + i differs for every thread and round, so an answer meant for a different send
        // would be counted as wrong.
        const WPARAM v = static_cast<WPARAM>(t * 1000 + i);
        if (SendMessage(h, WM_USER, v, 0) != static_cast<LRESULT>(v + 1)) ++wrong;
        ++sends;
        PostMessage(h, WM_USER + 1, v, 0);
      }
      ++finished;
      // A WM_NULL posted to the thread wakes GetMessage, so the loop condition is checked again
      // after each thread finishes.
      PostThreadMessage(WM_NULL, 0, 0);
    });
  int posts = 0;
  MSG m;
  // The loop runs until every thread is done and no post is pending, and breaks on kLate.
  while (finished.load() < kThreads || kov::PendingPostedCount() > 0) {
    if (GetMessage(&m, 0, 0, 0) <= 0 || m.message == kLate) break;
    if (m.message == WM_USER + 1) ++posts;
    DispatchMessage(&m);
  }
  JoinSenders(ts, late, a);
  // Posts that arrive after the loop has ended are counted here.
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE))
    if (m.message == WM_USER + 1) ++posts;
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(sends.load(), kThreads * kEach);
  EXPECT_EQ(posts, kThreads * kEach);
}

TEST_F(Queue, SendToAWindowDestroyedWhileTheSenderWaitsReturnsZero) {
  auto a = std::make_unique<RecordingTarget>();
  a->onMessage = [](TMessage& m) { m.Result = 5; };
  const HWND h = a->h;
  std::atomic<bool> queued{false};
  std::atomic<LRESULT> got{-1};
  std::thread sender([&] {
    queued = true;
    got = SendMessage(h, WM_USER, 0, 0);
  });
  // Wait (bounded) until the send is on its way, then kill the window before serving it.
  while (!queued.load()) std::this_thread::yield();
  // The record may not be queued yet; destroying first makes either order end in 0.
  a.reset();
  MSG m;
  // Up to 1000 rounds of 50 ms are allowed for the sender to get its answer.
  for (int i = 0; i < 1000 && got.load() == -1; ++i) {
    WaitMessageTimeout(50);
    PeekMessage(&m, 0, 0, 0, PM_REMOVE);
  }
  sender.join();
  EXPECT_EQ(got.load(), 0);
}

// ---- window timers under the fake clock --------------------------------------

int g_procCalls = 0;
// Counts only WM_TIMER calls, so the test can see whether the procedure ran.
void CountingProc(HWND, UINT msg, UINT_PTR, DWORD) {
  if (msg == WM_TIMER) ++g_procCalls;
}

TEST_F(Queue, WindowTimersFireOnTheFakeClockOneMessagePerExpiry) {
  RecordingTarget a;
  ASSERT_EQ(SetTimer(a.h, 7, 100, nullptr), 7u);
  MSG m;
  // At 99 ms the 100 ms timer has not expired yet, and at 100 ms it has.
  clock_.AdvanceMillis(99);
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  clock_.AdvanceMillis(1);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.wParam, 7u);
  // Dispatching re-arms the timer from the current time.
  DispatchMessage(&m);
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE)) << "re-armed for another period";
  // Ten periods late: still one message, as timers do not pile up.
  clock_.AdvanceMillis(1000);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  // Posted messages go before timers.
  clock_.AdvanceMillis(100);
  PostMessage(a.h, WM_USER, 0, 0);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER);
  ASSERT_TRUE(KillTimer(a.h, 7));
  // A second KillTimer on the same timer fails.
  EXPECT_FALSE(KillTimer(a.h, 7));
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE)) << "killed timer is gone";
}

TEST_F(Queue, TimerProceduresRunAndAForgedProcedureAddressIsNeverCalled) {
  g_procCalls = 0;
  // A 5 ms period is raised to 10 ms, so nothing comes at 9 ms and one message comes at 10 ms.
  const UINT_PTR id = SetTimer(0, 0, 5, CountingProc);  // below the minimum: 10 ms
  ASSERT_NE(id, 0u);
  clock_.AdvanceMillis(9);
  MSG m;
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  clock_.AdvanceMillis(1);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  DispatchMessage(&m);
  EXPECT_EQ(g_procCalls, 1);

  // This WM_TIMER has the timer's id but an lParam that was never given to SetTimer, and
  // dispatching it calls nothing.
  MSG forged{0, WM_TIMER, id, 0x12345678, 0, {}};
  DispatchMessage(&forged);
  EXPECT_EQ(g_procCalls, 1);
  EXPECT_TRUE(KillTimer(0, id));
  DispatchMessage(&m);  // the timer is gone: its old message does nothing
  EXPECT_EQ(g_procCalls, 1);
}

TEST_F(Queue, DestroyingAWindowKillsItsTimers) {
  auto a = std::make_unique<RecordingTarget>();
  SetTimer(a->h, 1, 10, nullptr);
  a.reset();
  // 50 ms is five periods of the killed timer, yet nothing is queued.
  clock_.AdvanceMillis(50);
  MSG m;
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
}

// ---- wake-ups, paint, keys ----------------------------------------------------

TEST_F(Queue, WakeUpsCoalesceIntoOneNullMessage) {
  // Three wake-ups become a single WM_NULL for the wake window, and the delivered count grows by
  // one.
  RecordingTarget a;
  kov::SetWakeWindow(a.h);
  const uint64_t before = kov::WakeUpsDelivered();
  kov::PostWakeUp();
  kov::PostWakeUp();
  kov::PostWakeUp();
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_NULL);
  EXPECT_EQ(m.hwnd, a.h);
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(kov::WakeUpsDelivered() - before, 1u);
}

// The two invalid rectangles merge into {0, 0, 30, 40}. WM_PAINT is produced only when nothing
// else is queued, and dispatching it validates the window, so no second paint follows.
TEST_F(Queue, PaintComesWhenTheQueueIsOtherwiseEmptyAndOnlyOnce) {
  RecordingTarget a;
  TRect r1{0, 0, 10, 10}, r2{20, 5, 30, 40};
  InvalidateRect(a.h, &r1, TRUE);
  InvalidateRect(a.h, &r2, TRUE);
  PostMessage(a.h, WM_USER, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER);
  TRect u;
  ASSERT_TRUE(GetUpdateRect(a.h, &u, FALSE));
  EXPECT_EQ(u, (TRect{0, 0, 30, 40}));
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  DispatchMessage(&m);  // the target does not validate: dispatching does
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
}

TEST_F(Queue, ManyWindowsArePaintedInTheOrderTheyWereFirstInvalidated) {
  // Enough windows that validated ones leave holes to be closed up.
  std::vector<std::unique_ptr<RecordingTarget>> w;
  // After 60 of the 80 windows are validated, the paints left in order are 60 to 79, minus the
  // destroyed 75, and then 5, which was invalidated again.
  for (int i = 0; i < 80; ++i) w.push_back(std::make_unique<RecordingTarget>());
  for (auto& t : w) InvalidateRect(t->h, nullptr, TRUE);
  for (int i = 0; i < 60; ++i) ValidateRect(w[i]->h, nullptr);
  InvalidateRect(w[5]->h, nullptr, TRUE);   // again: it goes last
  InvalidateRect(w[70]->h, nullptr, TRUE);  // still waiting: keeps its place
  std::vector<HWND> expected;
  for (int i = 60; i < 80; ++i)
    if (i != 75) expected.push_back(w[i]->h);
  w[75].reset();  // a destroyed window leaves no paint behind
  expected.push_back(w[5]->h);
  std::vector<HWND> painted;
  MSG m;
  // The loop stops at the first message that is not WM_PAINT.
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE) && m.message == WM_PAINT) {
    painted.push_back(m.hwnd);
    DispatchMessage(&m);
  }
  EXPECT_EQ(painted, expected);
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
}

TEST_F(Queue, KeysBecomeCharactersAsTheKeyboardWould) {
  RecordingTarget a;
  SetActiveWindow(a.h);
  ASSERT_EQ(GetFocus(), a.h) << "the default procedure focuses an activated window";
  // Held keys go down before the key and come up after it in reverse order. Ctrl+C gives character
  // 3, and Left gives no character.
  struct Case {
    std::vector<WORD> held;
    WORD vk;
    char16_t ch;  // 0: no character
  } cases[] = {
      {{}, 'A', u'a'},         {{VK_SHIFT}, 'A', u'A'},  {{VK_CONTROL}, 'C', 3},  {{}, '7', u'7'},
      {{VK_SHIFT}, '1', u'!'}, {{}, VK_RETURN, u'\r'},   {{}, VK_LEFT, 0},        {{}, VK_OEM_PERIOD, u'.'},
      {{}, VK_NUMPAD0 + 4, u'4'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vk);
    a.got.clear();
    for (WORD k : c.held) kov::QueueKeyInput(k, true);
    kov::QueueKeyInput(c.vk, true);
    kov::QueueKeyInput(c.vk, false);
    for (auto it = c.held.rbegin(); it != c.held.rend(); ++it) kov::QueueKeyInput(*it, false);
    Pump();
    std::vector<char16_t> chars;
    for (const TMessage& m : a.got)
      if (m.Msg == WM_CHAR) chars.push_back(static_cast<char16_t>(m.WParam));
    if (c.ch)
      EXPECT_EQ(chars, std::vector<char16_t>{c.ch});
    else
      EXPECT_TRUE(chars.empty());
  }
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0) << "every key was released";
}

// Committed text arrives whole as a composition result; a window that does
// not answer it gets each character, then the code page's character.
TEST_F(Queue, InputMethodTextUnansweredBecomesCodePageCharacters) {
  RecordingTarget a;
  SetActiveWindow(a.h);
  std::u16string result;
  a.onMessage = [&](TMessage& m) {
    // The whole committed text is read while WM_IME_COMPOSITION is being handled.
    if (m.Msg == WM_IME_COMPOSITION) result = ImmGetResultString(a.h);
  };
  kov::QueueImeText(u"\u00e9\u20ac\u03a9");
  Pump();
  EXPECT_EQ(result, u"\u00e9\u20ac\u03a9");
  std::u16string ime, chars;
  for (const TMessage& m : a.got) {
    if (m.Msg == WM_IME_CHAR) ime += static_cast<char16_t>(m.WParam);
    if (m.Msg == WM_CHAR) chars += static_cast<char16_t>(m.WParam);
  }
  EXPECT_EQ(ime, u"\u00e9\u20ac\u03a9");
  // The first two characters come through WM_CHAR unchanged, and the third, which the code page
  // lacks, arrives as '?'.
  EXPECT_EQ(chars, u"\u00e9\u20ac?");
}

TEST_F(Queue, AltMakesSystemKeysAndKeyStateFollowsTheQueue) {
  RecordingTarget a;
  SetActiveWindow(a.h);
  kov::QueueKeyInput(VK_MENU, true);
  kov::QueueKeyInput('F', true);
  MSG m;
  // GetKeyState follows the messages taken out so far: Alt is down, and F is not yet.
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_SYSKEYDOWN);
  EXPECT_LT(GetKeyState(VK_MENU), 0) << "state as of the message taken out";
  EXPECT_EQ(GetKeyState('F') & 0x8000, 0) << "F is still in the queue";
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_SYSKEYDOWN);
  // The second WM_SYSKEYDOWN is for F, with the Alt bit set in lParam.
  EXPECT_TRUE(m.lParam & KF_ALTDOWN_BIT);
  kov::QueueKeyInput(VK_CAPITAL, true);
  kov::QueueKeyInput(VK_CAPITAL, false);
  Pump();
  // Bit 0 of Caps Lock's state flips with each press.
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1) << "Caps Lock toggled";
}

// Alt went down here, then a window manager took the keyboard (its Alt+F4)
// and Alt came up there: the display's state on the focus's return lets it
// go, in its turn after the input before it, and Tab is Tab again.
TEST_F(Queue, TheDisplaysKeyboardStateLetsGoKeysReleasedElsewhere) {
  RecordingTarget a;
  SetActiveWindow(a.h);
  kov::QueueKeyInput(VK_CAPITAL, true);
  kov::QueueKeyInput(VK_CAPITAL, false);
  // The queue holds, in order, Caps down, Caps up, Alt down, a keyboard state with only Shift
  // held, and Tab down.
  kov::QueueKeyInput(VK_MENU, true);
  std::bitset<256> down;
  down.set(VK_SHIFT);  // held as the focus came back
  kov::QueueKeyboardState(down);
  kov::QueueKeyInput(VK_TAB, true);
  MSG m;
  // The third message is Alt's WM_SYSKEYDOWN, and the state queued after it has not been applied
  // yet.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_SYSKEYDOWN);
  EXPECT_LT(GetKeyState(VK_MENU), 0) << "the state comes after the input before it";
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  const int caps = GetKeyState(VK_CAPITAL) & 1;
  // Taking out Tab applies the state first: Alt is released, Shift is held and Caps Lock keeps its
  // toggle.
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_KEYDOWN) << "no message of its own; Tab without Alt";
  EXPECT_EQ(m.wParam, VK_TAB);
  EXPECT_FALSE(m.lParam & KF_ALTDOWN_BIT);
  EXPECT_GE(GetKeyState(VK_MENU), 0) << "up";
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, caps) << "toggled states are kept";
  kov::QueueKeyInput(VK_TAB, false);
  // An empty state releases Shift and adds no message.
  kov::QueueKeyboardState({});
  Pump();
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  // A second Caps Lock press undoes the toggle made at the start of this test.
  kov::QueueKeyInput(VK_CAPITAL, true);
  kov::QueueKeyInput(VK_CAPITAL, false);
  Pump();
}

// A wheel setting that cannot be used is said, with what is used instead.
TEST(WheelSetting, AValueOutsideOneToAHundredIsSaidAndGivesThree) {
  // Unset or empty gives 3 silently, and 1 to 100 is used as given. Anything else, including 0,
  // 500, text, negatives and 99999999999, gives 3 and produces exactly one notice.
  std::vector<std::string> said;
  SetSettingNoticeSink([&](const std::string& text) { said.push_back(text); });
  struct Case {
    const char* value;
    UINT lines;
    bool noticed;
  } cases[] = {{nullptr, 3, false}, {"", 3, false}, {"1", 1, false}, {"100", 100, false}, {"500", 3, true},
               {"0", 3, true},      {"abc", 3, true}, {"7x", 3, true}, {"-2", 3, true}, {"99999999999", 3, true}};
  for (const Case& c : cases) {
    said.clear();
    EXPECT_EQ(WheelLinesFromSetting(c.value), c.lines) << (c.value ? c.value : "unset");
    ASSERT_EQ(said.size(), c.noticed ? 1u : 0u) << (c.value ? c.value : "unset");
    if (c.noticed) {
      EXPECT_EQ(said[0], std::string("KOV_WHEEL_LINES=\"") + c.value +
                             "\" is not used (a number of lines from 1 to 100); 3 is used instead");
    }
  }
  // The sink is cleared because its lambda captures said, which is local to this test.
  SetSettingNoticeSink(nullptr);
}

}  // namespace
