#include "platform/system/terminal.h"

#include <cstdint>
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

namespace {

// The length of the UTF-8 sequence at text[i], 0 when none starts there
// (a lone continuation byte, a cut or overlong sequence, a surrogate).
size_t Utf8Length(std::string_view text, size_t i, uint32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = b(i);
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  cp = n == 1 ? c : c & (0xFF >> (n + 1));
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

void WriteErrorLineUtf8(std::string_view text) {
  // C0 and C1 controls (an 8-bit terminal takes U+009B, or the byte 0x9B
  // alone, as the start of a control sequence, as it takes ESC [), DEL, and
  // bytes that are no UTF-8 are written "\xNN"; every other character as it is.
  std::string safe;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    const size_t n = Utf8Length(text, i, cp);
    if (n > 0 && !(cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))) {
      safe.append(text.substr(i, n));
      i += n;
      continue;
    }
    char esc[8];
    std::snprintf(esc, sizeof esc, "\\x%02X", n > 0 ? static_cast<unsigned>(cp) : static_cast<unsigned char>(text[i]));
    safe += esc;
    i += n > 0 ? n : 1;
  }
  const bool utf8Terminal = AnsiToTerminal("\xE9") == "\xC3\xA9";
  Put(stderr, utf8Terminal ? safe : AnsiToTerminal(Utf8ToAnsi(safe)));
}
