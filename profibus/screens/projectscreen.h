// The project manager's handlers and its unit's own start (screen EPROJET).
// Each handler runs in the screen's cycle with its figure current.
#pragma once
#include <string>
#include <vector>

#include "runtime/stores/sysvars.h"

namespace eprojet {

// What the project screen keeps between passes of its cycle, apart from the
// project lists. A start of the unit begins a fresh one.
struct ProjectScreenState {
  // Whether the screen was last left through its OK button with a valid
  // project; false when it was cancelled.
  bool ProjectConfirmed = false;
  // The project name Edit2 was last given.
  ScriptString ShownName;
};

// The project screen's state, shared by its handlers and read by the main
// screen once the project screen is left.
ProjectScreenState& ScreenState();

void StartUnit();  // the unit's own start step
void ChooseFolder();
void OkButton();
void CreateProject();
void CurrentProjectName();
void NewProjectFolder();
void CurrentFolder();
void ProjectList();
void Description();

// The projects as the registry lists them: parallel names and folders, the
// current folder under the empty name.
extern std::vector<std::string> ProjectNames;
extern std::vector<std::string> ProjectFolders;
extern bool ProjectsChanged;

// Reads the list again; the run time's project folder and ProjectName
// follow the key's unnamed value.
void ReadProjects();
// Makes the folder of that project the current one; false when it has none.
bool SelectCurrentProject(const std::string& name);
void WriteProjectValue(const std::string& name, const std::string& folder);
// Unregisters the project and deletes its folder's files and the folder,
// unless the folder is the root, the home folder, the program's folder, one
// that holds it, or one another value of the register still names (the
// current project's unnamed one included), however written or reached:
// those are only unregistered. The folder deleted is the one the name
// leads to; a link that named it goes too.
void DeleteProject(const std::string& name);
// Renames the current project (names a current folder that has none);
// false, with a box when the name is another project's, when the register
// was not changed.
bool RenameCurrentProject(const std::string& newName);
// Registers the project after the checks, with the global-variables source
// and unit its builds need; a name the register holds already, a folder
// another project's name holds (however written or reached), the program's
// folder, an empty one, or one that cannot be created shows a box instead.
void CreateProject(const std::string& name, const std::string& folder);
// Whether deleting the folder would take the system's or the program's
// files with it.
bool ProtectedFolder(const std::string& folder);

}  // namespace eprojet
