// The system caret: one per window, a block of width x height pixels at a
// client position, made from a bitmap or solid. It starts hidden; hiding
// counts, so each HideCaret needs a ShowCaret before it shows again. The
// display draws a shown caret over the window's picture, its pixels
// inverted (steady, not blinking), and never into the window's paint.
#pragma once
#include <optional>

#include "platform/system/handles.h"
#include "platform/system/wintypes.h"

struct CaretState {
  HBITMAP shape = 0;  // 0: solid
  int width = 0, height = 0;
  TPoint pos;
  int hideCount = 1;
  bool Shown() const { return hideCount == 0; }
};

// Replaces the window's caret. False for a bad window.
BOOL CreateCaret(HWND h, HBITMAP shape, int width, int height);
BOOL DestroyCaret(HWND h);
// False when the window has no caret.
BOOL SetCaretPos(HWND h, int x, int y);
BOOL GetCaretPos(HWND h, TPoint* p);
BOOL ShowCaret(HWND h);
BOOL HideCaret(HWND h);

namespace kov {
// The window's caret; nothing when it has none.
std::optional<CaretState> WindowCaret(HWND h);
}  // namespace kov
