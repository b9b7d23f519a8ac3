/*
 * Collects script lines in one list shared by the whole process; consecutive selection lines
 * collapse into the last one.
 */
#include "objects/common/scriptlines.h"

#include "runtime/screens/component.h"

namespace {
bool IsSelectionLine(std::string_view line) { return UpperCaseName(line.substr(0, 10)) == "COMMUT_FIG"; }
}  // namespace

std::vector<std::string>& ScriptLineList() {
  static std::vector<std::string> lines;
  return lines;
}

void AddScriptLine(std::string_view line) {
  std::vector<std::string>& list = ScriptLineList();
  // Example: "COMMUT_FIG A" followed by "commut_fig B" leaves one line, "commut_fig B".
  if (!list.empty() && IsSelectionLine(line) && IsSelectionLine(list.back()))
    list.back() = line;
  else
    list.emplace_back(line);
}

void AddScriptLineIf(bool condition, std::string_view line) {
  if (condition) AddScriptLine(line);
}
