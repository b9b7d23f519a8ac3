// The global-variables editor shown from the main screen: its two editors
// over MVARGLOB.Pas, the save and compile on closing, the marked compile
// error, the print-out, and the exchange unit the engine runs after a save.
#include "profibus/screens/varscreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "objects/scriptedit/colmemo.h"
#include "objects/spool/zkprint.h"
#include "platform/events/messages.h"
#include "platform/media/beep.h"
#include "platform/system/files.h"
#include "platform/draw/printer.h"
#include "platform/tests/support/pdf_tools.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/tests/support/temp_registry.h"
#include "platform/system/process.h"
#include "profibus/config/cardaddress.h"
#include "profibus/config/confdp.h"
#include "profibus/config/dpconfig.h"
#include "profibus/config/projectfolder.h"
#include "profibus/screens/configsteps.h"
#include "profibus/screens/demoproject.h"
#include "profibus/screens/screenunits.h"
#include "profibus/sim/simcard.h"
#include "profibus/tests/screen_fixture.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/filehelpers.h"
#include "runtime/stores/globalvars.h"
#include "runtime/stores/qpuformat.h"
#include "runtime/api/screenapiscreens.h"

namespace {

using namespace evarglob;

std::string Source(const std::vector<std::string>& declarations, const std::vector<std::string>& init,
                   const std::string& head = "UNIT\r\nInterface\r\nVAR\r\n") {
  std::string s = head;
  for (const std::string& l : declarations) s += l + "\r\n";
  s += "BEGIN\r\n";
  for (const std::string& l : init) s += l + "\r\n";
  return s + "END.\r\n";
}

class VarScreen : public ConfiguratorScreenFixture {
 protected:
  void SetUp() override {
    ConfiguratorScreenFixture::SetUp();
    ProjectFolder = dir_.path();
    StoreProjectFolder() = dir_.path();
    TakeBeepLog();
    // The store reads the unit of the current folder.
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    ASSERT_TRUE(MapPlcVarArea());
  }
  void TearDown() override {
    unit_.reset();
    main_.reset();
    ProjectFolder.clear();
    StoreProjectFolder().clear();
    ConfigName.clear();
    ConfigRowCount = 0;
    std::memset(&SlaveConfTable, 0, sizeof SlaveConfTable);
    StopGlobalStore();
    EXPECT_EQ(chdir(cwd_), 0);
    SetSpoolPrinter(nullptr);
    SpoolQueue.reset();
    ConfiguratorScreenFixture::TearDown();
  }

  // Shows the editor alone: the main screen's form is there, its handlers
  // (which declare the exchange's arrays in the source) are not.
  void Open() {
    main_ = std::make_unique<ScreenUnit>();
    unit_ = std::make_unique<ScreenUnit>();
    ASSERT_TRUE(main_->Start(ConfiguratorScreens()[0].Name, std::span<const ScreenUnit::Binding>()));
    ASSERT_TRUE(unit_->Start("EVARGLOB", ConfiguratorScreens()[1].Bindings));
    DisplayScreen("EVARGLOB");
    Pass();
    ASSERT_TRUE(unit_->Form->Visible());
  }
  // Starts the main screen with its handlers and the editor hidden.
  void StartMainScreen() {
    main_ = std::make_unique<ScreenUnit>();
    unit_ = std::make_unique<ScreenUnit>();
    ASSERT_TRUE(main_->Start(ConfiguratorScreens()[0].Name, ConfiguratorScreens()[0].Bindings,
                             ConfiguratorScreens()[0].OwnStart));
    ASSERT_TRUE(unit_->Start("EVARGLOB", ConfiguratorScreens()[1].Bindings));
    DisplayScreen("DPCONF");
    Pass();
  }
  // Clicks the main screen's Button1: the editor is shown modally, and its
  // loop's passes run `step`.
  void ShowModallyFromTheMainScreen(const std::function<void(int)>& step) {
    ModalScript script(unit_->Form, step);
    ClickThroughWindows(main_->Form, "Button1");
    EXPECT_LT(script.Passes(), ModalScript::kMaxPasses);
  }
  std::vector<std::string> MainList(const char* combo) {
    CurrentForm = main_->Form;
    EXPECT_TRUE(FigSelect(combo)) << combo;
    std::vector<std::string> items;
    for (int i = 0, n = figapi::GetCount(); i < n; ++i) items.push_back(FigGetString(i));
    return items;
  }
  void Pass() { RunScreensCycle(); }
  void Select(const char* name) {
    CurrentForm = unit_->Form;
    ASSERT_TRUE(FigSelect(name)) << name;
  }
  std::vector<std::string> Lines(const char* editor) {
    Select(editor);
    std::vector<std::string> lines;
    for (int32_t i = 0; i < ColMemoLineCount(); ++i) lines.push_back(ColMemoGetLine(i));
    return lines;
  }
  // Replaces the editor's text as typing would, then lets the screen see it.
  void Type(const char* editor, const std::vector<std::string>& lines) {
    Select(editor);
    ColMemoClear();
    for (const std::string& l : lines) ColMemoAddLine(l);
    Pass();
  }
  // True when the form closed.
  bool Close() {
    unit_->Form->Close();
    return !unit_->Form->Visible();
  }
  std::string File(const char* name) { return FileExists(dir_ / name) ? ReadWholeFile(dir_ / name) : "(none)"; }

  TempRegistry registry_;
  TempDir dir_;
  std::unique_ptr<ScreenUnit> main_, unit_;
  char cwd_[4096];
};

TEST_F(VarScreen, ShowingLoadsBothPartsPastTheFirstThreeLines) {
  WriteWholeFile(dir_ / "MVARGLOB.Pas", Source({"A : Integer;", "begin", ""}, {"A := 1;"}, "x\r\ny\r\nz\r\n"));
  Open();
  // A "BEGIN" in another letter case is a declaration line.
  EXPECT_EQ(Lines("Window4"), (std::vector<std::string>{"A : Integer;", "begin", ""}));
  EXPECT_EQ(Lines("Window3"), (std::vector<std::string>{"A := 1;"}));
  EXPECT_EQ(DeclarationsChanged, 0);
  EXPECT_EQ(InitialisationChanged, 0);
}

// The declarations editor, the splitter and the initialisation editor stand
// top to bottom as the screen places them, whatever order they load in.
TEST_F(VarScreen, TheSplitterLiesBetweenTheTwoEditors) {
  Open();
  TControl* declarations = FindFigureByName(unit_->Form, "Window4");
  TControl* initialisation = FindFigureByName(unit_->Form, "Window3");
  TControl* splitter = FindFigureByName(unit_->Form, "Rectang1");
  ASSERT_TRUE(declarations && initialisation && splitter);
  EXPECT_EQ(declarations->Top(), 0);
  EXPECT_EQ(splitter->Top(), declarations->Top() + declarations->Height());
  EXPECT_EQ(initialisation->Top(), splitter->Top() + splitter->Height());
}

TEST_F(VarScreen, ASourceWithoutEndMarksLoadsToItsEndOnce) {
  WriteWholeFile(dir_ / "MVARGLOB.Pas", "UNIT\r\nInterface\r\nVAR\r\nA : Integer;\r\nB : Real;");
  Open();
  EXPECT_EQ(Lines("Window4"), (std::vector<std::string>{"A : Integer;", "B : Real;"}));
  EXPECT_TRUE(Lines("Window3").empty());
  WriteWholeFile(dir_ / "MVARGLOB.Pas", "UNIT\r\nInterface\r\nVAR\r\nA : Integer;\r\nBEGIN\r\nA := 2;\r\n");
  unit_->Form->DisplayPending = 1;
  Pass();
  EXPECT_EQ(Lines("Window3"), (std::vector<std::string>{"A := 2;"}));
}

TEST_F(VarScreen, CtrlAndALetterCompleteTheCaretLine) {
  Open();
  const struct {
    uint16_t key;
    const char* completion;
  } cases[] = {{'B', " : Boolean;"},
               {'b', " : Boolean;"},
               {'A', " : Array [1..10] Of Integer;"},
               {'i', " : Integer;"},
               {'R', " : Real;"},
               {'s', " : String;"},
               {'Q', ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Type("Window4", {"First", "Flag"});
    Select("Window4");
    ColMemoSetCaretXY(5, 2);
    CurrentFigure->Focused = 1;
    SystemVars.CTRLACTIVED = 1;
    PendingKey = c.key;
    Pass();
    SystemVars.CTRLACTIVED = 0;
    const std::string line = std::string("Flag") + c.completion;
    EXPECT_EQ(Lines("Window4"), (std::vector<std::string>{"First", line}));
    EXPECT_EQ(ColMemoCaretLine(), 2);
    auto* memo = FindColMemo();
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->GetCaretXY().x, static_cast<int32_t>(line.size()));
  }
}

TEST_F(VarScreen, ClosingUnchangedWritesNothing) {
  const std::string source = Source({"A : Integer;"}, {});
  WriteWholeFile(dir_ / "MVARGLOB.Pas", source);
  Open();
  EXPECT_TRUE(Close());
  EXPECT_EQ(File("MVARGLOB.Pas"), source);
  EXPECT_EQ(File("MVARGLOB.Bak"), "(none)");
  EXPECT_EQ(File("MVARGLOB.QPU"), "(none)");
}

TEST_F(VarScreen, ClosingAfterAChangeSavesCompilesAndReloadsTheVariables) {
  const std::string old = Source({"A : Integer;"}, {}, "UNIT Old;\r\nx\r\nvar\r\n");
  WriteWholeFile(dir_ / "MVARGLOB.Pas", old);
  Open();
  Type("Window4", {"A : Integer;", "Motor : Boolean;"});
  Type("Window3", {"A := 3;"});
  EXPECT_TRUE(Close());
  EXPECT_EQ(File("MVARGLOB.Bak"), old);
  EXPECT_EQ(File("MVARGLOB.Pas"), Source({"A : Integer;", "Motor : Boolean;"}, {"A := 3;"}));
  EXPECT_NE(File("MVARGLOB.QPU"), "(none)");
  EXPECT_EQ(DeclarationsLineCount, 4);
  bool found = false;
  for (const GlobalVarEntry& e : GlobalVarTable()) found = found || e.name == "MOTOR" || e.name == "Motor";
  EXPECT_TRUE(found);
  EXPECT_TRUE(TakeBeepLog().empty());
  RunScreenCycleByName("EVARGLOB");  // the hidden screen's forced cycle
  // The forced cycle of the hidden screen empties both editors.
  EXPECT_TRUE(Lines("Window4").empty());
}

TEST_F(VarScreen, ShownFromTheMainScreenItsNewVariablesReachTheMainScreensLists) {
  WriteWholeFile(dir_ / "MVARGLOB.Pas", Source({"A : Integer;"}, {}));
  StartMainScreen();
  // The main screen declared the exchange's arrays at its start.
  EXPECT_EQ(MainList("Combo3"), (std::vector<std::string>{"Apdiag[1]", "Apslaves[1]"}));
  const std::vector<std::string> loaded = {"A : Integer;", "APSLAVES : ARRAY[0..128] OF Boolean;",
                                           "APDIAG : ARRAY[0..128] OF Boolean;"};
  bool typed = false;
  ShowModallyFromTheMainScreen([&](int) {
    if (typed) {
      unit_->Form->Close();
    } else if (Lines("Window4") == loaded) {
      Select("Window4");
      ColMemoAddLine("Motor : Boolean;");
      ColMemoAddLine("Flow : Word;");
      Select("Window3");
      ColMemoAddLine("Flow := 3;");
      typed = true;
    }
  });
  EXPECT_TRUE(typed);
  EXPECT_FALSE(unit_->Form->Visible());
  EXPECT_NE(File("MVARGLOB.Pas").find("Flow : Word;\r\nBEGIN\r\nFlow := 3;\r\nEND."), std::string::npos);
  EXPECT_EQ(MainList("Combo2"), (std::vector<std::string>{"Flow"}));
  EXPECT_EQ(MainList("Combo3"), (std::vector<std::string>{"Apdiag[1]", "Apslaves[1]", "Motor"}));
  EXPECT_EQ(MainList("Combo4"), (std::vector<std::string>{"A"}));
}

// Escape closes the editor as its window's close button does: the change
// is saved and compiled on the way; one that does not compile keeps it open.
TEST_F(VarScreen, EscapeClosesTheEditorAsItsCloseButtonDoes) {
  WriteWholeFile(dir_ / "MVARGLOB.Pas", Source({"A : Integer;"}, {}));
  StartMainScreen();
  std::vector<std::string> declared = {"Motor : Nothing;", "Motor : Boolean;"};
  std::vector<bool> openAfter;
  int escaped = 0;
  ModalScript script(unit_->Form, [&](int) {
    if (!openAfter.empty() && escaped == 0) return;
    if (escaped > 0 && escaped++ < 3) return;  // the passes that close it
    if (escaped > 0) {
      openAfter.push_back(unit_->Form->Visible());
      escaped = 0;
    }
    if (openAfter.size() == declared.size() || Lines("Window4").empty()) return;
    Select("Window4");
    ColMemoClear();
    ColMemoAddLine("A : Integer;");
    ColMemoAddLine(declared[openAfter.size()]);
    auto* editor = dynamic_cast<TWinControl*>(FindColMemo());
    ASSERT_NE(editor, nullptr);
    editor->Perform(WM_KEYDOWN, VK_ESCAPE, 0);
    editor->Perform(WM_KEYUP, VK_ESCAPE, 0);
    escaped = 1;
  });
  ClickThroughWindows(main_->Form, "Button1");
  EXPECT_LT(script.Passes(), ModalScript::kMaxPasses);
  EXPECT_EQ(openAfter, (std::vector<bool>{true}));
  EXPECT_FALSE(unit_->Form->Visible());
  EXPECT_NE(File("MVARGLOB.Pas").find("Motor : Boolean;"), std::string::npos);
  EXPECT_EQ(TakeBeepLog().size(), 1u) << "the compile error's";
}

TEST_F(VarScreen, NoDeclarationLeftDeletesSourceAndUnitKeepingTheBackup) {
  const std::string old = Source({"A : Integer;"}, {});
  WriteWholeFile(dir_ / "MVARGLOB.Pas", old);
  WriteWholeFile(dir_ / "MVARGLOB.QPU", "unit");
  Open();
  Type("Window4", {" \t", ""});
  EXPECT_TRUE(Close());
  EXPECT_EQ(File("MVARGLOB.Bak"), old);
  EXPECT_EQ(File("MVARGLOB.Pas"), "(none)");
  EXPECT_EQ(File("MVARGLOB.QPU"), "(none)");
}

TEST_F(VarScreen, ACompileErrorKeepsTheScreenOpenAndMarksItsOwnLine) {
  // Source lines: 1-3 fixed, 4-5 declarations, 6 BEGIN, 7-8 initialisation,
  // 9 END.; an error on a fixed line marks the nearest editor line.
  const struct {
    const char* name;
    std::vector<std::string> declarations, init;
    int32_t sourceLine;
    const char* editor;
    int32_t line;
  } cases[] = {
      {"second declaration", {"A : Integer;", "  B : Nothing;"}, {"A := 1;", "A := 2;"}, 5, "Window4", 2},
      {"first declaration", {"A Integer;", "B : Integer;"}, {"A := 1;", "A := 2;"}, 4, "Window4", 1},
      {"second statement", {"A : Integer;", "B : Integer;"}, {"A := 1;", "A := Q;"}, 8, "Window3", 2},
      {"first statement", {"A : Integer;", "B : Integer;"}, {"Q := 1;", "A := 2;"}, 7, "Window3", 1},
      {"on BEGIN", {"A : Integer;", "B : Integer"}, {"A := 1;", "A := 2;"}, 6, "Window4", 2},
      {"on END.", {"A : Integer;", "B : Integer;"}, {"A := 1;", "A := (2"}, 9, "Window3", 2},
  };
  WriteWholeFile(dir_ / "MVARGLOB.Pas", Source({"A : Integer;"}, {}));
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Type("Window4", c.declarations);
    Type("Window3", c.init);
    EXPECT_FALSE(Close());
    EXPECT_EQ(TakeBeepLog(), std::vector<uint32_t>{0});
    EXPECT_EQ(ScreenState().CompileErrors.Line(), c.sourceLine);
    Select(c.editor);
    auto* memo = FindColMemo();
    ASSERT_NE(memo, nullptr);
    const int32_t column = ScreenState().CompileErrors.Column() - 1;
    EXPECT_EQ(memo->GetCaretXY(), (TPoint{column, c.line - 1}));
    EXPECT_EQ(memo->BlockBegin(), (TPoint{column, c.line - 1}));
    EXPECT_EQ(memo->BlockEnd().y, c.line - 1);
    Select("Text2");
    EXPECT_EQ(FigGetMessage(), ScreenState().CompileErrors.Text());
    EXPECT_FALSE(ScreenState().CompileErrors.Text().empty());
    EXPECT_EQ(File("MVARGLOB.QPU"), "(none)");
    // The editors keep what was typed.
    EXPECT_EQ(Lines("Window4"), c.declarations);
  }
}

// A text that does not compile changes nothing on disk, however often the
// close is tried (a stop request tries it again): the source, its backup
// and the last good unit stay, and the engine keeps running that unit. The
// fixed text is saved as usual, and the screen shown again shows no error
// of the text it had before.
TEST_F(VarScreen, ACompileErrorLeavesTheFilesAndNoErrorWhenShownAgain) {
  WriteWholeFile(dir_ / "MVARGLOB.Pas", Source({"A : Integer;"}, {}));
  Open();
  Type("Window4", {"A : Integer;", "B : Integer;"});
  ASSERT_TRUE(Close());
  const std::string source = File("MVARGLOB.Pas"), backup = File("MVARGLOB.Bak"), unit = File("MVARGLOB.QPU");
  ASSERT_NE(unit, "(none)");

  DisplayScreen("EVARGLOB");
  Pass();
  Type("Window4", {"A : Integer;", "B : Inconnu;"});
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_FALSE(Close());
    EXPECT_EQ(File("MVARGLOB.Pas"), source);
    EXPECT_EQ(File("MVARGLOB.Bak"), backup);
    EXPECT_EQ(File("MVARGLOB.QPU"), unit);
  }
  Select("Text2");
  EXPECT_NE(FigGetMessage(), "");

  Type("Window4", {"A : Integer;", "B : Boolean;"});
  EXPECT_TRUE(Close());
  EXPECT_EQ(File("MVARGLOB.Bak"), source);
  EXPECT_EQ(File("MVARGLOB.Pas"), Source({"A : Integer;", "B : Boolean;"}, {}));
  EXPECT_NE(File("MVARGLOB.QPU"), unit);
  DisplayScreen("EVARGLOB");
  Pass();
  Select("Text2");
  EXPECT_EQ(FigGetMessage(), "");
}

TEST_F(VarScreen, ASourceThatCannotBeWrittenKeepsTheScreenAndTheEditors) {
  ForceFolder(dir_ / "MVARGLOB.Pas");  // a folder in the file's place
  Open();
  Type("Window4", {"A : Integer;"});
  EXPECT_FALSE(Close());
  const std::vector<std::string> log = TakeDialogLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("Erreur: Error WriteFile ", 0), 0u) << log[0];
  EXPECT_EQ(Lines("Window4"), std::vector<std::string>{"A : Integer;"});
}

// A character Windows-1252 cannot hold (typed or pasted into an editor) is
// refused when the screen closes: named in a box, selected in its editor,
// the screen kept open and the files as they were; once it goes, the save
// goes through.
TEST_F(VarScreen, ACharacterTheSourceCannotHoldIsRefusedAndSelected) {
  const std::string before = Source({"A : Integer;"}, {"A := 1;"});
  WriteWholeFile(dir_ / "MVARGLOB.Pas", before);
  Open();
  Select("Window3");
  TColMemo* memo = FindColMemo();
  ASSERT_NE(memo, nullptr);
  memo->Lines().Put(0, u"A := 2; { \u0142\u00F3d\u017A }");
  Pass();
  TakeBeepLog();
  EXPECT_FALSE(Close());
  const std::vector<std::string> log = TakeDialogLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("U+0142 (initialisation, ligne 1, colonne 11)"), std::string::npos) << log[0];
  EXPECT_EQ(TakeBeepLog().size(), 1u);
  EXPECT_EQ(memo->GetSelText(), u"\u0142");
  EXPECT_EQ(File("MVARGLOB.Pas"), before);
  EXPECT_EQ(File("MVARGLOB.Bak"), "(none)");

  memo->Lines().Put(0, u"A := 2; { lodz \u00F3 }");
  Pass();
  EXPECT_TRUE(Close());
  EXPECT_EQ(File("MVARGLOB.Pas"), Source({"A : Integer;"}, {"A := 2; { lodz \xF3 }"}));
}

// A source whose read fails (here a link to the process's own memory, whose
// first page no read reaches) is not in the editors, so a save asks before
// replacing it: No writes nothing, Yes replaces it.
TEST_F(VarScreen, ASourceThatCouldNotBeReadIsReplacedOnlyOnYes) {
  std::filesystem::create_symlink("/proc/self/mem", dir_ / "MVARGLOB.Pas");
  std::vector<std::string> asked;
  std::deque<int> answers;
  const DialogResponder old = SetDialogResponder([&](const DialogRequest& r) {
    asked.push_back(r.caption + ": " + r.text);
    DialogAnswer a;
    a.button = answers.empty() ? IDNO : answers.front();
    if (!answers.empty()) answers.pop_front();
    return a;
  });
  Open();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("Error ReadFile "), std::string::npos) << asked[0];
  Type("Window4", {"A : Integer;"});
  EXPECT_TRUE(Close());
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[1].find("MVARGLOB.Pas n'a pas pu"), std::string::npos) << asked[1];
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "MVARGLOB.Pas"));
  EXPECT_EQ(File("MVARGLOB.Bak"), "(none)");
  EXPECT_EQ(File("MVARGLOB.QPU"), "(none)");

  // Shown again, it is read again; emptied declarations would remove it:
  // the same question first.
  DisplayScreen("EVARGLOB");
  Pass();
  Type("Window4", {"A : Integer;"});
  Type("Window4", {""});
  EXPECT_TRUE(Close());
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_NE(asked[3].find("n'a pas pu"), std::string::npos) << asked[3];
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "MVARGLOB.Pas"));

  DisplayScreen("EVARGLOB");
  Pass();
  std::filesystem::remove(dir_ / "MVARGLOB.Pas");
  WriteWholeFile(dir_ / "MVARGLOB.Pas", "theirs");
  Type("Window4", {"B : Integer;"});
  answers = {IDYES};
  EXPECT_TRUE(Close());
  EXPECT_EQ(asked.size(), 6u);
  EXPECT_EQ(File("MVARGLOB.Pas"), Source({"B : Integer;"}, {}));
  SetDialogResponder(old);
}

TEST_F(VarScreen, PrintingLeavesNoWorkingFileAndPrintsAListing) {
  if (!HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  TempDir spool, temp;
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string savedTmp = oldTmp ? oldTmp : "";
  ::setenv("TMPDIR", temp.path().c_str(), 1);
  TPrinter printer(spool.path(), "pdf");
  SetSpoolPrinter(&printer);
  SpoolStart();
  WriteWholeFile(dir_ / "MVARGLOB.Pas", Source({"Speed : Integer;"}, {"Speed := 4;"}));
  Open();
  ClickThroughWindows(unit_->Form, "Button1");
  if (oldTmp)
    ::setenv("TMPDIR", savedTmp.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  // The copy that was printed is gone from the project and the temporary folder.
  EXPECT_EQ(File("Temp"), "(none)");
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  EXPECT_EQ(File("MVARGLOB.QPU"), "(none)") << "nothing changed: nothing compiled";
  const std::string pdf = printer.LastFile();
  ASSERT_FALSE(pdf.empty());
  const std::string text = PdfText(pdf, true);
  for (const char* s : {"Variables Globales", "Speed : Integer;", "Initialisation", "Speed := 4;"})
    EXPECT_NE(text.find(s), std::string::npos) << s;
}

// Printing saves and compiles only a change; closing after it has nothing
// left to write.
TEST_F(VarScreen, PrintingWritesOnlyAChangeAndClosingAfterItWritesNothingMore) {
  TempDir spool;
  TPrinter printer(spool.path(), "pdf");
  SetSpoolPrinter(&printer);
  SpoolStart();
  const std::string source = Source({"Speed : Integer;"}, {});
  WriteWholeFile(dir_ / "MVARGLOB.Pas", source);
  Open();
  ClickThroughWindows(unit_->Form, "Button1");
  ASSERT_FALSE(printer.LastFile().empty());
  EXPECT_EQ(File("MVARGLOB.Bak"), "(none)");
  EXPECT_EQ(File("MVARGLOB.QPU"), "(none)");

  Type("Window4", {"Speed : Integer;", "Run : Boolean;"});
  ClickThroughWindows(unit_->Form, "Button1");
  EXPECT_EQ(File("MVARGLOB.Bak"), source);
  const std::string unit = File("MVARGLOB.QPU");
  EXPECT_NE(unit, "(none)");
  DeleteFile(dir_ / "MVARGLOB.Bak");
  EXPECT_TRUE(Close());
  EXPECT_EQ(File("MVARGLOB.Bak"), "(none)");
  EXPECT_EQ(File("MVARGLOB.Pas"), Source({"Speed : Integer;", "Run : Boolean;"}, {}));
  EXPECT_EQ(File("MVARGLOB.QPU"), unit);
}

// Everyday work: the exchange unit is built, then the editor adds a
// variable; the engine runs the unit built before as it is. A variable the
// unit reads, changed, has the engine refuse the unit, naming the variable.
TEST_F(VarScreen, TheEngineRunsTheExchangeUnitBuiltBeforeAVariableWasAdded) {
  const std::string project = dir_ / "Demo";
  std::string error;
  ASSERT_TRUE(BuildDemoProject(project, false, error)) << error;
  ProjectFolder = project;
  StoreProjectFolder() = project;
  ASSERT_EQ(chdir(project.c_str()), 0);
  ConfigName = "DPCONF";
  ASSERT_TRUE(LoadDpConfigFile());
  ConfigRowCount = kConfigRecordCount;
  CardAddress = dpsim::kSimCardAddress;
  ASSERT_TRUE(GenerateExchangeScript(false));
  ASSERT_TRUE(WriteServeurCfg());
  QpuUnit exchange;
  ASSERT_TRUE(ReadQpuFile(project + "/PCKOVDP.QPU", exchange).ok());
  ASSERT_FALSE(exchange.usedInterfaces.empty()) << "the unit keeps what it uses of MVARGLOB";

  const struct {
    const char* what;
    std::string from, to;  // a declaration line replaced, or added when from is empty
    int engineExit;
    const char* said;
  } cases[] = {
      {"a variable added", "", "  Flow : Word;", 0, nullptr},
      {"a variable it reads changed", "  ApSlaves : Array [0..128] Of Boolean;", "  ApSlaves : Array [0..64] Of Boolean;",
       1, "PCKOVDP was compiled against another interface of MVARGLOB (APSLAVES); compile PCKOVDP again"},
  };
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!unit_->Form->Visible()) {
      DisplayScreen("EVARGLOB");
      Pass();
    }
    std::vector<std::string> declarations = Lines("Window4");
    if (c.from.empty()) {
      declarations.push_back(c.to);
    } else {
      auto at = std::find(declarations.begin(), declarations.end(), c.from);
      ASSERT_NE(at, declarations.end());
      *at = c.to;
    }
    Type("Window4", declarations);
    ASSERT_TRUE(Close());
    ASSERT_NE(File("Demo/MVARGLOB.Bak"), "(none)");

    DWORD status = 0;
    const std::string errors = dir_ / "engine.txt";
    ASSERT_TRUE(RunProgramAndWait("/bin/sh",
                                  {"-c", "KOV_CARD=none KOV_REGISTRY_FILE=\"$3\" \"$0\" --cycles 2 \"$1\" 2>\"$2\"",
                                   std::string(KOV_BINARY_DIR) + "/bin/rtengine", project, errors,
                                   registry_.dir / "registry"},
                                  &status));
    const std::string said = ReadWholeFile(errors);
    EXPECT_EQ(status, DWORD(c.engineExit)) << said;
    if (c.said) {
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    } else {
      EXPECT_EQ(said.find("another interface"), std::string::npos) << said;
    }
  }
}

}  // namespace
