#include "platform/system/hostreport.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

#include "platform/system/terminal.h"

namespace {

std::atomic<HostReportSink> g_sink{nullptr};
std::mutex g_lastMu;
std::string* g_last = nullptr;  // made on first report; lives as long as the process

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

HostReportSink SetHostReportSink(HostReportSink sink) { return g_sink.exchange(sink); }

void PrintReportOnStandardError(const std::string& text) { WriteErrorLine(text); }

bool HostTakesReports() { return dlsym(RTLD_DEFAULT, kHostReportSymbol) != nullptr; }

bool ReportsGoToTheHost() { return g_sink.load() == nullptr && HostTakesReports(); }

void ReportToHost(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(g_lastMu);
    if (!g_last) g_last = new std::string;
    *g_last = text;
  }
  // The program's own code finds the sink the program installed; a library's
  // copy of this code has none and hands the report to the program.
  if (HostReportSink sink = g_sink.load()) {
    sink(text);
    return;
  }
  if (auto* host = reinterpret_cast<KovHostReportFn*>(dlsym(RTLD_DEFAULT, kHostReportSymbol))) {
    const std::string from = ReportingFile();
    host(from.c_str(), text.c_str());
  }
}

std::string LastHostReport() {
  std::lock_guard<std::mutex> lock(g_lastMu);
  return g_last ? *g_last : std::string();
}
