// Prints the named data file as the program sees it (archive first, then disk).
#include <cstdio>

#include "runtime/stores/archive.h"
#include "platform/system/hostreport.h"

int main(int argc, char** argv) {
  SetHostReportSink(PrintReportOnStandardError);
  if (argc != 2) return 2;
  InitMergedArchive();
  auto s = OpenMergedFile(argv[1]);
  if (!s) return 1;
  const std::string bytes = s->ReadRest();
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  return 0;
}
