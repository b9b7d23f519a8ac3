// The configurator's project folder and project name, read from the registry
// at start and again when the project screen makes another project current.
// Configuration files and generated files live in the folder.
#pragma once
#include <string>

extern std::string ProjectFolder;
// The name under which the folder is registered as a project (at most 255
// characters); empty when none.
extern std::string ProjectName;

// The registry key of the projects: its unnamed value is the current folder,
// each named value a project whose data is its folder.
inline constexpr const char* kProjectsKey = "\\SOFTWARE\\Kovant\\ZUZIDIDUV";

// The support unit's start: ProjectFolder from the key's unnamed value;
// ProjectName the last named value in the key's order whose data is that
// folder. A key that cannot be read leaves both empty.
void ReadProjectFolder();

// The configurator's reading: ReadProjectFolder, then a current project whose
// folder no longer exists (removed or renamed outside the program) is told
// by name, once per folder, before any step fails on the folder. The folder
// stays the project's: nothing is made in its place, and what needs it says
// so (an empty table, a save refused).
void ReadCurrentProjectFolder();
