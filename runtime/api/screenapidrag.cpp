/*
 * Screen services for the script run time: translated message boxes, clamped linear scaling,
 * slider drags that turn a figure's offset from its design position into a value, grid-snapped
 * figure moves, per-window size limits with a chain of message routines, and string change
 * tracking. Drag and move state each live in a Perif held by g_drag and g_move. Starting one hooks
 * the figure's mouse-move and mouse-up events and captures the mouse; ending one unhooks them and
 * drops the state. Script handlers call DragValue and MoveFigure every cycle and read the edge
 * flags on the figure, while the mouse events move the figures between cycles. ResetScreenApiState
 * clears all of this.
 */
#include "runtime/api/screenapidrag.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/controls/dialogs.h"
#include "platform/system/encoding.h"
#include "platform/controls/forms.h"
#include "runtime/stores/clampdouble.h"
#include "runtime/stores/dictionary.h"
#include "runtime/screens/figurestate.h"

namespace {

// Read-and-clear of the figure's input edges.
bool TakeEdge(uint8_t& edge) {
  // Clears the flag as it reads it, so each press or release is seen by one call only.
  bool set = edge != 0;
  edge = 0;
  return set;
}

// The figure and the members after it in its group chain; a chain that loops
// back is walked once.
template <class F>
void ForGroupFrom(TControl* first, F f) {
  // Stops at a null link, or when the next link leads back to the first figure.
  for (TControl* c = first; c; c = c->GroupNext) {
    f(c);
    if (c->GroupNext == first) break;
  }
}

// Drag and move state: at most one of each at a time.
class Perif {
 public:
  // vertical and horizontal are the figures dragged on each axis; moved is the figure being moved;
  // timer is the idle timer of a move.
  TControl* vertical = nullptr;
  TControl* horizontal = nullptr;
  int32_t vPixels = 0, hPixels = 0;
  long double vPerPixel = 0, hPerPixel = 0;
  TControl* moved = nullptr;
  TPoint start;
  UINT_PTR timer = 0;
};

// Null whenever no drag is in progress; g_move is null whenever no figure is being moved.
std::unique_ptr<Perif> g_drag;
std::unique_ptr<Perif> g_move;
// Last seen text of each string variable, keyed by the variable's address.
std::map<const void*, std::string> g_strings;

void ReleaseFigure(TControl* c) {
  if (!c) return;
  c->OnMouseMove = nullptr;
  c->OnMouseUp = nullptr;
  if (c->MouseCapture()) c->SetMouseCapture(false);
}

void EndDrag() {
  if (!g_drag) return;
  // The state leaves g_drag before the figures are released, so g_drag is already null afterwards.
  std::unique_ptr<Perif> d = std::move(g_drag);
  ReleaseFigure(d->vertical);
  ReleaseFigure(d->horizontal);
}

void DragMoveStep() {
  Perif* d = g_drag.get();
  if (!d) return;
  TControl* lead = d->vertical ? d->vertical : d->horizontal;
  // Screen refresh is switched off only when the figure has group members, so the whole group
  // moves as one update.
  bool suspend = lead && lead->GroupNext;
  if (suspend) EnableRefresh(false);
  if (TControl* f = d->vertical; f && SystemVars.YMOUSE != f->DragOrigin.y) {
    int dy = SystemVars.YMOUSE - f->DragOrigin.y;
    f->DragOrigin.y = SystemVars.YMOUSE;
    int pixels = d->vPixels;
    ForGroupFrom(f, [&](TControl* c) {
      // Each top stays between DesignTop - pixels and DesignTop, and the min/max pair also handles
      // a negative pixel count. For example, design top 200, pixels 100, top 180 and dy -30 give
      // 150, inside [100, 200].
      const int64_t hi = c->DesignBounds.Top, lo = hi - pixels;
      const int64_t top = std::max(std::min(lo, hi), std::min(std::max(lo, hi), int64_t{c->Top()} + dy));
      c->SetBounds(c->Left(), static_cast<int>(top), c->Width(), c->Height());
    });
  }
  if (TControl* f = d->horizontal; f && SystemVars.XMOUSE != f->DragOrigin.x) {
    int dx = SystemVars.XMOUSE - f->DragOrigin.x;
    f->DragOrigin.x = SystemVars.XMOUSE;
    int pixels = d->hPixels;
    ForGroupFrom(f, [&](TControl* c) {
      // Horizontally the range runs from DesignLeft to DesignLeft + pixels, so the slider moves
      // rightwards from its design position.
      const int64_t lo = c->DesignBounds.Left, hi = lo + pixels;
      const int64_t left = std::max(std::min(lo, hi), std::min(std::max(lo, hi), int64_t{c->Left()} + dx));
      c->SetBounds(static_cast<int>(left), c->Top(), c->Width(), c->Height());
    });
  }
  if (suspend) EnableRefresh(true);
}

void StartDrag(TControl* f, bool vertical, int32_t pixels, long double low, long double high) {
  // Vertical and horizontal drags share one Perif, so both axes can be active together.
  if (!g_drag) g_drag = std::make_unique<Perif>();
  f->OnMouseMove = [](TObject*, TShiftState, int, int) { DragMoveStep(); };
  f->OnMouseUp = [](TObject*, TMouseButton, TShiftState, int, int) { EndDrag(); };
  f->SetMouseCapture(true);
  long double perPixel = (high - low) / pixels;
  if (vertical) {
    f->DragOrigin.y = SystemVars.YMOUSE;
    g_drag->vertical = f;
    g_drag->vPixels = pixels;
    g_drag->vPerPixel = perPixel;
  } else {
    f->DragOrigin.x = SystemVars.XMOUSE;
    g_drag->horizontal = f;
    g_drag->hPixels = pixels;
    g_drag->hPerPixel = perPixel;
  }
}

void DragValue(ScriptReal& value, int32_t pixels, long double lowGiven, long double highGiven, bool vertical) {
  TControl* f = CurrentFigure;
  // A range end that is no number leaves the variable alone.
  const std::optional<long double> heldLow = HeldReal(lowGiven), heldHigh = HeldReal(highGiven);
  if (pixels == 0 || !f || !heldLow || !heldHigh) return;
  const long double low = *heldLow, high = *heldHigh;
  // At scenario start the value is reset to the low end.
  if (SystemVars.START_SCEN) value = low;
  if (!TakeEdge(f->LeftDownEdge)) {
    if (g_drag && (vertical ? g_drag->vertical : g_drag->horizontal) == f) {
      // The value comes from the offset from the design position: upward offset vertically,
      // rightward offset horizontally. For example, low 0, high 50, pixels 100 and the figure
      // raised 40 pixels give 0 + 40 * 50 / 100 = 20.
      const long double moved = vertical ? int64_t{f->DesignBounds.Top} - f->Top() : int64_t{f->Left()} - f->DesignBounds.Left;
      value = low + moved * (high - low) / pixels;
    }
    return;
  }
  // A fresh press starts the drag; the value is not updated in this call.
  StartDrag(f, vertical, pixels, low, high);
}

// ---- figure move ----
void EndMove() {
  // The idle count is reset even when no move is running.
  MoveIdleTicks = 0;
  if (!g_move) return;
  std::unique_ptr<Perif> m = std::move(g_move);
  if (m->timer) KillTimer(0, m->timer);
  ReleaseFigure(m->moved);
}

// Integer division truncates toward zero, so Snap(23, 10) is 20 and Snap(-7, 5) is -5.
int Snap(int v, int grid) { return (v / grid) * grid; }

void MoveStep() {
  MoveIdleTicks = 0;
  if (!g_move) return;
  TControl* f = g_move->moved;
  int gx = SystemVars.XMOUSEGRID, gy = SystemVars.YMOUSEGRID;
  // Both grid steps must be nonzero, as Snap divides by them.
  if (gx == 0 || gy == 0) return;
  bool suspend = f->GroupNext != nullptr;
  if (suspend) EnableRefresh(false);
  if (SystemVars.YMOUSE != f->DragOrigin.y) {
    int d = SystemVars.YMOUSE - f->DragOrigin.y;
    // A move happens only after the mouse has gone at least one grid step. For example, gy 10, top
    // 23 and d 12 give Snap(35, 10) = 30.
    if (std::abs(d) >= gy) {
      f->DragOrigin.y = SystemVars.YMOUSE;
      ForGroupFrom(f, [&](TControl* c) {
        c->SetBounds(Snap(c->Left(), gx), Snap(c->Top() + d, gy), c->Width(), c->Height());
      });
    }
  }
  if (SystemVars.XMOUSE != f->DragOrigin.x) {
    int d = SystemVars.XMOUSE - f->DragOrigin.x;
    if (std::abs(d) >= gx) {
      f->DragOrigin.x = SystemVars.XMOUSE;
      ForGroupFrom(f, [&](TControl* c) {
        c->SetBounds(Snap(c->Left() + d, gx), Snap(c->Top(), gy), c->Width(), c->Height());
      });
    }
  }
  if (suspend) EnableRefresh(true);
}

void MoveTimerProc(HWND, UINT, UINT_PTR, DWORD) { MoveFigureIdleTick(); }

}  // namespace

// ---- message boxes ----
int MessageBoxTranslated(std::u16string_view caption, std::u16string_view text, UINT flags) {
  std::string c = WideToAnsi(TranslateText(std::u16string(caption)));
  std::string t = WideToAnsi(TranslateText(std::u16string(text)));
  // The box has no owner window, and its result is the button code returned by MessageBox.
  return MessageBox(0, t, c, flags);
}

int AskYesNo(std::u16string_view caption, std::u16string_view text) {
  // The second button, No, is the default.
  return MessageBoxTranslated(caption, text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
}
int ShowInfoBox(std::u16string_view caption, std::u16string_view text) {
  return MessageBoxTranslated(caption, text, MB_OK | MB_ICONINFORMATION);
}
int ShowErrorBox(std::u16string_view caption, std::u16string_view text) {
  return MessageBoxTranslated(caption, text, MB_OK | MB_ICONERROR);
}

// ---- scaling and drag ----
long double ScaleClamped(long double x, long double inLow, long double inHigh, long double outLow,
                         long double outHigh) {
  // The ends are tested before dividing, so an empty input range returns outHigh. For example, x 5
  // in [0, 10] mapped to [100, 200] gives k = 10 and 5 * 10 + 100 = 150.
  if (x >= inHigh) return outHigh;
  if (x <= inLow) return outLow;
  long double k = (outHigh - outLow) / (inHigh - inLow);
  return x * k + outLow - inLow * k;
}

void DragValueVertical(ScriptReal& value, int32_t pixels, long double low, long double high) {
  DragValue(value, pixels, low, high, true);
}
void DragValueHorizontal(ScriptReal& value, int32_t pixels, long double low, long double high) {
  DragValue(value, pixels, low, high, false);
}

// ---- figure move ----
int32_t MoveIdleTicks = 0;

bool MoveFigure() {
  TControl* f = CurrentFigure;
  if (!f) return false;
  // A release ends any running move before a new press is considered.
  if (TakeEdge(f->LeftUpEdge)) EndMove();
  // The press flag is taken first, so it is cleared even when a move is already running and no
  // second move starts.
  if (!TakeEdge(f->LeftDownEdge) || g_move) return false;
  MoveIdleTicks = 0;
  g_move = std::make_unique<Perif>();
  g_move->moved = f;
  // Fires every 100 ms; MoveStep resets the count, so the move ends after twelve ticks without
  // mouse movement.
  g_move->timer = SetTimer(0, 0, 100, MoveTimerProc);
  f->OnMouseMove = [](TObject*, TShiftState, int, int) { MoveStep(); };
  f->OnMouseUp = [](TObject*, TMouseButton, TShiftState, int, int) { EndMove(); };
  f->SetMouseCapture(true);
  f->DragOrigin = TPoint{SystemVars.XMOUSE, SystemVars.YMOUSE};
  g_move->start = f->DragOrigin;
  return true;
}

void MoveFigureIdleTick() {
  if (!g_move) return;
  if (++MoveIdleTicks >= 12) EndMove();
}

// ---- message hooks ----
namespace {
// Treats the pointer as a native MessageRoutine.
void DefaultCaller(void* routine, HWND h, TMessage* m) { reinterpret_cast<MessageRoutine>(routine)(h, m); }
}  // namespace

void (*MessageRoutineCaller)(void* routine, HWND h, TMessage* m) = DefaultCaller;
std::vector<void*> MessageHookList;

namespace {
// When MessageRoutineCaller is null, script routines are not called; only WindowLimitRoutine still
// runs.
void CallRoutine(void* routine, HWND h, TMessage* m) {
  // The system's own routine is native code; script routines go through the caller.
  if (routine == reinterpret_cast<void*>(&WindowLimitRoutine))
    WindowLimitRoutine(h, m);
  else if (MessageRoutineCaller)
    MessageRoutineCaller(routine, h, m);
}
void CallPlatformHook(void* routine, HWND h, TMessage& m) { CallRoutine(routine, h, &m); }
}  // namespace

// A null routine is ignored, and a routine already in the list is not added twice.
void DispatchMessages(void* routine) {
  if (!routine) return;
  // From now on the windows' default handling calls MessageHook.
  kov::SetMessageHookCaller(CallPlatformHook);
  if (MessageHookList.empty()) {
    MessageHook = routine;
    MessageHookList.push_back(routine);
    return;
  }
  if (std::find(MessageHookList.begin(), MessageHookList.end(), routine) == MessageHookList.end())
    MessageHookList.push_back(routine);
}

// Only MessageHook runs here; other listed routines run from WindowLimitRoutine's loop.
void CallMessageHook(HWND h, TMessage& m) {
  if (MessageHook) CallRoutine(MessageHook, h, &m);
}

// ---- window limits ----
std::vector<TWindowLimit>* WindowLimitList = nullptr;

void RestrictWindowSize(int32_t minW, int32_t minH, int32_t maxW, int32_t maxH) {
  if (!CurrentForm) return;
  // A maximum of 0 becomes the primary monitor's work area size.
  TScreen* screen = Screen ? Screen : kov::DefaultScreen();
  TRect work = screen->PrimaryMonitor().WorkareaRect;
  if (maxW == 0) maxW = work.Width();
  if (maxH == 0) maxH = work.Height();
  HWND h = CurrentForm->Handle();
  if (WindowLimitList) {
    for (TWindowLimit& r : *WindowLimitList)
      if (r.Window == h) {
        r.MinWidth = minW;
        r.MinHeight = minH;
        r.MaxWidth = maxW;
        r.MaxHeight = maxH;
        CurrentForm->UpdateSizeLimits();
        return;
      }
  } else {
    WindowLimitList = new std::vector<TWindowLimit>;
  }
  // Fields follow the struct's declared order: window, maximum sizes, then minimum sizes.
  WindowLimitList->push_back(TWindowLimit{h, maxW, maxH, minW, minH});
  DispatchMessages(reinterpret_cast<void*>(&WindowLimitRoutine));
  CurrentForm->UpdateSizeLimits();
}

void WindowLimitRoutine(HWND h, TMessage* m) {
  if (!m) return;
  // Every entry for this window writes the maximised size and both tracking limits into the query
  // record.
  if (m->Msg == WM_GETMINMAXINFO && m->LParam && WindowLimitList) {
    auto* info = reinterpret_cast<TMinMaxInfo*>(m->LParam);
    for (const TWindowLimit& r : *WindowLimitList) {
      if (r.Window != h) continue;
      info->MaxSize = TPoint{r.MaxWidth, r.MaxHeight};
      info->MinTrackSize = TPoint{r.MinWidth, r.MinHeight};
      info->MaxTrackSize = TPoint{r.MaxWidth, r.MaxHeight};
    }
  }
  void* self = reinterpret_cast<void*>(&WindowLimitRoutine);
  // A copy: a routine may register another while it runs.
  std::vector<void*> others = MessageHookList;
  for (void* r : others)
    if (r != self) CallRoutine(r, h, m);
}

// ---- string change ----
bool StringVarChanged(const ScriptString& s) {
  std::string text = s.Str();
  // The first sight of a variable records its text and counts as a change.
  auto [it, added] = g_strings.try_emplace(&s, text);
  if (added) return true;
  bool changed = it->second != text;
  it->second = std::move(text);
  return changed;
}

void ResetScreenApiState() {
  // Drag and move end first, so the timer is killed and the figures are released before the lists
  // are cleared.
  EndDrag();
  EndMove();
  MessageHookList.clear();
  MessageHook = nullptr;
  kov::SetMessageHookCaller(nullptr);
  delete WindowLimitList;
  WindowLimitList = nullptr;
  g_strings.clear();
  MessageRoutineCaller = DefaultCaller;
}
