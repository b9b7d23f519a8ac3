#include "apps/dpconf/configurator.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "compiler/front/compileerrors.h"
#include "objects/registration.h"
#include "platform/controls/dialogs.h"
#include "platform/system/encoding.h"
#include "platform/system/terminal.h"
#include "profibus/bus/card.h"
#include "profibus/screens/livepage.h"
#include "platform/system/messagesink.h"
#include "profibus/screens/configsteps.h"
#include "profibus/screens/programcursor.h"
#include "profibus/config/projectfolder.h"
#include "profibus/screens/screenunits.h"
#include "runtime/stores/dictionary.h"
#include "runtime/api/screenapidrag.h"
#include "runtime/loader/screenevents.h"
#include "runtime/screens/screenlist.h"
#include "scriptlib/builtins/library/program_start.h"

namespace {

// The screen units live until the program's ending frees them.
std::vector<std::unique_ptr<ScreenUnit>>& Units() {
  static std::vector<std::unique_ptr<ScreenUnit>> units;
  return units;
}

bool StartScreenUnit(const ConfiguratorScreen& screen, const std::string& standInTitle) {
  // The unit is stored before Start runs, so a failed start is still freed by Units().clear() at
  // the end.
  auto& unit = *Units().emplace_back(std::make_unique<ScreenUnit>());
  // A null step makes an empty function.
  if (unit.Start(screen.Name, screen.Bindings, screen.OwnStart)) return true;
  if (!standInTitle.empty() && !MainScreenForm) {
    TScreenForm* form = nullptr;
    Application->CreateForm(form);
    form->SetBounds(100, 100, 640, 480);
    form->SetText(AnsiToWide(standInTitle));
  }
  return false;
}

// The configurator's messages become message boxes; what they add for the
// log goes to the standard error.
void ShowConfiguratorMessage(kov::MessageIcon icon, std::string_view caption, std::string_view text,
                             std::string_view detail) {
  // The detail goes only to the standard error, as "caption: text (detail)"; the box shows caption
  // and text alone.
  if (!detail.empty())
    WriteErrorLine(std::string(caption) + ": " + std::string(text) + " (" + std::string(detail) + ")");
  MessageBoxTranslated(AnsiToWide(caption), AnsiToWide(text),
                       MB_OK | (icon == kov::MessageIcon::Error ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace

StartupPlan ConfiguratorPlan(const ConfiguratorOptions& options) {
  StartupPlan plan;
  plan.ProgramFile = options.ProgramFile;
  plan.RegisterEarlyObjectClasses = [] { RegisterScreenObjects(); };
  plan.StartLoader = [] { StartScriptLibrary(); };
  plan.StartSupport = [] {
    kov::SetMessageSink(ShowConfiguratorMessage);
    InstallProgramCursor();
    ShowConfigNotices(ReadCurrentProjectFolder());
    OpenCardDriver();
  };
  plan.StartCompiler = [] { TranslateCompilerErrorTexts([](const std::string& t) { return TranslateBuiltin(t); }); };
  for (const ConfiguratorScreen& screen : ConfiguratorScreens()) {
    // Only the main screen gets the stand-in.
    const std::string standIn = &screen == ConfiguratorScreens().data() ? options.StandInTitle : "";
    plan.ScreenUnits.push_back([&screen, standIn] { return StartScreenUnit(screen, standIn); });
  }
  plan.EndLayers = [] {
    // The screen units' exit procedures, then the lower layers'.
    ClearScreenList();
    Units().clear();
    StopScriptLibrary();
    CloseCardDriver();
    // An empty sink puts the default back, so messages after the ending no longer become boxes.
    kov::SetMessageSink({});
  };
  return plan;
}
