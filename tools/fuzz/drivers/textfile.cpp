#include <string>

#include "runtime/stores/filehelpers.h"
#include "tools/fuzz/fuzzdriver.h"

// A script's text file read line by line, as READLN and EOF read it, until
// its end (a reading loop that never ends is a finding).
void FuzzOne(const uint8_t* data, size_t size) {
  const std::string file = FuzzInputFile(data, size, "text.txt");
  TextFile f;
  OpenTextFile(f, file);
  IOResult();
  std::string line;
  size_t lines = 0;
  while (!Eof(f)) {
    IOResult();
    ReadLn(f, line);
    if (IOResult() != 0) break;
    if (++lines > size + 1) __builtin_trap();
  }
  IOResult();
  CloseTextFile(f);
  IOResult();
}
