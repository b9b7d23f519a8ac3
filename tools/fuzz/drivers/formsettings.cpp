#include <cstdlib>
#include <string>
#include <vector>

#include "platform/system/files.h"
#include "runtime/figures/figures.h"
#include "runtime/loader/screenloader.h"
#include "runtime/screens/component.h"
#include "runtime/screens/runcycle.h"
#include "scriptlib/core/builtin_call.h"
#include "scriptlib/core/registration.h"
#include "tools/fuzz/fuzzdriver.h"
#include "tools/screenwriter/screenwriter.h"

namespace {

// A screen with two text figures, as SAVEFORM writes them back.
TCustomForm* SettingsScreen() {
  // Never destroyed: the process ends without tearing the screen down.
  Application = new TScreenApplication(nullptr);
  RegisterFigureFactories();
  ScreenBuilder screen(7, "FSET");
  screen.Bounds(0, 0, 300, 200);
  screen.Figure(fkText, "TEXT1", 0, 0, 50, 20);
  screen.Figure(fkText, "TEXT2", 0, 0, 50, 20);
  const std::vector<uint8_t> bytes = screen.Build();
  const std::string file = FuzzFolder() + "/FSET.syn";
  SaveFileAtomic(file, std::string(bytes.begin(), bytes.end()));
  TCustomForm* form = nullptr;
  if (!LoadScreenFile("FSET", file, form) || !form) std::abort();
  return form;
}

}  // namespace

// The form settings file as LOADFORM reads it onto the current form: its
// bounds, then each named figure's bounds, colours, font height and text.
void FuzzOne(const uint8_t* data, size_t size) {
  static TCustomForm* form = SettingsScreen();
  static const BuiltinRoutine* load = FindBuiltinRoutine("LOADFORM");
  if (!load || !load->built) std::abort();
  CurrentForm = form;
  CurrentFigure = nullptr;
  ScriptString name;
  name.Set(FuzzInputFile(data, size, "form.bin"));
  BuiltinCall call;
  call.row = load;
  call.args[0].value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&name));
  load->body(call);
}
