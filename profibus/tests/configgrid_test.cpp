/*
 * Drives the main configuration screen's grid (Window6) as a user would, and checks both the cells
 * and the records of SlaveConfTable, where grid row r shows record r. The fixture writes two GSD
 * files into a temporary project folder and starts the screen. It then simulates drops from the
 * lists, typed edits, keys set in PendingKey and double clicks, each followed by Pass so the
 * screen's handlers run. Dialogs are collected and answered through TakeDialogLog and answers_;
 * child screens are either replaced by RunProgramAndWait hooks or scripted pass by pass with
 * ModalScript.
 */
#include "profibus/screens/configgrid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "objects/grid/gridapi.h"
#include "platform/controls/dialogs.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/tests/support/temp_registry.h"
#include "profibus/gsd/gsdreaders.h"
#include "profibus/screens/mainscreen.h"
#include "platform/system/messagesink.h"
#include "profibus/config/exchangescript.h"
#include "profibus/screens/configsteps.h"
#include "profibus/config/projectfolder.h"
#include "profibus/screens/projectscreen.h"
#include "profibus/screens/screenunits.h"
#include "profibus/tests/gsd_fixtures.h"
#include "profibus/tests/screen_fixture.h"
#include "runtime/api/figureapi.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/loader/screenevents.h"
#include "runtime/stores/sysvars.h"

namespace {

// The refusal texts for a second head station, a module with no head station before it, and a
// second module on a compact station.
const std::string kAlreadyHead = "Erreur: D\xE9j\xE0 une Tete de Bus pr\xE9sente !";
const std::string kNoHead = "Erreur: Tete de Bus Absente !";
const std::string kCompactFull = "Station Compacte: Ajout Impossible !";

class ConfigGrid : public MainScreenFixture {
 protected:
  // Each test starts with an empty table, the default configuration name and no pending change.
  // EndProgram is caught, so a screen that ends the program only records its exit code.
  void SetUp() override {
    MainScreenFixture::SetUp();
    WriteWholeFile(dir_ / "MODULAR.GSD", gsdfix::kModular);
    WriteWholeFile(dir_ / "compact.gsd", gsdfix::kCompact);
    ProjectFolder = dir_.path();
    SlaveConfTable = ConfTable{};
    ConfigName = "DPCONF";
    ConfigModified = 0;
    ModuleDoubleClicked = false;
    endedWith_ = -1;
    EndProgram = [this](int code) { endedWith_ = code; };
  }

  // Dialogs raised while starting are taken from the log, so each test sees only its own.
  void Start() {
    StartMainScreen();
    Select("Window6");
    grid_ = CurrentGrid();
    ASSERT_NE(grid_, nullptr);
    TakeDialogLog();
  }
  // The module list shows the GSD file chosen in the file list.
  void ShowModules(const std::string& file) { ASSERT_TRUE(ChooseGsdFile(main_->Form, dir_.path(), file)) << file; }
  // Two pixels inside the cell's top-left corner, so the hit test lands in that cell and not on a
  // grid line.
  void Hover(int col, int row) {
    const TRect r = grid_->CellRect(col, row);
    grid_->MouseX = r.Left + 2;
    grid_->MouseY = r.Top + 2;
  }
  // One Pass lets the drop handler read DRAGFROM, the drop name and the cell under the mouse. The
  // default target is column 1 of row 1.
  void Drop(const char* from, const std::string& data, int col = 1, int row = 1) {
    SystemVars.DRAGFROM = from;
    SetDropName(data);
    Hover(col, row);
    grid_->Dropped = 1;
    Pass();
  }
  // Drops the module-list lines of a GSD file one after the other.
  void AddLines(const std::string& file, std::initializer_list<const char*> lines) {
    ShowModules(file);
    // Each line is dropped from LISTBOX3. With the default target the screen still fills the next
    // free row, as the rows checked in the tests show.
    for (const char* l : lines) Drop("LISTBOX3", l);
  }
  void Edit(int col, int row, const std::string& text) { Edit(col, row, AnsiToWide(text)); }
  void Edit(int col, int row, const std::u16string& text) {
    Select("Window6");
    GridSetCol(col);
    GridSetRow(row);
    Pass();  // the handler sees the cell current before the edit
    Select("Window6");
    GridSetCellText(col, row, text);
    // CellChanged, together with the changed column and row, is what makes the next Pass handle
    // this as a typed edit.
    grid_->CellChanged = true;
    grid_->LastChangedCol = col;
    grid_->LastChangedRow = row;
    Pass();
  }
  std::string Cell(int col, int row) {
    Select("Window6");
    return WideToAnsi(GridGetCellText(col, row));
  }
  std::vector<std::string> Row(int row) {
    std::vector<std::string> cells;
    // Column 0 holds the row number, so a row is read from column 1 to 9.
    for (int c = 1; c <= 9; ++c) cells.push_back(Cell(c, row));
    return cells;
  }

  TZkGrid* grid_ = nullptr;
  int endedWith_ = -1;
};

TEST_F(ConfigGrid, SetUpGivesTenTitledColumnsAndNumberedRows) {
  Start();
  // Columns 0 to 9, and 128 rows, one per record.
  EXPECT_EQ(GridGetColCount(), 10);
  EXPECT_EQ(ConfigRowCount, 128);
  EXPECT_EQ(Cell(2, 0), "Description");
  EXPECT_EQ(Cell(9, 0), "Param\xE8tres");
  EXPECT_EQ(Cell(0, 1), "1");
  EXPECT_EQ(Cell(0, 128), "128");
  EXPECT_EQ(GridGetColWidth(2), 155);
  EXPECT_EQ(GridGetRowHeight(5), 17);
  EXPECT_EQ(CurrentConfigScreen(), &MainConfigScreen());
  EXPECT_EQ(ConfigModified, 0);
}

TEST_F(ConfigGrid, StationsAndModulesFollowTheHeadStationRules) {
  Start();
  AddLines("compact.gsd", {"KC 16 Ein/Aus"});
  // The compact head station takes row 1 and station number 2.
  EXPECT_EQ(Cell(1, 1), "2");
  EXPECT_EQ(Cell(3, 1), "PCon");
  EXPECT_EQ(SlaveConfTable[1].TeteDeBus, 1);
  EXPECT_EQ(SlaveConfTable[1].NumEsclave, 2);
  EXPECT_EQ(SlaveConfTable[1].MinSInterval, 6);
  EXPECT_EQ(SlaveConfTable[1].Ident, 0xC1);
  EXPECT_TRUE(TakeDialogLog().empty());

  // A second head station is refused, and row 2 stays empty.
  Drop("LISTBOX3", "KC 16 Ein/Aus");
  EXPECT_EQ(TakeDialogLog(), (std::vector<std::string>{kAlreadyHead}));
  EXPECT_TRUE(Cell(2, 2).empty());

  // A module with inputs and outputs: the input row first.
  Drop("LISTBOX3", "16 E/A Kompakt");
  // The vendor name is the comment saved, and shown.
  EXPECT_EQ(Row(2), (std::vector<std::string>{"2", "16 E/A Kompakt", "Input", "2", "", "", "", "Kovant \xC9lectrique", ""}));
  EXPECT_EQ(Row(3),
            (std::vector<std::string>{"2", "16 E/A Kompakt", "Output", "2", "", "", "", "Kovant \xC9lectrique", ""}));
  // The two rows split the bytes: the input row carries only inputs and the output row only
  // outputs.
  EXPECT_EQ(SlaveConfTable[2].InputByte, 2);
  EXPECT_EQ(SlaveConfTable[2].OutputByte, 0);
  EXPECT_EQ(SlaveConfTable[3].OutputByte, 2);
  EXPECT_EQ(SlaveConfTable[3].InputByte, 0);
  EXPECT_EQ(SlaveConfTable[2].Commentaire.Text(), "Kovant \xC9lectrique");
  EXPECT_EQ(SlaveConfTable[3].Commentaire.Text(), "Kovant \xC9lectrique");

  // A compact station takes one module.
  Drop("LISTBOX3", "16 E/A Kompakt");
  EXPECT_EQ(TakeDialogLog(), (std::vector<std::string>{kCompactFull}));
  EXPECT_TRUE(Cell(2, 4).empty());

  // A module of another GSD file has no head station.
  AddLines("MODULAR.GSD", {"8 DI"});
  EXPECT_EQ(TakeDialogLog(), (std::vector<std::string>{kNoHead}));
  Drop("LISTBOX3", "KM-200-01");
  Drop("LISTBOX3", "8 DI");
  Drop("LISTBOX3", "Analog In 4");
  EXPECT_TRUE(TakeDialogLog().empty());
  EXPECT_EQ(Cell(1, 4), "3");
  EXPECT_EQ(Row(5)[0], "3");
  EXPECT_EQ(Row(6)[2], "Input");
  EXPECT_EQ(Row(6)[3], "8");
  EXPECT_EQ(ConfigModified, 1);
}

TEST_F(ConfigGrid, AFullGridRefusesAnAddition) {
  Start();
  AddLines("MODULAR.GSD", {"KM-200-01"});
  Select("Window6");
  // Filling column 2 on every remaining row makes the grid full.
  for (int r = 2; r <= 128; ++r) GridSetCellText(2, r, u"x");
  Drop("LISTBOX3", "8 DI");
  // One dialog is shown, and the last row and record stay untouched.
  EXPECT_EQ(TakeDialogLog().size(), 1u);
  EXPECT_EQ(Cell(2, 128), "x");
  EXPECT_EQ(SlaveConfTable[128].NumEsclave, 0);
}

TEST_F(ConfigGrid, VariablesGoWhereTheirKindBelongs) {
  Start();
  AddLines("MODULAR.GSD", {"KM-200-01", "8 DI", "8 DI"});

  // Dropped: only the row under the mouse, and only on its column.
  Drop("COMBO3", "Run", 6, 2);
  // Refused: a command variable goes in column 6 only, and the drop at 6,1 below is refused
  // because it targets the head station's row.
  Drop("COMBO3", "Other", 5, 3);
  Drop("COMBO3", "Other", 6, 1);
  // A COMBO2 variable belongs in column 5.
  Drop("COMBO2", "W1", 5, 3);
  EXPECT_EQ(Cell(6, 2), "Run");
  EXPECT_EQ(SlaveConfTable[2].PLCCde.Text(), "Run");
  EXPECT_TRUE(Cell(6, 3).empty());
  EXPECT_TRUE(SlaveConfTable[3].PLCCde.Empty());
  EXPECT_TRUE(SlaveConfTable[1].PLCCde.Empty());
  EXPECT_TRUE(Cell(6, 1).empty());
  EXPECT_EQ(SlaveConfTable[3].PLCStockage.Text(), "W1");

  // Typed: every module row of the station.
  Edit(6, 3, "Go");
  // Unlike a drop, a typed command reaches every module row of the station, but not the head
  // station's row.
  EXPECT_EQ(SlaveConfTable[2].PLCCde.Text(), "Go");
  EXPECT_EQ(SlaveConfTable[3].PLCCde.Text(), "Go");
  EXPECT_EQ(Cell(6, 2), "Go");
  EXPECT_TRUE(SlaveConfTable[1].PLCCde.Empty());
}

TEST_F(ConfigGrid, EditsReachTheRecord) {
  Start();
  AddLines("MODULAR.GSD", {"KM-200-01", "8 DI"});
  const struct {
    int col, row;
    std::string text;
  } edits[] = {{4, 2, "12"}, {7, 1, "x"}, {8, 2, std::string(300, 'c')}, {9, 2, "1,2,,3"}};
  // Row 2 gets 12 input bytes, and the watchdog's non-number leaves 0. The 300-character comment
  // is cut to 255, and "1,2,,3" gives four parameter bytes, the empty field included.
  for (const auto& e : edits) Edit(e.col, e.row, e.text);
  EXPECT_EQ(SlaveConfTable[2].InputByte, 12);
  EXPECT_EQ(SlaveConfTable[1].WatchDog, 0);
  EXPECT_EQ(SlaveConfTable[2].Commentaire.Text(), std::string(255, 'c'));
  EXPECT_EQ(SlaveConfTable[2].PrmDataLen, 4);
}

// A character the file's code page cannot hold is not kept silently: the
// cell shows at once what the record keeps.
TEST_F(ConfigGrid, TextTheFileCannotHoldShowsAtOnceAsKept) {
  Start();
  AddLines("MODULAR.GSD", {"KM-200-01", "8 DI"});
  const struct {
    int col;
    std::u16string typed;
    std::string kept;
  } edits[] = {{8, u"\u20AC\u03A9\u03BB\u2192\u4E2Dx\tTAB", "\x80????x\tTAB"},
               {5, u"W\u03A91", "W?1"},
               {8, u"Caf\u00E9", "Caf\xE9"}};
  for (const auto& e : edits) {
    Edit(e.col, 2, e.typed);
    Select("Window6");
    // Right after each edit, the cell already shows the record's bytes: characters outside the
    // code page became '?', while ones it holds, such as é, are kept.
    EXPECT_EQ(GridGetCellText(e.col, 2), AnsiToWide(e.kept)) << e.kept;
  }
  EXPECT_EQ(SlaveConfTable[2].Commentaire.Text(), "Caf\xE9");
  EXPECT_EQ(SlaveConfTable[2].PLCStockage.Text(), "W?1");
}

TEST_F(ConfigGrid, RenumberingAsksAndNoChangesOnlyTheEditedRecord) {
  Start();
  AddLines("MODULAR.GSD", {"KM-200-01", "8 DI", "8 DI"});
  // IDNO: only the edited record takes the new number.
  answers_ = {IDNO};
  Edit(1, 2, "7");
  EXPECT_EQ(TakeDialogLog().size(), 1u);
  EXPECT_EQ(SlaveConfTable[2].NumEsclave, 7);
  EXPECT_EQ(SlaveConfTable[1].NumEsclave, 2);
  EXPECT_EQ(SlaveConfTable[3].NumEsclave, 2);

  // IDYES: every record still holding the old number 2 takes 9, so row 3 follows row 1. Row 2 was
  // renumbered to 7 before and keeps 7.
  answers_ = {IDYES};
  Edit(1, 1, "9");
  EXPECT_EQ(TakeDialogLog().size(), 1u);
  EXPECT_EQ(SlaveConfTable[1].NumEsclave, 9);
  EXPECT_EQ(SlaveConfTable[3].NumEsclave, 9);
  EXPECT_EQ(Cell(1, 3), "9");
  EXPECT_EQ(SlaveConfTable[2].NumEsclave, 7);
}

TEST_F(ConfigGrid, AStationNumberTheBusCannotCarryIsRefusedWhenTyped) {
  Start();
  AddLines("MODULAR.GSD", {"KM-200-01", "8 DI"});
  // 0 and 127 lie outside 1 to 126, and the other entries are not numbers in range. Each is
  // refused, the cell goes back to 2, and one dialog calls the value invalid.
  for (const char* typed : {"0", "127", "abc", "", "1000", "-5"}) {
    Edit(1, 1, typed);
    EXPECT_EQ(Cell(1, 1), "2") << typed;
    EXPECT_EQ(SlaveConfTable[1].NumEsclave, 2) << typed;
    const std::vector<std::string> log = TakeDialogLog();
    ASSERT_EQ(log.size(), 1u) << typed;
    EXPECT_NE(log[0].find("invalide"), std::string::npos) << log[0];
  }
  answers_ = {IDNO};
  // Spaces around the number are trimmed, and 126, the highest number, is taken.
  Edit(1, 2, " 126 ");
  EXPECT_EQ(SlaveConfTable[2].NumEsclave, 126);
  EXPECT_EQ(TakeDialogLog().size(), 1u) << "only the renumbering question";
}

// Tab visits every control of the shown page and the bars that can take the
// focus, in the screen's order, and nothing hidden.
TEST_F(ConfigGrid, TabVisitsTheShownControlsInScreenOrder) {
  Start();
  Pass();
  std::vector<std::string> visited;
  TWinControl* at = nullptr;
  // FindNextControl wraps around; the loop stops when the first control comes up again, with 30
  // steps as the bound.
  for (int i = 0; i < 30; ++i) {
    at = main_->Form->FindNextControl(at, true, true);
    if (!at) break;
    std::string name = at->Name();
    for (TControl* p = at; p && p != main_->Form; p = p->Parent())
      if (!p->Visible()) name += "(hidden)";
    name += "/" + at->ClassName();
    if (!visited.empty() && name == visited.front()) break;
    visited.push_back(name);
  }
  EXPECT_EQ(visited, (std::vector<std::string>{
                         "COMBO7/TQComboBox", "SWITCH1/TQCheckBox", "EDIT1/TQEdit", "COMBO2/TQComboBox",
                         "COMBO4/TQComboBox", "COMBO3/TQComboBox", "COMBO1/TQComboBox", "LISTBOX1/TQListBox",
                         "LISTBOX2/TQListBox", "LISTBOX3/TQListBox", "WINDOW6/TZkGrid"}));
}

// The grid shows what is saved: after additions and edits, a reload shows
// the same cells.
TEST_F(ConfigGrid, SavedAndReloadedShowsTheSameGridWithoutAnEdit) {
  Start();
  AddLines("compact.gsd", {"KC 16 Ein/Aus", "16 E/A Kompakt"});
  AddLines("MODULAR.GSD", {"KM-200-01", "Zero len", "8 DI"});
  EXPECT_EQ(Cell(8, 2), "Kovant \xC9lectrique");  // the vendor name, as saved
  EXPECT_EQ(Cell(8, 3), "Kovant \xC9lectrique");
  EXPECT_EQ(Cell(3, 5), "None");
  // Typed values are kept in their saved form: "007" shows as 7, and spaces are trimmed from the
  // comment and the parameters.
  Edit(4, 6, "007");
  Edit(8, 6, "  note ");
  Edit(9, 6, " 1,2 ");
  EXPECT_EQ(Cell(4, 6), "7");
  EXPECT_EQ(Cell(9, 6), "1,2");
  ASSERT_TRUE(SaveDpConfigFile());
  std::vector<std::vector<std::string>> before;
  for (int r = 1; r <= 6; ++r) before.push_back(Row(r));

  // Read again as choosing the configuration does.
  SlaveConfTable = ConfTable{};
  // Both the records and the grid are emptied before the load, so every cell compared afterwards
  // comes from the file.
  MainConfigScreen().GridClear();
  ASSERT_TRUE(LoadDpConfigFile());
  Pass();
  // A load does not count as an edit.
  EXPECT_EQ(ConfigModified, 0);
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(Row(r), before[r - 1]) << r;
}

TEST_F(ConfigGrid, NumbersOutsideTheirFieldAreRefusedWhenTyped) {
  Start();
  AddLines("MODULAR.GSD", {"KM-200-01", "8 DI"});
  // A valid watchdog is set first, so each refusal can be checked against a known 30.
  Edit(7, 1, "30");
  ASSERT_EQ(SlaveConfTable[1].WatchDog, 30);
  TakeDialogLog();
  const struct {
    int col, row;
    const char* typed;
    const char* range;
  } cases[] = {{7, 1, "70000", "0 \xE0 6477"}, {7, 1, "-1", "0 \xE0 6477"}, {7, 1, "abc", "0 \xE0 6477"},
               {4, 2, "99999", "0 \xE0 244"},   {4, 2, "-5", "0 \xE0 244"},   {4, 2, "245", "0 \xE0 244"},
               {4, 2, "1x", "0 \xE0 244"},     {4, 2, "", "0 \xE0 244"}};
  // Watchdog values run from 0 to 6477 and input bytes from 0 to 244. Each refused value leaves
  // the cell and every record as they were, and one dialog names the range.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string old = Cell(c.col, c.row);
    Edit(c.col, c.row, c.typed);
    EXPECT_EQ(Cell(c.col, c.row), old);
    EXPECT_EQ(SlaveConfTable[1].WatchDog, 30);
    EXPECT_EQ(SlaveConfTable[2].InputByte, 1);
    EXPECT_EQ(SlaveConfTable[2].OutputByte, 0);
    const std::vector<std::string> log = TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(c.range), std::string::npos) << log[0];
  }
  // A number within the range is taken and shown as it is saved.
  Edit(4, 2, " $10 ");
  // " $10 " is read as hex 0x10 = 16 and shown as decimal.
  EXPECT_EQ(SlaveConfTable[2].InputByte, 16);
  EXPECT_EQ(Cell(4, 2), "16");
  EXPECT_TRUE(TakeDialogLog().empty());
}

TEST_F(ConfigGrid, AutomaticStationNumbersStayOnTheBus) {
  Start();
  AddLines("MODULAR.GSD", {"KM-200-01", "8 DI"});
  answers_ = {IDYES};
  // IDYES gives the whole station 126, the highest number, so the next station wraps.
  Edit(1, 1, "126");
  ASSERT_EQ(SlaveConfTable[2].NumEsclave, 126);
  TakeDialogLog();
  // Past 126 the numbering goes on from 1.
  AddLines("MODULAR.GSD", {"KM-200-01", "8 DI"});
  // After 126, the next automatic number is 1.
  EXPECT_EQ(Cell(1, 3), "1");
  EXPECT_EQ(SlaveConfTable[3].NumEsclave, 1);
  // With every number in use nothing is added, and the engineer is told.
  Select("Window6");
  // Rows 5 to 128 take numbers 2 to 125 (r - 3). With 126 and 1 already in use, no number from 1
  // to 126 is free.
  for (int r = 5; r <= 128; ++r) GridSetCellText(1, r, AnsiToWide(std::to_string(r - 3)));
  TakeDialogLog();
  AddLines("MODULAR.GSD", {"KM-200-01"});
  const std::vector<std::string> log = TakeDialogLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Erreur: Aucun num\xE9ro de station libre (1 \xE0 126) !");
  // Nothing of the refused head station is written to row 5.
  EXPECT_EQ(SlaveConfTable[5].TeteDeBus, 0);
  EXPECT_TRUE(Cell(2, 5).empty());
}

TEST_F(ConfigGrid, DeleteAsksAndTakesTheStationsModules) {
  Start();
  AddLines("MODULAR.GSD", {"KM-200-01", "8 DI"});
  Select("Window6");
  GridSetCol(1);
  GridSetRow(1);
  answers_ = {IDYES};
  // 46 is the Delete key, and IDYES answers the question. The head station's module on row 2 goes
  // with it.
  PendingKey = 46;
  Pass();
  EXPECT_EQ(TakeDialogLog().size(), 1u);
  EXPECT_EQ(SlaveConfTable[1].NumEsclave, 0);
  EXPECT_EQ(SlaveConfTable[2].NumEsclave, 0);
  EXPECT_TRUE(Cell(2, 2).empty());
}

// A click on a cell opens its editor, which takes the focus (and the Delete
// key, emptying its text): the line is still deleted, and nothing else asked.
TEST_F(ConfigGrid, DeleteInTheCellEditorDeletesTheLine) {
  Start();
  AddLines("MODULAR.GSD", {"KM-200-01", "8 DI", "8 DI"});
  Select("Window6");
  GridSetCol(1);
  GridSetRow(3);
  Pass();
  grid_->ShowEditor(u"2");
  ASSERT_NE(grid_->Editor(), nullptr);
  // The editor takes the focus and its text is emptied, as Delete would do inside it; the key must
  // still reach the line deletion.
  grid_->Editor()->SetFocus();
  grid_->Editor()->SetText(u"");
  answers_ = {IDYES};
  PendingKey = 46;
  Pass();
  Pass();
  EXPECT_EQ(TakeDialogLog().size(), 1u) << "only the question";
  EXPECT_EQ(SlaveConfTable[3].NumEsclave, 0);
  EXPECT_TRUE(Cell(1, 3).empty());
  EXPECT_TRUE(Cell(2, 3).empty());
  // Only row 3 goes; row 2, another module of the same station, keeps its number.
  EXPECT_EQ(SlaveConfTable[2].NumEsclave, 2);
}

TEST_F(ConfigGrid, ADoubleClickOnTheParametersOpensTheScreenOfTheRowsKind) {
  Start();
  AddLines("MODULAR.GSD", {"KM-200-01"});
  std::vector<std::string> shown;
  ScreenApiSeams().RunProgramAndWait = [&](std::string_view name) {
    shown.emplace_back(name);
    return true;
  };
  // An empty row opens the module screen on its empty record.
  for (int row : {1, 5}) {
    Select("Window6");
    GridSetCol(9);
    GridSetRow(row);
    grid_->DoubleClicked = true;
    Pass();
    // EditedRow is set to the clicked row, whether the row holds a head station (1) or is empty
    // (5).
    EXPECT_EQ(EditedRow, row);
  }
  ScreenApiSeams().RunProgramAndWait = nullptr;
  EXPECT_EQ(shown, (std::vector<std::string>{"ParamTete", "ParamModule"}));
}

TEST_F(ConfigGrid, TheParameterScreensChangesShowInTheGridOnceTheyClose) {
  Start();
  AddLines("MODULAR.GSD", {"KM-200-01", "Analog In 4"});
  ASSERT_EQ(Cell(9, 1), "$88,$20,$03,$E8");
  ASSERT_EQ(Cell(9, 2), "$01,$05,$03");
  std::vector<std::unique_ptr<ScreenUnit>> units;
  // Screens 4 and 5 of the configurator list are started so that FindRegisteredScreen below can
  // find their forms.
  for (size_t i = 4; i <= 5; ++i) {
    units.push_back(std::make_unique<ScreenUnit>());
    ASSERT_TRUE(units.back()->Start(ConfiguratorScreens()[i].Name, ConfiguratorScreens()[i].Bindings));
  }
  // Each screen: its first pass fills the grid, the second takes a typed
  // value, the third closes it with Escape.
  const struct {
    int row;
    const char* screen;
    int paramRow;
    const char* typed;
    const char* after;
  } cases[] = {{1, "PARAMTETE", 3, "70000", "$88,$20,$EA,$60"}, {2, "PARAMMODULE", 1, "x", "$01,$01,$03"}};
  // Typing 70000 in the head station's parameter row 3 turns its last two bytes from $03,$E8
  // (1000) into $EA,$60 (60000). Typing x in the module's parameter row 1 turns its second byte
  // from $05 to $01.
  for (const auto& c : cases) {
    TCustomForm* form = FindRegisteredScreen(c.screen);
    ModalScript script(form, [&](int pass) {
      if (pass == 2) {
        CurrentForm = form;
        FigSelect("Window1");
        TZkGrid* g = CurrentGrid();
        g->SetCell(2, c.paramRow, AnsiToWide(c.typed));
        g->CellChanged = true;
        g->LastChangedCol = 2;
        g->LastChangedRow = c.paramRow;
      } else if (pass == 3) {
        PendingKey = 27;
      }
    });
    Select("Window6");
    GridSetCol(9);
    GridSetRow(c.row);
    grid_->DoubleClicked = true;
    Pass();
    // Three passes ran, the form is hidden again, and both the record and the cell show the
    // changed bytes.
    EXPECT_EQ(script.Passes(), 3) << c.screen;
    EXPECT_FALSE(form->Visible()) << c.screen;
    EXPECT_EQ(SlaveConfTable[c.row].PrmData.Text(), c.after) << c.screen;
    EXPECT_EQ(Cell(9, c.row), c.after) << c.screen;
  }
}

// A modular station as makers lay it out: the head station has no user
// parameters, its interface module (identifier 0x00, no data, a module
// reference number after it) carries them.
const char kInterfaceModuleGsd[] =
    "#Profibus_DP\r\n"
    "GSD_Revision = 3\r\n"
    "Vendor_Name = \"Kovant Automation\"\r\n"
    "Model_Name = \"KMW modular head\"\r\n"
    "Ident_Number = 0x0B66\r\n"
    "Modular_Station = 1\r\n"
    "PrmText = 1\r\nText(0) = \"Off\"\r\nText(1) = \"On\"\r\nEndPrmText\r\n"
    "ExtUserPrmData = 1 \"Diagnosis alarm\"\r\nBit(0) 1 0-1\r\nPrm_Text_Ref = 1\r\nEndExtUserPrmData\r\n"
    "ExtUserPrmData = 2 \"Scan cycle\"\r\nUnsigned8 10 1-100\r\nEndExtUserPrmData\r\n"
    "ExtUserPrmData = 3 \"Restart delay\"\r\nUnsigned8 5 0-50\r\nEndExtUserPrmData\r\n"
    "Module = \"Interface module\" 0x00\r\n1\r\n"
    "Ext_Module_Prm_Data_Len = 3\r\n"
    "Ext_User_Prm_Data_Const(0) = 0x00,0x0A,0x05\r\n"
    "Ext_User_Prm_Data_Ref(0) = 1\r\nExt_User_Prm_Data_Ref(1) = 2\r\nExt_User_Prm_Data_Ref(2) = 3\r\n"
    "EndModule\r\n"
    "Module = \"8 DI\" 0x10\r\n2\r\nEndModule\r\n";

TEST_F(ConfigGrid, ADataLessModuleAddedNowShowsItsParametersAndNoEmptyRows) {
  WriteWholeFile(dir_ / "KMW.GSD", kInterfaceModuleGsd);
  Start();
  AddLines("KMW.GSD", {"KMW modular head", "Interface module"});
  // The module has no data, so it shows None and takes a single row.
  ASSERT_EQ(Cell(3, 2), "None");
  // The bytes start from the constant 0x00,0x0A,0x05, with each referenced default put in:
  // Diagnosis alarm sets bit 0 (0x01), Scan cycle 10 is 0x0A and Restart delay 5 is 0x05.
  ASSERT_EQ(Cell(9, 2), "$01,$0A,$05");
  ScreenUnit unit;
  ASSERT_TRUE(unit.Start(ConfiguratorScreens()[5].Name, ConfiguratorScreens()[5].Bindings));
  TCustomForm* form = FindRegisteredScreen("PARAMMODULE");
  std::vector<std::vector<std::string>> rows;
  int rowCount = 0;
  ModalScript script(form, [&](int pass) {
    // Only pass 2 reads the parameter grid; pass 3 closes the screen with Escape (27).
    if (pass != 2) {
      if (pass == 3) PendingKey = 27;
      return;
    }
    CurrentForm = form;
    FigSelect("Window1");
    rowCount = GridGetRowCount();
    for (int r = 1; r < rowCount; ++r)
      rows.push_back({WideToAnsi(GridGetCellText(0, r)), WideToAnsi(GridGetCellText(1, r)),
                      WideToAnsi(GridGetCellText(2, r))});
  });
  Select("Window6");
  GridSetCol(9);
  GridSetRow(2);
  grid_->DoubleClicked = true;
  Pass();
  EXPECT_EQ(rowCount, 4) << "the titles and the three parameters";
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                      {"0", "Diagnosis alarm", "On"}, {"1", "Scan cycle", "10"}, {"2", "Restart delay", "5"}}));
}

TEST_F(ConfigGrid, WithoutAProjectTheProgramEndsWithZero) {
  ProjectFolder.clear();
  Start();
  std::vector<std::string> shown;
  ScreenApiSeams().RunProgramAndWait = [&](std::string_view name) {
    shown.emplace_back(name);
    return true;
  };
  // With no project folder, the first Pass runs the project screen. As that screen sets no
  // project, the program ends with 0.
  Pass();
  ScreenApiSeams().RunProgramAndWait = nullptr;
  EXPECT_EQ(shown, (std::vector<std::string>{"EPROJET"}));
  EXPECT_EQ(endedWith_, 0);
}

TEST_F(ConfigGrid, AProjectChosenOnTheFirstStartOpensAtOnce) {
  // A saved configuration in the folder the project screen makes current.
  SlaveConfTable[3].NumEsclave = 7;
  ASSERT_TRUE(SaveDpConfigFile());
  SlaveConfTable = ConfTable{};
  ProjectFolder.clear();
  int shown = 0;
  ScreenApiSeams().RunProgramAndWait = [&](std::string_view) {
    ++shown;
    // The hook writes a project name and the folder as project values. The screen then opens that
    // folder's saved configuration and does not end.
    eprojet::WriteProjectValue("Walk", dir_.path());
    eprojet::WriteProjectValue("", dir_.path());
    return true;
  };
  Start();
  Pass();
  ScreenApiSeams().RunProgramAndWait = nullptr;
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(endedWith_, -1);
  EXPECT_EQ(ProjectFolder, dir_.path());
  EXPECT_EQ(ProjectName, "Walk");
  EXPECT_EQ(SlaveConfTable[3].NumEsclave, 7);
  Select("Window6");
  EXPECT_EQ(WideToAnsi(GridGetCellText(1, 3)), "7");
}

TEST_F(ConfigGrid, TheListNamesTheProjectsConfigurations) {
  // Only .DP files are listed, without extension, in capitals and sorted, while the current choice
  // stays DPCONF.
  for (const char* f : {"beta.DP", "Alpha.DP", "notes.txt"}) WriteWholeFile(dir_ / f, "x");
  Start();
  EXPECT_EQ(MainConfigScreen().ConfigChoiceItems(), (std::vector<std::string>{"ALPHA", "BETA"}));
  EXPECT_EQ(MainConfigScreen().ConfigChoiceText(), "DPCONF");
}

TEST_F(ConfigGrid, EachColumnIsEditableForItsKindOfRow) {
  Start();
  AddLines("MODULAR.GSD", {"KM-200-01", "8 DI"});
  // Rows 1 (head station), 2 (module) and 5 (empty): editable columns 1..9.
  const struct {
    int row;
    const char* editable;
  } rows[] = {{1, "100000111"}, {2, "100111011"}, {5, "100111011"}};
  for (const auto& r : rows) {
    std::string seen;
    for (int c = 1; c <= 9; ++c) {
      Select("Window6");
      GridSetCol(c);
      GridSetRow(r.row);
      Pass();
      seen += (grid_->Options & goEditorLock) ? '0' : '1';
    }
    EXPECT_EQ(seen, r.editable) << r.row;
  }
}

TEST_F(ConfigGrid, TheHintNamesTheUnitAndTheParameterCount) {
  Start();
  AddLines("compact.gsd", {"KC 16 Ein/Aus"});
  const struct {
    int col;
    std::u16string hint;
  } cases[] = {{7, u"x100ms"}, {9, u"3 Params"}, {2, u""}};
  for (const auto& c : cases) {
    Hover(c.col, 1);
    Pass();
    EXPECT_EQ(grid_->Hint, c.hint) << c.col;
  }
}

TEST_F(ConfigGrid, AHeadStationWithoutUserDataTakesItsConstantsAndAClampedInterval) {
  WriteWholeFile(dir_ / "big.gsd",
                 "Model_Name = \"Big\"\n"
                 "Min_Slave_Intervall = 70000\n"
                 "User_Prm_Data_Len = 2\n"
                 "Ext_User_Prm_Data_Const(0) = 0x05,0x06\n"
                 "Module = \"M\" 0x10\n"
                 "EndModule\n");
  Start();
  AddLines("big.gsd", {"Big"});
  // 70000 is clamped to 65535. With no user parameters given, the head station takes the constant
  // bytes and their length, 2.
  EXPECT_EQ(SlaveConfTable[1].MinSInterval, 65535);
  EXPECT_EQ(SlaveConfTable[1].PrmDataLen, 2);
  EXPECT_FALSE(SlaveConfTable[1].PrmData.Empty());
  EXPECT_EQ(Cell(9, 1), SlaveConfTable[1].PrmData.Text());
}

TEST_F(ConfigGrid, LeavingAsksToSaveOnlyAfterAnEdit) {
  Start();
  SystemVars.END_SCEN = 1;
  Pass();
  // With nothing modified, leaving asks nothing. After a change the question is asked, and IDNO
  // leaves no DPCONF.DP file.
  EXPECT_TRUE(TakeDialogLog().empty());
  ConfigModified = 1;
  answers_ = {IDNO};
  Pass();
  SystemVars.END_SCEN = 0;
  EXPECT_EQ(TakeDialogLog(), (std::vector<std::string>{
                                 "Sauvegarde grille de Param\xE9trage: Voulez vous sauvegarder cette configuration ?"}));
  EXPECT_FALSE(FileExists(dir_ / "DPCONF.DP"));
}

// A station of our own whose GSD file allows little: four modules, 6 bytes
// in, 4 out, 8 in all.
constexpr const char kSmallGsd[] =
    "#Profibus_DP\r\n"
    "Vendor_Name = \"Kovant\"\r\n"
    "Model_Name = \"KLIM head\"\r\n"
    "Ident_Number = 0x0C77\r\n"
    "Modular_Station = 1\r\n"
    "Max_Module = 4\r\n"
    "Max_Input_Len = 6\r\n"
    "Max_Output_Len = 4\r\n"
    "Max_Data_Len = 8\r\n"
    "Module = \"4 DI\" 0x13\r\nEndModule\r\n"
    "Module = \"2 DI\" 0x11\r\nEndModule\r\n"
    "Module = \"2 DO\" 0x21\r\nEndModule\r\n"
    "Module = \"2 DIO\" 0x31\r\nEndModule\r\n"
    "Module = \"Nop\" 0x00\r\nEndModule\r\n";

// A module that would take its station past a limit of its GSD file or of
// the master is refused with the limit named, and nothing of it is written.
TEST_F(ConfigGrid, AModulePastTheStationsLimitsIsRefused) {
  WriteWholeFile(dir_ / "KLIM.GSD", kSmallGsd);
  const struct {
    const char* file;
    std::vector<const char*> lines;  // the last one is refused
    const char* limit;
  } cases[] = {
      {"KLIM.GSD", {"KLIM head", "Nop", "Nop", "Nop", "Nop", "Nop"}, "Max_Module = 4 (fichier GSD) : 5 modules"},
      {"KLIM.GSD", {"KLIM head", "4 DI", "4 DI"}, "Max_Input_Len = 6 (fichier GSD) : 8 octets en entr\xE9" "e"},
      {"KLIM.GSD", {"KLIM head", "2 DO", "2 DO", "2 DO"}, "Max_Output_Len = 4 (fichier GSD) : 6 octets en sortie"},
      {"KLIM.GSD",
       {"KLIM head", "4 DI", "2 DO", "2 DIO"},
       "Max_Data_Len = 8 (fichier GSD) : 10 octets en entr\xE9" "e et en sortie"},
      // No limits in the file: the master holds 128 input bytes a station.
      {"MODULAR.GSD",
       {"KM-200-01", "Analog In 4", "Analog In 4", "Analog In 4", "Analog In 4", "Analog In 4", "Analog In 4",
        "Analog In 4", "Analog In 4", "Analog In 4", "Analog In 4", "Analog In 4", "Analog In 4", "Analog In 4",
        "Analog In 4", "Analog In 4", "Analog In 4", "Analog In 4"},
       "Entr\xE9" "es par station = 128 (ma\xEEtre) : 136 octets en entr\xE9" "e"},
  };
  Start();
  // Two 4 DI give 8 input bytes, more than 6. Three 2 DO give 6 output bytes, more than 4. 4 DI +
  // 2 DO + 2 DIO give 4 + 2 + 4 = 10 bytes, more than 8. The seventeenth Analog In 4 brings 17 × 8
  // = 136 input bytes, more than 128.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    Select("Window6");
    // The grid and all records are cleared, so each case starts from an empty configuration.
    GridClear();
    SetUpConfigurationGrid();
    for (int i = 1; i <= kConfigRecordCount; ++i) ClearConfigurationRecord(i);
    ShowModules(c.file);
    for (const char* l : c.lines) Drop("LISTBOX3", l);
    // The head station takes row 1 and each accepted line one row, so the refused line would have
    // gone on row lines.size().
    const int refusedRow = int(c.lines.size());
    EXPECT_EQ(TakeDialogLog(), (std::vector<std::string>{std::string("Erreur: Ajout impossible, station 2 : ") + c.limit}));
    EXPECT_EQ(Row(refusedRow), std::vector<std::string>(9, ""));
    EXPECT_EQ(SlaveConfTable[refusedRow].NumEsclave, 0);
    EXPECT_TRUE(SlaveConfTable[refusedRow].PrmInit.Empty());
    EXPECT_EQ(Cell(2, refusedRow - 1), c.lines[c.lines.size() - 2]) << "the modules before it are taken";
  }
  // A byte count typed past a limit is refused the same way.
  Edit(4, 2, "16");
  // Retyping row 2's first Analog In 4 from 8 to 16 would raise the 16 accepted modules from 128
  // to 136 input bytes, so 8 stays.
  EXPECT_EQ(SlaveConfTable[2].InputByte, 8);
  EXPECT_EQ(Cell(4, 2), "8");
  const std::vector<std::string> log = TakeDialogLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("= 128 (ma\xEEtre) : 136 octets"), std::string::npos) << log[0];
}

// A module with inputs and outputs takes two rows: with one free row it is
// refused whole, as on a full grid.
TEST_F(ConfigGrid, AModuleOfTwoRowsIsRefusedWhenOneRowIsFree) {
  WriteWholeFile(dir_ / "KLIM.GSD", kSmallGsd);
  Start();
  AddLines("KLIM.GSD", {"KLIM head"});
  Select("Window6");
  // Only row 2 is left free.
  for (int r = 3; r <= 128; ++r) GridSetCellText(2, r, u"x");
  // 2 DIO has inputs and outputs, so it needs rows 2 and 3 and is refused whole.
  Drop("LISTBOX3", "2 DIO");
  EXPECT_EQ(TakeDialogLog(), (std::vector<std::string>{"Erreur: Grille pleine : ce module a des entr\xE9" "es et des "
                                                       "sorties et demande deux lignes !"}));
  EXPECT_EQ(Row(2), std::vector<std::string>(9, ""));
  EXPECT_EQ(SlaveConfTable[2].NumEsclave, 0);
  // A module of one direction still fits.
  Drop("LISTBOX3", "2 DI");
  EXPECT_TRUE(TakeDialogLog().empty());
  EXPECT_EQ(Cell(3, 2), "Input");
  EXPECT_EQ(SlaveConfTable[2].InputByte, 2);
}

// Set_Prm carries the watchdog as two factors of 1..255 times 10 ms: the
// cell takes what they carry exactly, and nothing else.
TEST_F(ConfigGrid, TheWatchdogCellTakesWhatTheStationCanBeSent) {
  Start();
  AddLines("MODULAR.GSD", {"KM-200-01"});
  // Values the two factors can carry are taken exactly as typed, with no dialog.
  for (const char* typed : {"256", "300", "6477", "0"}) {
    Edit(7, 1, typed);
    EXPECT_EQ(SlaveConfTable[1].WatchDog, std::atoi(typed)) << typed;
    EXPECT_EQ(Cell(7, 1), typed);
    EXPECT_TRUE(TakeDialogLog().empty()) << typed;
  }
  Edit(7, 1, "256");
  const struct {
    const char* typed;
    const char* told;
  } refused[] = {{"257", "valeurs proches : 256, 258"}, {"6478", "0 \xE0 6477"}, {"65535", "0 \xE0 6477"}};
  // 257 is refused with the nearest values that can be carried, 256 and 258; 6478 and above are
  // refused with the range. The record keeps 256 each time.
  for (const auto& r : refused) {
    Edit(7, 1, r.typed);
    EXPECT_EQ(SlaveConfTable[1].WatchDog, 256) << r.typed;
    EXPECT_EQ(Cell(7, 1), "256") << r.typed;
    const std::vector<std::string> log = TakeDialogLog();
    ASSERT_EQ(log.size(), 1u) << r.typed;
    EXPECT_NE(log[0].find(r.told), std::string::npos) << log[0];
  }
}

// A loaded record with inputs and outputs shows its outputs on a row that is
// a record of its own: what is typed there is saved, and the script sends
// the outputs from the variable of that row.
TEST_F(ConfigGrid, ALoadedInputAndOutputRecordShowsItsOutputsOnARecordOfTheirOwn) {
  ConfDp& head = SlaveConfTable[1];
  head.TeteDeBus = 1;
  head.NumEsclave = 2;
  head.Model_name.SetText("KC 16 Ein/Aus");
  ConfDp& both = SlaveConfTable[2];
  both.NumEsclave = 2;
  both.Model_name.SetText("16 E/A Kompakt");
  both.PrmInit.SetText("$11,$21");
  both.InputByte = 2;
  both.OutputByte = 2;
  both.PLCStockage.SetText("In2_1");
  // The raw bytes of the table plus nine trailing bytes, written as DPCONF.DP so that Start loads
  // it.
  std::string file(reinterpret_cast<const char*>(&SlaveConfTable), sizeof SlaveConfTable);
  file += std::string("\0\x60\xE3\x16\0\0\0\0\0", 9);
  WriteWholeFile(dir_ / "DPCONF.DP", file);
  Start();
  // Record 2 holds both directions. It shows as inputs on row 2 and as outputs on row 3, both with
  // its one variable.
  EXPECT_EQ(Row(2), (std::vector<std::string>{"2", "16 E/A Kompakt", "Input", "2", "In2_1", "", "", "", ""}));
  EXPECT_EQ(Row(3), (std::vector<std::string>{"2", "16 E/A Kompakt", "Output", "2", "In2_1", "", "", "", ""}));
  Edit(5, 3, "Out2_1");
  // Typing on row 3 makes record 3 a record of its own that holds the outputs, and record 2 keeps
  // only the inputs.
  EXPECT_EQ(SlaveConfTable[3].NumEsclave, 2);
  EXPECT_EQ(SlaveConfTable[3].OutputByte, 2);
  EXPECT_EQ(SlaveConfTable[3].PLCStockage.Text(), "Out2_1");
  EXPECT_EQ(SlaveConfTable[2].OutputByte, 0);
  // The exchange script sends the outputs from Out2_1 and fills In2_1 from the inputs; it never
  // sends from In2_1.
  const std::string script = ExchangeScriptText(ExchangeVariantFor("DPCONF"));
  EXPECT_NE(script.find("      Move(Out2_1,TabloS[0],2);\r\n"), std::string::npos);
  EXPECT_NE(script.find("      If Ok Then Move(TabloE[0],In2_1,2);\r\n"), std::string::npos);
  EXPECT_EQ(script.find("Move(In2_1,TabloS"), std::string::npos);
  // Saved and read again, the grid is the same.
  ASSERT_TRUE(SaveDpConfigFile());
  Select("Window6");
  ASSERT_TRUE(LoadDpConfigFile());
  EXPECT_EQ(Row(3), (std::vector<std::string>{"2", "16 E/A Kompakt", "Output", "2", "Out2_1", "", "", "", ""}));
  EXPECT_TRUE(TakeDialogLog().empty());
}

}  // namespace
