// mkdemo: makes the demo project of the simulated default bus.
//   mkdemo [--current] FOLDER
//   mkdemo --first-run [FOLDER]
// --current also makes FOLDER the current project. An existing FOLDER is
// left alone and the exit status is 1.
// --first-run does nothing when the registry names a current project;
// otherwise FOLDER (default: the demo folder in the user's data folder)
// becomes the current project, built first unless it exists.
#include <cstdio>
#include <cstring>
#include <string>

#include "profibus/screens/demoproject.h"

namespace {

int FirstRunStep(const std::string& folder) {
  std::string error;
  switch (PrepareFirstRun(folder, error)) {
    case FirstRun::ProjectKnown:
      return 0;
    case FirstRun::Built:
      std::printf("mkdemo: the demo project %s was built and is the current project\n", folder.c_str());
      return 0;
    case FirstRun::Reused:
      std::printf("mkdemo: the demo project %s is the current project again\n", folder.c_str());
      return 0;
    case FirstRun::Failed:
      break;
  }
  std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && argc <= 3 && std::strcmp(argv[1], "--first-run") == 0)
    return FirstRunStep(argc == 3 ? argv[2] : DefaultDemoFolder());
  const bool current = argc == 3 && std::strcmp(argv[1], "--current") == 0;
  if (argc != 2 + int(current)) {
    std::fprintf(stderr, "usage: mkdemo [--current] FOLDER | mkdemo --first-run [FOLDER]\n");
    return 2;
  }
  std::string error;
  if (!BuildDemoProject(argv[argc - 1], current, error)) {
    std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
