/*
 * Drives the designer's move outline. Draw inverts the old rectangle, shifts it and inverts the
 * new one, and End may set the control's bounds to the last rectangle.
 */
#include "objects/common/moveoutline.h"

#include "platform/draw/canvas.h"

void MoveOutline::Draw(const TControl& control, int dx, int dy, HDC dc, TColor pen) {
  if (!inUse_) {
    rect_ = control.BoundsRect();
    inUse_ = true;
  }
  TCanvas* c = CanvasFromHandle(dc);
  if (c) {
    c->Pen.Style = psSolid;
    c->Pen.Width = 1;
    c->Pen.Color = pen;
    // With pmNot, drawing a rectangle twice restores the pixels under it.
    c->Pen.Mode = pmNot;
    c->Brush.Style = bsClear;
    c->Rectangle(rect_);
  }
  rect_ = TRect{rect_.Left + dx, rect_.Top + dy, rect_.Right + dx, rect_.Bottom + dy};
  if (c) c->Rectangle(rect_);
}

void MoveOutline::End(TControl& control, bool apply) {
  if (apply && inUse_) control.SetBounds(rect_.Left, rect_.Top, rect_.Width(), rect_.Height());
  inUse_ = false;
}
