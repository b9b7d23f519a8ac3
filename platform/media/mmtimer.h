// The periodic "multimedia" timer: a thread of its own that calls a callback
// at a fixed real-time period. The callback runs on the timer's thread, so the
// one used by the message loop only posts a coalesced wake-up (kov::PostWakeUp)
// and touches no UI state; every change of the timer is made from the UI thread.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/system/wintypes.h"

class MultimediaTimer {
 public:
  using Callback = std::function<void()>;
  // Without a callback the timer posts the message loop's wake-up.
  explicit MultimediaTimer(Callback cb = nullptr);
  ~MultimediaTimer();
  MultimediaTimer(const MultimediaTimer&) = delete;
  MultimediaTimer& operator=(const MultimediaTimer&) = delete;

  // Starts (or restarts) with a period in milliseconds; false for a period
  // outside kMinPeriod..kMaxPeriod, and the timer is then left as it was.
  bool Start(UINT periodMs);
  // Changes the period of a running timer; the next tick is one new period
  // from now. False for an invalid period (the old one stays).
  bool SetPeriod(UINT periodMs);
  // Stops and joins the thread. Never waits for the UI thread, so it cannot
  // deadlock with a wake-up that is still pending. Safe to call twice.
  void Stop();

  bool Running() const;
  UINT Period() const;
  uint64_t Ticks() const;

  static constexpr UINT kMinPeriod = 1;
  static constexpr UINT kMaxPeriod = 1000000;

 private:
  void Loop();

  Callback cb_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::thread thread_;
  bool running_ = false;
  bool stop_ = false;
  bool rearm_ = false;
  UINT period_ = 0;
  uint64_t ticks_ = 0;
};

// The system-style interface over it.
struct TIMECAPS {
  UINT wPeriodMin;
  UINT wPeriodMax;
};
using LPTIMECALLBACK = void (*)(UINT id, UINT msg, DWORD user, DWORD dw1, DWORD dw2);
constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;
constexpr UINT TIMERR_NOERROR = 0;
constexpr UINT TIMERR_NOCANDO = 97;

UINT timeGetDevCaps(TIMECAPS* caps, UINT size);
UINT timeBeginPeriod(UINT period);
UINT timeEndPeriod(UINT period);
// A periodic timer calling cb on the timer thread; returns its id or 0. Only
// periodic timers are offered.
UINT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK cb, DWORD user, UINT flags);
UINT timeKillEvent(UINT id);
