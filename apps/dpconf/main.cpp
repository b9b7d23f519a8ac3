// The Profibus-DP configurator.
#include <cstdio>
#include <cstring>

#include "apps/dpconf/configurator.h"
#include "platform/forms.h"
#include "platform/x11backend.h"
#include "profibus/screenunits.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("dpconf %s\n", KOV_VERSION);
      return 0;
    }
  }
  std::printf("dpconf %s\n", KOV_VERSION);
  InstallResources(kov_resources_dpconf);
  ConfiguratorOptions options;
  const bool display = kov::InstallDisplayBackend();
  if (display) options.StandInTitle = std::string("dpconf ") + KOV_VERSION;
  StartupPlan plan = ConfiguratorPlan(options);
  // With a display the program runs in its windows until the main one is
  // closed; without one nobody could close it, so it starts, asks to end at
  // once (the screens see their ending cycle), and ends.
  if (!display) {
    plan.RegisterAfterScreens = [after = plan.RegisterAfterScreens] {
      if (after) after();
      Application->Terminate();
    };
  }
  return RunProgram(plan);
}
