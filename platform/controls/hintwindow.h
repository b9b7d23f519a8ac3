// The hint window: a small pop-up with the short hint of the control under
// the mouse. It shows once the mouse has rested on the control for the hint
// pause, goes away when the mouse leaves the control, after the hide pause,
// or when the application cancels the hint.
#pragma once
#include "platform/controls/controls.h"

class THintWindow : public TWinControl {
 public:
  explicit THintWindow(TComponent* owner);
  ~THintWindow() override;
  std::string ClassName() const override { return "THintWindow"; }

  // Shows the text in rect (screen coordinates).
  virtual void ActivateHint(TRect rect, const WideString& hint);
  // The rectangle (at 0,0) the text needs, lines broken at maxWidth.
  virtual TRect CalcHintRect(int maxWidth, const WideString& hint);
  void ReleaseHint();
  // Screen bounds of the shown hint (the control's bounds are screen ones:
  // the window has no parent).
  bool Active() const { return Visible(); }

  void PaintWindow() override;

 protected:
  void Dispatch(TMessage& m) override;
};

namespace kov {
// Milliseconds: before a hint shows, before the next control's hint shows
// while one is showing, and how long a hint stays.
struct HintTimes {
  int Pause = 500;
  int ShortPause = 50;
  int HidePause = 2500;
};
HintTimes& HintTiming();
// The application's hint window (made on first use).
THintWindow* HintWindow();
// The idle step reports the control under the mouse (nullptr when none).
void TrackHint(TControl* underMouse);
// Hides the hint and forgets the control.
void HideHint();
// A control is going away: its hint goes with it.
void ForgetHintControl(TControl* c);
// The short part of a hint: the text before "|".
WideString ShortHint(const WideString& hint);
}  // namespace kov
