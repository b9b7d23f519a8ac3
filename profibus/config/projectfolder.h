// The configurator's project folder and project name, read from the registry
// at start and again when the project screen makes another project current.
// Configuration files and generated files live in the folder.
#pragma once
#include <string>

#include "profibus/config/notice.h"
#include "runtime/stores/projectskey.h"

extern std::string ProjectFolder;
// The name under which the folder is registered as a project (at most 255
// characters); empty when none.
extern std::string ProjectName;

// A file of the project folder in the system's form ("C:\P\X.DP"); the name
// as it stands without a project, or when it is no plain file name.
std::string ProjectFileSystemPath(const std::string& name);
// The same file as the host names it, for code that opens it by the host's
// name (the compiler, the readers of compiled units); "" when the path
// cannot be resolved.
std::string ProjectFileHostPath(const std::string& name);

// Whether two folder names name one folder: what they lead to on the disk
// (links followed), not how they are written. Never for an empty name.
bool SameFolder(const std::string& a, const std::string& b);

// The support unit's start: ProjectFolder from the key's unnamed value;
// ProjectName the last named value in the key's order whose data names that
// folder. A key that cannot be read leaves both empty.
void ReadProjectFolder();

// The configurator's reading: ReadProjectFolder, then a current project whose
// folder no longer exists (removed or renamed outside the program) is not
// ok, and told by name once per folder, for the caller to show before any
// step fails on the folder. The folder stays the project's: nothing is made
// in its place, and what needs it says so (an empty table, a save refused).
StepResult ReadCurrentProjectFolder();
