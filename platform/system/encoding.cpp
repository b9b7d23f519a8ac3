/*
 * Converts between Windows-1252 bytes, UTF-16 units and UTF-8, folds 1252 letter case, and encodes
 * text for the terminal's locale. The 32-entry table for bytes 0x80..0x9F is the only mapping that
 * differs from Latin-1, and both directions of byte-to-unit conversion go through it. The UTF-8
 * encode and decode helpers underlie the wide conversions, and Utf8ToAnsi decodes first and then
 * maps back through the table. AnsiToTerminal reads the locale from the environment on each call
 * that has a non-ASCII byte, and uses iconv only for sets it does not handle itself.
 */
#include "platform/system/encoding.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// 0x80..0x9F of Windows-1252; undefined bytes keep their C1 value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes the shortest UTF-8 form, 1 to 4 bytes by range: U+00E9 gives 0xC3 0xA9 (0xE9>>6 = 3 under
// 0xC0, 0xE9&0x3F = 0x29 under 0x80).
void PutUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at s[i]; advances i; U+FFFD on malformed input
// (overlong forms, surrogates, truncated sequences, values above U+10FFFF).
char32_t NextUtf8(std::string_view s, size_t& i) {
  // A continuation byte or 0xF8..0xFF as lead falls to the final else and yields U+FFFD, consuming
  // only that one byte.
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int n;
  char32_t cp, min;
  // n counts the continuation bytes, and min is the least value that needs this length; "C0 80"
  // decodes to 0, under min 0x80, and is refused as overlong.
  if ((b0 & 0xE0) == 0xC0) { n = 1; cp = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { n = 2; cp = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { n = 3; cp = b0 & 0x07; min = 0x10000; }
  else return 0xFFFD;
  for (int k = 0; k < n; ++k) {
    // A missing or wrong continuation byte is left unconsumed, so the next call reads it as a lead
    // byte of its own.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0xFFFD;
  return cp;
}

}  // namespace

char16_t AnsiCharToWide(unsigned char c) {
  return (c >= 0x80 && c < 0xA0) ? kHigh[c - 0x80] : static_cast<char16_t>(c);
}

char WideCharToAnsi(char16_t c) {
  // ASCII and 0xA0..0xFF are the same in both; only the 32 table entries need a search, and
  // anything else, surrogates and U+FFFD included, becomes '?'.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

std::u16string AnsiToWide(std::string_view s) {
  // Sized once and filled in place: every figure's text passes here as a
  // screen loads.
  std::u16string w(s.size(), u'\0');
  char16_t* out = w.data();
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // c is promoted to int, so c - 0x80 is negative below 0x80 and wraps to a huge unsigned value:
    // one compare selects exactly 0x80..0x9F for the table, as AnsiCharToWide does.
    out[i] = static_cast<unsigned>(c - 0x80) < 0x20 ? kHigh[c - 0x80] : static_cast<char16_t>(c);
  }
  return w;
}

std::string WideToAnsi(std::u16string_view w) {
  std::string s;
  s.reserve(w.size());
  for (size_t i = 0; i < w.size(); ++i) {
    const char16_t c = w[i];
    // A surrogate pair is one character: one '?'.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000) ++i;
    s += WideCharToAnsi(c);
  }
  return s;
}

std::string WideToUtf8(std::u16string_view w) {
  std::string s;
  s.reserve(w.size());
  for (size_t i = 0; i < w.size(); ++i) {
    char32_t c = w[i];
    if (c >= 0xD800 && c < 0xDC00) {
      if (i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
        ++i;
      } else {
        // A high surrogate not followed by a low one is replaced without consuming the next unit.
        c = 0xFFFD;
      }
    } else if (c >= 0xDC00 && c < 0xE000) {
      c = 0xFFFD;
    }
    PutUtf8(s, c);
  }
  return s;
}

std::u16string Utf8ToWide(std::string_view s) {
  std::u16string w;
  w.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const char32_t cp = NextUtf8(s, i);
    if (cp >= 0x10000) {
      // 0x1F600 less 0x10000 is 0xF600: its top ten bits 0x3D give 0xD83D, its low ten bits 0x200
      // give 0xDE00.
      w += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      w += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      w += static_cast<char16_t>(cp);
    }
  }
  return w;
}

std::string AnsiToUtf8(std::string_view s) {
  std::string out;
  // Leaves room for half the bytes to take two; table bytes can still grow to three each.
  out.reserve(s.size() + s.size() / 2);
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      char buf[3];
      const char16_t w = AnsiCharToWide(c);
      // A char16_t is below 0x10000, so two or three bytes always suffice and buf needs no fourth.
      if (w < 0x800) {
        buf[0] = static_cast<char>(0xC0 | (w >> 6));
        buf[1] = static_cast<char>(0x80 | (w & 0x3F));
        out.append(buf, 2);
      } else {
        buf[0] = static_cast<char>(0xE0 | (w >> 12));
        buf[1] = static_cast<char>(0x80 | ((w >> 6) & 0x3F));
        buf[2] = static_cast<char>(0x80 | (w & 0x3F));
        out.append(buf, 3);
      }
    }
  }
  return out;
}

std::string Utf8ToAnsi(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      out += s[i++];
      continue;
    }
    const char32_t cp = NextUtf8(s, i);
    // A character beyond the basic plane has no 1252 byte; malformed input arrives as U+FFFD and
    // becomes '?' through WideCharToAnsi.
    out += cp > 0xFFFF ? '?' : WideCharToAnsi(static_cast<char16_t>(cp));
  }
  return out;
}

char AnsiUpperChar(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  // Latin-1 puts each lower-case letter 32 above its capital; 0xF7 is excluded and stays as it is.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char>(c - 32);
  switch (c) {
    case 0x9A: return static_cast<char>(0x8A);  // š
    case 0x9C: return static_cast<char>(0x8C);  // œ
    case 0x9E: return static_cast<char>(0x8E);  // ž
    case 0xFF: return static_cast<char>(0x9F);  // ÿ
  }
  return ch;
}

char AnsiLowerChar(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
  // The mirror of AnsiUpperChar: 0xC0..0xDE except 0xD7 move up 32, and the switch undoes its four
  // pairs.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char>(c + 32);
  switch (c) {
    case 0x8A: return static_cast<char>(0x9A);
    case 0x8C: return static_cast<char>(0x9C);
    case 0x8E: return static_cast<char>(0x9E);
    case 0x9F: return static_cast<char>(0xFF);
  }
  return ch;
}

std::string AnsiUpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AnsiUpperChar(c);
  return r;
}

std::string AnsiLowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AnsiLowerChar(c);
  return r;
}

int AnsiCompareText(std::string_view a, std::string_view b) {
  // Compares up to the shorter length, and if all match the shorter text sorts first; "abc" and
  // "ABD" differ at the third byte, where 'C' < 'D' gives -1.
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Sorted names share long beginnings: equal bytes need no folding.
    if (a[i] == b[i]) continue;
    const auto x = static_cast<unsigned char>(AnsiUpperChar(a[i]));
    const auto y = static_cast<unsigned char>(AnsiUpperChar(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

namespace {

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The character set of the terminal's locale, upper case; empty for the C
// locale. A name that says its set ("fr_FR.UTF-8") is taken at its word,
// whether or not the locale is installed (a program linked statically
// reads no locale at all); otherwise the locale's own set.
std::string TerminalCharset() {
  std::string name;
  // LC_ALL wins over LC_CTYPE, which wins over LANG; an empty variable counts as unset.
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* v = std::getenv(var); v && *v) {
      name = v;
      break;
    }
  if (name.empty() || name == "C" || name == "POSIX") return {};
  std::string set;
  if (const size_t dot = name.find('.'); dot != std::string::npos) {
    // The set runs from the dot to an '@' or the end: "de_DE.utf8@euro" gives "UTF8"; with no '@',
    // npos makes substr take the rest.
    set = UpperAscii(name.substr(dot + 1, name.find('@', dot) - dot - 1));
  } else if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    set = UpperAscii(nl_langinfo_l(CODESET, loc));
    freelocale(loc);
  }
  if (set == "UTF8") return "UTF-8";
  if (set == "ISO88591" || set == "LATIN1" || set == "ISO_8859-1") return "ISO-8859-1";
  if (set == "ISO885915" || set == "LATIN9" || set == "ISO_8859-15") return "ISO-8859-15";
  // This name is treated like the C locale: empty, so the bytes pass unchanged.
  return set == "ANSI_X3.4-1968" ? std::string() : set;
}

// The code of a character in ISO-8859-15: Latin-1 with eight places taken
// by the euro sign and seven letters; -1 for any other character.
int Latin9Code(char16_t w) {
  static const std::pair<char16_t, int> kMoved[] = {{0x20AC, 0xA4}, {0x0160, 0xA6}, {0x0161, 0xA8},
                                                    {0x017D, 0xB4}, {0x017E, 0xB8}, {0x0152, 0xBC},
                                                    {0x0153, 0xBD}, {0x0178, 0xBE}};
  // A listed character takes its new place; a Latin-1 character whose place was taken, such as
  // U+00A4, has none and gives -1.
  for (const auto& [from, code] : kMoved) {
    if (w == from) return code;
    if (w == code) return -1;
  }
  return w <= 0xFF ? w : -1;
}

}  // namespace

namespace {
bool IsControl(unsigned char c) {
  // Bytes below 0x20, DEL, and the five bytes 1252 leaves undefined.
  return c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}
}  // namespace

std::string EscapeControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (!IsControl(u)) {
      out += c;
      continue;
    }
    static const char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    // ESC, 0x1B, becomes the four characters "\x1B".
    out += kHex[u >> 4];
    out += kHex[u & 15];
  }
  return out;
}

// Escaping first makes the escapes plain ASCII, which the terminal conversion passes untouched.
std::string AnsiToSafeTerminal(std::string_view s) { return AnsiToTerminal(EscapeControls(s)); }

std::string AnsiToTerminal(std::string_view s) {
  // Pure ASCII reads the same in every set, so the locale is not even looked up.
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(s);
  const std::string set = TerminalCharset();
  if (set == "UTF-8") return AnsiToUtf8(s);
  if (set == "ISO-8859-1" || set == "ISO-8859-15") {
    std::string out;
    for (char c : s) {
      const char16_t w = AnsiCharToWide(static_cast<unsigned char>(c));
      // ISO-8859-1 takes any unit up to 0xFF; the table's units above that become '?'.
      const int code = set == "ISO-8859-1" ? (w <= 0xFF ? w : -1) : Latin9Code(w);
      out += code < 0 ? '?' : static_cast<char>(code);
    }
    return out;
  }
  if (set.empty() || set == "CP1252" || set == "WINDOWS-1252") return std::string(s);
  iconv_t cd = iconv_open(set.c_str(), "UTF-8");
  // A set iconv does not know also gets the bytes as they are.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(s);
  std::string out;
  // One character at a time, so that one the set lacks becomes "?".
  const std::string utf8 = AnsiToUtf8(s);
  for (size_t i = 0; i < utf8.size();) {
    size_t len = 1;
    while (i + len < utf8.size() && (static_cast<unsigned char>(utf8[i + len]) & 0xC0) == 0x80) ++len;
    char in[8], buf[16];
    std::memcpy(in, utf8.data() + i, len);
    char* ip = in;
    char* op = buf;
    size_t il = len, ol = sizeof buf;
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
      // Resets the conversion state after a failed character, so the next one starts clean.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      out += '?';
    } else {
      out.append(buf, static_cast<size_t>(op - buf));
    }
    i += len;
  }
  iconv_close(cd);
  return out;
}
