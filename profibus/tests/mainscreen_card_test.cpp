// The main screen's card page and live page, driven headless on the
// simulated card with the default bus in virtual time: the card address at
// start, the card test, the bus scan, the speed choice, the live exchange
// toggled by F1, and the refusal of an address that is not the card's.
#include "profibus/screens/mainscreencard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler/parser/scriptcompiler.h"
#include "objects/grid/gridapi.h"
#include "objects/radios/radioobjects.h"
#include "platform/controls/dialogs.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/events/messages.h"
#include "platform/system/registry.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/tests/support/temp_registry.h"
#include "profibus/bus/card.h"
#include "profibus/screens/configgrid.h"
#include "profibus/config/dpconfig.h"
#include "profibus/bus/dpmaster.h"
#include "profibus/config/exchangescript.h"
#include "profibus/screens/configsteps.h"
#include "profibus/screens/livepage.h"
#include "platform/system/messagesink.h"
#include "profibus/config/projectfolder.h"
#include "profibus/screens/screenunits.h"
#include "profibus/sim/simcard.h"
#include "profibus/tests/screen_fixture.h"
#include "runtime/api/figureapi.h"
#include "runtime/figures/figures.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/loader/screenevents.h"
#include "runtime/stores/sysvars.h"

namespace {

using Strings = std::vector<std::string>;

constexpr const char* kCardKey = "\\SOFTWARE\\Kovant\\DPM510";
constexpr const char* kSimAddressText = "F0DB0000";
constexpr const char* kSimAddressDecimal = "4040884224";
const std::string kCardFault = "D\xE9" "faut Carte";

ConfDp Station(int station, int in, int out, bool head = true) {
  ConfDp r{};
  r.TeteDeBus = head;
  r.NumEsclave = WORD(station);
  r.Ident = 0x0A55;
  r.MinSInterval = 1;
  r.InputByte = WORD(in);
  r.OutputByte = WORD(out);
  r.PrmInit.SetText(in && out ? "$31" : in ? "$13" : "$23");
  if (head) {
    r.PrmData.SetText("0,0,0");
    r.PrmDataLen = 3;
  }
  return r;
}

class MainScreenCard : public ConfiguratorScreenFixture {
 protected:
  void SetUp() override {
    ConfiguratorScreenFixture::SetUp();
    setenv("KOV_CARD", "sim", 1);
    unsetenv("KOV_SYSFS_PCI");
    std::string error;
    ASSERT_TRUE(card_.Bus().LoadSlaves(dpsim::DefaultBusText(), error)) << error;
    dpsim::InstallSimCard(&card_);
    OpenCardDriver();
    cardio::ResetCardUnit();
    // Card, master and screen cycle all run on the card's virtual time.
    SetClock(&card_.Clock());
    // A wait for input lets the virtual time pass instead.
    ScreenApiSeams().WaitForInput = [this](DWORD ms) { card_.Clock().StepMillis(ms); };
    ProjectFolder = dir_.path();
    SlaveConfTable = ConfTable{};
    ConfigName = "DPCONF";
    ConfigModified = 0;
    DpSpeed = 1500000;
    CardAddress = 0;
    SpeedRefreshPending = false;
    dpconf::CardStatusText.clear();
    dpconf::TheLivePage().Running = 0;
    dpconf::TheLivePage().Pressed = 0;
    dpconf::TheLivePage().DisplayFormat = dpconf::TheLivePage().SeenDisplayFormat = dpconf::LiveDisplayFormat{};
    EndProgram = [](int) {};
    oldSink_ = kov::SetMessageSink(
        [this](kov::MessageIcon, std::string_view, std::string_view text, std::string_view) {
          messages_.emplace_back(text);
        });
  }
  void TearDown() override {
    kov::SetMessageSink(oldSink_);
    SetConfigScreen(nullptr);
    main_.reset();
    cardio::SetCardWaitHook(nullptr);
    cardio::ResetCardUnit();
    dpsim::InstallSimCard(nullptr);
    ProjectFolder.clear();
    ResetScreenWindowState();
    ConfiguratorScreenFixture::TearDown();
    SetClock(&clock);
  }

  // The real-card backend on a machine that holds no card.
  void UseMachineWithoutCard() {
    setenv("KOV_CARD", "pci", 1);
    setenv("KOV_SYSFS_PCI", (dir_ / "no-pci").c_str(), 1);
    OpenCardDriver();
  }
  void Registry(const char* name, const std::string& value) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kCardKey, true));
    reg.WriteString(name, value);
  }
  std::string RegistryValue(const char* name) {
    TRegistry reg;
    if (!reg.OpenKey(kCardKey, false) || !reg.ValueExists(name)) return "(none)";
    return reg.ReadString(name);
  }
  void Start() {
    main_ = std::make_unique<ScreenUnit>();
    const ConfiguratorScreen& s = ConfiguratorScreens()[0];
    ASSERT_TRUE(main_->Start(s.Name, s.Bindings, s.OwnStart));
    DisplayScreen("DPCONF");
  }
  TControl* Fig(const char* name) { return FindFigureByName(main_->Form, name); }
  void Select(const char* name) {
    CurrentForm = main_->Form;
    ASSERT_TRUE(FigSelect(name)) << name;
  }
  std::string Text(const char* name) {
    Select(name);
    return FigGetText();
  }
  Strings Lines(const char* name) {
    Select(name);
    Strings lines;
    for (int i = 0, n = figapi::GetCount(); i < n; ++i) lines.push_back(FigGetString(i));
    return lines;
  }
  // The button handlers of the card page also run on the 500 ms beat.
  void Pass() {
    card_.Clock().StepMillis(500);
    RunScreensCycle();
  }
  void Click(const char* name) {
    TControl* f = Fig(name);
    f->LeftDownEdge = f->LeftUpEdge = f->MouseInside = 1;
    Pass();
  }
  // An address that the list of Combo6 would not offer.
  void ChooseAddress(const std::string& text) {
    Select("Combo6");
    FigAddString(text);
    figapi::SetSelIndex(figapi::GetCount() - 1);
  }
  size_t MasterFrames() {
    size_t n = 0;
    for (const dpsim::BusFrame& f : card_.Bus().Log()) n += f.origin == dpsim::BusFrame::kMaster;
    return n;
  }
  size_t ProbesOf(int station) {
    size_t n = 0;
    for (const dpsim::BusFrame& f : card_.Bus().Log())
      if (f.origin == dpsim::BusFrame::kMaster && f.bytes.size() == 6 && f.bytes[0] == 0x10 &&
          f.bytes[1] == station && f.bytes[3] == 0x49)
        ++n;
    return n;
  }
  int32_t FillOf(const char* name) {
    Select(name);
    return figapi::GetFillColor();
  }

  TempRegistry registry_;
  TempDir dir_;
  dpsim::SimCard card_{1000000000};
  std::unique_ptr<ScreenUnit> main_;
  kov::MessageSink oldSink_;
  Strings messages_;
};

TEST_F(MainScreenCard, WithoutACardTheAddressOfTheRegistryIsDroppedAndTheCardIsRefused) {
  UseMachineWithoutCard();
  Registry("Adresse", kSimAddressDecimal);
  Start();
  EXPECT_EQ(CardAddress, 0u);
  EXPECT_EQ(Lines("Combo6"), Strings{});
  EXPECT_EQ(Text("Text23"), "$0000");

  Click("Button3");
  EXPECT_EQ(Text("Text18"), kCardFault);
  // The scan says it where its list shows, beside its button.
  Click("Button4");
  EXPECT_EQ(Text("Text18"), kCardFault);
  EXPECT_EQ(Lines("ListBox4"), Strings{kCardFault});
  EXPECT_FALSE(CardMapped());
  EXPECT_EQ(RegistryValue("Adresse"), kSimAddressDecimal) << "nothing saved";
  EXPECT_EQ(WaitCursorOn, 0);
}

TEST_F(MainScreenCard, TheSimulatedCardIsShownAndPassesTheCardTest) {
  Registry("Adresse", "12345");
  Registry("Speed", "187500");
  Start();
  EXPECT_EQ(CardAddress, dpsim::kSimCardAddress);
  EXPECT_EQ(Lines("Combo6"), Strings{kSimAddressText});
  EXPECT_EQ(Text("Combo6"), kSimAddressText);
  // The address display stays hidden; the figure beside it stays shown.
  EXPECT_EQ(Text("Text23"), std::string("$") + kSimAddressText);
  EXPECT_FALSE(Fig("Shade6")->Visible());
  EXPECT_FALSE(Fig("Text23")->Visible());
  EXPECT_TRUE(Fig("Text16")->Visible());
  EXPECT_EQ(Text("Text18"), "");
  EXPECT_FALSE(CardMapped());

  card_.Uart().Write8(kCardModemControl, 0x10);  // left in loopback by someone
  Click("Button3");
  EXPECT_EQ(Text("Text18"), "Carte OK");
  EXPECT_TRUE(CardMapped());
  EXPECT_EQ(card_.Uart().Divisor16(), 41u * 16 + 11) << "the line runs at the chosen speed";
  EXPECT_FALSE(card_.Uart().Loopback());
  EXPECT_EQ(Text("Button3"), "Test Carte");
  EXPECT_EQ(FillOf("Button3"), int32_t(clSilver));
  EXPECT_EQ(RegistryValue("Adresse"), kSimAddressDecimal);
  EXPECT_EQ(RegistryValue("Speed"), "187500");
  EXPECT_EQ(MasterFrames(), 0u) << "the test sends no telegram";
}

TEST_F(MainScreenCard, ScanListsEachAnsweringStationOnceAndProbesTheOthersFiveTimes) {
  Start();
  card_.Uart().Write8(kCardModemControl, 0x10);
  Click("Button4");
  EXPECT_EQ(Lines("ListBox4"), (Strings{"D\xE9" "but Scan", "2", "3", "4"}));
  EXPECT_EQ(Text("Text18"), "Carte OK");
  for (int station : {2, 3, 4}) EXPECT_EQ(ProbesOf(station), 1u) << station;
  for (int station : {5, 100, 126}) EXPECT_EQ(ProbesOf(station), 5u) << station;
  EXPECT_EQ(ProbesOf(127), 0u);
  Select("Value3");
  EXPECT_EQ(FigGetValue(), 126);
  EXPECT_EQ(Text("Button4"), "Scan DP");
  EXPECT_EQ(FillOf("Button4"), int32_t(clSilver));
  EXPECT_EQ(WaitCursorOn, 0);
  EXPECT_FALSE(card_.Uart().Loopback());
  EXPECT_EQ(RegistryValue("Adresse"), kSimAddressDecimal);

  // A second scan starts the list again.
  Click("Button4");
  EXPECT_EQ(Lines("ListBox4"), (Strings{"D\xE9" "but Scan", "2", "3", "4"}));
}

TEST_F(MainScreenCard, AnAddressThatIsNotTheCardsIsRefusedAndNothingReachesTheCard) {
  Start();
  card_.Uart().Write8(kCardModemControl, 0x10);
  const uint32_t divisor = card_.Uart().Divisor16();
  for (const char* typed : {"12345678", "F0DB0010", " "}) {
    SCOPED_TRACE(typed);
    ChooseAddress(typed);
    Click("Button3");
    EXPECT_EQ(Text("Text18"), kCardFault);
    dpconf::CardStatusText.clear();
    Click("Button4");
    EXPECT_EQ(Text("Text18"), kCardFault);
    EXPECT_FALSE(CardMapped());
  }
  EXPECT_EQ(MasterFrames(), 0u);
  EXPECT_TRUE(card_.Uart().Loopback());
  EXPECT_EQ(card_.Uart().Divisor16(), divisor);
  EXPECT_EQ(RegistryValue("Adresse"), "(none)");
  EXPECT_EQ(Lines("ListBox4"), Strings{kCardFault});

  // Blanks and tabs around the address do not count, nor does the letter
  // case. Once the card is mapped, another address still maps nothing and
  // the card's address stays the one saved.
  ChooseAddress(" \tf0db0000 ");
  Click("Button3");
  ASSERT_EQ(Text("Text18"), "Carte OK");
  card_.Uart().Write8(kCardModemControl, 0x10);
  ChooseAddress("12345678");
  Click("Button4");
  EXPECT_EQ(Text("Text18"), kCardFault);
  EXPECT_EQ(MasterFrames(), 0u);
  EXPECT_TRUE(card_.Uart().Loopback());
  EXPECT_EQ(CardAddress, dpsim::kSimCardAddress);
  EXPECT_EQ(RegistryValue("Adresse"), kSimAddressDecimal);
}

TEST_F(MainScreenCard, TheSpeedChoiceFollowsDpSpeedAndMarksAChangedText) {
  Registry("Speed", "500000");
  Start();
  EXPECT_EQ(Lines("Combo5"), (Strings{"45450 Bauds", "93750 Bauds", "187500 Bauds", "500 Kbauds", "1,5 Mbits",
                                      "3 Mbits"}));
  EXPECT_EQ(Text("Combo5"), "500 Kbauds");
  EXPECT_EQ(ConfigModified, 0);

  const struct {
    const char* how;
    std::function<void()> act;
    const char* shown;
    int32_t speed;
    bool modified;
  } steps[] = {
      {"chosen", [&] {
         Select("Combo5");
         figapi::SetSelIndex(5);
       }, "3 Mbits", 3000000, true},
      {"nothing changed", [] {}, "3 Mbits", 3000000, false},
      {"a text outside the six",
       [&] {
         Select("Combo5");
         CurrentFigure->SetText(u"12 Mbits");
       }, "12 Mbits", 3000000, true},
      {"a loaded speed outside the six",
       [] {
         DpSpeed = 19200;
         SpeedRefreshPending = true;
       },
       "", 19200, false},
      {"a loaded speed of the six",
       [] {
         DpSpeed = 93750;
         SpeedRefreshPending = true;
       },
       "93750 Bauds", 93750, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.how);
    ConfigModified = 0;
    s.act();
    Pass();
    EXPECT_EQ(Text("Combo5"), s.shown);
    EXPECT_EQ(DpSpeed, s.speed);
    EXPECT_EQ(ConfigModified != 0, s.modified);
    EXPECT_FALSE(SpeedRefreshPending);
  }
}

// The live page on a table of the default bus's stations, with the
// global-variables unit the exchange script needs.
class LivePage : public MainScreenCard {
 protected:
  void SetUp() override {
    MainScreenCard::SetUp();
    WriteWholeFile(dir_ / "MVarglob.pas",
                   "Unit MVarglob; Interface Var ApSlaves : Array [0..128] Of Boolean;"
                   " ApDiag : Array [0..128] Of Boolean; Implementation End.");
    CompileOutput out;
    ASSERT_TRUE(CompileSource(dir_ / "MVarglob.pas", ScriptRegistrars(), out)) << out.errors.Text();
    const ConfDp table[] = {Station(2, 2, 2), Station(3, 4, 0), Station(3, 0, 4, false), Station(4, 4, 0)};
    for (int i = 0; i < 4; ++i) SlaveConfTable[i + 1] = table[i];
    // The main screen starts with the configuration of its file.
    ASSERT_TRUE(SaveDpConfigFile());
    SlaveConfTable = ConfTable{};
    TakeDialogLog();
  }
  void PressF1() {
    main_->Form->Perform(WM_KEYDOWN, VK_F1, 0);
    Pass();
  }
  std::string Cell(int col, int row) {
    Select("Window8");
    return WideToAnsi(GridGetCellText(col, row));
  }
  long double Value(const char* name) {
    Select(name);
    return FigGetValue();
  }
};

TEST_F(LivePage, TheDiagnosisGridAndDecimalDisplayAreSetUpAtStart) {
  Start();
  Select("Window8");
  TZkGrid* grid = CurrentGrid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->ColCount(), 7);
  EXPECT_EQ(grid->RowCount(), 10);
  EXPECT_EQ(grid->FixedCols(), 0);
  EXPECT_EQ(grid->FixedRows(), 1);
  EXPECT_EQ(grid->Options, 143u);
  EXPECT_EQ(Cell(0, 0), "Equipement");
  EXPECT_EQ(dpconf::TheLivePage().DisplayFormat.Decimal, 1);
  EXPECT_EQ(dpconf::TheLivePage().DisplayFormat.Hex, 0);

  Select("Switch5");
  dynamic_cast<RadioB*>(FigGetObject().object)->SetState(true);
  Pass();
  EXPECT_EQ(dpconf::TheLivePage().DisplayFormat.Hex, 1);
  EXPECT_EQ(dpconf::TheLivePage().DisplayFormat.Decimal, 0);
  EXPECT_EQ(dpconf::TheLivePage().DisplayFormat.Binary, 0);
}

TEST_F(LivePage, F1StartsTheLiveExchangeAndStopsIt) {
  Start();
  PressF1();
  EXPECT_EQ(dpconf::TheLivePage().Pressed, 1);
  EXPECT_EQ(dpconf::TheLivePage().Running, 1);
  EXPECT_TRUE(Fig("Button9")->Pressed);
  // Saved and built without a message.
  EXPECT_TRUE(FileExists(dir_ / "DPCONF.DP"));
  EXPECT_TRUE(FileExists(dir_ / "PCKOVDP.QPU"));
  EXPECT_EQ(TakeDialogLog(), Strings{});
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(LiveMaster().StatusArray, dpconf::TheLivePage().Status);
  EXPECT_EQ(LiveMaster().DiagRecordArray, dpconf::TheLivePage().DiagRecords);

  // Station 2 sends back what it gets: its output rows 3 and 4 come back
  // in its input rows 1 and 2.
  Select("Window8");
  GridSetCellText(2, 3, u"17");
  GridSetCellText(2, 4, u"34");
  Pass();
  Pass();
  EXPECT_EQ(dpconf::TheLivePage().CycleCount, 3);
  EXPECT_EQ(Value("Value1"), 3);
  EXPECT_EQ(Value("Value2"), LiveMaster().LineResetCount);
  // The last row of each station: 4 (station 2), 12 (station 3), 16 (station 4).
  for (int row : {4, 12, 16}) EXPECT_EQ(Cell(3, row), "Ok") << row;
  EXPECT_EQ(Cell(2, 1), "17");
  EXPECT_EQ(Cell(2, 2), "34");

  PressF1();
  EXPECT_EQ(dpconf::TheLivePage().Pressed, 0);
  EXPECT_EQ(dpconf::TheLivePage().Running, 0);
  EXPECT_EQ(LiveMaster().Settings.ConfigLoaded, 0);
  const size_t frames = MasterFrames();
  Pass();
  EXPECT_EQ(MasterFrames(), frames) << "stopped: no more exchanges";
  EXPECT_EQ(dpconf::TheLivePage().CycleCount, 3);

  // The next press starts again from a fresh count.
  PressF1();
  EXPECT_EQ(dpconf::TheLivePage().Running, 1);
  EXPECT_EQ(dpconf::TheLivePage().CycleCount, 1);
  PressF1();
}

// Another process that maps the card, as a second program would; it holds
// the card until it is killed.
class CardHolder {
 public:
  CardHolder() {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      cardio::ResetCardUnit();  // a program of its own: what this one holds is not its
      const char held = MapCard(dpsim::kSimCardAddress) ? 'y' : 'n';
      if (write(ready[1], &held, 1) == 1 && held == 'y') pause();
      _exit(0);
    }
    close(ready[1]);
    char held = 'n';
    held_ = pid_ > 0 && read(ready[0], &held, 1) == 1 && held == 'y';
    close(ready[0]);
  }
  ~CardHolder() { End(); }
  bool Held() const { return held_; }
  pid_t Pid() const { return pid_; }
  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// The card test, the scan and the live exchange hold the card only while
// they run; while another program holds it they say who, and send nothing.
TEST_F(LivePage, ACardAnotherProgramHoldsIsRefusedWithItsName) {
  Start();
  {
    CardHolder other;
    ASSERT_TRUE(other.Held());
    const std::string named = "(pid " + std::to_string(other.Pid()) + ")";
    for (const char* button : {"Button3", "Button4"}) {
      dpconf::CardStatusText.clear();
      Click(button);
      const std::string shown = Text("Text18");
      EXPECT_EQ(shown.rfind("card in use by ", 0), 0u) << button << ": " << shown;
      EXPECT_NE(shown.find(named), std::string::npos) << button << ": " << shown;
    }
    dpconf::CardStatusText.clear();
    PressF1();
    Pass();
    EXPECT_NE(Text("Text18").find(named), std::string::npos) << Text("Text18");
    EXPECT_EQ(dpconf::TheLivePage().CycleCount, 0);
    EXPECT_EQ(MasterFrames(), 0u);
    PressF1();
  }
  // The holder killed: the card is this program's again, for the live
  // exchange as long as it runs, and for the others after the card test.
  Click("Button3");
  EXPECT_EQ(Text("Text18"), "Carte OK");
  EXPECT_TRUE(CardHolder().Held()) << "the card test let the card go";
  PressF1();
  Pass();
  EXPECT_GT(dpconf::TheLivePage().CycleCount, 0);
  EXPECT_FALSE(CardHolder().Held()) << "the live exchange holds the card";
  Click("Button3");
  EXPECT_FALSE(CardHolder().Held()) << "a card test during the live exchange keeps it";
  PressF1();
  EXPECT_TRUE(CardHolder().Held()) << "the live exchange let the card go";
  // Taken once more, the card left by the killed holder is cleared away.
  Click("Button3");
  EXPECT_EQ(Text("Text18"), "Carte OK");
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> FolderFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadWholeFile(e.path().string());
  return files;
}

TEST_F(LivePage, WithoutACardTheLiveExchangeSendsNothing) {
  UseMachineWithoutCard();
  Start();
  // The project's unit was built on a machine with the card: a machine
  // without one changes none of its files.
  WriteWholeFile(dir_ / "PCKOVDP.QPU", "built with the card");
  WriteWholeFile(dir_ / "Serveur.cfg", "PCKOVDP\r\n");
  const auto before = FolderFiles(dir_.path());
  PressF1();
  Pass();
  EXPECT_EQ(FolderFiles(dir_.path()), before);
  EXPECT_EQ(dpconf::TheLivePage().Running, 1);
  EXPECT_EQ(dpconf::TheLivePage().CycleCount, 0);
  EXPECT_EQ(Text("Text18"), kCardFault);
  // The live page has no status text: the engineer is told, once a press.
  EXPECT_EQ(messages_, Strings{kCardFault});
  EXPECT_EQ(MasterFrames(), 0u);
  PressF1();
  EXPECT_EQ(dpconf::TheLivePage().Running, 0);
  EXPECT_EQ(messages_.size(), 1u);
}

}  // namespace
