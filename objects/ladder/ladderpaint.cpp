// Each kind's drawing, then the operand texts and the links.
#include "objects/ladder/ladderpaint.h"

#include <algorithm>
#include <string>

#include "platform/draw/canvas.h"

using QLADDER::Cellule;

namespace {

// Values in the platform's color order: red in the low byte and blue in the high byte, as kRed and
// kBlue show.
constexpr TColor kMaroon = 0x000080, kNavy = 0x800000, kPurple = 0x800080, kBlue = 0xFF0000, kRed = 0x0000FF,
                 kBlack = 0, kWhite = 0xFFFFFF;

// The character width at which text fits the cell: narrower and narrower
// from the normal one, only above level 0.
int FitWidth(LadderSurface& s, const std::string& text, int cellWidth, int level) {
  if (level == 0) return kLadderNormalWidth;
  int n = kLadderNormalWidth;
  while (n > 1 && s.TextWidth(text, n) > cellWidth) --n;
  return n;
}

void NegationCircle(LadderSurface& s, int x, int c, int d) {
  // A circle d wide whose left edge is at x, centred on the height c.
  s.Circle(TRect{x, c - d / 2, x + d, c + d / 2}, 1);
}

// A block part's frame side at x, and its bottom from x0 to x1 at the
// block's last row.
void BoxSide(LadderSurface& s, const Cellule& cell, int x, int x0, int x1) {
  s.Line(x, 0, x, cell.Height, kBlack, 1);
  // Three pixels above the cell bottom, the same line DrawBlockTop draws at the block's last row.
  if (cell.BoxEnd) s.Line(x0, cell.Height - 3, x1, cell.Height - 3, kBlack, 1);
}

void DrawContact(LadderSurface& s, const Cellule& cell, int m, int c) {
  const int hw = cell.SymbolHalfWidth, hh = cell.SymbolHalfHeight;
  // The leads run from the cell edges to the two bars, which stand hw either side of the centre m.
  s.Line(0, c, m - hw, c, kBlack, 1);
  s.Line(m + hw, c, cell.Width, c, kBlack, 1);
  s.Line(m - hw, c - hh, m - hw, c + hh, kBlack, 2);
  s.Line(m + hw, c - hh, m + hw, c + hh, kBlack, 2);
  if (cell.Kind == lkContactNC) s.Line(m - hw, c + hh, m + hw, c - hh, kBlack, 1);
  if (cell.Kind == lkContactP || cell.Kind == lkContactN)
    s.Text(m - hw + 1, c - hh, cell.Kind == lkContactP ? "P" : "N", kBlack, false, kLadderNormalWidth);
}

void DrawCoil(LadderSurface& s, const Cellule& cell, int m, int c, TColor fill) {
  const int hh = cell.SymbolHalfHeight;
  // The leads stop 2 pixels outside the circle of radius hh.
  s.Line(0, c, m - hh - 2, c, kBlack, 1);
  s.Line(m + hh + 2, c, cell.Width, c, kBlack, 1);
  if (cell.CoilColumn) s.Line(cell.Width - 1, 0, cell.Width - 1, cell.Height, kBlack, 1);
  s.Circle(TRect{m - hh, c - hh, m + hh, c + hh}, 2);
  // The fill covers the middle of the circle's top and bottom, so only its side arcs remain.
  s.Fill(TRect{m - hh / 2, c - hh - 1, m + hh / 2, c + hh + 1}, fill);
  if (cell.Kind == lkSetCoil || cell.Kind == lkResetCoil)
    s.Text(m - hh / 2, c - hh, cell.Kind == lkSetCoil ? "S" : "R", kBlack, false, kLadderNormalWidth);
}

void DrawBlockTop(LadderSurface& s, const Cellule& cell, int c, int d) {
  const int w = cell.Width, h = cell.Height;
  // The box spans two cell widths because the block top's right neighbour holds the block's right
  // part; at the last row its bottom is raised 3 pixels.
  const TRect box{d, d, 2 * w - d, cell.BoxEnd ? h - 3 : h};
  if (cell.Selected)
    s.Box(box, clNone);
  else {
    s.Fill(box, kLadderGrey);
    s.Line(2 * w - d - 1, d, 2 * w - d - 1, box.Bottom, kBlack, 1);
    if (cell.BoxEnd) s.Line(d, h - 3, 2 * w - d, h - 3, kBlack, 1);
  }
  s.Line(0, c, d, c, kBlack, 1);
  // When not selected, the title is drawn twice, one pixel apart, white under maroon.
  if (!cell.Selected) s.Text(d + 3, 2, cell.Title, kWhite, false, kLadderNormalWidth);
  s.Text(d + 2, 1, cell.Title, cell.Selected ? kBlack : kMaroon, false, kLadderNormalWidth);
  if (cell.Negated) NegationCircle(s, d - d / 2, c, d / 2);
}

void DrawLeftPin(LadderSurface& s, const Cellule& cell, int c, int d, int level) {
  BoxSide(s, cell, d, d, cell.Width);
  const int narrow = FitWidth(s, cell.InLabel, cell.Width - d, level);
  // Display 1 centres the label on the middle line; any other display raises it one and a half
  // text heights, above the operand drawn at the middle.
  const int y = cell.Display == 1 ? c - cell.TextHeight / 2 : c - cell.TextHeight - cell.TextHeight / 2;
  if (cell.Display == 1) s.Line(0, c, d, c, kBlack, 1);
  s.Text(d + 2, y, cell.InLabel, kBlack, false, narrow);
  if (cell.Display != 1 && cell.Display != 4)
    s.Text(2, c, cell.Name.empty() ? cell.DefaultText : cell.Name, kRed, false, FitWidth(s, cell.Name, d, level));
  else if (cell.Negated && cell.Display == 1)
    NegationCircle(s, d - d / 2, c, d / 2);
}

void DrawRightPart(LadderSurface& s, const Cellule& cell, int c, int d, bool live, int level) {
  const int w = cell.Width;
  // The grey field lies left of the frame side, where the live value is drawn.
  if (live) s.Fill(TRect{0, d, w - d, cell.Height}, kLadderGrey);
  BoxSide(s, cell, w - d, 0, w - d);
  const int narrow = FitWidth(s, cell.OutLabel, w - d, level);
  s.Text(w - d - 3 - s.TextWidth(cell.OutLabel, narrow), c - cell.TextHeight / 2, cell.OutLabel, kBlack, false,
         narrow);
  if (cell.Display == 1) s.Line(w - d, c, w, c, kBlack, 1);
  if (cell.Display != 1 && cell.Display != 4) {
    const std::string& t = cell.Name.empty() ? cell.DefaultText : cell.Name;
    // The operand is right-aligned to the cell edge, half a text height below the middle.
    s.Text(w - s.TextWidth(t, kLadderNormalWidth), c + cell.TextHeight / 2, t, kBlue, false, kLadderNormalWidth);
  } else if (cell.Negated && cell.Display == 1) {
    NegationCircle(s, w - d, c, d / 2);
  }
}

void DrawSegment(LadderSurface& s, const Cellule& cell) {
  const std::string text = "Segment : " + std::to_string(cell.SegmentNo);
  // The box is one "W" wider than the text, and the text starts half a "W" in, leaving half a "W"
  // on either side.
  const int tw = s.TextWidth(text + "W", kLadderNormalWidth);
  s.RoundBox(TRect{1, 1, 1 + tw, cell.Height - 1}, 5, cell.Selected ? kWhite : kLadderSegmentFill);
  s.Text(1 + s.TextWidth("W", kLadderNormalWidth) / 2, (cell.Height - cell.TextHeight) / 2, text, kBlack, false,
         kLadderNormalWidth);
}

void DrawProgCall(LadderSurface& s, const Cellule& cell, int c, int d) {
  // The inset is a quarter of BoxInset: 2 pixels where BoxInset is 8.
  const int w = cell.Width, h = cell.Height, i = d / 4;
  const TRect box{i, i, w - i, h - i};
  if (cell.Selected) {
    s.Box(box, clNone);
  } else {
    s.Box(box, kLadderGrey);
    s.Line(box.Left + 1, box.Top + 1, box.Right - 1, box.Top + 1, kWhite, 1);
    s.Line(box.Left + 1, box.Top + 1, box.Left + 1, box.Bottom - 1, kWhite, 1);
  }
  s.Line(0, c, i, c, kBlack, 1);
  s.Line(w - i, c, w, c, kBlack, 1);
  // A cell with no program number reads "Prog-1", the default of ProgNo.
  const std::string text = "Prog" + std::to_string(cell.ProgNo);
  s.Text((w - s.TextWidth(text, kLadderNormalWidth)) / 2, 3 * d / 4, text, kBlack, false, kLadderNormalWidth);
}

// The operand of a contact, coil or name cell, and its mnemonic.
void DrawOperand(LadderSurface& s, const Cellule& cell, int m, int c, int level) {
  // A name in the last column is shown through LastColumnText instead.
  if (cell.Name.empty() || cell.LastColumn) return;
  const int w = cell.Width;
  const int narrow = FitWidth(s, cell.Name, w, level);
  const int tw = s.TextWidth(cell.Name, narrow);
  // Displays 1, 4 and above 5 centre the name at the top; displays 0, 2, 3 and 5 right-align it
  // just above the middle.
  if (cell.Display == 1 || cell.Display == 4 || cell.Display > 5)
    s.Text((w - tw) / 2, 0, cell.Name, kBlue, false, narrow);
  else
    s.Text(w - cell.Margin - tw, c - cell.Margin - 2, cell.Name, kBlue, false, narrow);
  if (!cell.Mnemonic.empty()) {
    // At most 9 characters of the mnemonic, centred below the symbol.
    const std::string cut = cell.Mnemonic.substr(0, 9);
    s.Text(m - s.TextWidth(cut, kLadderNormalWidth) / 2, c + cell.SymbolHalfHeight + 1, cut, kPurple, true,
           kLadderNormalWidth);
  }
}

}  // namespace

bool DrawnLive(const Cellule& cell, bool liveMode) {
  return liveMode && cell.Kind != lkEmpty && cell.Kind != lkSegment && cell.Kind != lkComment &&
         (!cell.Name.empty() || !cell.LiveText.empty());
}

void DrawLadderCell(LadderSurface& s, const Cellule& cell, int level, bool live, TColor fill) {
  // A level out of range falls back to the start level.
  if (level < 0 || level >= kLadderZoomLevels) level = kLadderStartLevel;
  const int w = cell.Width, h = cell.Height, c = h / 2, m = w / 2;
  const int d = LadderZoomTable[level].BoxInset;
  // LiveState is set only by UpdateLive for contacts and coils; a set state puts a grey band
  // behind the symbol.
  if (live && cell.LiveState)
    s.Fill(TRect{1, c - cell.SymbolHalfHeight, w, c + cell.SymbolHalfHeight}, kLadderGrey);
  switch (cell.Kind) {
    case lkContact: case lkContactNC: case lkContactP: case lkContactN: DrawContact(s, cell, m, c); break;
    case lkCoil: case lkSetCoil: case lkResetCoil: DrawCoil(s, cell, m, c, fill); break;
    case lkBlockTop: DrawBlockTop(s, cell, c, d); break;
    case lkWire: s.Line(0, c, w, c, kBlack, 1); break;
    case lkSegment: DrawSegment(s, cell); break;
    case lkLeftPin: DrawLeftPin(s, cell, c, d, level); break;
    case lkBlockRight: case lkRightPin: DrawRightPart(s, cell, c, d, live, level); break;
    case lkComment:
      if (!cell.Name.empty())
        s.Text(cell.LastColumn ? cell.Margin : 2, c - cell.TextHeight / 2, cell.Name, kPurple, true,
               kLadderNormalWidth);
      break;
    case lkProgCall: DrawProgCall(s, cell, c, d); break;
    default: break;
  }
  if (cell.IsContactOrCoil() || cell.Kind == lkName) DrawOperand(s, cell, m, c, level);
  // A right part's live value ends at the frame side, and a left pin's starts at it.
  if (live && cell.IsPin())
    s.Text(w - d - s.TextWidth(cell.LiveText, kLadderNormalWidth), c, cell.LiveText, kNavy, false,
           kLadderNormalWidth);
  if (live && cell.Kind == lkLeftPin) s.Text(d, c, cell.LiveText, kNavy, false, kLadderNormalWidth);
  // A vertical link runs down from this cell's middle; the cell below draws its upper half, so the
  // line joins the two middles.
  if (cell.VLink) s.Line(w - 1, c, w - 1, h, kBlack, 1);
  if (cell.Up && cell.Up->VLink) s.Line(w - 1, 0, w - 1, c, kBlack, 1);
  // Segment rows are drawn without the left rail.
  if (cell.LeftRail && cell.Kind != lkSegment) s.Line(0, 0, 0, h, kBlack, 1);
}
