// The run-time cycle: the step the application loop runs after every
// message (screens, then run objects, then a wait for the next message), the
// periodic tick that wakes the loop, the cycle's clocks, the menu hand-over,
// the modal loop's reduced cycle and the ending handshake.
//
// Everything here runs on the user-interface thread, except the tick's
// callback, which only posts a coalesced wake-up.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/controls/forms.h"
#include "platform/system/wintypes.h"

// ---- state of the cycle -------------------------------------------------------
// Set by a terminate request; cleared when the program quits.
extern uint8_t TerminateRequested;
// 1 until the first run-time step has run.
extern uint8_t FirstPass;
// The running tick timer (0: none) and its period in ms.
extern UINT TickTimerId;
extern int32_t TickPeriod;
extern uint8_t InCycleHooks;
// Cycles since the last menu click, up to 3.
extern uint8_t MenuHandOverDelay;
// Where the next run-object pass starts in AnimatedFigures.
extern int32_t RunObjectIndex;
// The form last shown by the screen-display built-ins; its run objects go first.
extern TCustomForm* DisplayedForm;
extern TPoint LastCursorPos;

// What the run time is doing, at most 30 characters, so that a failure can be
// traced to a screen and a figure.
const std::string& LoadStatus();
void SetLoadStatus(std::string_view status);
// The same from pieces, joined without a temporary: the loader sets it twice
// per figure.
void SetLoadStatus(std::initializer_list<std::string_view> pieces);
// The idle text between steps (with its leading space).
inline constexpr const char* kIdleLoadStatus = " Quorix-Pascal System";

// ---- menu hand-over -------------------------------------------------------------
// A menu-item click: the caption and item number reach the screens (MENUSTR,
// MENUID) on the fourth cycle after it, for that one cycle.
void HandOverMenuClick(std::string_view caption, uint16_t itemNumber);
// The caption that MENUSTR reads.
const std::string& MenuStrValue();

// ---- clocks -----------------------------------------------------------------------
// 1 in one call per 100 ms of ticks, else 0.
uint32_t Tick100ms();
// 1 when at least 500 ms passed since the last call that returned 1 (the first
// call returns 1), else 0.
uint32_t Tick500ms();
// Takes the clocks' reference tick (start-up).
void ResetCycleClocks();
// Fills CDATE, CTIME, SCDATE, SCTIME and CYEAR..CHSEC from the local time.
void SnapshotDateTime();
// Microseconds of the high-resolution counter.
int64_t MicroTime();

// ---- the cycle --------------------------------------------------------------------
void RunCycleHooks();
// Copies the pending input latches into the system variables and clears them.
void LatchInputs();
// One pass of every registered screen program.
void RunScreensCycle();
// One pass of the run objects: those of DisplayedForm, then one form's run
// round-robin.
void RunObjectsCycle();
// The reduced cycle run after every message of a modal loop.
void ModalScreenTick();
// The run objects' pass under a box or menu of the platform's own (which
// runs no screen code): the objects see no input and the screens' latched
// values are put back afterwards; nothing when the box was opened from an
// object's pass.
void RunObjectsUnderBox();
// Whether a message handled by a modal loop calls for a pass: a paint only
// shows the last pass's drawing and a wake-up only ends the wait after which
// the pass already ran, so a pass that draws still waits for the next tick.
bool CycleNews(const MSG& m);
// One run-time step of the application loop.
void RuntimeIdleStep();

// ---- the tick -----------------------------------------------------------------------
// Restarts the tick at period ms; SCANFORMS and TickPeriod follow on success.
// Periods of 0 or below, and periods the timer refuses, keep the running tick.
bool StartRuntimeTick(int32_t periodMs);
// Runs on the timer's thread: wakes the loop.
void TickCallback();
UINT StartMMTimer(UINT periodMs, void (*callback)());
bool StopMMTimer(UINT id);

// ---- ending -------------------------------------------------------------------------
// What the changed terminate call and CLOSEAPPLI on the main screen do.
void RequestTerminate();

// ---- seams --------------------------------------------------------------------------
struct RunCycleSeams {
  // Step 4 of the idle step: waits for a message (default WaitMessage).
  std::function<void()> WaitForMessage;
  // Calls the routine whose address RUNUSERPROG holds (default: nothing is
  // called; the script library installs its guarded call).
  std::function<void(int32_t address)> CallUserProg;
  // The tick's timer (default: the multimedia timer).
  std::function<UINT(UINT periodMs, void (*callback)())> StartTimer;
  std::function<bool(UINT id)> StopTimer;
};
RunCycleSeams& CycleSeams();

// Puts the cycle's state back to program start (tests); stops the tick.
void ResetRunCycle();

// ---- the changed application ----------------------------------------------------------
// The application whose loop runs the run time's idle step after each message.
class TScreenApplication : public TApplication {
 public:
  explicit TScreenApplication(TComponent* owner) : TApplication(owner) {}
  std::string ClassName() const override { return "TScreenApplication"; }

  void Run() override;
  // Sets the ending flag and runs the terminate procedures; posts no quit
  // message (the cycle does, once the screens agree).
  void Terminate() override;
  // One message, or the idle step without waiting.
  void HandleMessage() override;
  // As HandleMessage, then, when nothing was queued and wait is set, the
  // main loop's wait for a message or the tick.
  void HandleModalMessage(bool wait) override;
  // Updates the control under the mouse and the hint and calls OnIdle only
  // when the cursor moved since the last pass; never waits.
  void Idle(bool mayWait) override;
  // One pass of the loop: a message, then the run-time step.
  void RunOnePass();
};

// 1 while a forced cycle runs (every screen runs in it).
extern uint8_t ForcedCycle;
