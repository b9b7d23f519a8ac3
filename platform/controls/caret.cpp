/*
 * Keeps one caret record per window in a map local to this file. Each call that changes a caret
 * first takes the rectangle the caret showed, then makes the change. It then hands that rectangle
 * to Changed, which compares it with the rectangle shown now and tells the backend of each one
 * that is not empty.
 */
#include "platform/controls/caret.h"

#include <map>

#include "platform/events/backend.h"
#include "platform/events/messages.h"

namespace {
// Carets live on the user-interface thread with their windows.
std::map<HWND, CaretState>& Carets() {
  static std::map<HWND, CaretState> carets;
  return carets;
}

CaretState* Find(HWND h) {
  auto it = Carets().find(h);
  // Map nodes do not move, so the pointer stays good while other windows' carets come and go.
  return it == Carets().end() ? nullptr : &it->second;
}

// Where a caret shows, when it shows.
TRect Shown(const CaretState& c) {
  if (!c.Shown()) return TRect{};
  return TRect{c.pos.x, c.pos.y, c.pos.x + c.width, c.pos.y + c.height};
}

// The display shows the caret over the window's picture: each change is
// shown where the caret was and where it is.
void Changed(HWND h, const TRect& was) {
  const CaretState* c = Find(h);
  const TRect now = c ? Shown(*c) : TRect{};
  // An unchanged rectangle means no redraw: a hidden caret that moves is empty both before and
  // after.
  if (now == was) return;
  if (was.Right > was.Left && was.Bottom > was.Top) CurrentBackend().CaretChanged(h, was);
  if (now.Right > now.Left && now.Bottom > now.Top) CurrentBackend().CaretChanged(h, now);
}
}  // namespace

BOOL CreateCaret(HWND h, HBITMAP shape, int width, int height) {
  if (!IsWindow(h)) return FALSE;
  const CaretState* old = Find(h);
  const TRect was = old ? Shown(*old) : TRect{};
  CaretState c;
  c.shape = shape;
  c.width = width;
  c.height = height;
  // The new record starts with a hide count of one, so it is hidden even when it replaces a shown
  // caret; the old caret's area still goes out through was.
  Carets()[h] = c;
  Changed(h, was);
  return TRUE;
}

BOOL DestroyCaret(HWND h) {
  const CaretState* c = Find(h);
  if (!c) return FALSE;
  const TRect was = Shown(*c);
  Carets().erase(h);
  Changed(h, was);
  return TRUE;
}

BOOL SetCaretPos(HWND h, int x, int y) {
  CaretState* c = Find(h);
  if (!c) return FALSE;
  const TRect was = Shown(*c);
  c->pos = TPoint{x, y};
  Changed(h, was);
  return TRUE;
}

BOOL GetCaretPos(HWND h, TPoint* p) {
  const CaretState* c = Find(h);
  if (!c || !p) return FALSE;
  *p = c->pos;
  return TRUE;
}

BOOL ShowCaret(HWND h) {
  CaretState* c = Find(h);
  // The count never drops below zero. After CreateCaret and one HideCaret it is 2, so two
  // ShowCaret calls are needed to show the caret, and a third returns false.
  if (!c || c->hideCount == 0) return FALSE;
  const TRect was = Shown(*c);
  --c->hideCount;
  Changed(h, was);
  return TRUE;
}

BOOL HideCaret(HWND h) {
  CaretState* c = Find(h);
  if (!c) return FALSE;
  const TRect was = Shown(*c);
  ++c->hideCount;
  Changed(h, was);
  return TRUE;
}

namespace kov {
std::optional<CaretState> WindowCaret(HWND h) {
  const CaretState* c = Find(h);
  if (!c) return std::nullopt;
  return *c;
}
}  // namespace kov
