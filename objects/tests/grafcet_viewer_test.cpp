// The grafcet viewer: the .Gr7 reader against files written by
// tests/data/make_grafcet_files.py, each kind's drawing on a recording
// surface, and the built-ins on a screen with live steps.
#include <gtest/gtest.h>
#include <unistd.h>

#include "objects/grafcet/cadregraf.h"
#include "objects/grafcet/grafcetpaint.h"
#include "objects/registration.h"
#include "platform/draw/bitmap.h"
#include "platform/draw/canvas.h"
#include "platform/controls/forms.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/globalvars.h"
#include "runtime/loader/screenevents.h"
#include "runtime/tests/support/test_global_store.h"
#include "support/cell_recorder.h"
#include "support/fixtures.h"
#include "support/viewer_screen_fixture.h"

namespace {

using QGrafcet::Cellule;

// ---- the reader

class GrafcetFile : public ::testing::Test {
 protected:
  // Read parses one fixture into the shared cells_ at zoom level 2 with a text height of 10. Cells
  // are reused between reads, so a read that is not Replaced leaves the earlier grid as it was.
  GrafcetReadResult Read(const std::string& name) {
    return ReadGrafcet(FixtureText(name), cells_, GrafcetZoomTable[2], 10);
  }
  // At dereferences the held pointer without a bounds check, so tests assert the cell count first.
  // Cells are held by pointer, so the Up and Down links can be compared by address.
  const Cellule& At(size_t i) const { return *cells_.Cells[i]; }
  GrafcetCells cells_;
};

// Line.Gr7 holds 2 rows of 4 cells stored row by row, so index 4 starts the second row and index 5
// sits directly under index 1.
TEST_F(GrafcetFile, Format2KeepsStepNumbersOnStepsOnlyAndLaysTheGridOut) {
  const GrafcetReadResult r = Read("Line.Gr7");
  EXPECT_EQ(r.Format, 2);
  ASSERT_TRUE(r.Replaced);
  EXPECT_EQ(cells_.RowCount, 2);
  EXPECT_EQ(cells_.ColumnCount, 4);
  ASSERT_EQ(cells_.Cells.size(), 8u);
  EXPECT_EQ(At(0).Kind, gkInitialStep);
  EXPECT_EQ(At(0).StepNo, 1);
  EXPECT_EQ(At(0).StepText, "1");
  EXPECT_EQ(At(0).Text, "Start");
  EXPECT_EQ(At(0).Hint, "Start");
  // The transition's stored step number 7 is dropped.
  EXPECT_EQ(At(4).Kind, gkTransition);
  EXPECT_EQ(At(4).StepNo, 0);
  EXPECT_EQ(At(4).StepText, "");
  EXPECT_EQ(At(4).Text, "Level high");
  EXPECT_EQ(At(5).StepNo, 12);
  EXPECT_EQ(At(5).StepText, "12");
  // Index 5 is column 1 of row 1, counting from 0. So X is the level's origin plus one cell width,
  // and Y is the origin plus one cell height.
  const GrafcetZoomLevel& z = GrafcetZoomTable[2];
  EXPECT_EQ(At(5).X, z.OriginX + z.CellWidth);
  EXPECT_EQ(At(5).Y, z.OriginY + z.CellHeight);
  EXPECT_EQ(At(5).Width, z.CellWidth);
  EXPECT_EQ(At(5).TextHeight, 10);
  // Vertical neighbours are linked both ways, so cell 5's Up and cell 1's Down point at each
  // other.
  EXPECT_EQ(At(5).Up, &At(1));
  EXPECT_EQ(At(1).Down, &At(5));
  // Cell 0 is the top-left corner. Cell 7 ends the second row of four, so it is in the last column
  // but not in the first row.
  EXPECT_TRUE(At(0).FirstRow && At(0).FirstColumn && !At(0).LastColumn);
  EXPECT_TRUE(At(7).LastColumn && !At(7).FirstRow);
}

// Format 1 lays 20 read cells 16 to a row, which gives two rows. The 12 places after the 20th are
// filled with empty cells, up to 32.
TEST_F(GrafcetFile, Format1Of20CellsMakesTwoRowsOf16) {
  const GrafcetReadResult r = Read("f1_20.Gr7");
  EXPECT_EQ(r.Format, 1);
  EXPECT_EQ(cells_.ColumnCount, 16);
  EXPECT_EQ(cells_.RowCount, 2);
  ASSERT_EQ(cells_.Cells.size(), 32u);
  EXPECT_EQ(At(0).Kind, gkStep);
  EXPECT_EQ(At(0).StepText, "5");
  EXPECT_EQ(At(0).Text, "Open\r\nvalve");
  EXPECT_EQ(At(0).Hint, At(0).Text);
  EXPECT_EQ(At(1).StepText, "3");  // format 1 numbers every cell
  EXPECT_EQ(At(19).Kind, gkVertical);
  // Cell 16 starts the second row, so it sits exactly one cell height below cell 0.
  EXPECT_EQ(At(16).Y, At(0).Y + At(0).Height);
  for (size_t i = 20; i < 32; ++i) EXPECT_EQ(At(i).Kind, gkEmpty) << i;
}

// Line.Gr7 is read first so that the unreplaced read that follows can be checked against its 8
// cells.
TEST_F(GrafcetFile, OtherFormatsChangeNothingAndLyingCountsStopAtTheEndOfTheFile) {
  ASSERT_TRUE(Read("Line.Gr7").Replaced);
  const GrafcetReadResult other = Read("format3.Gr7");
  EXPECT_EQ(other.Format, 3);
  EXPECT_FALSE(other.Replaced);
  EXPECT_EQ(cells_.Cells.size(), 8u);

  // Each file claims more rows, cells or text than it holds. Reading must stop at the end of the
  // data, still replace the grid, and keep only the records actually present.
  const struct {
    const char* file;
    size_t cells;
    uint8_t firstKind;
    const char* firstText;
  } cases[] = {
      {"short_rows.Gr7", 16, gkVertical, ""},  // 1000 rows counted, one row's records held
      {"f1_lying.Gr7", 16, gkStep, "only"},    // 2**31 - 1 cells and lines counted
      {"long_text.Gr7", 1, gkComment, "cut"},  // a text of 2**31 - 1 bytes counted
  };
  for (const auto& c : cases) {
    const GrafcetReadResult r = Read(c.file);
    EXPECT_TRUE(r.Replaced) << c.file;
    ASSERT_EQ(cells_.Cells.size(), c.cells) << c.file;
    EXPECT_EQ(At(0).Kind, c.firstKind) << c.file;
    EXPECT_EQ(At(0).Text, c.firstText) << c.file;
  }
  // A text of only two bytes is too short for any grid and reports Format 0.
  EXPECT_TRUE(ReadGrafcet(std::string("\x02\x00", 2), cells_, GrafcetZoomTable[2], 10).Format == 0);
}

// ---- drawing

// A cell of level 2 (120 x 30: b = 15, d = 3) unless told.
Cellule Cell(uint8_t kind, const std::string& text = "", int level = 2) {
  // TakeMetrics sizes the cell from one row of the zoom table and a text height of 10. A lone cell
  // has no neighbours, so it draws from its own 0,0.
  Cellule c;
  c.Kind = kind;
  c.Text = text;
  c.TakeMetrics(GrafcetZoomTable[level], 10);
  return c;
}

// Colour matches the recorder's colour field, a space, "c" and the decimal value, so expected
// operations can name colour constants.
std::string Colour(TColor c) { return " c" + std::to_string(c); }

// Each case lists operations that must appear somewhere among those recorded. Neither their order
// nor any extra operation is checked.
TEST(GrafcetPaint, StepsTransitionsJumpsAndComments) {
  struct Case {
    Cellule cell;
    int level;
    bool live;
    std::vector<std::string> expected;
  };
  Cellule initial = Cell(gkInitialStep, "Pump on", 3);
  initial.StepText = "1";
  Cellule active = Cell(gkStep, "Fill");
  active.StepText = "12";
  active.LiveState = 1;
  Cellule selected = Cell(gkStep);
  selected.Selected = 1;
  Cellule selectedComment = Cell(gkComment, "Note");
  selectedComment.Selected = 1;
  const Case cases[] = {
      // Level 3: a 60-pixel square, an inner one inset by 6, the number
      // centred, a lead to the action box holding the text.
      {initial, 3, false,
       {"box 0,0-60,60" + Colour(kGrafcetStepFill), "line 0,0 60,0 c16777215 w1", "line 0,0 0,60 c16777215 w1",
        "box 6,6-54,54" + Colour(clNone), "text 27,25 '1' c0 n11", "line 60,30 67,30" + Colour(kGrafcetLead) + " w1",
        "box 67,15-225,45 c16777215", "wrap 82,15-225,45 'Pump on' c8388608"}},
      {active, 2, true, {"box 0,0-30,30" + Colour(kGrafcetActiveFill), "text 9,10 '12' c0 n11"}},
      {active, 2, false, {"box 0,0-30,30" + Colour(kGrafcetStepFill)}},
      {selected, 2, false, {"box 0,0-30,30" + Colour(clNone), "line 0,0 30,0 c0 w1"}},
      {Cell(gkTransition, "Level high"), 2, false,
       {"line 15,0 15,30 c0 w1", "line 12,15 18,15 c0 w2", "wrap 22,7-113,23 'Level high' c8388608"}},
      {Cell(gkJump, "X1"), 2, false,
       {"line 15,0 15,15 c0 w1", "line 15,15 8,8 c0 w1", "line 15,15 22,8 c0 w1", "text 9,15 'X1' c0 n11"}},
      {Cell(gkComment, "Note"), 2, false, {"wrap 0,0-120,30 'Note'" + Colour(kGrafcetComment) + " i"}},
      {selectedComment, 2, false, {"wrap 0,0-120,30 'Note' c0 i"}},
      {Cell(gkVertical), 2, false, {"line 15,0 15,30 c0 w1"}},
      {Cell(gkCornerDown), 2, false, {"line 0,15 15,15 c0 w1", "line 15,15 15,30 c0 w1"}},
      {Cell(gkDoubleEndDown), 2, false,
       {"line 0,12 15,12 c0 w1", "line 0,18 15,18 c0 w1", "line 15,12 15,30 c0 w1"}},
  };
  // Each case gets a fresh recorder, so one case's operations cannot satisfy another's.
  for (const Case& c : cases) {
    CellRecorder r;
    DrawGrafcetCell(r, c.cell, c.level, c.live);
    for (const std::string& op : c.expected)
      EXPECT_TRUE(r.Has(op)) << int(c.cell.Kind) << ": " << op << "\n" << r.All();
  }
  // A comment without text and an empty cell both record no operation.
  CellRecorder none;
  DrawGrafcetCell(none, Cell(gkComment), 2, false);
  DrawGrafcetCell(none, Cell(gkEmpty), 2, false);
  EXPECT_TRUE(none.ops.empty()) << none.All();
  // A step is drawn live only when live drawing is asked for. A transition is not drawn live even
  // then.
  EXPECT_TRUE(GrafcetDrawnLive(active, true));
  EXPECT_FALSE(GrafcetDrawnLive(active, false));
  EXPECT_FALSE(GrafcetDrawnLive(Cell(gkTransition), true));
}

TEST(GrafcetPaint, LinksFollowTheirNeighbours) {
  // A column: step, vertical link, corner; a second corner left of the first.
  Cellule step = Cell(gkStep), link = Cell(gkVertical), corner = Cell(gkCornerRight), left = Cell(gkCornerRight);
  Cellule below = Cell(gkStep);
  link.Up = &step;
  corner.Up = &link;
  corner.Left = &left;
  corner.Down = &below;
  // Each linked neighbour adds a half line from the centre (15) toward it, in the order down, up,
  // left, followed by the corner's own stroke to the right edge. Without neighbours only that
  // stroke remains.
  CellRecorder r;
  DrawGrafcetCell(r, corner, 2, false);
  EXPECT_EQ(r.ops, (std::vector<std::string>{"line 15,15 15,30 c0 w1", "line 15,0 15,15 c0 w1",
                                             "line 0,15 15,15 c0 w1", "line 15,15 120,15 c0 w1"}));
  CellRecorder alone;
  DrawGrafcetCell(alone, Cell(gkCornerRight), 2, false);
  EXPECT_EQ(alone.ops, std::vector<std::string>{"line 15,15 120,15 c0 w1"});

  // Double lines start under a transition found past empty cells.
  Cellule transition = Cell(gkTransition), empty = Cell(gkEmpty), start = Cell(gkDoubleStart);
  empty.Up = &transition;
  start.Up = &empty;
  // The start's Up is an empty cell whose Up is a transition. Drawing looks past the empty cell,
  // so the double lines run at 15 minus and plus 3, that is at 12 and 18.
  CellRecorder d;
  DrawGrafcetCell(d, start, 2, false);
  EXPECT_EQ(d.ops, (std::vector<std::string>{"line 15,12 15,30 c0 w1", "line 15,0 15,30 c0 w1",
                                             "line 15,12 120,12 c0 w1", "line 15,18 120,18 c0 w1"}));
}

// ---- the viewer on a screen

class GrafcetViewer : public ViewerScreenTest {
 protected:
  // SetUp copies three fixtures beside the screen and opens it. No viewer exists until WinGrafcet
  // is called.
  void SetUp() override {
    ViewerScreenTest::SetUp();
    CopyFixtures({"Line.Gr7", "f1_20.Gr7", "format3.Gr7"});
    ASSERT_NO_FATAL_FAILURE(OpenScreen("GRAFSCR", "Grafcet", "Graf"));
  }
  // The viewer's canvas is detached before clearing, because it may still point into surface_,
  // which dies with the fixture.
  void TearDown() override {
    if (TCadreGraf* v = FindGrafcetViewer("GRAF")) {
      v->SetCanvas(nullptr);
      WinGrafcetClear();
    }
    ViewerScreenTest::TearDown();
  }
  // Line[0..15], Booleans.
  void StartSteps() {
    // The array carries the file's base name, which the viewer uses for live steps. A high bound
    // of 15 covers indexes 0 to 15, including steps 1 and 12.
    QpuVariable steps = ExportedVariable("Line", 10, 16);
    steps.elementType = 3;
    steps.elementSize = 1;
    steps.highBound = 15;
    ASSERT_NO_FATAL_FAILURE(StartTestGlobalStoreOf(store_, {steps}));
  }
  TCadreGraf* Viewer() { return FindGrafcetViewer("Graf"); }
  // Paints the viewer on a surface of the test's own, which stays its
  // canvas (live redraws land there too).
  void Paint(TCadreGraf* v) {
    // The surface is sized to the client area so that every visible cell is drawn onto it.
    surface_.SetSize(v->ClientWidth(), v->ClientRect().Height());
    v->SetCanvas(&surface_.Canvas());
    v->PaintWindow();
  }

  TempDir store_;
  TBitmap surface_;
};

TEST_F(GrafcetViewer, WinGrafcetReplacesTheFigureReadsTheGr7FileAndGoesLive) {
  TControl* figure = CurrentFigure;
  // With no viewer, refresh, zoom and clear leave the current figure untouched.
  WinGrafcetRefresh();  // no viewer yet: nothing
  WinGrafcetZoomOut();
  WinGrafcetClear();
  EXPECT_EQ(CurrentFigure, figure);
  EXPECT_EQ(Viewer(), nullptr);

  WinGrafcet("Line");
  TCadreGraf* v = Viewer();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(CurrentFigure, v);
  EXPECT_EQ(v->Name(), "GRAF");
  EXPECT_EQ(v->BoundsRect(), (TRect{10, 10, 410, 310}));
  EXPECT_EQ(v->FillColor, 0x00F0F0F0u);
  EXPECT_EQ(v->Font.Name, "Arial");
  EXPECT_EQ(v->FileName(), "Line.Gr7");
  EXPECT_EQ(v->BaseName(), "Line");
  EXPECT_TRUE(v->Live());
  EXPECT_EQ(v->Cells().Cells.size(), 8u);
  EXPECT_EQ(v->Current(), v->Cells().Cells.front().get());

  WinGrafcet("f1_20.Gr7");  // the same viewer, the name as it stands
  EXPECT_EQ(Viewer(), v);
  EXPECT_EQ(v->Cells().RowCount, 2);
  v->ScrollTo(50, 50);
  WinGrafcet("format3");  // a name with no dot gets ".Gr7"; only the scroll position changes
  EXPECT_EQ(v->FileName(), "f1_20.Gr7");
  EXPECT_EQ(v->HPos(), 1);
  // A missing file leaves the loaded grid and its name in place.
  WinGrafcet("missing");
  EXPECT_EQ(v->FileName(), "f1_20.Gr7");

  // Clearing removes the viewer from lookup but leaves it on the screen with a blank single row of
  // 16 empty cells. The next WinGrafcet builds a new viewer.
  WinGrafcetClear();
  EXPECT_EQ(Viewer(), nullptr);
  EXPECT_EQ(v->Cells().RowCount, 1);
  EXPECT_EQ(v->Cells().Cells.size(), 16u);
  EXPECT_EQ(v->FileName(), "");
  EXPECT_EQ(CurrentFigure, v);  // still on the screen
  WinGrafcet("Line");
  EXPECT_NE(Viewer(), nullptr);
  EXPECT_NE(Viewer(), v);
}

TEST_F(GrafcetViewer, LiveStepsReadTheArrayNamedAfterTheFileOnceAPaintFoundThem) {
  StartSteps();
  SetVarBit("Line[1]", false);
  SetVarBit("Line[12]", true);
  WinGrafcet("Line");
  TCadreGraf* v = Viewer();
  ASSERT_NE(v, nullptr);
  // Live refresh has nothing to read until a paint has set FirstVisible. Before that it is -1.
  EXPECT_EQ(v->FirstVisible(), -1);
  EXPECT_EQ(v->LiveRefresh(), 0);  // nothing before a paint
  Paint(v);
  EXPECT_EQ(v->FirstVisible(), 0);
  // Each step's number indexes the array, so Line[12] marks cell 5 (step 12) active and Line[1]
  // leaves cell 0 (step 1) inactive.
  WinGrafcetRefresh();
  const Cellule& step12 = *v->Cells().Cells[5];
  const Cellule& step1 = *v->Cells().Cells[0];
  EXPECT_EQ(step12.LiveState, 1);
  EXPECT_EQ(step1.LiveState, 0);
  // LiveRefresh returns how many cells changed state. With the bits unchanged that is 0; flipping
  // both bits gives 2.
  EXPECT_EQ(v->LiveRefresh(), 0);
  SetVarBit("Line[1]", true);
  SetVarBit("Line[12]", false);
  EXPECT_EQ(v->LiveRefresh(), 2);
  EXPECT_EQ(step1.LiveState, 1);
  EXPECT_EQ(step12.LiveState, 0);

  // The step that became active was redrawn filled orange, the other grey.
  const TRect r1 = v->CellRect(step1), r12 = v->CellRect(step12);
  // The pixel one inside the cell's top-left corner lies in the step's fill. The refresh drew
  // there because surface_ is still the viewer's canvas.
  EXPECT_EQ(surface_.Canvas().GetPixel(r1.Left + 1, r1.Top + 1), TColor{kGrafcetActiveFill});
  EXPECT_EQ(surface_.Canvas().GetPixel(r12.Left + 1, r12.Top + 1), TColor{kGrafcetStepFill});
}

TEST_F(GrafcetViewer, ZoomStopsAtBothEndsAndHintsComeFromTheCells) {
  WinGrafcet("Line");
  TCadreGraf* v = Viewer();
  ASSERT_NE(v, nullptr);
  const TSize size2 = v->VirtualSize();
  // Starting at level 2, the first zoom out reaches 3 and the second stops there. Likewise, four
  // zoom ins stop at 0.
  WinGrafcetZoomOut();
  WinGrafcetZoomOut();
  EXPECT_EQ(v->Level(), 3);
  const Cellule& first = *v->Cells().Cells.front();
  // Zooming rewrites every cell's metrics from the new level's table row. The same cell reference
  // therefore sees the new height, spacing and origin.
  EXPECT_EQ(first.Height, GrafcetZoomTable[3].CellHeight);
  EXPECT_EQ(first.Spacing, GrafcetZoomTable[3].Spacing);
  EXPECT_EQ(first.X, GrafcetZoomTable[3].OriginX);
  for (int i = 0; i < 4; ++i) WinGrafcetZoomIn();
  EXPECT_EQ(v->Level(), 0);
  EXPECT_EQ(first.Width, GrafcetZoomTable[0].CellWidth);
  WinGrafcetZoomOut();
  WinGrafcetZoomOut();
  // Two zoom outs from level 0 return to level 2, and the virtual height returns to what level 2
  // first gave.
  EXPECT_EQ(v->VirtualSize().cy, size2.cy);

  Paint(v);
  const TRect r = v->CellRect(*v->Cells().Cells[4]);  // the transition
  // A mouse move over a cell sets the viewer's hint to that cell's Hint, here the transition's
  // text.
  v->MouseMove(0, r.Left + 2, r.Top + 2);
  EXPECT_EQ(v->Hint, u"Level high");
}

}  // namespace
