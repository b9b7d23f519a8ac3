// The display backend: where top-level windows live and where input comes
// from. The message queue and the control classes talk to it only through
// this interface; the headless backend (default) keeps forms in memory, a
// display backend maps them to real windows and feeds real input through
// kov::QueueMouseInput / QueueKeyInput.
#pragma once
#include <string>
#include <vector>

#include "platform/system/handles.h"
#include "platform/system/wintypes.h"

class Backend {
 public:
  virtual ~Backend() = default;

  // Top-level windows only; bounds are the client area in screen coordinates.
  virtual void WindowCreated(HWND /*h*/, const TRect& /*bounds*/) {}
  virtual void WindowDestroyed(HWND /*h*/) {}
  virtual void WindowShown(HWND /*h*/, bool /*visible*/) {}
  virtual void WindowMoved(HWND /*h*/, const TRect& /*bounds*/) {}
  virtual void WindowTextChanged(HWND /*h*/, const std::u16string& /*text*/) {}
  virtual void WindowRaised(HWND /*h*/) {}
  // The program minimised, maximised or restored the window (SW_SHOWMINIMIZED,
  // SW_SHOWMAXIMIZED, SW_SHOWNORMAL); a hidden window takes it when shown.
  virtual void WindowStateChanged(HWND /*h*/, int /*showState*/) {}
  // Every visible top-level window of other programs is minimised, where
  // the display has a window manager to do it.
  virtual void MinimizeOtherPrograms() {}
  // The smallest and largest size the window may take (0: no limit).
  virtual void WindowSizeLimits(HWND /*h*/, TSize /*minSize*/, TSize /*maxSize*/) {}
  // The window's visible part, in window coordinates; empty: the whole rectangle.
  virtual void WindowShaped(HWND /*h*/, const std::vector<TRect>& /*region*/) {}
  // Part of a window (client coordinates of h, which may be a child) needs
  // painting; erase: its background is to be cleared before the paint.
  virtual void Invalidated(HWND /*h*/, const TRect& /*r*/, bool /*erase*/) {}
  // The caret showed, moved or went from that part of a window: the picture
  // shown there is made again from what is painted, without a paint.
  virtual void CaretChanged(HWND /*h*/, const TRect& /*r*/) {}
  // The screen's cursor changed: shown at once, even while no input is read.
  virtual void CursorChanged() {}

  // Blocks until wakeFd is readable, native input is waiting or timeoutMs
  // (real milliseconds; -1 = no limit) has passed. Must not dispatch.
  virtual void Wait(int wakeFd, int timeoutMs) = 0;
  // Turns native input that has arrived into queued input. Never blocks.
  virtual void PumpInput() {}

  // Monitor rectangles in screen coordinates, the primary one first.
  virtual std::vector<TRect> Monitors() const = 0;
  virtual int PixelsPerInch() const { return 96; }

  // A window without a parent (a drop-down list, a calendar, a hint) shown
  // as a pop-up of its own at bounds (screen coordinates), placed by us and
  // not the window manager; with grab it takes the pointer while shown.
  // False, with nothing done, where windows are not shown.
  virtual bool ShowPopup(HWND /*h*/, const TRect& /*bounds*/, bool /*visible*/, bool /*grab*/) { return false; }
  // That window goes away: so does its pop-up.
  virtual void ForgetPopup(HWND /*h*/) {}
};

// The installed backend (the headless one unless another was set).
Backend& CurrentBackend();
// Installs b (nullptr restores the headless default). The caller keeps b alive.
void SetBackend(Backend* b);

// The display backend, once one was opened; it need not be the current one.
void RegisterDisplayBackend(Backend* b);
// True while the registered display backend is the current one.
bool DisplayInUse();
// Pop-ups on the display (see Backend::ShowPopup); nothing without one.
bool ShowPopupWindow(HWND h, const TRect& bounds, bool visible, bool grab);
void ForgetPopupWindow(HWND h);
