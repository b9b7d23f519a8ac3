/*
 * Holds the one screen-runtime figure state and feeds it from the control layer through a host
 * installed during static initialization. Mouse messages set pending button flags and queue each
 * button edge, together with the controls a left edge reached while its message was open.
 * TakeButtonEdges then gives each screen cycle at most one edge per button, oldest first. It
 * delivers left edges to the controls they reached and keeps the pending flags equal to what the
 * remaining queue would set. Destruction reports clear every stored pointer, and TrackedFigure
 * registers stack-held pointers so that replacement or deletion rewrites them.
 */
#include "runtime/screens/figurestate.h"

#include <algorithm>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/figurehost.h"
#include "platform/controls/forms.h"
#include "platform/events/messages.h"

namespace {

// Every TrackedFigure alive (they live on stacks).
std::vector<TrackedFigure*>& Tracked() {
  static std::vector<TrackedFigure*> list;
  return list;
}

}  // namespace

TrackedFigure::TrackedFigure(TControl* figure) : figure_(figure) { Tracked().push_back(this); }

TrackedFigure::~TrackedFigure() {
  auto& list = Tracked();
  // Searched from the back because a stack-held object is usually the latest registered; only the
  // first match is removed.
  for (size_t i = list.size(); i-- > 0;)
    if (list[i] == this) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
}

// Rewrites every registered pointer equal to old; with now null, tracked pointers read null once
// the figure is gone.
void TrackedFigure::Follow(TControl* old, TControl* now) {
  for (TrackedFigure* t : Tracked())
    if (t->figure_ == old) t->figure_ = now;
}


namespace {

kov::FigureState g_state;

// Queue bound: NoteButtonEdge compacts once 32 edges wait, which leaves at most four, so the queue
// exceeds 32 only momentarily.
constexpr size_t kMaxEdges = 32;

// Relies on the enum order, where the three left kinds come first; IsPress counts a double click
// as a press.
bool IsLeft(kov::ButtonEdge e) { return e <= kov::beLeftUp; }
bool IsPress(kov::ButtonEdge e) { return e != kov::beLeftUp && e != kov::beRightUp; }

// Many clicks while no cycle ran (a long pass): each button keeps only what
// takes it from its last latched state to its present one, a whole click
// when the two agree, so that no press is ever left without its release.
// The edges kept reach what the last edges of their kind reached.
void CompactButtonEdges() {
  kov::FigureState& s = g_state;
  std::vector<kov::PendingEdge> kept;
  for (const bool left : {true, false}) {
    const bool latchedDown = left ? s.LeftLatchedDown : s.RightLatchedDown;
    const kov::ButtonEdge pressKind = left ? kov::beLeftDown : kov::beRightDown;
    const kov::ButtonEdge releaseKind = left ? kov::beLeftUp : kov::beRightUp;
    kov::PendingEdge press{pressKind, nullptr, {}}, release{releaseKind, nullptr, {}};
    bool down = latchedDown, any = false;
    for (const kov::PendingEdge& e : s.ButtonEdges)
      if (IsLeft(e.Kind) == left) {
        down = IsPress(e.Kind), any = true;
        (down ? press : release) = e;
      }
    // For example, with the button latched up and left edges down, up, down, the state ends down,
    // so only the last press is kept; with down, up, down, up it ends up again, so the last press
    // and last release are kept as one whole click.
    if (down != latchedDown) {
      kept.push_back(down ? press : release);
    } else if (any) {
      kept.push_back(down ? release : press);
      kept.push_back(down ? press : release);
    }
  }
  // Left edges now precede right ones, whatever their order was.
  s.ButtonEdges = std::move(kept);
  // The newest edge is no longer necessarily the current message's own, so no further control may
  // join it.
  s.EdgeOpen = false;
}

void NoteButtonEdge(kov::ButtonEdge e) {
  kov::FigureState& s = g_state;
  // Compaction runs before the push, so the new edge stays whole and can still gather controls.
  if (s.ButtonEdges.size() >= kMaxEdges) CompactButtonEdges();
  // Reached fills later through LeftEdgeReached while EdgeOpen stays true.
  s.ButtonEdges.push_back(kov::PendingEdge{e, Application ? Application->MouseControl() : nullptr, {}});
  s.EdgeOpen = true;
}

// The pending flags, as the queued edges would set them. The second press
// of a double click is a press too.
kov::ButtonLatch FlagsOf(const std::vector<kov::PendingEdge>& edges, size_t n) {
  // Only the first n edges count: TakeButtonEdges checks the whole queue against the flags and
  // latches the flags of the taken prefix.
  kov::ButtonLatch l;
  for (size_t i = 0; i < n; ++i) switch (edges[i].Kind) {
      case kov::beLeftDown: l.LeftDown = 1; break;
      case kov::beLeftDouble: l.LeftDown = l.DoubleClick = 1; break;
      case kov::beLeftUp: l.LeftUp = 1; break;
      case kov::beRightDown: l.RightDown = 1; break;
      case kov::beRightUp: l.RightUp = 1; break;
    }
  return l;
}

kov::ButtonLatch PendingFlags() {
  const kov::FigureState& s = g_state;
  return {s.PendingLeftDown, s.PendingLeftUp, s.PendingRightDown, s.PendingRightUp, s.PendingDoubleClick};
}

void SetPendingFlags(const kov::ButtonLatch& l) {
  kov::FigureState& s = g_state;
  s.PendingLeftDown = l.LeftDown;
  s.PendingLeftUp = l.LeftUp;
  s.PendingRightDown = l.RightDown;
  s.PendingRightUp = l.RightUp;
  s.PendingDoubleClick = l.DoubleClick;
}

bool operator==(const kov::ButtonLatch& a, const kov::ButtonLatch& b) {
  return a.LeftDown == b.LeftDown && a.LeftUp == b.LeftUp && a.RightDown == b.RightDown && a.RightUp == b.RightUp &&
         a.DoubleClick == b.DoubleClick;
}

bool Holds(const std::vector<TControl*>& v, const TControl* c) { return std::find(v.begin(), v.end(), c) != v.end(); }

// A left edge reaches the controls it reached when it happened.
void Deliver(const kov::PendingEdge& e) {
  kov::FigureState& s = g_state;
  // A press, including a double click, sets the edge on each reached control and remembers those
  // controls for the release.
  if (IsPress(e.Kind)) {
    for (TControl* c : e.Reached) c->ApplyLeftEdge(true);
    s.PressReached = e.Reached;
    return;
  }
  for (TControl* c : e.Reached) c->ApplyLeftEdge(false);
  // Released elsewhere: the press is over, no click.
  for (TControl* c : s.PressReached)
    if (!Holds(e.Reached, c)) c->LeftDownEdge = 0;
  s.PressReached.clear();
}

void Forget(std::vector<TControl*>& v, const TControl* c) { v.erase(std::remove(v.begin(), v.end(), c), v.end()); }

// What the control layer reports lands in the state; what it asks is read from it.
class StateHost : public kov::FigureHost {
 public:
  void MouseMessage(UINT msg, int32_t x, int32_t y) override {
    g_state.MouseClientX = x;
    g_state.MouseClientY = y;
    switch (msg) {
      // Each report sets the pending flag and queues the matching edge together, which keeps
      // FlagsOf of the queue equal to the flags.
      case WM_LBUTTONDOWN: g_state.PendingLeftDown = 1, NoteButtonEdge(kov::beLeftDown); break;
      case WM_LBUTTONUP: g_state.PendingLeftUp = 1, NoteButtonEdge(kov::beLeftUp); break;
      case WM_LBUTTONDBLCLK:
        g_state.PendingDoubleClick = g_state.PendingLeftDown = 1;
        NoteButtonEdge(kov::beLeftDouble);
        break;
      case WM_RBUTTONDOWN: g_state.PendingRightDown = 1, NoteButtonEdge(kov::beRightDown); break;
      // WM_RBUTTONUP lands here; a right release is queued only by RightUpReachedFigure.
      default: break;
    }
  }
  // Closes the edge once its message is done, so later reports apply at once.
  void MouseMessageDone() override { g_state.EdgeOpen = false; }
  void LeftEdgeReached(TControl* c, bool down) override {
    kov::FigureState& s = g_state;
    // Joins the newest edge only when it is open, is a left edge and has the same direction: a
    // press report joins a press or double click, a release report joins a release.
    if (s.EdgeOpen && !s.ButtonEdges.empty() && IsLeft(s.ButtonEdges.back().Kind) &&
        IsPress(s.ButtonEdges.back().Kind) == down) {
      std::vector<TControl*>& reached = s.ButtonEdges.back().Reached;
      if (!Holds(reached, c)) reached.push_back(c);
      return;
    }
    // Not from the pointer's input (a message sent to the control): at once.
    c->ApplyLeftEdge(down);
  }
  bool RightUpLatched() const override { return g_state.PendingRightUp != 0; }
  // Changes only the flag; a flag with no queued edge makes the next take latch the flags as they
  // stand and drop the queue.
  void SetRightUpLatched(bool on) override { g_state.PendingRightUp = on ? 1 : 0; }
  void RightUpReachedFigure() override {
    g_state.PendingRightUp = 1;
    NoteButtonEdge(kov::beRightUp);
  }
  void KeyDown(uint16_t key, HWND window) override {
    // Also stored as unlatched, so LatchInputs still sees a press released before any cycle
    // latched it.
    g_state.PendingKey = g_state.UnlatchedKeyDown = key;
    g_state.PendingKeyWindow = g_state.UnlatchedKeyWindow = window;
  }
  void KeyUp(uint16_t key, HWND window) override {
    // In PendingKey, 0xFFFF marks a release.
    g_state.PendingKey = 0xFFFF;
    g_state.PendingKeyUp = key;
    g_state.PendingKeyWindow = window;
  }
  void KeyPress(uint8_t ch) override { g_state.PendingChar = ch; }
  void FilesDropped(const std::string& name) override { g_state.DropName = name; }
  bool InDesignMode() const override { return g_state.DesignMode != 0; }
  TCustomForm* CurrentForm() const override { return g_state.CurrentForm; }
  void SetCurrentForm(TCustomForm* f) override { g_state.CurrentForm = f; }
  void ControlGone(TControl* c) override {
    kov::FigureState& s = g_state;
    // Every stored pointer to c is dropped, so no queued or latched edge later calls ApplyLeftEdge
    // on it or reports it.
    if (s.CurrentFigure == c) s.CurrentFigure = nullptr;
    TrackedFigure::Follow(c, nullptr);
    for (kov::PendingEdge& e : s.ButtonEdges) {
      if (e.Over == c) e.Over = nullptr;
      Forget(e.Reached, c);
    }
    Forget(s.PressReached, c);
    if (s.LatchedEdgeOver == c) s.LatchedEdgeOver = nullptr;
  }
  void FormGone(TCustomForm* f) override {
    if (g_state.CurrentForm == f) g_state.CurrentForm = nullptr;
    if (g_state.MainScreenForm == f) g_state.MainScreenForm = nullptr;
  }
};

StateHost g_host;
// In place before main: a program that reads the state links this file.
const bool g_hostInstalled = (kov::SetFigureHost(&g_host), true);

}  // namespace

kov::FigureState& kov::Figures() { return g_state; }

kov::ButtonLatch kov::TakeButtonEdges() {
  FigureState& s = g_state;
  const ButtonLatch flags = PendingFlags();
  // No left edge counts as latched until this take delivers one.
  s.LatchedEdge = false;
  s.LatchedEdgeOver = nullptr;
  // Flags that the edges do not account for were set some other way (or
  // cleared): they hold, and the edges are forgotten.
  if (!(FlagsOf(s.ButtonEdges, s.ButtonEdges.size()) == flags)) {
    // For example, LeftDown set through the PendingLeftDown view with an empty queue: FlagsOf
    // gives all zeros, the flags differ, so LeftDown 1 is returned and the queue is cleared.
    s.ButtonEdges.clear();
    s.EdgeOpen = false;
    SetPendingFlags(ButtonLatch{});
    return flags;
  }
  bool left = false, right = false;
  size_t taken = 0;
  // Stops at the second edge of either button: the queue left down, right down, left up gives
  // taken 2, latching LeftDown and RightDown, and leaves LeftUp for the next cycle.
  for (; taken < s.ButtonEdges.size(); ++taken) {
    const PendingEdge& e = s.ButtonEdges[taken];
    bool& seen = IsLeft(e.Kind) ? left : right;
    // Later edges of the other button wait too, so the queue order is kept.
    if (seen) break;
    seen = true;
    (IsLeft(e.Kind) ? s.LeftLatchedDown : s.RightLatchedDown) = IsPress(e.Kind);
    if (IsLeft(e.Kind)) {
      // Left edges reach their controls in the cycle that latches them.
      Deliver(e);
      s.LatchedEdge = true;
      s.LatchedEdgeOver = e.Over;
    }
  }
  const ButtonLatch now = FlagsOf(s.ButtonEdges, taken);
  // The open edge was taken; if edges remain, the last one stays open for the message still noting
  // it.
  if (taken == s.ButtonEdges.size()) s.EdgeOpen = false;
  s.ButtonEdges.erase(s.ButtonEdges.begin(), s.ButtonEdges.begin() + static_cast<std::ptrdiff_t>(taken));
  // Re-derived from what remains, so the next take's check matches.
  SetPendingFlags(FlagsOf(s.ButtonEdges, s.ButtonEdges.size()));
  return now;
}

void kov::ForgetDoubleClick() {
  FigureState& s = g_state;
  s.PendingDoubleClick = 0;
  // Queued doubles become presses too; otherwise FlagsOf would report DoubleClick against the
  // cleared flag, and the next take would drop the queue as flags set elsewhere.
  for (PendingEdge& e : s.ButtonEdges)
    if (e.Kind == beLeftDouble) e.Kind = beLeftDown;
}

bool kov::LatchedEdgeOver(TControl*& over) {
  if (!g_state.LatchedEdge) return false;
  // over is written only when a left edge was latched.
  over = g_state.LatchedEdgeOver;
  return true;
}

// Only queued edges count; a press already latched lives in PressReached.
bool kov::PressPending(const TControl* c) {
  for (const PendingEdge& e : g_state.ButtonEdges)
    if (IsLeft(e.Kind) && IsPress(e.Kind) && Holds(e.Reached, c)) return true;
  return false;
}

void kov::ResetPointerEdges() {
  FigureState& s = g_state;
  SetPendingFlags(ButtonLatch{});
  s.ButtonEdges.clear();
  s.EdgeOpen = false;
  s.LeftLatchedDown = s.RightLatchedDown = false;
  s.PressReached.clear();
  s.LatchedEdge = false;
  s.LatchedEdgeOver = nullptr;
  // Key release state is cleared as well.
  s.PendingKeyUp = s.LatchedKeyUp = 0;
}

void kov::EndPressTakenElsewhere() {
  FigureState& s = g_state;
  // Placed at the front so the next take latches it first; its empty Reached makes Deliver clear
  // LeftDownEdge on every control the earlier press reached.
  s.ButtonEdges.insert(s.ButtonEdges.begin(), PendingEdge{beLeftUp, nullptr, {}});
  // The check is > here because the edge is already in.
  if (s.ButtonEdges.size() > kMaxEdges) CompactButtonEdges();
  // The flag matches the queued release.
  s.PendingLeftUp = 1;
}

// Views bound to g_state's members: reads and writes through these names act on the one state.
uint8_t& PendingLeftDown = g_state.PendingLeftDown;
uint8_t& PendingLeftUp = g_state.PendingLeftUp;
uint8_t& PendingRightDown = g_state.PendingRightDown;
uint8_t& PendingRightUp = g_state.PendingRightUp;
uint8_t& PendingDoubleClick = g_state.PendingDoubleClick;
uint16_t& PendingKey = g_state.PendingKey;
uint8_t& PendingChar = g_state.PendingChar;
uint16_t& LatchedKey = g_state.LatchedKey;
uint8_t& LatchedChar = g_state.LatchedChar;
uint16_t& UnlatchedKeyDown = g_state.UnlatchedKeyDown;
uint16_t& PendingKeyUp = g_state.PendingKeyUp;
uint16_t& LatchedKeyUp = g_state.LatchedKeyUp;
HWND& PendingKeyWindow = g_state.PendingKeyWindow;
HWND& UnlatchedKeyWindow = g_state.UnlatchedKeyWindow;
HWND& LatchedKeyWindow = g_state.LatchedKeyWindow;
int32_t& MouseClientX = g_state.MouseClientX;
int32_t& MouseClientY = g_state.MouseClientY;
TControl*& CurrentFigure = g_state.CurrentFigure;
TCustomForm*& MainScreenForm = g_state.MainScreenForm;
TCustomForm*& CurrentForm = g_state.CurrentForm;
std::function<void()>& ModalCycleProc = g_state.ModalCycleProc;
uint8_t& HideCycleGuard = g_state.HideCycleGuard;
uint8_t& DesignMode = g_state.DesignMode;
std::string& DropName = g_state.DropName;

void FigureReplaced(TControl* old, TControl* now) {
  // A null or unchanged old leaves nothing to follow.
  if (!old || old == now) return;
  if (g_state.CurrentFigure == old) g_state.CurrentFigure = now;
  TrackedFigure::Follow(old, now);
}
