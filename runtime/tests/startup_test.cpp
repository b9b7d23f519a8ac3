/*
 * Runs RunStartup on a plan whose steps log their names. Three screens are built in memory and
 * installed as resources, one of them corrupted. The test checks the step order, that the bad
 * screen is reported while the others still load, and which forms keep a pending start. It then
 * runs the application loop until a handler's flag closes the main screen and Run ends.
 */
#include "runtime/loader/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/system/registry.h"
#include "platform/system/resources.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/stores/archive.h"
#include "support/cycle_fixture.h"
#include "tools/screenwriter/screenwriter.h"

namespace {

// Shared by the plan steps and the screen handlers, so one vector records the order of both.
std::vector<std::string> g_log;
void MainStarted() { g_log.push_back("main handler"); }
void OtherStarted() { g_log.push_back("other handler"); }
// Registered for BUTTON7. Once the loop sets INT_SYS[0] to 1, it clears the flag and closes the
// main screen.
void MainAlways() {
  if (SystemVars.INT_SYS[0] == 1) {
    SystemVars.INT_SYS[0] = 0;
    MainScreenForm->Close();  // as CLOSEAPPLI on the main screen
  }
}

std::vector<uint8_t> g_main, g_other, g_bad;
// The array is static so its pointers outlive the call. It is refilled on every call to point at
// the current vectors, and it ends with an all-zero entry.
const KovResource* Table() {
  static KovResource t[4];
  t[0] = {RT_RCDATA, "MAINSCR", g_main.data(), static_cast<uint32_t>(g_main.size())};
  t[1] = {RT_RCDATA, "OTHERSCR", g_other.data(), static_cast<uint32_t>(g_other.size())};
  t[2] = {RT_RCDATA, "BADSCR", g_bad.data(), static_cast<uint32_t>(g_bad.size())};
  t[3] = {0, nullptr, nullptr, 0};
  return t;
}

class StartupTest : public CycleFixture {
 protected:
  void SetUp() override {
    CycleFixture::SetUp();
    SetRegistryFile(dir_ + "/registry");
    g_log.clear();
    ScreenBuilder main(7, "Main");
    main.Figure(fkButton, "Button6");
    main.Figure(fkButton, "Button7");
    g_main = main.Build();
    ScreenBuilder other(7, "Other");
    other.Figure(fkButton, "Go");
    g_other = other.Build();
    g_bad = g_other;
    // A copy of Other with one byte changed. The test expects its load to fail with a single
    // dialog naming it.
    g_bad[12] = '8';
    InstallResources(Table());
  }
  void TearDown() override {
    UninstallAllResources();
    CycleFixture::TearDown();
    SetRegistryFile("");
  }
  TempDir tmp_;
  std::string dir_ = tmp_.path();
};

TEST_F(StartupTest, StepsRunInOrderAndABadScreenDoesNotStopTheOthers) {
  ScreenUnit mainUnit, badUnit, otherUnit;
  StartupPlan plan;
  // Points at a file that does not exist in the temporary folder.
  plan.ProgramFile = dir_ + "/none";
  plan.SkipSharedAreas = true;
  auto step = [](const char* name) { return [name] { g_log.push_back(name); }; };
  plan.RegisterEarlyObjectClasses = step("classes");
  plan.StartLoader = step("loader");
  plan.StartSupport = step("support");
  plan.StartCompiler = step("compiler");
  plan.RegisterAfterScreens = step("late classes");
  plan.ScreenUnits = {
      [&] {
        g_log.push_back("main unit");
        return mainUnit.Start("MAINSCR", {{"BUTTON6", MainStarted, 1}, {"BUTTON7", MainAlways, 3}});
      },
      [&] {
        g_log.push_back("bad unit");
        return badUnit.Start("BADSCR", {});
      },
      [&] {
        g_log.push_back("other unit");
        return otherUnit.Start("OTHERSCR", {{"GO", OtherStarted, 1}});
      },
  };
  EXPECT_EQ(RunStartup(plan), 2);
  EXPECT_TRUE(dynamic_cast<TScreenApplication*>(Application) != nullptr);
  // The main screen runs a forced first cycle although hidden; the other
  // screen's plain cycle does not run while its form is hidden.
  EXPECT_EQ(g_log, (std::vector<std::string>{"classes", "loader", "support", "compiler", "main unit",
                                             "main handler", "bad unit", "other unit", "late classes"}));
  // TakeDialogLog also empties the log.
  ASSERT_EQ(TakeDialogLog().size(), 1u);  // the bad screen, by name
  EXPECT_EQ(MainScreenForm, mainUnit.Form);
  EXPECT_EQ(mainUnit.Form->StartPending, 0);
  EXPECT_EQ(otherUnit.Form->StartPending, 1);
  EXPECT_EQ(ScreenList().size(), 2u);

  // The loop: the other screen, shown, gets its first cycle; closing the
  // main screen ends the program.
  otherUnit.Form->Show();
  g_log.clear();
  SystemVars.INT_SYS[0] = 0;
  // Resets NotYetRunning so that Run starts its loop afresh after startup.
  app.NotYetRunning = 1;
  int passes = 0;
  app.OnIdle = [&](TObject*, bool&) {};
  // Counts the waits between passes. On the third it raises INT_SYS[0], which MainAlways acts on
  // in the next pass.
  CycleSeams().WaitForMessage = [&] {
    if (++passes == 3) SystemVars.INT_SYS[0] = 1;
  };
  app.Run();
  EXPECT_TRUE(app.Terminated());
  EXPECT_EQ(g_log, (std::vector<std::string>{"other handler"}));
  // Pass 4 closes the main screen; pass 5 raises END_SCEN, nobody objects.
  EXPECT_EQ(passes, 5);
}

}  // namespace
