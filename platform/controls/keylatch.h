// The key latch beside PendingKey: the last key pressed since the screen
// cycle last latched the keys (0: none), so a press released before any
// cycle ran is still seen once.
#pragma once
#include <cstdint>

#include "platform/system/handles.h"

extern uint16_t UnlatchedKeyDown;

// The window each of those keys reached (0: none). A key counts only for the
// control it reached: a Return that closed a message box is no Return for the
// list that has the focus again when the cycle latches it.
extern HWND PendingKeyWindow;
extern HWND UnlatchedKeyWindow;
extern HWND LatchedKeyWindow;
