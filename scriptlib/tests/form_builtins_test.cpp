// Screens by name, numbered copies of a screen with its compiled unit, and
// the form settings file against an independently written fixture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/system/clock.h"
#include "platform/controls/forms.h"
#include "platform/events/messages.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/api/figureapi.h"
#include "runtime/figures/figures.h"
#include "runtime/screens/runcycle.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/loader/screenevents.h"
#include "runtime/screens/screenlist.h"
#include "runtime/loader/screenloader.h"
#include "runtime/stores/sysvars.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/tests/support/builtin_body_call.h"
#include "scriptlib/tests/support/compiled_script.h"
#include "tools/screenwriter/screenwriter.h"

namespace {

namespace fs = std::filesystem;

class FormBuiltins : public ::testing::Test {
 protected:
  // The run cycle, screen list, system variables and window state are process-wide, so they are
  // reset before the two screens are registered. MAIN gets figures_[0] and becomes the main screen
  // form, and OTHER gets figures_[1]. Both are shown, and MAIN is made current with no figure
  // selected.
  void SetUp() override {
    kov::SetUiThread();
    ResetRunCycle();
    ClearScreenList();
    ResetSystemVariables();
    ResetScreenWindowState();
    RegisterFigureFactories();
    main_ = Register("MAIN", 0);
    other_ = Register("OTHER", 1);
    MainScreenForm = main_;
    // The 400x300 size is the base for the later bounds checks. For example, moving to 10,20 with
    // the size kept gives 10,20,410,320.
    main_->SetBounds(0, 0, 400, 300);
    main_->Show();
    other_->Show();
    CurrentForm = main_;
    CurrentFigure = nullptr;
  }
  void TearDown() override {
    ClearScreenList();
    CurrentForm = nullptr;
    CurrentFigure = nullptr;
    MainScreenForm = nullptr;
    ResetScreenWindowState();
    ResetScreenLoader();
    ResetRunCycle();
    ResetSystemVariables();
  }
  // Each form is owned by forms_, so it is deleted when the fixture goes. It is registered under
  // its name, together with figure list slot i.
  TScreenForm* Register(const char* name, int i) {
    auto* form = new TScreenForm(Application);
    forms_.emplace_back(form);
    form->SetName(name);
    RegisterScreen(name, figures_[i], nullptr, form);
    return form;
  }

  FakeClock clock_;
  ScopedClock useClock_{clock_};
  std::vector<std::unique_ptr<TScreenForm>> forms_;
  TScreenForm* main_ = nullptr;
  TScreenForm* other_ = nullptr;
  std::unique_ptr<FigureList> figures_[2];
};

TEST_F(FormBuiltins, BoundsVisibilityAndHandlesByName) {
  // The empty name is the current form; 0 keeps the width and height.
  EXPECT_EQ(BuiltinBodyCall("FORMSETBOUNDS").Str(0, "").Int(1, 10).Int(2, 20).Run().call.ordinal, 1u);
  // The design bounds follow the move, not only the window rectangle.
  EXPECT_EQ(main_->BoundsRect(), (TRect{10, 20, 410, 320}));
  EXPECT_EQ(main_->DesignBounds.Left, 10);
  EXPECT_EQ(main_->DesignBounds.Top, 20);
  // The lower-case "other" matches OTHER. A width of 70 and a height of 80 at 5,6 put the right
  // edge at 75 and the bottom at 86.
  BuiltinBodyCall("FORMSETBOUNDS").Str(0, "other").Int(1, 5).Int(2, 6).Int(3, 70).Int(4, 80).Run();
  EXPECT_EQ(other_->BoundsRect(), (TRect{5, 6, 75, 86}));

  // Preset to 9 so the unknown-name call below can be seen overwriting every reference.
  int32_t v[4] = {9, 9, 9, 9};
  BuiltinBodyCall get("FORMGETBOUNDS");
  get.Str(0, "OTHER").Ref(1, &v[0]).Ref(2, &v[1]).Ref(3, &v[2]).Ref(4, &v[3]).Run();
  EXPECT_EQ(get.call.ordinal, 1u);
  // The getter gives the width and height, 70 and 80, not the right and bottom edges.
  EXPECT_EQ((std::vector<int32_t>(v, v + 4)), (std::vector<int32_t>{5, 6, 70, 80}));
  BuiltinBodyCall unknown("FORMGETBOUNDS");
  unknown.Str(0, "NOWHERE").Ref(1, &v[0]).Ref(2, &v[1]).Ref(3, &v[2]).Ref(4, &v[3]).Run();
  EXPECT_EQ(unknown.call.ordinal, 0u);
  // An unknown name answers 0 and still writes -1,-1 for the position and 0,0 for the size.
  EXPECT_EQ((std::vector<int32_t>(v, v + 4)), (std::vector<int32_t>{-1, -1, 0, 0}));

  EXPECT_EQ(BuiltinBodyCall("FORMVISIBLE").Str(0, "other").Run().call.ordinal, 1u);
  EXPECT_EQ(BuiltinBodyCall("FORMVISIBLE").Str(0, "NOWHERE").Run().call.ordinal, 0u);
  // The window handle comes back in the ordinal.
  EXPECT_EQ(BuiltinBodyCall("GETFORMHANDLE").Str(0, "OTHER").Run().call.ordinal, other_->Handle());
  EXPECT_EQ(BuiltinBodyCall("GETFORMHANDLE").Str(0, "NOWHERE").Run().call.ordinal, 0u);
  EXPECT_EQ(BuiltinBodyCall("CLOSEFORM").Str(0, "NOWHERE").Run().call.ordinal, 0u);
  EXPECT_EQ(BuiltinBodyCall("CLOSEFORM").Str(0, "Other").Run().call.ordinal, 1u);
  EXPECT_FALSE(other_->Visible());
}

// Only OTHER is hidden; the main form stays visible and stays the current form.
TEST_F(FormBuiltins, CloseAllFormsLeavesTheMainForm) {
  BuiltinBodyCall("CLOSEALLFORMS").Run();
  EXPECT_TRUE(main_->Visible());
  EXPECT_FALSE(other_->Visible());
  EXPECT_EQ(CurrentForm, main_);
}

TEST_F(FormBuiltins, BackgroundAndCycleCountOfTheCurrentForm) {
  // The control is owned by main_, so it goes with the form. Selecting it shows that the
  // background colour lands on main_ while a figure is current.
  auto* lamp = new TGraphicControl(main_);
  lamp->SetName("LAMP");
  lamp->SetParent(main_);
  CurrentFigure = lamp;
  BuiltinBodyCall("CHANGEBACKGROUNDCOLOR").Int(0, 0x00FF00).Run();
  EXPECT_EQ(main_->Color, static_cast<TColor>(0x00FF00));
  main_->CycleCount = 7;
  // FORMPROGCOUNTCALL reads the current form's CycleCount.
  EXPECT_EQ(BuiltinBodyCall("FORMPROGCOUNTCALL").Run().call.ordinal, 7u);
}

class ScreenCopies : public FormBuiltins {
 protected:
  // Compiles a program named Main_Auto that adds one to CYCLES on each run. It then writes
  // Main.syn, a 200x100 screen with one figure TEXT1, into the script folder. The working
  // directory moves to that folder so DUPLICATEFORM finds the screen file by its bare name. The
  // loader is made last, after the compiled file exists.
  void SetUp() override {
    FormBuiltins::SetUp();
    std::string error;
    ASSERT_TRUE(script_.Compile("VAR CYCLES : INTEGER; BEGIN CYCLES := CYCLES + 1; END.", error, "Main_Auto"))
        << error;
    ScreenBuilder screen(7, "Main");
    screen.Bounds(0, 0, 200, 100);
    screen.Figure(106, "TEXT1", 5, 5, 60, 20);
    const std::vector<uint8_t> bytes = screen.Build();
    WriteWholeFile(script_.folder + "/Main.syn", std::string(bytes.begin(), bytes.end()));
    oldCwd_ = fs::current_path();
    fs::current_path(script_.folder);
    loader_ = std::make_unique<ScriptLoader>();
  }
  // The working directory is restored before the base teardown clears the screens. The loader is
  // released last.
  void TearDown() override {
    fs::current_path(oldCwd_);
    FormBuiltins::TearDown();
    loader_.reset();
  }
  // The argument order is screen name, copy number, monitor, left, top.
  void Duplicate(const char* name, int copy, int monitor, int left, int top) {
    BuiltinBodyCall("DUPLICATEFORM").Str(0, name).Int(1, copy).Int(2, monitor).Int(3, left).Int(4, top).Run();
  }

  CompiledScript script_;
  std::unique_ptr<ScriptLoader> loader_;
  fs::path oldCwd_;
};

TEST_F(ScreenCopies, ACopyOpensWithItsOwnUnitAndIsShownAgainLater) {
  Duplicate("Main", 2, 0, 0, 0);
  TCustomForm* copy = FindRegisteredScreen("MAIN2");
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->Visible());
  // A monitor argument of 0 leaves the copy on monitor 1.
  EXPECT_EQ(copy->MonitorNumber, 1);
  EXPECT_NE(copy->FindComponent("TEXT1"), nullptr);
  TProgRun* unit = loader_->FindProgram("MAIN2_AUTO");
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->State, 1);  // run by the screen's cycle, not the task list
  // A single cycle runs the copy's unit once, so CYCLES goes from 0 to 1.
  FindScreen("MAIN2")->Cycle();
  ASSERT_EQ(unit->Variables.size(), 1u);
  EXPECT_EQ(*reinterpret_cast<int32_t*>(unit->Variables[0].address), 1);
  // The copies worked on left nothing behind.
  for (const auto& e : fs::directory_iterator(script_.folder))
    EXPECT_NE(e.path().filename().string().substr(0, 5), "MAIN2") << e.path();

  // Asking again for copy 2 while it is hidden adds no screen; the existing copy is shown again.
  const size_t screens = ScreenList().size();
  copy->Hide();
  Duplicate("Main", 2, 0, 0, 0);
  EXPECT_EQ(ScreenList().size(), screens);
  EXPECT_TRUE(copy->Visible());
}

// The screen's code uses a unit that lies beside it and is not loaded yet.
class ScreenCopiesUsingUnits : public ScreenCopies {
 protected:
  // Recompiles Main_Auto so that it uses U, and U in turn uses C, which holds LOADS. Each used
  // unit is compiled before the unit that uses it.
  void SetUp() override {
    ScreenCopies::SetUp();
    Compile("UNIT C; INTERFACE VAR LOADS : INTEGER; IMPLEMENTATION END.", "C");
    Compile(UnitU(1), "U");
    Compile("USES U; VAR CYCLES, SEEN : INTEGER; BEGIN CYCLES := CYCLES + 1; SEEN := STEP; END.", "Main_Auto");
  }
  void Compile(const std::string& source, const std::string& name) {
    std::string error;
    ASSERT_TRUE(script_.Compile(source, error, name)) << error;
  }
  // Its start-up block counts its loads in a unit of its own.
  static std::string UnitU(int step) {
    // The step parameter lets a test build a newer U whose STEP answers differently from the
    // loaded one.
    return "UNIT U; USES C; INTERFACE FUNCTION STEP : INTEGER;\n"
           "IMPLEMENTATION FUNCTION STEP : INTEGER; BEGIN RESULT := " + std::to_string(step) +
           "; END;\nBEGIN LOADS := LOADS + 1; END.";
  }
  // Reads a variable the loader knows by name. It returns -999 when there is none, a value no test
  // here expects.
  int32_t Var(const char* name) {
    const TVarRun* v = loader_->FindVariable(name);
    return v ? *reinterpret_cast<int32_t*>(v->Address) : -999;
  }
  // Scans one program's own variables by entry name. The program must already be loaded, since the
  // FindProgram result is used directly.
  int32_t Own(const char* unit, const char* name) {
    for (const LoadedVariable& v : loader_->FindProgram(unit)->Variables)
      if (v.entry.name == name) return *reinterpret_cast<int32_t*>(v.address);
    return -999;
  }
};

TEST_F(ScreenCopiesUsingUnits, ACopyFindsItsUsedUnitsWhereTheOriginalDoes) {
  Duplicate("Main", 2, 0, 0, 0);
  ASSERT_NE(FindRegisteredScreen("MAIN2"), nullptr);
  ASSERT_NE(loader_->FindProgram("MAIN2_AUTO"), nullptr) << loader_->LoaderLastError;
  EXPECT_NE(loader_->FindProgram("U"), nullptr);
  FindScreen("MAIN2")->Cycle();
  // SEEN takes STEP from the U compiled with step 1.
  EXPECT_EQ(Own("MAIN2_AUTO", "SEEN"), 1);
}

// The code of a screen, and what it uses, stay as long as the screen: a
// newer file of a unit it uses is refused, whoever asks, and nothing of it
// is unloaded or started a second time.
TEST_F(ScreenCopiesUsingUnits, AScreensCodeIsNeverUnloadedUnderIt) {
  // LOADS at 1 shows that U's start-up block ran once when the copy loaded.
  Duplicate("Main", 2, 0, 0, 0);
  ASSERT_NE(loader_->FindProgram("MAIN2_AUTO"), nullptr) << loader_->LoaderLastError;
  ASSERT_EQ(Var("LOADS"), 1);
  // This U answers 2, so the unit would see a different value if the newer file replaced the
  // loaded one.
  Compile(UnitU(2), "U");
  Compile("PROGRAM X; USES U; VAR S : INTEGER; BEGIN S := STEP; END.", "X");

  loader_->LoadQpuFile(script_.folder + "/U.QPU");
  EXPECT_EQ(loader_->LoaderLastError, script_.folder + "/U.QPU: U is in use; its newer file is not loaded");
  loader_->LoadQpuFile(script_.folder + "/X.QPU");
  EXPECT_EQ(loader_->LoaderLastError,
            script_.folder + "/X.QPU: its used unit U has a newer file, and the loaded U is in use");
  // The loader answers -1 and keeps the screen's program.
  EXPECT_EQ(loader_->QPUNLOAD("MAIN2_AUTO"), -1);
  loader_->UnloadAllUnits();
  ASSERT_NE(loader_->FindProgram("MAIN2_AUTO"), nullptr);

  FindScreen("MAIN2")->Cycle();
  EXPECT_EQ(Own("MAIN2_AUTO", "CYCLES"), 1);
  // SEEN staying 1 rather than 2 shows the copy still runs the U it was loaded with.
  EXPECT_EQ(Own("MAIN2_AUTO", "SEEN"), 1) << "the code it started with";
  EXPECT_EQ(Var("LOADS"), 1) << "U's start-up block ran once";
}

TEST_F(ScreenCopies, CopyZeroMovesTheScreenAndBadNamesAreRefused) {
  Duplicate("Main", 0, 1, 100, 50);
  // Copy 0 moves MAIN itself and keeps its 400x300 size, so 100,50 gives a right edge of 500 and a
  // bottom of 350.
  EXPECT_EQ(main_->BoundsRect(), (TRect{100, 50, 500, 350}));
  EXPECT_EQ(main_->DesignBounds.Left, 100);
  const size_t screens = ScreenList().size();
  WriteWholeFile(script_.folder + "/x.syn", ReadWholeFile(script_.folder + "/Main.syn"));
  // Each name carries a directory part, a backslash or a drive prefix. None of them adds a screen.
  for (const char* bad : {"../Main", "sub/Main", "sub\\Main", "C:Main"}) Duplicate(bad, 3, 1, 0, 0);
  EXPECT_EQ(ScreenList().size(), screens);
}

// ---- the form settings file ----

class FormSettings : public FormBuiltins {
 protected:
  // Loads a two-figure FSET screen into form_, moves it to 10,20, and gives each text figure its
  // own text, font height, colours and bounds. These are the values the saved-file fixture holds.
  // No figure is left current, so the tests start without a selection.
  void SetUp() override {
    FormBuiltins::SetUp();
    ScreenBuilder screen(7, "FSET");
    screen.Bounds(0, 0, 300, 200);
    screen.Figure(106, "TEXT1", 0, 0, 50, 20);
    screen.Figure(106, "TEXT2", 0, 0, 50, 20);
    const std::vector<uint8_t> bytes = screen.Build();
    WriteWholeFile(dir_ / "FSET.syn", std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(LoadScreenFile("FSET", dir_ / "FSET.syn", form_));
    form_->SetBounds(10, 20, 300, 200);
    CurrentForm = form_;
    Set("TEXT1", "Hello", -13, 0x0000FF, 0x00FF00, {5, 6, 100, 20});
    Set("TEXT2", "", -11, 0x123456, 0x654321, {40, 50, 60, 15});
    CurrentFigure = nullptr;
  }
  void TearDown() override {
    CurrentForm = nullptr;
    delete form_;
    FormBuiltins::TearDown();
  }
  // Text and font first: a text figure sizes itself to them.
  void Set(const char* name, const char* text, int fontHeight, int pen, int fill, TFigureBounds b) {
    ASSERT_TRUE(FigSelect(name));
    FigSetMessage(text);
    CurrentFigure->SetFontHeight(fontHeight);
    figapi::SetFillColor(fill);  // a text figure's pen takes its fill colour
    // The pen is set after the fill because setting the fill also sets the pen; in the other order
    // the pen value would be lost.
    figapi::SetColor(pen);
    CurrentFigure->SetBounds(b.Left, b.Top, b.Width, b.Height);
  }

  TempDir dir_;
  TCustomForm* form_ = nullptr;
};

TEST_F(FormSettings, SavedFilesMatchTheRecordLayout) {
  // The saved bytes must match the fixture exactly.
  BuiltinBodyCall("SAVEFORM").Str(0, (dir_ / "two.bin").c_str()).Run();
  EXPECT_EQ(ReadWholeFile(dir_ / "two.bin"), ReadWholeFile(KOV_FORM_FIXTURES "/form_two.bin"));
  EXPECT_EQ(CurrentFigure, nullptr);  // the current figure is put back

  // A form with no figures, made on the stack. It is current only until the test ends, and
  // TearDown clears CurrentForm.
  TScreenForm alone(Application);
  alone.SetName("ALONE");
  alone.SetBounds(10, 20, 300, 200);
  CurrentForm = &alone;
  BuiltinBodyCall("SAVEFORM").Str(0, (dir_ / "alone.bin").c_str()).Run();
  EXPECT_EQ(ReadWholeFile(dir_ / "alone.bin"), ReadWholeFile(KOV_FORM_FIXTURES "/form_alone.bin"));
}

TEST_F(FormSettings, LoadingAppliesTheCompleteRecordsOnly) {
  // The offsets follow the record layout. The form record is a length byte, the four letters of
  // FSET and a 16-byte rectangle, 21 bytes in all. TEXT1's record starts at 21 with a length byte
  // and five letters, then its rectangle.
  std::string file = ReadWholeFile(KOV_FORM_FIXTURES "/form_two.bin");
  // The form moves; TEXT1's record is whole; TEXT2's is cut inside its text slot.
  file.replace(1 + 4, 16, std::string("\x07\0\0\0\x08\0\0\0\x6B\0\0\0\x70\0\0\0", 16));
  // TEXT1's record is 290 bytes long, so TEXT2's starts at byte 311.
  const size_t second = 21 + 290;
  // New fill colours (a text figure's pen follows its fill).
  file.replace(21 + 1 + 5 + 16 + 4, 4, std::string("\x11\0\0\0", 4));
  file.replace(second + 1 + 5 + 16 + 4, 4, std::string("\x22\0\0\0", 4));
  // The five letters of "Howdy" overwrite the five of "Hello", so the text's length byte stays
  // valid.
  file.replace(21 + 1 + 5 + 16 + 12 + 1, 5, "Howdy");
  // Dropping the last 100 bytes cuts TEXT2's record.
  WriteWholeFile(dir_ / "cut.bin", file.substr(0, file.size() - 100));
  FigSelect("TEXT2");
  BuiltinBodyCall("LOADFORM").Str(0, (dir_ / "cut.bin").c_str()).Run();
  EXPECT_EQ(form_->BoundsRect(), (TRect{7, 8, 107, 112}));
  ASSERT_TRUE(FigSelect("TEXT1"));
  EXPECT_EQ(figapi::GetFillColor(), 0x11);
  EXPECT_EQ(FigGetMessage(), "Howdy");
  ASSERT_TRUE(FigSelect("TEXT2"));
  EXPECT_EQ(figapi::GetFillColor(), 0x654321);

  // Lengths that run past the end stop the reading; a missing file does nothing.
  WriteWholeFile(dir_ / "short.bin", std::string("\x40", 1) + "FSET");
  BuiltinBodyCall("LOADFORM").Str(0, (dir_ / "short.bin").c_str()).Run();
  BuiltinBodyCall("LOADFORM").Str(0, (dir_ / "none.bin").c_str()).Run();
  // Neither the short file nor the missing one moved the form.
  EXPECT_EQ(form_->BoundsRect(), (TRect{7, 8, 107, 112}));
}

// Edges beyond any screen or a rectangle turned inside out leave that
// record's bounds alone; the rest of the record and the file still count.
TEST_F(FormSettings, RectanglesNoScreenHoldsLeaveTheBoundsAsTheyWere) {
  const std::string good = ReadWholeFile(KOV_FORM_FIXTURES "/form_two.bin");
  // Packs four int32 edges (left, top, right, bottom) in native byte order into the 16 bytes of a
  // rectangle slot.
  const auto rect = [](int32_t l, int32_t t, int32_t r, int32_t b) {
    const int32_t v[4] = {l, t, r, b};
    return std::string(reinterpret_cast<const char*>(v), sizeof v);
  };
  // Snapshots taken so that each bad load can be compared with the bounds as they were.
  const TRect form = form_->BoundsRect();
  FigSelect("TEXT1");
  const TRect text = CurrentFigure->BoundsRect();
  CurrentFigure = nullptr;
  // Extreme or oversized edges, and one rectangle whose left edge (50) lies beyond its right edge
  // (10).
  const std::string bad[] = {rect(INT32_MIN, 0, INT32_MAX, 10), rect(0, -1592030637, 20, 905969664),
                             rect(50, 50, 10, 60), rect(0, 0, 20, 16777217)};
  for (const std::string& r : bad) {
    std::string file = good;
    file.replace(1 + 4, 16, r);
    // The same rectangle goes into TEXT1's record, right after its length byte and five letters.
    file.replace(21 + 1 + 5, 16, r);
    // A new fill colour in the same record shows that the rest of the record is still applied.
    file.replace(21 + 1 + 5 + 16 + 4, 4, std::string("\x11\0\0\0", 4));
    WriteWholeFile(dir_ / "far.bin", file);
    BuiltinBodyCall("LOADFORM").Str(0, (dir_ / "far.bin").c_str()).Run();
    EXPECT_EQ(form_->BoundsRect(), form);
    ASSERT_TRUE(FigSelect("TEXT1"));
    EXPECT_EQ(CurrentFigure->BoundsRect(), text);
    EXPECT_EQ(figapi::GetFillColor(), 0x11);
    // Restores the fill and clears the selection so that each case starts alike.
    figapi::SetFillColor(0x654321);
    CurrentFigure = nullptr;
  }
}

}  // namespace
