// The configurator's whole life, headless under a fake clock: start-up in
// the order of its units, the loop, the ending handshake and the ending.
#include "apps/dpconf/configurator.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "objects/scriptedit/colmemo.h"
#include "apps/dpconf/tests/program_reset.h"
#include "objects/grid/gridapi.h"
#include "objects/spool/zkprint.h"
#include "platform/system/clock.h"
#include "platform/controls/cursors.h"
#include "platform/controls/dialogs.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/controls/forms.h"
#include "platform/events/messages.h"
#include "platform/draw/printer.h"
#include "platform/system/registry.h"
#include "platform/system/resources.h"
#include "platform/tests/support/pdf_tools.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/events/touch.h"
#include "profibus/screens/configgrid.h"
#include "profibus/screens/demoproject.h"
#include "profibus/config/dpconfig.h"
#include "profibus/bus/card.h"
#include "profibus/screens/livepage.h"
#include "profibus/screens/mainscreencard.h"
#include "platform/system/messagesink.h"
#include "profibus/screens/printouts.h"
#include "profibus/config/projectfolder.h"
#include "profibus/screens/screenunits.h"
#include "profibus/sim/simcard.h"
#include "profibus/tests/screen_fixture.h"
#include "runtime/screens/component.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/globalvars.h"
#include "runtime/stores/linkarea.h"
#include "runtime/screens/runcycle.h"
#include "runtime/api/screenapidrag.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/screens/screenlist.h"
#include "runtime/loader/screenloader.h"
#include "runtime/stores/sysvars.h"
#include "scriptlib/builtins/library/program_start.h"
#include "tools/screenwriter/screenwriter.h"

namespace {

std::vector<uint8_t> g_mainScreen;

class Configurator : public ::testing::Test {
 protected:
  void SetUp() override {
    kov::SetUiThread();
    kov::ResetQueueForTests();
    SetRegistryFile(dir_ + "/registry");
    savedApp_ = Application;
    Application = &app_;
    ResetRunCycle();
    ClearScreenList();
    ResetSystemVariables();
    ResetScreenLoader();
    MainScreenForm = nullptr;
    TakeDialogLog();
    // The program's end without a project comes back here instead of ending
    // the test program with its checks unmade.
    savedEnd_ = EndProgram;
    EndProgram = [this](int code) {
      endCode = code;
      Application->Terminate();
    };
  }
  void TearDown() override {
    EndProgram = savedEnd_;
    UninstallAllResources();
    ClearScreenList();
    while (app_.ComponentCount() > 0) delete app_.Components(0);
    Application = savedApp_;
    MainScreenForm = nullptr;
    CurrentForm = nullptr;
    CurrentFigure = nullptr;
    ResetRunCycle();
    SetRegistryFile("");
  }

  int endCode = -1;  // what the program's end was asked to return; -1: not asked

  // The configurator's plan with every step logged; `atStep` sees the
  // program's state as each step begins.
  StartupPlan Plan(const std::function<void(std::string_view)>& atStep = {}) {
    StartupPlan plan = ConfiguratorPlan({dir_ + "/dpconf", ""});
    plan.Trace = [this, atStep](std::string_view step) {
      steps.emplace_back(step);
      if (atStep) atStep(step);
    };
    return plan;
  }

  // Fakes for the loop: the tick timer, and a wait that counts the passes.
  void FakeLoop(const std::function<void(int pass)>& atPass) {
    CycleSeams().StartTimer = [](UINT, void (*)()) -> UINT { return 7; };
    CycleSeams().StopTimer = [this](UINT id) {
      stoppedTimers.push_back(id);
      return true;
    };
    CycleSeams().WaitForMessage = [this, atPass] { atPass(++passes); };
  }

  // What a second process starts from: no form, no screen, and the
  // configurator's state as a new process has it.
  void FreshProcess() {
    ForgetProgramRun();
    SlaveConfTable = ConfTable{};
    ProjectFolder.clear();
    ProjectName.clear();
    ConfigName.clear();
    ConfigModified = 0;
    steps.clear();
    passes = 0;
  }

  FakeClock clock_{5'000'000'000ull};
  ScopedClock useClock_{clock_};
  TScreenApplication app_{nullptr};
  std::vector<std::string> steps;
  std::vector<UINT> stoppedTimers;
  int passes = 0;
  TempDir tmp_;
  const std::string dir_ = tmp_.path();

 private:
  TApplication* savedApp_ = nullptr;
  std::function<void(int)> savedEnd_;
};

const std::vector<std::string> kStartSteps = {
    "archive",     "global store", "dictionary",  "link area",     "run time",    "touch",
    "application", "early classes", "loader",     "support",       "compiler",    "screen unit",
    "screen unit", "screen unit",  "screen unit", "screen unit",   "screen unit",
};

std::vector<std::string> Then(std::vector<std::string> v, std::initializer_list<const char*> more) {
  v.insert(v.end(), more.begin(), more.end());
  return v;
}

TEST_F(Configurator, WithoutItsScreensItStartsInOrderFindsNoWindowAndEnds) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kProjectsKey, true));
    reg.WriteString("", SystemPath(dir_));
  }
  bool userProgAtLoop = false;
  bool storeOpenAtLoop = false;
  bool objectClassesBeforeLoader = false;
  StartupPlan plan = Plan([&](std::string_view step) {
    if (step == "loader") objectClassesBeforeLoader = IsObjectClassRegistered("PageControl");
    if (step == "loop") {
      userProgAtLoop = static_cast<bool>(CycleSeams().CallUserProg);
      storeOpenAtLoop = GlobalVarsBase() != nullptr && LinkAreaData() != nullptr;
    }
  });
  EXPECT_EQ(RunProgram(plan), 0);
  EXPECT_EQ(steps, Then(kStartSteps, {"loop", "end layers", "end shared areas"}));
  EXPECT_TRUE(userProgAtLoop) << "the loader's start installs the RUNUSERPROG call";
  EXPECT_TRUE(objectClassesBeforeLoader);
  EXPECT_TRUE(storeOpenAtLoop);
  EXPECT_EQ(ProjectFolder, SystemPath(dir_)) << "the support unit read the registry";
  // No screen loaded: no main form, so the loop returned at once.
  EXPECT_EQ(MainScreenForm, nullptr);
  EXPECT_EQ(passes, 0);
  // The ending undid the start.
  EXPECT_FALSE(static_cast<bool>(CycleSeams().CallUserProg));
  EXPECT_EQ(ProgramScriptLoader(), nullptr);
  EXPECT_EQ(GlobalVarsBase(), nullptr);
  EXPECT_EQ(LinkAreaData(), nullptr);
  EXPECT_TRUE(TakeDialogLog().empty());
}

TEST_F(Configurator, TheMainScreenRunsUntilATerminateRequestIsAgreed) {
  ScreenBuilder main(7, "Configurateur");
  main.Figure(fkButton, "Button6");
  g_mainScreen = main.Build();
  static KovResource table[2];
  table[0] = {RT_RCDATA, "DPCONF", g_mainScreen.data(), static_cast<uint32_t>(g_mainScreen.size())};
  table[1] = {0, nullptr, nullptr, 0};
  InstallResources(table);

  TCustomForm* mainAtLoop = nullptr;
  size_t screensAtLoop = 0;
  FakeLoop([&](int pass) {
    if (pass == 3) Application->Terminate();
  });
  StartupPlan plan = Plan([&](std::string_view step) {
    if (step == "loop") {
      mainAtLoop = MainScreenForm;
      screensAtLoop = ScreenList().size();
    }
  });
  EXPECT_EQ(RunProgram(plan), 0);
  EXPECT_EQ(steps, Then(kStartSteps, {"loop", "end layers", "end shared areas"}));
  ASSERT_NE(mainAtLoop, nullptr);
  EXPECT_EQ(mainAtLoop->Name(), "DPCONF");
  EXPECT_EQ(screensAtLoop, 1u) << "only the main screen exists yet";
  // Screen windows opt out of pen press-and-hold.
  EXPECT_EQ(GetProp(mainAtLoop->Handle(), kTabletPenServiceProperty), 1u);
  // The request made in pass 3 raises END_SCEN in the cycle of pass 4;
  // no screen clears it, so that cycle posts the quit.
  EXPECT_EQ(passes, 4);
  EXPECT_TRUE(app_.Terminated());
  EXPECT_EQ(stoppedTimers, std::vector<UINT>{7});
  EXPECT_EQ(ScreenList().size(), 0u) << "the screen units' ends free their lists";
}

// The program's resource table with one screen left out (cut 0) or cut to
// its first bytes (cut above 0) or without its last -cut bytes (cut below 0).
std::vector<KovResource> ChangedTable(std::string_view screen, int cut) {
  std::vector<KovResource> rows;
  for (const KovResource* r = kov_resources_dpconf; r->type != 0; ++r) {
    KovResource row = *r;
    if (row.type == RT_RCDATA && row.name == screen) {
      if (cut == 0) continue;
      row.size = cut > 0 ? static_cast<uint32_t>(cut) : row.size - static_cast<uint32_t>(-cut);
    }
    rows.push_back(row);
  }
  rows.push_back({0, nullptr, nullptr, 0});
  return rows;
}

std::vector<std::string> ScreenNames() {
  std::vector<std::string> names;
  for (const auto& e : ScreenList()) names.push_back(e->Name);
  return names;
}

TEST_F(Configurator, TheSixScreensStartFromTheProgramsResourcesMainScreenFirst) {
  InstallResources(kov_resources_dpconf);
  // With a current project the main screen's grid asks for none.
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kProjectsKey, true));
    reg.WriteString("", dir_);
  }
  // A project with its global variables: the main screen's lists read them
  // and declare the exchange's arrays without an error.
  WriteWholeFile(dir_ + "/MVarGlob.pas", "UNIT\r\nInterface\r\nVAR\r\nBEGIN\r\nEND.\r\n");
  std::vector<std::string> atLoop;
  std::vector<int> startPendingAtLoop;
  std::string mainAtLoop;
  CursorRef cursorAtLoop;
  FakeLoop([](int) { Application->Terminate(); });
  StartupPlan plan = Plan([&](std::string_view step) {
    if (step != "loop") return;
    atLoop = ScreenNames();
    cursorAtLoop = ScreenCursor(1);
    for (const auto& e : ScreenList()) startPendingAtLoop.push_back(e->Form->StartPending);
    mainAtLoop = MainScreenForm ? MainScreenForm->Name() : "";
  });
  EXPECT_EQ(RunProgram(plan), 0);
  EXPECT_EQ(atLoop, (std::vector<std::string>{"DPCONF", "EVARGLOB", "EPROJET", "INFOTETE", "PARAMTETE",
                                              "PARAMMODULE"}));
  EXPECT_EQ(mainAtLoop, "DPCONF");
  // The main screen's first cycle ran during start-up; the others wait until shown.
  EXPECT_EQ(startPendingAtLoop, (std::vector<int>{0, 1, 1, 1, 1, 1}));
  EXPECT_EQ(TakeDialogLog(), std::vector<std::string>{}) << "every class found, every record whole";
  // The program's own cursor is screen cursor 1, its hot spot at the arrow's tip.
  ASSERT_NE(cursorAtLoop, nullptr);
  EXPECT_EQ(cursorAtLoop->Image.width, 32);
  EXPECT_EQ(cursorAtLoop->Image.height, 32);
  EXPECT_EQ(cursorAtLoop->HotSpot, (TPoint{0, 0}));
}

TEST_F(Configurator, AScreenWithoutItsResourceRegistersNothingAndTheOthersStart) {
  std::vector<KovResource> table = ChangedTable("EPROJET", 0);
  InstallResources(table.data());
  std::vector<std::string> atLoop;
  FakeLoop([](int) { Application->Terminate(); });
  EXPECT_EQ(RunProgram(Plan([&](std::string_view step) {
              if (step == "loop") atLoop = ScreenNames();
            })),
            0);
  EXPECT_EQ(atLoop, (std::vector<std::string>{"DPCONF", "EVARGLOB", "INFOTETE", "PARAMTETE", "PARAMMODULE"}));
  EXPECT_EQ(TakeDialogLog(), std::vector<std::string>{}) << "a missing screen shows nothing";
  EXPECT_EQ(endCode, 0) << "without the project screen no project can be chosen, and the program ends";
}

TEST_F(Configurator, ACorruptScreenStopsWithTheLoadersMessageNamingIt) {
  struct Case {
    int cut;                            // of DPCONF, as ChangedTable takes it
    std::vector<std::string> screens;   // registered when the loop starts
  } cases[] = {
      // More figures than the data can hold: refused at the header.
      {600, {"EVARGLOB", "EPROJET", "INFOTETE", "PARAMTETE", "PARAMMODULE"}},
      // Cut inside the last figure record: the figures read so far stay.
      {-20, {"DPCONF", "EVARGLOB", "EPROJET", "INFOTETE", "PARAMTETE", "PARAMMODULE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut);
    std::vector<KovResource> table = ChangedTable("DPCONF", c.cut);
    UninstallAllResources();
    InstallResources(table.data());
    FakeLoop([](int) { Application->Terminate(); });
    std::vector<std::string> atLoop;
    EXPECT_EQ(RunProgram(Plan([&](std::string_view step) {
                if (step == "loop") atLoop = ScreenNames();
              })),
              0);
    const std::vector<std::string> log = TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("DPCONF: DPCONF.syn", 0), 0u) << log[0];
    EXPECT_EQ(atLoop, c.screens);
    while (app_.ComponentCount() > 0) delete app_.Components(0);
  }
}

TEST_F(Configurator, ItsMessagesAreMessageBoxesWhileItRuns) {
  FakeLoop([](int) {});
  EXPECT_EQ(RunProgram(Plan([&](std::string_view step) {
              if (step == "compiler") kov::ShowMessage(kov::MessageIcon::Error, "Registre", "Error WriteFile");
            })),
            0);
  EXPECT_EQ(TakeDialogLog(), std::vector<std::string>{"Registre: Error WriteFile"});
  // After the ending the default sink writes to the standard error again.
  kov::ShowMessage(kov::MessageIcon::Info, "Registre", "after");
  EXPECT_EQ(TakeDialogLog(), std::vector<std::string>{});
}

// The station and description columns of the main screen's grid, rows 1 to
// `rows`, one text per row.
std::vector<std::string> GridRows(int rows) {
  std::vector<std::string> out;
  CurrentForm = MainScreenForm;
  if (!MainScreenForm || !FigSelect("Window6")) return out;
  for (int r = 1; r <= rows; ++r)
    out.push_back(WideToAnsi(GridGetCellText(1, r)) + " | " + WideToAnsi(GridGetCellText(2, r)));
  return out;
}

TEST_F(Configurator, ASecondStartOpensTheSameProjectAndTable) {
  setenv("KOV_CARD", "sim", 1);
  const std::string demo = dir_ + "/Demo";
  std::string error;
  ASSERT_TRUE(BuildDemoProject(demo, true, error)) << error;
  InstallResources(kov_resources_dpconf);
  struct Seen {
    std::string folder, name;
    std::vector<std::string> rows;
  };
  auto start = [&] {
    Seen seen;
    FakeLoop([](int) { Application->Terminate(); });
    EXPECT_EQ(RunProgram(Plan([&](std::string_view step) {
                if (step == "loop") seen = {ProjectFolder, ProjectName, GridRows(9)};
              })),
              0);
    return seen;
  };
  const Seen first = start();
  EXPECT_EQ(first.folder, SystemPath(demo));
  EXPECT_EQ(first.name, "Demo");
  EXPECT_EQ(first.rows, (std::vector<std::string>{
                            "2 | KSIM simulated I/O station", "2 | 2 Byte In/Out", "2 | 2 Byte In/Out",
                            "3 | KSIM simulated I/O station", "3 | 4 Byte In", "3 | 4 Byte Out",
                            "4 | KSIM simulated I/O station", "4 | 4 Byte In", " | "}));
  EXPECT_EQ(TakeDialogLog(), std::vector<std::string>{}) << "nothing asked, nothing saved on the way out";

  FreshProcess();
  const Seen second = start();
  EXPECT_EQ(second.folder, first.folder);
  EXPECT_EQ(second.name, first.name);
  EXPECT_EQ(second.rows, first.rows);
  EXPECT_EQ(TakeDialogLog(), std::vector<std::string>{});
  unsetenv("KOV_CARD");
}

std::vector<std::string> Lines(const char* figure) {
  std::vector<std::string> lines;
  CurrentForm = MainScreenForm;
  if (!FigSelect(figure)) return lines;
  for (int i = 0, n = figapi::GetCount(); i < n; ++i) lines.push_back(FigGetString(i));
  return lines;
}
std::string Text(const char* figure) {
  CurrentForm = MainScreenForm;
  return FigSelect(figure) ? FigGetText() : "(none)";
}

// The engineer's whole job on the demo project, through injected input: the
// card page, the live exchange, a module dragged onto the grid, the save and
// build, the global variables edited and compiled, and the print-out.
TEST_F(Configurator, TheMainJobRunsOnTheDemoProjectAndTheSimulatedBus) {
  const bool printable = HaveTool("pdftotext");
  setenv("KOV_CARD", "sim", 1);
  dpsim::SimCard card{1000000000};
  std::string error;
  ASSERT_TRUE(card.Bus().LoadSlaves(dpsim::DefaultBusText(), error)) << error;
  dpsim::InstallSimCard(&card);
  ScopedClock busTime(card.Clock());
  ScreenApiSeams().WaitForInput = [&card](DWORD ms) { card.Clock().StepMillis(ms); };
  TempDir spool;
  TPrinter printer(spool.path(), "pdf");
  SetSpoolPrinter(&printer);
  SpoolStart();
  const std::string demo = dir_ + "/Demo";
  ASSERT_TRUE(BuildDemoProject(demo, true, error)) << error;
  InstallResources(kov_resources_dpconf);

  auto pass = [&card] {
    card.Clock().StepMillis(500);  // the scan button runs on the 500 ms beat
    RunScreensCycle();
  };
  // Buttons of the card page take their edges as a click does.
  auto press = [&](const char* name) {
    TControl* f = FindFigureByName(MainScreenForm, name);
    ASSERT_NE(f, nullptr) << name;
    f->LeftDownEdge = f->LeftUpEdge = f->MouseInside = 1;
    pass();
  };
  auto f1 = [&] {
    MainScreenForm->Perform(WM_KEYDOWN, VK_F1, 0);
    pass();
  };
  size_t masterFrames = 0;
  auto frames = [&card] {
    size_t n = 0;
    for (const dpsim::BusFrame& f : card.Bus().Log()) n += f.origin == dpsim::BusFrame::kMaster;
    return n;
  };
  std::vector<std::string> liveStates, moduleRow, dialogs;
  bool editorTyped = false;
  // Waits inside the job's handlers return at once; the loop ends after the job.
  FakeLoop([](int) {});
  auto job = [&] {
    MainScreenForm->Show();
    TakeDialogLog();
    // Card page.
    press("Button3");
    EXPECT_EQ(Text("Text18"), "Carte OK");
    press("Button4");
    // The heading line as the program's dictionary gives it, then the stations.
    const std::vector<std::string> scan = Lines("ListBox4");
    EXPECT_EQ(std::vector<std::string>(scan.begin() + (scan.empty() ? 0 : 1), scan.end()),
              (std::vector<std::string>{"2", "3", "4"}));

    // Live page: on, two exchanges, off.
    f1();
    pass();
    pass();
    EXPECT_EQ(dpconf::TheLivePage().Running, 1);
    for (int st : {2, 3, 4}) EXPECT_EQ(dpconf::TheLivePage().Status[st], 1) << "station " << st << " in data exchange";
    CurrentForm = MainScreenForm;
    if (FigSelect("Window8"))
      for (int row = 1; row < GridGetRowCount(); ++row)
        if (std::string t = WideToAnsi(GridGetCellText(3, row)); !t.empty()) liveStates.push_back(t);
    f1();
    EXPECT_EQ(dpconf::TheLivePage().Running, 0);
    EXPECT_EQ(LiveMaster().Settings.ConfigLoaded, 0) << "the master is closed";
    masterFrames = frames();
    pass();
    EXPECT_EQ(frames(), masterFrames) << "nothing more is sent";

    // A module of the GSD file dropped on the grid.
    ASSERT_TRUE(ChooseGsdFile(MainScreenForm, demo, "KSIM0A55.GSD"));
    std::string line;
    for (const std::string& l : Lines("ListBox3"))
      if (l.find("4 Byte Out") != std::string::npos) line = l;
    ASSERT_FALSE(line.empty());
    CurrentForm = MainScreenForm;
    ASSERT_TRUE(FigSelect("Window6"));
    TZkGrid* grid = CurrentGrid();
    ASSERT_NE(grid, nullptr);
    SystemVars.DRAGFROM = "LISTBOX3";
    SetDropName(line);
    const TRect cell = grid->CellRect(1, 1);
    grid->MouseX = cell.Left + 2;
    grid->MouseY = cell.Top + 2;
    grid->Dropped = 1;
    pass();
    CurrentForm = MainScreenForm;
    FigSelect("Window6");
    for (int c = 1; c <= 4; ++c) moduleRow.push_back(WideToAnsi(GridGetCellText(c, 9)));

    // Save and build.
    ClickThroughWindows(MainScreenForm, "Button6");
    dialogs = TakeDialogLog();

    // The global variables, edited and compiled.
    TCustomForm* editor = nullptr;
    for (const auto& e : ScreenList())
      if (e->Name == "EVARGLOB") editor = e->Form;
    ASSERT_NE(editor, nullptr);
    {
      ModalScript script(editor, [&](int) {
        if (editorTyped) return editor->Close();
        CurrentForm = editor;
        // Typed once the editor shows the file's declarations, as a person would.
        if (!FigSelect("Window4") || ColMemoLineCount() == 0) return;
        ColMemoAddLine("Motor : Boolean;");
        editorTyped = true;
      });
      ClickThroughWindows(MainScreenForm, "Button1");
    }

    // The print-out.
    ClickThroughWindows(MainScreenForm, "Button7");
  };
  EXPECT_EQ(RunProgram(Plan([&](std::string_view step) {
              if (step != "loop") return;
              job();
              FakeLoop([](int) { Application->Terminate(); });
            })),
            0);

  EXPECT_EQ(liveStates, (std::vector<std::string>{"Ok", "Ok", "Ok"})) << "one status per default station";
  EXPECT_EQ(moduleRow, (std::vector<std::string>{"4", "4 Byte Out", "Output", "4"}));
  EXPECT_EQ(dialogs, (std::vector<std::string>{"Compilation Driver Profibus OK: PCKOVDP.QPU"}));
  const std::string dp = ReadWholeFile(demo + "/DPCONF.DP");
  ASSERT_EQ(dp.size(), 231305u);
  EXPECT_EQ(reinterpret_cast<const ConfDp*>(dp.data())[8].Model_name.Text(), "4 Byte Out");
  EXPECT_TRUE(FileExists(demo + "/PCKOVDP.Pas"));
  EXPECT_TRUE(FileExists(demo + "/PCKOVDP.QPU"));
  EXPECT_EQ(ReadWholeFile(demo + "/Serveur.cfg"), "PCKOVDP\r\n");
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Kovant\\DPM510", false));
    EXPECT_EQ(reg.ReadString("Adresse"), std::to_string(dpsim::kSimCardAddress));
    EXPECT_EQ(reg.ReadString("File"), "DPCONF");
  }
  EXPECT_TRUE(editorTyped);
  EXPECT_NE(ReadWholeFile(demo + "/MVarGlob.pas").find("Motor : Boolean;"), std::string::npos);
  EXPECT_TRUE(FileExists(demo + "/MVarGlob.QPU"));
  const std::string pdf = printer.LastFile();
  SetSpoolPrinter(nullptr);
  SpoolQueue.reset();
  ScreenApiSeams().WaitForInput = nullptr;
  dpsim::InstallSimCard(nullptr);
  unsetenv("KOV_CARD");
  ASSERT_FALSE(pdf.empty());
  if (printable) {
    EXPECT_NE(PdfText(pdf).find(AnsiToUtf8(kReportTitle)), std::string::npos);
  }
}

TEST_F(Configurator, AProjectFolderThatIsGoneGivesAnEmptyTableAndASaveShowsTheWriteError) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kProjectsKey, true));
    reg.WriteString("", SystemPath(dir_ + "/gone"));
  }
  InstallResources(kov_resources_dpconf);
  std::vector<std::string> rows, boxes;
  FakeLoop([](int) {});
  EXPECT_EQ(RunProgram(Plan([&](std::string_view step) {
              if (step != "loop") return;
              MainScreenForm->Show();
              rows = GridRows(2);
              TakeDialogLog();
              ClickThroughWindows(MainScreenForm, "Button6");
              boxes = TakeDialogLog();
              FakeLoop([](int) { Application->Terminate(); });
            })),
            0);
  EXPECT_EQ(rows, (std::vector<std::string>{" | ", " | "}));
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0], "Fichier configuration: Error OpenFile DPCONF.DP");
  EXPECT_FALSE(DirectoryExists(dir_ + "/gone")) << "nothing made in its place";
}

}  // namespace
