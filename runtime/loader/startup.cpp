#include "runtime/loader/startup.h"

#include "platform/controls/forms.h"
#include "platform/events/touch.h"
#include "runtime/stores/archive.h"
#include "runtime/stores/dictionary.h"
#include "runtime/figures/figures.h"
#include "runtime/loader/screenloader.h"
#include "runtime/stores/globalvars.h"
#include "runtime/stores/linkarea.h"
#include "runtime/stores/pascalregistry.h"
#include "runtime/screens/runcycle.h"
#include "runtime/screens/screenlist.h"
#include "runtime/stores/sysvars.h"

namespace {

void Trace(const StartupPlan& plan, std::string_view step) {
  if (plan.Trace) plan.Trace(step);
}

void Step(const StartupPlan& plan, std::string_view name, const std::function<void()>& f) {
  if (!f) return;
  Trace(plan, name);
  f();
}

}  // namespace

int RunStartup(const StartupPlan& plan) {
  // 1. The platform's units are ready; the application object comes with the
  //    form unit, after the run time's own start (step 4), so it is made there.
  // 2. Merged files appended to the program.
  Trace(plan, "archive");
  InitMergedArchive(plan.ProgramFile);
  // 3. The global-variables store: project folder, shared area, its unit.
  if (!plan.SkipSharedAreas) {
    Trace(plan, "global store");
    StartGlobalStore();
  }
  // 4. Dictionary and link area; the run time's lists, clocks and registry
  //    section; the touch support of screen windows.
  Trace(plan, "dictionary");
  StartDictionary();
  if (!plan.SkipSharedAreas) {
    Trace(plan, "link area");
    MapLinkArea();
  }
  Trace(plan, "run time");
  ClearAnimatedFigures();
  ClearCycleHooks();
  ResetCycleClocks();
  SnapshotDateTime();
  ReadPascalRegistry();
  RegisterFigureFactories();
  Trace(plan, "touch");
  StartTouchUnit();
  Trace(plan, "application");
  if (!dynamic_cast<TScreenApplication*>(Application)) Application = new TScreenApplication(nullptr);
  // 5-8. The layers above, in their order.
  Step(plan, "early classes", plan.RegisterEarlyObjectClasses);
  Step(plan, "loader", plan.StartLoader);
  Step(plan, "loader classes", plan.RegisterLoaderObjectClasses);
  Step(plan, "support", plan.StartSupport);
  Step(plan, "compiler", plan.StartCompiler);
  Step(plan, "late classes", plan.RegisterLateObjectClasses);
  // 9. The screen units, main screen first.
  int started = 0;
  for (const auto& unit : plan.ScreenUnits) {
    if (!unit) continue;
    Trace(plan, "screen unit");
    if (unit()) ++started;
  }
  Step(plan, "after screens", plan.RegisterAfterScreens);
  return started;
}

int RunProgram(const StartupPlan& plan) {
  RunStartup(plan);
  Trace(plan, "loop");
  Application->Run();
  // The ending, in the reverse order of the start.
  Step(plan, "end layers", plan.EndLayers);
  if (!plan.SkipSharedAreas) {
    Trace(plan, "end shared areas");
    ReleaseLinkArea();
    StopGlobalStore();
  }
  return 0;
}
