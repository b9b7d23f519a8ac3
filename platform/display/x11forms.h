// What the display backend needs to know of the forms, kept apart from Xlib
// (whose names clash with the form unit's).
#pragma once
#include "platform/system/handles.h"
#include "platform/events/backend.h"
#include "platform/system/wintypes.h"

namespace kov::x11 {

struct FormTraits {
  bool isForm = false;
  bool fixedSize = false;  // a border the user cannot drag
  bool frameless = false;
  bool captionless = false;  // a thin border and no caption
  bool shaped = false;       // a window region is set
  bool dialog = false;
  bool toolWindow = false;
  bool modal = false;
  bool acceptsActivation = false;  // visible and enabled
};
FormTraits TraitsOf(HWND h);

// X moved or resized the window: the form takes the new bounds, held to its
// size limits (and repaints when the size changed). The bounds the form has
// afterwards; bounds itself for a handle that is not a form.
TRect FormMovedByDisplay(HWND h, const TRect& bounds);

// The window manager changed the window's state (SW_SHOWMINIMIZED,
// SW_SHOWMAXIMIZED, SW_SHOWNORMAL): the form takes it.
void FormStateShownByDisplay(HWND h, int showState);

// True while h or a windowed control in it waits for its WM_PAINT.
bool PaintPending(HWND h);

// Tells b of the forms that exist already, as if they were made now.
void AdoptForms(Backend& b);

// Asks h and every windowed control in it for a full paint.
void InvalidateWindowTree(HWND h);

}  // namespace kov::x11
