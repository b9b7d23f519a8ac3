#include "profibus/screens/configsteps.h"

#include <optional>

#include "platform/controls/dialogs.h"
#include "platform/system/encoding.h"
#include "profibus/config/dpconfig.h"
#include "profibus/config/exchangescript.h"
#include "platform/system/messagesink.h"
#include "profibus/config/projectfolder.h"
#include "runtime/api/figureapi.h"
#include "runtime/api/screenapidrag.h"
#include "runtime/stores/dictionary.h"
#include "runtime/stores/qpuformat.h"
#include "runtime/stores/sysvars.h"

namespace {

void ShowScriptBox(const char* caption, const std::string& text, bool error) {
  const std::u16string c = TranslateWithMainDico(AnsiToWide(caption));
  const uint8_t saved = SystemVars.DOTRANSLATE;
  SystemVars.DOTRANSLATE = 0;
  if (error)
    ShowErrorBox(c, AnsiToWide(text));
  else
    ShowInfoBox(c, AnsiToWide(text));
  SystemVars.DOTRANSLATE = saved;
}

// The name in the question must not go through the dictionary.
bool AskToReplace(const std::string& caption, const std::string& question) {
  const ScriptBool translate = SystemVars.DOTRANSLATE;
  SystemVars.DOTRANSLATE = 0;
  const bool yes = AskYesNo(AnsiToWide(caption), AnsiToWide(question)) == IDYES;
  SystemVars.DOTRANSLATE = translate;
  return yes;
}

}  // namespace

void ShowConfigNotices(const StepResult& result) {
  for (const ConfigNotice& n : result.notices)
    kov::ShowMessage(n.error ? kov::MessageIcon::Error : kov::MessageIcon::Info, n.caption, n.text, n.detail);
}

void ShowScriptNotices(const StepResult& result) {
  for (const ConfigNotice& n : result.notices) ShowScriptBox(n.caption.c_str(), n.text, n.error);
}

bool SaveDpConfigFile() {
  const StepResult result = WriteDpConfigFile(AskToReplace);
  ShowConfigNotices(result);
  return result.ok;
}

bool LoadDpConfigFile() {
  const StepResult result = ReadDpConfigFile();
  ShowConfigNotices(result);
  return result.ok;
}

bool GenerateExchangeScript(bool showMessage) {
  const ExchangeBuild build = BuildExchangeUnit(ExchangeVariantFor(ConfigName));
  if (build.built && showMessage)
    ShowScriptBox("Compilation Driver Profibus OK", build.variant.UnitName + ".QPU", false);
  if (!build.built) ShowScriptBox("Erreur", BuildFailureText(build, ""), false);
  return build.built;
}

bool WriteServeurCfg() {
  const StepResult result = WriteServeurCfgFile();
  ShowScriptNotices(result);
  return result.ok;
}

bool PrepareGlobalVariables(const std::string& folder) {
  const StepResult result = MakeGlobalVariablesReady(folder);
  ShowScriptNotices(result);
  return result.ok;
}

void AddGlobalVariable(const std::string& name, int32_t count, const std::string& typeName) {
  ShowScriptNotices(DeclareGlobalVariable(name, count, typeName));
}

void SaveAndBuildExchange(bool showMessage) {
  TControl* const remembered = CurrentFigure;
  const std::string rememberedName = remembered ? remembered->Name() : std::string();
  FigSelect("Window6");
  // The table is saved whatever the exchange script makes of it: a refused
  // table refuses only the script and its unit. A table that was not saved
  // gets no unit either.
  if (!SaveDpConfigFile()) {
    if (rememberedName.empty() || !FigSelect(rememberedName)) CurrentFigure = remembered;
    return;
  }
  // The unit and the settings follow the configuration just saved, the one
  // the screen shows, whatever name an earlier project left behind.
  ConfigName = CurrentConfigurationName();
  ExchangeBuild build = BuildExchangeUnit(ExchangeVariantFor(ConfigName));
  const std::string& unitName = build.variant.UnitName;
  // The engine's list names the unit of the engine's configuration: only
  // one built from the table just saved, or none at all.
  if (unitName == "PCKOVDP") {
    if (build.built)
      WriteServeurCfg();
    else if (RemoveServeurCfg())
      build.removed.push_back("Serveur.cfg");
  }
  // The engine's list names the first unit only: the box says why the
  // other one gets none.
  if (build.built && showMessage)
    ShowScriptBox("Compilation Driver Profibus OK",
                  unitName + ".QPU" +
                      (unitName == "PCKOVDP"
                           ? std::string()
                           : std::string("\r\nServeur.cfg non \xE9" "crit : le moteur temps r\xE9" "el n'ex\xE9" "cute que "
                                         "PCKOVDP, la configuration DPCONF")),
                  false);
  if (!build.built)
    ShowScriptBox("Erreur", BuildFailureText(build, CurrentDpConfigFileName().value_or(std::string())), false);
  SystemVars.DOTRANSLATE = 1;
  SaveCardSettings();
  if (FigSelect("Edit1")) {
    const int32_t period = RoundExchangePeriod(FigGetValue());
    FigSetValue(period);
    WriteUnitPeriod(ProjectFileHostPath("PcKovdp.QPU"), period, 0);
  }
  if (rememberedName.empty() || !FigSelect(rememberedName)) CurrentFigure = remembered;
}
