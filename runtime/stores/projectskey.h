// Where the current project is registered, and the one reader of it: the
// global-variables store, the exchange library, the engine and the
// configurator all look it up here.
#pragma once
#include <string>
#include <vector>

// The registry key of the projects: its unnamed value is the current folder,
// each named value a project whose data is its folder. Key names compare
// without regard to case; the global-variables store creates the key at
// start-up, so its spelling is the one the registry file shows.
inline constexpr const char kProjectsKey[] = "\\SOFTWARE\\KOVANT\\ZUZIDIDUV";

// One value of the key: the unnamed one ("") is the current folder.
struct RegisteredProject {
  std::string name;
  // Empty when the data is no text (`text` false): such a value names no folder.
  std::string folder;
  bool text = true;
};

// The key's values in its order. With `create` a missing key is made (the
// start-up readers make it); without, it reads as none and nothing is
// written. A key that cannot be read gives none.
std::vector<RegisteredProject> ReadRegisteredProjects(bool create);

// The current project's folder as registered (a system path), "" when none is
// or the key cannot be read; `create` as above.
std::string ReadCurrentProject(bool create);
