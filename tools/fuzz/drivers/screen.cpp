#include "objects/registration.h"
#include "objects/shifttrend/shifttrendcore.h"
#include "platform/system/resources.h"
#include "runtime/figures/figures.h"
#include "runtime/screens/runcycle.h"
#include "runtime/screens/screenlist.h"
#include "runtime/loader/screenloader.h"
#include "tools/fuzz/fuzzdriver.h"

// The whole load of a binary screen, the objects' own stream readers included,
// with figures made as the run time makes them.
void FuzzOne(const uint8_t* data, size_t size) {
  static TScreenApplication app{nullptr};
  static const bool ready = [] {
    Application = &app;
    // A trend that ran saves its curves when its screen goes: not beside the driver.
    ShiftTrendCurveFolder = FuzzFolder() + "/";
    RegisterScreenObjects();
    RegisterFigureFactories();
    return true;
  }();
  (void)ready;
  const KovResource table[] = {{RT_RCDATA, "FUZZ", data, static_cast<uint32_t>(size)}, {0, nullptr, nullptr, 0}};
  InstallResources(table);
  TCustomForm* form = nullptr;
  LoadScreen("FUZZ", 0, form);
  ClearScreenList();
  ClearAnimatedFigures();
  while (app.ComponentCount() > 0) delete app.Components(0);
  UninstallAllResources();
}
