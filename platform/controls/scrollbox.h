// The scroll box: a container whose children scroll under its client area,
// with scroll bars drawn on its right and bottom edges. A press on a bar's
// arrows or track scrolls by a line or a page, dragging the thumb scrolls as
// it goes when the bar tracks (else when it is let go); WM_VSCROLL and
// WM_HSCROLL do the same.
#pragma once
#include "platform/controls/ctrlpaint.h"
#include "platform/controls/stdctrls.h"

class TScrollBox : public TScrollingWinControl {
 public:
  explicit TScrollBox(TComponent* owner);
  std::string ClassName() const override { return "TScrollBox"; }

  TBorderStyle BorderStyle = bsSingleBorder;
  bool Ctl3D = true;
  int BorderWidth() const { return kov::BorderWidth(BorderStyle != bsNoneBorder, Ctl3D); }

  // A bar shows when it is visible and the content does not fit.
  bool HorzBarShown() const;
  bool VertBarShown() const;
  kov::ScrollBarLayout BarLayout(bool vertical) const;

  TRect ClientRect() const override;
  TPoint ClientOrigin() const override;
  HWND ChildWindowAt(TPoint screenPt) const override;
  void PaintWindow() override;

 protected:
  void Dispatch(TMessage& m) override;
  bool IsControlMouseMsg(TMessage& m) override;

 private:
  bool BarsShown(bool vertical) const;
  // The bar being pressed: 0 none, 1 vertical, 2 horizontal.
  int dragBar_ = 0;
  int grab_ = 0;
  // While an untracked thumb is dragged: where it is drawn.
  int dragPos_ = -1;
};
