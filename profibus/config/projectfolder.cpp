/*
 * Holds the current project's folder and name, read from the registered projects, and maps a file
 * name to its path in that folder, or leaves the name as it is when there is no folder.
 * ReadCurrentProjectFolder rereads both and fails when the folder no longer exists.
 */
#include "profibus/config/projectfolder.h"

#include <set>
#include <vector>

#include "platform/system/fileidentity.h"
#include "platform/system/files.h"

std::string ProjectFolder;
std::string ProjectName;

std::string ProjectFileSystemPath(const std::string& name) {
  std::string path = name;
  if (!ProjectFolder.empty()) JoinPlainName(ProjectFolder, name, path);
  return path;
}

std::string ProjectFileHostPath(const std::string& name) { return HostPath(ProjectFileSystemPath(name)); }

bool SameFolder(const std::string& a, const std::string& b) { return SameDiskEntry(a, b); }

void ReadProjectFolder() {
  ProjectFolder.clear();
  ProjectName.clear();
  const std::vector<RegisteredProject> projects = ReadRegisteredProjects(true);
  for (const RegisteredProject& p : projects)
    if (p.name.empty() && p.text) ProjectFolder = p.folder;
  for (const RegisteredProject& p : projects)
    if (!p.name.empty() && p.text && SameFolder(p.folder, ProjectFolder)) ProjectName = p.name.substr(0, 255);
}

StepResult ReadCurrentProjectFolder() {
  StepResult result;
  ReadProjectFolder();
  if (ProjectFolder.empty() || DirectoryExists(ProjectFolder)) return result;
  result.ok = false;
  // Each missing folder is told once per run; later calls fail without a notice.
  static std::set<std::string> told;
  if (told.insert(ProjectFolder).second)
    result.Tell(true, "Projet en Cours Non Valide", "La directorie du projet en cours n'existe plus : " + ProjectFolder,
                "the current project's folder was removed or renamed; choose or create another project");
  return result;
}
