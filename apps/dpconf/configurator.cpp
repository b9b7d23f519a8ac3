#include "apps/dpconf/configurator.h"

#include <memory>
#include <vector>

#include "compiler/compile_errors.h"
#include "objects/registration.h"
#include "platform/encoding.h"
#include "profibus/card.h"
#include "profibus/dpmaster.h"
#include "profibus/project_folder.h"
#include "runtime/dictionary.h"
#include "runtime/screenevents.h"
#include "runtime/screenlist.h"
#include "scriptlib/program_start.h"

namespace {

// The screen units live until the program's ending frees them.
std::vector<std::unique_ptr<ScreenUnit>>& Units() {
  static std::vector<std::unique_ptr<ScreenUnit>> units;
  return units;
}

bool StartScreenUnit(const char* name, const std::string& standInTitle) {
  auto& unit = *Units().emplace_back(std::make_unique<ScreenUnit>());
  // The handlers of each screen are bound by its screen's code.
  if (unit.Start(name, {})) return true;
  if (!standInTitle.empty() && !MainScreenForm) {
    TScreenForm* form = nullptr;
    Application->CreateForm(form);
    form->SetBounds(100, 100, 640, 480);
    form->SetText(AnsiToWide(standInTitle));
  }
  return false;
}

}  // namespace

StartupPlan ConfiguratorPlan(const ConfiguratorOptions& options) {
  StartupPlan plan;
  plan.ProgramFile = options.ProgramFile;
  plan.RegisterEarlyObjectClasses = [] { RegisterScreenObjects(); };
  plan.StartLoader = [] { StartScriptLibrary(); };
  plan.StartSupport = [] {
    ReadProjectFolder();
    OpenCardDriver();
    InitDpMasterUnit();
  };
  plan.StartCompiler = [] { TranslateCompilerErrorTexts([](const std::string& t) { return TranslateBuiltin(t); }); };
  for (const char* name : kConfiguratorScreens) {
    // Only the main screen gets the stand-in.
    const std::string standIn = name == kConfiguratorScreens[0] ? options.StandInTitle : "";
    plan.ScreenUnits.push_back([name, standIn] { return StartScreenUnit(name, standIn); });
  }
  plan.EndLayers = [] {
    // The screen units' exit procedures, then the lower layers'.
    ClearScreenList();
    Units().clear();
    StopScriptLibrary();
    CloseCardDriver();
  };
  return plan;
}
