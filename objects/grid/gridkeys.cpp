// The grid's messages: the two key tables, scroll messages and presses on
// its own scroll bars, and the last-column stretch on resizing.
#include <algorithm>

#include "objects/grid/zkgrid.h"
#include "platform/draw/canvas.h"
#include "platform/controls/ctrlpaint.h"
#include "runtime/screens/figurestate.h"

namespace {

// Both of the grid's own scroll bars are laid out over this fixed range of thumb positions,
// whatever the grid's counts.
constexpr int32_t kThumbSteps = 128;  // positions 0..127

// The test is half-open: a point on the right or bottom edge is outside, so two touching
// rectangles never both claim it.
bool In(const TRect& r, TPoint p) { return p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom; }

}  // namespace

// The grid answers these messages itself. Everything else goes to TWinControl::Dispatch, as does
// whatever the IME and scroll-bar mouse handlers decline.
void TZkGrid::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE:
      // Arrows and characters always come to the grid. Tab comes only with goTabs; otherwise it
      // moves the dialog focus.
      m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | (Options & goTabs ? DLGC_WANTTAB : 0);
      // Ctrl+PgUp and Ctrl+PgDn go to the top and bottom rows shown: the
      // grid keeps them from turning pages.
      if ((m.WParam == VK_PRIOR || m.WParam == VK_NEXT) && GetKeyState(VK_CONTROL) < 0) m.Result |= DLGC_WANTMESSAGE;
      return;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // The scroll code is in the low word of WParam and the thumb position in the high word. The
      // grid's own bars send the same layout through Perform.
      WMScroll(m.Msg == WM_VSCROLL, LOWORD(m.WParam), HIWORD(m.WParam));
      m.Result = 0;
      return;
    case WM_TIMER:
      // Every timer message is taken as a tick of the drag timer.
      DragTimer();
      return;
    case WM_IME_COMPOSITION:
      if (ImeTextOnGrid(m)) return;
      break;
    case WM_SIZE:
      // The base handler runs first so the new size is in place before Resized stretches the last
      // column and recomputes the scroll ranges.
      TWinControl::Dispatch(m);
      Resized();
      return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      // Presses and drags on the grid's own bars stop here and never reach cell selection.
      if (ScrollBarMouse(m)) return;
      break;
    default: break;
  }
  TWinControl::Dispatch(m);
}

void TZkGrid::KeyDown(WORD& key, TShiftState s) {
  TWinControl::KeyDown(key, s);
  if (DesignMode && (Options & goDesignLock)) return;
  // Any key first puts away a control that a CONTROL cell brought over the grid.
  HideHostedControl();
  // F4 and Alt+Down open a "more" cell's control as a double-click on its
  // button does, and tell the screen as a double-click.
  if ((key == VK_F4 && !(s & (ssAlt | ssCtrl | ssShift))) || (key == VK_DOWN && (s & ssAlt))) {
    if (CellKind(current_.X, current_.Y) == ControlCellProc && !CellControl(current_.X, current_.Y).empty()) {
      DoubleClicked = true;
      CurrentCellAction();
      key = 0;
      return;
    }
  }
  const GridAxis h = HorzAxis(), v = VertAxis();
  // A page is the number of fully visible scrollable columns or rows, at least 1 so a paging key
  // always moves. For example, top row 3 and last full row 12 give a page of 9.
  const int32_t pageW = std::max(1, h.LastFullVisible - topLeft_.X);
  const int32_t pageH = std::max(1, v.LastFullVisible - topLeft_.Y);
  const bool shift = s & ssShift;
  TGridCoord cur = current_, view = topLeft_;
  if (s & ssCtrl) {
    switch (key) {
      case VK_PRIOR: cur.Y = topLeft_.Y; break;
      case VK_NEXT: cur.Y = v.LastFullVisible; break;
      case VK_END: cur = TGridCoord{colCount_ - 1, rowCount_ - 1}; break;
      case VK_HOME: cur = TGridCoord{fixedCols_, fixedRows_}; break;
      case VK_LEFT:
        cur.X -= pageW;
        view.X -= pageW;
        break;
      case VK_RIGHT:
        cur.X += pageW;
        view.X += pageW;
        break;
      // Ctrl+Up and Ctrl+Down scroll the view one row and leave the current cell where it is.
      case VK_UP: --view.Y; break;
      case VK_DOWN: ++view.Y; break;
      default: return;
    }
  } else {
    switch (key) {
      case VK_TAB:
        if (!shift) {
          // Tab wraps past the last column to the first scrollable column of the next row, and
          // past the last row back to the first scrollable row. Shift+Tab does the reverse.
          if (++cur.X > colCount_ - 1) {
            cur.X = fixedCols_;
            if (++cur.Y > rowCount_ - 1) cur.Y = fixedRows_;
          }
        } else if (--cur.X < fixedCols_) {
          cur.X = colCount_ - 1;
          if (--cur.Y < fixedRows_) cur.Y = rowCount_ - 1;
        }
        break;
      case VK_PRIOR:
        cur.Y -= pageH;
        view.Y -= pageH;
        break;
      case VK_NEXT:
        cur.Y += pageH;
        view.Y += pageH;
        break;
      case VK_END: cur.X = colCount_ - 1; break;
      case VK_HOME: cur.X = fixedCols_; break;
      case VK_LEFT: --cur.X; break;
      case VK_RIGHT: ++cur.X; break;
      case VK_UP: --cur.Y; break;
      case VK_DOWN: ++cur.Y; break;
      // Keys not listed leave both the view and the current cell untouched.
      default: return;
    }
  }
  const TGridCoord max = MaxTopLeft();
  // The view stays between the fixed cells and MaxTopLeft. Taking the max with the fixed count
  // keeps clamp's upper bound from falling below its lower one when the grid is no bigger than its
  // fixed part.
  view.X = std::clamp(view.X, fixedCols_, std::max(fixedCols_, max.X));
  view.Y = std::clamp(view.Y, fixedRows_, std::max(fixedRows_, max.Y));
  if (!(view == topLeft_)) MoveTopLeft(view.X, view.Y);
  cur.X = std::clamp(cur.X, fixedCols_, std::max(fixedCols_, colCount_ - 1));
  cur.Y = std::clamp(cur.Y, fixedRows_, std::max(fixedRows_, rowCount_ - 1));
  if (!(cur == current_)) MoveCurrent(cur.X, cur.Y, !shift, true);
}

void TZkGrid::Resized() {
  if ((Options & goStretchLastCol) && colCount_ > 0) {
    const int32_t last = colCount_ - 1;
    int32_t others = 0;
    for (int32_t i = 0; i < last; ++i) others += ColWidth(i);
    // A grid narrower than its other columns gets an empty last column, not
    // a negative one.
    const int32_t w = std::max(0, width_ - others - kov::ScrollBarSize() - 2);
    if (w != ColWidth(last) + 2) {
      EnsureColWidths();
      colWidths_[static_cast<size_t>(last)] = w;
      Invalidate();
    }
  }
  // Scroll ranges are recomputed on every resize, whether or not a column was stretched.
  UpdateScrollRange();
}

// ---- the grid's own scroll bars ------------------------------------------------

namespace {

// The bar sits just outside the client rectangle, to its right or below it, one bar size thick,
// with the thumb at the grid's current position.
kov::ScrollBarLayout GridBar(const TZkGrid& g, bool vertical) {
  const TRect cr = g.ClientRect();
  const int bar = kov::ScrollBarSize();
  const TRect r = vertical ? TRect{cr.Right, 0, cr.Right + bar, cr.Bottom} : TRect{0, cr.Bottom, cr.Right, cr.Bottom + bar};
  return kov::LayoutScrollBar(r, vertical, kThumbSteps, 1, g.ScrollThumb(vertical));
}

}  // namespace

// While a thumb is dragged (thumbDrag_ 1 vertical, 2 horizontal), moves send SB_THUMBTRACK and the
// release sends SB_THUMBPOSITION, then the drag and the capture end. Otherwise a press on a shown
// bar starts a thumb drag or sends that part's scroll code. True means the message was consumed.
bool TZkGrid::ScrollBarMouse(TMessage& m) {
  const TPoint p{m.XPos(), m.YPos()};
  if (m.Msg == WM_MOUSEMOVE || m.Msg == WM_LBUTTONUP) {
    if (!thumbDrag_) return false;
    const bool vertical = thumbDrag_ == 1;
    const kov::ScrollBarLayout l = GridBar(*this, vertical);
    // Subtracting the grab offset keeps the thumb at the same place under the pointer instead of
    // jumping its edge to it.
    const int pos = kov::ScrollBarPosAt(l, (vertical ? p.y : p.x) - thumbGrab_);
    Perform(vertical ? WM_VSCROLL : WM_HSCROLL,
            MAKEWPARAM(m.Msg == WM_MOUSEMOVE ? SB_THUMBTRACK : SB_THUMBPOSITION, pos), 0);
    if (m.Msg == WM_LBUTTONUP) {
      thumbDrag_ = 0;
      SetMouseCapture(false);
    }
    return true;
  }
  for (bool vertical : {true, false}) {
    if (!(vertical ? vertBar_ : horzBar_)) continue;
    const kov::ScrollBarLayout l = GridBar(*this, vertical);
    if (!In(l.bar, p)) continue;
    const int code = kov::ScrollBarHit(l, p);
    if (code == SB_THUMBTRACK) {
      thumbDrag_ = vertical ? 1 : 2;
      thumbGrab_ = vertical ? p.y - l.thumb.Top : p.x - l.thumb.Left;
      SetMouseCapture(true);
    } else if (code >= 0) {
      Perform(vertical ? WM_VSCROLL : WM_HSCROLL, static_cast<WPARAM>(code), 0);
    }
    return true;
  }
  return false;
}

void TZkGrid::PaintScrollBars(TCanvas& c) {
  if (vertBar_) kov::DrawScrollBar(c, GridBar(*this, true));
  if (horzBar_) kov::DrawScrollBar(c, GridBar(*this, false));
  // The square where both bars meet belongs to neither and is filled with the button face colour.
  if (vertBar_ && horzBar_) {
    const TRect cr = ClientRect();
    const int bar = kov::ScrollBarSize();
    c.Brush.Color = clBtnFace;
    c.Brush.Style = bsSolid;
    c.FillRect(TRect{cr.Right, cr.Bottom, cr.Right + bar, cr.Bottom + bar});
  }
}
