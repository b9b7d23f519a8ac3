// TTimerex: a timer component whose ticks arrive as window messages of a
// hidden window and call a plain procedure.
#pragma once
#include <cstdint>

#include "platform/controls/controls.h"
#include "platform/events/messages.h"

// Called with (window, 0, event number, interval) on each tick.
using TTimerexProc = void (*)(HWND window, UINT zero, UINT_PTR eventNumber, DWORD interval);

// "Pas assez de timers disponibles"
class EOutOfResources : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TTimerex : public TComponent {
 public:
  explicit TTimerex(TComponent* owner);
  ~TTimerex() override;
  std::string ClassName() const override { return "TTimerex"; }

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  int32_t Interval() const { return interval_; }
  void SetInterval(int32_t ms);
  TTimerexProc TimerProc() const { return proc_; }
  void SetTimerProc(TTimerexProc p);
  // Passed through to the procedure; its user sets it directly.
  uint8_t EventNumber = 0;

  HWND WindowHandle() const { return window_.h; }
  bool Running() const { return running_; }

 private:
  struct HiddenWindow : MessageTarget {
    void WindowProcedure(TMessage& m) override;
    TTimerex* owner = nullptr;
    HWND h = 0;
  };
  void UpdateTimer();

  bool enabled_ = true;
  int32_t interval_ = 1000;
  TTimerexProc proc_ = nullptr;
  bool running_ = false;
  HiddenWindow window_;
};
