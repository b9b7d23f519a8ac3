// Layout values worked out from the fields, the count and view setters,
// moving the current cell, the anchor and the view, and the scroll ranges.
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "objects/grid/zkgrid.h"
#include "platform/controls/ctrlpaint.h"

namespace {

constexpr int32_t kScrollMax = 127;

using ExtentFn = int32_t (TZkGrid::*)(int32_t) const;

// Extents read from a screen may be as large as an Integer holds: positions
// summed from them stop at the Integer's limits instead of overflowing.
int32_t Step(int32_t pos, int64_t by) {
  return static_cast<int32_t>(std::clamp<int64_t>(pos + by, INT32_MIN, INT32_MAX));
}

// The fixed boundary, then the cells from the first grid cell on until the
// client edge.
GridAxis CalcAxis(const TZkGrid& g, ExtentFn extent, int32_t lineWidth, int32_t fixedCount, int32_t first,
                  int32_t count, int32_t gridExtent) {
  GridAxis a;
  a.LineWidth = lineWidth;
  a.FixedCount = fixedCount;
  a.FirstGridCell = first;
  a.CellCount = count;
  a.GridExtent = gridExtent;
  // Fixed cells past the client edge are not shown: they are not summed.
  for (int32_t i = 0; i < fixedCount && a.FixedBoundary <= gridExtent + lineWidth; ++i)
    a.FixedBoundary = Step(a.FixedBoundary, int64_t{(g.*extent)(i)} + lineWidth);
  a.GridBoundary = a.FullVisBoundary = a.FixedBoundary;
  a.LastFullVisible = first;
  for (int32_t i = first; i < count; ++i) {
    a.GridBoundary = Step(a.GridBoundary, int64_t{(g.*extent)(i)} + lineWidth);
    if (a.GridBoundary > gridExtent + lineWidth) {
      a.GridBoundary = gridExtent;
      break;
    }
    a.LastFullVisible = i;
    a.FullVisBoundary = a.GridBoundary;
  }
  return a;
}

// The smallest first cell from which the cells up to last still fit.
int32_t CalcMaxCell(const TZkGrid& g, ExtentFn extent, const GridAxis& a, int32_t last) {
  int32_t result = std::max(last, a.FixedCount);
  int32_t line = Step(a.GridExtent, a.LineWidth);
  for (int32_t i = last; i >= a.FixedCount; --i) {
    line = Step(line, -(int64_t{(g.*extent)(i)} + a.LineWidth));
    if (line < a.FixedBoundary) break;
    result = i;
  }
  return result;
}

// Start and end of cell i along an axis; false when it is not shown.
bool CellSpan(const TZkGrid& g, ExtentFn extent, const GridAxis& a, int32_t i, int32_t& start, int32_t& end) {
  if (i < 0 || i >= a.CellCount) return false;
  if (i < a.FixedCount) {
    start = 0;
    for (int32_t k = 0; k < i && start < a.GridExtent; ++k) start = Step(start, int64_t{(g.*extent)(k)} + a.LineWidth);
  } else {
    if (i < a.FirstGridCell) return false;
    start = a.FixedBoundary;
    for (int32_t k = a.FirstGridCell; k < i && start < a.GridExtent; ++k) start = Step(start, int64_t{(g.*extent)(k)} + a.LineWidth);
  }
  if (start >= a.GridExtent) return false;
  end = std::min(Step(start, (g.*extent)(i)), a.GridExtent);
  return true;
}

// The cell at a coordinate (its line after it counts with it); -1 when none.
int32_t CellAtPos(const TZkGrid& g, ExtentFn extent, const GridAxis& a, int32_t pos) {
  if (pos < 0 || pos >= a.GridExtent) return -1;
  int32_t line = 0;
  if (pos < a.FixedBoundary) {
    for (int32_t i = 0; i < a.FixedCount; ++i) {
      line = Step(line, int64_t{(g.*extent)(i)} + a.LineWidth);
      if (pos < line) return i;
    }
    return -1;
  }
  line = a.FixedBoundary;
  for (int32_t i = a.FirstGridCell; i < a.CellCount; ++i) {
    line = Step(line, int64_t{(g.*extent)(i)} + a.LineWidth);
    if (pos < line) return i;
  }
  return -1;
}

}  // namespace

// ---- layout values ----------------------------------------------------------------

int32_t TZkGrid::VertLineWidth() const {
  return Options & (goFixedVertLine | goVertLine) ? GridLineWidth : 0;
}

int32_t TZkGrid::HorzLineWidth() const {
  return Options & (goFixedHorzLine | goHorzLine) ? GridLineWidth : 0;
}

GridAxis TZkGrid::HorzAxis() const {
  return CalcAxis(*this, &TZkGrid::ColWidth, VertLineWidth(), fixedCols_, topLeft_.X, colCount_, ClientWidth());
}

GridAxis TZkGrid::VertAxis() const {
  return CalcAxis(*this, &TZkGrid::RowHeight, HorzLineWidth(), fixedRows_, topLeft_.Y, rowCount_, ClientHeight());
}

TGridCoord TZkGrid::MaxTopLeft() const {
  return TGridCoord{CalcMaxCell(*this, &TZkGrid::ColWidth, HorzAxis(), colCount_ - 1),
                    CalcMaxCell(*this, &TZkGrid::RowHeight, VertAxis(), rowCount_ - 1)};
}

TRect TZkGrid::CellRect(int32_t col, int32_t row) const {
  TRect r;
  if (!CellSpan(*this, &TZkGrid::ColWidth, HorzAxis(), col, r.Left, r.Right) ||
      !CellSpan(*this, &TZkGrid::RowHeight, VertAxis(), row, r.Top, r.Bottom))
    return TRect{};
  return r;
}

TGridCoord TZkGrid::CellAt(int32_t x, int32_t y) const {
  const int32_t col = CellAtPos(*this, &TZkGrid::ColWidth, HorzAxis(), x);
  const int32_t row = CellAtPos(*this, &TZkGrid::RowHeight, VertAxis(), y);
  if (col < 0 || row < 0) return TGridCoord{-1, -1};
  return TGridCoord{col, row};
}

int32_t TZkGrid::BorderWidth() const { return kov::BorderWidth(BorderStyle == 1, Ctl3D); }

TRect TZkGrid::ClientRect() const {
  const int32_t b = BorderWidth();
  const int32_t bar = kov::ScrollBarSize();
  return TRect{0, 0, std::max(0, width_ - 2 * b - (vertBar_ ? bar : 0)),
               std::max(0, height_ - 2 * b - (horzBar_ ? bar : 0))};
}

TPoint TZkGrid::ClientOrigin() const {
  const TPoint o = TWinControl::ClientOrigin();
  return TPoint{o.x + BorderWidth(), o.y + BorderWidth()};
}

TRect TZkGrid::Selection() const {
  return TRect{std::min(current_.X, Anchor.X), std::min(current_.Y, Anchor.Y), std::max(current_.X, Anchor.X),
               std::max(current_.Y, Anchor.Y)};
}

// ---- setters ------------------------------------------------------------------------

namespace {

[[noreturn]] void RangeError(const char* what, int32_t value, int32_t low, int32_t high) {
  throw std::out_of_range(std::string(what) + " " + std::to_string(value) + " out of range (" + std::to_string(low) +
                          ".." + std::to_string(high) + ")");
}

}  // namespace

void CheckGridCount(int32_t n, const char* what) {
  if (n > kMaxGridCount) RangeError(what, n, 1, kMaxGridCount);
}

void CheckGridIndex(int32_t i, const char* what, int32_t last) {
  if (i > last) RangeError(what, i, 0, last);
}

void CheckGridExtent(int32_t e, const char* what) {
  if (e < 0 || e > kMaxGridExtent) RangeError(what, e, 0, kMaxGridExtent);
}

void TZkGrid::SetColCount(int32_t n) {
  if (n == colCount_) return;
  n = std::max(1, n);
  // Everything a new count sizes is reserved before the count changes.
  CheckGridCount(n, "Column count");
  if (!colWidths_.empty()) colWidths_.reserve(static_cast<size_t>(n));
  if (!TabStops.empty()) TabStops.reserve(static_cast<size_t>(n));
  colCount_ = n;
  if (fixedCols_ > n) fixedCols_ = n - 1;
  ResizeExtents(colWidths_, n, DefaultColWidth);
  if (!TabStops.empty()) TabStops.resize(static_cast<size_t>(n), true);
  ClampCurrentInside();
  UpdateScrollRange();
  Invalidate();
}

void TZkGrid::SetRowCount(int32_t n) {
  if (n == rowCount_) return;
  n = std::max(1, n);
  CheckGridCount(n, "Row count");
  // Grown a row at a time, the heights must not move to new storage each time.
  if (!rowHeights_.empty() && static_cast<size_t>(n) > rowHeights_.capacity())
    rowHeights_.reserve(std::max(static_cast<size_t>(n), 2 * rowHeights_.capacity()));
  const int32_t oldFixed = fixedRows_;
  const int32_t oldBoundary = VertAxis().GridBoundary;
  const int32_t oldThumb = ScrollThumb(true);
  rowCount_ = n;
  if (fixedRows_ > n) fixedRows_ = n - 1;
  ResizeExtents(rowHeights_, n, DefaultRowHeight);
  ClampCurrentInside();
  UpdateScrollRange();
  // Rows come or go below the last one: only the area from there down and
  // the vertical thumb change. A moved view, current cell or scroll bar has
  // invalidated the grid whole already.
  if (fixedRows_ != oldFixed) {
    Invalidate();
    return;
  }
  const TRect client = ClientRect();
  const int32_t top = std::min(oldBoundary, VertAxis().GridBoundary);
  if (top < client.Bottom) {
    const TRect below{0, top, client.Right, client.Bottom};
    InvalidateRect(Handle(), &below, false);
  }
  if (vertBar_ && ScrollThumb(true) != oldThumb) {
    const int32_t bar = kov::ScrollBarSize();
    const TRect track{client.Right, 0, client.Right + bar, client.Bottom};
    InvalidateRect(Handle(), &track, false);
  }
}

void TZkGrid::ClampCurrentInside() {
  if (current_.X < colCount_ && current_.Y < rowCount_) return;
  MoveCurrent(std::min(current_.X, colCount_ - 1), std::min(current_.Y, rowCount_ - 1), true, true);
}

void TZkGrid::SetFixedCols(int32_t n) {
  if (n == fixedCols_ || n < 0 || n >= colCount_) return;
  fixedCols_ = n;
  topLeft_ = current_ = Anchor = TGridCoord{fixedCols_, fixedRows_};
  UpdateScrollRange();
  Invalidate();
}

void TZkGrid::SetFixedRows(int32_t n) {
  if (n == fixedRows_ || n < 0 || n >= rowCount_) return;
  fixedRows_ = n;
  topLeft_ = current_ = Anchor = TGridCoord{fixedCols_, fixedRows_};
  UpdateScrollRange();
  Invalidate();
}

void TZkGrid::SetLeftCol(int32_t col) {
  if (col != topLeft_.X) MoveTopLeft(col, topLeft_.Y);
}

void TZkGrid::SetTopRow(int32_t row) {
  if (row != topLeft_.Y) MoveTopLeft(topLeft_.X, row);
}

void TZkGrid::SetCol(int32_t col) {
  if (col != current_.X) MoveCurrent(col, current_.Y, true, true);
}

void TZkGrid::SetRow(int32_t row) {
  if (row != current_.Y) MoveCurrent(current_.X, row, true, true);
}

void TZkGrid::SetFixedColour(TColor c) {
  if (c == fixedColour_) return;
  fixedColour_ = c;
  Invalidate();
}

// ---- current cell, anchor and view ----------------------------------------------

namespace {

// The first cell that puts cell i into view along one axis, or first unchanged.
int32_t FollowCell(const TZkGrid& g, ExtentFn extent, const GridAxis& a, int32_t i) {
  // Fixed cells are always in view.
  if (i < a.FixedCount) return a.FirstGridCell;
  if (i < a.FirstGridCell) return i;
  if (i > a.LastFullVisible) return CalcMaxCell(g, extent, a, i);
  return a.FirstGridCell;
}

}  // namespace

void TZkGrid::MoveCurrent(int32_t col, int32_t row, bool moveAnchor, bool show) {
  if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return;
  current_ = TGridCoord{col, row};
  if (!(Options & goEditorLock)) HideEditor();
  if (!(Options & goRangeSelect) || moveAnchor) Anchor = current_;
  if (show)
    MoveTopLeft(FollowCell(*this, &TZkGrid::ColWidth, HorzAxis(), col),
                FollowCell(*this, &TZkGrid::RowHeight, VertAxis(), row));
  // The selection, the old and the new current cell change their look.
  Invalidate();
}

void TZkGrid::MoveAnchor(int32_t col, int32_t row) {
  if (!(Options & goRangeSelect) || (Options & goEditing)) {
    MoveCurrent(col, row, true, true);
    return;
  }
  if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return;
  Anchor = TGridCoord{col, row};
  MoveTopLeft(FollowCell(*this, &TZkGrid::ColWidth, HorzAxis(), col),
              FollowCell(*this, &TZkGrid::RowHeight, VertAxis(), row));
  Invalidate();
}

void TZkGrid::MoveTopLeft(int32_t col, int32_t row) {
  if (col == topLeft_.X && row == topLeft_.Y) return;
  topLeft_ = TGridCoord{col, row};
  // The thumbs are read from TopLeft; the contents move as a whole.
  Invalidate();
}

void TZkGrid::UpdateScrollRange() {
  // A bar shown or hidden changes the client area, and with it the maximum.
  for (int pass = 0; pass < 3; ++pass) {
    const TGridCoord max = MaxTopLeft();
    const bool h = (ScrollBars & 1) && max.X > fixedCols_;
    const bool v = (ScrollBars & 2) && max.Y > fixedRows_;
    if (h == horzBar_ && v == vertBar_) break;
    horzBar_ = h;
    vertBar_ = v;
    Invalidate();
  }
  const TGridCoord max = MaxTopLeft();
  MoveTopLeft(std::min(topLeft_.X, max.X), std::min(topLeft_.Y, max.Y));
}

int32_t TZkGrid::ScrollThumb(bool vertical) const {
  const TGridCoord max = MaxTopLeft();
  const int32_t fixed = vertical ? fixedRows_ : fixedCols_;
  const int64_t span = (vertical ? max.Y : max.X) - fixed;
  if (span <= 0) return 0;
  // Script code may put the first cell anywhere: the thumb stays on its track.
  const int64_t first = int64_t{vertical ? topLeft_.Y : topLeft_.X} - fixed;
  return static_cast<int32_t>(std::clamp<int64_t>(first * kScrollMax / span, 0, kScrollMax));
}

int32_t TZkGrid::ScrollTarget(bool vertical, WORD code, int32_t pos) const {
  const GridAxis a = vertical ? VertAxis() : HorzAxis();
  const int32_t fixed = a.FixedCount;
  const TGridCoord maxTL = MaxTopLeft();
  const int32_t max = vertical ? maxTL.Y : maxTL.X;
  const int64_t cur = a.FirstGridCell;
  const int64_t page = std::max<int64_t>(1, a.LastFullVisible - cur);
  int64_t to = cur;
  switch (code) {
    case SB_LINEUP: to = cur - 1; break;
    case SB_LINEDOWN: to = cur + 1; break;
    case SB_PAGEUP: to = cur - page; break;
    case SB_PAGEDOWN: to = cur + page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      to = fixed + static_cast<int64_t>(pos) * (max - fixed) / kScrollMax;
      break;
    case SB_TOP: to = fixed; break;
    case SB_BOTTOM: to = max; break;
    default: break;
  }
  return static_cast<int32_t>(std::clamp<int64_t>(to, fixed, std::max(fixed, max)));
}

void TZkGrid::WMScroll(bool vertical, WORD code, int32_t pos) {
  HideEditor();
  HideHostedControl();
  const int32_t to = ScrollTarget(vertical, code, pos);
  if (vertical) MoveTopLeft(topLeft_.X, to);
  else MoveTopLeft(to, topLeft_.Y);
}

void TZkGrid::InvalidateCell(int32_t col, int32_t row) {
  const TRect r = CellRect(col, row);
  if (r.Width() > 0 && r.Height() > 0) InvalidateRect(Handle(), &r, false);
}

void TZkGrid::RepaintCell(int32_t col, int32_t row) {
  RepaintOneCell = true;
  RepaintCol = col;
  RepaintRow = row;
  InvalidateCell(col, row);
  Update();
}
