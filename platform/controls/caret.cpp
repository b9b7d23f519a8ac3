#include "platform/controls/caret.h"

#include <map>

#include "platform/events/messages.h"

namespace {
// Carets live on the user-interface thread with their windows.
std::map<HWND, CaretState>& Carets() {
  static std::map<HWND, CaretState> carets;
  return carets;
}

CaretState* Find(HWND h) {
  auto it = Carets().find(h);
  return it == Carets().end() ? nullptr : &it->second;
}
}  // namespace

BOOL CreateCaret(HWND h, HBITMAP shape, int width, int height) {
  if (!IsWindow(h)) return FALSE;
  CaretState c;
  c.shape = shape;
  c.width = width;
  c.height = height;
  Carets()[h] = c;
  return TRUE;
}

BOOL DestroyCaret(HWND h) { return Carets().erase(h) > 0; }

BOOL SetCaretPos(HWND h, int x, int y) {
  CaretState* c = Find(h);
  if (!c) return FALSE;
  c->pos = TPoint{x, y};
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
  if (!c || c->hideCount == 0) return FALSE;
  --c->hideCount;
  return TRUE;
}

BOOL HideCaret(HWND h) {
  CaretState* c = Find(h);
  if (!c) return FALSE;
  ++c->hideCount;
  return TRUE;
}

namespace kov {
std::optional<CaretState> WindowCaret(HWND h) {
  const CaretState* c = Find(h);
  if (!c) return std::nullopt;
  return *c;
}
}  // namespace kov
