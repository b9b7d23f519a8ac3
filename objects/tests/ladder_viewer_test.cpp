// The ladder viewer: its built-ins on a screen, zoom, live values and the
// drawing of each kind on a recording surface.
#include <gtest/gtest.h>
#include <unistd.h>

#include "objects/ladder/cadrelad.h"
#include "objects/ladder/ladderpaint.h"
#include "objects/ladder/mnemonics.h"
#include "objects/registration.h"
#include "platform/controls/forms.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/stores/archive.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/globalvars.h"
#include "runtime/stores/qpuformat.h"
#include "runtime/tests/support/test_global_store.h"
#include "support/cell_recorder.h"
#include "support/fixtures.h"
#include "support/viewer_screen_fixture.h"

namespace {

using QLADDER::Cellule;

using Recorder = CellRecorder;

// A cell of level 2 (55 wide here, 40 high: C = 20, m = 27, D = 16).
Cellule Cell(uint8_t kind, const std::string& name = "") {
  // With SymbolHalfWidth 5 and SymbolHalfHeight 6 a contact's bars are expected at x = 27 ± 5,
  // that is 22 and 32, and spanning y = 20 ± 6, that is 14 to 26; Margin and TextHeight place the
  // name and label texts checked below.
  Cellule c;
  c.Kind = kind;
  c.Name = name;
  c.Width = 55;
  c.Height = 40;
  c.Margin = 8;
  c.SymbolHalfWidth = 5;
  c.SymbolHalfHeight = 6;
  c.TextHeight = 10;
  return c;
}

// Records every drawing operation of one cell at zoom level 2 on a white (0xFFFFFF) background and
// returns them as strings in drawing order; live selects the live-value rendering.
std::vector<std::string> Draw(const Cellule& c, bool live = false) {
  Recorder r;
  DrawLadderCell(r, c, 2, live, 0xFFFFFF);
  return r.ops;
}

// Each expected operation only has to appear among the recorded ones, so a kind may draw more than
// is listed, and the order of the listed operations is not checked.
TEST(LadderPaint, EachKindDrawsItsSymbol) {
  struct Case {
    Cellule cell;
    std::vector<std::string> expected;
  };
  Cellule top = Cell(lkBlockTop);
  top.Title = "TON";
  top.BoxEnd = 1;
  Cellule seg = Cell(lkSegment);
  seg.SegmentNo = 5;
  Cellule prog = Cell(lkProgCall);
  prog.ProgNo = 3;
  Cellule left = Cell(lkLeftPin, "MW10");
  left.InLabel = "PT";
  left.Display = 3;
  Cellule right = Cell(lkRightPin);
  right.OutLabel = "Q";
  right.Negated = 1;
  Cellule comment = Cell(lkComment, "Note");
  comment.LastColumn = 1;
  Cellule coil = Cell(lkCoil, "A1");
  coil.CoilColumn = 1;
  coil.Mnemonic = "Pompe de relevage";
  // The block top with BoxEnd set fills and outlines out to x = 94, past the 55-wide cell; the
  // coil's mnemonic is expected only as its leading "Pompe de ", italic, under the symbol at y =
  // 27.
  const Case cases[] = {
      {Cell(lkContact, "M1"),
       {"line 0,20 22,20 c0 w1", "line 32,20 55,20 c0 w1", "line 22,14 22,26 c0 w2", "line 32,14 32,26 c0 w2",
        "text 21,0 'M1' c16711680 n11"}},
      {Cell(lkContactNC), {"line 22,26 32,14 c0 w1"}},
      {Cell(lkContactP), {"text 23,14 'P' c0 n11"}},
      {Cell(lkContactN), {"text 23,14 'N' c0 n11"}},
      {coil,
       {"line 0,20 19,20 c0 w1", "line 35,20 55,20 c0 w1", "line 54,0 54,40 c0 w1", "circle 21,14-33,26 w2",
        "fill 24,13-30,27 c16777215", "text 0,27 'Pompe de ' c8388736 i n11"}},
      {Cell(lkSetCoil), {"text 24,14 'S' c0 n11"}},
      {Cell(lkResetCoil), {"text 24,14 'R' c0 n11"}},
      {top,
       {"fill 16,16-94,37 c12632256", "line 93,16 93,37 c0 w1", "line 16,37 94,37 c0 w1", "line 0,20 16,20 c0 w1",
        "text 19,2 'TON' c16777215 n11", "text 18,1 'TON' c128 n11"}},
      {Cell(lkWire), {"line 0,20 55,20 c0 w1"}},
      {seg, {"round 1,1-73,39 k5 c12308991", "text 4,15 'Segment : 5' c0 n11"}},
      {left, {"line 16,0 16,40 c0 w1", "text 18,5 'PT' c0 n11", "text 2,20 'MW10' c255 n7"}},
      {right,
       {"line 39,0 39,40 c0 w1", "text 30,15 'Q' c0 n11", "line 39,20 55,20 c0 w1", "circle 39,16-47,24 w1"}},
      {comment, {"text 8,15 'Note' c8388736 i n11"}},
      {prog,
       {"box 4,4-51,36 c12632256", "line 5,5 50,5 c16777215 w1", "line 0,20 4,20 c0 w1",
        "text 12,12 'Prog3' c0 n11"}},
  };
  for (const Case& c : cases) {
    Recorder r;
    DrawLadderCell(r, c.cell, 2, false, 0xFFFFFF);
    // On failure the message gives the kind number, the missing operation and the whole recording,
    // so one failing case does not hide the others.
    for (const std::string& op : c.expected) EXPECT_TRUE(r.Has(op)) << int(c.cell.Kind) << ": " << op << "\n" << r.All();
  }
  // An empty cell and a kind number that matches no case both draw nothing at all.
  EXPECT_TRUE(Draw(Cell(lkEmpty)).empty());
  EXPECT_TRUE(Draw(Cell(7)).empty());
}

TEST(LadderPaint, LinksRailsAndLiveShading) {
  Cellule up = Cell(lkEmpty);
  up.VLink = 1;
  Cellule c = Cell(lkContact, "M1");
  c.Up = &up;
  c.VLink = 1;
  c.LeftRail = 1;
  c.LiveState = 1;
  // Live drawing with LiveState 1 must start with a grey band across the cell at the symbol's
  // height, y = 14 to 26, before anything else is drawn over it.
  auto ops = Draw(c, true);
  EXPECT_EQ(ops.front(), "fill 1,14-55,26 c12632256");
  // With the cell and the one above it both linked, both halves of the vertical link at x = 54 are
  // expected, along with the left rail at x = 0.
  for (const char* op : {"line 54,20 54,40 c0 w1", "line 54,0 54,20 c0 w1", "line 0,0 0,40 c0 w1"})
    EXPECT_NE(std::find(ops.begin(), ops.end(), op), ops.end()) << op;
  // The same cell drawn without live mode must not begin with the shading band.
  EXPECT_NE(Draw(c, false).front(), "fill 1,14-55,26 c12632256");
  Cellule seg = Cell(lkSegment);
  seg.LeftRail = 1;
  // A segment header never draws the left rail, even when its LeftRail flag is set.
  for (const std::string& op : Draw(seg)) EXPECT_NE(op, "line 0,0 0,40 c0 w1");
  Cellule pin = Cell(lkRightPin, "MW2");
  pin.LiveText = "42";
  pin.Display = 1;
  ops = Draw(pin, true);
  // In live mode a right pin shows its LiveText at the cell's centre, in a colour of its own.
  EXPECT_NE(std::find(ops.begin(), ops.end(), "text 27,20 '42' c8388608 n11"), ops.end());
  // DrawnLive holds for the pin only in live mode, and never for a comment cell.
  EXPECT_TRUE(DrawnLive(pin, true));
  EXPECT_FALSE(DrawnLive(pin, false));
  EXPECT_FALSE(DrawnLive(Cell(lkComment, "x"), true));
}

class LadderViewer : public ViewerScreenTest {
 protected:
  // Pump.lad is a copy of f2 and Pump.old a copy of f1, so the tests can load the same ladders
  // under other names; the mnemonics are parsed before the screen opens.
  void SetUp() override {
    ViewerScreenTest::SetUp();
    CopyFixtures({"f1.lad", "f2.lad", "format3.lad"});
    WriteWholeFile(dir_ / "Pump.lad", FixtureText("f2.lad"));
    WriteWholeFile(dir_ / "Pump.old", FixtureText("f1.lad"));
    TripleStr().Parse(FixtureText("MNEMOS"));
    ASSERT_NO_FATAL_FAILURE(OpenScreen("LADSCR", "Ladder", "Lad"));
  }
  void TearDown() override {
    // The viewer is cleared only when one is still registered, and the mnemonics are emptied so
    // that no state carries over into the next test.
    if (FindLadderViewer("LAD")) WinLadderClear();
    TripleStr().Parse("");
    ViewerScreenTest::TearDown();
  }
  void StartVariables() {
    // Lays out three exported variables, stores each offset as that variable's address, writes
    // them as MVarGlob.qpu and restarts the global store so that the live tests can read and set
    // M12, MW2 and A4.1.
    InitMergedArchive("/nonexistent");
    QpuUnit u;
    std::vector<uint32_t> offs;
    u.variables = {ExportedVariable("M12", 3, 1), ExportedVariable("MW2", 4, 4), ExportedVariable("A4.1", 3, 1)};
    u.dataSize = static_cast<uint32_t>(LayoutUnitVariables(u, offs));
    for (size_t i = 0; i < u.variables.size(); ++i) u.variables[i].address = offs[i];
    std::string err;
    ASSERT_TRUE(WriteQpuUnitFile(dir_ / "MVarGlob.qpu", u, err)) << err;
    StopGlobalStore();
    StartGlobalStore();
    ASSERT_NE(GlobalVarsBase(), nullptr);
  }
  TCadreLad* Viewer() { return FindLadderViewer("Lad"); }
};

TEST_F(LadderViewer, WinLadderReplacesTheFigureAndAddsTheExtension) {
  TControl* figure = CurrentFigure;
  WinLadder("Pump");
  TCadreLad* v = Viewer();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(CurrentFigure, v);
  EXPECT_NE(CurrentFigure, figure);
  EXPECT_EQ(v->Name(), "LAD");
  EXPECT_EQ(v->BoundsRect(), (TRect{10, 10, 410, 310}));
  EXPECT_EQ(v->FillColor, 0x00F0F0F0u);
  EXPECT_EQ(v->Font.Name, "Arial");
  EXPECT_EQ(v->FileName(), "Pump.lad");
  EXPECT_EQ(v->Cells().Cells.size(), 24u);
  EXPECT_EQ(v->Current(), v->Cells().Cells.front().get());

  WinLadder("Pump.old");  // the same viewer, the name as it stands
  EXPECT_EQ(Viewer(), v);
  EXPECT_EQ(v->FileName(), "Pump.old");
  EXPECT_EQ(v->Cells().RowCount, 7);

  v->ScrollTo(50, 50);
  WinLadder("format3.lad");  // nothing but the scroll position changes
  EXPECT_EQ(v->FileName(), "Pump.old");
  EXPECT_EQ(v->Cells().RowCount, 7);
  EXPECT_EQ(v->HPos(), 1);
  // A file that cannot be found leaves the loaded ladder and its name as they were.
  WinLadder("missing");
  EXPECT_EQ(v->FileName(), "Pump.old");

  // Clearing drops the viewer from the lookup, yet the control stays on the screen as a single
  // empty row keyed "0/1".
  WinLadderClear();
  EXPECT_EQ(Viewer(), nullptr);
  EXPECT_EQ(v->Cells().RowCount, 1);
  EXPECT_EQ(v->FileName(), "");
  EXPECT_EQ(v->Cells().Keys.front(), "0/1");
  EXPECT_EQ(CurrentFigure, v);  // still on the screen
  WinLadderZoomOut();           // no viewer: nothing
  EXPECT_EQ(v->Level(), 2);
  // After a clear, loading again builds a new viewer instead of reusing the old one.
  WinLadder("f2");
  EXPECT_NE(Viewer(), nullptr);
  EXPECT_NE(Viewer(), v);
}

TEST_F(LadderViewer, ZoomStopsAtBothEnds) {
  WinLadder("f2");
  TCadreLad* v = Viewer();
  ASSERT_NE(v, nullptr);
  // width2 holds the height of the first cell at the starting level, 2, so it can be compared
  // after zooming back.
  const int width2 = v->Cells().Cells.front()->Height;
  WinLadderZoomOut();
  EXPECT_EQ(v->Level(), 3);
  EXPECT_EQ(v->Cells().Cells.front()->Height, LadderZoomTable[3].CellHeight);
  EXPECT_EQ(v->Cells().Cells.front()->X, LadderZoomTable[3].OriginX);
  WinLadderZoomOut();
  EXPECT_EQ(v->Level(), 3);
  // Four zoom-ins from level 3 go down to 0; the last is refused at 0, and two zoom-outs then
  // return to level 2.
  for (int i = 0; i < 4; ++i) WinLadderZoomIn();
  EXPECT_EQ(v->Level(), 0);
  EXPECT_EQ(v->Cells().Cells.front()->Height, LadderZoomTable[0].CellHeight);
  WinLadderZoomOut();
  WinLadderZoomOut();
  EXPECT_EQ(v->Cells().Cells.front()->Height, width2);
}

TEST_F(LadderViewer, LiveRefreshRedrawsOnlyChangedCells) {
  StartVariables();
  WinLadder("f2");
  TCadreLad* v = Viewer();
  ASSERT_NE(v, nullptr);
  v->Repaint();
  SetVarBit("M12", false);
  SetVarLong("MW2", 42);
  WinLadderRefresh();
  EXPECT_TRUE(v->Live());
  Cellule& contact = *v->Cells().Cells[12];  // closed contact on M12
  Cellule& pin = *v->Cells().Cells[13];      // right pin on MW2
  EXPECT_EQ(contact.LiveState, 1);           // inverted
  EXPECT_EQ(pin.LiveText, "42");
  // LiveRefresh returns the number of cells whose value changed, so a second refresh with nothing
  // new gives 0.
  EXPECT_EQ(v->LiveRefresh(), 0);
  SetVarBit("M12", true);
  EXPECT_EQ(v->LiveRefresh(), 1);
  EXPECT_EQ(contact.LiveState, 0);
  SetVarLong("MW2", 7);
  EXPECT_EQ(v->LiveRefresh(), 1);
  EXPECT_EQ(pin.LiveText, "7");
}

TEST_F(LadderViewer, ScrollingStaysInRangeAndHintsComeFromComments) {
  WinLadder("f1");
  TCadreLad* v = Viewer();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->VirtualSize().cy, v->Cells().Cells.back()->Y + v->Cells().Cells.back()->Height);
  v->Scroll(true, SB_BOTTOM, 0);
  // The vertical position is clamped to 1 through max(1, VRange), so it stays at 1 even when the
  // ladder fits entirely.
  EXPECT_EQ(v->VPos(), std::max(1, v->VRange()));
  v->Scroll(true, SB_LINEUP, 0);
  // One SB_LINEUP moves 10 units back from the bottom.
  EXPECT_EQ(v->VPos(), std::max(1, v->VRange() - 10));
  v->Scroll(true, SB_TOP, 0);
  EXPECT_EQ(v->VPos(), 1);
  // A thumb position far past the end is clamped to the horizontal range.
  v->Scroll(false, SB_THUMBPOSITION, 100000);
  EXPECT_EQ(v->HPos(), std::max(1, v->HRange()));
  v->ScrollTo(1, 1);
  const Cellule& contact = *v->Cells().At(1, 1);  // E3.0, comment "Bouton vert"
  const TRect r = v->CellRect(contact);
  // Hovering over a contact shows the comment of its variable from the parsed mnemonics as the
  // hint.
  v->MouseMove(0, r.Left + 2, r.Top + 2);
  EXPECT_EQ(v->Hint, u"Bouton vert");
}

}  // namespace
