// A headless run time under a fake clock: a screen application of its own,
// a fake tick timer, no waiting, and every list and variable reset.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/system/clock.h"
#include "platform/controls/dialogs.h"
#include "runtime/screens/figurestate.h"
#include "platform/events/messages.h"
#include "runtime/screens/component.h"
#include "runtime/screens/runcycle.h"
#include "runtime/loader/screenevents.h"
#include "runtime/screens/screenlist.h"
#include "runtime/loader/screenloader.h"
#include "runtime/stores/sysvars.h"

class CycleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // scoped_ is a member, so the fake clock stays installed until the fixture is destroyed, after
    // TearDown.
    scoped_ = std::make_unique<ScopedClock>(clock);
    kov::ResetQueueForTests();
    // Restored in TearDown, so later tests see the Application they had before.
    savedApp_ = Application;
    Application = &app;
    ResetRunCycle();
    ClearScreenList();
    ClearAnimatedFigures();
    ClearCycleHooks();
    ResetSystemVariables();
    ResetScreenLoader();
    TakeDialogLog();
    CycleSeams().WaitForMessage = [] {};
    // Returns 0 while refuseTimer is set. Otherwise it records the period and hands out ids 1, 2,
    // 3, ... from nextTimerId.
    CycleSeams().StartTimer = [this](UINT period, void (*)()) -> UINT {
      if (refuseTimer) return 0;
      started.push_back(period);
      return nextTimerId++;
    };
    // Records each stopped id and always reports success.
    CycleSeams().StopTimer = [this](UINT id) {
      stopped.push_back(id);
      return true;
    };
    MainScreenForm = nullptr;
    CurrentForm = nullptr;
    CurrentFigure = nullptr;
    ModalCycleProc = nullptr;
    HideCycleGuard = 0;
    ForcedCycle = 0;
    PendingLeftDown = PendingLeftUp = PendingRightDown = PendingRightUp = PendingDoubleClick = 0;
    PendingKey = 0;
    UnlatchedKeyDown = 0;
    PendingChar = 0;
  }

  void TearDown() override {
    ClearScreenList();
    ClearAnimatedFigures();
    while (app.ComponentCount() > 0) delete app.Components(0);
    Application = savedApp_;
    // Runs after Application is restored, mirroring the reset done in SetUp.
    ResetRunCycle();
    ClearObjectClasses();
    kov::ResetQueueForTests();
    MainScreenForm = nullptr;
    CurrentForm = nullptr;
    CurrentFigure = nullptr;
  }

  FakeClock clock{5'000'000'000ull};
  TScreenApplication app{nullptr};
  std::vector<UINT> started;
  std::vector<UINT> stopped;
  UINT nextTimerId = 1;
  bool refuseTimer = false;

 private:
  std::unique_ptr<ScopedClock> scoped_;
  TApplication* savedApp_ = nullptr;
};
