// A headless run time with the configurator's screens and pictures as the
// program's resources, ready for a screen unit to start.
#pragma once
#include <functional>

#include "objects/registration.h"
#include "platform/resources.h"
#include "profibus/screenunits.h"
#include "runtime/figures.h"
#include "runtime/runcycle.h"
#include "runtime/tests/support/cycle_fixture.h"

class ConfiguratorScreenFixture : public CycleFixture {
 protected:
  void SetUp() override {
    CycleFixture::SetUp();
    RegisterFigureFactories();
    RegisterScreenObjects();
    InstallResources(kov_resources_dpconf);
  }
  void TearDown() override {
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
