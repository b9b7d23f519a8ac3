// The Profibus-DP configurator.
#include "runtime/archive.h"
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  InitMergedArchive();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("dpconf %s\n", KOV_VERSION);
      return 0;
    }
  }
  std::printf("dpconf %s\n", KOV_VERSION);
  return 0;
}
