// qpc: compiles a script source into a compiled unit (.QPU).
//   qpc SOURCE
// The compiler is not part of this build yet: qpc says so and fails.
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qpc SOURCE\n");
    return 1;
  }
  std::fprintf(stderr, "qpc: %s not compiled: the script compiler is not available in this build yet\n",
               argv[1]);
  return 2;
}
