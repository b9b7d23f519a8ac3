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
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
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

// Cuts what comes on the program's input into lines. A line longer than
// kMaxLine is dropped whole (Next then gives it as too long), so input that
// never ends a line cannot grow without bound.
class LineReader {
 public:
  static constexpr size_t kMaxLine = 65536;
  enum Result { kNone, kLine, kTooLong };

  void Add(std::string_view bytes) { input_.append(bytes.data(), bytes.size()); }
  Result Next(std::string& line) {
    const size_t nl = input_.find('\n');
    if (nl == std::string::npos) {
      if (input_.size() <= kMaxLine) return kNone;
      input_.clear();
      skipping_ = true;
      return kTooLong;
    }
    const bool skipped = skipping_ || nl > kMaxLine;
    skipping_ = false;
    line = skipped ? std::string() : input_.substr(0, nl);
    input_.erase(0, nl + 1);
    return skipped ? kTooLong : kLine;
  }

 private:
  std::string input_;
  bool skipping_ = false;  // the rest of a dropped line is still to come
};

// A command, its arguments read and checked.
struct Command {
  enum Kind { kQuit, kNavigate, kBack, kForward, kReload, kStop, kZoom, kScroll, kSize } kind = kQuit;
  std::string url;
  double zoom = 1;
  long x = 0, y = 0;  // scroll distances, or the new size
};

inline bool ParseLong(const std::string& s, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtol(s.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

// The command of a line's fields; false with the text of the error answer.
inline bool ParseCommand(const std::vector<std::string>& f, Command& c, std::string& error) {
  error = "Unknown browser command";
  if (f.empty()) return false;
  const std::string& verb = f[0];
  const size_t args = f.size() - 1;
  if (verb == "quit") {
    c.kind = Command::kQuit;
  } else if (verb == "navigate" && args == 1) {
    if (f[1].empty()) return error = "Navigation to an empty address", false;
    c.kind = Command::kNavigate;
    c.url = f[1];
  } else if ((verb == "back" || verb == "forward") && args == 0) {
    c.kind = verb == "back" ? Command::kBack : Command::kForward;
  } else if (verb == "reload" && args == 0) {
    c.kind = Command::kReload;
  } else if (verb == "stop" && args == 0) {
    c.kind = Command::kStop;
  } else if (verb == "zoom" && args == 1) {
    // "." whatever the locale.
    const std::string& t = f[1];
    double z = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), z);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || !(z > 0) || z > 1e6)
      return error = "Invalid zoom factor", false;
    c.kind = Command::kZoom;
    c.zoom = z;
  } else if (verb == "scroll" && args == 2 && ParseLong(f[1], c.x) && ParseLong(f[2], c.y)) {
    c.kind = Command::kScroll;
  } else if (verb == "size" && args == 2 && ParseLong(f[1], c.x) && ParseLong(f[2], c.y) && c.x > 0 && c.y > 0 &&
             c.x < 32768 && c.y < 32768) {
    c.kind = Command::kSize;
  } else {
    return false;
  }
  return true;
}

}  // namespace browserproto
