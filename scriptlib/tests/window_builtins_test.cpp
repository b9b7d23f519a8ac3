// A compiled script asks whether its screen cycles, builds popup menus and
// selects the printer through the registered rows.
#include <gtest/gtest.h>

#include "platform/system/clock.h"
#include "platform/controls/forms.h"
#include "platform/controls/menus.h"
#include "platform/draw/printer.h"
#include "platform/controls/showmessage.h"
#include "runtime/loader/screenevents.h"
#include "runtime/stores/sysvars.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/core/registration.h"
#include "scriptlib/tests/support/compiled_script.h"
#include "scriptlib/builtins/screens/windows.h"

namespace {

// Each test gets a form named PANEL as CurrentForm, no current figure and a fake clock; TearDown
// resets every global the tests change, so that none of them carries over into the next test.
class WindowBuiltinsScript : public ::testing::Test {
 protected:
  void SetUp() override {
    kov::SetUiThread();
    ResetSystemVariables();
    form_ = new TScreenForm(Application);
    form_->SetName("PANEL");
    CurrentForm = form_;
    CurrentFigure = nullptr;
  }
  void TearDown() override {
    // The loader goes first, before the popup menus and the form it ran against are freed.
    loader_.reset();
    ResetScriptPopupMenus();
    CurrentForm = nullptr;
    CurrentFigure = nullptr;
    ForcedCycle = 0;
    delete form_;
    ResetSystemVariables();
  }

  // Every run compiles into the same CompiledScript and gets a new ScriptLoader; a failed compile
  // or run aborts only this helper.
  void Run(const std::string& source) {
    std::string error;
    ASSERT_TRUE(script_.Compile(source, error, "S")) << error;
    loader_ = std::make_unique<ScriptLoader>();
    ASSERT_TRUE(script_.Run(*loader_, error, "S")) << error;
  }
  // One WINDOWVALID call: its answer and START_SCEN after it.
  std::pair<int32_t, int32_t> WindowValidOnce() {
    // START_SCEN is read after WINDOWVALID, so the pair shows whether the call cleared the start
    // flag.
    Run("VAR V, S : INTEGER;\nBEGIN\n  IF WINDOWVALID THEN V := 1 ELSE V := 0;\n"
        "  IF START_SCEN THEN S := 1 ELSE S := 0;\nEND.\n");
    return {script_.Int("V"), script_.Int("S")};
  }

  FakeClock clock_;
  // Declared after clock_, so it is destroyed before the clock it installs.
  ScopedClock useClock_{clock_};
  CompiledScript script_;
  std::unique_ptr<ScriptLoader> loader_;
  TScreenForm* form_ = nullptr;
};

TEST_F(WindowBuiltinsScript, WindowValidFollowsVisibilityStartAndEnding) {
  SystemVars.START_SCEN = 1;
  EXPECT_EQ(WindowValidOnce(), std::make_pair(0, 1));  // hidden: nothing changes
  EXPECT_EQ(form_->CycleCount, 0);

  form_->Show();
  // The first visible call answers 1 and leaves START_SCEN set, the second clears it, and each
  // counts one cycle: two in all.
  EXPECT_EQ(WindowValidOnce(), std::make_pair(1, 1));
  EXPECT_EQ(WindowValidOnce(), std::make_pair(1, 0));
  EXPECT_EQ(form_->CycleCount, 2);
  EXPECT_EQ(form_->DisplayPending, 0);
  EXPECT_EQ(CurrentFigure, form_);

  // Cycling only while active.
  Run("BEGIN WINDIALOG(TRUE); SETCANCLOSE(FALSE); END.\n");
  EXPECT_EQ(form_->CanClose, 0);
  EXPECT_EQ(form_->CycleOnlyWhenActive, 1);
  // Whether the form is active depends on the display, so the answer is compared with
  // Screen->ActiveForm().
  EXPECT_EQ(WindowValidOnce().first, Screen->ActiveForm() == form_ ? 1 : 0);
  form_->CycleOnlyWhenActive = 0;

  // Ending: a form past its first cycle runs, even hidden.
  form_->Hide();
  SystemVars.END_SCEN = 1;
  // With END_SCEN set, the hidden form past its first cycle runs; StartPending stops it again, and
  // ForcedCycle overrides that.
  EXPECT_EQ(WindowValidOnce().first, 1);
  form_->StartPending = 1;
  EXPECT_EQ(WindowValidOnce().first, 0);
  ForcedCycle = 1;
  EXPECT_EQ(WindowValidOnce().first, 1);
}

TEST_F(WindowBuiltinsScript, PopupMenusAreBuiltFromTextsAndCheckedHandles) {
  // 'Open,12' gives caption and item number, 'Close' gets 1 and 'Bad,x9' gets 0; destroying sets
  // the variable to 0, and the stale handle in F and the forged one add nothing, so three items
  // remain.
  Run("VAR H, G, Z, F : INTEGER; D : STRING;\n"
      "BEGIN\n"
      "  D := GETDROP;\n"
      "  H := POPUPMENUCREATE;\n"
      "  POPUPMENUADDCHILD(H, 'Open,12');\n"
      "  POPUPMENUADDCHILD(H, 'Close');\n"
      "  POPUPMENUADDCHILD(H, 'Bad,x9');\n"
      "  Z := 0;\n"
      "  POPUPMENUDESTROY(Z);\n"
      "  G := POPUPMENUCREATE;\n"
      "  F := G;\n"
      "  POPUPMENUDESTROY(G);\n"
      "  POPUPMENUADDCHILD(F, 'Gone');\n"
      "  POPUPMENUADDCHILD(12345, 'Forged');\n"
      "END.\n");
  EXPECT_EQ(script_.Str("D"), "");  // no drag yet
  EXPECT_NE(script_.Int("H"), 0);
  EXPECT_EQ(script_.Int("Z"), 0);
  EXPECT_EQ(script_.Int("G"), 0);
  TPopupMenu* menu = form_->PopupMenu;
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->Items()->Count(), 3);
  EXPECT_EQ(menu->Items()->Items(0)->Caption, u"Open");
  EXPECT_EQ(menu->Items()->Items(0)->ItemNumber, 12);
  EXPECT_EQ(menu->Items()->Items(1)->Caption, u"Close");
  EXPECT_EQ(menu->Items()->Items(1)->ItemNumber, 1);
  EXPECT_EQ(menu->Items()->Items(2)->ItemNumber, 0);

  // A second menu replaces (and frees) the one the form showed.
  Run("VAR H, K : INTEGER;\nBEGIN\n  H := POPUPMENUCREATE;\n  POPUPMENUADDCHILD(H, 'Next,2');\nEND.\n");
  ASSERT_NE(form_->PopupMenu, nullptr);
  EXPECT_EQ(form_->PopupMenu->Items()->Items(0)->Caption, u"Next");
}

TEST_F(WindowBuiltinsScript, PrinterSelectionGoesToThePlatformPrinter) {
  TPrinter& p = Printer();
  const bool wasAvailable = p.Available();
  p.SetAvailable(true);
  // FALSE gives landscape, and the index -1 reads back as 0.
  Run("VAR I : INTEGER;\nBEGIN\n  SETPRINTERFORMAT(FALSE);\n  SETPRINTERINDEX(-1);\n  I := GETPRINTERINDEX;\nEND.\n");
  EXPECT_EQ(p.Orientation(), poLandscape);
  EXPECT_EQ(script_.Int("I"), 0);
  std::string error;
  // Compiled and run by hand, because Run asserts success and this run must fail.
  ASSERT_TRUE(script_.Compile("BEGIN SETPRINTERINDEX(99); END.\n", error, "S")) << error;
  loader_ = std::make_unique<ScriptLoader>();
  EXPECT_FALSE(script_.Run(*loader_, error, "S"));
  EXPECT_NE(error.find("Printer selected is not valid"), std::string::npos) << error;
  // The platform printer is shared, so its orientation and availability are restored.
  p.SetOrientation(poPortrait);
  p.SetAvailable(wasAvailable);
}

}  // namespace

namespace {

TEST_F(WindowBuiltinsScript, ShowMessageShowsTheText) {
  // Drains the messages shown earlier, so that only this run's are compared.
  TakeShownMessages();
  Run("BEGIN SHOWMESSAGE('Pump started'); END.\n");
  EXPECT_EQ(TakeShownMessages(), (std::vector<std::string>{"Pump started"}));
}

}  // namespace
