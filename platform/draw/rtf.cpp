#include "platform/draw/rtf.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/system/encoding.h"

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a non-hex digit, so an escape such as \'zz produces no character.
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Destinations whose text is not part of the document's text.
bool SkippedDestination(std::string_view word) {
  static const char* const kWords[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header",
                                       "footer", "headerl", "headerr", "headerf", "footerl", "footerr",
                                       "footerf", "listtable", "listoverridetable", "revtbl", "rsidtbl",
                                       "generator", "xmlnstbl", "themedata", "colorschememapping",
                                       "latentstyles", "datastore", "object", "fldinst", "filetbl"};
  for (const char* w : kWords)
    if (word == w) return true;
  return false;
}

// Each '{' copies the enclosing group's state, so skip and uc carry into nested groups, and the
// matching '}' brings the outer state back.
struct Group {
  bool skip = false;
  int uc = 1;  // characters that stand in for each \uN
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

  std::u16string Read() {
    // This base group is never popped, because '}' only pops above size 1, so groups_.back() stays
    // valid even on unbalanced input.
    groups_.push_back(Group{});
    while (pos_ < in_.size()) {
      const char c = in_[pos_++];
      switch (c) {
        case '{': groups_.push_back(groups_.back()); break;
        case '}':
          if (groups_.size() > 1) groups_.pop_back();
          break;
        case '\\': ControlSymbol(); break;
        // Raw line ends are only layout; paragraphs come from \par, \line or a backslash before
        // the line end.
        case '\r':
        case '\n': break;
        default: Text(AnsiCharToWide(static_cast<unsigned char>(c)));
      }
    }
    return out_;
  }

 private:
  void Text(char16_t c) {
    if (pending_ > 0) {
      --pending_;
      return;
    }
    if (!groups_.back().skip) out_ += c;
  }

  void ControlSymbol() {
    if (pos_ >= in_.size()) return;
    const char c = in_[pos_];
    // A letter starts a control word, which is read from pos_ at that letter.
    if (IsLetter(c)) {
      ControlWord();
      return;
    }
    ++pos_;
    switch (c) {
      case '\\':
      case '{':
      case '}': Text(static_cast<char16_t>(c)); break;
      case '~': Text(u'\u00A0'); break;
      case '_': Text(u'-'); break;
      // Marks the current group, so everything up to its closing '}' is dropped.
      case '*': groups_.back().skip = true; break;
      case '\'': {
        // A \' cut off by the end of input stops the reading.
        if (pos_ + 2 > in_.size()) {
          pos_ = in_.size();
          return;
        }
        const int hi = HexValue(in_[pos_]), lo = HexValue(in_[pos_ + 1]);
        pos_ += 2;
        if (hi >= 0 && lo >= 0) Text(AnsiCharToWide(static_cast<unsigned char>(hi * 16 + lo)));
        break;
      }
      case '\r':
      case '\n': Break(); break;  // "\" before a line end is a paragraph
      default: break;             // \- and other symbols show nothing
    }
  }

  void ControlWord() {
    const size_t start = pos_;
    while (pos_ < in_.size() && IsLetter(in_[pos_])) ++pos_;
    const std::string_view word = in_.substr(start, pos_ - start);
    bool hasNumber = false;
    bool negative = false;
    long number = 0;
    if (pos_ < in_.size() && in_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    while (pos_ < in_.size() && IsDigit(in_[pos_])) {
      hasNumber = true;
      // The cap keeps the value within range while the extra digits are still consumed.
      if (number < 100000000) number = number * 10 + (in_[pos_] - '0');
      ++pos_;
    }
    if (negative) number = -number;
    // A single space after a control word is its delimiter and is not text.
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;

    Group& g = groups_.back();
    if (word == "par" || word == "line") {
      Break();
    } else if (word == "tab") {
      Text(u'\t');
    } else if (word == "u" && hasNumber) {
      const long v = number < 0 ? number + 65536 : number;
      if (v >= 0 && v <= 0xFFFF) Text(static_cast<char16_t>(v));
      // The next uc characters of the current group are the ANSI fallback for this character and
      // are skipped.
      pending_ = g.uc;
    } else if (word == "uc" && hasNumber) {
      g.uc = number >= 0 && number < 16 ? static_cast<int>(number) : 1;
    } else if (word == "lquote") {
      Text(u'\u2018');
    } else if (word == "rquote") {
      Text(u'\u2019');
    } else if (word == "ldblquote") {
      Text(u'\u201C');
    } else if (word == "rdblquote") {
      Text(u'\u201D');
    } else if (word == "bullet") {
      Text(u'\u2022');
    } else if (word == "endash") {
      Text(u'\u2013');
    } else if (word == "emdash") {
      Text(u'\u2014');
    } else if (SkippedDestination(word)) {
      g.skip = true;
    }
  }

  void Break() {
    // Clears any pending fallback so that a paragraph break never lets it eat the next paragraph's
    // text.
    pending_ = 0;
    if (!groups_.back().skip) out_ += u"\r\n";
  }

  std::string_view in_;
  size_t pos_ = 0;
  std::vector<Group> groups_;
  int pending_ = 0;  // fallback characters of a \uN still to skip
  std::u16string out_;
};

}  // namespace

bool IsRtf(std::string_view data) { return data.substr(0, 5) == "{\\rtf"; }

std::u16string RtfToText(std::string_view rtf) { return Reader(rtf).Read(); }

std::string TextToRtf(std::u16string_view text) {
  // The header declares code page 1252 and one font; the text follows the \f0 and its delimiting
  // space.
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n\\f0 ";
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      // A CR LF pair makes one \par; a lone CR or LF makes one as well.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      out += "\\par\r\n";
    } else if (c == u'\t') {
      out += "\\tab ";
    } else if (c == u'\\' || c == u'{' || c == u'}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x80) {
      out += static_cast<char>(c);
    } else {
      const char a = WideCharToAnsi(c);
      if (a != '?' && AnsiCharToWide(static_cast<unsigned char>(a)) == c && static_cast<unsigned char>(a) >= 0x80) {
        static const char kHex[] = "0123456789abcdef";
        const auto b = static_cast<unsigned char>(a);
        out += "\\'";
        out += kHex[b >> 4];
        out += kHex[b & 15];
      } else {
        out += "\\u" + std::to_string(static_cast<int16_t>(c)) + "?";
      }
    }
  }
  out += "}\r\n";
  return out;
}
