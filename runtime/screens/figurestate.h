// The screen run time's figure state: the input latches the screen cycle
// reads, the current figure and form, design mode and the last dropped file
// name, in one object the run time owns. The control layer reaches it only
// through the host it is given (platform/controls/figurehost.h).
//
// The names below the object are the state's own names, kept as views on its
// members so that screen code and built-ins read and write them as before.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/handles.h"

class TControl;
class TCustomForm;

namespace kov {

// A pointer button's edge as it reached a form.
enum ButtonEdge : uint8_t { beLeftDown, beLeftDouble, beLeftUp, beRightDown, beRightUp };

// An edge waiting for a cycle: the controls a left edge reached (their edge
// bytes are set when a cycle takes it) and the control the pointer was over.
struct PendingEdge {
  ButtonEdge Kind = beLeftDown;
  TControl* Over = nullptr;
  std::vector<TControl*> Reached;
};

// What one screen cycle latches of the pointer buttons.
struct ButtonLatch {
  uint8_t LeftDown = 0, LeftUp = 0, RightDown = 0, RightUp = 0, DoubleClick = 0;
};

struct FigureState {
  // What reached any form since the last screen cycle, which latches and clears them.
  uint8_t PendingLeftDown = 0, PendingLeftUp = 0, PendingRightDown = 0, PendingRightUp = 0, PendingDoubleClick = 0;
  // The same edges in the order they came (TakeButtonEdges), at most 32.
  std::vector<PendingEdge> ButtonEdges;
  // The last one still takes the controls its message reaches.
  bool EdgeOpen = false;
  // Whether the last edge a cycle latched of each button was a press.
  bool LeftLatchedDown = false, RightLatchedDown = false;
  // The controls the latched left press reached, until its release is latched.
  std::vector<TControl*> PressReached;
  // The control the pointer was over when the left edge the cycle latched
  // happened; LatchedEdge says whether the cycle latched one.
  TControl* LatchedEdgeOver = nullptr;
  bool LatchedEdge = false;
  uint16_t PendingKey = 0;  // last key down; 0xFFFF after a key up
  uint16_t PendingKeyUp = 0;  // the last key released
  uint16_t LatchedKeyUp = 0;  // the key whose release the cycle latched (LatchedKey 0xFFFF), else 0
  uint8_t PendingChar = 0;  // last key press
  uint16_t LatchedKey = 0xFFFF;  // PendingKey as the cycle latched it
  uint8_t LatchedChar = 0;
  // The last key pressed since the cycle last latched the keys (0: none), so
  // a press released before any cycle ran is still seen once.
  uint16_t UnlatchedKeyDown = 0;
  // The window each of those keys reached (0: none). A key counts only for
  // the control it reached: a Return that closed a message box is no Return
  // for the list that has the focus again when the cycle latches it.
  HWND PendingKeyWindow = 0, UnlatchedKeyWindow = 0, LatchedKeyWindow = 0;
  // Mouse position in the client area of the window that got the last mouse message.
  int32_t MouseClientX = 0, MouseClientY = 0;

  // The figure that screen code and built-ins act on; nullptr when none.
  TControl* CurrentFigure = nullptr;
  // The first screen form (which becomes the application's main form) and
  // the form that screen code and built-ins act on.
  TCustomForm* MainScreenForm = nullptr;
  TCustomForm* CurrentForm = nullptr;
  // Cycle procedure of the screen shown modally; run on each modal-loop pass.
  std::function<void()> ModalCycleProc;
  // 1 while hiding a form runs its forced screen cycle.
  uint8_t HideCycleGuard = 0;
  uint8_t DesignMode = 0;
  // First file name of the last files dropped on a control (at most 255 characters).
  std::string DropName;
};

// The run time's one figure state, the control layer's host from before main.
FigureState& Figures();

// The pointer edges a screen cycle latches, taking them from the pending
// ones: at most one edge of each button a cycle, the oldest first, so that a
// click quicker than a cycle is a press in one cycle and a release in a
// later one, as key strokes are. A left edge reaches the edge bytes (and the
// linked bits) of the controls it reached then, in the cycle that latches
// it; a release ends the press for the controls the press reached and the
// release did not: no click. The pending flags then show what is left for
// the cycles after. Flags set by other means than the control layer's
// reports (no edge behind them) are latched as they are.
ButtonLatch TakeButtonEdges();
// A double click consumed where it landed (a grid's): no cycle latches it as
// one; its press stays a press.
void ForgetDoubleClick();
// The control the pointer was over when the left edge that this cycle
// latched happened (null for none); false when the cycle latched no left edge.
bool LatchedEdgeOver(TControl*& over);
// A left press that reached c waits for a cycle to latch it.
bool PressPending(const TControl* c);
// No pointer edge pending or latched: the program's start.
void ResetPointerEdges();
// A press the cycles latched whose release another screen took (a modal one
// opened meanwhile): the next cycle latches its release, which reached no
// control.
void EndPressTakenElsewhere();

}  // namespace kov

extern uint8_t &PendingLeftDown, &PendingLeftUp, &PendingRightDown, &PendingRightUp, &PendingDoubleClick;
extern uint16_t& PendingKey;
extern uint8_t& PendingChar;
extern uint16_t& LatchedKey;
extern uint8_t& LatchedChar;
extern uint16_t& UnlatchedKeyDown;
extern uint16_t &PendingKeyUp, &LatchedKeyUp;
extern HWND &PendingKeyWindow, &UnlatchedKeyWindow, &LatchedKeyWindow;
extern int32_t &MouseClientX, &MouseClientY;
// A control being destroyed stops being the current figure; a form being
// destroyed stops being the current and the main screen form.
extern TControl*& CurrentFigure;
extern TCustomForm*& MainScreenForm;
extern TCustomForm*& CurrentForm;
extern std::function<void()>& ModalCycleProc;
extern uint8_t& HideCycleGuard;
extern uint8_t& DesignMode;
extern std::string& DropName;

// A figure pointer kept while code runs that may free figures (an object's
// first cycle frees its placeholder for the control it builds): it follows
// the control that takes its figure's place and is null once the figure is
// destroyed, so it never names a freed figure.
class TrackedFigure {
 public:
  explicit TrackedFigure(TControl* figure = nullptr);
  ~TrackedFigure();
  TrackedFigure(const TrackedFigure&) = delete;
  TrackedFigure& operator=(const TrackedFigure&) = delete;
  TControl* get() const { return figure_; }
  void set(TControl* figure) { figure_ = figure; }
  // Every tracked pointer to old becomes now (null: the figure is gone).
  static void Follow(TControl* old, TControl* now);

 private:
  TControl* figure_;
};

// The current figure, put back as it was (tracked) when the scope ends.
class KeptCurrentFigure {
 public:
  KeptCurrentFigure() : saved_(CurrentFigure) {}
  ~KeptCurrentFigure() { CurrentFigure = saved_.get(); }
  KeptCurrentFigure(const KeptCurrentFigure&) = delete;
  KeptCurrentFigure& operator=(const KeptCurrentFigure&) = delete;
  TControl* saved() const { return saved_.get(); }

 private:
  TrackedFigure saved_;
};

// A placeholder figure gives way to the control built in its place: the
// current figure and every tracked pointer to it follow.
void FigureReplaced(TControl* old, TControl* now);
