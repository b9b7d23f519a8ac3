/*
 * Gives the splitter a 3 by 100 size at its present place and paints it as a filled strip, with a
 * light top-left and a dark bottom-right edge when Beveled.
 */
#include "platform/bars.h"

#include "platform/canvas.h"

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(Left(), Top(), 3, 100);
}

void TSplitter::Paint() {
  TCanvas* c = Canvas();
  if (!c) return;
  const TRect r = ClientRect();
  c->Brush.Color = Color;
  c->FillRect(r);
  if (!Beveled) return;
  c->Pen.Color = clBtnHighlight;
  c->MoveTo(r.Left, r.Bottom - 1);
  c->LineTo(r.Left, r.Top);
  c->LineTo(r.Right - 1, r.Top);
  c->Pen.Color = clBtnShadow;
  c->LineTo(r.Right - 1, r.Bottom - 1);
  c->LineTo(r.Left, r.Bottom - 1);
}
