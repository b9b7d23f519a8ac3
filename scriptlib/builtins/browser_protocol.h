// The line protocol between a display's web browsers and the browser program
// (kovbrowser), which shows a WebKit view inside an X window of ours. Shared
// by both sides: the program is built natively, the rest of the system for
// i386, so this header uses the standard library only.
//
// The program is started with an argument list, never through a shell:
//   kovbrowser WINDOW WIDTH HEIGHT
// WINDOW is the decimal X window id the view goes into, WIDTH and HEIGHT its
// size. WINDOW is an XEmbed embedder: the focus and the keys come through
// that protocol, not through these lines. Its standard input carries
// commands, its standard output the answers, one line each ("\n"-terminated).
// A line is fields separated by one blank; in a field, "%" and every byte up
// to the blank and 0x7F are written as "%" and two upper-case hex digits, so
// a URL with blanks, quotes or line breaks stays one field of data.
//
// The program first writes "ready" once the view is in its window, or
// "error TEXT" and ends. Then each command gets one answer: "ok", "no"
// (back or forward with no page to go to) or "error TEXT".
//   navigate URL | back | forward | reload | stop
//   zoom FACTOR          1 is 100 %
//   scroll DX DY         pixels, as the page's window.scrollBy
//   size WIDTH HEIGHT    the window was resized to this
//   quit                 no answer; the program ends (as on end of input)
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace browserproto {

inline std::string Escape(std::string_view field) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(field.size());
  for (char ch : field) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

// Fields of a line (without its "\n"); false when an escape is malformed.
inline bool Split(std::string_view line, std::vector<std::string>& fields) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  fields.assign(1, std::string());
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ') {
      fields.emplace_back();
    } else if (line[i] == '%') {
      if (i + 2 >= line.size()) return false;
      const int hi = hex(line[i + 1]), lo = hex(line[i + 2]);
      if (hi < 0 || lo < 0) return false;
      fields.back() += static_cast<char>(hi << 4 | lo);
      i += 2;
    } else {
      fields.back() += line[i];
    }
  }
  return true;
}

// One line of escaped fields, with its "\n".
inline std::string Line(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ' ';
    out += Escape(fields[i]);
  }
  out += '\n';
  return out;
}

}  // namespace browserproto
