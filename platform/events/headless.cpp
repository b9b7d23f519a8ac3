/*
 * Keeps an in-memory record of the windows the message layer reports, turns test calls into queued
 * mouse and key input, and chooses the current backend. CurrentBackend falls back to the
 * Headless() instance until SetBackend installs another. A registered display backend handles
 * pop-ups only while it is also current.
 */
#include "platform/events/headless.h"

#include <poll.h>

#include <atomic>

HeadlessBackend::HeadlessBackend() : monitors_{TRect{0, 0, 1024, 768}} {}

void HeadlessBackend::WindowCreated(HWND h, const TRect& bounds) { windows_[h] = Window{bounds, false}; }
void HeadlessBackend::WindowDestroyed(HWND h) { windows_.erase(h); }
void HeadlessBackend::WindowShown(HWND h, bool visible) {
  auto it = windows_.find(h);
  if (it != windows_.end()) it->second.shown = visible;
}
void HeadlessBackend::WindowMoved(HWND h, const TRect& bounds) {
  auto it = windows_.find(h);
  if (it != windows_.end()) it->second.bounds = bounds;
}
void HeadlessBackend::Invalidated(HWND, const TRect&, bool) { ++invalidations_; }

void HeadlessBackend::Wait(int wakeFd, int timeoutMs) {
  ++waits_;
  pollfd p{wakeFd, POLLIN, 0};
  // A hook that returns true turns the wait into a non-blocking poll, so the loop comes straight
  // back to look at whatever the hook queued.
  if (OnWouldBlock && OnWouldBlock()) timeoutMs = 0;
  ::poll(&p, 1, timeoutMs);
}

bool HeadlessBackend::IsShown(HWND h) const {
  auto it = windows_.find(h);
  return it != windows_.end() && it->second.shown;
}

TRect HeadlessBackend::Bounds(HWND h) const {
  auto it = windows_.find(h);
  return it == windows_.end() ? TRect{} : it->second.bounds;
}

void HeadlessBackend::MouseMove(HWND form, int x, int y) {
  kov::QueueMouseInput(form, kov::MouseAction::Move, TPoint{x, y});
}
void HeadlessBackend::MouseDown(HWND form, int x, int y, bool right) {
  kov::QueueMouseInput(form, right ? kov::MouseAction::RightDown : kov::MouseAction::LeftDown, TPoint{x, y});
}
void HeadlessBackend::MouseUp(HWND form, int x, int y, bool right) {
  kov::QueueMouseInput(form, right ? kov::MouseAction::RightUp : kov::MouseAction::LeftUp, TPoint{x, y});
}
// Three separate queue items; the move goes first so the press lands where the cursor is. Only
// moves collapse in the queue, so the press and release stay.
void HeadlessBackend::Click(HWND form, int x, int y, bool right) {
  MouseMove(form, x, y);
  MouseDown(form, x, y, right);
  MouseUp(form, x, y, right);
}
void HeadlessBackend::Key(WORD vk) {
  KeyDown(vk);
  KeyUp(vk);
}

HeadlessBackend& Headless() {
  static HeadlessBackend b;
  return b;
}

namespace {
std::atomic<Backend*> g_backend{nullptr};
}

Backend& CurrentBackend() {
  Backend* b = g_backend.load(std::memory_order_acquire);
  return b ? *b : Headless();
}

void SetBackend(Backend* b) { g_backend.store(b, std::memory_order_release); }

namespace {
Backend* g_displayBackend = nullptr;
}

void RegisterDisplayBackend(Backend* b) { g_displayBackend = b; }

// True only while the registered display backend is also the current one, so a test that swaps in
// another backend keeps pop-ups off the display.
bool DisplayInUse() { return g_displayBackend && &CurrentBackend() == g_displayBackend; }

bool ShowPopupWindow(HWND h, const TRect& bounds, bool visible, bool grab) {
  return DisplayInUse() && g_displayBackend->ShowPopup(h, bounds, visible, grab);
}

// Also when another backend is current now: the pop-up stays on the display otherwise.
void ForgetPopupWindow(HWND h) {
  if (g_displayBackend) g_displayBackend->ForgetPopup(h);
}
