#include "runtime/screens/figurestate.h"

#include <algorithm>
#include <vector>

#include "platform/controls/figurehost.h"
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
  for (size_t i = list.size(); i-- > 0;)
    if (list[i] == this) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
}

void TrackedFigure::Follow(TControl* old, TControl* now) {
  for (TrackedFigure* t : Tracked())
    if (t->figure_ == old) t->figure_ = now;
}


namespace {

kov::FigureState g_state;

bool IsLeft(kov::ButtonEdge e) { return e <= kov::beLeftUp; }
bool IsPress(kov::ButtonEdge e) { return e != kov::beLeftUp && e != kov::beRightUp; }

// Many clicks while no cycle ran (a long pass): each button keeps only what
// takes it from its last latched state to its present one, a whole click
// when the two agree, so that no press is ever left without its release.
void CompactButtonEdges() {
  kov::FigureState& s = g_state;
  std::array<kov::ButtonEdge, 4> kept{};
  size_t n = 0;
  for (const bool left : {true, false}) {
    const bool latchedDown = left ? s.LeftLatchedDown : s.RightLatchedDown;
    bool down = latchedDown, any = false;
    for (uint8_t i = 0; i < s.ButtonEdgeCount; ++i)
      if (IsLeft(s.ButtonEdges[i]) == left) down = IsPress(s.ButtonEdges[i]), any = true;
    const kov::ButtonEdge press = left ? kov::beLeftDown : kov::beRightDown;
    const kov::ButtonEdge release = left ? kov::beLeftUp : kov::beRightUp;
    if (down != latchedDown) {
      kept[n++] = down ? press : release;
    } else if (any) {
      kept[n++] = down ? release : press;
      kept[n++] = down ? press : release;
    }
  }
  std::copy(kept.begin(), kept.begin() + n, s.ButtonEdges.begin());
  s.ButtonEdgeCount = static_cast<uint8_t>(n);
}

void NoteButtonEdge(kov::ButtonEdge e) {
  kov::FigureState& s = g_state;
  if (s.ButtonEdgeCount == s.ButtonEdges.size()) CompactButtonEdges();
  s.ButtonEdges[s.ButtonEdgeCount++] = e;
}

// The pending flags, as the queued edges would set them.
kov::ButtonLatch FlagsOf(const kov::ButtonEdge* edges, size_t n) {
  kov::ButtonLatch l;
  for (size_t i = 0; i < n; ++i) switch (edges[i]) {
      case kov::beLeftDown: l.LeftDown = 1; break;
      case kov::beLeftDouble: l.DoubleClick = 1; break;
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

// What the control layer reports lands in the state; what it asks is read from it.
class StateHost : public kov::FigureHost {
 public:
  void MouseMessage(UINT msg, int32_t x, int32_t y) override {
    g_state.MouseClientX = x;
    g_state.MouseClientY = y;
    switch (msg) {
      case WM_LBUTTONDOWN: g_state.PendingLeftDown = 1, NoteButtonEdge(kov::beLeftDown); break;
      case WM_LBUTTONUP: g_state.PendingLeftUp = 1, NoteButtonEdge(kov::beLeftUp); break;
      case WM_LBUTTONDBLCLK: g_state.PendingDoubleClick = 1, NoteButtonEdge(kov::beLeftDouble); break;
      case WM_RBUTTONDOWN: g_state.PendingRightDown = 1, NoteButtonEdge(kov::beRightDown); break;
      default: break;
    }
  }
  bool RightUpLatched() const override { return g_state.PendingRightUp != 0; }
  void SetRightUpLatched(bool on) override { g_state.PendingRightUp = on ? 1 : 0; }
  void RightUpReachedFigure() override {
    g_state.PendingRightUp = 1;
    NoteButtonEdge(kov::beRightUp);
  }
  void KeyDown(uint16_t key, HWND window) override {
    g_state.PendingKey = g_state.UnlatchedKeyDown = key;
    g_state.PendingKeyWindow = g_state.UnlatchedKeyWindow = window;
  }
  void KeyUp(HWND window) override {
    g_state.PendingKey = 0xFFFF;
    g_state.PendingKeyWindow = window;
  }
  void KeyPress(uint8_t ch) override { g_state.PendingChar = ch; }
  void FilesDropped(const std::string& name) override { g_state.DropName = name; }
  bool InDesignMode() const override { return g_state.DesignMode != 0; }
  TCustomForm* CurrentForm() const override { return g_state.CurrentForm; }
  void SetCurrentForm(TCustomForm* f) override { g_state.CurrentForm = f; }
  void ControlGone(TControl* c) override {
    if (g_state.CurrentFigure == c) g_state.CurrentFigure = nullptr;
    TrackedFigure::Follow(c, nullptr);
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
  // Flags that the edges do not account for were set some other way (or
  // cleared): they hold, and the edges are forgotten.
  if (!(FlagsOf(s.ButtonEdges.data(), s.ButtonEdgeCount) == flags)) {
    s.ButtonEdgeCount = 0;
    SetPendingFlags(ButtonLatch{});
    return flags;
  }
  bool left = false, right = false;
  uint8_t taken = 0;
  for (; taken < s.ButtonEdgeCount; ++taken) {
    const ButtonEdge e = s.ButtonEdges[taken];
    bool& seen = IsLeft(e) ? left : right;
    if (seen) break;
    seen = true;
    (IsLeft(e) ? s.LeftLatchedDown : s.RightLatchedDown) = IsPress(e);
  }
  const ButtonLatch now = FlagsOf(s.ButtonEdges.data(), taken);
  std::copy(s.ButtonEdges.begin() + taken, s.ButtonEdges.begin() + s.ButtonEdgeCount, s.ButtonEdges.begin());
  s.ButtonEdgeCount = static_cast<uint8_t>(s.ButtonEdgeCount - taken);
  SetPendingFlags(FlagsOf(s.ButtonEdges.data(), s.ButtonEdgeCount));
  return now;
}

void kov::ForgetDoubleClick() {
  FigureState& s = g_state;
  s.PendingDoubleClick = 0;
  uint8_t n = 0;
  for (uint8_t i = 0; i < s.ButtonEdgeCount; ++i)
    if (s.ButtonEdges[i] != beLeftDouble) s.ButtonEdges[n++] = s.ButtonEdges[i];
  s.ButtonEdgeCount = n;
}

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
  if (!old || old == now) return;
  if (g_state.CurrentFigure == old) g_state.CurrentFigure = now;
  TrackedFigure::Follow(old, now);
}
