// mkdemo: makes the demo project of the simulated default bus.
//   mkdemo [--current] FOLDER
// --current also makes FOLDER the current project. An existing FOLDER is
// left alone and the exit status is 1.
#include <cstdio>
#include <cstring>
#include <string>

#include "profibus/demo_project.h"

int main(int argc, char** argv) {
  const bool current = argc == 3 && std::strcmp(argv[1], "--current") == 0;
  if (argc != 2 + int(current)) {
    std::fprintf(stderr, "usage: mkdemo [--current] FOLDER\n");
    return 2;
  }
  std::string error;
  if (!BuildDemoProject(argv[argc - 1], current, error)) {
    std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
