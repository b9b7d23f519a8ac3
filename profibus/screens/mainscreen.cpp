#include "profibus/screens/mainscreen.h"

#include <string>
#include <string_view>

#include "objects/buttons/bmpbut.h"
#include "objects/folders/dirlist.h"
#include "objects/grid/gridapi.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/controls/stdctrls.h"
#include "platform/events/messages.h"
#include "profibus/screens/configgrid.h"
#include "profibus/config/dpconfig.h"
#include "profibus/screens/livepage.h"
#include "profibus/screens/configsteps.h"
#include "profibus/gsd/gsdreaders.h"
#include "profibus/screens/printouts.h"
#include "profibus/config/projectfolder.h"
#include "profibus/screens/projectscreen.h"
#include "profibus/screens/unitlists.h"
#include "profibus/screens/untranslated.h"
#include "runtime/stores/dictionary.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/filehelpers.h"
#include "runtime/stores/qpuformat.h"
#include "runtime/api/screenapidrag.h"
#include "runtime/api/screenapifolders.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/stores/sysvars.h"

namespace dpconf {

MainScreenState& ScreenState() {
  static MainScreenState state;
  return state;
}

namespace {

constexpr int32_t kDefaultPeriod = 10;
constexpr int32_t kNavyBlue = 0x800000;
constexpr uint8_t kWordCode = 20;
constexpr uint8_t kBooleanCode = 3;
constexpr uint8_t kIntegerCode = 4;
constexpr uint16_t kReturnKey = 13;

// Selects other figures of the main screen and comes back to the handler's.
class KeepFigure {
 public:
  KeepFigure() : figure_(CurrentFigure) {}
  ~KeepFigure() { CurrentFigure = figure_; }
  KeepFigure(const KeepFigure&) = delete;
  KeepFigure& operator=(const KeepFigure&) = delete;

 private:
  TControl* figure_;
};

// A tool-bar button: its hint at the screen's start, then whether its
// picture-button object was clicked.
bool ToolButtonClicked(const char* hint) {
  if (SystemVars.START_SCEN) FigSetHint(hint);
  return dynamic_cast<BmpBut*>(FigGetObject().object) != nullptr && ButtonPressed();
}

// A variable name as the lists show it: its first character as stored, the
// rest in lower case.
std::string ListedName(const std::u16string& name) {
  const std::string text = WideToAnsi(name);
  if (text.empty()) return text;
  return text.substr(0, 1) + AnsiLowerCase(text.substr(1));
}

// Fills the current list of the variable bar: the variables of the
// global-variables unit with the type code, then its arrays of that element
// type.
void FillVariableList(uint8_t code) {
  const std::string unit = ProjectFileHostPath("MVarglob.Qpu");
  TListItems names, arrays;
  ListUnitVariables(unit, names, code);
  ListUnitArrays(unit, arrays, code);
  {
    Untranslated off;
    for (int i = 0; i < names.Count(); ++i) FigAddString(ListedName(names.Strings(i)));
    for (int i = 0; i < arrays.Count(); ++i) FigAddString(ListedName(arrays.Strings(i)) + "[1]");
  }
  // The generated exchange unit uses these two arrays. A project without
  // the unit's source is told so once per choice of project, not at every
  // reading of the lists.
  if (code == kBooleanCode) {
    const bool missing = !FileExists(ProjectFileSystemPath("MVarGlob.pas"));
    if (missing && ScreenState().MissingUnitTold) return;
    ScreenState().MissingUnitTold = missing;
    if (arrays.IndexOf(u"APSlaves") < 0) AddGlobalVariable("ApSlaves", 128, "Boolean");
    if (!missing && arrays.IndexOf(u"APDiag") < 0) AddGlobalVariable("ApDiag", 128, "Boolean");
  }
}

void VariableList(uint8_t code) {
  if ((CurrentForm && CurrentForm->DisplayPending) || VariablesChanged) {
    figapi::ClearList();
    // Without a project there is no unit to read nor to declare into; the
    // project's choice asks for the lists again.
    if (!ProjectFolder.empty()) FillVariableList(code);
  }
  FigDrag(FigGetText());
}

// The period of the project's exchange unit, in the current figure (Edit1).
void ShowUnitPeriod() {
  Untranslated off;
  if (!FileExists(ProjectFileSystemPath("PCKOVDP.QPU"))) {
    FigSetValue(kDefaultPeriod);
    return;
  }
  FigSetValue(ReadUnitPeriod(ProjectFileHostPath("PCKOVDP.QPU")));
  // A unit that never had a period of its own reads 1.
  if (FigGetValue() == 1) FigSetValue(kDefaultPeriod);
}

}  // namespace

void StartUnit() {
  ScreenState() = MainScreenState();
  LoadCardSettings();
  SetConfigScreen(&MainConfigScreen());
  // The build checks each station against what its GSD file allows.
  SetGsdLimitsReader(ReadGsdLimits);
}

// --- Tool bar ---------------------------------------------------------------

void OpenVariablesEditor() {
  if (!ToolButtonClicked("D\xE9" "finition de Variables Globales")) return;
  DisplayScreenModal("EVARGLOB");
  VariablesChanged = true;
}

void ChangeProject() {
  if (!ToolButtonClicked("Changement de Projet")) return;
  eprojet::ScreenState().ProjectConfirmed = false;
  DisplayScreenModal("EPROJET");
  // A cancelled project screen changed nothing to reload.
  if (!eprojet::ScreenState().ProjectConfirmed) return;
  KeepFigure keep;
  // The reload replaces the grid: unsaved edits are offered a save first,
  // into the project they were made in.
  OfferToSaveConfiguration();
  // From now on the screen works in the project made current, whatever
  // folder it started with: its saves go there, and the next start opens it.
  const std::string folderWas = ProjectFolder, nameWas = ProjectName;
  ReadProjectFolder();
  if (ProjectFolder.empty()) {
    ProjectFolder = folderWas;
    ProjectName = nameWas;
  }
  VariablesChanged = true;
  ScreenState().MissingUnitTold = false;
  if (FigSelect("Combo7")) FillConfigurationList();
  if (FigSelect("Window6")) LoadDpConfigFile();
  // The name of the project before names no configuration of this one.
  ConfigName = CurrentConfigurationName();
  if (FigSelect("Edit1")) ShowUnitPeriod();
}

void NewConfiguration() {
  if (!ToolButtonClicked("Nouvelle Configuration")) return;
  KeepFigure keep;
  if (!FigSelect("Window6") || ConfigurationGridEmpty()) return;
  if (AskYesNo(u"Effacement grille", u"Confirmez l'effacement ?") != IDYES) return;
  GridClear();
  SetUpConfigurationGrid();
  for (int row = 1; row <= kConfigRecordCount; ++row) ClearConfigurationRecord(row);
}

void SaveConfiguration() {
  if (ToolButtonClicked("Enregistrer la configuration")) SaveAndBuildExchange(true);
}

void PrintButton() {
  if (ToolButtonClicked("Imprimer")) PrintConfiguration();
}

void AboutButton() {
  if (!ToolButtonClicked("A Propos")) return;
  Untranslated off;
  ShowInfoBox(TranslateWide(u"Configurateur Profibus "), u"Version 1.0 mini PCIex");
}

void CyclePeriod() {
  if (!SystemVars.START_SCEN) return;
  FigSetHint("Appel cyclique de la communication Profibus par le Moteur Temps R\xE9" "el");
  figapi::SetColor(kNavyBlue);
  ShowUnitPeriod();
}

void ChainedCommunications() {
  if (SystemVars.START_SCEN) FigSetHint("Forcage Communications Enchain\xE9" "es");
  ChainedFlag = figapi::GetCheck() == 1 ? 1 : 0;
}

namespace {

// Loads the configuration the combo names now. Unsaved edits are offered a
// save first, under the name of the table the grid holds, when a file is
// there to replace them; a name without a file keeps the grid's table, its
// edits still unsaved. False when nothing was loaded.
bool OpenChosenConfiguration(const std::string& chosen, const std::string& held) {
  const bool exists = CurrentDpConfigFileExists();
  if (exists && ConfigModified) {
    {
      Untranslated off;
      FigSetText(held);
    }
    const bool goOn = OfferToSaveConfiguration();
    Untranslated off;
    FigSetText(chosen);
    if (!goOn) return false;
  }
  const BYTE modified = ConfigModified;
  if (!LoadDpConfigFile()) return false;
  if (!exists) ConfigModified = modified;
  return true;
}

}  // namespace

void ConfigurationName() {
  if (SystemVars.START_SCEN) {
    FigSetHint("Current Configuration File");
    return;
  }
  MainScreenState& s = ScreenState();
  const std::string text = FigGetText();
  // A name is chosen by Return, or from the list (the text then becomes one
  // of its items); a name being typed loads nothing. The grid holds the
  // configuration ConfigName names: the one loaded, or saved last.
  const int32_t item = figapi::GetSelIndex();
  const bool chosen = figapi::KeyHere() == kReturnKey ||
                      (text != s.ShownConfigName && item >= 0 && FigGetString(item) == text);
  s.ShownConfigName = text;
  if (text.empty() || text == ConfigName || !chosen) return;
  const std::string held = ConfigName;
  if (!OpenChosenConfiguration(text, held)) {
    // The grid still holds the configuration it had: its name comes back,
    // so that a save cannot write that table under the refused file's name.
    Untranslated off;
    figapi::SetSelIndex(-1);
    FigSetText(held);
    s.ShownConfigName = held;
    return;
  }
  ConfigName = text;
}

// --- Variable bar -----------------------------------------------------------

void WordVariables() { VariableList(kWordCode); }
void BooleanVariables() { VariableList(kBooleanCode); }

void IntegerVariables() {
  VariableList(kIntegerCode);
  // The last of the three: all were refreshed in this pass.
  VariablesChanged = false;
}

void EmptyText() { FigSetMessage(""); }

// --- Configuration page -----------------------------------------------------

void DriveCombo() {
  if (SystemVars.START_SCEN) FillDriveList();
  const std::string text = FigGetText();
  if (!text.empty()) ScreenState().DriveText = text;
}

void FolderList() {
  auto* list = dynamic_cast<DirList*>(FigGetObject().object);
  if (!list) return;
  MainScreenState& s = ScreenState();
  // The folder list shows a folder of the drive already: a new drive only
  // moves it to that drive's root.
  if (AssignIfChanged(s.DriveText, s.LastDrive) &&
      !AnsiSameText(list->GetDrive().substr(0, 2), s.DriveText.substr(0, 2)))
    list->SetDrive(s.DriveText + "\\");
  s.CurrentFolderText = list->GetDirectory();
}

void GsdFileList() {
  MainScreenState& s = ScreenState();
  if (AssignIfChanged(s.CurrentFolderText, s.LastFolder)) {
    Untranslated off;
    FigListFiles(s.CurrentFolderText + "\\*.gsd", 0);
  }
  // Stored by the disk's own letters, drive included, however the folder
  // was reached (the folder list, or the folder the program started in).
  const std::string host = HostPath(s.CurrentFolderText);
  GsdFilePath = (host.empty() ? s.CurrentFolderText : SystemPath(host)) + "\\" + FigGetSelString();
}

namespace {

class ModuleLines : public ModuleListFigure {
 public:
  void AddLine(std::string_view line) override { FigAddString(line); }
};

// A double click adds the selected line only where it went down on a line:
// on the blank part of the list below them it adds nothing (the list's
// scroll bar makes no double click at all).
bool PointerOnLine() {
  const auto* list = dynamic_cast<const TCustomListBox*>(CurrentFigure);
  TPoint p;
  if (!list || !GetCursorPos(&p)) return false;
  return list->ItemAtPos(list->ScreenToClient(p)) >= 0;
}

}  // namespace

void ModuleList() {
  if (!GsdFilePath.empty() && GsdFilePath != ScreenState().LastGsdFile) {
    ScreenState().LastGsdFile = GsdFilePath;
    figapi::ClearList();
    Untranslated off;
    ModuleLines lines;
    FillModuleList(GsdFilePath, lines, ModuleListStation);
  }
  FigDrag(FigGetSelString());
  if (figapi::DoubleClick() && PointerOnLine()) ModuleDoubleClicked = true;
  // Return on a line adds it as a double click does, from the keyboard.
  if (figapi::KeyHere() == kReturnKey && figapi::GetSelIndex() >= 0) {
    SetDropName(FigGetSelString());
    SystemVars.DRAGFROM = CurrentFigure->Name();
    ModuleDoubleClicked = true;
  }
}

void ConfigurationGrid() { ConfigurationGridHandler(); }

}  // namespace dpconf
