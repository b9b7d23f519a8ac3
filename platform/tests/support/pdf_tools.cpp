#include "pdf_tools.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The file name is quoted for the shell; test paths hold no quote.
std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace

bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string PdfInfoField(const std::string& pdf, const std::string& name) {
  const std::string info = "\n" + Capture("pdfinfo '" + pdf + "' 2>&1");
  const size_t at = info.find("\n" + name + ":");
  if (at == std::string::npos) return "";
  size_t v = at + name.size() + 2;
  while (v < info.size() && info[v] == ' ') ++v;
  return info.substr(v, info.find('\n', v) - v);
}

std::string PdfText(const std::string& pdf, bool layout) {
  return Capture(std::string("pdftotext ") + (layout ? "-layout '" : "'") + pdf + "' - 2>&1");
}
