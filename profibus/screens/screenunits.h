// The configurator's six screen units: each screen's name, the handlers it
// binds to its figures in the order its cycle calls them, and the unit's own
// start step. The screens themselves are the program's resources (table
// dpconf: the six screens as RCDATA, the icon DPCONFICO and the bitmaps the
// screens name), which the program installs at start.
#pragma once
#include <span>

#include "platform/system/resources.h"
#include "runtime/loader/screenevents.h"

KOV_DECLARE_RESOURCES(dpconf);

struct ConfiguratorScreen {
  const char* Name;
  std::span<const ScreenUnit::Binding> Bindings;
  void (*OwnStart)();  // null: none
};

// In the order the units start, the main screen first.
std::span<const ConfiguratorScreen> ConfiguratorScreens();
