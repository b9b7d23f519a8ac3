// The main screen's tool bar, variable bar and configuration page, driven
// headless: clicks on the tool-bar buttons, choices in the lists, and the
// message boxes answered by the test.
#include "profibus/screens/mainscreen.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "compiler/parser/scriptcompiler.h"
#include "objects/folders/dirlist.h"
#include "objects/folders/dirlist.h"
#include "objects/grid/gridapi.h"
#include "objects/spool/zkprint.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/stdctrls.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/draw/printer.h"
#include "platform/system/registry.h"
#include "platform/tests/support/pdf_tools.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/tests/support/temp_registry.h"
#include "profibus/screens/configgrid.h"
#include "profibus/config/dpconfig.h"
#include "profibus/screens/livepage.h"
#include "profibus/config/exchangescript.h"
#include "profibus/screens/configsteps.h"
#include "platform/system/messagesink.h"
#include "profibus/config/projectfolder.h"
#include "profibus/screens/projectscreen.h"
#include "profibus/screens/screenunits.h"
#include "profibus/tests/gsd_fixtures.h"
#include "profibus/tests/screen_fixture.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/filehelpers.h"
#include "runtime/stores/qpuformat.h"
#include "runtime/api/screenapifolders.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/stores/sysvars.h"

namespace {

// The global-variables unit of a project that has the exchange's arrays.
constexpr const char* kGlobals =
    "Unit MVarglob; Interface Var ApSlaves, ApDiag : Array [0..128] Of Boolean;"
    " A : Array [0..7] Of Byte; Implementation End.";

class MainScreen : public MainScreenFixture {
 protected:
  void SetUp() override {
    MainScreenFixture::SetUp();
    ProjectFolder = dir_.path();
    SlaveConfTable = ConfTable{};
    ConfigName = "DPCONF";
    ConfigModified = 0;
    ChainedFlag = 0;
    VariablesChanged = false;
    ModuleDoubleClicked = false;
    GsdFilePath.clear();
    Compile("MVarglob", kGlobals);
  }
  void TearDown() override {
    ScreenApiSeams().RunProgramAndWait = nullptr;
    MainScreenFixture::TearDown();
  }

  void Start() {
    StartMainScreen();
    TakeDialogLog();
  }
  TControl* Fig(const char* name) { return FindFigureByName(main_->Form, name); }
  void Click(const char* name) { ClickThroughWindows(main_->Form, name); }
  std::vector<std::string> Items(const char* name) {
    Select(name);
    std::vector<std::string> items;
    for (int i = 0, n = figapi::GetCount(); i < n; ++i) items.push_back(FigGetString(i));
    return items;
  }
  void ChooseGsd(const std::string& file) { ASSERT_TRUE(ChooseGsdFile(main_->Form, dir_.path(), file)) << file; }
  // A line of the GSD file list of the folder shown now.
  void ChooseFileShown(const std::string& file) {
    const std::vector<std::string> files = Items("ListBox2");
    const auto at = std::find(files.begin(), files.end(), file);
    ASSERT_NE(at, files.end()) << file;
    figapi::SetSelIndex(static_cast<int32_t>(at - files.begin()));
    Pass();
  }
  void Compile(const std::string& name, const std::string& source) {
    WriteWholeFile(dir_ / (name + ".pas"), source);
    CompileOutput out;
    ASSERT_TRUE(CompileSource(dir_ / (name + ".pas"), ScriptRegistrars(), out)) << out.errors.Text();
  }

};

// --- Tool bar ---------------------------------------------------------------

TEST_F(MainScreen, ToolButtonsGetTheirHintsAtStart) {
  Start();
  const struct {
    const char* figure;
    const char* hint;
  } cases[] = {{"Button1", "D\xE9" "finition de Variables Globales"},
               {"Button2", "Changement de Projet"},
               {"Button5", "Nouvelle Configuration"},
               {"Button6", "Enregistrer la configuration"},
               {"Button7", "Imprimer"},
               {"Button8", "A Propos"},
               {"Edit1", "Appel cyclique de la communication Profibus par le Moteur Temps R\xE9" "el"},
               {"Switch1", "Forcage Communications Enchain\xE9" "es"},
               {"Combo7", "Current Configuration File"}};
  for (const auto& c : cases) EXPECT_EQ(WideToAnsi(Fig(c.figure)->Hint), c.hint) << c.figure;
}

TEST_F(MainScreen, TheAboutBoxShowsTheVersionOncePerClick) {
  Start();
  Click("Button8");
  Pass();
  EXPECT_EQ(TakeDialogLog(), (std::vector<std::string>{"Configurateur Profibus : Version 1.0 mini PCIex"}));
}

TEST_F(MainScreen, ANewConfigurationAsksOnlyForAFilledGridAndClearsOnYes) {
  Start();
  Click("Button5");
  EXPECT_TRUE(asked_.empty()) << "an empty grid is not asked about";

  Select("Window6");
  GridSetCellText(1, 3, u"5");
  GridSetCellText(2, 3, u"Head");
  SlaveConfTable[3].NumEsclave = 5;
  SlaveConfTable[3].Model_name.SetText("Head");
  answers_ = {IDNO};
  Click("Button5");
  EXPECT_EQ(asked_, (std::vector<std::string>{"Effacement grille: Confirmez l'effacement ?"}));
  EXPECT_EQ(SlaveConfTable[3].NumEsclave, 5);

  answers_ = {IDYES};
  Click("Button5");
  EXPECT_EQ(asked_.size(), 2u);
  EXPECT_EQ(SlaveConfTable[3].NumEsclave, 0);
  EXPECT_TRUE(SlaveConfTable[3].Model_name.Empty());
  Select("Window6");
  EXPECT_TRUE(GridGetCellText(1, 3).empty());
  EXPECT_EQ(WideToAnsi(GridGetCellText(0, 3)), "3") << "the row numbers are set up again";
  EXPECT_EQ(WideToAnsi(GridGetCellText(2, 0)), "Description");
}

TEST_F(MainScreen, ChangingProjectKeepsTheFolderAndReloadsItsConfiguration) {
  Start();
  std::vector<std::string> shown;
  ScreenApiSeams().RunProgramAndWait = [&](std::string_view name) {
    shown.emplace_back(name);
    eprojet::ScreenState().ProjectConfirmed = true;  // left through its OK button
    return true;
  };
  // Another configuration of the folder, saved while the screen ran.
  SlaveConfTable[2].NumEsclave = 9;
  ChainedFlag = 1;
  ASSERT_TRUE(SaveDpConfigFile());
  WriteWholeFile(dir_ / "Other.DP", ReadWholeFile(dir_ / "DPCONF.DP"));
  SlaveConfTable = ConfTable{};
  Click("Button2");
  EXPECT_EQ(shown, std::vector<std::string>{"EPROJET"});
  EXPECT_EQ(ProjectFolder, dir_.path());
  EXPECT_EQ(Items("Combo7"), (std::vector<std::string>{"DPCONF", "OTHER"}));
  EXPECT_EQ(SlaveConfTable[2].NumEsclave, 9);
  Select("Window6");
  EXPECT_EQ(WideToAnsi(GridGetCellText(1, 2)), "9");
  // The chained switch shows the loaded flag, and its handler keeps it.
  Pass();
  EXPECT_EQ(ChainedFlag, 1);
}

// A project screen left by Escape or its close box changed nothing: no
// question, no reload, the edits stay.
TEST_F(MainScreen, ACancelledProjectScreenAsksNothingAndReloadsNothing) {
  Start();
  ScreenApiSeams().RunProgramAndWait = [](std::string_view) { return true; };
  SlaveConfTable[3].NumEsclave = 4;
  ConfigModified = 1;
  Click("Button2");
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(SlaveConfTable[3].NumEsclave, 4);
  EXPECT_EQ(ConfigModified, 1);
}

TEST_F(MainScreen, ChangingProjectOffersToSaveUnsavedEditsBeforeTheReload) {
  Start();
  ScreenApiSeams().RunProgramAndWait = [](std::string_view) {
    eprojet::ScreenState().ProjectConfirmed = true;
    return true;
  };
  SlaveConfTable[2].NumEsclave = 9;
  SlaveConfTable[2].TeteDeBus = 1;
  SlaveConfTable[3].TeteDeBus = 1;  // the station added below
  ASSERT_TRUE(SaveDpConfigFile());
  const std::string question = "Sauvegarde grille de Param\xE9trage: Voulez vous sauvegarder cette configuration ?";

  Click("Button2");
  EXPECT_TRUE(asked_.empty()) << "nothing unsaved, nothing asked";

  // No: the edit is discarded by the reload, as before.
  SlaveConfTable[3].NumEsclave = 4;
  ConfigModified = 1;
  answers_ = {IDNO};
  Click("Button2");
  EXPECT_EQ(asked_, std::vector<std::string>{question});
  EXPECT_EQ(SlaveConfTable[3].NumEsclave, 0);

  // Yes: saved and built as at the program's end, then reloaded.
  SlaveConfTable[3].NumEsclave = 4;
  ConfigModified = 1;
  answers_ = {IDYES};
  Click("Button2");
  EXPECT_EQ(asked_, (std::vector<std::string>{question, question, "Compilation Driver Profibus OK: PCKOVDP.QPU"}));
  EXPECT_EQ(SlaveConfTable[3].NumEsclave, 4);
  EXPECT_EQ(ConfigModified, 0);
  EXPECT_TRUE(FileExists(dir_ / "PCKOVDP.QPU"));
  Select("Window6");
  EXPECT_EQ(WideToAnsi(GridGetCellText(1, 3)), "4");
}

// The project screen makes another project current: the screen works in
// it from then on, whatever folder it started with, and its saves go there.
TEST_F(MainScreen, TheProjectMadeCurrentIsTheOneSavedInto) {
  Start();
  const std::string second = dir_ / "Second";
  ASSERT_TRUE(ForceDirectories(second));
  ScreenApiSeams().RunProgramAndWait = [&](std::string_view) {
    eprojet::WriteProjectValue("Second", SystemPath(second));
    eprojet::WriteProjectValue("", SystemPath(second));
    eprojet::ScreenState().ProjectConfirmed = true;
    return true;
  };
  SlaveConfTable[1].NumEsclave = 5;
  SlaveConfTable[1].TeteDeBus = 1;
  ConfigModified = 0;
  Click("Button2");
  EXPECT_EQ(ProjectFolder, SystemPath(second));
  EXPECT_EQ(ProjectName, "Second");
  Click("Button6");
  EXPECT_TRUE(FileExists(second + "/DPCONF.DP"));
  EXPECT_FALSE(FileExists(dir_ / "DPCONF.DP")) << "the folder the screen started with";
}

// Without a project nothing is written into the folder the program started
// in: the save says why.
TEST_F(MainScreen, ASaveWithoutAProjectWritesNothingAndSaysSo) {
  Start();
  ProjectFolder.clear();
  std::vector<std::string> told;
  kov::SetMessageSink([&](kov::MessageIcon, std::string_view caption, std::string_view text, std::string_view) {
    told.push_back(std::string(caption) + ": " + std::string(text));
  });
  const std::string cwd = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(dir_.path()));
  // The save button's work (a pass would ask for a project first).
  CurrentForm = main_->Form;
  SaveAndBuildExchange(true);
  SetCurrentDir(cwd);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind("Fichier configuration: Aucun projet en cours", 0), 0u) << told[0];
  for (const char* name : {"DPConf.DP", "DPCONF.DP", "PCKOVDP.Pas", "Serveur.cfg"})
    EXPECT_FALSE(FileExists(dir_ / name)) << name;
}

TEST_F(MainScreen, SavingWritesTheTableTheScriptItsUnitAndTheSettings) {
  Start();
  ConfDp& head = SlaveConfTable[1];
  head.NumEsclave = 5;
  head.TeteDeBus = 1;
  head.MinSInterval = 1;
  head.OutputByte = 2;
  head.PLCStockage.SetText("A");
  head.Model_name.SetText("Head");
  DpSpeed = 1500000;
  CardAddress = 0xD0000;
  Select("Edit1");
  FigSetValue(25);
  Click("Button6");
  EXPECT_EQ(TakeDialogLog(), (std::vector<std::string>{"Compilation Driver Profibus OK: PCKOVDP.QPU"}));
  EXPECT_EQ(ReadWholeFile(dir_ / "DPCONF.DP").size(), kDpFileBytes);
  const std::string script = ReadWholeFile(dir_ / "PCKOVDP.Pas");
  EXPECT_NE(script.find("Move(A,TabloS[0],2);"), std::string::npos) << script;
  EXPECT_EQ(ReadWholeFile(dir_ / "Serveur.cfg"), "PCKOVDP\r\n");
  EXPECT_EQ(ReadUnitPeriod(dir_ / "PCKOVDP.QPU"), 20);
  Select("Edit1");
  EXPECT_EQ(FigGetValue(), 20);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Kovant\\DPM510", false));
  EXPECT_EQ(reg.ReadString("Adresse"), "851968");
  EXPECT_EQ(reg.ReadString("Speed"), "1500000");
  EXPECT_EQ(reg.ReadString("File"), "DPCONF");
  // The click counted once.
  Pass();
  EXPECT_TRUE(TakeDialogLog().empty());
}

TEST_F(MainScreen, PrintingReportsTheGrid) {
  if (!HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  TempDir spool;
  TPrinter printer(spool.path(), "pdf");
  SetSpoolPrinter(&printer);
  SpoolStart();
  Start();
  Select("Window6");
  GridSetCellText(1, 1, u"5");
  GridSetCellText(2, 1, u"Pump head");
  GridSetCellText(3, 1, u"PCon");
  Click("Button7");
  const std::string pdf = printer.LastFile();
  SetSpoolPrinter(nullptr);
  SpoolQueue.reset();
  ASSERT_FALSE(pdf.empty());
  const std::string text = PdfText(pdf, true);
  EXPECT_NE(text.find("Equipement:5 Description:Pump head"), std::string::npos) << text;
}

// --- Cycle period and configuration name -----------------------------------

TEST_F(MainScreen, ThePeriodComesFromTheExchangeUnitAndIsTenWhenMissingOrOne) {
  Start();
  EXPECT_EQ(Fig("Edit1")->Font.Color, static_cast<TColor>(0x800000));
  const struct {
    const char* name;
    int32_t stored;  // 0: no unit
    int32_t shown;
  } cases[] = {{"no unit", 0, 10}, {"period 1", 1, 10}, {"period 50", 50, 50}, {"period 2", 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFile(dir_ / "PCKOVDP.QPU");
    if (c.stored != 0) {
      Compile("PCKOVDP", "Unit PCKOVDP; Interface Implementation End.");
      ASSERT_TRUE(WriteUnitPeriod(dir_ / "PCKOVDP.QPU", c.stored, 0));
    }
    // The start step of the handler, as at the next program start.
    Select("Edit1");
    FigSetValue(0);
    SystemVars.START_SCEN = 1;
    dpconf::CyclePeriod();
    SystemVars.START_SCEN = 0;
    EXPECT_EQ(FigGetValue(), c.shown);
    // Later passes leave a typed value alone.
    FigSetValue(33);
    Pass();
    Select("Edit1");
    EXPECT_EQ(FigGetValue(), 33);
  }
}

TEST_F(MainScreen, ChoosingAnotherConfigurationNameLoadsItsFile) {
  SlaveConfTable[4].NumEsclave = 12;
  ConfigRowCount = 128;
  ConfigName = "Pumps";
  ASSERT_TRUE(SaveDpConfigFile());
  ConfigName = "DPCONF";
  SlaveConfTable = ConfTable{};
  Start();
  Pass();
  EXPECT_EQ(SlaveConfTable[4].NumEsclave, 0);
  Select("Combo7");
  FigSetText("Pumps");
  Pass();
  EXPECT_EQ(SlaveConfTable[4].NumEsclave, 0) << "typed, not chosen";
  dynamic_cast<TWinControl*>(Fig("Combo7"))->Perform(WM_KEYDOWN, VK_RETURN, 0);
  Pass();
  EXPECT_EQ(ConfigName, "Pumps");
  EXPECT_EQ(SlaveConfTable[4].NumEsclave, 12);
  // The same name again loads nothing.
  SlaveConfTable[4].NumEsclave = 3;
  dynamic_cast<TWinControl*>(Fig("Combo7"))->Perform(WM_KEYDOWN, VK_RETURN, 0);
  Pass();
  EXPECT_EQ(SlaveConfTable[4].NumEsclave, 3);
}

// A name being typed loads nothing, also when it passes through the name of
// another configuration on its way; a name is loaded when it is chosen,
// from the list or by Return. Unsaved edits are asked about first when a
// file would replace them: Yes saves them under the name of the table the
// grid holds, No drops them. A name without a file keeps the grid's table,
// its edits still unsaved.
TEST_F(MainScreen, ANameLoadsWhenChosenAndAsksAboutUnsavedEditsFirst) {
  ConfigRowCount = 128;
  for (const auto& [name, station] : {std::pair{"PLANC", 12}, std::pair{"OTHER", 13}}) {
    SlaveConfTable = ConfTable{};
    SlaveConfTable[4].NumEsclave = WORD(station);
    SlaveConfTable[4].TeteDeBus = 1;
    ConfigName = name;
    ASSERT_TRUE(SaveDpConfigFile());
  }
  ConfigName = "PLANC";
  SlaveConfTable = ConfTable{};
  Start();
  Pass();
  ASSERT_EQ(SlaveConfTable[4].NumEsclave, 12);
  auto* combo = dynamic_cast<TCustomComboBox*>(Fig("Combo7"));
  ASSERT_NE(combo, nullptr);
  auto choose = [&](const char* name) {
    Select("Combo7");
    figapi::SetSelIndex(combo->Items.IndexOf(AnsiToWide(name)));
    Pass();
  };
  SlaveConfTable[2].NumEsclave = 7;  // an edit not saved
  ConfigModified = 1;
  combo->SetFocus();
  Application->ProcessMessages();
  for (char ch : std::string("PLANC2")) {
    combo->Perform(WM_CHAR, ch, 0);
    Pass();
  }
  EXPECT_EQ(SlaveConfTable[2].NumEsclave, 7);
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(ConfigName, "PLANC");
  combo->Perform(WM_KEYDOWN, VK_RETURN, 0);
  Pass();
  EXPECT_TRUE(asked_.empty()) << "no file replaces the edits";
  EXPECT_EQ(ConfigName, "PLANC2");
  EXPECT_EQ(SlaveConfTable[2].NumEsclave, 7);
  EXPECT_EQ(ConfigModified, 1);

  const std::string question = "Sauvegarde grille de Param\xE9trage: Voulez vous sauvegarder cette configuration ?";
  choose("PLANC");
  ASSERT_EQ(asked_, std::vector<std::string>{question});
  EXPECT_EQ(ConfigName, "PLANC");
  EXPECT_EQ(SlaveConfTable[2].NumEsclave, 0) << "No drops the edits";
  EXPECT_EQ(SlaveConfTable[4].NumEsclave, 12);

  asked_.clear();
  SlaveConfTable[2].NumEsclave = 7;
  SlaveConfTable[2].TeteDeBus = 1;
  ConfigModified = 1;
  answers_ = {IDYES};
  choose("OTHER");
  ASSERT_FALSE(asked_.empty());
  EXPECT_EQ(asked_[0], question);
  EXPECT_EQ(ConfigName, "OTHER");
  EXPECT_EQ(SlaveConfTable[4].NumEsclave, 13);
  EXPECT_EQ(SlaveConfTable[2].NumEsclave, 0);
  const std::string saved = ReadWholeFile(dir_ / "PLANC.DP");
  ASSERT_EQ(saved.size(), 231305u);
  EXPECT_EQ(static_cast<uint8_t>(saved[1 * sizeof(ConfDp) + 3]), 7) << "Yes saved the edit under PLANC";
  Select("Combo7");
  EXPECT_EQ(FigGetText(), "OTHER");
}

// A refused file leaves the grid with the configuration it held, and the
// name shown with it: the next save must not write it under the refused name.
TEST_F(MainScreen, ARefusedConfigurationFileKeepsTheNameOfTheGridsTable) {
  WriteWholeFile(dir_ / "Bad.DP", "too short");
  Start();
  Pass();
  SlaveConfTable[4].NumEsclave = 12;
  Select("Combo7");
  FigSetText("Bad");
  dynamic_cast<TWinControl*>(Fig("Combo7"))->Perform(WM_KEYDOWN, VK_RETURN, 0);
  Pass();
  EXPECT_EQ(SlaveConfTable[4].NumEsclave, 12);
  Select("Combo7");
  EXPECT_EQ(FigGetText(), "DPCONF");
  EXPECT_EQ(ConfigName, "DPCONF");
  Pass();
  Click("Button6");
  EXPECT_EQ(ReadWholeFile(dir_ / "Bad.DP"), "too short");
  const std::string saved = ReadWholeFile(dir_ / "DPCONF.DP");
  ASSERT_EQ(saved.size(), 231305u);
  EXPECT_EQ(static_cast<uint8_t>(saved[3 * sizeof(ConfDp) + 3]), 12) << "record 4's station number";
}

// --- Variable bar -----------------------------------------------------------

TEST_F(MainScreen, TheVariableListsShowTheUnitsNamesByTypeWithArraysAtIndexOne) {
  Compile("MVarglob",
          "Unit MVarglob; Interface Var MOTORSPEED, level : Word; fLAG : Boolean; Count : Integer;"
          " Speeds : Array [0..3] Of Word; Lamps : Array [1..4] Of Boolean; R : Real;"
          " ApSlaves, ApDiag : Array [0..128] Of Boolean; Implementation End.");
  const std::string unit = ReadWholeFile(dir_ / "MVarglob.QPU");
  Start();
  EXPECT_EQ(Items("Combo2"), (std::vector<std::string>{"Level", "Motorspeed", "Speeds[1]"}));
  // The lists sort themselves.
  EXPECT_EQ(Items("Combo3"), (std::vector<std::string>{"Apdiag[1]", "Apslaves[1]", "Flag", "Lamps[1]"}));
  EXPECT_EQ(Items("Combo4"), (std::vector<std::string>{"Count"}));
  EXPECT_FALSE(VariablesChanged);
  EXPECT_EQ(ReadWholeFile(dir_ / "MVarglob.QPU"), unit) << "both exchange arrays were there";

  // A name chosen in a list is what a drag from it carries.
  Select("Combo2");
  FigComboSetText("Motorspeed");
  Fig("Combo2")->LeftUpEdge = 1;
  Pass();
  EXPECT_EQ(GetDropName(), "Motorspeed");
  EXPECT_EQ(SystemVars.DRAGFROM.View(), "COMBO2");
}

// A project made before its folder got the global variables: its first
// reading gives it the source a new project starts with, compiled, and
// tells nothing.
TEST_F(MainScreen, AProjectWithoutItsGlobalVariablesGetsThemAtItsFirstReading) {
  DeleteFile(dir_ / "MVarglob.QPU");
  DeleteFile(dir_ / "MVarglob.pas");
  Start();
  EXPECT_TRUE(asked_.empty()) << asked_.front();
  EXPECT_EQ(ReadWholeFile(dir_ / "MVarGlob.pas"), NewGlobalVariablesSource());
  EXPECT_TRUE(FileExists(dir_ / "MVarglob.QPU"));
  VariablesChanged = true;
  Pass();
  EXPECT_EQ(Items("Combo3"), (std::vector<std::string>{"Apdiag[1]", "Apslaves[1]"}));
  EXPECT_TRUE(asked_.empty());
}

// A folder where the source cannot be written: told once per choice of
// project, not at every reading of the lists.
TEST_F(MainScreen, AGlobalVariablesSourceThatCannotBeWrittenIsToldOncePerChoiceOfProject) {
  ProjectFolder = dir_ / "gone";
  auto told = [this] {
    const auto n = std::count_if(asked_.begin(), asked_.end(), [](const std::string& a) {
      return a.rfind("Erreur Compilation Vars globales: Error WriteFile ", 0) == 0;
    });
    asked_.clear();
    return n;
  };
  StartMainScreen();
  EXPECT_EQ(told(), 1);
  for (const char* combo : {"Combo2", "Combo3", "Combo4"}) EXPECT_TRUE(Items(combo).empty()) << combo;
  VariablesChanged = true;  // the lists are read again
  Pass();
  EXPECT_EQ(told(), 0);
  ScreenApiSeams().RunProgramAndWait = [](std::string_view) {
    eprojet::ScreenState().ProjectConfirmed = true;
    return true;
  };
  Click("Button2");  // the same project chosen again
  Pass();
  EXPECT_EQ(told(), 1);
}

// Also in a folder whose name has letters outside ASCII, as a Linux user's
// folders are named (UTF-8) and the registry gives it to the configurator.
TEST_F(MainScreen, MissingExchangeArraysAreDeclaredAndListedAtTheNextReading) {
  bool started = false;
  for (const std::string sub : {"", "Vieux Projet \xC3\xA9"}) {
    SCOPED_TRACE(sub);
    const std::string folder = sub.empty() ? dir_.path() : dir_ / sub;
    ASSERT_TRUE(std::filesystem::create_directories(folder) || sub.empty());
    WriteWholeFile(folder + "/MVarglob.pas", "UNIT MVarglob;\r\nInterface\r\nVAR\r\n  Level : Word;\r\nBEGIN\r\nEND.\r\n");
    CompileOutput out;
    ASSERT_TRUE(CompileSource(folder + "/MVarglob.pas", ScriptRegistrars(), out)) << out.errors.Text();
    ProjectFolder = SystemPath(folder);
    if (!started) {
      Start();
      started = true;
    } else {
      VariablesChanged = true;  // as after a change of project
      Pass();
    }
    EXPECT_EQ(Items("Combo2"), (std::vector<std::string>{"Level"}));
    const std::string source = ReadWholeFile(folder + "/MVarglob.pas");
    for (const char* d : {"APSLAVES : ARRAY[0..128] OF Boolean;", "APDIAG : ARRAY[0..128] OF Boolean;"})
      EXPECT_NE(source.find(d), std::string::npos) << source;
    VariablesChanged = true;
    Pass();
    EXPECT_EQ(Items("Combo3"), (std::vector<std::string>{"Apdiag[1]", "Apslaves[1]"}));
    EXPECT_TRUE(asked_.empty()) << asked_.front();
  }
}

// --- Configuration page -----------------------------------------------------

TEST_F(MainScreen, TheFolderListStaysInTheFolderOfTheDriveShown) {
  Start();
  Pass();
  Select("Combo1");
  EXPECT_EQ(FigGetText(), "c:");
  Select("ListBox1");
  auto* folders = dynamic_cast<DirList*>(FigGetObject().object);
  ASSERT_NE(folders, nullptr);
  EXPECT_EQ(folders->GetDirectory(), GetCurrentDir());
}

// GSD folders under their own names: each line of the folder list opens its
// own folder (two that differ in case only as well), and a station added
// stores its file's path as the disk spells it, drive included, however the
// folder was reached: through the list or as the folder the program started in.
TEST_F(MainScreen, GsdFoldersOpenAndStoreTheirOwnNames) {
  // Made on the disk as named: the system's own calls find either for both.
  std::filesystem::create_directories(dir_ / "Case");
  std::filesystem::create_directories(dir_ / "case");
  std::filesystem::create_directories(dir_ / "Vend");
  WriteWholeFile(dir_ / "Case/KC.GSD", gsdfix::kCompact);
  WriteWholeFile(dir_ / "case/KC.GSD", gsdfix::kModular);
  WriteWholeFile(dir_ / "Vend/KC.GSD", gsdfix::kCompact);
  Start();
  // The list's path has the drive as the drive list shows it; the stored one
  // the system's form.
  const std::string own = SystemPath(dir_.path()), listed = "c:" + own.substr(2);
  for (const auto& [name, head] :
       {std::pair{"Case", "KC 16 Ein/Aus"}, std::pair{"case", "KM-200-01"}, std::pair{"Vend", "KC 16 Ein/Aus"}}) {
    SCOPED_TRACE(name);
    Select("ListBox1");
    dynamic_cast<DirList*>(FigGetObject().object)->SetDirectory(own);
    Pass();
    const std::vector<std::string> folders = Items("ListBox1");
    EXPECT_EQ(std::count(folders.begin(), folders.end(), std::string("Case")), 1);
    EXPECT_EQ(std::count(folders.begin(), folders.end(), std::string("case")), 1);
    EXPECT_EQ(std::count(folders.begin(), folders.end(), std::string("vend")), 0);
    const auto line = std::find(folders.begin(), folders.end(), std::string(name));
    ASSERT_NE(line, folders.end());
    Select("ListBox1");
    figapi::SetSelIndex(static_cast<int32_t>(line - folders.begin()));
    PendingDoubleClick = 1;
    Fig("ListBox1")->MouseInside = 1;
    Pass();
    Pass();
    ChooseFileShown("KC.GSD");
    Select("ListBox1");
    EXPECT_EQ(dynamic_cast<DirList*>(FigGetObject().object)->GetDirectory(), listed + "\\" + name);
    EXPECT_EQ(GsdFilePath, own + "\\" + name + "\\KC.GSD");
    EXPECT_EQ(Items("ListBox3").front(), head);
  }
  // The head station of the folder "Vend", added: the record names its file
  // by its own letters, as when the program starts in that folder.
  Select("ListBox1");
  dynamic_cast<DirList*>(FigGetObject().object)->SetDirectory(own + "\\VEND");
  Pass();
  ChooseFileShown("KC.GSD");
  Select("ListBox3");
  figapi::SetSelIndex(0);
  auto* list = dynamic_cast<TWinControl*>(Fig("ListBox3"));
  ASSERT_NE(list, nullptr);
  list->SetFocus();
  Application->ProcessMessages();
  list->Perform(WM_KEYDOWN, VK_RETURN, 0);
  Pass();
  list->Perform(WM_KEYUP, VK_RETURN, 0);
  Pass();
  EXPECT_EQ(SlaveConfTable[1].TeteDeBus, 1);
  EXPECT_EQ(SlaveConfTable[1].GsdName.Text(), own + "\\Vend\\KC.GSD");
  EXPECT_EQ(SlaveConfTable[1].Ident, 0x00C1);
}

TEST_F(MainScreen, TheModuleListIsReadAgainOnlyWhenTheFileChanges) {
  WriteWholeFile(dir_ / "compact.gsd", gsdfix::kCompact);
  WriteWholeFile(dir_ / "MODULAR.GSD", gsdfix::kModular);
  WriteWholeFile(dir_ / "notes.txt", "x");
  ForceFolder(dir_ / "broken.gsd");
  Start();
  ChooseGsd("compact.gsd");
  EXPECT_EQ(Items("ListBox2"), (std::vector<std::string>{"broken.gsd", "compact.gsd", "MODULAR.GSD"}));
  EXPECT_EQ(GsdFilePath, SystemPath(dir_.path()) + "\\compact.gsd");
  EXPECT_EQ(Items("ListBox3"), (std::vector<std::string>{"KC 16 Ein/Aus", "16 E/A Kompakt"}));

  WriteWholeFile(dir_ / "compact.gsd", gsdfix::kModular);
  ChooseGsd("compact.gsd");
  EXPECT_EQ(Items("ListBox3").size(), 2u) << "the same file is not read again";

  ChooseGsd("broken.gsd");
  EXPECT_TRUE(Items("ListBox3").empty()) << "a file that cannot be read lists nothing";
  ChooseGsd("compact.gsd");
  EXPECT_EQ(Items("ListBox3").front(), "KM-200-01");
}

TEST_F(MainScreen, ADoubleClickedModuleGoesIntoTheGrid) {
  WriteWholeFile(dir_ / "compact.gsd", gsdfix::kCompact);
  Start();
  ChooseGsd("compact.gsd");
  Select("ListBox3");
  figapi::SetSelIndex(0);
  auto* list = dynamic_cast<TCustomListBox*>(Fig("ListBox3"));
  ASSERT_NE(list, nullptr);
  // A double click on the blank part below the lines adds nothing.
  const TRect below = list->ItemRect(list->Items.Count() - 1);
  const TPoint blank = list->ClientToScreen(TPoint{below.Left + 5, below.Bottom + 5});
  ASSERT_LT(list->ItemAtPos(list->ScreenToClient(blank)), 0);
  SetCursorPos(blank.x, blank.y);
  list->LeftDownEdge = list->MouseInside = 1;
  PendingDoubleClick = 1;
  Pass();
  EXPECT_EQ(SlaveConfTable[1].NumEsclave, 0);
  const TRect first = list->ItemRect(0);
  const TPoint line = list->ClientToScreen(TPoint{first.Left + 5, (first.Top + first.Bottom) / 2});
  SetCursorPos(line.x, line.y);
  list->LeftDownEdge = list->MouseInside = 1;
  PendingDoubleClick = 1;
  Pass();
  EXPECT_FALSE(ModuleDoubleClicked) << "the grid took it in the same pass";
  EXPECT_EQ(SlaveConfTable[1].NumEsclave, 2);
  EXPECT_EQ(SlaveConfTable[1].TeteDeBus, 1);
}

// Return on a module line adds it as a double click does. A second head
// station is refused by a box; the Return that closes it goes down on the
// box's button and up on the list, which adds nothing more for it.
TEST_F(MainScreen, ReturnOnAModuleLineAddsItOnceAndTheBoxsReturnStaysInTheBox) {
  WriteWholeFile(dir_ / "compact.gsd", gsdfix::kCompact);
  Start();
  ChooseGsd("compact.gsd");
  Select("ListBox3");
  figapi::SetSelIndex(0);
  auto* list = dynamic_cast<TWinControl*>(Fig("ListBox3"));
  ASSERT_NE(list, nullptr);
  list->SetFocus();
  Application->ProcessMessages();
  auto stroke = [&](TWinControl* down, TWinControl* up) {
    down->Perform(WM_KEYDOWN, VK_RETURN, 0);
    Pass();
    up->Perform(WM_KEYUP, VK_RETURN, 0);
    Pass();
    Pass();
  };
  stroke(list, list);
  EXPECT_EQ(SlaveConfTable[1].TeteDeBus, 1);
  EXPECT_EQ(SlaveConfTable[1].NumEsclave, 2);
  EXPECT_TRUE(asked_.empty());

  TScreenForm* box = nullptr;
  app.CreateForm(box);
  auto* ok = new TButton(box);
  ok->SetParent(box);
  SetDialogResponder([&](const DialogRequest& r) {
    asked_.push_back(r.caption + ": " + r.text);
    ok->Perform(WM_KEYDOWN, VK_RETURN, 0);
    DialogAnswer a;
    a.button = IDOK;
    return a;
  });
  stroke(list, list);
  EXPECT_EQ(asked_, (std::vector<std::string>{"Erreur: D\xE9j\xE0 une Tete de Bus pr\xE9sente !"}));
  EXPECT_EQ(SlaveConfTable[2].NumEsclave, 0);
}

// The whole way of a variable from the variable bar to the grid, through the
// window system as the pointer does it: pressed on the combo box, moved and
// let go over the cell.
TEST_F(MainScreen, VariablesDraggedFromTheBarLandOnTheirColumn) {
  Compile("MVarglob",
          "Unit MVarglob; Interface Var ApSlaves, ApDiag : Array [0..128] Of Boolean;"
          " Level : Word; Count : Integer; Run : Boolean; Implementation End.");
  WriteWholeFile(dir_ / "MODULAR.GSD", gsdfix::kModular);
  Start();
  ChooseGsd("MODULAR.GSD");
  for (const char* line : {"KM-200-01", "8 DI", "8 DI"}) {
    SystemVars.DRAGFROM = "LISTBOX3";
    SetDropName(line);
    ModuleDoubleClicked = true;
    Pass();
  }
  ASSERT_EQ(SlaveConfTable[2].NumEsclave, 2);
  ASSERT_EQ(SlaveConfTable[3].NumEsclave, 2);
  const HWND h = main_->Form->Handle();
  auto at = [&](TControl* c, TPoint p) { return main_->Form->ScreenToClient(c->ClientToScreen(p)); };
  const struct {
    const char* combo;
    const char* item;
    int col, row;
  } cases[] = {{"Combo2", "Level", 5, 2}, {"Combo4", "Count", 5, 3}, {"Combo3", "Run", 6, 2}};
  for (const auto& c : cases) {
    Select(c.combo);
    FigComboSetText(c.item);
    Pass();
    TControl* combo = Fig(c.combo);
    Select("Window6");
    TZkGrid* grid = CurrentGrid();
    ASSERT_NE(grid, nullptr);
    const TPoint from = at(combo, TPoint{combo->Width() / 2, combo->Height() / 2});
    const TRect cell = grid->CellRect(c.col, c.row);
    const TPoint to = at(grid, TPoint{(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2});
    Headless().MouseMove(h, from.x, from.y);
    Headless().MouseDown(h, from.x, from.y);
    Application->ProcessMessages();
    Pass();
    Headless().MouseMove(h, (from.x + to.x) / 2, (from.y + to.y) / 2);
    Headless().MouseMove(h, to.x, to.y);
    Application->ProcessMessages();
    Pass();
    Headless().MouseUp(h, to.x, to.y);
    Application->ProcessMessages();
    Pass();
    Select("Window6");
    EXPECT_EQ(WideToAnsi(GridGetCellText(c.col, c.row)), c.item) << c.combo;
  }
  EXPECT_EQ(SlaveConfTable[2].PLCStockage.Text(), "Level");
  EXPECT_EQ(SlaveConfTable[3].PLCStockage.Text(), "Count");
  EXPECT_EQ(SlaveConfTable[2].PLCCde.Text(), "Run");
  EXPECT_TRUE(SlaveConfTable[3].PLCCde.Empty());
  EXPECT_EQ(SlaveConfTable[4].NumEsclave, 0) << "no row added";
}

TEST_F(MainScreen, TheChainedSwitchSetsTheFlagAndTheCountersShowNothing) {
  Start();
  Select("Switch1");
  figapi::SetCheck(1);
  Pass();
  EXPECT_EQ(ChainedFlag, 1);
  Select("Switch1");
  figapi::SetCheck(0);
  Pass();
  EXPECT_EQ(ChainedFlag, 0);
  for (const char* text : {"Text15", "Text19"}) {
    Select(text);
    EXPECT_EQ(FigGetMessage(), "") << text;
  }
}

}  // namespace
