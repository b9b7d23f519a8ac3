#include "profibus/screens/projectscreen.h"

#include <cstdlib>
#include <string_view>

#include "objects/edits/richedit.h"
#include "platform/controls/dialogs.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/controls/forms.h"
#include "platform/system/registry.h"
#include "profibus/screens/configsteps.h"
#include "profibus/config/projectfolder.h"
#include "runtime/stores/dictionary.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/filehelpers.h"
#include "runtime/stores/globalvars.h"
#include "runtime/api/screenapidrag.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/stores/sysvars.h"

namespace eprojet {

std::vector<std::string> ProjectNames;
std::vector<std::string> ProjectFolders;
bool ProjectsChanged = false;

ProjectScreenState& ScreenState() {
  static ProjectScreenState state;
  return state;
}

namespace {

constexpr uint16_t kEscape = 27;
constexpr uint16_t kDelete = 46;

ScriptString SelectedProject;
std::string SelectedFolder;
std::string DescriptionFile;

bool SameText(std::string_view a, std::string_view b) { return AnsiCompareText(a, b) == 0; }

// The folder of the last entry of that name; empty when none.
std::string FolderOf(const std::string& name) {
  std::string folder;
  for (size_t i = 0; i < ProjectNames.size(); ++i)
    if (ProjectNames[i] == name) folder = ProjectFolders[i];
  return folder;
}

// The two boxes of this screen show texts already translated from the main
// dictionary, so the box must not translate them again.
void ShowUntranslatedInfo(std::u16string_view caption, const std::string& text) {
  std::u16string c = TranslateWithMainDico(std::u16string(caption));
  std::u16string t = TranslateWithMainDico(AnsiToWide(text));
  uint8_t saved = SystemVars.DOTRANSLATE;
  SystemVars.DOTRANSLATE = 0;
  ShowInfoBox(c, t);
  SystemVars.DOTRANSLATE = saved;
}

std::string HostFolder(const std::string& folder) {
  std::string h = HostPath(ExpandFileName(folder));
  while (h.size() > 1 && h.back() == '/') h.pop_back();
  return h;
}

// Whether two names of folders name one: the same text, letter case and a
// closing separator aside, or the same folder on disk.
bool SameFolder(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (SameText(ExcludeTrailingPathDelimiter(a), ExcludeTrailingPathDelimiter(b))) return true;
  const std::string ha = HostFolder(a);
  return !ha.empty() && ha == HostFolder(b);
}

}  // namespace

bool ProtectedFolder(const std::string& folder) {
  std::string h = HostFolder(folder);
  if (h.empty() || h == "/") return true;
  if (const char* home = std::getenv("HOME"); home && *home) {
    std::string hh = home;
    while (hh.size() > 1 && hh.back() == '/') hh.pop_back();
    if (h == hh) return true;
  }
  std::string program = HostFolder(ProgramFolder()) + "/";
  return program.compare(0, h.size() + 1, h + "/") == 0;
}

void ReadProjects() {
  ProjectNames.clear();
  ProjectFolders.clear();
  for (const RegisteredProject& p : ReadRegisteredProjects(false)) {
    ProjectNames.push_back(p.name);
    ProjectFolders.push_back(p.folder);
  }
  std::string& runTimeFolder = StoreProjectFolder();
  runTimeFolder = FolderOf("");
  ProjectName.clear();
  for (size_t i = 0; i < ProjectNames.size(); ++i)
    if (!ProjectNames[i].empty() && ProjectFolders[i] == runTimeFolder) ProjectName = ProjectNames[i].substr(0, 255);
}

bool SelectCurrentProject(const std::string& name) {
  std::string folder = FolderOf(name);
  WriteProjectValue("", folder);
  return !folder.empty();
}

void WriteProjectValue(const std::string& name, const std::string& folder) {
  TRegistry reg;
  reg.RootKey = HKEY_CURRENT_USER;
  try {
    if (reg.OpenKey(kProjectsKey, true)) reg.WriteString(name, folder);
  } catch (const ERegistryException&) {
  }
}

void DeleteProject(const std::string& name) {
  std::string folder = FolderOf(name);
  {
    TRegistry reg;
    reg.RootKey = HKEY_CURRENT_USER;
    try {
      if (reg.OpenKey(kProjectsKey, false)) reg.DeleteValue(name);
    } catch (const ERegistryException&) {
    }
  }
  if (folder.empty() || ProtectedFolder(folder)) return;
  // A folder another name still holds (the current project's unnamed value
  // among them) keeps its files: only this name goes.
  for (const RegisteredProject& p : ReadRegisteredProjects(false))
    if (SameFolder(p.folder, folder)) return;
  std::string base = ExcludeTrailingPathDelimiter(folder);
  for (const char* sub : {"\\Install", "\\Prints", "\\Emb"}) {
    DeleteFiles(base + sub + "\\*.*");
    RemoveFolder(base + sub);
  }
  DeleteFiles(base + "\\*.*");
  RemoveFolder(base);
}

void RenameCurrentProject(const std::string& newName) {
  TRegistry reg;
  reg.RootKey = HKEY_CURRENT_USER;
  try {
    if (reg.OpenKey(kProjectsKey, false) && reg.ValueExists(ProjectName)) reg.RenameValue(ProjectName, newName);
  } catch (const ERegistryException&) {
  }
}

void CreateProject(const std::string& name, const std::string& folder) {
  // A folder another project's name holds is refused, the current project's
  // included, wherever the register lists it: deleting one of the two would
  // take the other's files. The unnamed value alone may get a name.
  bool taken = folder.empty() || SameFolder(folder, ProgramFolder());
  for (const RegisteredProject& p : ReadRegisteredProjects(false))
    if (!p.name.empty() && !SameText(p.name, name) && SameFolder(p.folder, folder)) taken = true;
  if (taken) {
    ShowUntranslatedInfo(u"Directorie déjà assignée à un Projet",
                         WideToAnsi(u"Un nom de projet est déjà assigné à la Directorie : ") + folder);
    return;
  }
  if (FolderExists(folder) || ForceFolder(folder)) {
    WriteProjectValue(name, folder);
    // A new project builds as it is: its global variables are there.
    PrepareGlobalVariables(folder);
    ProjectsChanged = true;
    return;
  }
  ShowUntranslatedInfo(u"Erreur de Création de Directorie", WideToAnsi(u"Impossible de Créer ") + folder);
}

// ---- handlers -----------------------------------------------------------------

void StartUnit() {
  ProjectNames.clear();
  ProjectFolders.clear();
  ProjectsChanged = false;
  ScreenState() = ProjectScreenState();
  SelectedProject = "";
  SelectedFolder.clear();
  DescriptionFile.clear();
}

void ChooseFolder() {
  if (!figapi::Button()) return;
  std::string folder;
  if (SelectDirectory(TranslateBuiltin("Selection R\xE9" "pertoire"), folder)) {
    if (!FigSelect("Edit3")) return;
    FigSetText(folder);
  }
}

void OkButton() {
  if (GetVirtualKey() == kEscape) {
    CloseAppli();
    return;
  }
  if (!figapi::Button()) return;
  const std::string& folder = StoreProjectFolder();
  if (folder.empty() || ProjectName.empty() || !FolderExists(folder)) {
    ShowInfoBox(u"Projet en Cours Non Valide", u"Vous devez désigner une directorie et un nom de projet ");
    return;
  }
  ScreenState().ProjectConfirmed = true;
  CloseAppli();
}

void CreateProject() {
  if (SystemVars.START_SCEN) FigSetHint(WideToAnsi(u"Créer le nouveau projet"));
  if (!figapi::Button()) return;
  if (!FigSelect("Edit1")) return;
  std::string name = TrimBlanks(FigGetText());
  if (name.empty()) {
    name = "NewProj";
    FigSetText(name);
  }
  if (!FigSelect("Edit3")) return;
  CreateProject(name, TrimBlanks(FigGetText()));
}

void CurrentProjectName() {
  ScriptString& shown = ScreenState().ShownName;
  shown = ProjectName;
  if (StringVarChanged(shown)) FigSetText(ProjectName);
  bool enter = figapi::EditCR();
  bool left = figapi::LooseFocus();
  if (!enter && !left) return;
  std::string text = FigGetText();
  if (text.empty()) return;
  RenameCurrentProject(text);
  ProjectName = text.substr(0, 255);
}

void NewProjectFolder() {
  if (!CurrentForm || !CurrentForm->DisplayPending) return;
  if (CurrentForm->CanFocus()) CurrentForm->SetFocus();
  FigSetText("");
  figapi::SetReadOnly(true);
}

void CurrentFolder() {
  if (SystemVars.START_SCEN) figapi::SetReadOnly(true);
  FigSetText(StoreProjectFolder());
}

namespace {

void FillProjectList() {
  figapi::ClearList();
  ReadProjects();
  for (const std::string& name : ProjectNames) {
    if (name.empty()) continue;
    if (name != ProjectName) {
      FigAddString("QPCLOSEDFOLDER\x01" + name + "\x01");
    } else {
      FigAddString("QPCURRENTFOLDER\x01" + name + "\x01");
      figapi::SetSelIndex(figapi::GetCount() - 1);
    }
  }
}

// Saves the description of the project left and loads the one of the
// project selected now.
void SwapDescription() {
  if (!FigSelect("Window1")) return;
  auto* edit = dynamic_cast<RichEdit*>(FigGetObject().object);
  if (!edit) return;
  if (!DescriptionFile.empty()) {
    if (edit->GetModified()) edit->SaveToFile(DescriptionFile);
  } else if (!SelectedFolder.empty()) {
    edit->SaveToFile(SelectedFolder + "\\Description.rtf");
  }
  SelectedFolder = FolderOf(SelectedProject.Str()).substr(0, 255);
  DescriptionFile.clear();
  if (FileExists(SelectedFolder + "\\Description.txt"))
    DescriptionFile = SelectedFolder + "\\Description.txt";
  else if (FileExists(SelectedFolder + "\\Description.rtf"))
    DescriptionFile = SelectedFolder + "\\Description.rtf";
  if (TMemoLines* lines = edit->GetLines()) lines->Clear();
  if (!DescriptionFile.empty()) edit->LoadFromFile(DescriptionFile);
}

}  // namespace

void ProjectList() {
  bool shown = CurrentForm && CurrentForm->DisplayPending;
  if (shown) {
    ReadProjects();
    std::vector<std::string> names = ProjectNames, folders = ProjectFolders;
    for (size_t i = 0; i < names.size(); ++i)
      if (!names[i].empty() && !FolderExists(folders[i])) DeleteProject(names[i]);
  }
  if (shown || ProjectsChanged) {
    ProjectsChanged = false;
    FillProjectList();
  }
  SelectedProject = FigGetSelString();
  if (figapi::DoubleClick()) {
    SelectCurrentProject(SelectedProject.Str());
    ProjectsChanged = true;
  }
  if (figapi::GetFocus() && GetVirtualKey() == kDelete) {
    if (AskYesNo(u"Effacement Complet d'un Projet", u"Confirmez l'effacement !") == IDNO) return;
    DeleteProject(SelectedProject.Str());
    ProjectsChanged = true;
  }
  if (StringVarChanged(SelectedProject)) SwapDescription();
}

void Description() {}

}  // namespace eprojet
