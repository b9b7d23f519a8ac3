// Touch and pen set-up of windows, and the window properties and global
// atoms it rests on.
//
// This platform offers no touch registration routine: the look-up at start
// finds none, so registering a window for touch does nothing. The pen
// property that turns off press-and-hold is kept per window like any other
// window property.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/system/handles.h"
#include "platform/system/wintypes.h"

using ATOM = uint16_t;
using RegisterTouchWindowRoutine = BOOL (*)(HWND window, uint32_t flags);

inline constexpr std::string_view kTabletPenServiceProperty = "MicrosoftTabletPenServiceProperty";

// The touch registration routine found at start, or null.
extern RegisterTouchWindowRoutine RegisterTouchWindowProc;
// The touch unit's start: looks the routine up.
void StartTouchUnit();
// Registers the window for touch input (no flags) when the routine exists.
bool RegisterTouchIfAvailable(HWND window);
// Sets the pen property of the window to 1, or removes it; nothing when the
// property's atom cannot be made.
void SetTabletPenProperty(HWND window, bool remove);

// Global atoms: names compare without regard to case; 0 for an empty or
// overlong name, or a full table.
ATOM GlobalAddAtom(std::string_view name);
ATOM GlobalFindAtom(std::string_view name);

// Properties of live windows, by name (case ignored). A property of a
// window that is gone reads as 0.
BOOL SetProp(HWND window, std::string_view name, HANDLE data);
HANDLE GetProp(HWND window, std::string_view name);
HANDLE RemoveProp(HWND window, std::string_view name);
