#include "platform/system/terminal.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/system/encoding.h"

namespace {

// Reports may come from several threads: a line is never cut by another.
std::mutex g_mu;

void Put(std::FILE* stream, std::string line) {
  line += '\n';
  std::lock_guard<std::mutex> lock(g_mu);
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

void WriteLine(std::FILE* stream, std::string_view text) { Put(stream, AnsiToSafeTerminal(text)); }

}  // namespace

void WriteOutputLine(std::string_view text) { WriteLine(stdout, text); }

void WriteErrorLine(std::string_view text) { WriteLine(stderr, text); }

void WriteOutputLines(std::string_view text) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    WriteOutputLine(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

void WriteErrorLineUtf8(std::string_view text) {
  std::string safe;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", u);
      safe += esc;
    } else {
      safe += c;
    }
  }
  const bool utf8Terminal = AnsiToTerminal("\xE9") == "\xC3\xA9";
  Put(stderr, utf8Terminal ? safe : AnsiToTerminal(Utf8ToAnsi(safe)));
}
