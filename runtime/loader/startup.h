// The program's start-up as one explicit sequence, in the order the units
// of the original program started: archive, global-variables store,
// dictionary and link area, the run time's own lists and registry section,
// then the layers above in their order (screen-object classes, loader,
// support units, compiler), the screen units with the main screen first,
// and finally the application object's loop. The ending runs the layers'
// ends, then the run time's own, in the reverse order of their start.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct StartupPlan {
  // The program file searched for merged files (the running program when empty).
  std::string ProgramFile;
  // Steps of the layers above the run time; any may be empty.
  std::function<void()> RegisterEarlyObjectClasses;   // before the loader
  std::function<void()> StartLoader;                  // built-ins and variables
  std::function<void()> RegisterLoaderObjectClasses;  // after the loader
  std::function<void()> StartSupport;                 // support units, card, DP master
  std::function<void()> StartCompiler;                // error texts and tables
  std::function<void()> RegisterLateObjectClasses;    // after the compiler
  // The screen units, the main screen's first; each loads, registers and
  // binds its screen and runs one cycle. One that fails does not stop the others.
  std::vector<std::function<bool()>> ScreenUnits;
  // Classes registered only once the first screens have loaded.
  std::function<void()> RegisterAfterScreens;
  // After the loop: the ends of the layers above, in the reverse order of
  // their start.
  std::function<void()> EndLayers;
  // Skips the shared-memory areas (tests that have their own).
  bool SkipSharedAreas = false;
  // Told the name of each step as it begins (start-up logs, tests).
  std::function<void(std::string_view step)> Trace;
};

// Runs every start-up step; returns the number of screen units that started.
int RunStartup(const StartupPlan& plan);
// Start-up, the application loop until the program ends, then the ending.
// The program's exit code.
int RunProgram(const StartupPlan& plan);
