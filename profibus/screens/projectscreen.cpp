#include "profibus/screens/projectscreen.h"

#include <cstdlib>
#include <string_view>

#include "objects/edits/richedit.h"
#include "platform/controls/dialogs.h"
#include "platform/system/encoding.h"
#include "platform/system/fileidentity.h"
#include "platform/system/files.h"
#include "platform/controls/forms.h"
#include "platform/system/registry.h"
#include "profibus/screens/configsteps.h"
#include "profibus/config/projectfolder.h"
#include "profibus/screens/untranslated.h"
#include "runtime/stores/dictionary.h"
#include "runtime/api/figureapi.h"
#include "runtime/figures/buttonstop.h"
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
constexpr uint16_t kReturn = 13;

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

// The folder as the disk knows it, links followed: "" when it cannot be told.
std::string RealFolder(const std::string& folder) {
  std::string h = RealHostPath(folder);
  while (h.size() > 1 && h.back() == '/') h.pop_back();
  return h;
}

bool NameTaken(const std::string& name) {
  for (const RegisteredProject& p : ReadRegisteredProjects(false))
    if (!p.name.empty() && SameText(p.name, name)) return true;
  return false;
}

void RefuseTakenName(const std::string& name) {
  ShowUntranslatedInfo(u"Nom de Projet déjà utilisé", WideToAnsi(u"Un projet porte déjà le nom : ") + name);
}

}  // namespace

bool ProtectedFolder(const std::string& folder) {
  const std::string h = RealFolder(folder);
  if (h.empty() || h == "/") return true;
  if (const char* home = std::getenv("HOME"); home && *home)
    if (const std::string hh = RealFolder(SystemPath(home)); !hh.empty() && h == hh) return true;
  // The program's folder and every folder that holds it.
  const std::string program = RealFolder(ProgramFolder()) + "/";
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
    if (!ProjectNames[i].empty() && SameFolder(ProjectFolders[i], runTimeFolder))
      ProjectName = ProjectNames[i].substr(0, 255);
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
  const std::string folder = FolderOf(name);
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
  // among them), in whatever spelling or through whatever link, keeps its
  // files: only this name goes.
  for (const RegisteredProject& p : ReadRegisteredProjects(false))
    if (SameFolder(p.folder, folder)) return;
  // What goes is the folder checked: the one the name leads to, once every
  // link is followed.
  const std::string real = RealFolder(folder);
  if (real.empty() || !DirectoryExists(SystemPath(real))) return;
  const std::string base = SystemPath(real);
  for (const char* sub : {"\\Install", "\\Prints", "\\Emb"}) {
    DeleteFiles(base + sub + "\\*.*");
    RemoveFolder(base + sub);
  }
  DeleteFiles(base + "\\*.*");
  RemoveFolder(base);
  // A link that named the folder goes with it, once it leads nowhere.
  const std::string named = ExcludeTrailingPathDelimiter(folder);
  if (!DirectoryExists(named) && IsDanglingLink(named)) DeleteFile(named);
}

bool RenameCurrentProject(const std::string& newName) {
  if (newName.empty() || newName == ProjectName) return false;
  // Another project's name is never taken over: each project keeps its
  // own, and the screen shows only what the register holds.
  for (const RegisteredProject& p : ReadRegisteredProjects(false))
    if (!p.name.empty() && SameText(p.name, newName) && !SameText(p.name, ProjectName)) {
      RefuseTakenName(newName);
      return false;
    }
  TRegistry reg;
  reg.RootKey = HKEY_CURRENT_USER;
  try {
    if (!reg.OpenKey(kProjectsKey, false)) return false;
    if (ProjectName.empty()) {
      // A current folder without a name gets one; the unnamed value stays
      // the current folder.
      const std::string folder = FolderOf("");
      if (folder.empty()) return false;
      reg.WriteString(newName, folder);
      return true;
    }
    if (!reg.ValueExists(ProjectName)) return false;
    if (SameText(ProjectName, newName)) {
      // Only the letters change, which the register's names ignore.
      const std::string folder = reg.ReadString(ProjectName);
      reg.DeleteValue(ProjectName);
      reg.WriteString(newName, folder);
      return true;
    }
    reg.RenameValue(ProjectName, newName);
    return reg.ValueExists(newName);
  } catch (const ERegistryException&) {
    return false;
  }
}

void CreateProject(const std::string& name, const std::string& folder) {
  // A name the register holds is another project's (or this one's): a new
  // project never takes it over.
  if (NameTaken(name)) {
    RefuseTakenName(name);
    return;
  }
  // A folder another project's name holds is refused, the current project's
  // included, wherever the register lists it and however it is written or
  // reached: deleting one of the two would take the other's files. The
  // unnamed value alone may get a name.
  bool taken = folder.empty() || SameFolder(folder, ProgramFolder());
  for (const RegisteredProject& p : ReadRegisteredProjects(false))
    if (!p.name.empty() && SameFolder(p.folder, folder)) taken = true;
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
  // The screen's three buttons are Tab stops, pressed by Space or Return.
  if (SystemVars.START_SCEN) AddButtonStop(CurrentFigure);
  if (!figapi::Button()) return;
  std::string folder;
  if (SelectDirectory(TranslateBuiltin("Selection R\xE9" "pertoire"), folder)) {
    if (!FigSelect("Edit3")) return;
    FigSetText(folder);
  }
}

void OkButton() {
  if (SystemVars.START_SCEN) AddButtonStop(CurrentFigure);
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
  if (SystemVars.START_SCEN) {
    FigSetHint(WideToAnsi(u"Créer le nouveau projet"));
    AddButtonStop(CurrentFigure);
  }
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
  const std::string text = FigGetText();
  if (text.empty() || text == ProjectName) return;
  if (RenameCurrentProject(text)) {
    ProjectName = text.substr(0, 255);
    return;
  }
  // Refused: the field shows the name the register still holds.
  Untranslated off;
  FigSetText(ProjectName);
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
  // Return on a line chooses it as a double click does, from the keyboard.
  if (figapi::DoubleClick() || (figapi::KeyHere() == kReturn && figapi::GetSelIndex() >= 0)) {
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
