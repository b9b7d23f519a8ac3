#include "profibus/config/projectfolder.h"

#include <set>
#include <utility>
#include <vector>

#include "platform/system/files.h"
#include "platform/system/registry.h"

std::string ProjectFolder;
std::string ProjectName;

std::string ProjectFileSystemPath(const std::string& name) {
  std::string path = name;
  if (!ProjectFolder.empty()) JoinPlainName(ProjectFolder, name, path);
  return path;
}

std::string ProjectFileHostPath(const std::string& name) { return HostPath(ProjectFileSystemPath(name)); }

void ReadProjectFolder() {
  ProjectFolder.clear();
  ProjectName.clear();
  TRegistry reg;
  reg.RootKey = HKEY_CURRENT_USER;
  std::vector<std::pair<std::string, std::string>> values;
  try {
    if (!reg.OpenKey(kProjectsKey, true)) return;
    for (const std::string& name : reg.GetValueNames()) {
      try {
        values.emplace_back(name, reg.ReadString(name));
      } catch (const ERegistryException&) {
        // Data that is no text names no folder.
      }
    }
  } catch (const ERegistryException&) {
    return;
  }
  for (const auto& [name, data] : values)
    if (name.empty()) ProjectFolder = data;
  for (const auto& [name, data] : values)
    if (!name.empty() && data == ProjectFolder) ProjectName = name.substr(0, 255);
}

StepResult ReadCurrentProjectFolder() {
  StepResult result;
  ReadProjectFolder();
  if (ProjectFolder.empty() || DirectoryExists(ProjectFolder)) return result;
  result.ok = false;
  static std::set<std::string> told;
  if (told.insert(ProjectFolder).second)
    result.Tell(true, "Projet en Cours Non Valide", "La directorie du projet en cours n'existe plus : " + ProjectFolder,
                "the current project's folder was removed or renamed; choose or create another project");
  return result;
}
