// Scrolling, painting through a memory bitmap, live redraws and hints.
#include "objects/viewers/cellviewer.h"

#include <algorithm>

#include "objects/common/objectcontrol.h"
#include "platform/draw/bitmap.h"
#include "platform/draw/canvas.h"
#include "platform/system/files.h"
#include "platform/controls/forms.h"
#include "runtime/api/screenapiscreens.h"

namespace {

// Pixels moved by one line step of a scroll bar; ShowCellCorner also scrolls this far past what it
// needs.
constexpr int kLineStep = 10;
// Margin kept clear at the far edge when scrolling a cell into view.
constexpr int kThumb = 16;  // one scroll-bar thumb

// Overlap is strict, so rectangles that only share an edge do not meet: a cell whose Right is 0
// does not meet a view whose Left is 0.
bool Meets(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

}  // namespace

// measure_ is a 1 by 1 bitmap kept only for its canvas, which MeasureCanvas uses to measure text.
TCellViewer::TCellViewer(TComponent* owner, int firstVisible, int levels, int startLevel)
    : TWinControl(owner),
      firstVisible_(firstVisible),
      level_(startLevel),
      levels_(levels),
      measure_(std::make_unique<TBitmap>(1, 1)) {
  Font.Name = "Arial";
  ShowHint = true;
}

TCellViewer::~TCellViewer() = default;

// The font is set again on each call, so a size left by an earlier caller never carries over.
TCanvas& TCellViewer::MeasureCanvas(int fontSize) {
  TCanvas& c = measure_->Canvas();
  c.Font.Name = "Arial";
  c.Font.SetSize(fontSize);
  return c;
}

// The figure's colours are read before ReplaceCurrentPlaceholder, because the figure is freed when
// the viewer takes its place.
void TCellViewer::TakePlaceOfCurrentFigure(int fontSize) {
  TControl* figure = CurrentFigure;
  FillColor = figure->FillColor;
  Color = figure->FillColor;
  LineColor = figure->LineColor;
  ReleaseCapture();
  ReplaceCurrentPlaceholder(this);
  Font.Name = "Arial";
  Font.SetSize(fontSize);
}

// A missing or unreadable file returns at once, with no repaint and no reset of the scroll
// position. Positions go back to 1 before read, so the new content starts at the top left.
void TCellViewer::LoadFile(const std::string& fileName, const std::function<void(std::string_view)>& read) {
  std::string data;
  if (!FileExists(fileName) || !LoadFileBytes(fileName, data)) return;
  CursorWait();
  hPos_ = vPos_ = 1;
  read(data);
  Invalidate();
  CursorNormal();
  if (TWinControl* p = Parent(); p && p->CanFocus()) p->SetFocus();
}

// At the top level nothing changes: with levels_ 3, level 2 stays. Otherwise a 1200 by 2400
// drawing becomes 2400 by 4800.
void TCellViewer::ZoomLarger() {
  if (level_ < levels_ - 1) ZoomTo(level_ + 1, virtualW_ * 2, virtualH_ * 2);
}

// Halving is integer division, so 1201 becomes 600.
void TCellViewer::ZoomSmaller() {
  if (level_ > 0) ZoomTo(level_ - 1, virtualW_ / 2, virtualH_ / 2);
}

// The size is set before ApplyLevel, so ApplyLevel works against the new virtual size.
void TCellViewer::ZoomTo(int level, int virtualW, int virtualH) {
  level_ = level;
  SetVirtualSize(virtualW, virtualH);
  ApplyLevel();
  Invalidate();
}

// With no cells the size is left as it is. Example: cells reach right 800 and the widest
// last-column text is 150, so the width becomes 950. ScrollTo then pulls the position back into
// the new range.
void TCellViewer::FitVirtualSize(int fontSize) {
  if (CellCount() == 0) return;
  int right = 0, bottom = 0, widestLast = 0;
  TCanvas& c = MeasureCanvas(fontSize);
  for (size_t i = 0; i < CellCount(); ++i) {
    const ViewerCell& cell = CellAtIndex(i);
    right = std::max(right, cell.X + cell.Width);
    bottom = std::max(bottom, cell.Y + cell.Height);
    if (const std::string t = LastColumnText(i); !t.empty()) widestLast = std::max(widestLast, c.TextWidth(t));
  }
  SetVirtualSize(right + widestLast, bottom);
  ScrollTo(hPos_, vPos_);
}

// Example: virtual width 1200 and view width 1000 give 200; a drawing narrower than the view gives
// 0.
int TCellViewer::HRange() const { return std::max(0, virtualW_ - ViewRect().Width()); }
int TCellViewer::VRange() const { return std::max(0, virtualH_ - ViewRect().Height()); }

// Positions run from 1 to the range, and 1 is used when the range is 0. The viewer repaints only
// when the position really changes.
void TCellViewer::ScrollTo(int h, int v) {
  h = std::clamp(h, 1, std::max(1, HRange()));
  v = std::clamp(v, 1, std::max(1, VRange()));
  if (h == hPos_ && v == vPos_) return;
  hPos_ = h;
  vPos_ = v;
  Invalidate();
}

// A horizontal page is half the view width, while a vertical page is the full height. Unknown
// codes return without Update. Update paints at once, so the view follows a dragged thumb.
void TCellViewer::Scroll(bool vertical, WORD code, int thumb) {
  const int pos = vertical ? vPos_ : hPos_;
  const int page = vertical ? ViewRect().Height() : ViewRect().Width() / 2;
  const int range = vertical ? VRange() : HRange();
  int to = pos;
  switch (code) {
    case SB_LINEUP: to = pos - kLineStep; break;
    case SB_LINEDOWN: to = pos + kLineStep; break;
    case SB_PAGEUP: to = pos - page; break;
    case SB_PAGEDOWN: to = pos + page; break;
    case SB_THUMBPOSITION: case SB_THUMBTRACK: to = thumb; break;
    case SB_TOP: to = 1; break;
    case SB_BOTTOM: to = range; break;
    default: return;
  }
  if (vertical)
    ScrollTo(hPos_, to);
  else
    ScrollTo(to, vPos_);
  Update();
}

// Example for one axis: pos 1, client 500, at 480, square 20. Then 500 > 1+500-16 = 485, so t =
// 1+15+10 = 26. A cell before pos scrolls to its own start. A negative result keeps pos.
void TCellViewer::ShowCellCorner(const ViewerCell& cell, int square) {
  auto target = [&](int pos, int at, int client) {
    int t = pos;
    if (at + square > pos + client - kThumb)
      t = pos + (at + square - (pos + client - kThumb)) + kLineStep;
    else if (at < pos)
      t = at;
    return t < 0 || t == pos ? pos : t;
  };
  ScrollTo(target(hPos_, cell.X, ViewRect().Width()), target(vPos_, cell.Y, ViewRect().Height()));
}

// The rectangle is the virtual position less the scroll position: at hPos_ 1, a cell at X 1 starts
// at client x 0.
TRect TCellViewer::CellRect(const ViewerCell& c) const {
  return TRect{c.X - hPos_, c.Y - vPos_, c.X - hPos_ + c.Width, c.Y - vPos_ + c.Height};
}

bool TCellViewer::CellVisible(const ViewerCell& c) const { return Meets(CellRect(c), ViewRect()); }

// The search starts at the first cell the last paint found visible and returns the first cell that
// holds the point.
int TCellViewer::CellIndexAt(int x, int y) const {
  for (size_t i = static_cast<size_t>(std::max(firstVisible_, 0)); i < CellCount(); ++i) {
    const TRect r = CellRect(CellAtIndex(i));
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return static_cast<int>(i);
  }
  return -1;
}

// Vertical need is checked against the full height, and horizontal need against the width the
// vertical bar leaves. Example with a bar of 17, a 500 by 400 client and a 510 by 390 drawing: v
// is false and h is true, and then v becomes 390 > 383, so it is true.
bool TCellViewer::BarShown(bool vertical) const {
  const int bar = kov::ScrollBarSize();
  const int width = ClientWidth(), height = ClientHeight();
  bool v = virtualH_ > height;
  const bool h = virtualW_ > width - (v ? bar : 0);
  if (h && !v) v = virtualH_ > height - bar;  // the horizontal bar takes room from the height
  return vertical ? v : h;
}

// The width and height never go below 0.
TRect TCellViewer::ViewRect() const {
  const int bar = kov::ScrollBarSize();
  return TRect{0, 0, std::max(0, ClientWidth() - (BarShown(true) ? bar : 0)),
               std::max(0, ClientHeight() - (BarShown(false) ? bar : 0))};
}

// Each bar lies just beyond the view rectangle and runs along its full side.
kov::ScrollBarLayout TCellViewer::BarLayout(bool vertical) const {
  const TRect cr = ViewRect();
  const int bar = kov::ScrollBarSize();
  const TRect r = vertical ? TRect{cr.Right, 0, cr.Right + bar, cr.Bottom} : TRect{0, cr.Bottom, cr.Right, cr.Bottom + bar};
  // Positions count from 1; the bar's from 0.
  return kov::LayoutScrollBar(r, vertical, vertical ? virtualH_ : virtualW_, vertical ? cr.Height() : cr.Width(),
                              (vertical ? vPos_ : hPos_) - 1);
}

// Returns true when the message is used up. The vertical bar is tested first. A press on a thumb
// starts a drag; a press elsewhere on a bar becomes a scroll message. Any press inside a bar is
// used up, even when ScrollBarHit gives a negative code.
bool TCellViewer::BarMouse(TMessage& m) {
  const TPoint p{m.XPos(), m.YPos()};
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      for (bool vertical : {true, false}) {
        if (!BarShown(vertical)) continue;
        const kov::ScrollBarLayout l = BarLayout(vertical);
        if (!(p.x >= l.bar.Left && p.x < l.bar.Right && p.y >= l.bar.Top && p.y < l.bar.Bottom)) continue;
        const int code = kov::ScrollBarHit(l, p);
        if (code == SB_THUMBTRACK) {
          dragBar_ = vertical ? 1 : 2;
          grab_ = vertical ? p.y - l.thumb.Top : p.x - l.thumb.Left;
          SetMouseCapture(true);
        } else if (code >= 0) {
          Perform(vertical ? WM_VSCROLL : WM_HSCROLL, static_cast<WPARAM>(code), 0);
        }
        return true;
      }
      return false;
    case WM_MOUSEMOVE:
      if (!dragBar_) return false;
      {
        const bool vertical = dragBar_ == 1;
        // Subtracting grab_ keeps the thumb at the same offset under the pointer. The +1 turns the
        // bar's 0-based position into the viewer's 1-based one.
        const int pos = kov::ScrollBarPosAt(BarLayout(vertical), (vertical ? p.y : p.x) - grab_) + 1;
        Perform(vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, pos), 0);
      }
      return true;
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
      if (!dragBar_) return false;
      dragBar_ = 0;
      SetMouseCapture(false);
      // WM_CANCELMODE ends the drag but still goes on to the default handling.
      return m.Msg == WM_LBUTTONUP;
    default: return false;
  }
}

// Cells are painted into a bitmap the size of the view and copied in one BitBlt. The bars are then
// drawn straight on the window canvas. firstVisible_ records the first cell this paint drew, for
// LiveRefresh and CellIndexAt.
void TCellViewer::PaintWindow() {
  TCanvas* target = Canvas();
  const TRect client = ViewRect();
  if (!target || client.Width() <= 0 || client.Height() <= 0) return;
  TBitmap bmp(client.Width(), client.Height());
  TCanvas& c = bmp.Canvas();
  c.Brush.Style = bsSolid;
  c.Brush.Color = FillColor;
  c.FillRect(client);
  bool first = true;
  for (size_t i = 0; i < CellCount(); ++i) {
    const ViewerCell& cell = CellAtIndex(i);
    if (!CellVisible(cell)) continue;
    if (first) firstVisible_ = static_cast<int>(i);
    first = false;
    DrawCellAt(c, i, cell.X - hPos_, cell.Y - vPos_, DrawnLiveAt(i));
  }
  target->BitBlt(0, 0, client.Width(), client.Height(), bmp.Pixels(), 0, 0, SRCCOPY);
  const bool v = BarShown(true), h = BarShown(false);
  if (v) kov::DrawScrollBar(*target, BarLayout(true));
  if (h) kov::DrawScrollBar(*target, BarLayout(false));
  // With both bars shown, the square where they meet is filled in button colour.
  if (v && h) {
    const int bar = kov::ScrollBarSize();
    target->Brush.Style = bsSolid;
    target->Brush.Color = clBtnFace;
    target->FillRect(TRect{client.Right, client.Bottom, client.Right + bar, client.Bottom + bar});
  }
}

// Returns 0 before the first paint when firstVisible_ is -1, while the parent is missing or
// hidden, or when there are no cells. One bitmap of the first cell's size serves every redrawn
// cell.
int TCellViewer::LiveRefresh() {
  if (firstVisible_ < 0 || !Parent() || !Parent()->Visible() || CellCount() == 0) return 0;
  const ViewerCell& first = CellAtIndex(0);
  TBitmap bmp(std::max(1, first.Width), std::max(1, first.Height));
  TCanvas* target = Canvas();
  int redrawn = 0;
  for (size_t i = static_cast<size_t>(firstVisible_); i < CellCount(); ++i) {
    // The short-circuit means UpdateLiveAt reads only cells that are refreshed and visible. A
    // change still counts when there is no canvas to draw on.
    if (!RefreshesCell(i) || !CellVisible(CellAtIndex(i)) || !UpdateLiveAt(i)) continue;
    ++redrawn;
    if (!target) continue;
    TCanvas& c = bmp.Canvas();
    c.Brush.Style = bsSolid;
    c.Brush.Color = FillColor;
    c.FillRect(TRect{0, 0, bmp.Width(), bmp.Height()});
    DrawCellAt(c, i, 0, 0, true);
    const TRect r = CellRect(CellAtIndex(i));
    target->BitBlt(r.Left, r.Top, bmp.Width(), bmp.Height(), bmp.Pixels(), 0, 0, SRCCOPY);
  }
  return redrawn;
}

// Outside every cell the hint is empty. Setting the hint and calling CancelHint only when the text
// differs keeps a steady hint from flickering.
void TCellViewer::MouseMove(TShiftState s, int x, int y) {
  TWinControl::MouseMove(s, x, y);
  const int i = CellIndexAt(x, y);
  const WideString hint = AnsiToWide(i < 0 ? std::string() : HintAt(static_cast<size_t>(i)));
  if (hint == Hint) return;
  // The old hint goes; the application shows the new one at the mouse.
  Hint = hint;
  if (Application) Application->CancelHint();
}

// Scroll-bar mouse messages come first. A result of 1 for WM_ERASEBKGND skips erasing, since the
// paint covers the view. The thumb value is the high word read as signed 16 bits.
void TCellViewer::Dispatch(TMessage& m) {
  if (BarMouse(m)) {
    m.Result = 0;
    return;
  }
  switch (m.Msg) {
    case WM_GETDLGCODE:
      m.Result = DLGC_WANTARROWS | DLGC_WANTTAB;
      return;
    case WM_ERASEBKGND:
      m.Result = 1;
      return;
    case WM_HSCROLL:
    case WM_VSCROLL:
      Scroll(m.Msg == WM_VSCROLL, m.WParamLo(), static_cast<int16_t>(m.WParamHi()));
      m.Result = 0;
      return;
    default:
      TWinControl::Dispatch(m);
  }
}
