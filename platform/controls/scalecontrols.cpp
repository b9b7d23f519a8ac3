/*
 * Draws and drives the slider and the knob. TiScaleControl keeps the position clamped to its range
 * and turns presses, drags and keys into SetPosition calls through the virtual PositionAt, which
 * each subclass maps from client points. Painting starts with PaintBackground; ForEachTick then
 * yields each tick value and whether it is major. Each subclass maps those values to a pixel
 * (PixelOf) or an angle (AngleOf) through Fraction. Spans are taken as halves throughout, so
 * ranges near the limits of a double stay finite.
 */
#include "platform/controls/scalecontrols.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/draw/canvas.h"
#include "platform/controls/ctrlpaint.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The scale's ticks: major ones at both ends and between, minor ones
// between the majors; values from PositionMin up.
template <class F>
void ForEachTick(const TiScaleControl& c, F tick) {
  // Two majors are the least that mark both ends, and a negative minor count means none. Example:
  // a range of 0 to 100 with 5 majors and 4 minors gives majors at 0, 25, 50, 75 and 100, with
  // minors every 5 between them.
  const int majors = std::max(c.TickMajorCount, 2);
  const int minors = std::max(c.TickMinorCount, 0);
  // Halves: a range from -1.7e308 to 1.7e308 still has a finite span.
  const double halfSpan = c.PositionMax() / 2 - c.PositionMin() / 2;
  for (int i = 0; i < majors; ++i) {
    // The half span is divided, then doubled back. Example: 0 to 100 with 5 majors gives halfSpan
    // 50, and i = 2 gives 0 + 2 * (50 * 2 / 4) = 50.
    const double major = c.PositionMin() + 2 * (halfSpan * i / (majors - 1));
    tick(major, true);
    // No minors follow the last major, because they would lie past PositionMax.
    if (i + 1 == majors) break;
    // Minor k lies k/(minors+1) of the way to the next major. Example: a gap of 25 with 4 minors
    // puts them at 5, 10, 15 and 20 past the major.
    for (int k = 1; k <= minors; ++k) tick(major + 2 * (halfSpan / (majors - 1) * k / (minors + 1)), false);
  }
}

// Where position stands in the range, 0 to 1, for any range whose ends are
// finite.
double Fraction(const TiScaleControl& c, double position) {
  const double halfSpan = c.PositionMax() / 2 - c.PositionMin() / 2;
  // The half span is positive in any valid range, since the setters keep min below max. Example: a
  // range of 20 to 120 and position 70 give (35 - 10) / 50 = 0.5.
  const double t = halfSpan > 0 ? (position / 2 - c.PositionMin() / 2) / halfSpan : 0;
  // A NaN from infinite ends gives 0, and a position outside the range is clamped to an end.
  return std::isnan(t) ? 0 : std::clamp(t, 0.0, 1.0);
}

}  // namespace

// ---- the scale ------------------------------------------------------------------------

TiScaleControl::TiScaleControl(TComponent* owner) : TWinControl(owner), TiScaleSettings{} {
  TabStop = true;
  ShowTicksMajor = ShowTicksMinor = ShowTickLabels = true;
  TickLabelMargin = 5;
  TickMajorCount = 5;
  TickMajorColor = clBlack;
  TickMajorLength = 7;
  TickMinorCount = 4;
  TickMinorColor = clBlack;
  TickMinorLength = 3;
  TickMargin = 5;
}

void TiScaleControl::SetPosition(double p) {
  // Not a number: the control keeps its position.
  if (std::isnan(p)) return;
  // Clamping comes before the comparison, so a value past an end that already holds the position
  // raises no event. Example: 150 with max 100 and position 100.
  p = std::clamp(p, min_, max_);
  if (p == position_) return;
  position_ = p;
  Invalidate();
  // The event fires only on a real change, so keys or drags that run into an end do not repeat it.
  if (OnPositionChange) OnPositionChange(this);
}

bool TiScaleControl::SetPositionMin(double v) {
  // Written as !(v < max_) so that NaN is refused as well as any value at or above max_.
  if (!(v < max_)) return false;
  min_ = v;
  // The position follows the new end through SetPosition, so OnPositionChange fires when it moves.
  // The repaint happens for the new ticks either way.
  if (position_ < min_) SetPosition(min_);
  Invalidate();
  return true;
}

bool TiScaleControl::SetPositionMax(double v) {
  // Mirrors SetPositionMin: NaN and values at or below min_ are refused.
  if (!(v > min_)) return false;
  max_ = v;
  if (position_ > max_) SetPosition(max_);
  Invalidate();
  return true;
}

void TiScaleControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    // Asks for the arrow keys so that the dialog does not use them to move the focus.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS; return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A press focuses the control and moves the position to the point at once.
      if (CanFocus() && !Focused()) SetFocus();
      dragging_ = true;
      SetPosition(PositionAt(TPoint{m.XPos(), m.YPos()}));
      break;
    case WM_MOUSEMOVE:
      // The position moves only while the button is still down, so a release that was missed does
      // not leave the position following the mouse.
      if (dragging_ && (m.WParam & MK_LBUTTON)) SetPosition(PositionAt(TPoint{m.XPos(), m.YPos()}));
      break;
    case WM_LBUTTONUP:
    // Release and cancel mode both end the drag, which also ends the pressed pointer look.
    case WM_CANCELMODE: dragging_ = false; break;
    default: break;
  }
  // Every message still reaches the base afterwards.
  TWinControl::Dispatch(m);
}

void TiScaleControl::KeyDown(WORD& key, TShiftState s) {
  // The base runs first. Each step goes through SetPosition, which clamps it, so a page step of 10
  // from 95 with max 100 lands on 100.
  TWinControl::KeyDown(key, s);
  switch (key) {
    case VK_UP:
    case VK_RIGHT: SetPosition(position_ + KeyArrowStep); break;
    case VK_DOWN:
    case VK_LEFT: SetPosition(position_ - KeyArrowStep); break;
    case VK_PRIOR: SetPosition(position_ + KeyPageStep); break;
    case VK_NEXT: SetPosition(position_ - KeyPageStep); break;
    case VK_HOME: SetPosition(min_); break;
    case VK_END: SetPosition(max_); break;
    default: return;
  }
  // Clearing the key marks it handled; other keys return earlier and pass on unchanged.
  key = 0;
}

TCanvas* TiScaleControl::PaintBackground() {
  TCanvas* c = Canvas();
  // The subclasses stop painting when this returns null.
  if (!c) return nullptr;
  c->Brush.Style = bsSolid;
  c->Brush.Color = BackGroundColor;
  c->FillRect(ClientRect());
  return c;
}

void TiScaleControl::PaintLabel(double value, int x, int y) {
  TCanvas* c = Canvas();
  // Precision is held to 0 to 15 decimals before it reaches LabelText or the formatter.
  const int decimals = std::clamp(TickLabelPrecision, 0, 15);
  std::string text;
  if (LabelText) {
    text = LabelText(value, decimals);
  } else {
    // 400 bytes hold "%f" of any double. The widest, near 1.7e308, needs a sign, 309 digits, a
    // point and 15 decimals.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    text = buf;
  }
  c->Font = TickLabelFont;
  // A clear brush keeps the label from blanking what lies behind it, and solid is restored for the
  // fills that follow.
  c->Brush.Style = bsClear;
  c->TextOut(x, y, text);
  c->Brush.Style = bsSolid;
}

// ---- the slider -----------------------------------------------------------------------

TiSlider::TiSlider(TComponent* owner) : TiScaleControl(owner), TiSliderSettings{} {
  // The default 50 by 200 size suits the vertical orientation the slider starts with.
  SetBounds(Left(), Top(), 50, 200);
  EndsMargin = 5;
  PointerWidth = 10;
  PointerHeight = 20;
  PointerStyle = 1;
  PointerIndicatorInactiveColor = clBtnFace;
  PointerIndicatorActiveColor = clLime;
  TrackColor = clBlack;
}

void TiSlider::SetOrientation(TiOrientation o) {
  orientation_ = o;
  Invalidate();
}

int TiSlider::PixelOf(double position) const {
  const bool vertical = orientation_ == ioVertical;
  const int length = vertical ? Height() : Width();
  // The pointer's centre stays half a pointer plus EndsMargin from each end, so the whole pointer
  // stays inside. Example: height 200, margin 5 and pointer height 20 give a track from 15 to 185.
  const int from = EndsMargin + PointerHeight / 2, to = length - EndsMargin - PointerHeight / 2;
  double t = Fraction(*this, position);
  // Vertical sliders grow upwards; a reversed scale the other way.
  if (vertical != ReverseScale) t = 1 - t;
  // Example: vertical, 0 to 100, position 25 gives t = 0.75 after the flip, and a pixel of 15 +
  // round(0.75 * 170) = 143.
  return from + static_cast<int>(std::lround(t * (to - from)));
}

double TiSlider::PositionAt(TPoint p) const {
  const bool vertical = orientation_ == ioVertical;
  const int length = vertical ? Height() : Width();
  const int from = EndsMargin + PointerHeight / 2, to = length - EndsMargin - PointerHeight / 2;
  // A control too short for the pointer has no track, so every point maps to PositionMin.
  if (to <= from) return PositionMin();
  // The inverse of PixelOf. It takes the point's offset along the track as a fraction, clamped so
  // that a drag past either end sticks there.
  double t = std::clamp(double((vertical ? p.y : p.x) - from) / (to - from), 0.0, 1.0);
  if (vertical != ReverseScale) t = 1 - t;
  // Halves again, so a range near the limits of a double does not overflow.
  return PositionMin() + 2 * (t * (PositionMax() / 2 - PositionMin() / 2));
}

void TiSlider::PaintWindow() {
  TCanvas* c = PaintBackground();
  if (!c) return;
  const TRect r = ClientRect();
  const bool vertical = orientation_ == ioVertical;
  const int across = vertical ? r.Width() : r.Height();
  const int centre = across / 2;
  // The track.
  c->Brush.Color = TrackColor;
  // min and max order the ends' pixels, because a vertical or reversed slider puts PositionMin at
  // the larger pixel.
  const int a = PixelOf(PositionMin()), b = PixelOf(PositionMax());
  const TRect track = vertical ? TRect{centre - 2, std::min(a, b), centre + 2, std::max(a, b)}
                               : TRect{std::min(a, b), centre - 2, std::max(a, b), centre + 2};
  c->FillRect(track);
  // Ticks and labels on the chosen side.
  const int side = OrientationTickMarks == 0 ? 1 : -1;
  // Ticks start clear of the pointer: half its width plus TickMargin from the centre line.
  const int tickFrom = centre + side * (PointerWidth / 2 + TickMargin);
  ForEachTick(*this, [&](double v, bool major) {
    if (major ? !ShowTicksMajor : !ShowTicksMinor) return;
    const int at = PixelOf(v);
    const int len = major ? TickMajorLength : TickMinorLength;
    c->Pen.Color = major ? TickMajorColor : TickMinorColor;
    if (vertical) {
      c->MoveTo(tickFrom, at);
      c->LineTo(tickFrom + side * len, at);
    } else {
      c->MoveTo(at, tickFrom);
      c->LineTo(at, tickFrom + side * len);
    }
    if (major && ShowTickLabels) {
      const int labelAt = tickFrom + side * (len + TickLabelMargin);
      // Labels on the smaller side move back by fixed offsets, 24 pixels vertically or 12
      // horizontally, and are shifted 6 along the track. None of these is measured from the text.
      if (vertical) PaintLabel(v, side > 0 ? labelAt : labelAt - 24, at - 6);
      else PaintLabel(v, at - 6, side > 0 ? labelAt : labelAt - 12);
    }
  });
  // The pointer.
  const int at = PixelOf(Position());
  // The pointer is PointerHeight long along the track and PointerWidth across, centred on the
  // position. The +1 takes in the far edge, as right and bottom are exclusive.
  TRect pointer = vertical ? TRect{centre - PointerWidth / 2, at - PointerHeight / 2, centre + PointerWidth / 2 + 1,
                                   at + PointerHeight / 2 + 1}
                           : TRect{at - PointerHeight / 2, centre - PointerWidth / 2, at + PointerHeight / 2 + 1,
                                   centre + PointerWidth / 2 + 1};
  kov::DrawButtonFace(*c, pointer, dragging_);
  // The indicator colour tells the focused state from the unfocused one.
  c->Brush.Color = Focused() ? PointerIndicatorActiveColor : PointerIndicatorInactiveColor;
  c->FillRect(pointer);
}

// ---- the knob -------------------------------------------------------------------------

TiKnob::TiKnob(TComponent* owner) : TiScaleControl(owner), TiKnobSettings{} {
  // Start 225 and a 270-degree sweep put PositionMin at lower left and PositionMax at 225 - 270 =
  // -45, lower right, with the gap at the bottom.
  SetBounds(Left(), Top(), 120, 120);
  IndicatorInactiveColor = clBtnShadow;
  IndicatorActiveColor = clLime;
  IndicatorSize = 5;
  IndicatorMargin = 5;
  RotationMaxDegrees = 270;
  RotationStartDegrees = 225;
}

double TiKnob::AngleOf(double position) const {
  const double t = Fraction(*this, position);
  // Angles fall as the position rises, so the indicator turns clockwise. With the defaults, the
  // middle of the range sits at 225 - 0.5 * 270 = 90, straight up.
  return RotationStartDegrees - t * RotationMaxDegrees;
}

double TiKnob::PositionAt(TPoint p) const {
  // A dial with no sweep maps every point to PositionMin.
  if (RotationMaxDegrees <= 0) return PositionMin();
  // y is negated because screen y grows downwards while angles count counter-clockwise from east.
  const double angle = std::atan2(-(p.y - Height() / 2.0), p.x - Width() / 2.0) * 180 / kPi;
  // Clockwise from the start; a point in the gap goes to the nearer end.
  double sweep = std::fmod(RotationStartDegrees - angle, 360.0);
  // fmod keeps the sign of its first argument, so a negative remainder is brought into 0 to 360.
  // Example: with the defaults, a point straight up (90) gives sweep 135, the middle of the range.
  if (sweep < 0) sweep += 360;
  // A sweep beyond a full turn counts as one full turn here.
  const double rotation = std::min(RotationMaxDegrees, 360);
  // Example: with the defaults, a point straight down (angle -90) gives sweep 315. That is 45 past
  // the end and 45 before the start, and the tie goes to the start.
  if (sweep > rotation) sweep = sweep - rotation < 360 - sweep ? rotation : 0;
  return PositionMin() + 2 * (sweep / rotation * (PositionMax() / 2 - PositionMin() / 2));
}

void TiKnob::PaintWindow() {
  TCanvas* c = PaintBackground();
  if (!c) return;
  const TRect r = ClientRect();
  const int cx = r.Width() / 2, cy = r.Height() / 2;
  // The radius leaves room inside the smaller half-side for the margin, the major ticks and 14
  // pixels of labels, but is never below 4. Example: 120 by 120 with the defaults gives 60 - 5 - 7
  // - 14 = 34.
  const int radius = std::max(4, std::min(cx, cy) - TickMargin - TickMajorLength - (ShowTickLabels ? 14 : 0));
  // Turns an angle and a distance into client coordinates, with y flipped as in PositionAt.
  auto point = [&](double angle, double dist) {
    const double rad = angle * kPi / 180;
    return TPoint{cx + static_cast<int>(std::lround(std::cos(rad) * dist)),
                  cy - static_cast<int>(std::lround(std::sin(rad) * dist))};
  };
  ForEachTick(*this, [&](double v, bool major) {
    if (major ? !ShowTicksMajor : !ShowTicksMinor) return;
    const double angle = AngleOf(v);
    const TPoint from = point(angle, radius + TickMargin);
    const TPoint to = point(angle, radius + TickMargin + (major ? TickMajorLength : TickMinorLength));
    c->Pen.Color = major ? TickMajorColor : TickMinorColor;
    c->MoveTo(from.x, from.y);
    c->LineTo(to.x, to.y);
    if (major && ShowTickLabels) {
      // Labels sit beyond a major tick's outer end by TickLabelMargin plus 4, shifted a fixed 6
      // pixels up and left.
      const TPoint at = point(angle, radius + TickMargin + TickMajorLength + TickLabelMargin + 4);
      PaintLabel(v, at.x - 6, at.y - 6);
    }
  });
  // The dial is drawn after the ticks, which start TickMargin outside its radius, so it does not
  // cover them.
  c->Brush.Color = clBtnFace;
  c->Pen.Color = clBtnShadow;
  c->Ellipse(cx - radius, cy - radius, cx + radius, cy + radius);
  // The indicator.
  const double angle = AngleOf(Position());
  const TPoint tip = point(angle, radius - IndicatorMargin);
  c->Pen.Color = c->Brush.Color = Focused() ? IndicatorActiveColor : IndicatorInactiveColor;
  // IndicatorStyle 3 draws a line from the centre; every other value draws a dot with a radius of
  // at least 1.
  if (IndicatorStyle == 3) {
    c->MoveTo(cx, cy);
    c->LineTo(tip.x, tip.y);
  } else {
    const int s = std::max(IndicatorSize, 1);
    c->Ellipse(tip.x - s, tip.y - s, tip.x + s, tip.y + s);
  }
}
