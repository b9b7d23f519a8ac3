/*
 * Runs TTimerex through a hidden window that receives WM_TIMER for timer id 1 and calls the stored
 * procedure. Each change of enabled state, interval or procedure goes through UpdateTimer, which
 * kills the timer and sets it again only when the interval is nonzero, the timer is enabled and a
 * procedure is set. The constructor starts no timer.
 */
#include "runtime/stores/timerex.h"

#include "platform/controls/forms.h"

TTimerex::TTimerex(TComponent* owner) : TComponent(owner) {
  window_.owner = this;
  window_.h = CreateWindowHandle(&window_);
}

TTimerex::~TTimerex() {
  // Clearing enabled makes UpdateTimer kill the timer before the window goes away.
  enabled_ = false;
  UpdateTimer();
  DestroyWindowHandle(window_.h);
}

void TTimerex::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  UpdateTimer();
}

void TTimerex::SetInterval(int32_t ms) {
  if (ms == interval_) return;
  interval_ = ms;
  UpdateTimer();
}

void TTimerex::SetTimerProc(TTimerexProc p) {
  proc_ = p;
  UpdateTimer();
}

void TTimerex::UpdateTimer() {
  KillTimer(window_.h, 1);
  running_ = false;
  if (interval_ != 0 && enabled_ && proc_) {
    // A negative interval throws the same error as a failed SetTimer, and running_ stays false.
    if (interval_ < 0 || SetTimer(window_.h, 1, static_cast<UINT>(interval_), nullptr) == 0)
      throw EOutOfResources("Pas assez de timers disponibles");
    running_ = true;
  }
}

void TTimerex::HiddenWindow::WindowProcedure(TMessage& m) {
  if (m.Msg != WM_TIMER) {
    m.Result = DefWindowProc(h, m.Msg, m.WParam, m.LParam);
    return;
  }
  // Exceptions are kept inside the window procedure, so a failing procedure does not stop later
  // ticks.
  try {
    if (owner->proc_) owner->proc_(h, 0, owner->EventNumber, static_cast<DWORD>(owner->interval_));
  } catch (...) {
    // The timer goes on; the application reports the error.
    if (Application) Application->HandleException(owner);
  }
  m.Result = 0;
}
