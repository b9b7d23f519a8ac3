#include "platform/controls/controls.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/system/encoding.h"
#include "platform/controls/aligndefer.h"
#include "platform/controls/forms.h"
#include "platform/controls/figurehost.h"
#include "platform/controls/pagecontrol.h"
#include "platform/events/backend.h"

namespace {

TControl* g_captureControl = nullptr;
kov::PopupMenuHandler g_popupHandler = nullptr;
kov::WindowMessageHook g_messageHook = nullptr;
// Set while a right-button release that drawn children already had goes on
// to the window's default handling: its context menu is the window's own.
bool g_rightUpTakenByChild = false;
// The drawn children that got the last left press: the capture holds only
// one of them, yet each must see the release (a figure's linked bit is
// cleared there).
std::vector<TControl*> g_pressedChildren;

// The one drag in progress (UI thread only).
struct DragState {
  TControl* source = nullptr;
  TControl* target = nullptr;
  bool started = false;
  bool accepted = false;
  int threshold = 5;
  TPoint start;  // screen
  TPoint last;
  // The press that began a drag of a windowed control in automatic mode: let
  // go before the drag starts, it reaches the control as a click after all.
  TMessage heldPress;
} g_drag;

TControl* DragTargetAt(TPoint screen);
void DragTo(TPoint screen);
void DragDone(bool drop);
void PlainWndProc(TControl& c, TMessage& m);

std::string NameKey(const std::string& name) {
  std::string key(name);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

bool IsIdentifier(const std::string& s) {
  if (s.empty()) return true;
  auto first = static_cast<unsigned char>(s[0]);
  if (!(std::isalpha(first) || first == '_')) return false;
  return std::all_of(s.begin() + 1, s.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || u == '_';
  });
}

bool PtIn(const TRect& r, TPoint p) { return p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom; }

LPARAM PtrToLParam(const void* p) { return static_cast<LPARAM>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

TShiftState KeysToShiftState(WPARAM keys) {
  TShiftState s = 0;
  if (keys & MK_SHIFT) s |= ssShift;
  if (keys & MK_CONTROL) s |= ssCtrl;
  if (keys & MK_LBUTTON) s |= ssLeft;
  if (keys & MK_RBUTTON) s |= ssRight;
  if (keys & MK_MBUTTON) s |= ssMiddle;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

TShiftState KeyDataToShiftState(LPARAM keyData) {
  TShiftState s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (keyData & KF_ALTDOWN_BIT) s |= ssAlt;
  return s;
}

TShiftState KeyboardStateToShiftState() {
  TShiftState s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  if (GetKeyState(VK_LBUTTON) < 0) s |= ssLeft;
  if (GetKeyState(VK_RBUTTON) < 0) s |= ssRight;
  if (GetKeyState(VK_MBUTTON) < 0) s |= ssMiddle;
  return s;
}

// ---- TComponent -------------------------------------------------------------

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  DetachNotifications();
  while (!components_.empty()) delete components_.back();  // each removes itself
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::SetName(const std::string& name) {
  if (name == name_) return;
  if (!IsIdentifier(name)) throw EComponentError("\"" + name + "\" is not a valid component name");
  if (owner_) {
    // One key and one look-up: a screen names each of its figures.
    std::string key = NameKey(name);
    // Only the case changed: the entry found below is this one's, and stays.
    const bool forgetOld = !name_.empty() && NameKey(name_) != key;
    if (!name.empty()) {
      auto [at, added] = owner_->names_.try_emplace(std::move(key), this);
      if (!added && at->second != this) throw EComponentError("A component named " + name + " already exists");
    }
    if (forgetOld) owner_->ForgetName(this);
  }
  name_ = name;
}

void TComponent::ForgetName(TComponent* c) {
  if (c->name_.empty()) return;
  auto it = names_.find(NameKey(c->name_));
  if (it != names_.end() && it->second == c) names_.erase(it);
}

TComponent* TComponent::Components(int i) const {
  if (i < 0 || i >= ComponentCount()) return nullptr;
  return components_[static_cast<size_t>(i)];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& v = owner_->components_;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  if (name.empty()) return nullptr;
  auto it = names_.find(NameKey(name));
  return it == names_.end() ? nullptr : it->second;
}

void TComponent::InsertComponent(TComponent* c) {
  if (!c || c->owner_ == this) return;
  if (c->owner_) c->owner_->RemoveComponent(c);
  if (!c->name_.empty() && FindComponent(c->name_))
    throw EComponentError("A component named " + c->name_ + " already exists");
  components_.push_back(c);
  if (!c->name_.empty()) names_[NameKey(c->name_)] = c;
  c->owner_ = this;
  Notification(c, opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
  // From the end: an owner frees its components last first.
  auto find = [&] {
    auto it = std::find(components_.rbegin(), components_.rend(), c);
    return it == components_.rend() ? components_.end() : std::prev(it.base());
  };
  if (find() == components_.end()) return;
  Notification(c, opRemove);
  // Notification may have changed the list; look again.
  if (auto it = find(); it != components_.end()) {
    ForgetName(c);
    components_.erase(it);
  }
  c->owner_ = nullptr;
}

void TComponent::FreeNotification(TComponent* c) {
  if (!c || c == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), c) == freeNotifies_.end()) freeNotifies_.push_back(c);
  if (std::find(c->freeNotifies_.begin(), c->freeNotifies_.end(), this) == c->freeNotifies_.end())
    c->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* c) {
  std::erase(freeNotifies_, c);
  if (c) std::erase(c->freeNotifies_, this);
}

void TComponent::DetachNotifications() {
  while (!freeNotifies_.empty()) {
    TComponent* c = freeNotifies_.back();
    freeNotifies_.pop_back();
    std::erase(c->freeNotifies_, this);
    c->Notification(this, opRemove);
  }
}

void TComponent::Notification(TComponent* c, TOperation op) {
  if (op == opRemove && c) RemoveFreeNotification(c);
  // Every owned component hears of a removal, as owned components may refer
  // to each other. An insertion is news to the owner only: told to every
  // component, loading a screen would grow with the square of its figures.
  // An owner being freed frees all of them next, and freeing a form of
  // thousands of figures would grow so too: a component that keeps another
  // past that asked through FreeNotification, and hears it there.
  if (op != opRemove || (ComponentState & csDestroying)) return;
  for (size_t i = components_.size(); i-- > 0;) {
    if (i >= components_.size()) continue;
    if (components_[i] != c) components_[i]->Notification(c, op);
  }
}

// ---- TControl ---------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner) {
  NativePaint = NativeControlDefaults;
  ParentColor = NativeControlDefaults != 0;
}

TControl::~TControl() {
  kov::ControlDestroyed(this);
  kov::Host().ControlGone(this);
  std::erase(g_pressedChildren, this);
  if (g_drag.source == this) g_drag = DragState{};
  if (g_drag.target == this) g_drag.target = nullptr;
  if (g_captureControl == this) {
    g_captureControl = nullptr;
    ReleaseCapture();
  }
  SetParent(nullptr);
}

void TControl::SetParent(TWinControl* p) {
  if (p == parent_) return;
  if (p == this) throw EInvalidOperation("A control cannot have itself as its parent");
  for (TWinControl* q = p; q; q = q->Parent())
    if (static_cast<TControl*>(q) == this) throw EInvalidOperation("A control cannot be its own ancestor");
  ReleaseMouseFrom();
  TWinControl* was = parent_;
  if (parent_) parent_->RemoveControl(this);
  if (p) p->InsertControl(this);
  if (Align == alNone) return;
  // The room an aligned control took goes to the others, unless they all go.
  bool going = false;
  for (TWinControl* q = was; q && !going; q = q->Parent()) going = (q->ComponentState & csDestroying) != 0;
  if (was && !going) was->Realign();
  if (p) p->Realign();
}

void TControl::SetBounds(int l, int t, int w, int h) {
  if ((ComponentState & csReading) || kov::Host().InDesignMode()) DesignBounds = TFigureBounds{l, t, w, h};
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  if (l == left_ && t == top_ && w == width_ && h == height_) return;
  const bool figure = !NativePaint && !AsWinControl();
  if (!figure) InvalidateControl();
  left_ = l;
  top_ = t;
  width_ = w;
  height_ = h;
  if (!figure) {
    InvalidateControl();
    return;
  }
  // The run time repaints the union of the old and the new area at once; a
  // display shows the part the figure left only once told of it.
  if (parent_ && parent_->Visible()) {
    Repaint();
    const TFigureBounds& o = LastBounds;
    if (parent_->HandleAllocated() && o.Width > 0 && o.Height > 0) {
      const TRect old{o.Left - PenWidth, o.Top - PenWidth, o.Left + o.Width + PenWidth, o.Top + o.Height + PenWidth};
      InvalidateRect(parent_->Handle(), &old, TRUE);
    }
  }
  LastBounds = TFigureBounds{left_, top_, width_, height_};
}

TPoint TControl::ClientOrigin() const {
  if (!parent_) return TPoint{left_, top_};
  TPoint o = parent_->ClientOrigin();
  return TPoint{o.x + left_, o.y + top_};
}

TPoint TControl::ClientToScreen(TPoint p) const {
  TPoint o = ClientOrigin();
  return TPoint{p.x + o.x, p.y + o.y};
}

TPoint TControl::ScreenToClient(TPoint p) const {
  TPoint o = ClientOrigin();
  return TPoint{p.x - o.x, p.y - o.y};
}

void TControl::SetVisible(bool v) {
  if (v == visible_) return;
  if (v && DeferredShow) {
    // Shown later in one go: only the flag now, and the window stays hidden.
    visible_ = true;
    if (auto* w = AsWinControl()) {
      w->windowDeferred_ = true;
      if (Application) Application->ProcessMessages();
    }
    return;
  }
  if (auto* w = AsWinControl()) w->windowDeferred_ = false;
  if (!v) ReleaseMouseFrom();
  visible_ = v;
  Perform(CM_VISIBLECHANGED, v ? 1 : 0, 0);
}

bool TControl::Showing() const { return visible_ && (!parent_ || parent_->Showing()); }

void TControl::SetEnabled(bool v) {
  if (v == enabled_) return;
  if (!v) ReleaseMouseFrom();
  enabled_ = v;
  Perform(CM_ENABLEDCHANGED, 0, 0);
}

void TControl::SetText(const WideString& t) {
  if (t == text_) return;
  text_ = t;
  Perform(CM_TEXTCHANGED, 0, 0);
}

LRESULT TControl::Perform(UINT msg, WPARAM w, LPARAM l) {
  TMessage m{msg, w, l, 0};
  WndProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& m) {
  // While this control is dragged, the mouse drives the drag instead.
  if (g_drag.source == this && m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST) {
    const TPoint screen = ClientToScreen(TPoint{m.XPos(), m.YPos()});
    if (m.Msg == WM_MOUSEMOVE && !(m.WParam & MK_LBUTTON)) {
      // The button went up before the pointer moved (its release came before
      // the drag was begun, even one begun at once): a click, no drag, so
      // nothing is dropped where the pointer goes next.
      DragDone(false);
    } else if (m.Msg == WM_MOUSEMOVE) {
      DragTo(screen);
    } else if (m.Msg == WM_LBUTTONUP && !g_drag.started && g_drag.heldPress.Msg) {
      // A click without a move: a combo box still opens its list.
      TMessage press = g_drag.heldPress;
      DragDone(false);
      PlainWndProc(*this, press);
      PlainWndProc(*this, m);
    } else if (m.Msg == WM_LBUTTONUP) {
      g_drag.last = screen;
      DragDone(true);
    } else if (m.Msg == WM_RBUTTONDOWN) {
      DragDone(false);
    }
    return;
  }
  if (g_drag.source == this && m.Msg == WM_KEYDOWN && m.WParam == VK_ESCAPE) {
    DragDone(false);
    return;
  }
  if ((m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) && DragMode == dmAutomatic && !g_drag.source) {
    // Graphic controls start at once; windowed ones after the threshold.
    const bool immediate = AsWinControl() == nullptr;
    BeginDrag(immediate);
    if (!immediate && g_drag.source == this && !g_drag.started) g_drag.heldPress = m;
    return;
  }
  PlainWndProc(*this, m);
}

void TControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN: WMLButtonDown(m); break;
    case WM_LBUTTONDBLCLK: WMLButtonDblClk(m); break;
    case WM_LBUTTONUP: WMLButtonUp(m); break;
    case WM_RBUTTONDOWN: WMRButtonDown(m); break;
    case WM_RBUTTONDBLCLK: WMRButtonDblClk(m); break;
    case WM_RBUTTONUP: WMRButtonUp(m); break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: WMMButtonDown(m); break;
    case WM_MBUTTONUP: WMMButtonUp(m); break;
    case WM_MOUSEMOVE: WMMouseMove(m); break;
    case CM_MOUSEENTER: CMMouseEnter(m); break;
    case CM_MOUSELEAVE: CMMouseLeave(m); break;
    case CM_VISIBLECHANGED: CMVisibleChanged(m); break;
    case CM_ENABLEDCHANGED: CMEnabledChanged(m); break;
    case CM_HITTEST: CMHitTest(m); break;
    case WM_CANCELMODE:
    case CM_CANCELMODE: WMCancelMode(m); break;
    case WM_CONTEXTMENU: WMContextMenu(m); break;
    case WM_MOUSEWHEEL: WMMouseWheel(m); break;
    default: TComponent::Dispatch(m);
  }
}

void TControl::DoMouseDown(TMessage& m, TMouseButton b, TShiftState extra) {
  if (!(ControlStyle & csNoStdEvents)) MouseDown(b, KeysToShiftState(m.Keys()) | extra, m.XPos(), m.YPos());
}

void TControl::DoMouseUp(TMessage& m, TMouseButton b) {
  if (!(ControlStyle & csNoStdEvents)) MouseUp(b, KeysToShiftState(m.Keys()), m.XPos(), m.YPos());
}

void TControl::WMLButtonDown(TMessage& m) {
  DefaultHandler(m);
  if (ControlStyle & csCaptureMouse) SetMouseCapture(true);
  if (ControlStyle & csClickEvents) ControlState |= csClicked;
  DoMouseDown(m, mbLeft, 0);
  kov::Host().LeftEdgeReached(this, true);
}

void TControl::ApplyLeftEdge(bool down) {
  (down ? LeftDownEdge : LeftUpEdge) = 1;
  // A pen width of 2 marks a figure whose button drives no variable.
  if (!LinkedVar || PenWidth == 2) return;
  const uint32_t bit = 1u << (LinkedBit & 31);
  if (down) *LinkedVar = ToggleMode == 1 ? (*LinkedVar ^ bit) : (*LinkedVar | bit);
  else if (ToggleMode != 1) *LinkedVar &= ~bit;
}

void kov::FigureHost::LeftEdgeReached(TControl* c, bool down) { c->ApplyLeftEdge(down); }

void TControl::WMLButtonDblClk(TMessage& m) {
  DefaultHandler(m);
  if (ControlStyle & csCaptureMouse) SetMouseCapture(true);
  if (ControlStyle & csClickEvents) DblClick();
  DoMouseDown(m, mbLeft, ssDouble);
  // The second press of a quick pair is still a press: without this its
  // click would be lost and a pushed variable bit never set.
  kov::Host().LeftEdgeReached(this, true);
}

void TControl::WMLButtonUp(TMessage& m) {
  DefaultHandler(m);
  if (ControlStyle & csCaptureMouse) SetMouseCapture(false);
  if (ControlState & csClicked) {
    ControlState &= ~csClicked;
    // A click counts only when released over the control.
    if (PtIn(ClientRect(), TPoint{m.XPos(), m.YPos()})) Click();
  }
  DoMouseUp(m, mbLeft);
  kov::Host().LeftEdgeReached(this, false);
}

void TControl::WMRButtonDown(TMessage& m) {
  DefaultHandler(m);
  DoMouseDown(m, mbRight, 0);
  RightDownEdge = 1;
  RightUpEdge = 0;
}

void TControl::WMRButtonDblClk(TMessage& m) {
  DefaultHandler(m);
  DoMouseDown(m, mbRight, ssDouble);
}

void TControl::WMRButtonUp(TMessage& m) {
  DefaultHandler(m);
  DoMouseUp(m, mbRight);
  // A drawn control's context menu: only the first of several overlapping
  // figures under the pointer opens one (the dispatch sets the run time's
  // right-release latch after each of them).
  if (!AsWinControl() && !kov::Host().RightUpLatched() && m.Result == 0) {
    const TPoint screen = ClientToScreen(TPoint{m.XPos(), m.YPos()});
    m.Result = Perform(WM_CONTEXTMENU, parent_ ? parent_->Handle() : 0, MAKELPARAM(screen.x, screen.y));
  }
  RightDownEdge = 0;
  RightUpEdge = 1;
}

void TControl::WMMButtonDown(TMessage& m) {
  DefaultHandler(m);
  DoMouseDown(m, mbMiddle, m.Msg == WM_MBUTTONDBLCLK ? ssDouble : 0);
}

void TControl::WMMButtonUp(TMessage& m) {
  DefaultHandler(m);
  DoMouseUp(m, mbMiddle);
}

void TControl::WMMouseMove(TMessage& m) {
  DefaultHandler(m);
  if (!(ControlStyle & csNoStdEvents)) MouseMove(KeysToShiftState(m.Keys()), m.XPos(), m.YPos());
}

void TControl::CMMouseEnter(TMessage& m) {
  // The parent hears of it with the child in the long parameter.
  if (parent_) parent_->Perform(CM_MOUSEENTER, 0, m.LParam ? m.LParam : PtrToLParam(this));
  if (m.LParam == 0) {
    MouseEntered = 1;
    MouseInside = 1;
    MouseLeft = 0;
    MouseEnter();
  }
}

void TControl::CMMouseLeave(TMessage& m) {
  if (parent_) parent_->Perform(CM_MOUSELEAVE, 0, m.LParam ? m.LParam : PtrToLParam(this));
  if (m.LParam == 0) {
    MouseEntered = 0;
    MouseLeft = 1;
    MouseInside = 0;
    MouseLeave();
  }
}

void TControl::CMVisibleChanged(TMessage&) { InvalidateControl(true); }
void TControl::CMEnabledChanged(TMessage&) { Invalidate(); }
void TControl::CMHitTest(TMessage& m) { m.Result = 1; }

void TControl::WMCancelMode(TMessage& m) {
  if (MouseCapture()) SetMouseCapture(false);
  // The press is over (a modal box took the pointer): its release, wherever
  // it goes, clicks nothing.
  ControlState &= ~csClicked;
  DefaultHandler(m);
}

void TControl::WMContextMenu(TMessage& m) {
  if (m.Result != 0) return;
  TPoint screen = LParamToPoint(m.LParam);
  if (m.LParam == -1) screen = ClientToScreen(TPoint{width_ / 2, height_ / 2});  // from the keyboard
  if (DoContextPopup(ScreenToClient(screen))) {
    m.Result = 1;
    return;
  }
  if (PopupMenu && g_popupHandler && g_popupHandler(PopupMenu, this, screen)) {
    m.Result = 1;
    return;
  }
  DefaultHandler(m);
}

bool TControl::DoContextPopup(TPoint mousePos) {
  bool handled = false;
  if (OnContextPopup) OnContextPopup(this, mousePos, handled);
  return handled;
}

void TControl::WMMouseWheel(TMessage& m) {
  const auto delta = static_cast<int16_t>(HIWORD(m.WParam));
  if (DoMouseWheel(KeysToShiftState(LOWORD(m.WParam)), delta, LParamToPoint(m.LParam))) {
    m.Result = 1;
    return;
  }
  DefaultHandler(m);
}

bool TControl::DoMouseWheel(TShiftState s, int delta, TPoint mousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, s, delta, mousePos, handled);
  return handled;
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}
void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}
void TControl::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, b, s, x, y);
}
void TControl::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, b, s, x, y);
}
void TControl::MouseMove(TShiftState s, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, s, x, y);
}
void TControl::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}
void TControl::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}

void TControl::DoStartDrag() {
  if (OnStartDrag) OnStartDrag(this);
}
void TControl::DoEndDrag(TObject* target, int x, int y) {
  if (OnEndDrag) OnEndDrag(this, target, x, y);
}
void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
  accept = static_cast<bool>(OnDragOver);
  if (OnDragOver) OnDragOver(this, source, x, y, state, accept);
}
void TControl::DragDrop(TObject* source, int x, int y) {
  if (OnDragDrop) OnDragDrop(this, source, x, y);
}

void TControl::BeginDrag(bool immediate, int threshold) {
  if (g_drag.source) return;
  // Where the pointer was for the message being handled, not where it is now.
  const DWORD pos = GetMessagePos();
  const TPoint p{static_cast<int16_t>(LOWORD(pos)), static_cast<int16_t>(HIWORD(pos))};
  g_drag = DragState{};
  g_drag.source = this;
  g_drag.threshold = threshold < 0 ? 5 : threshold;
  g_drag.start = g_drag.last = p;
  SetCaptureControl(this);
  if (immediate) {
    g_drag.started = true;
    DoStartDrag();
    if (g_drag.source == this) DragTo(p);
  }
}

void TControl::EndDrag(bool drop) {
  if (g_drag.source == this) DragDone(drop);
}

bool TControl::Dragging() const { return g_drag.source == this; }

void TControl::InvalidateControl(bool evenHidden) {
  // A windowed control's frame in its parent waits while showing is deferred.
  if (DeferredShow && AsWinControl()) return;
  if (parent_ && parent_->HandleAllocated() && (visible_ || evenHidden)) {
    const TRect r = BoundsRect();
    InvalidateRect(parent_->Handle(), &r, TRUE);
  }
}

void TControl::Invalidate() { InvalidateControl(); }
void TControl::Update() {
  if (parent_) parent_->Update();
}
void TControl::Repaint() {
  if (NativePaint) {
    Invalidate();
    Update();
    return;
  }
  kov::RepaintFigure(this);
}

void TControl::BringToFront() {
  if (!parent_) return;
  auto& v = parent_->controls_;
  auto it = std::find(v.begin(), v.end(), this);
  if (it == v.end()) return;
  v.erase(it);
  v.push_back(this);
  InvalidateControl();
}

void TControl::SendToBack() {
  if (!parent_) return;
  auto& v = parent_->controls_;
  auto it = std::find(v.begin(), v.end(), this);
  if (it == v.end()) return;
  v.erase(it);
  v.insert(v.begin(), this);
  InvalidateControl();
}

bool TControl::MouseCapture() const { return GetCaptureControl() == this; }

void TControl::SetMouseCapture(bool on) {
  if (on == MouseCapture()) return;
  SetCaptureControl(on ? this : nullptr);
}

void TControl::ReleaseMouseFrom() {
  // Nothing holds the mouse, the usual case: every figure a screen loads passes here.
  if (!g_captureControl && !GetCapture()) return;
  TControl* c = GetCaptureControl();
  if (!c) return;
  bool inside = c == this;
  for (TControl* p = c->Parent(); p && !inside; p = p->Parent()) inside = p == this;
  if (inside) SetCaptureControl(nullptr);
}

// ---- TGraphicControl --------------------------------------------------------

void TGraphicControl::Dispatch(TMessage& m) {
  if (m.Msg == WM_PAINT) {
    Paint();
    m.Result = 0;
    return;
  }
  TControl::Dispatch(m);
}

// ---- TWinControl ------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
  windowed_ = true;
  handle_ = CreateWindowHandle(this);
}

TWinControl::~TWinControl() {
  Destroying();
  kov::ControlDestroyed(this);
  if (g_captureControl && ContainsControl(g_captureControl)) g_captureControl = nullptr;
  DestroyChildren();
  if (parent_) parent_->RemoveControl(this);
  parent_ = nullptr;
  DestroyWindowHandle(handle_);
  handle_ = 0;
  if (ShapeHandle) DeleteObject(ShapeHandle);
  ShapeHandle = 0;
  if (RepaintParent == this) RepaintParent = nullptr;
  windowed_ = false;
}

void TWinControl::DestroyChildren() {
  while (!winControls_.empty()) delete winControls_.back();
  while (!controls_.empty()) delete controls_.back();
}

void TWinControl::SetParent(TWinControl* p) {
  if (p == parent_) return;
  if (parent_ && (Focused() || IsChild(handle_, GetFocus()))) RemoveFocus();
  TControl::SetParent(p);
  // Put on a form already shown, it paints itself there.
  if (p) Invalidate();
}

void TWinControl::SetBounds(int l, int t, int w, int h) {
  if ((ComponentState & csReading) || kov::Host().InDesignMode()) DesignBounds = TFigureBounds{l, t, w, h};
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  const bool moved = l != left_ || t != top_;
  const bool sized = w != width_ || h != height_;
  if (!moved && !sized) return;
  const TRect client = ClientRect();
  TControl::SetBounds(l, t, w, h);
  if (moved) Perform(WM_MOVE, 0, MAKELPARAM(left_, top_));
  if (sized) {
    const TRect now = ClientRect();
    AlignControls(now.Width() - client.Width(), now.Height() - client.Height());
    Perform(WM_SIZE, 0, MAKELPARAM(width_, height_));
  }
  Invalidate();
}

void TWinControl::Realign() { AlignControls(0, 0); }

namespace {
int g_alignHeld = 0;
std::vector<HWND> g_alignPending;
}  // namespace

kov::AlignDeferral::AlignDeferral() { ++g_alignHeld; }

kov::AlignDeferral::~AlignDeferral() {
  if (--g_alignHeld > 0) return;
  std::vector<std::pair<int, HWND>> byDepth;
  for (HWND h : g_alignPending)
    if (TWinControl* w = FindControl(h)) {
      int depth = 0;
      for (TWinControl* p = w->Parent(); p; p = p->Parent()) ++depth;
      byDepth.emplace_back(depth, h);
    }
  g_alignPending.clear();
  std::stable_sort(byDepth.begin(), byDepth.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // A parent's alignment sizes its children, which align their own then.
  for (const auto& [depth, h] : byDepth)
    if (TWinControl* w = FindControl(h)) w->Realign();
}

void TWinControl::AlignControls(int dw, int dh) {
  if (aligning_ || ControlCount() == 0) return;
  if (g_alignHeld > 0) {
    if (std::find(g_alignPending.begin(), g_alignPending.end(), handle_) == g_alignPending.end())
      g_alignPending.push_back(handle_);
    return;
  }
  ++aligning_;
  std::vector<TControl*> all;
  for (int i = 0; i < ControlCount(); ++i) all.push_back(Controls(i));
  if (dw || dh) {
    for (TControl* c : all) {
      if (c->Align != alNone) continue;
      const TAnchors a = c->Anchors;
      int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
      if ((a & akRight) && (a & akLeft)) w += dw;
      else if (a & akRight) l += dw;
      if ((a & akBottom) && (a & akTop)) h += dh;
      else if (a & akBottom) t += dh;
      if (l != c->Left() || t != c->Top() || w != c->Width() || h != c->Height()) c->SetBounds(l, t, std::max(w, 0), std::max(h, 0));
    }
  }
  TRect r = ClientRect();
  for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) {
    std::vector<TControl*> those;
    for (TControl* c : all)
      if (c->Align == a && c->Visible()) those.push_back(c);
    // Nearest the edge first, as they were placed.
    std::stable_sort(those.begin(), those.end(), [a](const TControl* x, const TControl* y) {
      switch (a) {
        case alTop: return x->Top() < y->Top();
        case alBottom: return x->Top() + x->Height() > y->Top() + y->Height();
        case alLeft: return x->Left() < y->Left();
        case alRight: return x->Left() + x->Width() > y->Left() + y->Width();
        default: return false;
      }
    });
    for (TControl* c : those) {
      const int w = c->Width(), h = c->Height();
      switch (a) {
        case alTop:
          c->SetBounds(r.Left, r.Top, r.Width(), h);
          r.Top = std::min(r.Bottom, r.Top + h);
          break;
        case alBottom:
          c->SetBounds(r.Left, r.Bottom - h, r.Width(), h);
          r.Bottom = std::max(r.Top, r.Bottom - h);
          break;
        case alLeft:
          c->SetBounds(r.Left, r.Top, w, r.Height());
          r.Left = std::min(r.Right, r.Left + w);
          break;
        case alRight:
          c->SetBounds(r.Right - w, r.Top, w, r.Height());
          r.Right = std::max(r.Left, r.Right - w);
          break;
        default: c->SetBounds(r.Left, r.Top, r.Width(), r.Height()); break;
      }
    }
  }
  --aligning_;
}

void TWinControl::SetText(const WideString& t) { TControl::SetText(t); }

TControl* TWinControl::Controls(int i) const {
  if (i < 0) return nullptr;
  const auto n = static_cast<size_t>(i);
  if (n < controls_.size()) return controls_[n];
  if (n - controls_.size() < winControls_.size()) return winControls_[n - controls_.size()];
  return nullptr;
}

void TWinControl::InsertControl(TControl* c) {
  if (!c || c->parent_ == this) return;
  if (auto* w = c->AsWinControl())
    winControls_.push_back(w);
  else
    controls_.push_back(c);
  c->parent_ = this;
  c->InvalidateControl();
}

void TWinControl::RemoveControl(TControl* c) {
  if (!c) return;
  c->InvalidateControl();
  // No cast here: a windowed child being destroyed is no longer of its full
  // type. Looked for from the end: a parent frees its children last first.
  auto eraseLast = [c](auto& v) {
    for (size_t i = v.size(); i-- > 0;)
      if (static_cast<TControl*>(v[i]) == c) {
        v.erase(v.begin() + static_cast<ptrdiff_t>(i));
        return true;
      }
    return false;
  };
  if (!winControls_.empty() && static_cast<TControl*>(winControls_.back()) == c)
    winControls_.pop_back();
  else if (!controls_.empty() && controls_.back() == c)
    controls_.pop_back();
  else if (!eraseLast(winControls_))
    eraseLast(controls_);
  if (c->parent_ == this) c->parent_ = nullptr;
}

bool TWinControl::ContainsControl(const TControl* c) const {
  for (const TControl* p = c; p; p = p->Parent())
    if (p == this) return true;
  return false;
}

TControl* TWinControl::ControlAtPos(TPoint p, bool allowDisabled, bool allowWinControls) const {
  auto hit = [&](TControl* c) {
    const TPoint local{p.x - c->Left(), p.y - c->Top()};
    return PtIn(c->ClientRect(), local) && c->Visible() && (c->Enabled() || allowDisabled) &&
           c->Perform(CM_HITTEST, 0, PointToLParam(local)) != 0;
  };
  if (allowWinControls)
    for (auto it = winControls_.rbegin(); it != winControls_.rend(); ++it)
      if (hit(*it)) return *it;
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
    if (hit(*it)) return *it;
  return nullptr;
}

HWND TWinControl::ParentWindow() const { return parent_ ? parent_->Handle() : 0; }

HWND TWinControl::ChildWindowAt(TPoint screenPt) const {
  const TPoint local = ScreenToClient(screenPt);
  for (auto it = winControls_.rbegin(); it != winControls_.rend(); ++it) {
    TWinControl* c = *it;
    if (!c->Visible() || !c->Enabled() || !PtIn(c->BoundsRect(), local)) continue;
    const HWND deeper = c->ChildWindowAt(screenPt);
    return deeper ? deeper : c->Handle();
  }
  return 0;
}

bool TWinControl::Focused() const { return handle_ != 0 && GetFocus() == handle_; }

bool TWinControl::CanFocus() const {
  TCustomForm* form = GetParentForm(this);
  if (!form) return false;
  for (const TControl* c = this; c; c = c->Parent()) {
    if (!c->Visible() || !c->Enabled()) return false;
    if (c == form) break;
  }
  return true;
}

void TWinControl::SetFocus() {
  TCustomForm* form = GetParentForm(this);
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  if (form && form != this) {
    form->FocusControl(this);
  } else {
    ::SetFocus(handle_);
  }
}

void TWinControl::RemoveFocus() {
  const HWND f = GetFocus();
  if (f != handle_ && !IsChild(handle_, f)) {
    if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(this);
    return;
  }
  TCustomForm* form = GetParentForm(this);
  if (form && form != this) {
    form->DefocusControl(this);
    ::SetFocus(form->Handle());
  } else {
    ::SetFocus(0);
  }
}

void TWinControl::Invalidate() {
  // A control that paints all of its area asks no erase: what it shows
  // stays until its paint, even one that draws nothing.
  if (handle_) InvalidateRect(handle_, nullptr, !(ControlStyle & csOpaque));
}
void TWinControl::Update() {
  if (handle_) UpdateWindow(handle_);
}
void TWinControl::Repaint() {
  Invalidate();
  Update();
}

void TWinControl::BringToFront() {
  if (!parent_) return;
  auto& v = parent_->winControls_;
  auto it = std::find(v.begin(), v.end(), this);
  if (it == v.end()) return;
  v.erase(it);
  v.push_back(this);
  InvalidateControl();
}

void TWinControl::SendToBack() {
  if (!parent_) return;
  auto& v = parent_->winControls_;
  auto it = std::find(v.begin(), v.end(), this);
  if (it == v.end()) return;
  v.erase(it);
  v.insert(v.begin(), this);
  InvalidateControl();
}

void TWinControl::MainWndProc(TMessage& m) {
  try {
    WndProc(m);
  } catch (const std::exception&) {
    kov::HandleControlException(this);
  }
}

void TWinControl::WndProc(TMessage& m) {
  if (m.Msg == WM_SETFOCUS) TControl::Focused = 1;
  if (m.Msg == WM_KILLFOCUS) TControl::Focused = 0;
  if (m.Msg == WM_DROPFILES) {
    Dropped = 1;
    DropSource = nullptr;
    const HDROP drop = static_cast<HDROP>(m.WParam);
    if (DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0) > 0) {
      char name[256];
      DragQueryFile(drop, 0, name, sizeof name);
      kov::Host().FilesDropped(name);
    }
    DragFinish(drop);
    m.Result = 0;
    return;
  }
  if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL) {
    if (IsControlMouseMsg(m)) {
      // The handler may have destroyed this control; only the handle is checked.
      if (m.Result == 0 && IsWindow(handle_)) {
        const bool saved = g_rightUpTakenByChild;
        g_rightUpTakenByChild = m.Msg == WM_RBUTTONUP;
        DefWindowProc(handle_, m.Msg, m.WParam, m.LParam);
        g_rightUpTakenByChild = saved;
      }
      kov::Host().MouseMessageDone();
      return;
    }
    // A control that takes part in tabbing takes the focus when clicked, as
    // the system's own controls do.
    if ((m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) && TabStop && !Focused() && CanFocus()) SetFocus();
    TControl::WndProc(m);
    kov::Host().MouseMessageDone();
    return;
  }
  TControl::WndProc(m);
}

bool TWinControl::IsControlMouseMsg(TMessage& m) {
  const TPoint pt{m.XPos(), m.YPos()};
  kov::NoteMouseMessage(this, m);
  // The message goes to every drawn child under the point, back to front,
  // unless one holds the capture.
  std::vector<TControl*> targets;
  if (GetCapture() == handle_) {
    if (g_captureControl && g_captureControl->Parent() == this) {
      if (m.Msg == WM_LBUTTONUP &&
          std::find(g_pressedChildren.begin(), g_pressedChildren.end(), g_captureControl) != g_pressedChildren.end())
        targets = g_pressedChildren;
      else
        targets.push_back(g_captureControl);
    }
  } else {
    for (TControl* c : controls_)
      if (c->Visible() && c->Enabled() && PtIn(c->ClientRect(), TPoint{pt.x - c->Left(), pt.y - c->Top()}) &&
          c->Perform(CM_HITTEST, 0, PointToLParam(TPoint{pt.x - c->Left(), pt.y - c->Top()})) != 0)
        targets.push_back(c);
  }
  if (m.Msg == WM_LBUTTONUP) g_pressedChildren.clear();
  if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) g_pressedChildren = targets;
  if (targets.empty()) return false;
  const UINT msg = m.Msg;
  const WPARAM wp = m.WParam;
  // Only this release counts for the one-menu rule; an older unlatched one is kept.
  kov::FigureHost& host = kov::Host();
  const bool savedRightUp = host.RightUpLatched();
  if (msg == WM_RBUTTONUP) host.SetRightUpLatched(false);
  bool any = false;
  const HWND self = handle_;
  for (TControl* c : targets) {
    // A handler may remove or destroy a later child (or this control).
    if (!IsWindow(self)) break;
    if (std::find(controls_.begin(), controls_.end(), c) == controls_.end() && c != g_captureControl) continue;
    const TPoint p{pt.x - c->Left(), pt.y - c->Top()};
    // A child that handled it (a menu shown) keeps the message handled.
    const LRESULT r = c->Perform(msg, wp, PointToLParam(p));
    if (!any || r != 0) m.Result = r;
    any = true;
    if (msg == WM_RBUTTONUP) host.SetRightUpLatched(true);
  }
  if (msg == WM_RBUTTONUP) {
    if (any) host.RightUpReachedFigure();
    else host.SetRightUpLatched(savedRightUp);
  }
  return any;
}

void TWinControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: WMKeyDown(m); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: WMKeyUp(m); break;
    case WM_CHAR: WMChar(m); break;
    case WM_SETFOCUS: WMSetFocus(m); break;
    case WM_KILLFOCUS: WMKillFocus(m); break;
    case WM_PAINT: WMPaint(m); break;
    case WM_CAPTURECHANGED: WMCaptureChanged(m); break;
    default: TControl::Dispatch(m);
  }
}

void TWinControl::DefaultHandler(TMessage& m) {
  if (!handle_) return;
  if (g_messageHook) {
    g_messageHook(this, m);
    if (!IsWindow(handle_)) return;  // the hook destroyed the control
  }
  if (!kov::CallMessageHook(this, m)) return;
  // An error inside the default procedure is dropped; the result stays.
  try {
    m.Result = DefWindowProc(handle_, m.Msg, m.WParam, m.LParam);
  } catch (const std::exception&) {
  }
}

bool TWinControl::DoKeyDown(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  const bool latch = !form || !form->SystemDialog;
  const uint16_t pressed = static_cast<uint16_t>(m.WParam);
  if (latch) kov::Host().KeyDown(pressed, handle_);
  if (form && form != this && form->KeyPreview) {
    const bool handled = static_cast<TWinControl*>(form)->DoKeyDown(m);
    // The form only looked at the key: it stays this control's.
    if (latch) kov::Host().KeyDown(pressed, handle_);
    if (handled) return true;
  }
  if (ControlStyle & csNoStdEvents) return false;
  WORD key = static_cast<WORD>(m.WParam);
  KeyDown(key, KeyDataToShiftState(m.LParam));
  m.WParam = key;
  return key == 0;
}

bool TWinControl::DoKeyUp(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  const bool latch = !form || !form->SystemDialog;
  const uint16_t released = static_cast<uint16_t>(m.WParam);
  if (latch) kov::Host().KeyUp(released, handle_);
  if (form && form != this && form->KeyPreview) {
    const bool handled = static_cast<TWinControl*>(form)->DoKeyUp(m);
    if (latch) kov::Host().KeyUp(released, handle_);
    if (handled) return true;
  }
  if (ControlStyle & csNoStdEvents) return false;
  WORD key = static_cast<WORD>(m.WParam);
  KeyUp(key, KeyDataToShiftState(m.LParam));
  m.WParam = key;
  return key == 0;
}

bool TWinControl::DoKeyPress(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  if (!form || !form->SystemDialog) kov::Host().KeyPress(static_cast<uint8_t>(WideCharToAnsi(static_cast<char16_t>(m.WParam))));
  if (form && form != this && form->KeyPreview && static_cast<TWinControl*>(form)->DoKeyPress(m)) return true;
  if (ControlStyle & csNoStdEvents) return false;
  char16_t ch = static_cast<char16_t>(m.WParam);
  KeyPress(ch);
  m.WParam = ch;
  return ch == 0;
}

void TWinControl::KeyDown(WORD& key, TShiftState s) {
  if (OnKeyDown) OnKeyDown(this, key, s);
  kov::NoteShiftState(s);
}
void TWinControl::KeyUp(WORD& key, TShiftState s) {
  if (OnKeyUp) OnKeyUp(this, key, s);
  kov::NoteShiftState(s);
}
void TWinControl::KeyPress(char16_t& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

namespace {
// Tab moves the focus unless the control takes the key itself.
bool WantsTab(TWinControl* c) { return c->Perform(WM_GETDLGCODE, VK_TAB, 0) & DLGC_WANTTAB; }

// The page control Ctrl+Tab and Ctrl+PgDn turn from c: the one c is in, else
// the form's only page control of more than one page that is shown.
TPageControl* PagesFor(TWinControl* c) {
  for (TControl* p = c; p; p = p->Parent())
    if (auto* pages = dynamic_cast<TPageControl*>(p)) return pages->PageCount() > 1 ? pages : nullptr;
  TCustomForm* form = GetParentForm(c);
  if (!form) return nullptr;
  TPageControl* found = nullptr;
  std::vector<TWinControl*> all;
  form->GetTabOrderList(all);
  for (TWinControl* w : all) {
    auto* pages = dynamic_cast<TPageControl*>(w);
    if (!pages || pages->PageCount() < 2 || !pages->Showing()) continue;
    if (found) return nullptr;  // which one is meant cannot be told
    found = pages;
  }
  return found;
}

// Ctrl+Tab and Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp turn the pages
// whatever control has the focus, unless that control uses the key itself
// (it answers DLGC_WANTMESSAGE for it). True when a page turned.
bool SwitchesPage(TWinControl* c, WORD key) {
  if (GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0) return false;
  const bool tab = key == VK_TAB, page = key == VK_NEXT || key == VK_PRIOR;
  if (!tab && !page) return false;
  TPageControl* pages = PagesFor(c);
  if (!pages) return false;
  if (page && c != pages && (c->Perform(WM_GETDLGCODE, key, 0) & DLGC_WANTMESSAGE)) return false;
  pages->SelectNextPage(tab ? GetKeyState(VK_SHIFT) >= 0 : key == VK_NEXT);
  return true;
}

// Enter and Escape the focused control leaves alone go round the form as
// CM_DIALOGKEY, so its default and cancel buttons see them; true when one took it.
bool BroadcastDialogKey(TWinControl* c, TMessage& key) {
  for (TWinControl* k : std::vector<TWinControl*>(c->WinControls())) {
    if (k->Perform(CM_DIALOGKEY, key.WParam, key.LParam)) return true;
    if (BroadcastDialogKey(k, key)) return true;
  }
  return false;
}
}  // namespace

void TWinControl::WMKeyDown(TMessage& m) {
  // Menu shortcuts come before the control's own key handling.
  if (TCustomForm* form = GetParentForm(this))
    if (form->IsShortCut(static_cast<WORD>(m.WParam), KeyDataToShiftState(m.LParam))) {
      m.Result = 0;
      return;
    }
  const bool tabKey = m.Msg == WM_KEYDOWN && m.WParam == VK_TAB && GetKeyState(VK_MENU) >= 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  if (tabKey && !ctrl && !WantsTab(this)) {
    if (TCustomForm* form = GetParentForm(this)) {
      form->SelectNext(form == this ? form->ActiveControl() : this, GetKeyState(VK_SHIFT) >= 0, true);
      m.Result = 0;
      return;
    }
  }
  if (m.Msg == WM_KEYDOWN && SwitchesPage(this, static_cast<WORD>(m.WParam))) {
    m.Result = 0;
    return;
  }
  // With no page to turn, Ctrl+Tab moves the focus on as Tab does, also out
  // of a control that takes Tab itself: no control keeps the keyboard.
  if (tabKey && ctrl) {
    if (TCustomForm* form = GetParentForm(this)) {
      form->SelectNext(form == this ? form->ActiveControl() : this, GetKeyState(VK_SHIFT) >= 0, true);
      m.Result = 0;
      return;
    }
  }
  if (DoKeyDown(m)) return;
  if (m.Msg == WM_KEYDOWN && (m.WParam == VK_RETURN || m.WParam == VK_ESCAPE) &&
      !(Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS)) {
    if (TCustomForm* form = GetParentForm(this))
      if (BroadcastDialogKey(form, m)) return;
  }
  DefaultHandler(m);
}

namespace {
// Rows from the top, each from the left: a control joins a row when its top
// lies above the middle of the row's first control.
void SortInReadingOrder(std::vector<TWinControl*>& kids) {
  std::stable_sort(kids.begin(), kids.end(), [](TWinControl* a, TWinControl* b) { return a->Top() < b->Top(); });
  for (size_t start = 0; start < kids.size();) {
    const int middle = kids[start]->Top() + kids[start]->Height() / 2;
    size_t end = start + 1;
    while (end < kids.size() && kids[end]->Top() < middle) ++end;
    std::stable_sort(kids.begin() + static_cast<std::ptrdiff_t>(start), kids.begin() + static_cast<std::ptrdiff_t>(end),
                     [](TWinControl* a, TWinControl* b) { return a->Left() < b->Left(); });
    start = end;
  }
}
}  // namespace

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& out) const {
  std::vector<TWinControl*> kids = winControls_;
  if (const TCustomForm* form = GetParentForm(this); form && form->TabInReadingOrder) SortInReadingOrder(kids);
  std::stable_sort(kids.begin(), kids.end(), [](TWinControl* a, TWinControl* b) { return a->TabOrder < b->TabOrder; });
  for (TWinControl* k : kids) {
    out.push_back(k);
    k->GetTabOrderList(out);
  }
}
void TWinControl::WMKeyUp(TMessage& m) {
  if (!DoKeyUp(m)) DefaultHandler(m);
}
void TWinControl::WMChar(TMessage& m) {
  if (m.WParam == u'\t' && !WantsTab(this) && GetParentForm(this)) return;  // the Tab key moved the focus
  if (!DoKeyPress(m)) DefaultHandler(m);
}

namespace {
// Focus events are not sent into a control or form that is being destroyed:
// their handlers may refer to what is already gone.
bool BeingDestroyed(const TControl* c) {
  for (const TControl* p = c; p; p = p->Parent())
    if (p->ComponentState & csDestroying) return true;
  return false;
}
}  // namespace

void TWinControl::WMSetFocus(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this) form->SetFocusedControl(this);
  DefaultHandler(m);
  if (form != this && !BeingDestroyed(this)) DoEnter();
}

void TWinControl::WMKillFocus(TMessage& m) {
  DefaultHandler(m);
  if (GetParentForm(this) != this && !BeingDestroyed(this)) DoExit();
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}
void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::WMPaint(TMessage& m) {
  PaintWindow();
  PaintControls(nullptr);
  ValidateRect(handle_, nullptr);
  m.Result = 0;
}

void TWinControl::PaintControls(TControl* first) {
  if (!NativePaint) {
    PaintFigures(first);
    return;
  }
  bool started = first == nullptr;
  // Copy: a Paint may change the list.
  const std::vector<TControl*> list = controls_;
  for (TControl* c : list) {
    if (!started && c != first) continue;
    started = true;
    if (c->Visible() && std::find(controls_.begin(), controls_.end(), c) != controls_.end()) c->Perform(WM_PAINT, 0, 0);
  }
}

void TWinControl::WMCaptureChanged(TMessage& m) {
  // The capture went to another window: a graphic child loses it too.
  if (static_cast<HWND>(m.LParam) != handle_ && g_captureControl && g_captureControl->Parent() == this)
    g_captureControl = nullptr;
  DefaultHandler(m);
}

void TWinControl::WMContextMenu(TMessage& m) {
  if (m.Result != 0) return;
  // A graphic child under the pointer gets the first say, unless it already
  // had the release that caused this.
  if (m.LParam != -1 && !g_rightUpTakenByChild) {
    const TPoint local = ScreenToClient(LParamToPoint(m.LParam));
    if (TControl* c = ControlAtPos(local, false)) {
      m.Result = c->Perform(WM_CONTEXTMENU, m.WParam, m.LParam);
      if (m.Result != 0) return;
    }
  }
  TControl::WMContextMenu(m);
}

namespace {
// A window being shown is painted whole, with every windowed control in it:
// what it painted while hidden left out the figures that draw only when shown.
void InvalidateShownTree(TWinControl* w) {
  if (!w->Visible()) return;
  w->Invalidate();
  for (TWinControl* child : std::vector<TWinControl*>(w->WinControls())) InvalidateShownTree(child);
}
}  // namespace

void TWinControl::CMVisibleChanged(TMessage& m) {
  if (!visible_ && parent_) RemoveFocus();
  TControl::CMVisibleChanged(m);
  if (visible_ && parent_) InvalidateShownTree(this);
}

void TWinControl::CMEnabledChanged(TMessage& m) {
  if (!enabled_ && parent_) RemoveFocus();
  TControl::CMEnabledChanged(m);
}

// ---- TScrollingWinControl ----------------------------------------------------

int TControlScrollBar::Range() const {
  if (range_ > 0 || !owner_->AutoScroll) return range_;
  // The far edge of the children, in unscrolled coordinates.
  int far = 0;
  for (int i = 0; i < owner_->ControlCount(); ++i) {
    const TControl* c = owner_->Controls(i);
    if (!c->Visible()) continue;
    // An aligned control follows the client area along its aligned axis, so
    // it never needs a bar there: only free controls, and those stacked
    // along the scrolled axis, count.
    if (horizontal_ ? c->Align != alNone && c->Align != alLeft : c->Align != alNone && c->Align != alTop) continue;
    far = std::max(far, horizontal_ ? c->Left() + c->Width() : c->Top() + c->Height());
  }
  return far + pos_;
}

void TControlScrollBar::SetRange(int r) {
  range_ = std::max(0, r);
  SetPosition(pos_);
}

void TControlScrollBar::SetPosition(int p) {
  const int extent = horizontal_ ? owner_->ClientWidth() : owner_->ClientHeight();
  p = std::clamp(p, 0, std::max(0, Range() - extent));
  const int delta = pos_ - p;
  if (!delta) return;
  pos_ = p;
  owner_->ScrollBy(horizontal_ ? delta : 0, horizontal_ ? 0 : delta);
}

void TScrollingWinControl::ScrollBy(int dx, int dy) {
  if (!dx && !dy) return;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
  }
  Invalidate();
}

void TScrollingWinControl::ScrollInView(TControl* c) {
  if (!c || c->Parent() != this) return;
  if (c->Left() < 0)
    HorzScrollBar.SetPosition(HorzScrollBar.Position() + c->Left());
  else if (c->Left() + c->Width() > ClientWidth())
    HorzScrollBar.SetPosition(HorzScrollBar.Position() + c->Left() + c->Width() - ClientWidth());
  if (c->Top() < 0)
    VertScrollBar.SetPosition(VertScrollBar.Position() + c->Top());
  else if (c->Top() + c->Height() > ClientHeight())
    VertScrollBar.SetPosition(VertScrollBar.Position() + c->Top() + c->Height() - ClientHeight());
}

void TScrollingWinControl::Dispatch(TMessage& m) {
  if (m.Msg == WM_HSCROLL && m.LParam == 0) {
    WMScroll(HorzScrollBar, m);
  } else if (m.Msg == WM_VSCROLL && m.LParam == 0) {
    WMScroll(VertScrollBar, m);
  } else {
    TWinControl::Dispatch(m);
    // Made larger, the content scrolls back as far as the new size lets it:
    // a bar that went away leaves no offset behind that nothing can undo.
    if (m.Msg == WM_SIZE) {
      HorzScrollBar.SetPosition(HorzScrollBar.Position());
      VertScrollBar.SetPosition(VertScrollBar.Position());
    }
  }
}

void TScrollingWinControl::WMScroll(TControlScrollBar& bar, TMessage& m) {
  const int page = std::max(1, (&bar == &HorzScrollBar ? ClientWidth() : ClientHeight()) * 9 / 10);
  switch (LOWORD(m.WParam)) {
    case SB_LINEUP: bar.SetPosition(bar.Position() - bar.Increment); break;
    case SB_LINEDOWN: bar.SetPosition(bar.Position() + bar.Increment); break;
    case SB_PAGEUP: bar.SetPosition(bar.Position() - page); break;
    case SB_PAGEDOWN: bar.SetPosition(bar.Position() + page); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: bar.SetPosition(static_cast<int16_t>(HIWORD(m.WParam))); break;
    case SB_TOP: bar.SetPosition(0); break;
    case SB_BOTTOM: bar.SetPosition(bar.Range()); break;
    default: break;
  }
  m.Result = 0;
}

// ---- drag and drop ------------------------------------------------------------

namespace {

TControl* DragTargetAt(TPoint screen) {
  // The front-most visible form under the point, then its control there.
  return Screen ? Screen->ControlAtPoint(screen, false) : nullptr;
}

void SendDragOver(TControl* target, TPoint screen, TDragState state) {
  const TPoint local = target->ScreenToClient(screen);
  bool accept = false;
  target->DragOver(g_drag.source, local.x, local.y, state, accept);
  if (state != dsDragLeave) g_drag.accepted = accept;
}

void DragTo(TPoint screen) {
  g_drag.last = screen;
  if (!g_drag.started) {
    if (std::abs(screen.x - g_drag.start.x) < g_drag.threshold && std::abs(screen.y - g_drag.start.y) < g_drag.threshold &&
        g_drag.threshold > 0)
      return;
    g_drag.started = true;
    g_drag.source->DoStartDrag();
    if (!g_drag.source) return;  // ended from the start handler
  }
  TControl* target = DragTargetAt(screen);
  if (target != g_drag.target) {
    if (g_drag.target) SendDragOver(g_drag.target, screen, dsDragLeave);
    g_drag.target = target;
    g_drag.accepted = false;
    if (target) SendDragOver(target, screen, dsDragEnter);
  } else if (target) {
    SendDragOver(target, screen, dsDragMove);
  }
}

// WndProc after the drag's share of the input.
void PlainWndProc(TControl& c, TMessage& m) {
  if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST) {
    if (!(c.ControlStyle & csDoubleClicks) &&
        (m.Msg == WM_LBUTTONDBLCLK || m.Msg == WM_RBUTTONDBLCLK || m.Msg == WM_MBUTTONDBLCLK))
      m.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
    if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) c.ControlState |= csLButtonDown;
    if (m.Msg == WM_LBUTTONUP) c.ControlState &= ~csLButtonDown;
  }
  c.Dispatch(m);
}

void DragDone(bool drop) {
  if (!g_drag.source) return;
  const DragState d = g_drag;
  g_drag = DragState{};
  if (GetCaptureControl() == d.source) SetCaptureControl(nullptr);
  TControl* target = nullptr;
  int x = 0, y = 0;
  if (d.started && d.target) {
    const TPoint local = d.target->ScreenToClient(d.last);
    x = local.x;
    y = local.y;
    if (drop && d.accepted) {
      target = d.target;
      target->DragDrop(d.source, x, y);
    } else {
      bool ignored = false;
      d.target->DragOver(d.source, x, y, dsDragLeave, ignored);
    }
  }
  // A drag that never began (let go before the pointer moved) ends too: the
  // source hears of it with no target, as of one dropped nowhere.
  d.source->DoEndDrag(target, x, y);
}

}  // namespace

// ---- free functions ---------------------------------------------------------

TCursor kov::DragCursorShown() {
  if (!g_drag.source || !g_drag.started) return crDefault;
  return g_drag.accepted ? g_drag.source->DragCursor : crNoDrop;
}

TCustomForm* GetParentForm(const TControl* c) {
  const TControl* top = c;
  while (top && top->Parent()) top = top->Parent();
  return const_cast<TCustomForm*>(dynamic_cast<const TCustomForm*>(top));
}

void kov::SetPopupMenuHandler(kov::PopupMenuHandler h) { g_popupHandler = h; }
void kov::SetWindowMessageHook(kov::WindowMessageHook h) { g_messageHook = h; }

TWinControl* FindControl(HWND h) { return dynamic_cast<TWinControl*>(WindowTarget(h)); }

TControl* GetCaptureControl() {
  TWinControl* w = FindControl(GetCapture());
  if (!w) return nullptr;
  if (g_captureControl && g_captureControl->Parent() == w) return g_captureControl;
  return w;
}

void SetCaptureControl(TControl* c) {
  if (!c) {
    g_captureControl = nullptr;
    ReleaseCapture();
    return;
  }
  TControl* graphic = nullptr;
  HWND target = 0;
  if (auto* w = c->AsWinControl()) {
    target = w->Handle();
  } else {
    if (!c->Parent()) {
      SetCaptureControl(nullptr);
      return;
    }
    graphic = c;
    target = c->Parent()->Handle();
  }
  g_captureControl = nullptr;
  SetCapture(target);
  g_captureControl = graphic;
}

bool kov::ShowAsPopup(TWinControl* c, bool visible, bool grab) {
  return c && ShowPopupWindow(c->Handle(), c->BoundsRect(), visible, grab);
}
