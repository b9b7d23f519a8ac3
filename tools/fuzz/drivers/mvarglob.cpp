#include <cstdlib>
#include <span>
#include <string>

#include "objects/registration.h"
#include "profibus/config/projectfolder.h"
#include "profibus/screens/screenunits.h"
#include "profibus/screens/varscreen.h"
#include "runtime/figures/figures.h"
#include "runtime/loader/screenloader.h"
#include "runtime/screens/runcycle.h"
#include "tools/fuzz/fuzzdriver.h"

namespace {

// The variables editor's screen, started as the configurator starts it.
ScreenUnit& Editor() {
  // Never destroyed: the process ends without tearing the screens down.
  static ScreenUnit* main = nullptr;
  static ScreenUnit* unit = nullptr;
  if (unit) return *unit;
  Application = new TScreenApplication(nullptr);
  RegisterFigureFactories();
  RegisterScreenObjects();
  InstallResources(kov_resources_dpconf);
  main = new ScreenUnit();
  unit = new ScreenUnit();
  if (!main->Start(ConfiguratorScreens()[0].Name, std::span<const ScreenUnit::Binding>()) ||
      !unit->Start("EVARGLOB", ConfiguratorScreens()[1].Bindings))
    std::abort();
  ProjectFolder = FuzzFolder();
  return *unit;
}

}  // namespace

// "MVARGLOB.Pas" of the project folder as the variables editor reads it
// into its two editors.
void FuzzOne(const uint8_t* data, size_t size) {
  ScreenUnit& editor = Editor();
  CurrentForm = editor.Form;
  FuzzInputFile(data, size, "MVARGLOB.Pas");
  evarglob::LoadGlobalsSource();
}
