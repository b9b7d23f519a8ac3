// The configurator's start-up and ending: its units in the order of its unit
// table, handed to the run time's program sequence.
#pragma once
#include <string>

#include "runtime/startup.h"

struct ConfiguratorOptions {
  // The program file searched for merged files (the running program when empty).
  std::string ProgramFile;
  // Shows a plain main window, titled thus, when the main screen cannot be
  // loaded (only where a display shows it: without one the program would
  // wait for input that cannot come). Empty: none.
  std::string StandInTitle;
};

// The screens, main screen first, in the order their units start.
inline constexpr const char* kConfiguratorScreens[] = {"DPCONF",   "EVARGLOB",  "EPROJET",
                                                       "INFOTETE", "PARAMTETE", "PARAMMODULE"};

StartupPlan ConfiguratorPlan(const ConfiguratorOptions& options);
