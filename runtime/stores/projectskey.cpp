/*
 * Both readers open the projects key under the current user through one helper. Any exception
 * becomes an empty result, so a missing or unreadable key never stops a caller.
 */
#include "runtime/stores/projectskey.h"

#include <exception>

#include "platform/system/registry.h"

namespace {

bool OpenProjectsKey(TRegistry& reg, bool create) {
  reg.RootKey = HKEY_CURRENT_USER;
  return create ? reg.OpenKey(kProjectsKey, true) : reg.OpenKeyReadOnly(kProjectsKey);
}

}  // namespace

std::vector<RegisteredProject> ReadRegisteredProjects(bool create) {
  std::vector<RegisteredProject> projects;
  try {
    TRegistry reg;
    if (!OpenProjectsKey(reg, create)) return projects;
    for (const std::string& name : reg.GetValueNames()) {
      RegisteredProject p{name, {}, true};
      try {
        p.folder = reg.ReadString(name);
      } catch (const ERegistryException&) {
        // A value that is not text stays in the list with an empty folder and text false, so the
        // list keeps the key's order.
        p.text = false;
      }
      projects.push_back(std::move(p));
    }
  } catch (const std::exception&) {
    projects.clear();
  }
  return projects;
}

std::string ReadCurrentProject(bool create) {
  try {
    TRegistry reg;
    if (!OpenProjectsKey(reg, create)) return {};
    return reg.ReadString("");
  } catch (const std::exception&) {
    return {};
  }
}
