// The configurator's start-up and ending: its units in the order of its unit
// table, handed to the run time's program sequence. The screens come from the
// program's resources (profibus/screens/screenunits.h), which the program installs
// before it starts.
#pragma once
#include <string>

#include "runtime/loader/startup.h"

struct ConfiguratorOptions {
  // The program file searched for merged files (the running program when empty).
  std::string ProgramFile;
  // Shows a plain main window, titled thus, when the main screen cannot be
  // loaded (only where a display shows it: without one the program would
  // wait for input that cannot come). Empty: none.
  std::string StandInTitle;
};

StartupPlan ConfiguratorPlan(const ConfiguratorOptions& options);
