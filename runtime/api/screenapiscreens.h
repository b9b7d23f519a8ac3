// Screen services behind the built-ins that act on whole screens and
// windows: showing registered screens (normally, on a monitor, modally),
// starting programs for names that are no screen, ending a screen or the
// program, captions, pages and languages, the wait cursor, scroll bars,
// top-most windows and waiting; and a few helpers other subsystems share.
//
// Texts cross this interface as 8-bit (Windows-1252) strings, as scripts
// hold them. Everything runs on the user-interface thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/controls/forms.h"
#include "platform/system/wintypes.h"
#include "runtime/screens/figurestate.h"

// ---- seams ---------------------------------------------------------------------
struct ScreenSeams {
  // Starts a command line without waiting; false when it cannot start.
  std::function<bool(std::string_view commandLine)> StartProgram;
  // Runs a command line and waits for its end; false when it cannot start.
  std::function<bool(std::string_view commandLine)> RunProgramAndWait;
  // WaitProcessing found the queue empty with remainingMs still to go: wait
  // for input, at most that long (default: the queue's timed wait).
  std::function<void(DWORD remainingMs)> WaitForInput;
  // Relabels what a control's screen object shows itself (the tab captions
  // of a page control); called for every windowed control with an object.
  std::function<void(TWinControl* control)> RelabelObject;
};
ScreenSeams& ScreenApiSeams();

// ---- showing screens and starting programs ----------------------------------------
// The form of the registered screen of that name (letter case ignored), or null.
TCustomForm* FindRegisteredScreen(std::string_view name);
// The monitor that holds most of the form's window, counted from 1; 1 when
// there is no form or it lies on none.
int32_t MonitorOfForm(const TCustomForm* form);
// DISPLAY: shows a registered screen on the monitor of CurrentForm; a visible
// one is raised, a hidden one gets one forced cycle before it shows. A name
// that is no screen is started as a program.
void DisplayScreen(std::string_view name);
// DISPLAYEX: the same on a given monitor (1 when out of range); an unknown
// name does nothing.
void DisplayScreenEx(std::string_view name, int32_t monitor);
// DISPLAYMODAL: shows a registered screen modally (a folder path and an
// extension are ignored) and returns when its modal loop ends, with the
// caller's state restored; a name that is no screen is run as a program and
// waited for.
void DisplayScreenModal(std::string_view name);
// EXECUTE: starts a command line (program, then arguments; quotes group
// words; no shell). A program that cannot start is ignored.
void ExecuteProgram(std::string_view commandLine);
// MODALEXECUTE: the same, and waits until the program ends; no window
// message is handled meanwhile.
void ExecuteProgramModal(std::string_view commandLine);

// ---- ending -------------------------------------------------------------------------
// CLOSEAPPLI: on the main screen, asks the program to end; on another screen,
// hides it (its screen gets its closing cycle). Re-entered on the same form
// while it runs, it does nothing.
void CloseAppli();

// ---- captions, pages and languages ------------------------------------------------------
void ScreenSetCaption(std::string_view text);
std::string ScreenGetCaption();
// Pages outside 0..255 do not exist and change nothing.
void ScreenSetPage(int32_t page);
int32_t ScreenGetPage();
// WINMESS: 1 when the current figure's hint changed, else 0.
int32_t FigSetHint(std::string_view text);
// SETLANGUAGE: 0 when n (0 or below counts as 1) is the language already;
// else switches and relabels every registered screen, and gives 1.
int32_t ApplyLanguage(int32_t n);
// Translates anew what a windowed control and its children show.
void RelabelControl(TWinControl* control);

// ---- cursor, scroll bars and windows --------------------------------------------------------
// 1 while the wait cursor is shown.
extern uint8_t WaitCursorOn;
void CursorWait();
void CursorNormal();
void NormalizeTopMosts();
void RestoreTopMosts();
// Every visible form of the program but the main screen is minimised.
void AllIconic();
void ValidXScroll(bool visible);
void ValidYScroll(bool visible);
// Handles window messages until ms milliseconds of the tick count passed.
void WaitProcessing(int32_t ms);

// ---- shared helpers -----------------------------------------------------------------------------
// ASCII letters only: other bytes stay as they are.
std::string UpperText(std::string_view text);
std::string LowerText(std::string_view text);
long double DegreesToRadians(long double degrees);
// Frees every drawn child, then every windowed child, of control.
void FreeChildControls(TWinControl* control);

// Back to program start: seams, wait cursor (tests).
void ResetScreenWindowState();
