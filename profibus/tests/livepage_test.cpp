// The live page's diagnosis grid and the live pass against the simulated bus in
// virtual time: the rows a table gives, the bytes the output cells send in
// each display format, each station's state, error count and diagnosis.
#include "profibus/screens/livepage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "objects/grid/gridapi.h"
#include "platform/system/encoding.h"
#include "platform/controls/forms.h"
#include "platform/draw/graphics.h"
#include "platform/events/messages.h"
#include "profibus/config/dpconfig.h"
#include "platform/system/messagesink.h"
#include "profibus/tests/card_fixture.h"
#include "runtime/stores/sysvars.h"

namespace {

ConfDp Station(int station, int in, int out, const std::string& cfg, bool head = true) {
  ConfDp r{};
  r.TeteDeBus = head;
  r.NumEsclave = WORD(station);
  r.Ident = 0x0A55;
  r.InputByte = WORD(in);
  r.OutputByte = WORD(out);
  r.PrmInit.SetText(cfg);
  if (head) {
    r.PrmData.SetText("0,0,0");
    r.PrmDataLen = 3;
  }
  return r;
}

// The default bus's stations as the configurator would list them.
std::vector<ConfDp> DefaultTable() {
  return {Station(2, 2, 2, "$31"), Station(3, 4, 0, "$13"), Station(3, 0, 4, "$23", false),
          Station(4, 4, 0, "$13")};
}

class LivePageTest : public MappedSimCard {
 protected:
  void SetUp() override {
    MappedSimCard::SetUp();
    kov::SetUiThread();
    kov::ResetQueueForTests();
    Application->SetTerminated(false);
    GridList().clear();
    GridDisplayEnabled = true;
    form_ = new TForm(Application);
    form_->SetBounds(0, 0, 900, 600);
    form_->Show();
    CurrentForm = form_;
    // Window8 as the main screen makes it in its first cycle.
    auto* placeholder = new TWinControl(form_);
    placeholder->SetParent(form_);
    placeholder->SetName("Window8");
    placeholder->SetBounds(0, 0, 800, 400);
    CurrentFigure = placeholder;
    SystemVars.START_SCEN = 1;
    grid_ = CustomGrid(7, 10, 0, 1);
    SystemVars.START_SCEN = 0;
    ASSERT_NE(grid_, nullptr);
    GridSetOptions(143);
    page_.SetUpDiagnosisGrid();
    // Another figure is current when the handlers run.
    auto* other = new TWinControl(form_);
    other->SetParent(form_);
    other->SetName("Button9");
    CurrentFigure = other;

    SlaveConfTable = ConfTable{};
    page_.Pressed = 1;
    old_ = kov::SetMessageSink([this](kov::MessageIcon, std::string_view, std::string_view text, std::string_view) {
      messages_.emplace_back(text);
    });
  }
  void TearDown() override {
    kov::SetMessageSink(old_);
    CurrentForm = nullptr;
    CurrentFigure = nullptr;
    while (Application->ComponentCount() > 0) delete Application->Components(Application->ComponentCount() - 1);
    GridList().clear();
    kov::ResetQueueForTests();
    MappedSimCard::TearDown();
  }

  void Table(const std::vector<ConfDp>& records) {
    SlaveConfTable = ConfTable{};
    for (size_t i = 0; i < records.size(); ++i) SlaveConfTable[int(i) + 1] = records[i];
  }
  // The live start of the main screen: the grid, the arrays, the master,
  // and the 80 ms it waits before the first pass.
  void Start(const std::vector<ConfDp>& records) {
    Table(records);
    page_.FillDiagnosisGrid();
    master_.SetStatusArray(page_.Status);
    master_.SetDiagFlagArray(page_.DiagFlags);
    master_.SetDiagRecordArray(page_.DiagRecords);
    ASSERT_TRUE(master_.OpenDpMasterEx(500000, dpsim::kSimCardAddress, kConfigRecordCount, SlaveConfTable.Records));
    card_.Clock().StepMillis(80);
  }
  // The default bus and table, and station 6 (2 bytes in and out) in rows
  // 17 to 20, with these lines added to its description.
  void StartWithSixth(const std::string& lines) {
    Slaves(std::string(dpsim::DefaultBusText()) + "\nstation 6\nident 0x0A55\ncfg 0x31\nprmlen 3\n" + lines);
    std::vector<ConfDp> table = DefaultTable();
    table.push_back(Station(6, 2, 2, "$31"));
    Start(table);
  }
  std::string CellAt(int col, int row) { return WideToAnsi(grid_->GetCell(col, row)); }
  void Type(int row, const std::string& text) { grid_->SetCell(2, row, AnsiToWide(text)); }
  // Column c of rows first..last.
  std::vector<std::string> Column(int c, int first, int last) {
    std::vector<std::string> v;
    for (int r = first; r <= last; ++r) v.push_back(CellAt(c, r));
    return v;
  }
  std::string Outputs(int station) { return dpsim::Hex(card_.Bus().Slave(station)->Outputs()); }
  size_t ExchangesWith(int station) {
    size_t n = 0;
    for (const dpsim::BusFrame& f : card_.Bus().Log())
      if (f.origin == dpsim::BusFrame::kMaster && f.bytes.size() > 6 && f.bytes[0] == 0x68 && f.bytes[4] == station)
        ++n;
    return n;
  }

  // A page of the test's own: nothing of it outlives the test.
  dpconf::LivePage page_;
  std::unique_ptr<DpMaster> held_ = std::make_unique<DpMaster>();
  DpMaster& master_ = *held_;
  TForm* form_ = nullptr;
  TZkGrid* grid_ = nullptr;
  kov::MessageSink old_;
  std::vector<std::string> messages_;
};

using Strings = std::vector<std::string>;

TEST_F(LivePageTest, BitStringsBothWays) {
  EXPECT_EQ(dpconf::ByteToBitString(5), " 00000101");
  EXPECT_EQ(dpconf::ByteToBitString(0xFF), " 11111111");
  const struct {
    const char* text;
    uint8_t value;
  } cases[] = {
      {"", 0},           {" \t ", 0},      {"101", 5},          {"1 0000 0001", 1}, {" 00011010", 0x1A},
      {"\t11111111\t", 0xFF}, {"1x1", 5},  {"111111111", 0xFF}, {"2", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(dpconf::BitStringToByte(c.text), c.value) << c.text;
}

TEST_F(LivePageTest, TheGridHasARowPerByteOfEveryStation) {
  Table({Station(5, 2, 1, "$31"), Station(5, 1, 0, "$10", false), Station(7, 0, 1, "$20")});
  page_.FillDiagnosisGrid();
  EXPECT_EQ(CurrentGrid(), grid_);
  EXPECT_EQ(CellAt(2, 0), "Bytes en Emission et R\xE9" "ception");
  EXPECT_EQ(grid_->ColWidth(6), 200);
  EXPECT_EQ(Column(0, 1, 6), (Strings{"5", "5", "5", "5", "7", ""}));
  EXPECT_EQ(Column(1, 1, 5), (Strings{"Input", "Input", "Output", "Input", "Output"}));
  EXPECT_EQ(Column(2, 1, 5), (Strings{"", "", "0", "", "0"}));
  // Silver marks where a station's rows begin.
  const TColor expected[] = {clSilver, clWhite, clWhite, clWhite, clSilver, clWhite};
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(GridGetCellColour(0, r), expected[r - 1]) << r;
  EXPECT_EQ(page_.NextDiagRow, 6);
  EXPECT_EQ(page_.DiagRowCount, 10);
  EXPECT_FALSE(GridCellChange()) << "filling is no edit";
  EXPECT_TRUE(messages_.empty());
}

// A station's output record may stand below another station's (a loaded
// record of both directions gives its outputs to the next free row): its
// rows still stand together, in the order of its records.
TEST_F(LivePageTest, AStationsRowsStandTogether) {
  Table({Station(5, 2, 0, "$31"), Station(7, 1, 0, "$10"), Station(5, 0, 1, "", false)});
  page_.FillDiagnosisGrid();
  EXPECT_EQ(Column(0, 1, 5), (Strings{"5", "5", "5", "7", ""}));
  EXPECT_EQ(Column(1, 1, 4), (Strings{"Input", "Input", "Output", "Input"}));
}

TEST_F(LivePageTest, AStationWithTwoInputsAndOneOutputFillsThreeRows) {
  Table({Station(9, 2, 1, "$10,$20")});
  page_.FillDiagnosisGrid();
  EXPECT_EQ(Column(1, 1, 4), (Strings{"Input", "Input", "Output", ""}));
  EXPECT_EQ(CellAt(2, 3), "0");
}

TEST_F(LivePageTest, LongTablesGrowTheRowsAndStopAtTheLiveArrays) {
  std::vector<ConfDp> table;
  for (int st = 10; st <= 18; ++st) table.push_back(Station(st, 244, 0, "$10"));
  Table(table);
  page_.FillDiagnosisGrid();
  // 8 x 244 = 1952 input bytes fit; station 18 would pass 2000.
  EXPECT_EQ(page_.NextDiagRow, 1953);
  EXPECT_EQ(page_.DiagRowCount, 1953);
  EXPECT_EQ(grid_->RowCount(), 1954);
  EXPECT_EQ(CellAt(0, 1952), "17");
  EXPECT_EQ(CellAt(0, 1953), "");
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(LivePageTest, APassExchangesEveryStationAndShowsItsInputs) {
  Slaves(dpsim::DefaultBusText());
  Start(DefaultTable());
  // Rows: station 2 (2 in, 2 out), 3 (4 in, 4 out), 4 (4 in).
  ASSERT_EQ(Column(0, 1, 15), (Strings{"2", "2", "2", "2", "3", "3", "3", "3", "3", "3", "3", "3", "4", "4", "4"}));
  Type(3, "7");
  Type(4, "200");
  Type(9, "1");
  page_.ExchangeAllSlaves(master_);
  EXPECT_EQ(page_.CycleCount, 1);
  EXPECT_EQ(CurrentGrid(), grid_);
  EXPECT_EQ(Outputs(2), "07 C8");
  EXPECT_EQ(Outputs(3), "01 00 00 00");
  EXPECT_EQ(Column(3, 1, 16), (Strings{"", "", "", "Ok", "", "", "", "", "", "", "", "Ok", "", "", "", "Ok"}));
  EXPECT_EQ(Column(2, 1, 2), (Strings{"7", "200"})) << "station 2 copies its outputs";
  EXPECT_EQ(Column(2, 5, 8), (Strings{"254", "255", "255", "255"})) << "station 3 inverts them";
  EXPECT_EQ(Column(4, 1, 16), Strings(16, ""));
  EXPECT_EQ(Column(5, 4, 4), Strings{""});

  // The next pass sends what the cells hold then.
  Type(3, "0x10");
  page_.ExchangeAllSlaves(master_);
  EXPECT_EQ(Outputs(2), "10 C8");
  EXPECT_EQ(CellAt(2, 1), "16");
}

TEST_F(LivePageTest, OutputCellsAreReadInTheChosenFormat) {
  Slaves(dpsim::DefaultBusText());
  Start(DefaultTable());
  page_.DisplayFormat = {0, 0, 1};
  page_.ExchangeAllSlaves(master_);  // the switch rewrites the "0" cells
  EXPECT_EQ(CellAt(2, 3), "00");
  Type(3, "1A");
  Type(4, "$1A");
  Type(9, " 1a ");
  Type(10, "\t$ff\t");
  Type(11, "zz");
  page_.ExchangeAllSlaves(master_);
  EXPECT_EQ(Outputs(2), "1A 1A");
  EXPECT_EQ(Outputs(3), "1A FF 00 00");
  EXPECT_EQ(Column(2, 1, 2), (Strings{"1A", "1A"}));
  EXPECT_EQ(CellAt(2, 5), "E5");

  page_.DisplayFormat = {1, 0, 0};
  page_.ExchangeAllSlaves(master_);
  EXPECT_EQ(Column(2, 3, 4), (Strings{" 00011010", " 00011010"}));
  Type(3, "1 0000 0001");
  Type(4, "10");
  page_.ExchangeAllSlaves(master_);
  EXPECT_EQ(Outputs(2), "01 02");
  EXPECT_EQ(Column(2, 1, 2), (Strings{" 00000001", " 00000010"}));
}

TEST_F(LivePageTest, AFormatSwitchRewritesOutputsAtOnceAndInputsAtTheEnd) {
  Slaves(dpsim::DefaultBusText());
  Start(DefaultTable());
  Type(3, "26");
  page_.ExchangeAllSlaves(master_);
  EXPECT_EQ(Outputs(2), "1A 00");
  // Read as hexadecimal as it stands, "26" would send 0x26: the switch
  // writes the bytes in the new format before any cell is read.
  page_.DisplayFormat = {0, 0, 1};
  page_.ExchangeAllSlaves(master_);
  EXPECT_EQ(Outputs(2), "1A 00");
  EXPECT_EQ(Column(2, 1, 4), (Strings{"1A", "00", "1A", "00"}));

  // With the live switch off no station is exchanged, yet the inputs are
  // written again in the new format at the end of the pass.
  page_.Pressed = 0;
  page_.DisplayFormat = {0, 1, 0};
  const size_t frames = Frames();
  page_.ExchangeAllSlaves(master_);
  EXPECT_EQ(Frames(), frames);
  EXPECT_EQ(Column(2, 1, 4), (Strings{"26", "0", "26", "0"}));
  EXPECT_EQ(CellAt(2, 5), "255");
}

TEST_F(LivePageTest, ASilentStationShowsErrorAndCountsOnePerPass) {
  StartWithSixth("silent\n");
  for (int pass = 1; pass <= 3; ++pass) {
    page_.ExchangeAllSlaves(master_);
    EXPECT_EQ(CellAt(3, 20), "Error") << pass;
    EXPECT_EQ(CellAt(4, 20), std::to_string(pass));
    EXPECT_EQ(CellAt(3, 16), "Ok") << "the others go on";
  }
  EXPECT_EQ(Column(0, 17, 20), Strings(4, "6"));
  EXPECT_EQ(Column(2, 17, 18), (Strings{"0", "0"})) << "no inputs from it";
  // Past the master's 2.5 s it is started again, fails, and the pass still ends.
  card_.Clock().StepMillis(3000);
  page_.ExchangeAllSlaves(master_);
  EXPECT_EQ(CellAt(4, 20), "4");
}

TEST_F(LivePageTest, AStationWithADiagnosisShowsDefautAndItsBytes) {
  Slaves(dpsim::DefaultBusText());
  Start(DefaultTable());
  page_.ExchangeAllSlaves(master_);
  EXPECT_EQ(CellAt(5, 12), "");
  card_.Bus().Slave(3)->SetDiagnosis({0x43, 0x01});
  page_.ExchangeAllSlaves(master_);
  EXPECT_EQ(CellAt(3, 12), "Ok");
  EXPECT_EQ(CellAt(5, 12), "DEFAUT");
  EXPECT_EQ(CellAt(6, 12), "$55,$0A,$03,$43,$01");
  EXPECT_EQ(CellAt(5, 4), "") << "station 2 has none";
  card_.Bus().Slave(3)->SetDiagnosis({});
  page_.ExchangeAllSlaves(master_);
  page_.ExchangeAllSlaves(master_);
  EXPECT_EQ(CellAt(5, 12), "");
  EXPECT_EQ(CellAt(6, 12), "");
}

// An input-only station that raises a diagnosis while running (rows 13 to
// 16): shown with its bytes on every pass, and again after a new start.
TEST_F(LivePageTest, AnInputStationsDiagnosisStaysShownAcrossPassesAndStarts) {
  Slaves(std::string(dpsim::DefaultBusText()) + "\nrundiag 0x03 0x81 0x00\n");
  for (int start = 1; start <= 2; ++start) {
    Start(DefaultTable());
    page_.ExchangeAllSlaves(master_);
    for (int pass = 1; pass <= 3; ++pass) {
      page_.ExchangeAllSlaves(master_);
      EXPECT_EQ(CellAt(3, 16), "Ok") << start << " " << pass;
      EXPECT_EQ(CellAt(5, 16), "DEFAUT") << start << " " << pass;
      EXPECT_EQ(CellAt(6, 16), "$55,$0A,$04,$03,$81,$00") << start << " " << pass;
      EXPECT_NE(CellAt(2, 13), "0") << "the counter's inputs arrive";
    }
    master_.CloseDpMaster();
  }
}

// A station whose answers all fail their check byte gives no answer: a
// pass tries it at most ten times, and once the master's retry limit drops
// it, it is shown not exchanging while the others go on.
TEST_F(LivePageTest, AStationThatNeverAnswersSoundlyIsShownNotExchanging) {
  // Its start-up takes 7 frames; every answer after them is broken.
  StartWithSixth("badfcs after 7 frames\n");
  ASSERT_EQ(page_.Status[6], 1);
  card_.Bus().ClearLog();
  page_.ExchangeAllSlaves(master_);
  EXPECT_EQ(ExchangesWith(6), 7u) << "the seventh failure in a row drops it";
  EXPECT_EQ(page_.Status[6], 0);
  EXPECT_EQ(CellAt(3, 20), "Error");
  EXPECT_EQ(CellAt(3, 16), "Ok");
  card_.Bus().ClearLog();
  page_.ExchangeAllSlaves(master_);
  EXPECT_EQ(ExchangesWith(6), 0u) << "dropped: left alone until its restart";
  EXPECT_EQ(CellAt(3, 20), "Error");
}

TEST_F(LivePageTest, AnUnmappedCardIsNeverTouched) {
  Slaves(dpsim::DefaultBusText());
  Start(DefaultTable());
  cardio::ResetCardUnit();
  card_.Bus().ClearLog();
  page_.ExchangeAllSlaves(master_);
  EXPECT_EQ(Frames(), 0u);
  EXPECT_EQ(Column(3, 4, 4), Strings{"Error"});
}

// A station whose only module has no data (an interface module, identifier
// 0x00) is started like the others and shown on one row with its state; one
// that does not answer shows its errors there.
TEST_F(LivePageTest, AStationWithoutDataShowsItsStateOnARowOfItsOwn) {
  Slaves(std::string(dpsim::DefaultBusText()) + "\nstation 8\nident 0x0A55\ncfg 0x00\nprmlen 3\n");
  std::vector<ConfDp> table = DefaultTable();
  table.push_back(Station(8, 0, 0, ""));
  table.push_back(Station(8, 0, 0, "$00", false));
  table.push_back(Station(9, 0, 0, ""));
  table.push_back(Station(9, 0, 0, "$00", false));
  Start(table);
  EXPECT_EQ(Column(0, 17, 19), (Strings{"8", "9", ""}));
  EXPECT_EQ(Column(1, 17, 18), (Strings{"None", "None"}));
  EXPECT_EQ(Column(2, 17, 18), (Strings{"", ""}));
  EXPECT_EQ(GridGetCellColour(0, 17), clSilver);
  EXPECT_EQ(GridGetCellColour(0, 18), clSilver);
  for (int pass = 1; pass <= 2; ++pass) {
    page_.ExchangeAllSlaves(master_);
    EXPECT_EQ(CellAt(3, 17), "Ok") << pass;
    EXPECT_EQ(CellAt(4, 17), "") << pass;
    EXPECT_EQ(CellAt(3, 18), "Error") << pass;
    EXPECT_EQ(CellAt(4, 18), std::to_string(pass));
    EXPECT_EQ(CellAt(3, 16), "Ok") << "the stations with data go on";
  }
}

}  // namespace
