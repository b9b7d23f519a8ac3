// The backend used without a display (and by every test): forms live in
// memory, input is injected at form client coordinates, and waiting polls only
// the queue's wake-up descriptor.
#pragma once
#include <functional>
#include <map>

#include "platform/events/backend.h"
#include "platform/events/messages.h"

class HeadlessBackend final : public Backend {
 public:
  HeadlessBackend();

  void WindowCreated(HWND h, const TRect& bounds) override;
  void WindowDestroyed(HWND h) override;
  void WindowShown(HWND h, bool visible) override;
  void WindowMoved(HWND h, const TRect& bounds) override;
  void Invalidated(HWND h, const TRect& r, bool erase) override;
  void Wait(int wakeFd, int timeoutMs) override;
  std::vector<TRect> Monitors() const override { return monitors_; }

  // ---- test API: input at client coordinates of the top-level window form ----
  void MouseMove(HWND form, int x, int y);
  void MouseDown(HWND form, int x, int y, bool right = false);
  void MouseUp(HWND form, int x, int y, bool right = false);
  // Move, press and release at one point.
  void Click(HWND form, int x, int y, bool right = false);
  void KeyDown(WORD vk) { kov::QueueKeyInput(vk, true); }
  void KeyUp(WORD vk) { kov::QueueKeyInput(vk, false); }
  // Press and release.
  void Key(WORD vk);
  void Char(char16_t ch) { kov::QueueCharInput(ch); }

  void SetMonitors(std::vector<TRect> m) { monitors_ = std::move(m); }

  // Called when the program is about to block waiting for input, so a test
  // can inject input (or end a modal loop) at exactly that point. When it
  // returns true the wait does not block; false (or no hook) blocks as usual.
  std::function<bool()> OnWouldBlock;

  // What the backend was told.
  bool IsShown(HWND h) const;
  bool Knows(HWND h) const { return windows_.count(h) != 0; }
  TRect Bounds(HWND h) const;
  int WindowCount() const { return static_cast<int>(windows_.size()); }
  int InvalidateCount() const { return invalidations_; }
  int WaitCount() const { return waits_; }

 private:
  struct Window {
    TRect bounds;
    bool shown = false;
  };
  std::map<HWND, Window> windows_;
  std::vector<TRect> monitors_;
  int invalidations_ = 0;
  int waits_ = 0;
};

// The default backend instance (what CurrentBackend() returns unless another was set).
HeadlessBackend& Headless();
