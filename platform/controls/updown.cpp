/*
 * Steps a clamped position on a click on either half or an arrow key. When attached to a partner
 * control, it sits inside the partner's old bounds and writes each new position into the partner
 * as decimal text. The partner is watched through free notification so that a destroyed one is
 * forgotten. Min and Max may be set in either order; Low and High give the real bounds for
 * clamping and wrapping.
 */
#include "platform/controls/updown.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/draw/canvas.h"
#include "platform/controls/ctrlpaint.h"

TUpDown::TUpDown(TComponent* owner) : TWinControl(owner) { SetBounds(Left(), Top(), 17, 25); }

TUpDown::~TUpDown() {
  // Unregisters from the partner so it cannot notify a destroyed control.
  if (associate_) RemoveFreeNotification(associate_);
}

void TUpDown::SetOrientation(TUDOrientation o) {
  orientation_ = o;
  Invalidate();
}

void TUpDown::SetAlignButton(TUDAlignButton a) {
  if (a == align_) return;
  align_ = a;
  if (!associate_) return;
  // The partner keeps its shrunk width and moves to the other side.
  const int w = Width();
  const TRect pr = associate_->BoundsRect();
  if (align_ == udLeft) {
    associate_->SetBounds(pr.Left + w, pr.Top, pr.Width(), pr.Height());
    SetBounds(pr.Left, pr.Top, w, pr.Height());
  } else {
    associate_->SetBounds(pr.Left - w, pr.Top, pr.Width(), pr.Height());
    SetBounds(pr.Left - w + pr.Width(), pr.Top, w, pr.Height());
  }
}

void TUpDown::SetAssociate(TWinControl* c) {
  // Attaching itself or the current partner does nothing. A dropped partner is not widened back.
  if (c == associate_ || c == this) return;
  if (associate_) RemoveFreeNotification(associate_);
  associate_ = c;
  if (!associate_) return;
  FreeNotification(associate_);
  PlaceBesideAssociate();
}

void TUpDown::PlaceBesideAssociate() {
  // Shares the partner's parent so that both sets of bounds are in the same coordinates.
  if (associate_->Parent() != Parent()) SetParent(associate_->Parent());
  const TRect pr = associate_->BoundsRect();
  // Capped at the partner's width so the partner's width does not go below zero. Example: a
  // partner at x 100 with width 121 and a 17-wide control, udRight: the control goes to x 204 and
  // the partner shrinks to 104.
  const int w = std::min(Width(), pr.Width());
  if (align_ == udLeft) {
    SetBounds(pr.Left, pr.Top, w, pr.Height());
    associate_->SetBounds(pr.Left + w, pr.Top, pr.Width() - w, pr.Height());
  } else {
    SetBounds(pr.Right - w, pr.Top, w, pr.Height());
    associate_->SetBounds(pr.Left, pr.Top, pr.Width() - w, pr.Height());
  }
}

void TUpDown::Notification(TComponent* c, TOperation op) {
  TWinControl::Notification(c, op);
  if (op == opRemove && c == associate_) associate_ = nullptr;
}

void TUpDown::SetMin(int v) {
  min_ = v;
  // Re-clamps the position into the new range, which may fire OnChange and rewrite the partner's
  // text.
  SetPosition(position_);
}

void TUpDown::SetMax(int v) {
  max_ = v;
  SetPosition(position_);
}

void TUpDown::SetPosition(int p) {
  p = std::clamp(p, Low(), High());
  // An unchanged position writes no text and fires no OnChange.
  if (p == position_) return;
  position_ = p;
  if (associate_) {
    std::u16string text;
    // The digits and minus sign from to_string are ASCII, so each widens to char16_t unchanged.
    for (char ch : std::to_string(p)) text += static_cast<char16_t>(ch);
    associate_->SetText(text);
  }
  if (OnChange) OnChange(this);
}

void TUpDown::Step(bool up) {
  // Sums in 64 bits so position plus increment cannot overflow int before the range check.
  const int64_t next = int64_t(position_) + (up ? increment_ : -int64_t(increment_));
  // Wrapping lands exactly on the other end, not on the overshoot: with 0..10, position 9 and
  // Increment 5, a step up gives 0.
  if (Wrap && next > High()) {
    SetPosition(Low());
  } else if (Wrap && next < Low()) {
    SetPosition(High());
  } else {
    SetPosition(static_cast<int>(std::clamp<int64_t>(next, Low(), High())));
  }
}

void TUpDown::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS; return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Vertical: the upper half steps up. Horizontal: the right half does.
      const bool up = orientation_ == udVertical ? m.YPos() < Height() / 2 : m.XPos() >= Width() / 2;
      // pressed_ keeps that half drawn sunken until the button is released or the mode is
      // cancelled; each press steps once.
      pressed_ = up ? 1 : -1;
      Invalidate();
      Step(up);
      break;
    }
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
      pressed_ = 0;
      Invalidate();
      break;
    default: break;
  }
  TWinControl::Dispatch(m);
}

void TUpDown::KeyDown(WORD& key, TShiftState s) {
  TWinControl::KeyDown(key, s);
  switch (key) {
    case VK_UP:
    case VK_RIGHT: Step(true); break;
    case VK_DOWN:
    case VK_LEFT: Step(false); break;
    default: return;
  }
  key = 0;
}

void TUpDown::PaintWindow() {
  TCanvas* c = Canvas();
  if (!c) return;
  const TRect r = ClientRect();
  const bool vertical = orientation_ == udVertical;
  const TRect first = vertical ? TRect{r.Left, r.Top, r.Right, r.Top + r.Height() / 2}
                               : TRect{r.Left, r.Top, r.Left + r.Width() / 2, r.Bottom};
  const TRect second = vertical ? TRect{r.Left, first.Bottom, r.Right, r.Bottom}
                                : TRect{first.Right, r.Top, r.Right, r.Bottom};
  // Up or left first; directions of DrawArrow: 0 up, 1 down, 2 left, 3 right.
  struct Half {
    TRect rect;
    bool up;
    int arrow;
  } halves[] = {{first, vertical, vertical ? 0 : 2}, {second, !vertical, vertical ? 1 : 3}};
  for (const Half& h : halves) {
    TRect face = h.rect;
    // The first half counts as up when vertical and the second when horizontal, matching the hit
    // test in Dispatch.
    kov::DrawButtonFace(*c, face, pressed_ == (h.up ? 1 : -1));
    kov::DrawArrow(*c, face, h.arrow, Enabled() ? clWindowText : clBtnShadow);
  }
}
