#include "runtime/startup.h"

#include "platform/forms.h"
#include "runtime/archive.h"
#include "runtime/dictionary.h"
#include "runtime/figures.h"
#include "runtime/globalvars.h"
#include "runtime/linkarea.h"
#include "runtime/pascalregistry.h"
#include "runtime/runcycle.h"
#include "runtime/screenlist.h"
#include "runtime/sysvars.h"

namespace {

void Step(const std::function<void()>& f) {
  if (f) f();
}

}  // namespace

int RunStartup(const StartupPlan& plan) {
  // 1. The platform's units are ready; the application object comes with the
  //    form unit, after the run time's own start (step 4), so it is made there.
  // 2. Merged files appended to the program.
  InitMergedArchive(plan.ProgramFile);
  // 3. The global-variables store: project folder, shared area, its unit.
  if (!plan.SkipSharedAreas) StartGlobalStore();
  // 4. Dictionary and link area; the run time's lists, clocks and registry section.
  StartDictionary();
  if (!plan.SkipSharedAreas) MapLinkArea();
  ClearAnimatedFigures();
  ClearCycleHooks();
  ResetCycleClocks();
  SnapshotDateTime();
  ReadPascalRegistry();
  RegisterFigureFactories();
  if (!dynamic_cast<TScreenApplication*>(Application)) Application = new TScreenApplication(nullptr);
  // 5-8. The layers above, in their order.
  Step(plan.RegisterEarlyObjectClasses);
  Step(plan.StartLoader);
  Step(plan.RegisterLoaderObjectClasses);
  Step(plan.StartSupport);
  Step(plan.StartCompiler);
  Step(plan.RegisterLateObjectClasses);
  // 9. The screen units, main screen first.
  int started = 0;
  for (const auto& unit : plan.ScreenUnits)
    if (unit && unit()) ++started;
  Step(plan.RegisterAfterScreens);
  return started;
}

int RunProgram(const StartupPlan& plan) {
  RunStartup(plan);
  Application->Run();
  return 0;
}
