// Runs a reader's driver over every file named on the command line, in one
// process so that a batch costs one start-up.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "tools/fuzz/fuzz_driver.h"

std::string FuzzInputFile(const uint8_t* data, size_t size, const char* name) {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/kovfuzz.XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) std::abort();
    return std::string(made);
  }();
  const std::string path = folder + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  return path;
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream f(argv[i], std::ios::binary);
    if (!f) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 2;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    try {
      FuzzOne(bytes.data(), bytes.size());
    } catch (...) {
    }
  }
  return 0;
}
