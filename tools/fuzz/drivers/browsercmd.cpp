#include <string>
#include <string_view>
#include <vector>

#include "scriptlib/builtins/services/browser_protocol.h"
#include "tools/fuzz/fuzzdriver.h"

// The browser program's reading of its commands: the input in uneven
// pieces cut into lines, each split and checked as a command, whose
// arguments must then be those the program can act on.
void FuzzOne(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  browserproto::LineReader reader;
  std::string line, error;
  for (size_t at = 0, piece = 1; at < input.size(); at += piece, piece = piece * 3 % 61 + 1) {
    reader.Add(input.substr(at, piece));
    for (browserproto::LineReader::Result r; (r = reader.Next(line)) != browserproto::LineReader::kNone;) {
      if (line.size() > browserproto::LineReader::kMaxLine) __builtin_trap();
      std::vector<std::string> fields;
      browserproto::Command c;
      if (r != browserproto::LineReader::kLine || !browserproto::Split(line, fields)) continue;
      if (!browserproto::ParseCommand(fields, c, error)) continue;
      using browserproto::Command;
      if (c.kind == Command::kNavigate && c.url.empty()) __builtin_trap();
      if (c.kind == Command::kZoom && !(c.zoom > 0 && c.zoom <= 1e6)) __builtin_trap();
      if (c.kind == Command::kSize && (c.x <= 0 || c.y <= 0 || c.x >= 32768 || c.y >= 32768)) __builtin_trap();
    }
  }
}
