// The project's unit list "Serveur.cfg": one unit name a line, without
// folder or extension; blank lines are skipped, blanks around a name
// dropped. A line that names a file elsewhere (a folder separator, "..") or
// a name no unit can have is refused with its line number.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct UnitListLine {
  int line = 0;
  std::string name;
  std::string error;  // empty: the name is taken
};

inline std::vector<UnitListLine> ReadUnitList(std::string_view text) {
  std::vector<UnitListLine> out;
  int number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view name = text.substr(start, end - start);
    start = end + 1;
    ++number;
    const size_t b = name.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) continue;
    name = name.substr(b, name.find_last_not_of(" \t\r") - b + 1);
    UnitListLine l{number, std::string(name), {}};
    if (name.find_first_of("/\\:") != std::string_view::npos || name.find("..") != std::string_view::npos)
      l.error = "a unit name without folder expected";
    else if (name.size() > 255 || name.find('\0') != std::string_view::npos)
      l.error = "not a unit name";
    out.push_back(std::move(l));
  }
  return out;
}
