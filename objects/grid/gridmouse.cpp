// The mouse on the grid: selecting with the auto-scroll timer, sizing rows
// and columns at their boundaries, dragging them to new places, and the
// sizing cursors.
#include <algorithm>

#include "objects/grid/zkgrid.h"
#include "platform/draw/canvas.h"
#include "runtime/screens/figurestate.h"

namespace {

constexpr UINT_PTR kDragTimer = 1;
constexpr UINT kDragTimerMs = 60;
// Pixel width of the band around a column or row boundary where a press starts sizing instead of
// selecting.
constexpr int32_t kSizingZone = 7;
constexpr int32_t kMoveLineWidth = 4;

using ExtentFn = int32_t (TZkGrid::*)(int32_t) const;

// The index whose sizing zone holds pos along an axis, with its boundary
// (the end of its cells, before the line); -1 when none.
int32_t ZoneAt(const TZkGrid& g, ExtentFn extent, const GridAxis& a, int32_t pos, int32_t& boundary) {
  // The band starts this many pixels before the boundary and spans kSizingZone pixels. With a line
  // width of 1, before is (7 - 1) / 2 = 3, so pos from b-3 to b+3 matches, and the line pixel at b
  // sits in its middle.
  const int32_t before = (kSizingZone - a.LineWidth) / 2;
  int32_t start = a.FixedBoundary;
  // Only cells from the first grid cell on are tried, so fixed cells can't be sized here. The walk
  // stops at the client edge.
  for (int32_t i = a.FirstGridCell; i < a.CellCount && start < a.GridExtent; ++i) {
    const int32_t b = start + (g.*extent)(i);
    // Zones of narrow cells can overlap; the lowest index that matches wins.
    if (pos >= b - before && pos < b - before + kSizingZone) {
      boundary = b;
      return i;
    }
    start = b + a.LineWidth;
  }
  return -1;
}

// The start of cell i from the first grid cell on (i at or after it).
int32_t CellStart(const TZkGrid& g, ExtentFn extent, const GridAxis& a, int32_t i) {
  int32_t start = a.FixedBoundary;
  // For i at or before the first grid cell, the loop doesn't run and the start is the fixed
  // boundary.
  for (int32_t k = a.FirstGridCell; k < i; ++k) start += (g.*extent)(k) + a.LineWidth;
  return start;
}

}  // namespace

// Column sizing is found only in the fixed-row band right of the fixed columns, and row sizing
// only in the fixed-column band below the fixed rows. The result is a State value that LeftDown
// stores as it is.
uint8_t TZkGrid::SizingZoneAt(int32_t x, int32_t y, int32_t& index, int32_t& boundary) const {
  const GridAxis h = HorzAxis(), v = VertAxis();
  if ((Options & goColSizing) && y < v.FixedBoundary && x >= h.FixedBoundary) {
    index = ZoneAt(*this, &TZkGrid::ColWidth, h, x, boundary);
    if (index >= 0) return gsColSizing;
  }
  if ((Options & goRowSizing) && x < h.FixedBoundary && y >= v.FixedBoundary) {
    index = ZoneAt(*this, &TZkGrid::RowHeight, v, y, boundary);
    if (index >= 0) return gsRowSizing;
  }
  return gsNormal;
}

// The line is drawn in XOR, so drawing it a second time at the same place erases it. Callers draw
// once to remove the old line, change SizingPos or MovePos, then draw again. The origin is moved
// past the border so client coordinates can be used.
void TZkGrid::DrawDragLine() {
  TCanvas* c = Canvas();
  if (!c) return;
  c->SaveDC();
  c->SetOrigin(c->Origin().x + BorderWidth(), c->Origin().y + BorderWidth());
  c->Pen.Mode = pmXor;
  c->Pen.Color = clWhite;
  const TRect client = ClientRect();
  if (State == gsColSizing || State == gsRowSizing) {
    c->Pen.Style = psDot;
    c->Pen.Width = 1;
    if (State == gsColSizing) {
      c->MoveTo(SizingPos, 0);
      c->LineTo(SizingPos, client.Bottom);
    } else {
      c->MoveTo(0, SizingPos);
      c->LineTo(client.Right, SizingPos);
    }
  } else if (State == gsColMoving || State == gsRowMoving) {
    c->Pen.Style = psSolid;
    c->Pen.Width = kMoveLineWidth;
    if (State == gsColMoving) {
      // Targets below the fixed count put the line at the left edge; otherwise it marks the start
      // of the target column.
      const int32_t x = MovePos < fixedCols_ ? 0 : CellStart(*this, &TZkGrid::ColWidth, HorzAxis(), MovePos);
      c->MoveTo(x, 0);
      c->LineTo(x, client.Bottom);
    } else {
      const int32_t y = MovePos < fixedRows_ ? 0 : CellStart(*this, &TZkGrid::RowHeight, VertAxis(), MovePos);
      c->MoveTo(0, y);
      c->LineTo(client.Right, y);
    }
  }
  c->RestoreDC(-1);
}

void TZkGrid::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  SetMouseCapture(true);
  // True when a double-click's second press lands on a control button whose first click already
  // opened its control.
  secondPressOnButton_ = b == mbLeft && (s & ssDouble) && buttonActed_ && OnControlButton(x, y);
  if (!(s & ssDouble)) buttonActed_ = false;
  // The control the first click opened stays open.
  if (!secondPressOnButton_) {
    HideHostedControl();
    HideEditor();
  }
  if (CanFocus() && !Focused()) SetFocus();
  // Read and cleared in MouseUp, which opens the cell's control only when the release is on a
  // button too.
  buttonPressed_ = b == mbLeft && !(s & ssDouble) && OnControlButton(x, y);
  if (b == mbLeft && !(s & ssDouble)) LeftDown(s, x, y);
  TWinControl::MouseDown(b, s, x, y);
}

void TZkGrid::LeftDown(TShiftState s, int32_t x, int32_t y) {
  int32_t index = 0, boundary = 0;
  // Sizing takes priority over hitting a cell. SizingOfs keeps the pointer's distance from the
  // boundary so the line doesn't jump: a boundary at 100 and a press at x=98 give an offset of 2,
  // so dragging to 120 puts the line at 122.
  if (uint8_t zone = SizingZoneAt(x, y, index, boundary); zone != gsNormal) {
    State = zone;
    SizingIndex = index;
    SizingPos = boundary;
    SizingOfs = boundary - (zone == gsColSizing ? x : y);
    DrawDragLine();
    return;
  }
  const TGridCoord cell = CellAt(x, y);
  // CellAt returns -1 in both parts whenever either axis misses, so testing X is enough.
  if (cell.X < 0) return;
  const bool fixedCol = cell.X < fixedCols_, fixedRow = cell.Y < fixedRows_;
  // A fixed cell beside grid rows starts a row move, and one above grid columns starts a column
  // move. Corner cells do nothing.
  if (fixedCol && !fixedRow && (Options & goRowMoving)) {
    State = gsRowMoving;
    MoveIndex = MovePos = cell.Y;
  } else if (fixedRow && !fixedCol && (Options & goColMoving)) {
    State = gsColMoving;
    MoveIndex = MovePos = cell.X;
  } else if (!fixedCol && !fixedRow) {
    // When editing, a press only moves the current cell, with no selecting state and no timer.
    if (Options & goEditing) {
      MoveCurrent(cell.X, cell.Y, true, true);
      return;
    }
    State = gsSelecting;
    SetTimer(Handle(), kDragTimer, kDragTimerMs, nullptr);
    if (s & ssShift) MoveAnchor(cell.X, cell.Y);
    else MoveCurrent(cell.X, cell.Y, true, true);
    return;
  } else {
    return;
  }
  DrawDragLine();
  SetTimer(Handle(), kDragTimer, kDragTimerMs, nullptr);
}

void TZkGrid::DragTo(int32_t x, int32_t y) {
  switch (State) {
    case gsSelecting: {
      const GridAxis h = HorzAxis(), v = VertAxis();
      const TGridCoord cell = CellAt(x, y);
      // The anchor follows the pointer only onto fully visible grid cells. Cells beyond these are
      // reached one per tick by DragTimer.
      if (cell.X >= fixedCols_ && cell.Y >= fixedRows_ && cell.X <= h.LastFullVisible && cell.Y <= v.LastFullVisible &&
          x < h.FullVisBoundary && y < v.FullVisBoundary)
        MoveAnchor(cell.X, cell.Y);
      break;
    }
    case gsColSizing:
    case gsRowSizing:
      DrawDragLine();
      SizingPos = (State == gsColSizing ? x : y) + SizingOfs;
      DrawDragLine();
      break;
    case gsColMoving:
    case gsRowMoving: {
      const TRect client = ClientRect();
      // The pointer is clamped to the client area so dragging past an edge still targets an edge
      // cell. A miss gives -1, which the fixed test below ignores.
      const TGridCoord cell = CellAt(std::clamp(x, 0, std::max(0, client.Right - 1)),
                                     std::clamp(y, 0, std::max(0, client.Bottom - 1)));
      const int32_t index = State == gsColMoving ? cell.X : cell.Y;
      const int32_t fixed = State == gsColMoving ? fixedCols_ : fixedRows_;
      if (index >= fixed && index != MovePos) {
        DrawDragLine();
        MovePos = index;
        DrawDragLine();
      }
      break;
    }
    default: break;
  }
}

void TZkGrid::MouseMove(TShiftState s, int x, int y) {
  DragTo(x, y);
  TWinControl::MouseMove(s, x, y);
  MouseX = x;
  MouseY = y;
  UpdateCursor();
}

void TZkGrid::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
  if (state != dsDragLeave) {
    MouseX = x;
    MouseY = y;
  }
  TWinControl::DragOver(source, x, y, state, accept);
}

void TZkGrid::DragDrop(TObject* source, int x, int y) {
  MouseX = x;
  MouseY = y;
  TWinControl::DragDrop(source, x, y);
}

void TZkGrid::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
  SetMouseCapture(false);
  switch (State) {
    case gsSelecting:
      DragTo(x, y);
      KillTimer(Handle(), kDragTimer);
      break;
    case gsColSizing:
    case gsRowSizing: {
      DrawDragLine();
      const bool cols = State == gsColSizing;
      const int32_t start = cols ? CellStart(*this, &TZkGrid::ColWidth, HorzAxis(), SizingIndex)
                                 : CellStart(*this, &TZkGrid::RowHeight, VertAxis(), SizingIndex);
      // The new extent runs from the cell's start to the line. With a start of 40 and a line at 95
      // it is 55. An extent of 1 or less is dropped.
      const int32_t extent = SizingPos - start;
      if (extent > 1) {
        if (cols) SetColWidth(SizingIndex, extent);
        else SetRowHeight(SizingIndex, extent);
      }
      Invalidate();
      break;
    }
    case gsColMoving:
    case gsRowMoving:
      DrawDragLine();
      KillTimer(Handle(), kDragTimer);
      // The item moves from where the drag began to the last target drawn.
      if (State == gsColMoving) MoveColumn(MoveIndex, MovePos);
      else MoveRow(MoveIndex, MovePos);
      break;
    default: break;
  }
  State = gsNormal;
  TWinControl::MouseUp(b, s, x, y);
  // A click on a cell's button opens its control as a double-click does,
  // and tells the screen so, which fills the control first.
  if (b == mbLeft && buttonPressed_ && OnControlButton(x, y)) {
    const TGridCoord at = CellAt(x, y);
    // The control opens only when the button belongs to the current cell.
    if (at.X == current_.X && at.Y == current_.Y) {
      DoubleClicked = true;
      buttonActed_ = CurrentCellAction();
    }
  }
  buttonPressed_ = false;
}

// Each timer tick while selecting moves the anchor one cell toward a pointer that lies over the
// fixed band or past the last fully visible cell. MoveAnchor then scrolls it into view. The anchor
// is kept within the non-fixed cells.
void TZkGrid::DragTimer() {
  if (State != gsSelecting) return;
  const GridAxis h = HorzAxis(), v = VertAxis();
  int32_t dx = 0, dy = 0;
  if (MouseX < h.FixedBoundary) dx = -1;
  else if (MouseX >= h.FullVisBoundary) dx = 1;
  if (MouseY < v.FixedBoundary) dy = -1;
  else if (MouseY >= v.FullVisBoundary) dy = 1;
  if (dx == 0 && dy == 0) return;
  const int32_t col = std::clamp(Anchor.X + dx, fixedCols_, std::max(fixedCols_, colCount_ - 1));
  const int32_t row = std::clamp(Anchor.Y + dy, fixedRows_, std::max(fixedRows_, rowCount_ - 1));
  if (col != Anchor.X || row != Anchor.Y) MoveAnchor(col, row);
}

void TZkGrid::UpdateCursor() {
  // During a drag the cursor follows the drag state, so the moving states show the default cursor.
  uint8_t zone = State;
  if (State == gsNormal) {
    const TPoint p{MouseClientX, MouseClientY};
    HitTest = p;
    int32_t index = 0, boundary = 0;
    zone = SizingZoneAt(p.x, p.y, index, boundary);
  }
  Cursor = zone == gsRowSizing ? crSizeNS : zone == gsColSizing ? crSizeWE : crDefault;
}
