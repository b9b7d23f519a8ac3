// Painting the grid: lines by option bits, cells area by area, the
// selection, focus and the one-cell repaint.
#include <algorithm>
#include <vector>

#include "objects/grid/zkgrid.h"
#include "platform/draw/canvas.h"
#include "platform/controls/ctrlpaint.h"
#include "platform/events/messages.h"

namespace {

// One shown cell along an axis: its index and pixel span (without its line).
struct Span {
  int32_t index, start, end;
};

struct AxisSpans {
  std::vector<Span> fixed, cells;  // cells: from the first grid cell on
};

AxisSpans SpansOf(const GridAxis& a, int32_t (TZkGrid::*extent)(int32_t) const, const TZkGrid& g) {
  AxisSpans s;
  // Extents read from a screen may be as large as an Integer holds: sums
  // in 64 bits, and no span reaches beyond the client area.
  auto span = [&](int32_t i, int64_t pos) {
    const int64_t end = std::min<int64_t>(pos + (g.*extent)(i), a.GridExtent);
    auto held = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return Span{i, held(pos), held(end)};
  };
  int64_t pos = 0;
  for (int32_t i = 0; i < a.FixedCount && pos < a.GridExtent; ++i) {
    s.fixed.push_back(span(i, pos));
    pos += int64_t{(g.*extent)(i)} + a.LineWidth;
  }
  pos = a.FixedBoundary;
  for (int32_t i = a.FirstGridCell; i < a.CellCount && pos < a.GridExtent; ++i) {
    s.cells.push_back(span(i, pos));
    pos += int64_t{(g.*extent)(i)} + a.LineWidth;
  }
  return s;
}

void Fill(TCanvas& c, const TRect& r, TColor colour) {
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  c.Brush.Style = bsSolid;
  c.Brush.Color = colour;
  c.FillRect(r);
}

bool Meets(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// The lines after the given cells: vertical ones from top to bottom,
// horizontal ones from left to right.
void VertLines(TCanvas& c, const std::vector<Span>& cols, int32_t lw, int32_t top, int32_t bottom, TColor colour) {
  if (lw <= 0) return;
  for (const Span& s : cols) Fill(c, TRect{s.end, top, s.end + lw, bottom}, colour);
}
void HorzLines(TCanvas& c, const std::vector<Span>& rows, int32_t lw, int32_t left, int32_t right, TColor colour) {
  if (lw <= 0) return;
  for (const Span& s : rows) Fill(c, TRect{left, s.end, right, s.end + lw}, colour);
}

void Invert(TCanvas& c, const TRect& r) {
  const TPoint o = c.Origin();
  c.BitBlt(r.Left, r.Top, r.Width(), r.Height(), c.Pixels(), r.Left + o.x, r.Top + o.y, DSTINVERT);
}

}  // namespace

std::u16string ShownCellText(std::u16string text) {
  for (char16_t& ch : text)
    if (ch < 0x20) ch = u' ';
  return text;
}

void TZkGrid::PaintWindow() {
  TCanvas* c = Canvas();
  if (!c || HostedShown) return;
  const TRect client = ClientRect();
  if (client.Width() <= 0 || client.Height() <= 0) return;
  // One cell alone only when nothing beyond it waits to be painted: a paint
  // that also covers what a closed box, a page switch or a cleared grid left
  // behind is a whole one.
  // A paint with no invalidated cell waiting (a picture of the window, or
  // one after the display was off) is a whole one too.
  // A cell repaint with more waiting inside the client area paints what
  // waits, not the whole grid: the rest of the window stands as painted.
  bool onlyPending = false;
  TRect pending;
  if (RepaintOneCell) {
    const TRect cell = CellRect(RepaintCol, RepaintRow);
    const bool waiting = GetUpdateRect(Handle(), &pending, FALSE);
    if (!waiting || pending.Left < cell.Left || pending.Top < cell.Top || pending.Right > cell.Right ||
        pending.Bottom > cell.Bottom) {
      RepaintOneCell = false;
      onlyPending = waiting && pending.Left >= client.Left && pending.Top >= client.Top &&
                    pending.Right <= client.Right && pending.Bottom <= client.Bottom;
    }
  }
  c->SaveDC();
  if (!RepaintOneCell && !onlyPending) {
    TRect r{0, 0, width_, height_};
    if (BorderStyle == 1) kov::DrawControlBorder(*c, r, true, Ctl3D);
  }
  const int32_t b = BorderWidth();
  c->SetOrigin(c->Origin().x + b, c->Origin().y + b);
  if (!RepaintOneCell && !onlyPending) PaintScrollBars(*c);
  c->IntersectClipRect(client);
  if (onlyPending) c->IntersectClipRect(pending);
  PaintCells(*c);
  c->RestoreDC(-1);
  RepaintOneCell = false;
}

void TZkGrid::PaintCells(TCanvas& c) {
  const TRect client = ClientRect();
  if (client.Width() <= 0 || client.Height() <= 0) return;
  const GridAxis h = HorzAxis(), v = VertAxis();
  const AxisSpans cols = SpansOf(h, &TZkGrid::ColWidth, *this);
  const AxisSpans rows = SpansOf(v, &TZkGrid::RowHeight, *this);
  const TColor background = Color;

  if (!RepaintOneCell) {
    const TColor lineColour = background == clBtnFace ? RGB(128, 128, 128) : ColorToRGB(clBtnFace);
    const TColor fixedVert = Options & goFixedVertLine ? clBlack : fixedColour_;
    const TColor fixedHorz = Options & goFixedHorzLine ? clBlack : fixedColour_;
    const TColor vert = Options & goVertLine ? lineColour : background;
    const TColor horz = Options & goHorzLine ? lineColour : background;
    const int32_t vw = h.LineWidth, hw = v.LineWidth;
    auto fixedLines = [&](bool vertical) {
      if (vertical) {
        VertLines(c, cols.fixed, vw, 0, v.GridBoundary, fixedVert);
        VertLines(c, cols.cells, vw, 0, v.FixedBoundary, fixedVert);
      } else {
        HorzLines(c, rows.fixed, hw, 0, h.GridBoundary, fixedHorz);
        HorzLines(c, rows.cells, hw, 0, h.FixedBoundary, fixedHorz);
      }
    };
    const bool fixedVertLast = Options & goFixedVertLine;
    fixedLines(!fixedVertLast);
    fixedLines(fixedVertLast);
    auto gridLines = [&](bool vertical) {
      if (vertical) VertLines(c, cols.cells, vw, v.FixedBoundary, v.GridBoundary, vert);
      else HorzLines(c, rows.cells, hw, h.FixedBoundary, h.GridBoundary, horz);
    };
    const bool vertLast = Options & goVertLine;
    gridLines(!vertLast);
    gridLines(vertLast);
  }

  const TRect clip = c.ClipRect();
  const TRect sel = Selection();
  auto area = [&](const std::vector<Span>& cs, const std::vector<Span>& rs, bool fixed) {
    for (const Span& rw : rs)
      for (const Span& cl : cs) {
        if (RepaintOneCell && (cl.index != RepaintCol || rw.index != RepaintRow)) continue;
        const TRect r{cl.start, rw.start, cl.end, rw.end};
        if (!Meets(r, clip)) continue;
        const bool current = cl.index == current_.X && rw.index == current_.Y;
        if (current && (Options & goEditing) && EditorShown) continue;
        Fill(c, r, fixed ? fixedColour_ : background);
        DrawCell(c, cl.index, rw.index, r);
        const bool selected =
            cl.index >= sel.Left && cl.index <= sel.Right && rw.index >= sel.Top && rw.index <= sel.Bottom;
        if (selected && (!current || (Options & goDrawFocusSelected))) Invert(c, r);
        if (fixed && Ctl3D) {
          Fill(c, TRect{r.Left, r.Top, r.Left + 1, r.Bottom}, clWhite);
          Fill(c, TRect{r.Left, r.Top, r.Right, r.Top + 1}, clWhite);
        }
        // The current cell is framed while the grid has the focus, and only then.
        if (current && Focused()) c.DrawFocusRect(r);
      }
  };
  area(cols.fixed, rows.fixed, true);
  area(cols.cells, rows.fixed, true);
  area(cols.fixed, rows.cells, true);
  area(cols.cells, rows.cells, false);

  if (!RepaintOneCell) {
    Fill(c, TRect{h.GridBoundary, 0, client.Right, client.Bottom}, background);
    Fill(c, TRect{0, v.GridBoundary, h.GridBoundary, client.Bottom}, background);
  }
}

void TZkGrid::DrawCell(TCanvas& c, int32_t col, int32_t row, const TRect& r) {
  if (HasOwnColour(col, row)) Fill(c, r, GetCellColour(col, row));
  const GridCellProc kind = CellKind(col, row);
  if (!kind || !CellControl(col, row).empty()) {
    c.Brush.Style = bsClear;
    c.Font = Font;
    if (col < fixedCols_ || row < fixedRows_) c.Font.Color = ColorToRGB(FixedTextColour);
    else if (HasOwnTextColour(col, row)) c.Font.Color = GetCellTextColour(col, row) & 0xFFFFFF;
    else c.Font.Color = LineColor & 0xFFFFFF;
    TRect tr{r.Left + 2, r.Top + 1, r.Right - 2, r.Bottom - 1};
    UINT align = DT_LEFT;
    if (Options & goCentered) align = DT_CENTER;
    else if (Options & goRightAligned) align = DT_RIGHT;
    c.DrawText(ShownCellText(GetCell(col, row)), tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | align);
  }
  if (kind) {
    GridCellInfo info = CellInfo(col, row);
    info.Left = r.Left;
    info.Top = r.Top;
    info.Right = r.Right;
    info.Bottom = r.Bottom;
    c.SaveDC();
    kind(c.Handle(), info, kCellDraw);
    c.RestoreDC(-1);
  }
}
