// A second start of the program within one process (a test, a benchmark):
// the first run's forms and screens gone, the run time as a new process has it.
#pragma once
#include "platform/controls/forms.h"
#include "runtime/screens/component.h"
#include "runtime/screens/runcycle.h"
#include "runtime/screens/screenlist.h"
#include "runtime/loader/screenloader.h"
#include "runtime/stores/sysvars.h"

inline void ForgetProgramRun() {
  ClearScreenList();
  while (Application->ComponentCount() > 0) delete Application->Components(0);
  Application->SetTerminated(false);
  MainScreenForm = nullptr;
  CurrentForm = nullptr;
  CurrentFigure = nullptr;
  ResetRunCycle();
  ResetSystemVariables();
  ResetScreenLoader();
}
