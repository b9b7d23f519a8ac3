// The list view and the tree view draw a border of their style around a
// client area whose painting starts at its own origin.
#pragma once

#include <algorithm>

#include "platform/controls/ctrlpaint.h"

namespace kov {

inline TRect InsideBorder(int width, int height, int border) {
  return TRect{0, 0, std::max(0, width - 2 * border), std::max(0, height - 2 * border)};
}

inline TPoint MovedInside(TPoint origin, int border) { return TPoint{origin.x + border, origin.y + border}; }

template <class PaintClient>
void PaintInsideBorder(TCanvas* c, int width, int height, bool hasBorder, bool ctl3D, PaintClient paintClient) {
  if (!c) return;
  TRect r{0, 0, width, height};
  DrawControlBorder(*c, r, hasBorder, ctl3D);
  c->SaveDC();
  c->SetOrigin(c->Origin().x + r.Left, c->Origin().y + r.Top);
  c->IntersectClipRect(TRect{0, 0, r.Width(), r.Height()});
  paintClient();
  c->RestoreDC(-1);
}

}  // namespace kov
