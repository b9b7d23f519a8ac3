// Screen services behind the built-ins for translated message boxes, linear
// scaling, slider dragging, figure moves on a snap grid, window size limits,
// the window-message hook chain and string change detection.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/events/messages.h"
#include "platform/system/wintypes.h"
#include "runtime/stores/sysvars.h"
#include "runtime/screens/figurestate.h"

// ---- message boxes ------------------------------------------------------------
// Caption and text go through the dictionary first; the result is the button code.
int MessageBoxTranslated(std::u16string_view caption, std::u16string_view text, UINT flags);
int AskYesNo(std::u16string_view caption, std::u16string_view text);  // 7: No
int ShowInfoBox(std::u16string_view caption, std::u16string_view text);
int ShowErrorBox(std::u16string_view caption, std::u16string_view text);

// ---- scaling and slider drag ---------------------------------------------------
// x mapped linearly from [inLow, inHigh] to [outLow, outHigh], clamped at both ends.
long double ScaleClamped(long double x, long double inLow, long double inHigh, long double outLow,
                         long double outHigh);

// Called by a slider figure's handler every cycle with CurrentFigure the
// figure. A pixel range of 0 does nothing.
void DragValueVertical(ScriptReal& value, int32_t pixels, long double low, long double high);
void DragValueHorizontal(ScriptReal& value, int32_t pixels, long double low, long double high);

// ENABLEREFRESH is EnableRefresh in platform/controls/controls.h.

// ---- figure move ---------------------------------------------------------------
// MOVEFIG for CurrentFigure: true when a move starts in this call.
bool MoveFigure();
// One tick of the move's 100 ms idle timer; twelve without activity end the move.
void MoveFigureIdleTick();
extern int32_t MoveIdleTicks;

// ---- window limits and message hooks ---------------------------------------------
// A window message routine: (window handle, message record). The run time
// calls script routines through MessageRoutineCaller.
using MessageRoutine = void (*)(HWND, TMessage*);
extern void (*MessageRoutineCaller)(void* routine, HWND h, TMessage* m);
extern std::vector<void*> MessageHookList;
// DISPATCHMES: the first routine becomes MessageHook, later ones are appended once.
void DispatchMessages(void* routine);
// What the windows' default handling does with MessageHook (nothing when none).
void CallMessageHook(HWND h, TMessage& m);

// Limits of one window, for the size-limit query.
struct TWindowLimit {
  HWND Window = 0;
  int32_t MaxWidth = 0, MaxHeight = 0, MinWidth = 0, MinHeight = 0;
};
extern std::vector<TWindowLimit>* WindowLimitList;
// RESTRICTWINSIZE for the window of CurrentForm; a maximum of 0 is the
// maximised size. The form asks the limits again at once, so its window
// carries them and its size is held to them.
void RestrictWindowSize(int32_t minW, int32_t minH, int32_t maxW, int32_t maxH);
// The system's window-limit routine (registered by RestrictWindowSize).
void WindowLimitRoutine(HWND h, TMessage* m);

// STRCHANGE: true on the first call for a variable and whenever its text changed.
bool StringVarChanged(const ScriptString& s);

// Frees the lists and any drag or move in progress (program end, tests).
void ResetScreenApiState();
