#include <string>
#include <string_view>
#include <vector>

#include "scriptlib/builtins/services/browser_protocol.h"
#include "tools/fuzz/fuzzdriver.h"

// The browser program's answer lines as the scripts' side splits them, and
// the fields written back as a command line and split again.
void FuzzOne(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (size_t from = 0; from <= text.size();) {
    size_t to = text.find('\n', from);
    if (to == std::string_view::npos) to = text.size();
    std::vector<std::string> fields;
    if (browserproto::Split(text.substr(from, to - from), fields) && !fields.empty()) {
      std::string line = browserproto::Line(fields);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      std::vector<std::string> again;
      if (!browserproto::Split(line, again) || again != fields) __builtin_trap();
    }
    from = to + 1;
  }
}
