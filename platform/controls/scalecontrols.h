// The slider and the knob: a Double position on a scale between
// PositionMin and PositionMax, with major and minor ticks and labels. The
// user moves the position by dragging the pointer (slider) or the indicator
// round the dial (knob), and with the arrow keys (KeyArrowStep) and the
// page keys (KeyPageStep). Every setting reads back what was written; only
// the position and the range are kept in order.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/controls/controls.h"

// The scale settings, with no defaults of their own (the controls set theirs).
struct TiScaleSettings {
  bool ShowTicksMajor;
  bool ShowTicksMinor;
  bool ShowTickLabels;
  int32_t TickLabelPrecision;
  int32_t TickLabelMargin;
  int32_t TickMajorCount;
  TColor TickMajorColor;
  int32_t TickMajorLength;
  uint8_t TickMinorAlignment;
  int32_t TickMinorCount;
  TColor TickMinorColor;
  int32_t TickMinorLength;
  int32_t TickMargin;
};

struct TiSliderSettings {
  int32_t EndsMargin;
  uint8_t OrientationTickMarks;  // 0: ticks on the right (below), 1: left (above)
  int32_t PointerWidth;
  int32_t PointerHeight;
  uint8_t PointerStyle;  // 0 led, 1 pointer, 2 bar, 3 light bar, 4 coloured bar
  TColor PointerIndicatorInactiveColor;
  TColor PointerIndicatorActiveColor;
  bool ReverseScale;
  TColor TrackColor;
};

struct TiKnobSettings {
  uint8_t IndicatorStyle;  // 0 dot, 3 line, 5 triangle
  TColor IndicatorInactiveColor;
  TColor IndicatorActiveColor;
  int32_t IndicatorSize;
  int32_t IndicatorMargin;
  int32_t RotationMaxDegrees;    // the dial's sweep, clockwise from the start
  int32_t RotationStartDegrees;  // where PositionMin stands, counter-clockwise from east
};

class TiScaleControl : public TWinControl, public TiScaleSettings {
 public:
  explicit TiScaleControl(TComponent* owner);
  std::string ClassName() const override { return "TiScaleControl"; }

  double Position() const { return position_; }
  // Clamped to the range; OnPositionChange when it changed.
  void SetPosition(double p);
  double PositionMin() const { return min_; }
  double PositionMax() const { return max_; }
  // An end that would not stay below (above) the other is refused (false).
  bool SetPositionMin(double v);
  bool SetPositionMax(double v);

  TColor BackGroundColor = clBtnFace;
  TFont TickLabelFont;
  // How a tick label writes its value with that many decimals; the C
  // library's "%.*f" when none is given (the program gives its own).
  std::function<std::string(double value, int decimals)> LabelText;
  double KeyArrowStep = 1;
  double KeyPageStep = 10;
  TNotifyEvent OnPositionChange;

  // The position under a client point (clamped), as a drag there sets it.
  virtual double PositionAt(TPoint p) const = 0;

 protected:
  void Dispatch(TMessage& m) override;
  void KeyDown(WORD& key, TShiftState s) override;
  // The canvas with the background filled; null when there is none.
  TCanvas* PaintBackground();
  // A tick label at (x, y), with TickLabelPrecision decimals.
  void PaintLabel(double value, int x, int y);

  bool dragging_ = false;

 private:
  double position_ = 0, min_ = 0, max_ = 100;
};

enum TiOrientation { ioVertical, ioHorizontal };

class TiSlider : public TiScaleControl, public TiSliderSettings {
 public:
  explicit TiSlider(TComponent* owner);
  std::string ClassName() const override { return "TiSlider"; }

  TiOrientation Orientation() const { return orientation_; }
  void SetOrientation(TiOrientation o);
  // The pointer's centre along the track for a position.
  int PixelOf(double position) const;
  double PositionAt(TPoint p) const override;
  void PaintWindow() override;

 private:
  TiOrientation orientation_ = ioVertical;
};

class TiKnob : public TiScaleControl, public TiKnobSettings {
 public:
  explicit TiKnob(TComponent* owner);
  std::string ClassName() const override { return "TiKnob"; }

  // The angle of a position, in degrees counter-clockwise from east.
  double AngleOf(double position) const;
  double PositionAt(TPoint p) const override;
  void PaintWindow() override;
};
