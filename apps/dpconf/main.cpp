// The Profibus-DP configurator.
#include "runtime/archive.h"
#include <cstdio>
#include <cstring>

#include "platform/encoding.h"
#include "platform/forms.h"
#include "platform/x11backend.h"

int main(int argc, char** argv) {
  InitMergedArchive();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("dpconf %s\n", KOV_VERSION);
      return 0;
    }
  }
  std::printf("dpconf %s\n", KOV_VERSION);
  // With a display the program runs in its window until that is closed.
  if (kov::InstallDisplayBackend()) {
    TForm* mainForm = nullptr;
    Application->CreateForm(mainForm);
    mainForm->SetBounds(100, 100, 640, 480);
    mainForm->SetText(AnsiToWide(std::string("dpconf ") + KOV_VERSION));
    Application->Run();
  }
  return 0;
}
