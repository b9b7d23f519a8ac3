#include "platform/system/hostreport.h"

#include <dlfcn.h>

#include <cstdio>

namespace {

// The file name (without folder) of the object this copy of the code is
// linked into: the library when a library reports, else the program.
std::string ReportingFile() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ReportToHost), &info) || !info.dli_fname) return "";
  const std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void ReportToHost(const std::string& text) {
  const std::string from = ReportingFile();
  if (auto* host = reinterpret_cast<KovHostReportFn*>(dlsym(RTLD_DEFAULT, kHostReportSymbol))) {
    host(from.c_str(), text.c_str());
    return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
}
