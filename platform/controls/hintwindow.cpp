#include "platform/controls/hintwindow.h"

#include <algorithm>

#include "platform/controls/ctrlpaint.h"
#include "platform/controls/forms.h"
#include "platform/events/backend.h"

namespace {
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kHideTimer = 2;

// The control whose hint is waiting or showing.
TControl* g_hintControl = nullptr;
// The text last shown for it, and whether the show timer runs.
WideString g_shownText;
bool g_waiting = false;

std::vector<WideString> HintLines(const WideString& text) {
  std::vector<WideString> out(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' || text[i] == u'\n') {
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      out.emplace_back();
    } else {
      out.back() += text[i];
    }
  }
  return out;
}

bool HintsOn(const TControl* c) {
  TApplication* app = Application ? Application : kov::DefaultApplication();
  return c && app->ShowHint && c->ShowHint && !kov::ShortHint(c->Hint).empty();
}
}  // namespace

THintWindow::THintWindow(TComponent* owner) : TWinControl(owner) {
  visible_ = false;
  Color = clInfoBk;
  Font.Color = clInfoText;
}

TRect THintWindow::CalcHintRect(int maxWidth, const WideString& hint) {
  TCanvas& c = kov::MeasureCanvas(Font);
  int w = 0, h = 0;
  for (const WideString& line : HintLines(hint)) {
    const TSize s = c.TextExtent(line);
    w = std::max(w, s.cx);
    h += s.cy;
  }
  return TRect{0, 0, std::min(w + 6, std::max(maxWidth, 8)), h + 4};
}

void THintWindow::ActivateHint(TRect rect, const WideString& hint) {
  SetText(hint);
  SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
  SetVisible(true);
  // On a display the hint is a window of its own, over whatever lies there.
  kov::ShowAsPopup(this, true, false);
  Invalidate();
}

void THintWindow::ReleaseHint() {
  SetVisible(false);
  kov::ShowAsPopup(this, false, false);
}

THintWindow::~THintWindow() { ForgetPopupWindow(Handle()); }

void THintWindow::PaintWindow() {
  TCanvas* c = Canvas();
  if (!c) return;
  TRect r = ClientRect();
  c->Brush.Color = Color;
  c->Brush.Style = bsSolid;
  c->FillRect(r);
  c->Brush.Color = clBlack;
  c->FrameRect(r);
  c->Font = Font;
  c->Brush.Style = bsClear;
  int y = 2;
  for (const WideString& line : HintLines(text_)) {
    c->TextOut(3, y, line);
    y += c->TextExtent(line).cy;
  }
}

void THintWindow::Dispatch(TMessage& m) {
  if (m.Msg == WM_TIMER) {
    KillTimer(Handle(), m.WParam);
    if (m.WParam == kShowTimer) g_waiting = false;
    TApplication* app = Application ? Application : kov::DefaultApplication();
    if (m.WParam == kHideTimer) {
      ReleaseHint();
    } else if (m.WParam == kShowTimer && g_hintControl && app->MouseControl() == g_hintControl &&
               HintsOn(g_hintControl)) {
      // Below the pointer, kept on the monitor.
      TPoint p;
      GetCursorPos(&p);
      const WideString text = kov::ShortHint(g_hintControl->Hint);
      TScreen* screen = Screen ? Screen : kov::DefaultScreen();
      TRect r = CalcHintRect(screen->Width(), text);
      int x = std::clamp(p.x, 0, std::max(0, screen->Width() - r.Width()));
      int y = p.y + 20;
      if (y + r.Height() > screen->Height()) y = std::max(0, p.y - r.Height() - 4);
      ActivateHint(TRect{x, y, x + r.Width(), y + r.Height()}, text);
      g_shownText = text;
      SetTimer(Handle(), kHideTimer, static_cast<UINT>(kov::HintTiming().HidePause), nullptr);
    } else if (m.WParam == kShowTimer && g_hintControl && app->MouseControl() == g_hintControl &&
               g_hintControl->ShowHint && app->ShowHint) {
      // No text yet (the program sets it in a later cycle): looked at again.
      SetTimer(Handle(), kShowTimer, static_cast<UINT>(std::max(kov::HintTiming().ShortPause, 1)), nullptr);
      g_waiting = true;
    }
    m.Result = 0;
    return;
  }
  TWinControl::Dispatch(m);
}

namespace kov {

HintTimes& HintTiming() {
  static HintTimes t;
  return t;
}

THintWindow* HintWindow() {
  // Lives as long as the program: the idle step may reach it at any time.
  static THintWindow* w = new THintWindow(nullptr);
  return w;
}

WideString ShortHint(const WideString& hint) {
  const auto bar = hint.find(u'|');
  return bar == WideString::npos ? hint : hint.substr(0, bar);
}

void TrackHint(TControl* underMouse) {
  THintWindow* w = HintWindow();
  const bool wasShowing = w->Active();
  // On the same control a shown hint stays, unless the control changed its
  // text meanwhile (a grid's cells under the pointer): the new one follows,
  // also after the last one went with the hide pause.
  if (underMouse && underMouse == g_hintControl) {
    const WideString text = ShortHint(underMouse->Hint);
    if (wasShowing ? text == w->Caption() : g_waiting || text.empty() || text == g_shownText) return;
  } else if (underMouse == g_hintControl) {
    return;
  } else {
    g_shownText.clear();
  }
  KillTimer(w->Handle(), kShowTimer);
  KillTimer(w->Handle(), kHideTimer);
  g_waiting = false;
  w->ReleaseHint();
  g_hintControl = underMouse;
  // The text is read when the pause is over: a control that sets its hint
  // by where the pointer is (a grid's cells) has it by then.
  TApplication* app = Application ? Application : kov::DefaultApplication();
  if (!underMouse || !underMouse->ShowHint || !app->ShowHint) return;
  // Moving on from a shown hint, the next one follows quickly.
  const int pause = wasShowing ? HintTiming().ShortPause : HintTiming().Pause;
  SetTimer(w->Handle(), kShowTimer, static_cast<UINT>(std::max(pause, 1)), nullptr);
  g_waiting = true;
}

void HideHint() {
  THintWindow* w = HintWindow();
  KillTimer(w->Handle(), kShowTimer);
  KillTimer(w->Handle(), kHideTimer);
  g_waiting = false;
  w->ReleaseHint();
  g_hintControl = nullptr;
  g_shownText.clear();
}

void ForgetHintControl(TControl* c) {
  if (c && c == g_hintControl) HideHint();
}

}  // namespace kov
