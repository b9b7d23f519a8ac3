// A headless run time with the configurator's screens and pictures as the
// program's resources, ready for a screen unit to start.
#pragma once
#include <functional>
#include <string>

#include "objects/folders/dirlist.h"
#include "objects/registration.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/resources.h"
#include "profibus/screenunits.h"
#include "runtime/figureapi.h"
#include "runtime/figures.h"
#include "runtime/runcycle.h"
#include "runtime/screenapi_folders.h"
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
