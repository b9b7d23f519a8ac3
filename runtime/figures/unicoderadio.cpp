/*
 * Draws a radio button's circle and the first line of its caption itself, and keeps at most one
 * button of a group checked. Checking goes through SetChecked, which unchecks the rest via
 * TurnOthersOff and then fires the inherited click unless ClicksDisabled is set. TurnOthersOff
 * clears the linked group chain first, and falls back to the parent's radio children only in some
 * cases. Arrow keys step through the focusable members returned by Group() as a ring, moving the
 * focus and the check together. PaintWindow and CaptionRect both use FirstLine, so the focus
 * rectangle matches the drawn text.
 */
#include "runtime/figures/unicoderadio.h"

#include <algorithm>

#include "platform/draw/canvas.h"

TUnicodeRadioButton::TUnicodeRadioButton(TComponent* owner) : TButtonControl(owner) {
  SetBounds(0, 0, 113, 17);
  TabStop = false;
}

void TUnicodeRadioButton::SetChecked(bool on) {
  // Returning on no change keeps a repeated check from firing Click a second time.
  if (on == checked_) return;
  checked_ = on;
  // Only the checked button is a Tab stop, so Tab enters the group at its checked member.
  TabStop = on;
  Invalidate();
  if (!on) return;
  TurnOthersOff();
  if (!ClicksDisabled) TButtonControl::Click();
}

void TUnicodeRadioButton::TurnOthersOff() {
  TControl* first = this;
  while (first->GroupPrev) first = first->GroupPrev;
  bool cleared = false;
  for (TControl* c = first; c; c = c->GroupNext) {
    if (c == this) continue;
    if (auto* r = dynamic_cast<TUnicodeRadioButton*>(c)) {
      r->SetChecked(false);
      cleared = true;
    }
  }
  // The parent's radio children are cleared only when this button heads its chain and the chain
  // held no other radio button to clear.
  if (GroupPrev || cleared || !parent_) return;
  for (TWinControl* sib : parent_->WinControls())
    if (auto* r = dynamic_cast<TUnicodeRadioButton*>(sib); r && r != this) r->SetChecked(false);
}

std::vector<TUnicodeRadioButton*> TUnicodeRadioButton::Group() {
  std::vector<TUnicodeRadioButton*> group;
  if (GroupPrev || GroupNext) {
    TControl* first = this;
    while (first->GroupPrev) first = first->GroupPrev;
    for (TControl* c = first; c; c = c->GroupNext)
      if (auto* r = dynamic_cast<TUnicodeRadioButton*>(c)) group.push_back(r);
  } else if (parent_) {
    for (TWinControl* sib : parent_->WinControls())
      if (auto* r = dynamic_cast<TUnicodeRadioButton*>(sib)) group.push_back(r);
  }
  return group;
}

void TUnicodeRadioButton::KeyDown(WORD& key, TShiftState s) {
  TButtonControl::KeyDown(key, s);
  if (key != VK_UP && key != VK_DOWN && key != VK_LEFT && key != VK_RIGHT) return;
  std::vector<TUnicodeRadioButton*> group;
  for (TUnicodeRadioButton* r : Group())
    if (r == this || r->CanFocus()) group.push_back(r);
  const auto at = std::find(group.begin(), group.end(), this);
  // A group of one has nowhere to move, so the key is left for others.
  if (at == group.end() || group.size() < 2) return;
  const int n = static_cast<int>(group.size());
  const int step = key == VK_DOWN || key == VK_RIGHT ? 1 : -1;
  // Adding n keeps the index non-negative: with 3 members, index 0 and step -1, (0 - 1 + 3) % 3 =
  // 2, the last member.
  TUnicodeRadioButton* next = group[static_cast<size_t>(((at - group.begin()) + step + n) % n)];
  key = 0;
  next->SetFocus();
  next->SetChecked(true);
}

void TUnicodeRadioButton::SetAlignment(TLeftRight a) {
  if (a == alignment_) return;
  alignment_ = a;
  // Only the count changes here; the window is just repainted.
  ++recreations_;
  Invalidate();
}

void TUnicodeRadioButton::Click() { SetChecked(true); }

void TUnicodeRadioButton::Dispatch(TMessage& m) {
  if (m.Msg == WM_GETDLGCODE) {
    m.Result = DLGC_WANTARROWS;
    return;
  }
  if (m.Msg == CM_DIALOGCHAR) {
    // The caption's accelerator focuses the button.
    const std::u16string& t = Caption();
    const size_t amp = t.find(u'&');
    if (amp != std::u16string::npos && amp + 1 < t.size() && CanFocus()) {
      char16_t a = t[amp + 1], k = static_cast<char16_t>(m.WParam);
      // Only ASCII letters are folded: subtracting 32 maps 'a'..'z' onto 'A'..'Z'.
      if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
      if (k >= u'a' && k <= u'z') k = static_cast<char16_t>(k - 32);
      if (a == k) {
        SetFocus();
        m.Result = 1;
        return;
      }
    }
  }
  TButtonControl::Dispatch(m);
}

void TUnicodeRadioButton::WMSetFocus(TMessage& m) {
  TButtonControl::WMSetFocus(m);
  Invalidate();
}

std::u16string TUnicodeRadioButton::FirstLine() const {
  const std::u16string& t = Caption();
  size_t n = 0;
  while (n < t.size() && t[n] != 0 && t[n] != u'\n' && t[n] != u'\r') ++n;
  return t.substr(0, n);
}

TRect TUnicodeRadioButton::CaptionRect(TCanvas& c) const {
  const TSize ext = c.TextExtent(FirstLine());
  // With lrRightJustify the circle sits at x 1, so the text starts at 18, past the 12-pixel circle
  // and a gap.
  const int left = alignment_ == lrRightJustify ? 18 : 0;
  const int top = (Height() - ext.cy) / 2;
  // For a 40x13 text in a 17-pixel-high button, top is 2 and the rectangle is {18, 2, 62, 15}; the
  // 4 extra pixels give the focus rectangle room.
  return TRect{left, top, left + ext.cx + 4, top + ext.cy};
}

void TUnicodeRadioButton::PaintWindow() {
  TCanvas* c = Canvas();
  if (!c) return;
  // The circle: 12 pixels across, at the left (or right) edge, centred.
  c->Brush.Style = bsSolid;
  c->Brush.Color = Color;
  c->FillRect(ClientRect());
  // In the default 113x17 bounds, a left-justified button puts the circle at x 100 and y 2.
  const int d = 12, x = alignment_ == lrRightJustify ? 1 : Width() - d - 1, y = (Height() - d) / 2;
  c->Pen.Color = clBtnShadow;
  c->Pen.Width = 1;
  c->Brush.Color = Enabled() ? clWindow : clBtnFace;
  c->Ellipse(x, y, x + d, y + d);
  if (checked_) {
    c->Brush.Color = clWindowText;
    c->Pen.Color = clWindowText;
    // Insetting by 4 on each side leaves a 4-pixel dot centred in the circle.
    c->Ellipse(x + 4, y + 4, x + d - 4, y + d - 4);
  }
  const std::u16string line = FirstLine();
  if (line.empty()) return;
  c->Font = Font;
  TRect r = CaptionRect(*c);
  c->Brush.Style = bsClear;
  if (!Enabled()) {
    c->Font.Color = clBtnHighlight;
    // The shadow pass below is drawn into the same rectangle.
    c->DrawText(line, r, DT_WORDBREAK);
    c->Font.Color = clBtnShadow;
    c->DrawText(line, r, DT_WORDBREAK);
  } else {
    c->DrawText(line, r, DT_WORDBREAK);
  }
  if (Focused()) {
    c->Brush.Style = bsSolid;
    c->Brush.Color = Color;
    // The rectangle is recomputed with the caption font now on the canvas.
    c->DrawFocusRect(CaptionRect(*c));
  }
  c->Brush.Style = bsSolid;
}
