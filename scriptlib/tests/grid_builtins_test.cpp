// A compiled script reaches the current-grid operations through their
// registered rows.
#include <gtest/gtest.h>

#include "objects/grid/gridapi.h"
#include "objects/lists/listview.h"
#include "platform/draw/bitmap.h"
#include "platform/system/clock.h"
#include "platform/controls/forms.h"
#include "platform/events/messages.h"
#include "runtime/stores/dictionary.h"
#include "runtime/stores/sysvars.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/tests/support/compiled_script.h"

namespace {

class GridBuiltinsScript : public ::testing::Test {
 protected:
  // A 300x200 placeholder named Table is the current figure that CUSTOMGRID works on. START_SCEN
  // at 1 is the state in which CUSTOMGRID makes a grid; WithoutAGridTheRowsDoNothing sets it to 0
  // and gets no grid.
  void SetUp() override {
    kov::SetUiThread();
    ResetSystemVariables();
    // GridList is global, so it is cleared so that the size checks count only this test's grids.
    GridList().clear();
    GridDisplayEnabled = true;
    form_ = new TForm(Application);
    form_->SetBounds(0, 0, 400, 300);
    form_->Show();
    auto* placeholder = new TWinControl(form_);
    placeholder->SetParent(form_);
    placeholder->SetName("Table");
    placeholder->SetBounds(0, 0, 300, 200);
    CurrentForm = form_;
    CurrentFigure = placeholder;
    SystemVars.START_SCEN = 1;
  }
  // The loader goes first, while the form and the current figure it may refer to still exist. The
  // grid display flag and the system variables are put back for the next test.
  void TearDown() override {
    loader_.reset();
    CurrentFigure = nullptr;
    CurrentForm = nullptr;
    delete form_;
    GridList().clear();
    GridDisplayEnabled = true;
    ResetSystemVariables();
  }
  // Each run compiles the source as G and gets a fresh loader. It returns false, with the message
  // in error, if compiling or running fails.
  bool Run(const std::string& source, std::string& error) {
    if (!script_.Compile(source, error, "G")) return false;
    loader_ = std::make_unique<ScriptLoader>();
    return script_.Run(*loader_, error, "G");
  }
  // Any nonzero value at the variable's address reads as true.
  bool Bool(const std::string& name) { return *script_.Address(name) != 0; }

  FakeClock clock_;
  ScopedClock useClock_{clock_};
  CompiledScript script_;
  std::unique_ptr<ScriptLoader> loader_;
  TForm* form_ = nullptr;
};

TEST_F(GridBuiltinsScript, TheRowsReachTheCurrentGrid) {
  std::string error;
  ASSERT_TRUE(Run("VAR G, H, K, T, C, R : INTEGER; M1, M2, CH1, CH2 : BOOLEAN;\n"
                  "BEGIN\n"
                  "  G := CUSTOMGRID(4, 6, 1, 1);\n"
                  "  GSETROWCOUNT(40);\n"
                  "  GSETROWHEIGHT(2, 30);\n"
                  "  H := GGETROWHEIGHT(2);\n"
                  "  M1 := GDEPLACEFOCUS;\n"
                  "  M2 := GDEPLACEFOCUS;\n"
                  "  GSETCELLCOLOR(2, 3, 255);\n"
                  "  K := GGETCELLCOLOR(2, 3);\n"
                  "  CH1 := GCELLCHANGE;\n"
                  "  CH2 := GCELLCHANGE;\n"
                  "  GSETTOPROW(7);\n"
                  "  T := GGETTOPROW;\n"
                  "  C := 99; R := 99;\n"
                  "  FLYINGCELLS(C, R);\n"
                  "  GDEVALIDEDIT;\n"
                  "  GSETUNICODE(TRUE);\n"
                  "  GENABLEDISPLAY(FALSE);\n"
                  "END.\n",
                  error))
      << error;
  ASSERT_EQ(GridList().size(), 1u);
  TZkGrid* g = GridList().front();
  // G holds the grid's address, so only its low 32 bits are compared.
  EXPECT_EQ(static_cast<uint32_t>(script_.Int("G")), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g)));
  // CUSTOMGRID makes the new grid the current figure.
  EXPECT_EQ(CurrentFigure, g);
  EXPECT_EQ(g->RowCount(), 40);
  EXPECT_EQ(script_.Int("H"), 30);
  // The first GDEPLACEFOCUS answers true and an immediate second answers false; GCELLCHANGE
  // behaves the same way below.
  EXPECT_TRUE(Bool("M1"));
  EXPECT_FALSE(Bool("M2"));
  EXPECT_EQ(script_.Int("K"), 255);
  EXPECT_TRUE(Bool("CH1"));
  EXPECT_FALSE(Bool("CH2"));
  EXPECT_EQ(script_.Int("T"), 7);
  // FLYINGCELLS writes the grid's CellAt(0, 0) into C and R.
  EXPECT_EQ(g->CellAt(0, 0), (TGridCoord{script_.Int("C"), script_.Int("R")}));
  // GDEVALIDEDIT sets goEditorLock.
  EXPECT_TRUE(g->Options & goEditorLock);
  EXPECT_TRUE(g->UnicodeEditing);
  // GENABLEDISPLAY(FALSE) clears the global flag; TearDown sets it back.
  EXPECT_FALSE(GridDisplayEnabled);
}

TEST_F(GridBuiltinsScript, WithoutAGridTheRowsDoNothing) {
  SystemVars.START_SCEN = 0;
  std::string error;
  ASSERT_TRUE(Run("VAR G, W, C, R : INTEGER; M : BOOLEAN;\n"
                  "BEGIN\n"
                  "  G := CUSTOMGRID(4, 6, 1, 1);\n"
                  "  W := GGETCOLWIDTH(1);\n"
                  "  M := GDEPLACEFOCUS;\n"
                  "  C := 5; R := 6;\n"
                  "  FLYINGCELLS(C, R);\n"
                  "  GSETCOL(2);\n"
                  "END.\n",
                  error))
      << error;
  // With START_SCEN at 0, CUSTOMGRID returns 0 and the later rows answer 0 or false. They leave C
  // and R as they were, and no grid is listed.
  EXPECT_EQ(script_.Int("G"), 0);
  EXPECT_EQ(script_.Int("W"), 0);
  EXPECT_FALSE(Bool("M"));
  EXPECT_EQ(script_.Int("C"), 5);
  EXPECT_EQ(script_.Int("R"), 6);
  EXPECT_TRUE(GridList().empty());
}

TEST_F(GridBuiltinsScript, TheTableRowsFillAndReadTheCurrentGrid) {
  std::string error;
  ASSERT_TRUE(Run("VAR G, N, M, C, R : INTEGER; CH1, CH2 : BOOLEAN; S, T, U : STRING;\n"
                  "BEGIN\n"
                  "  G := CUSTOMGRID(3, 3, 1, 1);\n"
                  "  GSETTEXT(1, 10, 'X');\n"
                  "  CH1 := GCELLCHANGE;\n"
                  "  GSETTEXT(1, 10, 'X');\n"
                  "  CH2 := GCELLCHANGE;\n"
                  "  S := GGETTEXT(1, 10);\n"
                  "  GCOMMAND('color', 1, 2);\n"
                  "  GSETCONTROL(2, 2, 'Btn');\n"
                  "  GSETOPTIONS(65541);\n"
                  "  GSETCOLWIDTH(2, 77);\n"
                  "  GSETCOLWIDTH(-1, 5);\n"
                  "  N := GGETCOLCOUNT;\n"
                  "  M := GGETROWCOUNT;\n"
                  "  GSETCOL(2);\n"
                  "  GSETROW(4);\n"
                  "  C := 0; R := 0;\n"
                  "  GGETCURRENT(C, R);\n"
                  "  GSETTEXTCURRENT('Y');\n"
                  "  T := GGETTEXT(2, 4);\n"
                  "  GCLEARGRID;\n"
                  "  U := GGETTEXT(1, 10);\n"
                  "END.\n",
                  error))
      << error;
  ASSERT_EQ(GridList().size(), 1u);
  TZkGrid* g = GridList().front();
  // Writing to row 10 grew the three rows to 11, while the column count stayed 3.
  EXPECT_EQ(script_.Int("M"), 11);
  EXPECT_EQ(script_.Int("N"), 3);
  EXPECT_TRUE(Bool("CH1"));
  EXPECT_FALSE(Bool("CH2"));
  EXPECT_EQ(script_.Str("S"), "X");
  // 65541 is 65536 + 5; only the 5 is kept in Options.
  EXPECT_EQ(g->Options, 5u);
  EXPECT_EQ(g->ColWidth(2), 77);
  // GGETCURRENT reports the column and row set just before it, and GSETTEXTCURRENT wrote into that
  // cell.
  EXPECT_EQ(script_.Int("C"), 2);
  EXPECT_EQ(script_.Int("R"), 4);
  EXPECT_EQ(script_.Str("T"), "Y");
  EXPECT_EQ(script_.Str("U"), "");
  // The kinds and control names are cleared with the texts.
  EXPECT_EQ(g->CellKind(1, 2), nullptr);
  EXPECT_EQ(g->CellControl(2, 2), u"");
}

// The command names are matched whatever their case. Each one binds its cell to a cell procedure,
// and GSETCONTROL stores the control's name.
TEST_F(GridBuiltinsScript, CommandAndControlMarkTheirCells) {
  std::string error;
  ASSERT_TRUE(Run("VAR G : INTEGER;\n"
                  "BEGIN\n"
                  "  G := CUSTOMGRID(3, 3, 1, 1);\n"
                  "  GCOMMAND('color', 1, 2);\n"
                  "  GCOMMAND('Bitmap', 2, 1);\n"
                  "  GSETCONTROL(2, 2, 'Btn');\n"
                  "END.\n",
                  error))
      << error;
  TZkGrid* g = GridList().front();
  // Cell kinds are compared by the address of their procedure.
  EXPECT_EQ(g->CellKind(1, 2), &ColorCellProc);
  EXPECT_EQ(g->CellKind(2, 1), &BitmapCellProc);
  EXPECT_EQ(g->CellControl(2, 2), u"Btn");
}

TEST_F(GridBuiltinsScript, OnlyCellTextsAreTranslated) {
  // Adds a dictionary entry whose second-language form is Hello, then switches to language 2.
  MainDictionary.Add(TMotsDico{{u"Bonjour", u"Hello", u"", u"", u"", u""}});
  SetLanguageNumber(2);
  std::string error;
  const bool ran = Run("VAR G : INTEGER; T1, T2, T3 : STRING;\n"
                       "BEGIN\n"
                       "  G := CUSTOMGRID(3, 3, 1, 1);\n"
                       "  DOTRANSLATE := TRUE;\n"
                       "  GSETTEXT(1, 1, 'Bonjour');\n"
                       "  GSETCOL(2); GSETROW(2);\n"
                       "  GSETTEXTCURRENT('Bonjour');\n"
                       "  DOTRANSLATE := FALSE;\n"
                       "  GSETTEXT(2, 1, 'Bonjour');\n"
                       "  T1 := GGETTEXT(1, 1); T2 := GGETTEXT(2, 2); T3 := GGETTEXT(2, 1);\n"
                       "END.\n",
                       error);
  // The dictionary and language are restored before any assertion, so a failing check cannot leave
  // them set.
  MainDictionary.Clear();
  SetLanguageNumber(1);
  ASSERT_TRUE(ran) << error;
  // Only the GSETTEXT made while DOTRANSLATE was on gives Hello; the GSETTEXTCURRENT text and the
  // later GSETTEXT keep Bonjour.
  EXPECT_EQ(script_.Str("T1"), "Hello");
  EXPECT_EQ(script_.Str("T2"), "Bonjour");
  EXPECT_EQ(script_.Str("T3"), "Bonjour");
}

// Widths and heights beyond what the grid sums, and counts or indexes beyond
// what it holds, give the routine's range error and change nothing; the
// grid paints as before.
TEST_F(GridBuiltinsScript, ExtentsCountsAndIndexesBeyondTheLimitsGiveTheRangeError) {
  std::string error;
  // Sets column 1 to the largest width (65535) and column 2 to the smallest (0), gives row 1 a
  // height of 20, and puts text in 1,1. The refused calls below must leave all of this in place.
  ASSERT_TRUE(Run("VAR G : INTEGER;\nBEGIN\n  G := CUSTOMGRID(4, 6, 1, 1);\n  GSETROWHEIGHT(1, 20);\n"
                  "  GSETCOLWIDTH(1, 65535); GSETCOLWIDTH(2, 0);\n  GSETTEXT(1, 1, 'A');\nEND.\n",
                  error))
      << error;
  ASSERT_EQ(GridList().size(), 1u);
  TZkGrid* g = GridList().front();
  SystemVars.START_SCEN = 0;
  struct Case {
    const char* call;
    const char* error;
  };
  // The limits are widths and heights 0..65535, row index 0..268435455, column index
  // 0..1073741823, and counts 1..268435456.
  const Case cases[] = {
      {"GSETCOLWIDTH(1, 2147483647)", "GSETCOLWIDTH: Column width 2147483647 out of range (0..65535)"},
      {"GSETCOLWIDTH(3, 65536)", "GSETCOLWIDTH: Column width 65536 out of range (0..65535)"},
      {"GSETCOLWIDTH(3, -1)", "GSETCOLWIDTH: Column width -1 out of range (0..65535)"},
      {"GSETROWHEIGHT(1, -2147483647)", "GSETROWHEIGHT: Row height -2147483647 out of range (0..65535)"},
      {"GSETROWHEIGHT(2, 65536)", "GSETROWHEIGHT: Row height 65536 out of range (0..65535)"},
      {"GSETTEXT(0, 2147483647, 'X')", "GSETTEXT: Row index 2147483647 out of range (0..268435455)"},
      {"GSETTEXT(2147483647, 0, 'X')", "GSETTEXT: Column index 2147483647 out of range (0..1073741823)"},
      {"GSETCELLCOLOR(2147483647, 3, 255)", "GSETCELLCOLOR: Column index 2147483647 out of range"},
      {"GSETTEXTCOLOR(0, 268435456, 255)", "GSETTEXTCOLOR: Row index 268435456 out of range"},
      {"GSETCONTROL(1, 2147483647, 'LIST')", "GSETCONTROL: Row index 2147483647 out of range"},
      {"GCOMMAND('COLOR', 2147483647, 2147483647)", "GCOMMAND: Row index 2147483647 out of range"},
      {"GSETROWCOUNT(2147483647)", "GSETROWCOUNT: Row count 2147483647 out of range (1..268435456)"},
      {"GSETCOLCOUNT(268435457)", "GSETCOLCOUNT: Column count 268435457 out of range (1..268435456)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Each call fails the run, and the error names the routine and the value.
    EXPECT_FALSE(Run(std::string("BEGIN ") + c.call + "; END.", error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(g->ColCount(), 4);
    EXPECT_EQ(g->RowCount(), 6);
    EXPECT_EQ(GridGetColWidth(1), 65535);
    EXPECT_EQ(GridGetColWidth(2), 0);
    EXPECT_EQ(GridGetColWidth(3), g->DefaultColWidth);
    EXPECT_EQ(GridGetRowHeight(1), 20);
    EXPECT_EQ(GridGetRowHeight(2), g->DefaultRowHeight);
    EXPECT_EQ(GridGetCellText(1, 1), u"A");
    EXPECT_EQ(GridGetCellColour(3, 3), 0);
    // The grid is painted into a bitmap of its own size after each refused call, then the canvas
    // is detached.
    TBitmap picture(g->Width(), g->Height());
    g->SetCanvas(&picture.Canvas());
    g->PaintWindow();
    g->SetCanvas(nullptr);
  }
  // The first cycle refuses a grid beyond the counts a grid holds, and no grid is made.
  auto* other = new TWinControl(form_);
  other->SetParent(form_);
  other->SetName("Other");
  CurrentFigure = other;
  SystemVars.START_SCEN = 1;
  EXPECT_FALSE(Run("VAR G : INTEGER; BEGIN G := CUSTOMGRID(2147483647, 5, 1, 1); END.", error));
  EXPECT_NE(error.find("CUSTOMGRID: Column count 2147483647 out of range (1..268435456)"), std::string::npos) << error;
  EXPECT_EQ(GridList().size(), 1u);
}

// A report list view on the current figure takes the table rows instead of
// any grid: row 0 is its header, row r its item r - 1.
class ListViewTableScript : public GridBuiltinsScript {
 protected:
  // A report-style list view with three captions becomes the placeholder's run object. One Cycle
  // makes its view, which must exist before the table rows can reach it.
  void SetUp() override {
    GridBuiltinsScript::SetUp();
    list_ = std::make_unique<ListView>();
    list_->ViewStyle = vsReport;
    list_->Captions = {"Name", "Place", "Code"};
    CurrentFigure->RunObject = list_.get();
    list_->Cycle();
    ASSERT_NE(list_->View(), nullptr);
  }
  // The list view goes before the base teardown deletes the form.
  void TearDown() override {
    list_.reset();
    GridBuiltinsScript::TearDown();
  }
  std::unique_ptr<ListView> list_;
};

TEST_F(ListViewTableScript, TheTableRowsReachTheListView) {
  std::string error;
  ASSERT_TRUE(Run("VAR N, M, C, R1, R2 : INTEGER; H, S1, S2, S3 : STRING;\n"
                  "BEGIN\n"
                  "  C := 7; R1 := 9;\n"
                  "  GGETCURRENT(C, R1);\n"
                  "  GSETTEXT(0, 2, 'first');\n"
                  "  GSETTEXT(2, 3, 'code');\n"
                  "  GSETTEXT(0, 0, 'Title');\n"
                  "  GSETCOLWIDTH(1, 90);\n"
                  "  GSETCOLWIDTH(5, 90);\n"
                  "  N := GGETCOLCOUNT;\n"
                  "  M := GGETROWCOUNT;\n"
                  "  H := GGETTEXT(0, 0);\n"
                  "  S1 := GGETTEXT(2, 3);\n"
                  "  S2 := GGETTEXT(0, 4);\n"
                  "  S3 := GGETTEXT(0, 2);\n"
                  "  GCLEARGRID;\n"
                  "END.\n",
                  error))
      << error;
  TListView* view = list_->View();
  EXPECT_TRUE(GridList().empty());
  EXPECT_EQ(script_.Int("C"), 7);
  // With nothing selected, GGETCURRENT writes -1 for the row and leaves the column at 7.
  EXPECT_EQ(script_.Int("R1"), -1);
  // GSETCOLWIDTH(5, 90) added no column, so the count stays at the three captions.
  EXPECT_EQ(script_.Int("N"), 3);
  // Writing to row 3 made items up to item 2, three in all.
  EXPECT_EQ(script_.Int("M"), 3);
  EXPECT_EQ(script_.Str("H"), "Title");
  EXPECT_EQ(script_.Str("S1"), "code");
  EXPECT_EQ(script_.Str("S2"), "");
  EXPECT_EQ(script_.Str("S3"), "first");
  EXPECT_EQ(view->Column(1)->Width, 90);
  // GCLEARGRID removed every item.
  EXPECT_EQ(view->Count(), 0);
}

// A list view holds its own number of rows, far fewer than a grid: a cell
// beyond it, by LVADDITEM or GSETTEXT, is refused with the range error before
// a row is added; the last row it holds is made in one go.
TEST_F(ListViewTableScript, RowsBeyondWhatAListViewHoldsGiveTheRangeError) {
  // The limit is below 300000, so that row is refused too.
  const std::string most = std::to_string(kMaxListViewItems), beyond = std::to_string(kMaxListViewItems + 1);
  const std::string range = " out of range (0.." + most + ")";
  const std::pair<std::string, std::string> cases[] = {
      {"LVADDITEM(1, 300000, 'x')", "LVADDITEM: Row index 300000" + range},
      {"LVADDITEM(1, " + beyond + ", 'x')", "LVADDITEM: Row index " + beyond + range},
      {"GSETTEXT(1, " + beyond + ", 'x')", "GSETTEXT: Row index " + beyond + range},
      {"GSETTEXT(0, 2147483647, 'X')", "GSETTEXT: Row index 2147483647" + range},
  };
  for (const auto& [call, message] : cases) {
    std::string error;
    EXPECT_FALSE(Run("BEGIN " + call + "; END.", error)) << call;
    EXPECT_NE(error.find(message), std::string::npos) << error;
    EXPECT_EQ(list_->View()->Count(), 0) << call;
  }
  std::string error;
  // A single call to the last row fills the view to its limit.
  ASSERT_TRUE(Run("BEGIN LVADDITEM(1, " + most + ", 'last'); END.", error)) << error;
  EXPECT_EQ(list_->View()->Count(), kMaxListViewItems);
  EXPECT_EQ(list_->GetCell(kMaxListViewItems, 1), "last");
  // ADDSTRING's result is -1 whether it added or not: a full view says so
  // with the range error instead.
  const FigureObjectHooks saved = GetFigureObjectHooks();
  FigureObjectHooks hooks = saved;
  SetListViewHooks(hooks);
  SetFigureObjectHooks(hooks);
  const std::string full = "Item count " + beyond + range;
  for (const char* call : {"ADDSTRING('more')", "INSERTSTRING('more', 2)"}) {
    EXPECT_FALSE(Run(std::string("BEGIN ") + call + "; END.", error)) << call;
    // The expected prefix is the routine's name, cut at its opening parenthesis.
    EXPECT_NE(error.find(std::string(call).substr(0, std::string(call).find('(')) + ": " + full), std::string::npos)
        << error;
    EXPECT_EQ(list_->View()->Count(), kMaxListViewItems) << call;
  }
  // INSERTSTRING at 2 added nothing, so item 2's first cell is empty.
  EXPECT_EQ(list_->GetCell(2, 0), "") << "nothing inserted";
  SetFigureObjectHooks(saved);
}

// The header row holds as many columns as a screen file can give a list
// view; a column beyond is refused as a row beyond is, before any is made.
TEST_F(ListViewTableScript, HeaderColumnsBeyondWhatAListViewHoldsGiveTheRangeError) {
  // Columns run from 0 to kMaxListViewColumns - 1.
  const std::string last = std::to_string(kMaxListViewColumns - 1);
  const std::string range = " out of range (0.." + last + ")";
  for (const std::string& beyond : {std::to_string(kMaxListViewColumns), std::string("3000000"), std::string("2147483647")}) {
    std::string error;
    EXPECT_FALSE(Run("BEGIN GSETTEXT(" + beyond + ", 0, 'x'); END.", error)) << beyond;
    EXPECT_NE(error.find("GSETTEXT: Column index " + beyond + range), std::string::npos) << error;
    EXPECT_EQ(list_->View()->ColumnCount(), 3) << beyond;
  }
  std::string error;
  ASSERT_TRUE(Run("BEGIN GSETTEXT(" + last + ", 0, 'Last'); END.", error)) << error;
  // Writing the last header column makes all the columns up to it at once.
  EXPECT_EQ(list_->View()->ColumnCount(), kMaxListViewColumns);
  EXPECT_EQ(list_->GetCell(0, kMaxListViewColumns - 1), "Last");
}

TEST_F(ListViewTableScript, WidthsBeyondTheGridsLimitGiveTheRangeError) {
  std::string error;
  EXPECT_FALSE(Run("BEGIN GSETCOLWIDTH(1, 2147483647); END.", error));
  EXPECT_NE(error.find("GSETCOLWIDTH: Column width 2147483647 out of range (0..65535)"), std::string::npos) << error;
  EXPECT_EQ(list_->View()->Count(), 0);
  // The refused width never reaches column 1.
  EXPECT_NE(list_->View()->Column(1)->Width, 2147483647);
}

TEST_F(ListViewTableScript, RowAtTheItemCountIsTheLastItemAndTheFirstItemIsRowOne) {
  list_->AddItem("one");
  list_->AddItem("two");
  // Selects item 0, which the table rows call row 1.
  list_->View()->SetItemIndex(0);
  std::string error;
  ASSERT_TRUE(Run("VAR C, R : INTEGER; AT, BEYOND : STRING;\n"
                  "BEGIN\n"
                  "  AT := GGETTEXT(0, 2);\n"
                  "  BEYOND := GGETTEXT(0, 3);\n"
                  "  C := 4; R := 0;\n"
                  "  GGETCURRENT(C, R);\n"
                  "END.\n",
                  error))
      << error;
  // Row 2 is item 1 ("two"); row 3 is beyond the two items and gives an empty text.
  EXPECT_EQ(script_.Str("AT"), "two");
  EXPECT_EQ(script_.Str("BEYOND"), "");
  EXPECT_EQ(script_.Int("C"), 4);
  // The selected item 0 reports as row 1, and the column argument stays at 4.
  EXPECT_EQ(script_.Int("R"), 1);
}

}  // namespace
