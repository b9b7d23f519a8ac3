// TTimer: a component whose ticks arrive as WM_TIMER messages of a hidden
// window and call its OnTimer event.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/controls/controls.h"
#include "platform/events/messages.h"

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;
  std::string ClassName() const override { return "TTimer"; }

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  int32_t Interval() const { return interval_; }
  void SetInterval(int32_t ms);
  // The handler may free the timer: nothing of it is touched afterwards.
  void SetOnTimer(std::function<void()> handler);
  bool Running() const { return running_; }

 private:
  struct HiddenWindow : MessageTarget {
    void WindowProcedure(TMessage& m) override;
    TTimer* owner = nullptr;
    HWND h = 0;
  };
  void UpdateTimer();

  bool enabled_ = true;
  int32_t interval_ = 1000;
  std::function<void()> onTimer_;
  bool running_ = false;
  HiddenWindow window_;
};
