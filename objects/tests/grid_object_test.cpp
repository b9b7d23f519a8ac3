// The grid screen object: its stream form against fixtures made from the
// format, the grid it builds when a screen loads, and damaged streams.
#include "objects/grid/tcgrille.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "objects/grid/gridapi.h"
#include "objects/registration.h"
#include "platform/controls/dialogs.h"
#include "support/fixtures.h"
#include "support/screen_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each test starts with screen objects registered, real figures built, an empty grid list and the
// dialog log drained, so checks on GridList() and TakeDialogLog() see only what that test caused.
class GridObject : public ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    RegisterScreenObjects();
    UseRealFigures();
    GridList().clear();
    TakeDialogLog();
  }
  void TearDown() override {
    ObjectScreenTest::TearDown();
    GridList().clear();
  }

  // A screen with one grid object named "Table" over a window figure.
  TCustomForm* LoadGrid(const Bytes& data, const std::string& screen) {
    ScreenBuilder b(4, "Grille");
    b.Bounds(0, 0, 400, 300);
    auto& fig = b.Figure(fkWindow, "Table", 10, 20, 310, 220);
    // The loader hands the class name on in upper case, which is why the first test expects
    // "TCGRILLE" on the built grid.
    SetField(fig.Attr.RunClassName, "TCGrille", "class");
    fig.ObjectData = data;
    return Load(screen, b.Build());
  }
  // The grid of a loaded grid screen; null when there is none.
  TZkGrid* LoadedGrid(const Bytes& data, const std::string& screen) {
    TCustomForm* form = LoadGrid(data, screen);
    // The figure is found as "TABLE" although it was stored as "Table"; a failed screen load gives
    // null rather than a lookup.
    return form ? dynamic_cast<TZkGrid*>(FindFigureByName(form, "TABLE")) : nullptr;
  }
  // Serialises the object into a fresh stream and returns its bytes, so tests can compare them
  // with a fixture or feed them back to LoadGrid.
  static Bytes Saved(TCGrille& object) {
    ScreenStream out("out");
    object.Save(out);
    return out.Data();
  }
};

TEST_F(GridObject, LoadingAScreenBuildsTheGridWithTheStoredSettings) {
  TZkGrid* grid = LoadedGrid(Fixture("grille.bin"), "GRILLE");
  ASSERT_NE(grid, nullptr);
  auto* object = dynamic_cast<TCGrille*>(grid->RunObject);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Grid(), grid);
  // A pending count of 0 means the grid was built; the design-mode test shows 1 while nothing is
  // built.
  EXPECT_EQ(object->GridPending, 0);
  EXPECT_EQ(GridList(), std::vector<TZkGrid*>{grid});
  EXPECT_EQ(grid->BoundsRect(), (TRect{10, 20, 310, 220}));
  EXPECT_EQ(grid->RunClassName, "TCGRILLE");  // as the loader gave it to the placeholder
  EXPECT_EQ(grid->ColCount(), 3);
  EXPECT_EQ(grid->RowCount(), 4);
  EXPECT_EQ(grid->FixedCols(), 0);
  EXPECT_EQ(grid->FixedRows(), 1);
  EXPECT_EQ(grid->ColWidth(0), 40);
  EXPECT_EQ(grid->ColWidth(1), 50);
  EXPECT_EQ(grid->ColWidth(2), 60);
  for (int32_t row = 0; row < 4; ++row) EXPECT_EQ(grid->RowHeight(row), 20) << row;
  EXPECT_EQ(grid->DefaultColWidth, 70);
  // Lines, range selection, inverted current cell, column moving and sizing.
  EXPECT_EQ(grid->Options, 0x3Fu | goColMoving | goColSizing);
  EXPECT_EQ(grid->Hint, u"Table des E/S");
  EXPECT_TRUE(grid->Enabled());
  EXPECT_TRUE(TakeDialogLog().empty());
}

// Fixed columns must stay below the column count: with 2 of 2 fixed the built grid keeps 2 columns
// and none fixed. The edited object goes through Saved so the loader builds from a real stream.
TEST_F(GridObject, FixedColumnsAsManyAsColumnsLeaveNone) {
  TCGrille object;
  ScreenStream in("grille", Fixture("grille.bin"));
  object.Load(in);
  object.Cols = 2;
  object.FixedCols = 2;
  TZkGrid* grid = LoadedGrid(Saved(object), "GRILLE2");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->ColCount(), 2);
  EXPECT_EQ(grid->FixedCols(), 0);
}

// In design mode Cycle only leaves GridPending at 1. It builds no grid and leaves CurrentFigure on
// the placeholder.
TEST_F(GridObject, TheCycleBuildsNothingWhileDesigning) {
  auto* placeholder = new TWinControl(nullptr);
  CurrentFigure = placeholder;
  DesignMode = 1;
  TCGrille object;
  object.Cycle();
  // Design mode is switched off before the checks, so a failing expectation cannot leave it on for
  // later tests.
  DesignMode = 0;
  EXPECT_EQ(object.GridPending, 1);
  EXPECT_EQ(object.Grid(), nullptr);
  EXPECT_EQ(CurrentFigure, placeholder);
  CurrentFigure = nullptr;
  delete placeholder;
}

TEST_F(GridObject, SaveWritesTheFormatByteForByte) {
  for (const char* name : {"grille.bin", "grille_wide.bin"}) {
    SCOPED_TRACE(name);
    TCGrille object;
    ScreenStream in(name, Fixture(name));
    object.Load(in);
    // Load must consume the whole stream, or Save could match the fixture while fields stayed
    // unread.
    EXPECT_EQ(in.Remaining(), 0);
    EXPECT_EQ(Saved(object), Fixture(name));
  }
  // Over 51 columns the rest of the stream is still read in place.
  TCGrille wide;
  ScreenStream in("wide", Fixture("grille_wide.bin"));
  wide.Load(in);
  EXPECT_EQ(wide.Cols, 53);
  EXPECT_EQ(wide.ColWidths[50], 60);
  EXPECT_EQ(wide.MoreWidths, (std::vector<int32_t>{61, 62}));
  EXPECT_EQ(wide.FixedCols, 1);
  EXPECT_EQ(wide.DefaultRowHeight, 18);
}

TEST_F(GridObject, SaveTakesTheWidthsTheUserGaveTheGrid) {
  TZkGrid* grid = LoadedGrid(Fixture("grille.bin"), "GRILLE");
  ASSERT_NE(grid, nullptr);
  grid->SetColWidth(1, 99);
  grid->DefaultRowHeight = 25;
  Bytes expected = Fixture("grille.bin");
  // Column widths are 4-byte little-endian values from offset 264, after the column count at 256
  // and row count at 260. Column 1 is therefore at 268, and 99 fits in its low byte.
  expected[256 + 8 + 4] = 99;
  // The last four bytes of this fixture hold the default row height, so only its low byte changes
  // to 25.
  expected[expected.size() - 4] = 25;
  EXPECT_EQ(Saved(*dynamic_cast<TCGrille*>(grid->RunObject)), expected);
}

// Three damaged streams: cut 3 bytes short, a column count of -1, and a row count of 0x7FFFFFFF.
// Each still loads the form, but with no grid and exactly one dialog message.
TEST_F(GridObject, DamagedStreamsStopTheScreenWithTheLoadersMessage) {
  Bytes cut = Fixture("grille.bin");
  cut.resize(cut.size() - 3);
  Bytes negative = Fixture("grille.bin");
  negative[256] = 0xFF, negative[257] = 0xFF, negative[258] = 0xFF, negative[259] = 0xFF;
  Bytes manyRows = Fixture("grille.bin");
  manyRows[260] = 0xFF, manyRows[261] = 0xFF, manyRows[262] = 0xFF, manyRows[263] = 0x7F;
  int n = 0;
  for (const Bytes& data : {cut, negative, manyRows}) {
    SCOPED_TRACE(n);
    TCustomForm* form = LoadGrid(data, "BAD" + std::to_string(++n));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(dynamic_cast<TZkGrid*>(FindFigureByName(form, "TABLE")), nullptr);
    EXPECT_TRUE(GridList().empty());
    const std::vector<std::string> log = TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    // rfind at position 0 tests that the message starts with the screen name and a colon.
    EXPECT_EQ(log[0].rfind("BAD" + std::to_string(n) + ":", 0), 0u) << log[0];
  }
}

// What a stored grid claims costs only what it shows: millions of rows,
// nearly all fixed, build no array of row heights; and the screen the screen
// fuzz driver kept, whose negative row height made every layout walk all its
// claimed rows, is refused at its first extent out of range.
TEST_F(GridObject, ClaimedRowsCostOnlyWhatTheGridShows) {
  // 1 << 24 is 16,777,216 rows. With 16,777,215 of them fixed, only the last row scrolls.
  const int32_t rows = 1 << 24;
  Bytes many = Fixture("grille.bin");
  auto put = [&many](size_t at, int32_t v) {
    // Writes v little-endian, matching the stream's 4-byte fields.
    for (int i = 0; i < 4; ++i) many[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(260, rows);
  put(280, rows - 1);  // fixed rows
  TZkGrid* grid = LoadedGrid(many, "MANY");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->RowCount(), rows);
  EXPECT_EQ(grid->FixedRows(), rows - 1);
  EXPECT_FALSE(grid->HasRowHeights()) << "one height per claimed row";
  // Without a per-row array, any row, here row 8,388,608, reports the default height of 20.
  EXPECT_EQ(grid->RowHeight(rows / 2), 20);
  EXPECT_EQ(grid->CellAt(5, 5), (TGridCoord{0, 0}));
  EXPECT_TRUE(TakeDialogLog().empty());

  std::ifstream in(std::string(KOV_TEST_DATA) + "/grid-row-height.syn", std::ios::binary);
  const Bytes kept{std::istreambuf_iterator<char>(in), {}};
  // The size check stops a missing or changed data file from passing as an empty screen.
  ASSERT_EQ(kept.size(), 785u);
  GridList().clear();
  ASSERT_NE(Load("KEPT", kept), nullptr);
  EXPECT_TRUE(GridList().empty());
  const std::vector<std::string> log = TakeDialogLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("grid default column width 1953390950"), std::string::npos) << log[0];
}

TEST_F(GridObject, DesignerPropertiesAndChoices) {
  TZkGrid* grid = LoadedGrid(Fixture("grille.bin"), "GRILLE");
  ASSERT_NE(grid, nullptr);
  auto* object = dynamic_cast<TCGrille*>(grid->RunObject);
  struct Case {
    int index;
    const char* caption;
    const char* value;
  };
  // Index 12 returns an empty caption, which ends the property list, so its value is not compared.
  const Case cases[] = {{1, "Bulle Aide", "Table des E/S"}, {2, "NB Rang\xE9" "es", "4"},
                        {3, "NB Colonnes", "3"},            {6, "Deplace Col.", "True"},
                        {9, "ReTaille Rang.", "False"},     {10, "Largeur Col.", "70"},
                        {11, "Hauteur Rang.", "20"},        {12, "", ""}};
  for (const Case& c : cases) {
    // The caption starts as "x" so that index 12 visibly overwrites it with nothing.
    std::string caption = "x", value;
    object->GetProperty(c.index, caption, 255, value, 255);
    EXPECT_EQ(caption, c.caption) << c.index;
    if (*c.caption) {
      EXPECT_EQ(value, c.value) << c.index;
    }
  }
  // A row count of 9999 is clamped to 500. The live grid follows at once and is locked for design.
  object->SetProperty(2, "9999");
  EXPECT_EQ(object->Rows, 500);
  EXPECT_EQ(grid->RowCount(), 500);
  EXPECT_TRUE(grid->Options & goDesignLock);
  object->SetProperty(9, "True");
  EXPECT_TRUE(grid->Options & goRowSizing);
  // Setting the column width property changes both the default width and column 2's width.
  object->SetProperty(10, "33");
  EXPECT_EQ(grid->ColWidth(2), 33);
  EXPECT_EQ(grid->DefaultColWidth, 33);
  object->Choices();
  ASSERT_NE(ChoiceList(), nullptr);
  EXPECT_EQ(ChoiceList()->size(), 12u);
  EXPECT_EQ(ChoiceList()->at(9), "##9");
}

}  // namespace
