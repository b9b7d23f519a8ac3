// A compiled script reaches the screen operations through their registered rows.
#include <gtest/gtest.h>

#include "platform/system/clock.h"
#include "platform/controls/forms.h"
#include "platform/events/messages.h"
#include "runtime/screens/runcycle.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/loader/screenevents.h"
#include "runtime/screens/screenlist.h"
#include "runtime/stores/sysvars.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/core/registration.h"
#include "scriptlib/tests/support/compiled_script.h"

namespace {

// Two registered screen forms, with MAINSCREEN shown, main and current. Programs the script asks
// to start are recorded in started_ instead of launched, and OTHER's registered callback counts
// its cycles.
class ScreenBuiltinsScript : public ::testing::Test {
 protected:
  void SetUp() override {
    kov::SetUiThread();
    ResetRunCycle();
    ClearScreenList();
    ResetSystemVariables();
    ResetScreenWindowState();
    ScreenApiSeams().StartProgram = [this](std::string_view cmd) {
      started_.emplace_back(cmd);
      return true;
    };
    main_ = new TScreenForm(Application);
    main_->SetName("MAINSCREEN");
    other_ = new TScreenForm(Application);
    other_->SetName("OTHER");
    RegisterScreen("MAINSCREEN", figures_[0], nullptr, main_);
    RegisterScreen("OTHER", figures_[1], [this] { ++otherCycles_; }, other_);
    MainScreenForm = main_;
    main_->Show();
    CurrentForm = main_;
  }
  // The loader goes first, then the screen list and the globals that point at the forms, so no
  // global still names a form when it is deleted.
  void TearDown() override {
    loader_.reset();
    ClearScreenList();
    CurrentForm = nullptr;
    MainScreenForm = nullptr;
    delete other_;
    delete main_;
    Application->Title.clear();
    ResetScreenWindowState();
    ResetRunCycle();
    ResetSystemVariables();
  }

  // Compiles source as unit "S" and runs it with a new loader, which is kept until TearDown.
  // Returns false with error set if either step fails.
  bool Run(const std::string& source, std::string& error) {
    if (!script_.Compile(source, error, "S")) return false;
    loader_ = std::make_unique<ScriptLoader>();
    return script_.Run(*loader_, error, "S");
  }
  int32_t Int(const std::string& name) { return script_.Int(name); }
  std::string Str(const std::string& name) { return script_.Str(name); }

  FakeClock clock_;
  ScopedClock useClock_{clock_};
  CompiledScript script_;
  std::unique_ptr<ScriptLoader> loader_;
  TScreenForm* main_ = nullptr;
  TScreenForm* other_ = nullptr;
  std::unique_ptr<FigureList> figures_[2];
  int otherCycles_ = 0;
  std::vector<std::string> started_;
};

// SETPAGE and GETPAGE round-trip 3, and SETCAPTION also sets the application title.
// DISPLAY('other') finds OTHER despite the case, shows it and runs one cycle of it. Of the two
// program commands, only DISPLAY('Tool.exe -y') reaches StartProgram. CLOSEAPPLI sets
// TerminateRequested, and the current form stays MAINSCREEN.
TEST_F(ScreenBuiltinsScript, PagesCaptionsDisplayAndCloseGoThroughTheRows) {
  std::string error;
  ASSERT_TRUE(Run("VAR P : INTEGER; C : STRING;\n"
                  "BEGIN\n"
                  "  SETPAGE(3);\n"
                  "  P := GETPAGE;\n"
                  "  SETCAPTION('Main screen');\n"
                  "  C := GETCAPTION;\n"
                  "  DISPLAY('other');\n"
                  "  DISPLAYEX('Tool.exe -x', 1);\n"
                  "  DISPLAY('Tool.exe -y');\n"
                  "  CLOSEAPPLI;\n"
                  "END.\n",
                  error))
      << error;
  EXPECT_EQ(main_->CurrentPage, 3);
  EXPECT_EQ(Int("P"), 3);
  EXPECT_EQ(Str("C"), "Main screen");
  EXPECT_EQ(Application->Title, "Main screen");
  EXPECT_TRUE(other_->Visible());
  EXPECT_EQ(otherCycles_, 1);
  EXPECT_EQ(started_, (std::vector<std::string>{"Tool.exe -y"}));
  EXPECT_EQ(TerminateRequested, 1);
  EXPECT_EQ(CurrentForm, main_);
}

}  // namespace
