/*
 * Keeps a track bar's range, position and selection, and maps positions to pixels: kEndMargin
 * pixels stay free at each end and the rest is spread over Max minus Min. Setters store and
 * repaint; SetPosition clamps and fires OnChange only when the position actually moves. Presses
 * drag the thumb or page toward the press, keys step by LineSize and PageSize, and PaintWindow
 * draws from the same geometry.
 */
#include "platform/controls/trackbar.h"

#include <algorithm>
#include <cstdint>

#include "platform/draw/canvas.h"
#include "platform/controls/ctrlpaint.h"

namespace {

constexpr int kEndMargin = 12;      // from each end to the pixel of Min or Max
constexpr int kThumbLength = 11;    // along the bar
constexpr int kThumbThickness = 20; // across it
constexpr int kTickLength = 4;

}  // namespace

TTrackBar::TTrackBar(TComponent* owner) : TWinControl(owner) {
  TabStop = true;
  SetBounds(Left(), Top(), 150, 45);
}

void TTrackBar::SetOrientation(TTrackBarOrientation o) {
  if (o == orientation_) return;
  orientation_ = o;
  Invalidate();
}

void TTrackBar::SetTickMarks(TTickMark t) {
  tickMarks_ = t;
  Invalidate();
}

void TTrackBar::SetFrequency(int f) {
  frequency_ = f;
  Invalidate();
}

bool TTrackBar::SetMin(int v) {
  // Refused when Min would exceed Max; SetPosition then clamps the position into the new range and
  // fires OnChange if that moved it.
  if (v > max_) return false;
  min_ = v;
  SetPosition(position_);
  Invalidate();
  return true;
}

bool TTrackBar::SetMax(int v) {
  if (v < min_) return false;
  max_ = v;
  SetPosition(position_);
  Invalidate();
  return true;
}

void TTrackBar::SetPosition(int p) {
  p = std::clamp(p, min_, max_);
  if (p == position_) return;
  position_ = p;
  Invalidate();
  if (OnChange) OnChange(this);
}

void TTrackBar::SetSelStart(int v) {
  selStart_ = v;
  Invalidate();
}

void TTrackBar::SetSelEnd(int v) {
  selEnd_ = v;
  Invalidate();
}

// ---- geometry ---------------------------------------------------------------------

namespace {

// A rectangle given along and across the bar.
TRect Oriented(bool vertical, int alongFrom, int alongTo, int crossFrom, int crossTo) {
  return vertical ? TRect{crossFrom, alongFrom, crossTo, alongTo} : TRect{alongFrom, crossFrom, alongTo, crossTo};
}

// Where the thumb starts across the bar: room for ticks above or left of it.
int ThumbCross(TTickMark t) { return t == tmBottomRight ? 4 : 4 + kTickLength + 2; }

}  // namespace

int TTrackBar::PixelOf(int position) const {
  const int length = Vertical() ? Height() : Width();
  // Example: a 150-pixel bar with Min 0 and Max 10 has usable 126, so position 5 lands at 12 +
  // 5*126/10 = 75. A range of 0 puts every position at the first margin.
  const int usable = std::max(0, length - 2 * kEndMargin);
  const int64_t range = int64_t(max_) - min_;
  if (range <= 0) return kEndMargin;
  return kEndMargin + static_cast<int>((int64_t(position) - min_) * usable / range);
}

int TTrackBar::PositionAt(TPoint p) const {
  const int length = Vertical() ? Height() : Width();
  const int usable = length - 2 * kEndMargin;
  const int64_t range = int64_t(max_) - min_;
  if (usable <= 0 || range <= 0) return min_;
  const int64_t along = (Vertical() ? p.y : p.x) - kEndMargin;
  // Rounds to the nearest position: with usable 126 and range 10, x 75 gives along 63 and
  // (63*20+126)/252 = 5; the clamp keeps presses beyond either end within Min..Max.
  const int64_t at = min_ + (along * range * 2 + usable) / (2 * usable);  // nearest step
  return static_cast<int>(std::clamp<int64_t>(at, min_, max_));
}

TRect TTrackBar::ChannelRect() const {
  const int length = Vertical() ? Height() : Width();
  const int centre = ThumbCross(tickMarks_) + kThumbThickness / 2;
  // The channel reaches 4 pixels past each end pixel and is 4 pixels thick, centred on the thumb
  // across the bar.
  return Oriented(Vertical(), kEndMargin - 4, length - kEndMargin + 4, centre - 2, centre + 2);
}

TRect TTrackBar::ThumbRect() const {
  const int at = PixelOf(position_);
  const int cross = ThumbCross(tickMarks_);
  // The thumb is centred on its position's pixel: a length of 11 spans at-5 up to at+6, exclusive.
  return Oriented(Vertical(), at - kThumbLength / 2, at + kThumbLength / 2 + 1, cross, cross + kThumbThickness);
}

std::vector<int> TTrackBar::TickPositions() const {
  std::vector<int> ticks{min_};
  if (frequency_ > 0) {
    // Ticks go at each Frequency step strictly between Min and Max, then Max itself unless it
    // equals Min; a Frequency of 0 or less leaves only the ends.
    for (int64_t p = int64_t(min_) + frequency_; p < max_; p += frequency_) ticks.push_back(static_cast<int>(p));
  }
  if (max_ != min_) ticks.push_back(max_);
  return ticks;
}

// ---- input ------------------------------------------------------------------------

void TTrackBar::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS; return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (CanFocus() && !Focused()) SetFocus();
      const TPoint p{m.XPos(), m.YPos()};
      const TRect t = ThumbRect();
      if (p.x >= t.Left && p.x < t.Right && p.y >= t.Top && p.y < t.Bottom) {
        dragging_ = true;
      } else {
        const int along = Vertical() ? p.y : p.x;
        // A press off the thumb moves one PageSize toward the press instead of jumping to it.
        SetPosition(position_ + (along < PixelOf(position_) ? -PageSize : PageSize));
      }
      break;
    }
    case WM_MOUSEMOVE:
      if (dragging_ && (m.WParam & MK_LBUTTON)) SetPosition(PositionAt(TPoint{m.XPos(), m.YPos()}));
      break;
    case WM_LBUTTONUP:
    case WM_CANCELMODE: dragging_ = false; break;
    default: break;
  }
  TWinControl::Dispatch(m);
}

void TTrackBar::KeyDown(WORD& key, TShiftState s) {
  TWinControl::KeyDown(key, s);
  switch (key) {
    case VK_LEFT:
    case VK_UP: SetPosition(position_ - LineSize); break;
    case VK_RIGHT:
    case VK_DOWN: SetPosition(position_ + LineSize); break;
    case VK_PRIOR: SetPosition(position_ - PageSize); break;
    case VK_NEXT: SetPosition(position_ + PageSize); break;
    case VK_HOME: SetPosition(min_); break;
    case VK_END: SetPosition(max_); break;
    default: return;
  }
  // Handled keys are cleared so nothing further acts on them; any other key returns unchanged.
  key = 0;
}

// ---- painting ---------------------------------------------------------------------

void TTrackBar::PaintWindow() {
  TCanvas* c = Canvas();
  if (!c) return;
  c->Brush.Style = bsSolid;
  c->Brush.Color = Color;
  c->FillRect(ClientRect());
  TRect channel = ChannelRect();
  kov::Frame3D(*c, channel, clBtnShadow, clBtnHighlight);
  // The selection is drawn only when its end lies after its start, both ends clamped into the
  // range.
  if (selEnd_ > selStart_) {
    const int from = PixelOf(std::clamp(selStart_, min_, max_));
    const int to = PixelOf(std::clamp(selEnd_, min_, max_));
    const TRect r = ChannelRect();
    c->Brush.Color = clHighlight;
    c->FillRect(Vertical() ? TRect{r.Left + 1, from, r.Right - 1, to} : TRect{from, r.Top + 1, to, r.Bottom - 1});
  }
  const int cross = ThumbCross(tickMarks_);
  c->Pen.Style = psSolid;
  c->Pen.Width = 1;
  c->Pen.Color = clWindowText;
  for (int p : TickPositions()) {
    const int at = PixelOf(p);
    auto tick = [&](int from) {
      const TRect r = Oriented(Vertical(), at, at, from, from + kTickLength);
      c->MoveTo(r.Left, r.Top);
      c->LineTo(r.Right + (Vertical() ? 0 : 1), r.Bottom + (Vertical() ? 1 : 0));
    };
    // Ticks go after the thumb unless only top/left is chosen, and before it unless only
    // bottom/right is.
    if (tickMarks_ != tmTopLeft) tick(cross + kThumbThickness + 2);
    if (tickMarks_ != tmBottomRight) tick(cross - kTickLength - 2);
  }
  TRect thumb = ThumbRect();
  // The thumb is drawn pressed while it is being dragged.
  kov::DrawButtonFace(*c, thumb, dragging_);
}
