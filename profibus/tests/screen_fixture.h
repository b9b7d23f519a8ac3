// A headless run time with the configurator's screens and pictures as the
// program's resources, ready for a screen unit to start.
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "objects/folders/dirlist.h"
#include "objects/registration.h"
#include "platform/controls/dialogs.h"
#include "platform/system/files.h"
#include "platform/events/headless.h"
#include "platform/system/resources.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/tests/support/temp_registry.h"
#include "profibus/config/dpconfig.h"
#include "platform/system/messagesink.h"
#include "profibus/config/projectfolder.h"
#include "profibus/screens/screenunits.h"
#include "runtime/api/figureapi.h"
#include "runtime/figures/figures.h"
#include "runtime/loader/screenloader.h"
#include "runtime/screens/runcycle.h"
#include "runtime/api/screenapifolders.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/tests/support/cycle_fixture.h"

class ConfiguratorScreenFixture : public CycleFixture {
 protected:
  void SetUp() override {
    CycleFixture::SetUp();
    RegisterFigureFactories();
    RegisterScreenObjects();
    InstallResources(kov_resources_dpconf);
    ResetFolderBrowsing();
  }
  void TearDown() override {
    ResetFolderBrowsing();
    ClearFigureFactories();
    UninstallAllResources();
    CycleFixture::TearDown();
  }
};

// The main screen's unit on a temporary registry and folder: the
// configurator's messages go nowhere, and each message box is logged in
// asked_ ("caption: text") and takes the next of answers_ (IDNO once none is
// left).
class MainScreenFixture : public ConfiguratorScreenFixture {
 protected:
  void SetUp() override {
    ConfiguratorScreenFixture::SetUp();
    oldSink_ = kov::SetMessageSink([](kov::MessageIcon, std::string_view, std::string_view, std::string_view) {});
    SetDialogResponder([this](const DialogRequest& r) {
      asked_.push_back(r.caption + ": " + r.text);
      DialogAnswer a;
      a.button = answers_.empty() ? IDNO : answers_.front();
      if (!answers_.empty()) answers_.pop_front();
      return a;
    });
  }
  void TearDown() override {
    SetDialogResponder({});
    kov::SetMessageSink(oldSink_);
    SetConfigScreen(nullptr);
    main_.reset();
    ProjectFolder.clear();
    ConfiguratorScreenFixture::TearDown();
  }

  // Starts DPCONF's unit and shows its screen.
  void StartMainScreen() {
    main_ = std::make_unique<ScreenUnit>();
    ASSERT_TRUE(main_->Start(ConfiguratorScreens()[0].Name, ConfiguratorScreens()[0].Bindings,
                             ConfiguratorScreens()[0].OwnStart));
    DisplayScreen("DPCONF");
  }
  void Pass() { RunScreensCycle(); }
  void Select(const char* name) {
    CurrentForm = main_->Form;
    ASSERT_TRUE(FigSelect(name)) << name;
  }

  TempRegistry registry_;
  TempDir dir_;
  std::unique_ptr<ScreenUnit> main_;
  std::deque<int> answers_;
  std::vector<std::string> asked_;
  kov::MessageSink oldSink_;
};

// Drives the next modal loop: before its pass n (from 1) step(n) runs, as if
// input had come. A loop still going after kMaxPasses is ended, so that a
// test never hangs.
class ModalScript {
 public:
  static constexpr int kMaxPasses = 20;
  ModalScript(TCustomForm* form, std::function<void(int pass)> step) {
    CycleSeams().WaitForMessage = [this, form, step = std::move(step)] {
      if (++passes_ > kMaxPasses)
        form->ModalResult = mrCancel;
      else
        step(passes_);
    };
  }
  ~ModalScript() { CycleSeams().WaitForMessage = [] {}; }
  ModalScript(const ModalScript&) = delete;
  ModalScript& operator=(const ModalScript&) = delete;
  int Passes() const { return passes_; }

 private:
  int passes_ = 0;
};

// On the main screen: moves the folder list to the folder, when it shows
// another, and chooses the file in the GSD file list, as the engineer does;
// one pass of the cycle after each. False when the file is not listed.
inline bool ChooseGsdFile(TCustomForm* mainScreen, const std::string& folder, const std::string& file) {
  CurrentForm = mainScreen;
  if (!FigSelect("ListBox1")) return false;
  auto* folders = dynamic_cast<DirList*>(FigGetObject().object);
  if (!folders) return false;
  if (folders->GetDirectory() != SystemPath(folder)) {
    folders->SetDirectory(SystemPath(folder));
    RunScreensCycle();
    CurrentForm = mainScreen;
  }
  if (!FigSelect("ListBox2")) return false;
  int index = -1;
  for (int i = 0, n = figapi::GetCount(); i < n; ++i)
    if (FigGetString(i) == file) index = i;
  if (index < 0) return false;
  figapi::SetSelIndex(index);
  RunScreensCycle();
  return true;
}

// A press and a release of the mouse at the middle of a figure of the form,
// each through the window system and seen by one pass of the cycle. Handlers
// bound to input events run only in a pass that had input, so setting a
// figure's edges alone is no click for them.
inline void ClickThroughWindows(TCustomForm* form, const char* figure) {
  TControl* f = FindFigureByName(form, figure);
  if (!f) {
    ADD_FAILURE() << "no figure " << figure;
    return;
  }
  const HWND h = form->Handle();
  const TPoint middle = form->ScreenToClient(f->ClientToScreen(TPoint{f->Width() / 2, f->Height() / 2}));
  const int x = middle.x, y = middle.y;
  Headless().MouseMove(h, x, y);
  Headless().MouseDown(h, x, y);
  Application->ProcessMessages();
  RunScreensCycle();
  Headless().MouseUp(h, x, y);
  Application->ProcessMessages();
  RunScreensCycle();
}
