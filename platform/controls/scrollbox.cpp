/*
 * Lays out and drives the scroll box's own bars. BarsShown decides which bars appear, ClientRect
 * shrinks by the border and those bars, and BarLayout places each bar's parts. Presses on a bar
 * are handled in Dispatch before the base sees them. A thumb drag lives in dragBar_, grab_ and
 * dragPos_ from press to release, and every scroll reaches the box as WM_VSCROLL or WM_HSCROLL
 * through Perform.
 */
#include "platform/controls/scrollbox.h"

#include <algorithm>

namespace {
bool In(const TRect& r, TPoint p) { return p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom; }
}  // namespace

TScrollBox::TScrollBox(TComponent* owner) : TScrollingWinControl(owner) {
  ControlStyle |= csAcceptsControls;
  Color = clBtnFace;
  SetBounds(0, 0, 185, 41);
}

// Each bar narrows the other's room, so the answer takes two rounds. Example: inner 100 by 100, a
// 17-pixel bar and ranges of 110 across and 90 down show the horizontal bar, and then 90 > 83
// brings in the vertical one.
bool TScrollBox::BarsShown(bool vertical) const {
  const int bar = kov::ScrollBarSize();
  const int w = std::max(0, width_ - 2 * BorderWidth()), h = std::max(0, height_ - 2 * BorderWidth());
  const int rangeH = HorzScrollBar.Visible ? HorzScrollBar.Range() : 0;
  const int rangeV = VertScrollBar.Visible ? VertScrollBar.Range() : 0;
  bool v = rangeV > h;
  const bool hz = rangeH > w - (v ? bar : 0);
  if (hz && !v) v = rangeV > h - bar;  // the horizontal bar takes room from the height
  return vertical ? v : hz;
}

bool TScrollBox::HorzBarShown() const { return BarsShown(false); }
bool TScrollBox::VertBarShown() const { return BarsShown(true); }

TRect TScrollBox::ClientRect() const {
  const int b = BorderWidth(), bar = kov::ScrollBarSize();
  return TRect{0, 0, std::max(0, width_ - 2 * b - (VertBarShown() ? bar : 0)),
               std::max(0, height_ - 2 * b - (HorzBarShown() ? bar : 0))};
}

TPoint TScrollBox::ClientOrigin() const {
  const TPoint o = TScrollingWinControl::ClientOrigin();
  return TPoint{o.x + BorderWidth(), o.y + BorderWidth()};
}

kov::ScrollBarLayout TScrollBox::BarLayout(bool vertical) const {
  const TRect cr = ClientRect();
  const int bar = kov::ScrollBarSize();
  const TControlScrollBar& sb = vertical ? VertScrollBar : HorzScrollBar;
  // While this bar's thumb is dragged, its layout uses the drag position, so the thumb follows the
  // mouse even when the box has not scrolled yet.
  const int pos = dragBar_ == (vertical ? 1 : 2) && dragPos_ >= 0 ? dragPos_ : sb.Position();
  const TRect r = vertical ? TRect{cr.Right, 0, cr.Right + bar, cr.Bottom} : TRect{0, cr.Bottom, cr.Right, cr.Bottom + bar};
  return kov::LayoutScrollBar(r, vertical, sb.Range(), vertical ? cr.Bottom : cr.Right, pos);
}

HWND TScrollBox::ChildWindowAt(TPoint screenPt) const {
  // The bars and the border belong to the box, whatever lies under them.
  const TPoint p = ScreenToClient(screenPt);
  if (!In(ClientRect(), p)) return 0;
  return TScrollingWinControl::ChildWindowAt(screenPt);
}

bool TScrollBox::IsControlMouseMsg(TMessage& m) {
  // During a thumb drag the box keeps every mouse message for itself.
  if (dragBar_) return false;
  if (!In(ClientRect(), TPoint{m.XPos(), m.YPos()})) {
    // Over a bar: the box's, unless a graphic child holds the mouse.
    TControl* held = GetCaptureControl();
    if (!held || held == this) return false;
  }
  return TScrollingWinControl::IsControlMouseMsg(m);
}

void TScrollBox::Dispatch(TMessage& m) {
  const TPoint p{m.XPos(), m.YPos()};
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The vertical bar is tried first; the corner between the bars belongs to neither.
      for (bool vertical : {true, false}) {
        if (!BarsShown(vertical)) continue;
        const kov::ScrollBarLayout l = BarLayout(vertical);
        if (!In(l.bar, p)) continue;
        const int code = kov::ScrollBarHit(l, p);
        if (code == SB_THUMBTRACK) {
          dragBar_ = vertical ? 1 : 2;
          // grab_ is the press's offset into the thumb, so the same spot of the thumb stays under
          // the mouse while dragging.
          grab_ = vertical ? p.y - l.thumb.Top : p.x - l.thumb.Left;
          dragPos_ = l.pos;
        } else if (code >= 0) {
          Perform(vertical ? WM_VSCROLL : WM_HSCROLL, static_cast<WPARAM>(code), 0);
        }
        break;
      }
      break;
    case WM_MOUSEMOVE:
      if (dragBar_) {
        const bool vertical = dragBar_ == 1;
        const kov::ScrollBarLayout l = BarLayout(vertical);
        const int pos = kov::ScrollBarPosAt(l, (vertical ? p.y : p.x) - grab_);
        // An unchanged position sends nothing. An untracked bar only repaints its thumb at the
        // drag position.
        if (pos == dragPos_) break;
        dragPos_ = pos;
        if ((vertical ? VertScrollBar : HorzScrollBar).Tracking)
          Perform(vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, pos), 0);
        else
          Invalidate();
      }
      break;
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
      if (dragBar_) {
        const bool vertical = dragBar_ == 1;
        const int pos = dragPos_;
        const bool tracking = (vertical ? VertScrollBar : HorzScrollBar).Tracking;
        // The drag state is cleared before the final scroll, so layouts during it use the bar's
        // own position. Cancel mode drops the drag without scrolling to it.
        dragBar_ = 0;
        dragPos_ = -1;
        if (!tracking && m.Msg == WM_LBUTTONUP)
          Perform(vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, pos), 0);
        Invalidate();
      }
      break;
    default: break;
  }
  TScrollingWinControl::Dispatch(m);
}
