#include "platform/system/terminal.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/system/encoding.h"

namespace {

// Reports may come from several threads: a line is never cut by another.
std::mutex g_mu;

void WriteLine(std::FILE* stream, std::string_view text) {
  std::string line = AnsiToSafeTerminal(text);
  line += '\n';
  std::lock_guard<std::mutex> lock(g_mu);
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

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
