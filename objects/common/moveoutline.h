// The outline a screen designer moves a control by: each step inverts the
// outline at its last place and at its new one, so the previous outline
// disappears; ending with apply moves the control to it.
#pragma once
#include "platform/controls/controls.h"

class MoveOutline {
 public:
  // The first call after an End starts from the control's bounds; the pen
  // is of the given colour.
  void Draw(const TControl& control, int dx, int dy, HDC dc, TColor pen);
  void End(TControl& control, bool apply);
  TRect Rect() const { return rect_; }
  bool InUse() const { return inUse_; }

 private:
  TRect rect_;
  bool inUse_ = false;
};

// A control class with the two designer slots answered by a MoveOutline,
// drawn in the control's colour, or in its line colour with UseLineColor.
template <class Base, bool UseLineColor = false>
class WithMoveOutline : public Base {
 public:
  using Base::Base;
  void DrawMoveOutline(int dx, int dy, HDC dc) override {
    outline_.Draw(*this, dx, dy, dc, UseLineColor ? this->LineColor : this->Color);
  }
  void EndMoveOutline(bool apply) override { outline_.End(*this, apply); }
  const MoveOutline& MoveOutlineState() const { return outline_; }

 private:
  MoveOutline outline_;
};
