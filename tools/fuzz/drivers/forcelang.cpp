#include <unistd.h>

#include <cstdlib>

#include "runtime/stores/dictionary.h"
#include "tools/fuzz/fuzzdriver.h"

// ForceLang.txt of the current folder, read when the language is chosen.
void FuzzOne(const uint8_t* data, size_t size) {
  static const bool inFolder = chdir(FuzzFolder().c_str()) == 0;
  if (!inFolder) std::abort();
  FuzzInputFile(data, size, "ForceLang.txt");
  const int32_t n = SelectLanguage();
  if (n < 1 || n > 6) __builtin_trap();
}
