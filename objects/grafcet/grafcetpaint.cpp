// Each kind's drawing. s is the level's cell height (the side of a step
// square), b = s div 2 the flow line's x and the link row's y, d the half
// gap of double lines.
#include "objects/grafcet/grafcetpaint.h"

using QGrafcet::Cellule;

namespace {

constexpr TColor kBlack = 0, kWhite = 0xFFFFFF, kNavy = 0x800000;

// Both helpers treat a null neighbour as not matching, so edge cells need no separate checks.
bool Is(const Cellule* c, uint8_t kind) { return c && c->Kind == kind; }
bool NotEmpty(const Cellule* c) { return c && c->Kind != gkEmpty; }

// The first cell above that is neither a vertical link nor, when asked,
// empty.
const Cellule* FirstAbove(const Cellule& cell, bool pastEmpty) {
  // The walk starts at the cell directly above and follows Up links until a stopping cell or the
  // top.
  const Cellule* c = cell.Up;
  while (c && (c->Kind == gkVertical || (pastEmpty && c->Kind == gkEmpty))) c = c->Up;
  return c;
}

struct Painter {
  CellSurface& s;
  const Cellule& cell;
  // sq is the step square's side, b the flow line's x and link row's y, d the half gap of double
  // lines, and w and h the cell size.
  int sq, b, d, w, h;

  void L(int x1, int y1, int x2, int y2, int width = 1) { s.Line(x1, y1, x2, y2, kBlack, width); }
  // The two lines of a double link from x0 to the right edge.
  void DoubleLines(int x0) {
    L(x0, b - d, w, b - d);
    L(x0, b + d, w, b + d);
  }

  void Step(int inset, bool live) {
    // The active fill needs both live mode and a set LiveState; a selected step draws its box with
    // clNone instead.
    const TColor fill = live && cell.LiveState ? kGrafcetActiveFill : kGrafcetStepFill;
    s.Box(TRect{0, 0, sq, sq}, cell.Selected ? clNone : fill);
    // Top and left edges are white, or black when the step is selected.
    const TColor edge = cell.Selected ? kBlack : kWhite;
    s.Line(0, 0, sq, 0, edge, 1);
    s.Line(0, 0, 0, sq, edge, 1);
    // An initial step gets an inner square inset by the level's Inset: at level 2, the 30-pixel
    // square gets a box from 3 to 27.
    if (cell.Kind == gkInitialStep) s.Box(TRect{inset, inset, sq - inset, sq - inset}, clNone);
    s.Text((sq - s.TextWidth(cell.StepText, kCellNormalWidth)) / 2, (sq - cell.TextHeight) / 2, cell.StepText,
           kBlack, false, kCellNormalWidth);
    // At level 2, sq is 30: the lead runs from x 30 to 33 at y 15, and the action box spans 33,7
    // to w-7,23.
    const int lead = sq + sq / 8;
    s.Line(sq, b, lead, b, kGrafcetLead, 1);
    s.Box(TRect{lead, sq / 4, w - sq / 4, sq - sq / 4}, kWhite);
    s.WrapText(TRect{lead + sq / 4, sq / 4, w - sq / 4, sq - sq / 4}, cell.Text, kNavy, false);
  }

  void Transition() {
    L(b, 0, b, h);
    // A 2-pixel bar 6 pixels wide crosses the flow line at y b.
    L(b - 3, b, b + 3, b, 2);
    s.WrapText(TRect{b + sq / 4, sq / 4, w - sq / 4, sq - sq / 4}, cell.Text, kNavy, false);
  }

  void Jump() {
    L(b, 0, b, b);
    // Two strokes from the line's end, going up-left and up-right by b/2, form the arrowhead.
    L(b, b, b - b / 2, b - b / 2);
    L(b, b, b + b / 2, b - b / 2);
    s.Text(b - s.TextWidth(cell.Text, kCellNormalWidth) / 2, b, cell.Text, kBlack, false, kCellNormalWidth);
  }

  void Links() {
    const Cellule* below = cell.Down;
    switch (cell.Kind) {
      case gkCornerRight: {
        // A corner continues down only when the cell below is not empty.
        if (NotEmpty(below)) L(b, b, b, h);
        const Cellule* above = FirstAbove(cell, false);
        // Only vertical links are skipped here, so an empty cell above stops the search and no
        // line is drawn up.
        if (above && above->IsStep()) L(b, 0, b, b);
        if (Is(cell.Left, gkCornerRight)) L(0, b, b, b);
        L(b, b, w, b);
        break;
      }
      case gkDoubleStart: {
        // With something below, the line starts at the lower double line; otherwise it starts at
        // the upper one.
        L(b, NotEmpty(below) ? b + d : b - d, b, h);
        // A full vertical crosses the cell when the first non-vertical, non-empty cell above is a
        // transition and the left neighbour is not a right corner.
        if (Is(FirstAbove(cell, true), gkTransition) && !Is(cell.Left, gkCornerRight)) L(b, 0, b, h);
        // The lines start at the left edge when continuing a left neighbour of the same kind, else
        // at the flow line.
        DoubleLines(Is(cell.Left, gkDoubleStart) ? 0 : b);
        break;
      }
      case gkDoubleUp:
        L(b, b + d, b, 0);
        DoubleLines(Is(cell.Left, gkDoubleUp) ? 0 : b);
        if (Is(below, gkTransition)) L(b, b, b, h);
        break;
      case gkLinkUp:
        L(b, b, b, 0);
        L(b, b, w, b);
        if (Is(cell.Left, gkLinkUp)) L(0, b, b, b);
        if (Is(below, gkStep) || Is(below, gkVertical) || Is(below, gkJump)) L(b, b, b, h);
        break;
      case gkCornerDown:
        L(0, b, b, b);
        L(b, b, b, h);
        break;
      case gkCornerUpLeft:
        L(b, b, b, 0);
        L(0, b, b, b);
        if (Is(below, gkStep)) L(b, b, b, h);
        break;
      case gkDoubleEndDown:
        L(0, b - d, b, b - d);
        L(0, b + d, b, b + d);
        L(b, b - d, b, h);
        break;
      case gkDoubleEndUp:
        L(b, b + d, b, 0);
        L(0, b - d, b, b - d);
        L(0, b + d, b, b + d);
        if (Is(below, gkTransition)) L(b, b, b, h);
        break;
      case gkVertical:
        L(b, 0, b, h);
        break;
      default:
        break;
    }
  }
};

}  // namespace

void DrawGrafcetCell(CellSurface& s, const Cellule& cell, int level, bool live) {
  // An out-of-range level falls back to the start level.
  if (level < 0 || level >= kGrafcetZoomLevels) level = kGrafcetStartLevel;
  const GrafcetZoomLevel& z = GrafcetZoomTable[level];
  // d is Spacing/2 - 1: level 2 gives d = 3, so double lines lie at y 12 and 18 around b = 15; at
  // level 0, d = 0 and the two lines coincide.
  Painter p{s, cell, z.CellHeight, z.CellHeight / 2, z.Spacing / 2 - 1, cell.Width, cell.Height};
  switch (cell.Kind) {
    case gkInitialStep:
    case gkStep:
      p.Step(z.Inset, live);
      break;
    case gkTransition:
      p.Transition();
      break;
    case gkJump:
      p.Jump();
      break;
    case gkComment:
      // An empty comment draws nothing; a selected comment is drawn in black.
      if (!cell.Text.empty())
        s.WrapText(TRect{0, 0, cell.Width, cell.Height}, cell.Text, cell.Selected ? kBlack : kGrafcetComment, true);
      break;
    default:
      p.Links();
      break;
  }
}
