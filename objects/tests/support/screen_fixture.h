// A headless run time (fake clock, no waiting) that loads screens written by
// the screen writer from the program's resources.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/system/resources.h"
#include "runtime/figures/figures.h"
#include "runtime/loader/screenloader.h"
#include "runtime/tests/support/cycle_fixture.h"
#include "tools/screenwriter/screenwriter.h"

class ObjectScreenTest : public CycleFixture {
 protected:
  void TearDown() override {
    if (realFigures_) ClearFigureFactories();
    UninstallAllResources();
    CycleFixture::TearDown();
  }

  // Screens loaded from now on make their figures and controls as the
  // run time does (else every figure is a bare placeholder).
  void UseRealFigures() {
    RegisterFigureFactories();
    realFigures_ = true;
  }

  // Loads the screen's bytes under name; the form, or null when it failed.
  TCustomForm* Load(const std::string& name, const std::vector<uint8_t>& screen) {
    bytes_.push_back(std::make_unique<std::vector<uint8_t>>(screen));
    names_.push_back(std::make_unique<std::string>(name));
    auto& table = tables_.emplace_back(std::make_unique<KovResource[]>(2));
    table[0] = {RT_RCDATA, names_.back()->c_str(), bytes_.back()->data(), static_cast<uint32_t>(screen.size())};
    table[1] = {0, nullptr, nullptr, 0};
    InstallResources(table.get());
    TCustomForm* form = nullptr;
    return LoadScreen(name, 0, form) ? form : nullptr;
  }

 private:
  std::vector<std::unique_ptr<std::vector<uint8_t>>> bytes_;
  std::vector<std::unique_ptr<std::string>> names_;
  std::vector<std::unique_ptr<KovResource[]>> tables_;
  bool realFigures_ = false;
};
