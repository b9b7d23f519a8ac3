// The Profibus-DP configurator.
#include <cstdio>
#include <cstring>

#include "apps/dpconf/configurator.h"
#include "profibus/screenunits.h"
#include "platform/x11backend.h"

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
  // With a display the program runs in its windows until the main one is
  // closed; without one it starts, finds no window to show, and ends.
  if (kov::InstallDisplayBackend()) options.StandInTitle = std::string("dpconf ") + KOV_VERSION;
  return RunProgram(ConfiguratorPlan(options));
}
