// The station identity screen and the two user-parameter screens, driven
// headless on a GSD file of their own.
#include "profibus/screens/paramscreens.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "objects/grid/gridapi.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/tests/support/temp_registry.h"
#include "profibus/config/dpconfig.h"
#include "profibus/gsd/gsdreaders.h"
#include "profibus/tests/gsd_fixtures.h"
#include "platform/system/messagesink.h"
#include "profibus/config/projectfolder.h"
#include "profibus/screens/configgrid.h"
#include "profibus/screens/screenunits.h"
#include "profibus/tests/screen_fixture.h"
#include "runtime/api/figureapi.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/loader/screenevents.h"

namespace {

// Parameters at offsets 2 (a bit), 3 (a two-byte value with names), 5 (a
// two-byte number), 7 (no definition), 8 (a list number no file can have)
// and 9 (a four-byte number); the module "Valve" has one at 0.
const char kStation[] =
    "#Profibus_DP\r\n"
    "Vendor_Name = \"Kovant\"\r\n"
    "model_name = \"KP 10\"\r\n"
    "Ident_Number = 0x0A0B\r\n"
    "GSD_Revision = 2\r\n"
    "9.6_supp=1\r\n"
    "19.2_SUPP = 1\r\n"
    "93.75_supp = 0\r\n"
    "\t12M_supp  =  1 ; all speeds\r\n"
    "PrmText = 1\r\n"
    "Text(0) = \"Off\"\r\n"
    "Text(1) = \"On\"\r\n"
    "EndPrmText\r\n"
    "PrmText = 2\r\n"
    "Text(0) = \"Slow\"\r\n"
    "Text(2) = \"Fast\"\r\n"
    "EndPrmText\r\n"
    "ExtUserPrmData = 1 \"Alarm\"\r\n"
    "Bit(3) 0 0-1\r\n"
    "Prm_Text_Ref = 1\r\n"
    "EndExtUserPrmData\r\n"
    "ExtUserPrmData = 2 \"Speed\"\r\n"
    "Unsigned16 0 0-2\r\n"
    "Prm_Text_Ref = 2\r\n"
    "EndExtUserPrmData\r\n"
    "ExtUserPrmData = 3 \"Scan time\"\r\n"
    "Unsigned16 1000 10-60000\r\n"
    "EndExtUserPrmData\r\n"
    "ExtUserPrmData = 4 \"Odd list\"\r\n"
    "Unsigned8 0 0-255\r\n"
    "Prm_Text_Ref = 600\r\n"
    "EndExtUserPrmData\r\n"
    "ExtUserPrmData = 5 \"Count\"\r\n"
    "Unsigned32 0 5-100000\r\n"
    "EndExtUserPrmData\r\n"
    "Ext_User_Prm_Data_Ref(2) = 1\r\n"
    "Ext_User_Prm_Data_Ref(3) = 2\r\n"
    "Ext_User_Prm_Data_Ref(5) = 3\r\n"
    "Ext_User_Prm_Data_Ref(7) = 9\r\n"
    "Ext_User_Prm_Data_Ref(8) = 4\r\n"
    "Ext_User_Prm_Data_Ref(9) = 5\r\n"
    "Module = \"Valve\" 0x20\r\n"
    "Ext_Module_Prm_Data_Len = 2\r\n"
    "Ext_User_Prm_Data_Ref(0) = 2\r\n"
    "EndModule\r\n";

// Thirteen head bytes, offset 0 first; they are read big-endian, so offsets 5 and 6, $03,$E8, give
// 0x03E8 = 1000 for "Scan time", and offsets 9 to 12 give 0x2A = 42 for "Count".
const char kStationBytes[] = "$00,$00,$A5,$00,$02,$03,$E8,$00,$07,$00,$00,$00,$2A";

// Writes the GSD into a temporary folder, starts a unit for each configurator screen but two, then
// fills table rows 1 (the head) and 2 (the "Valve" module). The helpers below drive figures
// through the screen API and then run a screen cycle so the screens react.
class StationScreens : public ConfiguratorScreenFixture {
 protected:
  void SetUp() override {
    ConfiguratorScreenFixture::SetUp();
    // The GSD names set below are full paths inside this same folder.
    WriteWholeFile(dir_ / "KP10.GSD", kStation);
    ProjectFolder = dir_.path();
    // Picks the table row the parameter screens read and write; the module tests set it to 2.
    EditedRow = 1;
    // Every message box is caught as "caption: text" in messages_, so tests can compare boxes
    // exactly; the sink in place before is kept so TearDown can restore it.
    oldSink_ = kov::SetMessageSink(
        [this](kov::MessageIcon, std::string_view caption, std::string_view text, std::string_view) {
          messages_.push_back(std::string(caption) + ": " + std::string(text));
        });
    // An ASSERT inside this loop ends SetUp at the first screen whose start fails, naming that
    // screen.
    for (const ConfiguratorScreen& s : ConfiguratorScreens()) {
      if (std::string_view(s.Name) == "EVARGLOB" || std::string_view(s.Name) == "EPROJET") continue;
      units_.push_back(std::make_unique<ScreenUnit>());
      ASSERT_TRUE(units_.back()->Start(s.Name, s.Bindings, s.OwnStart)) << s.Name;
    }
    // The main screen's start clears the table.
    ConfDp& head = SlaveConfTable[1];
    // These fields are filled only after every start has run.
    head.TeteDeBus = 1;
    head.MinSInterval = 6;
    head.GsdName.SetText(dir_ / "KP10.GSD");
    head.PrmData.SetText(kStationBytes);
    // The length matches the thirteen "$xx" entries of kStationBytes.
    head.PrmDataLen = 13;
    ConfDp& module = SlaveConfTable[2];
    module.GsdName.SetText(dir_ / "KP10.GSD");
    module.Model_name.SetText("Valve");
    // Offset 0 of the module holds 0x0002, which the module screen shows as "Fast".
    module.PrmData.SetText("$00,$02");
    module.PrmDataLen = 2;
  }
  // The sink is restored first, so nothing said while the screens are torn down reaches this
  // fixture's vector.
  void TearDown() override {
    kov::SetMessageSink(oldSink_);
    SetConfigScreen(nullptr);
    // The units go before the base fixture's TearDown runs.
    units_.clear();
    ProjectFolder.clear();
    ConfiguratorScreenFixture::TearDown();
  }

  TCustomForm* Form(const char* screen) { return FindRegisteredScreen(screen); }
  // Shows the screen and caches its grid when the form has a "Window1" figure; on the identity
  // screen grid_ stays null. A failed ASSERT here only leaves this helper, not the test.
  void Open(const char* screen) {
    form_ = Form(screen);
    ASSERT_NE(form_, nullptr);
    DisplayScreen(screen);
    ASSERT_TRUE(form_->Visible());
    grid_ = nullptr;
    if (Fig("Window1")) {
      Select("Window1");
      grid_ = CurrentGrid();
    }
  }
  TControl* Fig(const char* name) { return FindFigureByName(form_, name); }
  // CurrentForm is pointed at the open form before each select, as the modal test does for its own
  // form.
  void Select(const char* name) {
    CurrentForm = form_;
    ASSERT_TRUE(FigSelect(name)) << name;
  }
  // Edge flags, pending keys and grid change flags take effect only on the cycle this runs.
  void Pass() { RunScreensCycle(); }
  std::string Text(const char* name) {
    Select(name);
    return FigGetText();
  }

  // The grid's cells of a row, columns 0 to 2.
  std::vector<std::string> Row(int row) {
    std::vector<std::string> cells;
    // Cells are turned into ANSI so the expected strings, with their \xE9 and \xE8 bytes, compare
    // byte for byte.
    for (int c = 0; c <= 2; ++c) cells.push_back(WideToAnsi(grid_->GetCell(c, row)));
    return cells;
  }
  // Moves the grid's current cell and runs a cycle, so the screen updates its editor lock and hint
  // for the new cell.
  void SetCurrentCell(int col, int row) {
    Select("Window1");
    GridSetCol(col);
    GridSetRow(row);
    Pass();
  }
  // On the cell's right end, where a choice cell brings its list.
  void DoubleClick(int row) {
    SetCurrentCell(2, row);
    // Four pixels in from the right edge and two down from the top, which falls on the cell's
    // button.
    const TRect r = grid_->CellRect(2, row);
    grid_->DoubleClick(r.Right - 4, r.Top + 2);
    Pass();
  }
  // Writes the cell directly and raises the changed flags with the column and row, so the next
  // cycle handles it as an edit committed in that cell.
  void Type(int col, int row, const std::string& text) {
    SetCurrentCell(col, row);
    grid_->SetCell(col, row, AnsiToWide(text));
    grid_->CellChanged = true;
    grid_->LastChangedCol = col;
    grid_->LastChangedRow = row;
    Pass();
  }
  // A left-down edge on the list after setting its index acts as a press on that item.
  void Choose(int index) {
    Select("ListBox1");
    figapi::SetSelIndex(index);
    Fig("ListBox1")->LeftDownEdge = 1;
    Pass();
  }
  // Reads every item of the list whether it is shown or not, so a test can see that a double-click
  // left the previous items in place.
  std::vector<std::string> ChoiceItems() {
    Select("ListBox1");
    std::vector<std::string> items;
    for (int i = 0, n = figapi::GetCount(); i < n; ++i) items.push_back(FigGetString(i));
    return items;
  }

  // Declared before units_, so the temporary registry and folder outlive the screen units when the
  // fixture is destroyed.
  TempRegistry registry_;
  TempDir dir_;
  std::vector<std::unique_ptr<ScreenUnit>> units_;
  TCustomForm* form_ = nullptr;
  TZkGrid* grid_ = nullptr;
  std::vector<std::string> messages_;
  kov::MessageSink oldSink_;
};

// ---- INFOTETE ------------------------------------------------------------------------

TEST_F(StationScreens, TheIdentityScreenShowsTheGsdTextsAndSpeeds) {
  Open("INFOTETE");
  EXPECT_EQ(Text("Text5"), "Kovant");
  EXPECT_EQ(Text("Text6"), "KP 10");  // the keyword written in other capitals
  EXPECT_EQ(Text("Text7"), "0x0A0B");
  EXPECT_EQ(Text("Text8"), "2");
  std::string checked;
  // Switches 1 to 9 are read in order into a string of '1' and '0', first switch first.
  for (int i = 1; i <= 9; ++i) {
    Select(("Switch" + std::to_string(i)).c_str());
    checked += figapi::GetCheck() ? '1' : '0';
  }
  // 9.6 and 12M; "19.2_SUPP" is not the speed keyword.
  EXPECT_EQ(checked, "100000001");
  // A file that is found raises no box.
  EXPECT_TRUE(messages_.empty());
}

TEST_F(StationScreens, AMissingGsdFileShowsUnknownTextsAndOneBoxPerSpeed) {
  // A path in the folder with no file written at it.
  SlaveConfTable[1].GsdName.SetText(dir_ / "GONE.GSD");
  Open("INFOTETE");
  for (const char* t : {"Text5", "Text6", "Text7", "Text8"}) EXPECT_EQ(Text(t), "????") << t;
  const std::string box = "Erreur: " + (dir_ / "GONE.GSD") + " Non Trouv\xE9";
  EXPECT_EQ(messages_, std::vector<std::string>(9, box));
  Select("Switch9");
  EXPECT_EQ(figapi::GetCheck(), 0);
}

// While it is typed into, the field is left as typed (empty, or starting
// with 0) and the record takes each value above 0; once the field is left,
// a value not above 0 shows and stores 10.
TEST_F(StationScreens, TheSlaveIntervalIsCheckedOnceTheFieldIsLeft) {
  // A start of 600 makes any store visible, since no case stores 600.
  SlaveConfTable[1].MinSInterval = 600;
  Open("INFOTETE");
  Select("Edit1");
  EXPECT_EQ(FigGetValue(), 600);
  auto* edit = dynamic_cast<TCustomEdit*>(Fig("Edit1"));
  ASSERT_NE(edit, nullptr);
  // "12.6" stores 13 and "99999" stores 65535 while the field keeps showing what was typed; a
  // value of 0 in storedWhileTyped means the record keeps 600.
  const struct {
    const char* typed;
    int storedWhileTyped;  // 0: as before
    const char* shownOnLeaving;
    int storedOnLeaving;
  } cases[] = {{"", 0, "10", 10},          {"05", 5, "05", 5},       {"25", 25, "25", 25},
               {"0", 0, "10", 10},         {"-4", 0, "10", 10},      {"12.6", 13, "12.6", 13},
               {"99999", 65535, "99999", 65535}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    SlaveConfTable[1].MinSInterval = 600;
    // Focus and Modified together stand for typing in the field; the check on leaving runs on the
    // cycle after Focused drops back to 0.
    Fig("Edit1")->Focused = 1;
    Select("Edit1");
    FigSetText(c.typed);
    edit->Modified = true;
    Pass();
    Pass();
    EXPECT_EQ(Text("Edit1"), c.typed) << "changed while typed";
    EXPECT_EQ(SlaveConfTable[1].MinSInterval, c.storedWhileTyped ? c.storedWhileTyped : 600);
    Fig("Edit1")->Focused = 0;
    Pass();
    EXPECT_EQ(Text("Edit1"), c.shownOnLeaving);
    EXPECT_EQ(SlaveConfTable[1].MinSInterval, c.storedOnLeaving);
  }
  // Left empty, and OK pressed with the focus still in it: 10.
  Fig("Edit1")->Focused = 1;
  Select("Edit1");
  FigSetText("");
  edit->Modified = true;
  Pass();
  TControl* ok = Fig("Button1");
  // All three flags together make a full click inside the OK button.
  ok->LeftDownEdge = ok->LeftUpEdge = ok->MouseInside = 1;
  Pass();
  EXPECT_FALSE(form_->Visible());
  EXPECT_EQ(SlaveConfTable[1].MinSInterval, 10);
}

TEST_F(StationScreens, EscapeOrOkHidesTheIdentityScreen) {
  Open("INFOTETE");
  // Key code 27 is Escape.
  PendingKey = 27;
  Pass();
  EXPECT_FALSE(form_->Visible());
  Open("INFOTETE");
  TControl* ok = Fig("Button1");
  ok->LeftDownEdge = ok->LeftUpEdge = ok->MouseInside = 1;
  Pass();
  EXPECT_FALSE(form_->Visible());
}

// ---- PARAMTETE and PARAMMODULE ---------------------------------------------------------

TEST_F(StationScreens, TheHeadScreenListsOffsetsNamesAndValues) {
  Open("PARAMTETE");
  EXPECT_EQ(GridGetColCount(), 3);
  // The editor lock bit is masked out because it changes with the current row, as the next test
  // shows.
  EXPECT_EQ(grid_->Options & ~goEditorLock, 4239u);
  EXPECT_EQ(GridGetColWidth(1), 200);
  // Row 0 is the header, and column 0 holds the parameter's byte offset.
  EXPECT_EQ(Row(0), (std::vector<std::string>{"", "Intitul\xE9", "Valeur"}));
  const std::vector<std::vector<std::string>> rows = {
      {"2", "Alarm", "Off"},       // bit 3 of A5
      {"3", "Speed", "Fast"},      // 00 02
      {"5", "Scan time", "1000"},  // 03 E8
      {"7", "????", "0"},          // no definition
      {"8", "Odd list", ""},       // list 600
      {"9", "Count", "42"},        // 00 00 00 2A
  };
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(Row(static_cast<int>(i) + 1), rows[i]) << i;
  // Seven rows: the header plus one row for each of the six references.
  EXPECT_EQ(GridGetRowCount(), 7) << "no empty rows beyond the parameters";
  // Only value cells of rows whose parameter has a text list carry the list control; the number
  // rows 3 and 5 carry none.
  EXPECT_EQ(WideToAnsi(grid_->CellControl(2, 1)), "ListBox1");
  EXPECT_TRUE(grid_->CellControl(2, 3).empty());
  EXPECT_TRUE(grid_->CellControl(2, 5).empty());
  EXPECT_FALSE(Fig("ListBox1")->Visible());
  // Filling the grid writes nothing back to the bytes.
  EXPECT_EQ(SlaveConfTable[1].PrmData.Text(), kStationBytes);  // showing changes nothing
}

// Rows with a text list (1, and 5 whose list number the file lacks) are locked; the row without a
// definition edits but has no hint, and number rows hint "Min=..  Max=.." with two spaces.
TEST_F(StationScreens, OnlyRowsWithoutTextListEditAndNumbersHintTheirRange) {
  Open("PARAMTETE");
  const struct {
    int row;
    bool editable;
    std::u16string hint;
  } cases[] = {{1, false, u""}, {3, true, u"Min=10  Max=60000"}, {4, true, u""}, {5, false, u""},
               {6, true, u"Min=5  Max=100000"}};
  for (const auto& c : cases) {
    SetCurrentCell(1, c.row);
    EXPECT_EQ((grid_->Options & goEditorLock) == 0, c.editable) << c.row;
    EXPECT_EQ(grid_->Hint, c.hint) << c.row;
  }
}

// Row 2 holds Speed, whose value 2 is "Fast".
TEST_F(StationScreens, ADoubleClickOpensTheChoiceListOnTheShownName) {
  Open("PARAMTETE");
  DoubleClick(2);
  EXPECT_EQ(ChoiceItems(), (std::vector<std::string>{"Slow", "Fast"}));
  EXPECT_EQ(FigGetSelString(), "Fast");
  // TextListIndex is the text's number from the file, 2, not its position in the list, which is 1.
  EXPECT_EQ(TextListIndex, 2);
  EXPECT_EQ(ValueText, "Fast");
  // Numbers and rows whose list the file cannot have open nothing.
  for (int row : {3, 5}) {
    DoubleClick(row);
    EXPECT_EQ(ChoiceItems(), (std::vector<std::string>{"Slow", "Fast"})) << row;
  }
  DoubleClick(1);
  EXPECT_EQ(ChoiceItems(), (std::vector<std::string>{"Off", "On"}));
  EXPECT_EQ(FigGetSelString(), "Off");
}

// The list comes over the cell on the screen's first double-click, on the
// cell's button or beside it, and by F4; Return in it chooses as a press does.
TEST_F(StationScreens, TheValueCellBringsItsListTheFirstTimeAndReturnChooses) {
  Open("PARAMTETE");
  auto* list = dynamic_cast<TWinControl*>(Fig("ListBox1"));
  ASSERT_NE(list, nullptr);
  DoubleClick(2);
  EXPECT_TRUE(list->Visible());
  // While shown, the list is the grid's hosted control over the cell.
  EXPECT_EQ(grid_->HostedControl, list);
  Select("ListBox1");
  EXPECT_EQ(FigGetSelString(), "Fast");
  Choose(0);
  EXPECT_FALSE(list->Visible());
  EXPECT_EQ(Row(2)[2], "Slow");

  // Beside the button.
  SetCurrentCell(2, 1);
  const TRect r = grid_->CellRect(2, 1);
  grid_->DoubleClick(r.Left + 10, r.Top + 2);
  Pass();
  EXPECT_EQ(grid_->HostedControl, list);
  EXPECT_EQ(ChoiceItems(), (std::vector<std::string>{"Off", "On"}));
  grid_->HideHostedControl();

  // F4, then Return on "On".
  SetCurrentCell(2, 1);
  // The key goes to the grid as a WM_KEYDOWN message, the same way Return goes to the list below.
  grid_->SetFocus();
  grid_->Perform(WM_KEYDOWN, VK_F4, 0);
  Pass();
  ASSERT_EQ(grid_->HostedControl, list);
  EXPECT_TRUE(list->Focused());
  Select("ListBox1");
  figapi::SetSelIndex(1);
  list->Perform(WM_KEYDOWN, VK_RETURN, 0);
  Pass();
  EXPECT_FALSE(list->Visible());
  EXPECT_EQ(Row(1)[2], "On");
  // 0xA5 | 0x08 = 0xAD: only bit 3 of offset 2 changes.
  EXPECT_EQ(SlaveConfTable[1].PrmData.Text().substr(0, 12), "$00,$00,$AD,");  // bit 3 of A5 set
}

TEST_F(StationScreens, ChoicesAndTypedValuesChangeTheParameterBytes) {
  Open("PARAMTETE");
  DoubleClick(1);
  Choose(1);  // "On": bit 3 of A5, the other bits kept
  EXPECT_EQ(Row(1)[2], "On");
  EXPECT_EQ(ChosenIndex, 1);
  DoubleClick(2);
  EXPECT_TRUE(Fig("ListBox1")->Visible());
  Choose(0);  // "Slow" into the last byte of the two
  EXPECT_FALSE(Fig("ListBox1")->Visible());
  EXPECT_EQ(Row(2)[2], "Slow");
  // Offset 2 went from $A5 to $AD and offsets 3 and 4 from $00,$02 to $00,$00; every other byte is
  // as before.
  EXPECT_EQ(SlaveConfTable[1].PrmData.Text(), "$00,$00,$AD,$00,$00,$03,$E8,$00,$07,$00,$00,$00,$2A");

  // Each case starts from the bytes the previous one left, so the row-3 value 256 from "$100"
  // stays in place for the row-6 cases. Worked numbers: 30000 = 0x7530, 60000 = 0xEA60, 10 =
  // 0x000A, and 70000 = 0x00011170 at offsets 9 to 12.
  const struct {
    int row;
    const char* typed;
    const char* shown;
    const char* bytes;  // offsets 5 to 12
  } cases[] = {
      {3, "30000", "30000", "$75,$30,$00,$07,$00,$00,$00,$2A"},
      {3, "70000", "60000", "$EA,$60,$00,$07,$00,$00,$00,$2A"},  // clamped to Max
      {3, "5", "10", "$00,$0A,$00,$07,$00,$00,$00,$2A"},          // clamped to Min
      {3, "12abc", "10", "$00,$0A,$00,$07,$00,$00,$00,$2A"},      // no number: Min
      {3, "$100", "256", "$01,$00,$00,$07,$00,$00,$00,$2A"},
      {6, "70000", "70000", "$01,$00,$00,$07,$00,$01,$11,$70"},
      {4, "9", "0", "$01,$00,$00,$07,$00,$01,$11,$70"},  // no definition: no range, no byte
  };
  // Offsets 0 to 4 stay as the two choices above left them.
  const std::string head = "$00,$00,$AD,$00,$00,";
  for (const auto& c : cases) {
    Type(2, c.row, c.typed);
    EXPECT_EQ(Row(c.row)[2], c.shown) << c.typed;
    EXPECT_EQ(SlaveConfTable[1].PrmData.Text(), head + c.bytes) << c.typed;
  }
  // Another column's edit takes column 2 again and leaves the name as typed.
  Type(1, 6, "My count");
  EXPECT_EQ(Row(6), (std::vector<std::string>{"9", "My count", "70000"}));
  // No edit here changes the length of the parameter bytes.
  EXPECT_EQ(SlaveConfTable[1].PrmDataLen, 13);
}

// Bits without value names, a one-byte value whose range goes past a byte,
// and a parameter after the PrmDataLen bytes.
const char kBitsStation[] =
    "#Profibus_DP\r\n"
    "ExtUserPrmData = 1 \"Flag\"\r\n"
    "Bit(2) 0 0-1\r\n"
    "EndExtUserPrmData\r\n"
    "ExtUserPrmData = 2 \"Mode\"\r\n"
    "BitArea(4-6) 0 0-7\r\n"
    "EndExtUserPrmData\r\n"
    "ExtUserPrmData = 3 \"Level\"\r\n"
    "Unsigned8 0 0-1000\r\n"
    "EndExtUserPrmData\r\n"
    "Ext_User_Prm_Data_Ref(0) = 1\r\n"
    "Ext_User_Prm_Data_Ref(0) = 2\r\n"
    "Ext_User_Prm_Data_Ref(1) = 3\r\n"
    "Ext_User_Prm_Data_Ref(2) = 3\r\n";

// Flag (bit 2) and Mode (bits 4 to 6) share offset 0; Level is referenced at offset 1 and again at
// offset 2, which lies past the two bytes set below.
TEST_F(StationScreens, TypedValuesKeepToTheirBitsBytesAndLength) {
  WriteWholeFile(dir_ / "BITS.GSD", kBitsStation);
  SlaveConfTable[1].GsdName.SetText(dir_ / "BITS.GSD");
  SlaveConfTable[1].PrmData.SetText("$A4,$00");  // bit 2 on, bits 4-6 = 2
  SlaveConfTable[1].PrmDataLen = 2;
  Open("PARAMTETE");
  EXPECT_EQ(Row(1), (std::vector<std::string>{"0", "Flag", "1"}));
  EXPECT_EQ(Row(2), (std::vector<std::string>{"0", "Mode", "2"}));
  // Worked bits: "0" clears bit 2, $A4 to $A0; Mode 5 puts 101 into bits 4 to 6, (0xA0 & ~0x70) |
  // 0x50 = 0xD0; 9 is held to Max 7, giving 0xF0; Level 1000 is held to 255 = $FF.
  const struct {
    int row;
    const char* typed;
    const char* shown;
    const char* bytes;
  } cases[] = {
      {1, "0", "0", "$A0,$00"},
      {2, "5", "5", "$D0,$00"},
      {2, "9", "7", "$F0,$00"},      // held to Max
      {3, "1000", "255", "$F0,$FF"},  // held to what a byte holds
      {3, "7", "7", "$F0,$07"},
  };
  for (const auto& c : cases) {
    Type(2, c.row, c.typed);
    EXPECT_EQ(Row(c.row)[2], c.shown) << c.typed;
    EXPECT_EQ(SlaveConfTable[1].PrmData.Text(), c.bytes) << c.typed;
  }
  EXPECT_TRUE(messages_.empty());

  // Offset 2 is past the two bytes the station gets: said, not dropped.
  Type(2, 4, "9");
  EXPECT_EQ(messages_, std::vector<std::string>{"Param\xE8tres: Param\xE8tre hors de la longueur des param\xE8tres"});
  EXPECT_EQ(Row(4)[2], "0");
  EXPECT_EQ(SlaveConfTable[1].PrmData.Text(), "$F0,$07");
  EXPECT_EQ(SlaveConfTable[1].PrmDataLen, 2);
}

TEST_F(StationScreens, TheModuleScreenShowsTheModulesOwnParameters) {
  EditedRow = 2;
  Open("PARAMMODULE");
  // The module screen has no "Button2", the button the head screen uses to open the identity
  // screen.
  EXPECT_EQ(Fig("Button2"), nullptr);
  EXPECT_EQ(Row(1), (std::vector<std::string>{"0", "Speed", "Fast"}));
  EXPECT_EQ(GridGetRowCount(), 2);
  DoubleClick(1);
  Choose(0);
  // Choosing "Slow", text 0, writes 0x0000 into the module's own two bytes; the head row is left
  // untouched.
  EXPECT_EQ(SlaveConfTable[2].PrmData.Text(), "$00,$00");
  EXPECT_EQ(SlaveConfTable[1].PrmData.Text(), kStationBytes);
}

// Signed parameters show, take and hint signed numbers; a name chosen for a
// value above a byte fills the parameter's two bytes.
TEST_F(StationScreens, TheModuleScreenEditsSignedValuesAndChoicesAboveAByte) {
  WriteWholeFile(dir_ / "SIGNED.GSD", gsdfix::kSigned);
  ConfDp& module = SlaveConfTable[2];
  module.GsdName.SetText(dir_ / "SIGNED.GSD");
  module.Model_name.SetText("AI signed");
  // Read signed and big-endian: $FE is -2, $7E,$FF is 32511, $81,$00 is -32512, and
  // $FF,$FE,$79,$60 is -100000.
  module.PrmData.SetText("$FE,$7E,$FF,$81,$00,$FF,$FE,$79,$60,$03,$E8,$23,$23,$FF,$FF,$FF,$80");
  module.PrmDataLen = 17;
  EditedRow = 2;
  Open("PARAMMODULE");
  const std::vector<std::vector<std::string>> rows = {
      {"0", "Offset", "-2"},         {"1", "Upper limit", "32511"}, {"3", "Lower limit", "-32512"},
      {"5", "Scale", "-100000"},     {"9", "Period", "thousand"},   {"11", "Range", "low"},
      {"13", "Trim", "minus one"},   {"15", "Bias", "-128"},
  };
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(Row(static_cast<int>(i) + 1), rows[i]) << i;
  SetCurrentCell(2, 2);
  EXPECT_EQ(grid_->Hint, u"Min=-32768  Max=32767");

  // Worked numbers: 100 = $00,$64, -100 = $FF,$9C, 32767 = $7F,$FF, -100 at offset 0 = $9C, and
  // -1000000 = $FF,$F0,$BD,$C0 at offsets 5 to 8. Each case starts from the previous case's bytes.
  const struct {
    int row;
    const char* typed;
    const char* shown;
    const char* bytes;  // offsets 0 to 8
  } cases[] = {
      {2, "100", "100", "$FE,$00,$64,$81,$00,$FF,$FE,$79,$60"},
      {2, "-100", "-100", "$FE,$FF,$9C,$81,$00,$FF,$FE,$79,$60"},
      {3, "32511", "32511", "$FE,$FF,$9C,$7E,$FF,$FF,$FE,$79,$60"},
      {3, "40000", "32767", "$FE,$FF,$9C,$7F,$FF,$FF,$FE,$79,$60"},    // held to Max
      {1, "-101", "-100", "$9C,$FF,$9C,$7F,$FF,$FF,$FE,$79,$60"},      // held to Min
      {1, "x", "-100", "$9C,$FF,$9C,$7F,$FF,$FF,$FE,$79,$60"},         // no number: Min
      {4, "-1000000", "-1000000", "$9C,$FF,$9C,$7F,$FF,$FF,$F0,$BD,$C0"},
  };
  for (const auto& c : cases) {
    Type(2, c.row, c.typed);
    EXPECT_EQ(Row(c.row)[2], c.shown) << c.typed;
    // Thirty-five characters cover the nine entries of offsets 0 to 8.
    EXPECT_EQ(module.PrmData.Text().substr(0, 35), c.bytes) << c.typed;
  }
  // "three hundred" is 01 2C, "middle" 23 28, "minus two hundred" FF 38.
  const struct {
    int row, index;
    const char* shown;
  } choices[] = {{5, 2, "three hundred"}, {6, 1, "middle"}, {7, 1, "minus two hundred"}};
  for (const auto& c : choices) {
    DoubleClick(c.row);
    Choose(c.index);
    EXPECT_EQ(Row(c.row)[2], c.shown);
  }
  // Offsets 9 to 14 now hold the three chosen names' values, and the last two bytes are unchanged.
  EXPECT_EQ(module.PrmData.Text(), "$9C,$FF,$9C,$7F,$FF,$FF,$F0,$BD,$C0,$01,$2C,$23,$28,$FF,$38,$FF,$80");
  EXPECT_EQ(module.PrmDataLen, 17);
  EXPECT_TRUE(messages_.empty());
  // Shown again, every row reads what the bytes now hold.
  PendingKey = 27;
  Pass();
  Open("PARAMMODULE");
  EXPECT_EQ(Row(5)[2], "three hundred");
  EXPECT_EQ(Row(6)[2], "middle");
  EXPECT_EQ(Row(7)[2], "minus two hundred");
  EXPECT_EQ(Row(4)[2], "-1000000");
}

// Types with no value of this system's (an octet string, a float) take none,
// typed or chosen: the cell keeps showing what the bytes hold.
TEST_F(StationScreens, ATypeWithoutAValueTakesNoneAndShowsWhatTheBytesHold) {
  WriteWholeFile(dir_ / "ODD.GSD",
                 "PrmText = 1\r\nText(0) = \"zero\"\r\nText(7) = \"seven\"\r\nEndPrmText\r\n"
                 "ExtUserPrmData = 1 \"Odd\"\r\nOctetString 0 0-255\r\nPrm_Text_Ref = 1\r\nEndExtUserPrmData\r\n"
                 "ExtUserPrmData = 2 \"Raw\"\r\nFloat32 0 0-10\r\nEndExtUserPrmData\r\n"
                 "Ext_User_Prm_Data_Ref(0) = 1\r\nExt_User_Prm_Data_Ref(1) = 2\r\n");
  SlaveConfTable[1].GsdName.SetText(dir_ / "ODD.GSD");
  // Offset 1 holds 5, while the Float32 row is expected to show "0".
  SlaveConfTable[1].PrmData.SetText("$00,$05");
  SlaveConfTable[1].PrmDataLen = 2;
  Open("PARAMTETE");
  EXPECT_EQ(Row(1), (std::vector<std::string>{"0", "Odd", "zero"}));
  EXPECT_EQ(Row(2), (std::vector<std::string>{"1", "Raw", "0"}));
  DoubleClick(1);
  // Index 1 is "seven"; the cell still shows "zero" and no byte changes.
  Choose(1);
  EXPECT_EQ(Row(1)[2], "zero");
  Type(2, 2, "9");
  EXPECT_EQ(Row(2)[2], "0");
  EXPECT_EQ(SlaveConfTable[1].PrmData.Text(), "$00,$05");
}

TEST_F(StationScreens, ShowingAgainReadsTheFileAndTheRecordAnew) {
  Open("PARAMTETE");
  // The file is replaced while the screen is open; only the next showing is expected to read it.
  WriteWholeFile(dir_ / "KP10.GSD",
                 "ExtUserPrmData = 7 \"Only one\"\r\nUnsigned8 0 0-9\r\nEndExtUserPrmData\r\n"
                 "Ext_User_Prm_Data_Ref(0) = 7\r\n");
  PendingKey = 27;
  Pass();
  Open("PARAMTETE");
  EXPECT_EQ(Row(1), (std::vector<std::string>{"0", "Only one", "0"}));
  // The rows of the parameters shown before are gone.
  EXPECT_EQ(GridGetRowCount(), 2);
}

TEST_F(StationScreens, MoreThanAHundredParametersShowTheFirstHundred) {
  std::string gsd = "ExtUserPrmData = 1 \"P\"\r\nUnsigned8 0 0-9\r\nEndExtUserPrmData\r\n";
  // 120 references at offsets 0 to 119, all to the same definition.
  for (int i = 0; i < 120; ++i) gsd += "Ext_User_Prm_Data_Ref(" + std::to_string(i) + ") = 1\r\n";
  WriteWholeFile(dir_ / "KP10.GSD", gsd);
  Open("PARAMTETE");
  // Header plus 100 rows, the last one for offset 99; nothing is written to the bytes, even for
  // offsets past the thirteen the head has.
  EXPECT_EQ(GridGetRowCount(), 101);
  EXPECT_EQ(Row(100)[0], "99");
  EXPECT_EQ(SlaveConfTable[1].PrmData.Text(), kStationBytes);
}

TEST_F(StationScreens, InfosTeteOpensTheIdentityScreenModally) {
  Open("PARAMTETE");
  TCustomForm* info = Form("INFOTETE");
  std::string vendor;
  // The callback gets the pass number and acts only on pass 2: it reads the vendor text on the
  // identity form and posts Escape to close it.
  ModalScript script(info, [&](int pass) {
    if (pass != 2) return;
    CurrentForm = info;
    FigSelect("Text5");
    vendor = FigGetText();
    PendingKey = 27;
  });
  TControl* button = Fig("Button2");
  button->LeftDownEdge = button->LeftUpEdge = button->MouseInside = 1;
  Pass();
  EXPECT_EQ(vendor, "Kovant");
  EXPECT_FALSE(info->Visible());
  // Two passes show the modal loop ended on the pass that posted Escape, and the parameter screen
  // stays shown afterwards.
  EXPECT_EQ(script.Passes(), 2);
  EXPECT_TRUE(form_->Visible());
}

}  // namespace
