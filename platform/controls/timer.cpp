/*
 * Runs one system timer, id 1, on a hidden window owned by each TTimer; ticks arrive there as
 * WM_TIMER and call the OnTimer handler, while other messages go to the default window procedure.
 */
#include "platform/controls/timer.h"

#include <utility>

#include "platform/controls/forms.h"

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  window_.owner = this;
  window_.h = CreateWindowHandle(&window_);
}

TTimer::~TTimer() {
  KillTimer(window_.h, 1);
  DestroyWindowHandle(window_.h);
}

void TTimer::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  UpdateTimer();
}

void TTimer::SetInterval(int32_t ms) {
  if (ms == interval_) return;
  interval_ = ms;
  UpdateTimer();
}

void TTimer::SetOnTimer(std::function<void()> handler) {
  onTimer_ = std::move(handler);
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  KillTimer(window_.h, 1);
  // Running stays false when SetTimer fails, as well as when the interval is 0 or negative, the
  // timer is disabled or no handler is set.
  running_ = interval_ > 0 && enabled_ && onTimer_ && SetTimer(window_.h, 1, static_cast<UINT>(interval_), nullptr) != 0;
}

void TTimer::HiddenWindow::WindowProcedure(TMessage& m) {
  if (m.Msg != WM_TIMER) {
    m.Result = DefWindowProc(h, m.Msg, m.WParam, m.LParam);
    return;
  }
  m.Result = 0;
  // A copy: the handler may free the timer and with it the event.
  const std::function<void()> handler = owner->onTimer_;
  try {
    if (handler) handler();
  } catch (...) {
    // The timer goes on; the application reports the error.
    if (Application) Application->HandleException(Application);
  }
}
