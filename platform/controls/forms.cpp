/*
 * Implements forms, the application loop and the screen registry. TScreen keeps forms in creation
 * order and in a z-order list with the front-most first, which showing, activating and raising
 * reorder. TApplication pumps messages and follows the control under the pointer for enter, leave
 * and hints. It also routes exceptions to a handler or the host. TCustomForm shows, hides and
 * closes itself and tracks its active control. Its modal loop pumps HandleModalMessage until
 * ModalResult is set or the form is hidden. The backend is told of each window's creation, move,
 * show, state and destruction. ControlDestroyed clears a dying control from the application, the
 * screen and every form.
 */
#include "platform/controls/forms.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "platform/events/backend.h"
#include "platform/controls/ctrlpaint.h"
#include "platform/controls/figurehost.h"
#include "platform/controls/hintwindow.h"
#include "platform/controls/menus.h"
#include "platform/controls/stdctrls.h"
#include "platform/system/encoding.h"
#include "platform/system/hostreport.h"

namespace {

// Falls back to the default instances while the globals are null.
TScreen* Scr() { return Screen ? Screen : kov::DefaultScreen(); }
TApplication* App() { return Application ? Application : kov::DefaultApplication(); }

bool PtIn(const TRect& r, TPoint p) { return p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom; }

WideString LongHint(const WideString& h) {
  const auto bar = h.find(u'|');
  // The text after the first bar, or the whole hint without one: "Save|Saves the file" gives
  // "Saves the file".
  return bar == WideString::npos ? h : h.substr(bar + 1);
}

// Activates the front-most visible, enabled form other than except, or nothing.
void ActivateNextForm(const TCustomForm* except) {
  // ZOrder lists the front-most form first, so the first match is the one on top.
  for (TCustomForm* f : Scr()->ZOrder()) {
    if (f != except && f->Visible() && f->Enabled()) {
      SetActiveWindow(f->Handle());
      return;
    }
  }
  SetActiveWindow(0);
}

}  // namespace

// ---- TCustomForm ------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* owner) : TScrollingWinControl(owner) {
  visible_ = false;
  ControlStyle |= csAcceptsControls;
  // Forms start hidden and are registered with the screen, at the back of the z-order, and with
  // the backend as soon as they are built.
  Scr()->AddForm(this);
  CurrentBackend().WindowCreated(Handle(), BoundsRect());
}

TCustomForm::~TCustomForm() {
  Destroying();
  if (OnDestroy) OnDestroy(this);
  // Checked before hiding, since the form is then no longer a candidate to pass activation from.
  const bool wasActive = GetActiveWindow() == Handle();
  visible_ = false;
  if (wasActive) ActivateNextForm(this);
  activeControl_ = nullptr;
  // Children go while the form is still a form, so its bookkeeping sees them
  // leave. Its own controls go first, last made first: each leaves the end of
  // the form's and its parent's lists, and a form of thousands goes in
  // linear time. A control freed with its parent shortens the list by more.
  for (int i = ComponentCount(); i-- > 0;)
    if (i < ComponentCount())
      if (TControl* c = Components(i)->AsControl()) delete c;
  DestroyChildren();
  activeControl_ = nullptr;
  // Unregistered only after the children are gone, so their own cleanup still finds the form.
  CurrentBackend().WindowDestroyed(Handle());
  Scr()->RemoveForm(this);
  if (App()->MainForm() == this) App()->SetMainForm(nullptr);
  // An empty region drops any shape stored for the handle.
  SetWindowRegion(Handle(), {});
  kov::Host().FormGone(this);
}

void TCustomForm::SetVisible(bool v) {
  if (v == visible_) return;
  if (v) {
    // fsVisible marks the first show, so the centring below runs once; PlaceOnMonitor still runs
    // on every show.
    if (!(FormState & fsVisible)) {
      // Placed once, when first shown.
      FormState |= fsVisible;
      TRect area{};
      TCustomForm* mainForm = App()->MainForm();
      if (Position == poScreenCenter) area = Scr()->PrimaryMonitor().BoundsRect;
      if (Position == poDesktopCenter) area = Scr()->DesktopRect();
      if (Position == poMainFormCenter || Position == poOwnerFormCenter)
        area = mainForm && mainForm != this ? mainForm->BoundsRect() : Scr()->PrimaryMonitor().BoundsRect;
      if (area.Width() > 0)
        SetBounds(area.Left + (area.Width() - width_) / 2, area.Top + (area.Height() - height_) / 2, width_, height_);
    }
    PlaceOnMonitor(this);
    UpdateSizeLimits();
    FormState |= fsShowing;
    DoShow();
    visible_ = true;
    CurrentBackend().WindowShown(Handle(), true);
    Scr()->BringFormToFront(this);
    Perform(CM_VISIBLECHANGED, 1, 0);
    Invalidate();
    FormState &= ~fsShowing;
    // Showing a window activates it.
    if (enabled_ && visible_) ::SetActiveWindow(Handle());
  } else {
    ReleaseMouseFrom();
    DoHide();
    visible_ = false;
    CurrentBackend().WindowShown(Handle(), false);
    Perform(CM_VISIBLECHANGED, 0, 0);
    // Activation moves on only if this form held it.
    if (GetActiveWindow() == Handle()) ActivateNextForm(this);
  }
}

bool TCustomForm::QuerySizeLimits() {
  // A routine that answers the query may resize the form itself.
  if (queryingLimits_ || !Handle()) return false;
  queryingLimits_ = true;
  TMinMaxInfo info{};
  try {
    Perform(WM_GETMINMAXINFO, 0, static_cast<LPARAM>(reinterpret_cast<uintptr_t>(&info)));
  } catch (...) {
    queryingLimits_ = false;
    throw;
  }
  queryingLimits_ = false;
  // Negative limits count as 0; the result is true only when the limits changed, and only then is
  // the backend told.
  const TSize mn{std::max(0, info.MinTrackSize.x), std::max(0, info.MinTrackSize.y)};
  const TSize mx{std::max(0, info.MaxTrackSize.x), std::max(0, info.MaxTrackSize.y)};
  if (mn == minTrack_ && mx == maxTrack_) return false;
  minTrack_ = mn;
  maxTrack_ = mx;
  CurrentBackend().WindowSizeLimits(Handle(), mn, mx);
  return true;
}

void TCustomForm::HoldToSizeLimits(int& w, int& h) const {
  // A max of 0 means no maximum, and a maximum never goes below the minimum; min 200x100, max
  // 150x0 and a 300x50 request give 200x100.
  if (maxTrack_.cx > 0) w = std::min(w, std::max(maxTrack_.cx, minTrack_.cx));
  if (maxTrack_.cy > 0) h = std::min(h, std::max(maxTrack_.cy, minTrack_.cy));
  w = std::max(w, minTrack_.cx);
  h = std::max(h, minTrack_.cy);
}

void TCustomForm::UpdateSizeLimits() {
  QuerySizeLimits();
  int w = width_, h = height_;
  HoldToSizeLimits(w, h);
  if (w != width_ || h != height_) SetBounds(left_, top_, w, h);
}

void TCustomForm::SetBounds(int l, int t, int w, int h) {
  // Limits are queried only when the size changes, so a pure move skips the query.
  if (w != width_ || h != height_) {
    QuerySizeLimits();
    HoldToSizeLimits(w, h);
  }
  const TRect before = BoundsRect();
  TWinControl::SetBounds(l, t, w, h);
  // The backend hears only of bounds that actually changed.
  if (!(BoundsRect() == before)) CurrentBackend().WindowMoved(Handle(), BoundsRect());
}

void TCustomForm::SetText(const WideString& t) {
  // Windows here take UTF-16 titles, so the wide caption is the window's own text.
  WideCaption = t;
  const bool changed = t != text_;
  TWinControl::SetText(t);
  if (changed) CurrentBackend().WindowTextChanged(Handle(), t);
}

void TCustomForm::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  // An inactive form is activated first; WMActivate then hands focus to the active control.
  if (!active_) {
    ::SetActiveWindow(Handle());
  } else if (activeControl_ && activeControl_->CanFocus()) {
    ::SetFocus(activeControl_->Handle());
  } else {
    ::SetFocus(Handle());
  }
}

void TCustomForm::BringToFront() {
  Scr()->BringFormToFront(this);
  CurrentBackend().WindowRaised(Handle());
  if (visible_ && enabled_) ::SetActiveWindow(Handle());
}

namespace {
int ShowStateOf(TWindowState s) {
  return s == wsMinimized ? SW_SHOWMINIMIZED : s == wsMaximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
}
}  // namespace

void TCustomForm::SetWindowState(TWindowState s) {
  if (s == windowState_) return;
  const TWindowState was = windowState_;
  windowState_ = s;
  if (s == wsMaximized) {
    // Normal bounds are saved only when leaving the normal state, so they survive a minimize
    // between.
    if (was == wsNormal) normalBounds_ = BoundsRect();
    // The monitor that holds the middle of the form, the first one else.
    const TPoint middle{Left() + Width() / 2, Top() + Height() / 2};
    const std::vector<TRect> monitors = CurrentBackend().Monitors();
    TRect area = monitors.empty() ? BoundsRect() : monitors.front();
    for (const TRect& m : monitors)
      if (middle.x >= m.Left && middle.x < m.Right && middle.y >= m.Top && middle.y < m.Bottom) area = m;
    SetBounds(area.Left, area.Top, area.Width(), area.Height());
  } else if (s == wsNormal && was == wsMaximized && normalBounds_.Width() > 0) {
    SetBounds(normalBounds_.Left, normalBounds_.Top, normalBounds_.Width(), normalBounds_.Height());
  }
  CurrentBackend().WindowStateChanged(Handle(), ShowStateOf(s));
}

void TCustomForm::WindowStateShown(TWindowState s) {
  // Records a state the window took elsewhere, saving normal bounds, without moving the window.
  if (s == wsMaximized && windowState_ == wsNormal) normalBounds_ = BoundsRect();
  windowState_ = s;
}

void TCustomForm::Show() {
  SetVisible(true);
  BringToFront();
}

void TCustomForm::Hide() { SetVisible(false); }

void TCustomForm::Close() {
  if (FormState & fsModal) {
    // A modal form only gets a result here; its loop runs the close steps.
    ModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone) return;
  // Any action but caNone on the main form ends the application.
  if (App()->MainForm() == this) {
    App()->Terminate();
  } else if (action == caHide) {
    Hide();
  } else if (action == caMinimize) {
    SetWindowState(wsMinimized);
  } else {
    Release();
  }
}

bool TCustomForm::CloseQuery() {
  bool can = true;
  if (OnCloseQuery) OnCloseQuery(this, can);
  return can;
}

void TCustomForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

// Posted, so the caller's stack unwinds before CM_RELEASE deletes the form.
void TCustomForm::Release() { PostMessage(Handle(), CM_RELEASE, 0, 0); }

// Waits for a message only while no result is set and the form is visible.
void TCustomForm::ModalLoopStep() { App()->HandleModalMessage(ModalResult == mrNone && visible_); }

void TCustomForm::CloseModal() {
  TCloseAction action = caNone;
  if (CloseQuery()) {
    action = caHide;
    DoClose(action);
  }
  // A refusal or caNone clears the result so the modal loop goes on; caFree posts the release, and
  // other actions leave the result to end the loop.
  if (action == caNone)
    ModalResult = mrNone;
  else if (action == caFree)
    Release();
}

TModalResult TCustomForm::ShowModal() {
  if (visible_ || !enabled_ || (FormState & fsModal))
    throw EInvalidOperation("Cannot make a visible window modal");
  // A capture held elsewhere is cancelled so no drag runs under the modal form.
  if (const HWND cap = GetCapture()) SendMessage(cap, WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  FormState |= fsModal;
  const HWND self = Handle();
  const HWND previous = GetActiveWindow();
  // The other windows take no input while the modal loop runs. Handles, not
  // pointers: a form may be freed meanwhile.
  std::vector<HWND> disabled;
  for (TCustomForm* f : Scr()->ZOrder())
    if (f != this && f->Visible() && f->Enabled()) disabled.push_back(f->Handle());
  for (HWND h : disabled)
    if (TWinControl* w = FindControl(h)) w->SetEnabled(false);
  auto restore = [&] {
    for (HWND h : disabled)
      if (TWinControl* w = FindControl(h)) w->SetEnabled(true);
    // Activation returns to the window active before, if it still exists.
    if (IsWindow(previous)) SetActiveWindow(previous);
  };

  TModalResult result = mrCancel;
  try {
    ModalResult = mrNone;
    Show();
    for (;;) {
      ModalLoopStep();
      if (!IsWindow(self)) {  // the form was freed inside the loop
        restore();
        return mrCancel;
      }
      // A terminating application ends the modal loop with mrCancel.
      if (App()->Terminated())
        ModalResult = mrCancel;
      else if (ModalResult != mrNone)
        CloseModal();
      if (ModalResult != mrNone || !visible_) break;  // hidden without a result: the loop ends too
    }
    result = ModalResult;
    Hide();
  } catch (...) {
    if (IsWindow(self)) {
      FormState &= ~fsModal;
      Hide();
    }
    restore();
    throw;
  }
  restore();
  FormState &= ~fsModal;
  return result;
}

void TCustomForm::SetActiveControl(TWinControl* c) {
  // Null is allowed; the form itself or a control of another form throws.
  if (c && (static_cast<TControl*>(c) == this || GetParentForm(c) != this))
    throw EInvalidOperation("Cannot focus a control of another form");
  activeControl_ = c;
  if (active_ && c && c->CanFocus()) ::SetFocus(c->Handle());
}

bool TCustomForm::SetFocusedControl(TWinControl* c) {
  // Like SetActiveControl but answers false instead of throwing, and updates the screen's active
  // control.
  if (c && GetParentForm(c) != this) return false;
  activeControl_ = c;
  Scr()->SetActiveControl(c);
  return true;
}

void TCustomForm::FocusControl(TWinControl* c) {
  const bool wasActive = active_;
  SetActiveControl(c);
  if (!wasActive) SetFocus();
}

void TCustomForm::DefocusControl(TWinControl* c) {
  if (!c) return;
  // Cleared when c is the active control or contains it.
  if (activeControl_ && c->ContainsControl(activeControl_)) activeControl_ = nullptr;
  if (Scr()->ActiveControl() && c->ContainsControl(Scr()->ActiveControl())) Scr()->SetActiveControl(nullptr);
}

TWinControl* TCustomForm::FindNextControl(TWinControl* current, bool forward, bool checkTabStop) const {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  const auto n = static_cast<int>(list.size());
  int start = -1;
  for (int i = 0; i < n; ++i)
    if (list[static_cast<size_t>(i)] == current) start = i;
  // When current is not in the list, forward starts past the end and reaches index 0 first;
  // backward starts at 0 and reaches n-1 first.
  if (start < 0) start = forward ? n - 1 : 0;
  for (int step = 1; step <= n; ++step) {
    // Wraps both ways: with n = 4 and current at 3, forward checks 2 steps as 0, 1, 2 and skips 3
    // itself; nullptr when nothing qualifies.
    const int i = ((forward ? start + step : start - step) % n + n) % n;
    TWinControl* c = list[static_cast<size_t>(i)];
    if (c == current) continue;
    if (c->CanFocus() && (!checkTabStop || c->TabStop)) return c;
  }
  return nullptr;
}

void TCustomForm::SelectNext(TWinControl* current, bool forward, bool checkTabStop) {
  TWinControl* c = FindNextControl(current, forward, checkTabStop);
  if (!c) return;
  c->SetFocus();
  // As the dialog keys do on the platform: an edit reached so shows its whole
  // text selected, and typing replaces it.
  if (auto* edit = dynamic_cast<TCustomEdit*>(c)) edit->SelectAll();
}

void TCustomForm::SetMenu(TMainMenu* m) {
  if (m == menu_) return;
  // The notification for the old menu is dropped and any bar deleted before the new menu is taken.
  if (menu_) RemoveFreeNotification(menu_);
  delete MenuBarOf(this);
  menu_ = m;
  if (!m) return;
  // Asks to be told when the menu is freed, so Notification can clear it and delete the bar.
  FreeNotification(m);
  // The menu shows as a bar along the top, above the figures.
  (new TMenuBar(this, m))->BringToFront();
}

void TCustomForm::Notification(TComponent* c, TOperation op) {
  TScrollingWinControl::Notification(c, op);
  if (op == opRemove && c == menu_) {
    menu_ = nullptr;
    delete MenuBarOf(this);
  }
}

bool TCustomForm::IsShortCut(WORD key, TShiftState shift) {
  if (menu_ && menu_->IsShortCut(key, shift)) return true;
  TMenuBar* bar = MenuBarOf(this);
  return bar && bar->KeyOpens(key, shift);
}

void TCustomForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_COMMAND:
      // A menu command (no control in the long parameter, notification 0).
      if (m.LParam == 0 && HIWORD(m.WParam) == 0 && menu_ && menu_->DispatchCommand(LOWORD(m.WParam))) {
        m.Result = 0;
        break;
      }
      TScrollingWinControl::Dispatch(m);
      break;
    case WM_ACTIVATE: WMActivate(m); break;
    case WM_CLOSE: WMClose(m); break;
    case WM_ERASEBKGND: WMEraseBkgnd(m); break;
    case WM_DEVICECHANGE: WMDeviceChange(m); break;
    case CM_RELEASE: delete this; break;  // nothing of the form is touched afterwards
    default: TScrollingWinControl::Dispatch(m);
  }
}

void TCustomForm::WMActivate(TMessage& m) {
  m.Result = 0;
  if (LOWORD(m.WParam) != WA_INACTIVE) {
    active_ = true;
    FormState |= fsActivated;
    Scr()->SetActiveForm(this);
    Scr()->BringFormToFront(this);
    Activate();
    // Focus goes to the active control if it can take it, else to the form unless the form or one
    // of its children already has it.
    if (activeControl_ && activeControl_->CanFocus())
      ::SetFocus(activeControl_->Handle());
    else if (GetFocus() != Handle() && !IsChild(Handle(), GetFocus()))
      ::SetFocus(Handle());
  } else {
    active_ = false;
    // Deactivate is skipped while the form is being destroyed.
    if (!(ComponentState & csDestroying)) Deactivate();
    if (Scr()->ActiveForm() == this) Scr()->SetActiveForm(nullptr);
  }
}

void TCustomForm::WMClose(TMessage& m) {
  Close();
  m.Result = 0;
}

void TCustomForm::WMSetFocus(TMessage& m) {
  // The form passes the focus on to its active control.
  if (activeControl_ && activeControl_->CanFocus() && activeControl_->Handle() != Handle()) {
    ::SetFocus(activeControl_->Handle());
    return;
  }
  TWinControl::WMSetFocus(m);
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}
void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}
void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}
void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

// ---- TApplication -----------------------------------------------------------

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}
TApplication::~TApplication() = default;

void TApplication::Run() {
  // Cleared even when there is no main form, in which case Run returns at once.
  NotYetRunning = 0;
  if (!mainForm_) return;
  running_ = true;
  if (ShowMainForm && mainForm_->WindowState() != wsMinimized) mainForm_->Show();
  while (!terminated_) {
    try {
      // An exception from one message goes to HandleException and the loop goes on.
      HandleMessage();
    } catch (...) {
      HandleException(this);
    }
  }
  kov::WriteFormSnapshots();  // the last state, whatever the gap
  running_ = false;
}

void TApplication::Terminate() {
  // Any procedure answering false vetoes the quit; terminated_ is set only when WM_QUIT is
  // dequeued.
  if (CallTerminateProcs()) PostQuitMessage(0);
}

bool TApplication::CallTerminateProcs() {
  // Copy: a procedure may add another.
  const auto procs = terminateProcs_;
  for (const auto& p : procs)
    if (p && !p()) return false;
  return true;
}

bool TApplication::ProcessMessage(MSG& msg) {
  // False only when the queue is empty; WM_QUIT is consumed without dispatch.
  if (!PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return true;
  }
  // The control under the pointer is followed before a press or a move
  // reaches it, not only when the loop idles: a loop kept busy would report
  // a click on a control the pointer has not yet entered. Where the pointer
  // was for that message counts, not where it is by now.
  if (msg.message >= WM_MOUSEFIRST && msg.message < WM_MOUSEWHEEL) DoMouseIdleAt(msg.pt);
  bool handled = false;
  // A handler that sets handled keeps the message from translation and dispatch.
  if (OnMessage) OnMessage(msg, handled);
  if (!handled) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return true;
}

void TApplication::ProcessMessages() {
  MSG m;
  while (ProcessMessage(m)) {
  }
}

void TApplication::HandleMessage() {
  MSG m;
  if (!ProcessMessage(m))
    Idle(true);
  else
    kov::WriteFormSnapshotsWhenDue();
}

void TApplication::HandleModalMessage(bool wait) {
  MSG m;
  if (!ProcessMessage(m))
    Idle(wait);
  else
    kov::WriteFormSnapshotsWhenDue();
}

// True when a message was handled; otherwise idles without waiting and answers false.
bool TApplication::Step() {
  MSG m;
  if (ProcessMessage(m)) return true;
  Idle(false);
  return false;
}

void TApplication::Idle(bool mayWait) {
  // A timer due at every pass idles as often; pictures of every form at each
  // of those would keep a slow build from ever painting.
  kov::WriteFormSnapshotsWhenDue();
  TControl* c = DoMouseIdle();
  if (ShowHint && !mouseControl_) CancelHint();
  // The application hint follows the long part of the hint of the control under the pointer, empty
  // when there is none.
  SetHint(c ? LongHint(c->Hint) : WideString());
  kov::TrackHint(c);
  bool done = true;
  if (OnIdle) {
    try {
      OnIdle(this, done);
    } catch (...) {
      HandleException(this);
    }
  }
  // A handler that leaves done false keeps the loop from waiting, so idling repeats at once.
  if (done && mayWait && !terminated_) WaitMessage();
}

TControl* TApplication::DoMouseIdle() {
  TPoint p;
  GetCursorPos(&p);
  return DoMouseIdleAt(p);
}

TControl* TApplication::DoMouseIdleAt(TPoint p) {
  TControl* target = Scr()->ControlAtPoint(p, true);
  if (target != mouseControl_) {
    TControl* old = mouseControl_;
    mouseControl_ = target;
    // Leave goes out before enter, and mouseControl_ is already the new target during the leave
    // handler.
    if (old) old->Perform(CM_MOUSELEAVE, 0, 0);
    // The leave handler may have destroyed the new target (ControlDestroyed clears it).
    if (mouseControl_ == target && target) target->Perform(CM_MOUSEENTER, 0, 0);
  }
  return mouseControl_;
}

void TApplication::SetHint(const WideString& h) {
  if (h == hint_) return;
  hint_ = h;
  if (OnHint) OnHint(this);
}

void TApplication::CancelHint() {
  ++hintCancels_;
  kov::HideHint();
}

void TApplication::HandleException(TObject* sender) {
  std::string what = "unknown error";
  // Outside a catch there is no current exception and the text stays "unknown error"; exceptions
  // not derived from std::exception also keep it.
  if (auto ep = std::current_exception()) {
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
  }
  lastException_ = what;
  if (OnException) {
    OnException(sender, what);
  } else {
    ReportToHost(what);
  }
}

void TApplication::ControlDestroyed(TControl* c) {
  if (mouseControl_ == c) mouseControl_ = nullptr;
  if (static_cast<TControl*>(mainForm_) == c) mainForm_ = nullptr;
  kov::ForgetHintControl(c);
}

void TApplication::NormalizeTopMosts() {
  // Counted: only the outermost call demotes visible stay-on-top forms and records their handles.
  if (topMostLevel_++ != 0) return;
  normalizedTopMosts_.clear();
  for (TCustomForm* f : Scr()->ZOrder())
    if (f->FormStyle == fsStayOnTop && f->Visible()) {
      f->FormStyle = fsNormal;
      normalizedTopMosts_.push_back(f->Handle());
    }
}

void TApplication::RestoreTopMosts() {
  // Only the call matching the outermost normalize restores; one made at level 0 is ignored.
  if (topMostLevel_ == 0 || --topMostLevel_ != 0) return;
  // Back to front, so the former front-most form ends on top again. Handles:
  // a form may have gone meanwhile.
  for (auto it = normalizedTopMosts_.rbegin(); it != normalizedTopMosts_.rend(); ++it)
    if (auto* f = dynamic_cast<TCustomForm*>(FindControl(*it))) {
      f->FormStyle = fsStayOnTop;
      Scr()->BringFormToFront(f);
      CurrentBackend().WindowRaised(f->Handle());
    }
  normalizedTopMosts_.clear();
}

// ---- TScreen ----------------------------------------------------------------

TCustomForm* TScreen::Forms(int i) const {
  if (i < 0 || i >= FormCount()) return nullptr;
  return forms_[static_cast<size_t>(i)];
}

int TScreen::MonitorCount() const {
  // At least 1 even when the backend lists none, matching the fallback rectangle in Monitors.
  return std::max<int>(1, static_cast<int>(CurrentBackend().Monitors().size()));
}

TMonitor TScreen::Monitors(int i) const {
  const std::vector<TRect> all = CurrentBackend().Monitors();
  TMonitor m;
  if (all.empty()) {
    // With no monitors listed the answer is a 1024x768 rectangle at the origin.
    m.BoundsRect = TRect{0, 0, 1024, 768};
  } else {
    // Out of range gives the primary monitor rather than a fault.
    const size_t n = (i < 0 || static_cast<size_t>(i) >= all.size()) ? 0 : static_cast<size_t>(i);
    m.MonitorNum = static_cast<int>(n);
    m.BoundsRect = all[n];
  }
  m.WorkareaRect = m.BoundsRect;
  m.Primary = m.MonitorNum == 0;
  return m;
}

TRect TScreen::DesktopRect() const {
  TRect r = PrimaryMonitor().BoundsRect;
  // The union of all monitor bounds.
  for (int i = 1; i < MonitorCount(); ++i) {
    const TRect m = Monitors(i).BoundsRect;
    r = TRect{std::min(r.Left, m.Left), std::min(r.Top, m.Top), std::max(r.Right, m.Right),
              std::max(r.Bottom, m.Bottom)};
  }
  return r;
}

int TScreen::PixelsPerInch() const { return CurrentBackend().PixelsPerInch(); }

void TScreen::SetCursor(TCursor c) {
  if (c == cursor_) return;
  cursor_ = c;
  CurrentBackend().CursorChanged();
}

TCustomForm* TScreen::FormAtPoint(TPoint p) const {
  // The first visible form in z-order containing the point, so the one in front.
  for (TCustomForm* f : zorder_)
    if (f->Visible() && PtIn(f->BoundsRect(), p)) return f;
  return nullptr;
}

TControl* TScreen::ControlAtPoint(TPoint p, bool allowDisabled) const {
  TCustomForm* form = FormAtPoint(p);
  if (!form) return nullptr;
  TWinControl* w = form;
  // The child window under the point replaces the form when it maps to a control; the drawn
  // control at the point in its client coordinates wins over it.
  if (const HWND h = form->ChildWindowAt(p))
    if (TWinControl* c = FindControl(h)) w = c;
  TControl* g = w->ControlAtPos(w->ScreenToClient(p), allowDisabled);
  return g ? g : w;
}

void TScreen::AddForm(TCustomForm* f) {
  forms_.push_back(f);
  zorder_.push_back(f);
}

void TScreen::RemoveForm(TCustomForm* f) {
  std::erase(forms_, f);
  std::erase(zorder_, f);
  if (activeForm_ == f) SetActiveForm(nullptr);
  if (activeControl_ && GetParentForm(activeControl_) == f) activeControl_ = nullptr;
}

void TScreen::BringFormToFront(TCustomForm* f) {
  auto it = std::find(zorder_.begin(), zorder_.end(), f);
  // Unknown forms and the form already in front leave the order as it is.
  if (it == zorder_.end() || it == zorder_.begin()) return;
  zorder_.erase(it);
  zorder_.insert(zorder_.begin(), f);
}

void TScreen::SetActiveForm(TCustomForm* f) {
  if (f == activeForm_) return;
  activeForm_ = f;
  // The handler runs only on an actual change.
  if (OnActiveFormChange) OnActiveFormChange(this);
}

void TScreen::SetActiveControl(TWinControl* c) {
  if (c == activeControl_) return;
  activeControl_ = c;
  if (OnActiveControlChange) OnActiveControlChange(this);
}

// ---- globals and hooks ------------------------------------------------------

namespace kov {

TApplication* DefaultApplication() {
  // Made once on first use and never deleted.
  static TApplication* a = new TApplication(nullptr);
  return a;
}

TScreen* DefaultScreen() {
  static TScreen* s = new TScreen(nullptr);
  return s;
}

void ControlDestroyed(TControl* c) {
  App()->ControlDestroyed(c);
  TScreen* s = Scr();
  if (s->ActiveControl() && static_cast<TControl*>(s->ActiveControl()) == c) s->SetActiveControl(nullptr);
  for (int i = 0; i < s->FormCount(); ++i) {
    TCustomForm* f = s->Forms(i);
    // Only the form whose active control this is gets it cleared.
    if (f->ActiveControl() && static_cast<TControl*>(f->ActiveControl()) == c) f->DefocusControl(f->ActiveControl());
  }
}

void HandleControlException(TObject* sender) { App()->HandleException(sender); }

}  // namespace kov

// Start as the default instances; App() and Scr() fall back to them if these are set to null.
TApplication* Application = kov::DefaultApplication();
TScreen* Screen = kov::DefaultScreen();
