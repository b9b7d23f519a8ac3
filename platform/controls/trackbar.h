// The track bar: a thumb on a channel between Min and Max, with tick marks
// on one side or both, and a selection range drawn on the channel. The
// thumb follows the arrow, page, Home and End keys, a drag of the thumb and
// a press on the channel (one page towards the pointer).
#pragma once
#include <vector>

#include "platform/controls/controls.h"

enum TTrackBarOrientation { trHorizontal, trVertical };
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };

class TTrackBar : public TWinControl {
 public:
  explicit TTrackBar(TComponent* owner);
  std::string ClassName() const override { return "TTrackBar"; }

  TTrackBarOrientation Orientation() const { return orientation_; }
  void SetOrientation(TTrackBarOrientation o);
  TTickMark TickMarks() const { return tickMarks_; }
  void SetTickMarks(TTickMark t);
  // A tick every Frequency steps from Min (0 or less: at the ends only).
  int Frequency() const { return frequency_; }
  void SetFrequency(int f);

  int Min() const { return min_; }
  int Max() const { return max_; }
  // A range end that would pass the other one is refused (false). The
  // position is kept inside the range.
  bool SetMin(int v);
  bool SetMax(int v);
  int Position() const { return position_; }
  // Clamped to the range; OnChange when it changed.
  void SetPosition(int p);
  int SelStart() const { return selStart_; }
  int SelEnd() const { return selEnd_; }
  void SetSelStart(int v);
  void SetSelEnd(int v);
  int LineSize = 1;
  int PageSize = 2;

  TNotifyEvent OnChange;

  // Geometry in client coordinates: the channel and the thumb, the position
  // under a point (clamped), and the positions that carry a tick.
  TRect ChannelRect() const;
  TRect ThumbRect() const;
  int PositionAt(TPoint p) const;
  std::vector<int> TickPositions() const;
  void PaintWindow() override;

 protected:
  void Dispatch(TMessage& m) override;
  void KeyDown(WORD& key, TShiftState s) override;

 private:
  bool Vertical() const { return orientation_ == trVertical; }
  // The pixel of a position along the bar.
  int PixelOf(int position) const;

  TTrackBarOrientation orientation_ = trHorizontal;
  TTickMark tickMarks_ = tmBottomRight;
  int frequency_ = 1;
  int min_ = 0, max_ = 10, position_ = 0;
  int selStart_ = 0, selEnd_ = 0;
  bool dragging_ = false;
};
