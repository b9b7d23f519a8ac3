#include "profibus/config/exchangescript.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compiler/parser/scriptcompiler.h"
#include "platform/controls/dialogs.h"
#include "platform/system/files.h"
#include "objects/registration.h"
#include "platform/system/registry.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/tests/support/temp_registry.h"
#include "profibus/config/dpconfig.h"
#include "profibus/screens/configsteps.h"
#include "profibus/config/stationlimits.h"
#include "profibus/gsd/gsdreaders.h"
#include "profibus/tests/screen_fixture.h"
#include "profibus/screens/configgrid.h"
#include "profibus/screens/screenunits.h"
#include "runtime/api/figureapi.h"
#include "runtime/figures/figures.h"
#include "runtime/figures/pictures.h"
#include "runtime/stores/qpuformat.h"

namespace {

// The global-variables unit the exchange scripts of the cases use.
constexpr const char* kVariables =
    "Unit MVarglob; Interface Var ApSlaves : Array [0..128] Of Boolean; ApDiag : Array [0..128] Of Boolean;"
    " A, B, MotB : Array [0..7] Of Byte; MotA : Array [1..2] Of Integer; CmdX : Boolean; Implementation End.";

struct Row {
  int station;
  const char* stock = "";
  int out = 0, in = 0;
  const char* command = "";
  bool head = false;
  const char* model = "";
};

void SetRecord(int i, const Row& r) {
  ConfDp& d = SlaveConfTable[i];
  d.NumEsclave = static_cast<WORD>(r.station);
  d.MinSInterval = 1;
  d.PLCStockage.SetText(r.stock);
  d.OutputByte = static_cast<WORD>(r.out);
  d.InputByte = static_cast<WORD>(r.in);
  d.PLCCde.SetText(r.command);
  d.TeteDeBus = r.head;
  d.Model_name.SetText(r.model);
}

void SetTable(const char* config, bool chained, int32_t speed, uint32_t address, const std::vector<Row>& rows) {
  std::memset(&SlaveConfTable, 0, sizeof SlaveConfTable);
  ConfigName = config;
  ChainedFlag = chained;
  DpSpeed = speed;
  CardAddress = address;
  ConfigRowCount = static_cast<int32_t>(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) SetRecord(static_cast<int>(i) + 1, rows[i]);
}

// The same configurations as make_goldens.py, by name.
struct Golden {
  const char* name;
  const char* unit;
  std::function<void()> set;
};

const std::vector<Row> kTwoStations = {{3, "MotA[1]", 4, 4, "CmdX", true}, {0}, {7, "MotB", 0, 2, "", true},
                                       {3, "", 1, 0, "", false, "no storage"}};

const Golden kGoldens[] = {
    {"empty", "PCKOVDP", [] { SetTable("DPCONF", false, 6, 0xD0000000, {}); }},
    {"station5", "PCKOVDP",
     [] {
       SetTable("DPCONF", false, 6, 0xD0000000,
                {{5, "A", 2, 0, "", true, "Head"}, {5, "B", 3, 4, "", false, "Module"}});
       SlaveConfTable[1].Ident = 0x80F4;
       SlaveConfTable[1].GsdName.SetText("X.GSD");
       SlaveConfTable[1].WatchDog = 10;
     }},
    {"chained", "PCKOVDP",
     [] {
       SetTable("DPCONF", true, 1500000, 0x000D8000, kTwoStations);
       SlaveConfTable[1].Ident = 32769;
     }},
    {"unchained", "PCKOVDP",
     [] {
       SetTable("DPCONF", false, 1500000, 0x000D8000, kTwoStations);
       SlaveConfTable[1].Ident = 32769;
     }},
    {"no_storage", "PCKOVDP", [] { SetTable("DPCONF", false, 6, 0xD0000000, {{9, "", 2, 0, "", true}}); }},
    {"dpconf_lower", "PCKOVDP2", [] { SetTable("dpconf", false, 6, 0xD0000000, {{5, "A", 2, 0, "", true}}); }},
    {"quotes", "PCKOVDP",
     [] {
       SetTable("DPCONF", false, 6, 0xD0000000, {{5, "A", 2, 0, "", true}});
       SlaveConfTable[1].PrmData.SetText("1,'2'");
       SlaveConfTable[1].PrmDataLen = 2;
       SlaveConfTable[1].Commentaire.SetText("l'entr\xE9" "e\tnord'");
     }},
};

class ExchangeScript : public ::testing::Test {
 protected:
  void SetUp() override {
    TakeDialogLog();
    ProjectFolder = dir_.path();
    WriteWholeFile(dir_ / "MVarglob.pas", kVariables);
    CompileOutput out;
    ASSERT_TRUE(CompileSource(dir_ / "MVarglob.pas", ScriptRegistrars(), out)) << out.errors.Text();
  }
  void TearDown() override {
    ProjectFolder.clear();
    SetTable("DPCONF", false, 0, 0, {});
    TakeDialogLog();
  }
  TempDir dir_;
};

TEST_F(ExchangeScript, EachTableGivesItsGoldenSourceAndCompiles) {
  for (const Golden& g : kGoldens) {
    SCOPED_TRACE(g.name);
    g.set();
    const std::string expected = ReadWholeFile(std::string(KOV_TEST_DATA) + "/exchange/" + g.name + ".pas");
    EXPECT_EQ(ExchangeScriptText(ExchangeVariantFor(ConfigName)), expected);
    EXPECT_TRUE(GenerateExchangeScript(true));
    EXPECT_EQ(TakeDialogLog(), (std::vector<std::string>{"Compilation Driver Profibus OK: " + std::string(g.unit) +
                                                         ".QPU"}));
    EXPECT_EQ(ReadWholeFile(dir_ / (std::string(g.unit) + ".Pas")), expected);
    QpuUnit unit;
    EXPECT_TRUE(ReadQpuFile(dir_ / (std::string(g.unit) + ".QPU"), unit).ok());
  }
}

TEST_F(ExchangeScript, PastedTextsComeBackUnchanged) {
  kGoldens[6].set();
  ASSERT_TRUE(GenerateExchangeScript(false));
  EXPECT_TRUE(TakeDialogLog().empty());
  // Lines are never cut: a long text with quotes stays one literal.
  std::string comment(200, '\'');
  SlaveConfTable[1].Commentaire.SetText(comment);
  const std::string text = ExchangeScriptText(ExchangeVariantFor(ConfigName));
  EXPECT_NE(text.find("    TableConf[1].Commentaire :='" + std::string(400, '\'') + "';\r\n"), std::string::npos);
  EXPECT_TRUE(GenerateExchangeScript(false));
}

TEST_F(ExchangeScript, AFailedCompileShowsTheFirstErrorAndLeavesNoUnit) {
  kGoldens[1].set();
  ASSERT_TRUE(GenerateExchangeScript(false));
  ASSERT_TRUE(FileExists(dir_ / "PCKOVDP.QPU"));
  SlaveConfTable[2].PLCCde.SetText("Undeclared");
  EXPECT_FALSE(GenerateExchangeScript(false));
  std::vector<std::string> log = TakeDialogLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("Erreur: ", 0), 0u) << log[0];
  EXPECT_FALSE(FileExists(dir_ / "PCKOVDP.QPU"));
  EXPECT_FALSE(FileExists(dir_ / "PCKOVDP.REF"));
  // The box names the unit of the table before, taken away.
  for (const char* name : {"PCKOVDP.QPU", "PCKOVDP.REF"})
    EXPECT_NE(log[0].find(name), std::string::npos) << name << " in " << log[0];
}

// The Moves of the script must stay inside TabloS, TabloE (301 bytes each)
// and the storage variable (A, B: 8 bytes; MotA[1]: 8, MotA[2]: 4).
TEST_F(ExchangeScript, BadNamesStationsAndByteCountsRefuseTheBuildAndWriteNothing) {
  struct Bad {
    int row;
    std::function<void(ConfDp&)> spoil;
    const char* message;
  };
  const Bad cases[] = {
      {2, [](ConfDp& r) { r.PLCStockage.SetText("A;B"); }, "Nom de variable invalide, ligne 2 : A;B"},
      {1, [](ConfDp& r) { r.PLCCde.SetText("X) Then Halt"); }, "Nom de variable invalide, ligne 1 : X) Then Halt"},
      {2, [](ConfDp& r) { r.PLCStockage.SetText("A[1"); }, "Nom de variable invalide, ligne 2 : A[1"},
      {2, [](ConfDp& r) { r.PLCStockage.SetText("A[x]"); }, "Nom de variable invalide, ligne 2 : A[x]"},
      {1, [](ConfDp& r) { r.NumEsclave = 127; }, "Num\xE9ro de station invalide, ligne 1 : 127"},
      {2, [](ConfDp& r) { r.OutputByte = 400; }, "Trop d'octets, ligne 2 : 400 en sortie pour le tampon (301 octets)"},
      {2, [](ConfDp& r) { r.InputByte = 302; }, "Trop d'octets, ligne 2 : 302 en entr\xE9" "e pour le tampon (301 octets)"},
      {2, [](ConfDp& r) { r.OutputByte = 9; }, "Trop d'octets, ligne 2 : 9 en sortie pour B (8 octets)"},
      {2, [](ConfDp& r) { r.InputByte = 9; }, "Trop d'octets, ligne 2 : 9 en entr\xE9" "e pour B (8 octets)"},
      {2,
       [](ConfDp& r) {
         r.PLCStockage.SetText("MotA[2]");
         r.InputByte = 5;
       },
       "Trop d'octets, ligne 2 : 5 en entr\xE9" "e pour MotA[2] (4 octets)"},
      {2, [](ConfDp& r) { r.PLCStockage.SetText("Undeclared"); }, "Variable inconnue, ligne 2 : Undeclared"},
      // One station number for two head stations, or a module whose
      // station has no head above it, would merge or misplace stations.
      {2,
       [](ConfDp& r) {
         r.TeteDeBus = 1;
         r.Ident = 0x1111;
       },
       "Deux t\xEAtes de bus pour la station 5, lignes 1 et 2"},
      {2, [](ConfDp& r) { r.NumEsclave = 6; }, "Module sans t\xEAte de bus, ligne 2 : station 6"},
      // The station's records add up, those without a variable too: the
      // library fills TabloE with all of them.
      {2,
       [](ConfDp& r) {
         r.PLCStockage.Clear();
         r.OutputByte = 300;
       },
       "Trop d'octets, ligne 2 : 302 en sortie pour la station 5 (301 octets)"},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.message);
    kGoldens[1].set();
    b.spoil(SlaveConfTable[b.row]);
    EXPECT_FALSE(GenerateExchangeScript(true));
    const std::vector<std::string> log = TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind(std::string("Erreur: ") + b.message + "\r\n", 0), 0u) << log[0];
    EXPECT_FALSE(FileExists(dir_ / "PCKOVDP.Pas"));
    EXPECT_FALSE(FileExists(dir_ / "PCKOVDP.QPU"));
  }
  // What fits exactly is taken: the variables, and the most a station's
  // telegrams and the master's input buffer carry (fewer than TabloS and
  // TabloE hold).
  kGoldens[1].set();
  SlaveConfTable[1].PLCStockage.SetText("MotA[1]");
  SlaveConfTable[1].OutputByte = 8;
  SlaveConfTable[2].OutputByte = 8;
  SlaveConfTable[2].InputByte = 8;
  SlaveConfTable[3] = SlaveConfTable[2];
  SlaveConfTable[3].PLCStockage.Clear();
  SlaveConfTable[3].OutputByte = 246 - 16;
  SlaveConfTable[3].InputByte = 128 - 8;
  ConfigRowCount = 3;
  EXPECT_EQ(CheckExchangeTable(), "");
  EXPECT_TRUE(GenerateExchangeScript(false));
}

// A station's records must fit what its GSD file allows (Max_Module,
// Max_Input_Len, Max_Output_Len, Max_Data_Len) and what the master carries
// (128 input bytes, telegrams of 255 bytes): the build names the line
// where the station first passes one.
TEST_F(ExchangeScript, StationsPastTheirGsdOrTheMastersLimitsRefuseTheBuild) {
  WriteWholeFile(dir_ / "SMALL.GSD",
                 "#Profibus_DP\r\nModular_Station = 1\r\nMax_Module = 3\r\nMax_Input_Len = 6\r\n"
                 "Max_Output_Len = 4\r\nMax_Data_Len = 8\r\n");
  SetGsdLimitsReader(ReadGsdLimits);
  struct Case {
    std::vector<Row> rows;  // after the head station of SMALL.GSD, or none
    bool gsd;
    const char* message;
  };
  const Case cases[] = {
      {{{5, "", 0, 1}, {5, "", 0, 1}, {5, "", 0, 1}, {5, "", 0, 1}}, true,
       "ligne 5, station 5 : Max_Module = 3 (fichier GSD) : 4 modules"},
      {{{5, "", 0, 4}, {5, "", 0, 4}}, true, "ligne 3, station 5 : Max_Input_Len = 6 (fichier GSD) : 8 octets en entr\xE9" "e"},
      {{{5, "", 2, 0}, {5, "", 2, 0}, {5, "", 2, 0}}, true,
       "ligne 4, station 5 : Max_Output_Len = 4 (fichier GSD) : 6 octets en sortie"},
      {{{5, "", 0, 6}, {5, "", 3, 0}}, true,
       "ligne 3, station 5 : Max_Data_Len = 8 (fichier GSD) : 9 octets en entr\xE9" "e et en sortie"},
      {{{5, "", 0, 100}, {5, "", 0, 29}}, false,
       "ligne 3, station 5 : Entr\xE9" "es par station = 128 (ma\xEEtre) : 129 octets en entr\xE9" "e"},
      {{{5, "", 200, 0}, {5, "", 47, 0}}, false,
       "ligne 3, station 5 : Sorties par station = 246 (ma\xEEtre) : 247 octets en sortie"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<Row> rows = {{5, "", 0, 0, "", true, "Head"}};
    rows.insert(rows.end(), c.rows.begin(), c.rows.end());
    SetTable("DPCONF", false, 6, 0xD0000000, rows);
    if (c.gsd) SlaveConfTable[1].GsdName.SetText(dir_ / "SMALL.GSD");
    // Each module sends one configuration byte.
    for (int i = 2; i <= ConfigRowCount; ++i) SlaveConfTable[i].PrmInit.SetText("$10");
    EXPECT_FALSE(GenerateExchangeScript(true));
    const std::vector<std::string> log = TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind(std::string("Erreur: Limite d\xE9pass\xE9" "e, ") + c.message + "\r\n", 0), 0u) << log[0];
    EXPECT_FALSE(FileExists(dir_ / "PCKOVDP.QPU"));
    // The lines above it fit.
    --ConfigRowCount;
    EXPECT_EQ(CheckExchangeTable(), "");
  }
  // The user parameters one Set_Prm carries.
  SetTable("DPCONF", false, 6, 0xD0000000, {{5, "", 0, 0, "", true}});
  SlaveConfTable[1].PrmDataLen = 238;
  EXPECT_EQ(CheckExchangeTable(),
            "Limite d\xE9pass\xE9" "e, ligne 1, station 5 : Param\xE8tres par station = 237 (ma\xEEtre) : 238 octets de param\xE8tres");
  // A parameter list cut at its slot's 255 characters (64 "$hh" items of 92
  // counted) would send zeros for the bytes it lost.
  SlaveConfTable[1].PrmDataLen = 92;
  std::string cut;
  for (int i = 0; i < 64; ++i) cut += (i ? ",$" : "$") + std::string("0C");
  SlaveConfTable[1].PrmData.SetText(cut + ",$0C");
  EXPECT_EQ(CheckExchangeTable(), "Limite d\xE9pass\xE9" "e, ligne 1, station 5 : PrmDataLen = 92 : 64 octets dans les 255 "
                                  "caract\xE8res de PrmData");
  SlaveConfTable[1].PrmDataLen = 64;
  EXPECT_EQ(CheckExchangeTable(), "");
  SetGsdLimitsReader(nullptr);
}

// A record whose parameter list does not hold the bytes its PrmDataLen
// counts (the master would send zeros for the missing ones, and the next
// record's bytes over the extra ones), or one made from a GSD file that
// could not be read to its end, refuses the build, which names its line.
TEST_F(ExchangeScript, IncompleteParametersOrGsdFilesRefuseTheBuild) {
  const std::string cut = dir_ / "CUT.GSD";
  WriteWholeFile(cut, "#Profibus_DP\r\nModel_Name = \"KCUT\r\nMax_Input_Len = 1\r\n");
  WriteWholeFile(dir_ / "WHOLE.GSD", "#Profibus_DP\r\nModel_Name = \"K\\\r\nWHOLE\"\r\nMax_Input_Len = 4\r\n");
  // A name that is no file to read (here a pipe nobody writes to) is read
  // as a missing file, without waiting.
  const std::string pipe = dir_ / "PIPE.GSD";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  SetGsdLimitsReader(ReadGsdLimits);
  auto list = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? ",$" : "$") + std::to_string(10 + i);
    return s;
  };
  const struct {
    const char* name;
    int count;
    std::string listed;
    std::string gsd;
    std::string message;
  } cases[] = {
      {"20 counted, 11 listed", 20, list(11), "",
       "Param\xE8tres incoh\xE9rents, ligne 2, station 5 : PrmDataLen = 20 : 11 octets dans PrmData"},
      {"3 counted, 4 listed", 3, "1,2,3,4", "",
       "Param\xE8tres incoh\xE9rents, ligne 2, station 5 : PrmDataLen = 3 : 4 octets dans PrmData"},
      {"listed, none counted", 0, "7", "",
       "Param\xE8tres incoh\xE9rents, ligne 2, station 5 : PrmDataLen = 0 : 1 octets dans PrmData"},
      {"a GSD file cut by a string without its quote", 2, "1,2", cut,
       "Fichier GSD illisible, ligne 1, station 5 : " + cut +
           " : cha\xEEne sans guillemet de fin, ligne 2 : la suite du fichier n'est pas lue"},
      {"whole", 11, list(11), dir_ / "WHOLE.GSD", ""},
      {"a pipe", 2, "1,2", pipe, ""},
      {"an empty place counts", 4, "1,,3,", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetTable("DPCONF", false, 6, 0xD0000000, {{5, "", 0, 0, "", true, "Head"}, {5, "A", 2, 0}});
    SlaveConfTable[1].GsdName.SetText(c.gsd);
    SlaveConfTable[2].GsdName.SetText(c.gsd);
    SlaveConfTable[2].PrmDataLen = static_cast<WORD>(c.count);
    SlaveConfTable[2].PrmData.SetText(c.listed);
    EXPECT_EQ(CheckExchangeTable(), c.message);
    EXPECT_EQ(GenerateExchangeScript(false), c.message.empty());
    EXPECT_EQ(FileExists(dir_ / "PCKOVDP.QPU"), c.message.empty());
    TakeDialogLog();
  }
  SetGsdLimitsReader(nullptr);
}

// A watchdog shorter than the bus's round at the table's speed refuses the
// build, naming the line and the smallest watchdog that holds.
TEST_F(ExchangeScript, AWatchdogTheBusRoundCannotHoldRefusesTheBuild) {
  std::vector<Row> rows;
  for (int st = 1; st <= 60; ++st) rows.push_back({st, "", 2, 2, "", true});
  SetTable("DPCONF", false, 500000, 0xD0000000, rows);
  for (int i = 1; i <= 60; ++i) SlaveConfTable[i].WatchDog = 3;
  EXPECT_EQ(CheckExchangeTable(), "");
  SlaveConfTable[40].WatchDog = 2;
  EXPECT_FALSE(GenerateExchangeScript(true));
  const std::vector<std::string> log = TakeDialogLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("Erreur: Chien de garde trop court, ligne 40, station 40 : 200 ms ; 60 stations \xE0 500000 "
                         "bauds demandent au moins 300 ms\r\n",
                         0),
            0u)
      << log[0];
  EXPECT_FALSE(FileExists(dir_ / "PCKOVDP.QPU"));
  // A watchdog that is off needs no round; a slower line needs a longer one.
  SlaveConfTable[40].WatchDog = 0;
  EXPECT_EQ(CheckExchangeTable(), "");
  DpSpeed = 93750;
  EXPECT_EQ(CheckExchangeTable().rfind("Chien de garde trop court, ligne 1, station 1 : 300 ms ; 60 stations \xE0 93750 ", 0),
            0u);
}

TEST_F(ExchangeScript, ARegenerationKeepsTheUnitsPeriod) {
  kGoldens[1].set();
  ASSERT_TRUE(GenerateExchangeScript(false));
  EXPECT_EQ(ReadUnitPeriod(dir_ / "PCKOVDP.QPU"), 10);
  // The reserved byte and the period are five bytes in a row; nothing else
  // of the unit changes.
  const std::string before = ReadWholeFile(dir_ / "PCKOVDP.QPU");
  ASSERT_TRUE(WriteUnitPeriod(dir_ / "PCKOVDP.QPU", 0x01020304, 7));
  const std::string after = ReadWholeFile(dir_ / "PCKOVDP.QPU");
  ASSERT_EQ(after.size(), before.size());
  std::vector<size_t> changed;
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i]) changed.push_back(i);
  ASSERT_EQ(changed.size(), 5u);
  EXPECT_EQ(changed.back() - changed.front(), 4u);
  ASSERT_TRUE(WriteUnitPeriod(dir_ / "PCKOVDP.QPU", 40, 0));
  ASSERT_TRUE(GenerateExchangeScript(false));
  EXPECT_EQ(ReadUnitPeriod(dir_ / "PCKOVDP.QPU"), 40);
}

TEST_F(ExchangeScript, UnitPeriodsOfMissingAndForeignFiles) {
  EXPECT_EQ(ReadUnitPeriod(dir_ / "none.QPU"), -1);
  WriteWholeFile(dir_ / "foreign.QPU", "QPU01 and more bytes than a header");
  EXPECT_EQ(ReadUnitPeriod(dir_ / "foreign.QPU"), 1);
}

struct GlobalsCase {
  const char* name;
  const char* before;  // nullptr: no file
  const char* after;   // nullptr: the file as it was
  bool compiled;
};

// Lines are shown with LF; a changed file is written back with CR LF.
const GlobalsCase kGlobals[] = {
    {"none declared", "UNIT\nInterface\nVAR\n  X : Integer;\nBEGIN\n  X := 1;\nEND.\n",
     "UNIT\nInterface\nVAR\n  X : Integer;\nAPSLAVES : ARRAY[0..128] OF Boolean;\nBEGIN\n  X := 1;\nEND.\n", true},
    {"another size", "UNIT\nInterface\nVAR\n  ApSlaves : Array[0..4] Of Boolean; // four\nBEGIN\nEND.\n",
     "UNIT\nInterface\nVAR\n  APSLAVES : ARRAY[0..128] OF Boolean; // four\nBEGIN\nEND.\n", true},
    // Declared as the compiler reads it, in any letters, blanks and lines:
    // the source stays as it is, and the unit is made from it.
    {"blanks", "UNIT\nInterface\nVAR\n  ApSlaves : Array [0..128] Of Boolean;\nBEGIN\nEND.\n", nullptr, true},
    {"over lines",
     "UNIT\nInterface\nVAR\n  X : Integer;  apslaves\n    : array\n  [ 0 .. 128 ] { all }\n  of BOOLEAN ;\nBEGIN\nEND.\n",
     nullptr, true},
    {"commented out", "UNIT\nInterface\nVAR\n  { ApSlaves : Array [0..128] Of Boolean; }\nBEGIN\nEND.\n",
     "UNIT\nInterface\nVAR\n  { ApSlaves : Array [0..128] Of Boolean; }\nAPSLAVES : ARRAY[0..128] OF Boolean;\nBEGIN\n"
     "END.\n",
     true},
    {"no variables yet", "UNIT\nInterface\nBEGIN\nEND.",
     "UNIT\nInterface\nVAR\nAPSLAVES : ARRAY[0..128] OF Boolean;\nBEGIN\nEND.\n", true},
    // Changed, it would not compile: it is left as it was, and why is told.
    {"declared after BEGIN", "UNIT\nInterface\nVAR\n  X : Integer;\nBEGIN\nAPSLAVES : ARRAY[0..1] OF Boolean;\nEND.",
     nullptr, false},
    {"beside another name", "UNIT\nInterface\nVAR\n  A, ApSlaves : Integer;\nBEGIN\nEND.\n", nullptr, false},
    {"empty file", "", nullptr, false},
    // A project without the source gets the one a new project starts with.
    {"no file", nullptr,
     "UNIT\nInterface\nVAR\nAPSLAVES : ARRAY[0..128] OF Boolean;\nAPDIAG : ARRAY[0..128] OF Boolean;\nBEGIN\nEND.\n",
     true},
};

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST_F(ExchangeScript, AddGlobalVariableDeclaresTheArrayAsTheCompilerReadsIt) {
  for (const GlobalsCase& c : kGlobals) {
    SCOPED_TRACE(c.name);
    DeleteFile(dir_ / "MVarglob.pas");
    DeleteFile(dir_ / "MVarglob.QPU");
    if (c.before) WriteWholeFile(dir_ / "MVarglob.pas", c.before);
    AddGlobalVariable("ApSlaves", 128, "Boolean");
    // Found as the system finds it, without regard to case.
    EXPECT_EQ(ReadWholeFile(HostPath(dir_ / "MVarglob.pas")), c.after ? WithCrLf(c.after) : std::string(c.before));
    EXPECT_FALSE(FileExists(dir_ / "Temp.pas"));
    EXPECT_EQ(FileExists(dir_ / "MVarglob.QPU"), c.compiled);
    const std::vector<std::string> log = TakeDialogLog();
    EXPECT_EQ(log.size(), c.compiled ? 0u : 1u);
    if (!log.empty()) {
      EXPECT_EQ(log[0].rfind("Erreur Compilation Vars globales: ", 0), 0u) << log[0];
    }
    // What is left compiles, in qpc as here, whenever it did before.
    if (c.compiled) {
      CompileOutput out;
      EXPECT_TRUE(CompileSource(HostPath(dir_ / "MVarglob.pas"), ScriptRegistrars(), out)) << out.errors.Text();
    }
  }
}

// A name of the unit that is no file of ours stays what it is, and so does
// the source: nothing is removed, replaced or compiled, and that is told.
TEST_F(ExchangeScript, AUnitNameThatIsNoFileIsNeverRemoved) {
  const std::string source = "UNIT\r\nInterface\r\nVAR\r\n  ApSlaves : Array[0..2] Of Boolean;\r\nBEGIN\r\nEND.\r\n";
  for (const char* made : {"MVarGlob.pas", "MVarGlob.QPU", "MVarGlob.REF"}) DeleteFile(dir_ / made);
  for (const char* kind : {"pipe", "folder", "pipe in the reference's place", "pipe in the source's place"}) {
    SCOPED_TRACE(kind);
    const std::string k = kind;
    const std::string name = dir_ / (k.find("reference") != std::string::npos ? "MVarGlob.REF"
                                     : k.find("source") != std::string::npos  ? "MVarGlob.pas"
                                                                              : "MVarGlob.QPU");
    if (k.find("source") == std::string::npos) WriteWholeFile(dir_ / "MVarGlob.pas", source);
    if (k == "folder")
      ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
    else
      ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
    const StepResult declared = DeclareGlobalVariable("ApSlaves", 128, "Boolean");
    EXPECT_FALSE(declared.ok);
    ASSERT_EQ(declared.notices.size(), 1u);
    EXPECT_EQ(declared.notices[0].caption, "Erreur Compilation Vars globales");
    EXPECT_NE(declared.notices[0].text.find(ExtractFileName(name)), std::string::npos) << declared.notices[0].text;
    struct stat st;
    ASSERT_EQ(lstat(name.c_str(), &st), 0) << "removed";
    EXPECT_TRUE(k == "folder" ? S_ISDIR(st.st_mode) : S_ISFIFO(st.st_mode));
    if (k.find("source") == std::string::npos) {
      EXPECT_EQ(ReadWholeFile(dir_ / "MVarGlob.pas"), source);
    }
    if (k == "folder") rmdir(name.c_str());
    else unlink(name.c_str());
    DeleteFile(dir_ / "MVarGlob.pas");
  }
  // A compile that fails takes a stale unit away, but never a pipe.
  WriteWholeFile(dir_ / "MVarGlob.pas", "UNIT\r\nInterface\r\nVAR\r\n  X : Nothing;\r\nBEGIN\r\nEND.\r\n");
  ASSERT_EQ(mkfifo((dir_ / "MVarGlob.QPU").c_str(), 0600), 0);
  CompileOutput out;
  EXPECT_FALSE(CompileSource(dir_ / "MVarGlob.pas", ScriptRegistrars(), out));
  struct stat st;
  EXPECT_EQ(lstat((dir_ / "MVarGlob.QPU").c_str(), &st), 0);
  unlink((dir_ / "MVarGlob.QPU").c_str());
  WriteWholeFile(dir_ / "MVarGlob.QPU", "stale");
  EXPECT_FALSE(CompileSource(dir_ / "MVarGlob.pas", ScriptRegistrars(), out));
  EXPECT_FALSE(FileExists(dir_ / "MVarGlob.QPU"));
}

TEST_F(ExchangeScript, AnExactDeclarationIsLeftAsItIsAndItsUnitMade) {
  // Equal to the new one in any letters: left as it is; the unit, missing,
  // is made from it.
  const std::string exact = "UNIT\r\nInterface\r\nVAR\r\n  APDIAG : ARRAY[0..128] OF BOOLEAN;\r\nBEGIN\r\nEND.";
  WriteWholeFile(dir_ / "MVarglob.pas", exact);
  DeleteFile(dir_ / "MVarglob.QPU");
  AddGlobalVariable("ApDiag", 128, "BOOLEAN");
  EXPECT_EQ(ReadWholeFile(dir_ / "MVarglob.pas"), exact);
  EXPECT_TRUE(FileExists(dir_ / "MVarglob.QPU"));
  EXPECT_TRUE(TakeDialogLog().empty());
}

// The model builds and hands back why; only the screens show a box.
TEST_F(ExchangeScript, TheModelHandsBackWhyAndShowsNothing) {
  kGoldens[1].set();
  SlaveConfTable[2].NumEsclave = 6;
  const ExchangeBuild refused = BuildExchangeUnit(ExchangeVariantFor(ConfigName));
  EXPECT_FALSE(refused.built);
  EXPECT_EQ(refused.variant.UnitName, "PCKOVDP");
  EXPECT_EQ(refused.reason, "Module sans t\xEAte de bus, ligne 2 : station 6");
  EXPECT_EQ(BuildFailureText(refused, "DPCONF.DP").rfind(refused.reason + "\r\nLa configuration est enregistr", 0), 0u);

  kGoldens[1].set();
  const ExchangeBuild built = BuildExchangeUnit(ExchangeVariantFor(ConfigName));
  EXPECT_TRUE(built.built);
  EXPECT_TRUE(built.reason.empty());
  EXPECT_TRUE(FileExists(dir_ / "PCKOVDP.QPU"));

  WriteWholeFile(dir_ / "MVarglob.pas", "UNIT\r\nInterface\r\nVAR\r\n  X : Nothing;\r\nBEGIN\r\nEND.\r\n");
  const StepResult declared = DeclareGlobalVariable("ApSlaves", 128, "Boolean");
  EXPECT_FALSE(declared.ok);
  ASSERT_EQ(declared.notices.size(), 1u);
  EXPECT_EQ(declared.notices[0].caption, "Erreur Compilation Vars globales");
  EXPECT_FALSE(declared.notices[0].text.empty());
  EXPECT_TRUE(TakeDialogLog().empty());
}

class SaveAndBuild : public ConfiguratorScreenFixture {
 protected:
  void SetUp() override {
    ConfiguratorScreenFixture::SetUp();
    ProjectFolder = dir_.path();
    WriteWholeFile(dir_ / "MVarglob.pas", kVariables);
    CompileOutput out;
    ASSERT_TRUE(CompileSource(dir_ / "MVarglob.pas", ScriptRegistrars(), out)) << out.errors.Text();
    ASSERT_TRUE(main_.Start("DPCONF", ConfiguratorScreens()[0].Bindings));
    CurrentForm = main_.Form;
  }
  void TearDown() override {
    ProjectFolder.clear();
    SetTable("DPCONF", false, 0, 0, {});
    ConfiguratorScreenFixture::TearDown();
  }
  TempRegistry registry_;
  TempDir dir_;
  ScreenUnit main_;
};

TEST_F(SaveAndBuild, WritesEverythingTheEngineNeedsAndTheRoundedPeriod) {
  kGoldens[1].set();
  ASSERT_TRUE(FigSelect("Edit1"));
  FigSetValue(7);
  ASSERT_TRUE(FigSelect("Combo7"));
  SaveAndBuildExchange(true);
  EXPECT_EQ(CurrentFigure->Name(), "COMBO7");
  EXPECT_EQ(TakeDialogLog(), (std::vector<std::string>{"Compilation Driver Profibus OK: PCKOVDP.QPU"}));
  EXPECT_EQ(ReadWholeFile(dir_ / "DPCONF.DP").size(), 231305u);
  EXPECT_EQ(ReadWholeFile(dir_ / "PCKOVDP.Pas"),
            ReadWholeFile(std::string(KOV_TEST_DATA) + "/exchange/station5.pas"));
  EXPECT_EQ(ReadWholeFile(dir_ / "Serveur.cfg"), "PCKOVDP\r\n");
  EXPECT_EQ(ReadUnitPeriod(dir_ / "PCKOVDP.QPU"), 6);
  ASSERT_TRUE(FigSelect("Edit1"));
  EXPECT_EQ(FigGetValue(), 6);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Kovant\\DPM510", false));
  EXPECT_EQ(reg.ReadString("Adresse"), "3489660928");
  EXPECT_EQ(reg.ReadString("Speed"), "6");
  EXPECT_EQ(reg.ReadString("File"), "DPCONF");
}

// After a change of project the name choice is empty, while the name typed
// in the project before is still the current one: the save builds the unit
// of the configuration the screen shows, with the engine's list.
TEST_F(SaveAndBuild, TheUnitBuiltIsTheOneOfTheConfigurationShown) {
  kGoldens[1].set();
  ConfigName = "PLANC";
  SetConfigScreen(&MainConfigScreen());
  ASSERT_TRUE(FigSelect("Combo7"));
  FigSetText("");
  SaveAndBuildExchange(true);
  EXPECT_EQ(TakeDialogLog(), (std::vector<std::string>{"Compilation Driver Profibus OK: PCKOVDP.QPU"}));
  EXPECT_TRUE(FileExists(dir_ / "DPConf.DP"));
  EXPECT_EQ(ReadWholeFile(dir_ / "Serveur.cfg"), "PCKOVDP\r\n");
  EXPECT_TRUE(FileExists(dir_ / "PCKOVDP.QPU"));
  EXPECT_FALSE(FileExists(dir_ / "PCKOVDP2.QPU"));
  EXPECT_EQ(ConfigName, "DPCONF");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Kovant\\DPM510", false));
  EXPECT_EQ(reg.ReadString("File"), "DPCONF");

  // Another configuration shown builds the second unit, and the box says
  // why the engine's list does not name it.
  DeleteFile(dir_ / "Serveur.cfg");
  ASSERT_TRUE(FigSelect("Combo7"));
  FigSetText(" PLANC ");
  SaveAndBuildExchange(true);
  SetConfigScreen(nullptr);
  const std::vector<std::string> log = TakeDialogLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("Compilation Driver Profibus OK: PCKOVDP2.QPU\r\nServeur.cfg non \xE9" "crit", 0), 0u)
      << log[0];
  EXPECT_TRUE(FileExists(dir_ / "PLANC.DP"));
  EXPECT_TRUE(FileExists(dir_ / "PCKOVDP2.QPU"));
  EXPECT_FALSE(FileExists(dir_ / "Serveur.cfg"));
  EXPECT_EQ(reg.ReadString("File"), "PLANC");
}

// The save at the program's end goes this way too: what the engineer typed
// is kept although no script can be made of it.
TEST_F(SaveAndBuild, ARefusedTableIsSavedAndBuildsNoUnit) {
  const std::pair<std::function<void()>, const char*> cases[] = {
      {[] { SlaveConfTable[1].PLCStockage.SetText("A;B"); }, "Nom de variable invalide, ligne 1 : A;B"},
      {[] { SlaveConfTable[2].NumEsclave = 127; }, "Num\xE9ro de station invalide, ligne 2 : 127"},
      {[] { SlaveConfTable[2].TeteDeBus = 1; }, "Deux t\xEAtes de bus pour la station 5, lignes 1 et 2"},
  };
  for (const auto& [spoil, message] : cases) {
    SCOPED_TRACE(message);
    // The unit of the table saved before is there to be run.
    kGoldens[1].set();
    SaveAndBuildExchange(false);
    ASSERT_TRUE(TakeDialogLog().empty());
    ASSERT_TRUE(FileExists(dir_ / "PCKOVDP.QPU"));
    spoil();
    ConfigModified = 1;
    SaveAndBuildExchange(true);
    const std::vector<std::string> log = TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    // The box says the old unit is gone, and nothing of it stays for the engine.
    EXPECT_EQ(log[0].rfind(std::string("Erreur: ") + message + "\r\n", 0), 0u) << log[0];
    EXPECT_NE(log[0].find("PCKOVDP.QPU"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("retir"), std::string::npos) << log[0];
    EXPECT_FALSE(FileExists(dir_ / "Serveur.cfg"));
    const std::string dp = ReadWholeFile(dir_ / "DPCONF.DP");
    ASSERT_EQ(dp.size(), 231305u);
    EXPECT_EQ(std::memcmp(dp.data(), &SlaveConfTable, sizeof SlaveConfTable), 0);
    EXPECT_EQ(ConfigModified, 0);
    for (const char* name : {"PCKOVDP.Pas", "PCKOVDP.QPU", "PCKOVDP.REF"}) EXPECT_FALSE(FileExists(dir_ / name)) << name;
    // What was kept and what was taken away, in the box.
    EXPECT_NE(log[0].find("enregistr\xE9" "e dans DPCONF.DP"), std::string::npos) << log[0];
    for (const char* name : {"PCKOVDP.QPU", "PCKOVDP.REF", "Serveur.cfg"})
      EXPECT_NE(log[0].find(name), std::string::npos) << name << " in " << log[0];
  }
}

// A build that cannot write its source (a full disk, a name taken by a
// folder) keeps the saved table and leaves nothing of the table before.
TEST_F(SaveAndBuild, AFailedWriteOfTheSourceTellsWhatWasSavedAndWhatWasRemoved) {
  kGoldens[1].set();
  SaveAndBuildExchange(false);
  ASSERT_TRUE(TakeDialogLog().empty());
  for (const char* name : {"PCKOVDP.QPU", "PCKOVDP.REF", "Serveur.cfg"}) ASSERT_TRUE(FileExists(dir_ / name)) << name;
  DeleteFile(dir_ / "PCKOVDP.Pas");
  ASSERT_TRUE(ForceDirectories(dir_ / "PCKOVDP.Pas"));
  SlaveConfTable[2].Commentaire.SetText("after");
  SaveAndBuildExchange(true);
  const std::vector<std::string> log = TakeDialogLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("Erreur: Error WriteFile ", 0), 0u) << log[0];
  EXPECT_NE(log[0].find("PCKOVDP.Pas"), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("enregistr\xE9" "e dans DPCONF.DP"), std::string::npos) << log[0];
  for (const char* name : {"PCKOVDP.QPU", "PCKOVDP.REF", "Serveur.cfg"}) {
    EXPECT_NE(log[0].find(name), std::string::npos) << name << " in " << log[0];
    EXPECT_FALSE(FileExists(dir_ / name)) << name;
  }
  EXPECT_NE(ReadWholeFile(dir_ / "DPCONF.DP").find("after"), std::string::npos);
}

// A build killed while it wrote its unit leaves the unit's temporary file;
// the next build takes it away, and not the one a build still writes.
TEST_F(SaveAndBuild, TheNextBuildRemovesWhatAKilledBuildLeft) {
  kGoldens[1].set();
  const std::string left = dir_ / "PCKOVDP.QPU.~123456789";
  const std::string busy = dir_ / "PCKOVDP.QPU.~987654321";
  WriteWholeFile(left, "half a unit");
  WriteWholeFile(busy, "a unit being written");
  const int fd = ::open(busy.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  SaveAndBuildExchange(false);
  EXPECT_TRUE(TakeDialogLog().empty());
  EXPECT_TRUE(FileExists(dir_ / "PCKOVDP.QPU"));
  EXPECT_FALSE(FileExists(left));
  EXPECT_TRUE(FileExists(busy));
  ::close(fd);
}

TEST(ExchangePeriod, RoundsToWhatTheEngineRuns) {
  const std::pair<long double, int32_t> cases[] = {{0, 2},   {3, 2},   {7, 6},    {10, 10}, {11, 10},
                                                   {25, 20}, {2.5, 2}, {3.5, 4},  {-7, 2},  {1.6, 2},
                                                   {9.5, 10}, {105, 100}, {1e12, 2000000000}};
  for (auto [value, period] : cases) EXPECT_EQ(RoundExchangePeriod(value), period) << static_cast<double>(value);
}

}  // namespace
