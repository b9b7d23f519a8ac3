// A headless run time with the configurator's screens and pictures as the
// program's resources, ready for a screen unit to start.
#pragma once
#include "objects/registration.h"
#include "platform/resources.h"
#include "profibus/screenunits.h"
#include "runtime/figures.h"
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
