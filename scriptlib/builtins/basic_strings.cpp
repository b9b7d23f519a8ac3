/*
 * String and conversion built-ins for scripts. Each body takes its arguments from the BuiltinCall
 * and answers through it, or rewrites a VAR String through VarStr and Set, and character positions
 * count from 1. The readers of number texts are exported so other code reads them the same way:
 * ScriptStrToInt for integers, ScriptVal with the position where reading failed, and
 * ScriptStrToFloat with ScriptFloatToStr, which trade the program's decimal separator for "."
 * around ReadDecimal's C-locale conversion.
 */
#include "scriptlib/builtins/basic_strings.h"

#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/system/formatsettings.h"
#include "runtime/stores/globalvars.h"

namespace {

// Digits 0-9 count in any base, and A-F or a-f only in base 16. The -1 ends a number, so "1F"
// reads as 1 in base 10.
int DigitValue(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal text with "." read the same way under every locale.
long double ReadDecimal(const std::string& text) {
  // Made once and kept, so the conversion never follows the process's current LC_NUMERIC.
  static locale_t classic = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
  return strtold_l(text.c_str(), nullptr, classic);
}

// A VAR String's room: the maximum length that travelled with its address.
size_t Room(const BuiltinCall& call, int i) {
  uint32_t max = call.Extra(i);
  return max == 0 || max > 255 ? 255 : max;
}

void IntToStr(BuiltinCall& call) { call.ReturnString(std::to_string(call.Int(0))); }
void StrToInt(BuiltinCall& call) { call.ReturnInt(ScriptStrToInt(call.Str(0))); }
void FloatToStr(BuiltinCall& call) { call.ReturnString(ScriptFloatToStr(call.Real(0))); }
void StrToFloat(BuiltinCall& call) { call.ReturnReal(ScriptStrToFloat(call.Str(0))); }

void IntToHex(BuiltinCall& call) {
  // A negative value shows its 32 bits; the text never outgrows a String.
  int digits = std::min(std::max(call.Int(1), 0), 255);
  char buf[272];
  // %0*X pads with zeros up to the asked width, and a wider value keeps all its digits:
  // IntToHex(-1, 2) gives FFFFFFFF.
  std::snprintf(buf, sizeof buf, "%0*X", digits, static_cast<uint32_t>(call.Int(0)));
  call.ReturnString(buf);
}

void Copy(BuiltinCall& call) {
  std::string_view s = call.Str(0);
  int32_t start = call.Int(1), count = call.Int(2);
  const int32_t length = static_cast<int32_t>(s.size());
  // Empty text, a start past the end or a negative count give "". A start below 1 counts from the
  // first character without shortening the count, so Copy("abcd", 0, 2) gives "ab".
  if (length == 0 || start > length || count < 0) {
    call.ReturnString("");
    return;
  }
  if (start < 1) start = 1;
  // The count is cut to what remains: Copy("abcd", 3, 10) gives "cd".
  call.ReturnString(s.substr(start - 1, std::min(count, length - start + 1)));
}

void Val(BuiltinCall& call) {
  int32_t status = 0;
  long double v = ScriptVal(call.Str(0), status);
  if (void* target = call.Var<void>(1)) StoreScriptReal(target, v);
  if (void* s = call.Var<void>(2)) std::memcpy(s, &status, sizeof status);
}

void Pos(BuiltinCall& call) {
  std::string_view search = call.Str(0), s = call.Str(1);
  // An empty search text is never found, so it gives 0 rather than 1.
  size_t at = search.empty() ? std::string_view::npos : s.find(search);
  call.ReturnInt(at == std::string_view::npos ? 0 : static_cast<int32_t>(at) + 1);
}

void Delete(BuiltinCall& call) {
  ScriptString* str = call.VarStr(0);
  if (!str) return;
  std::string s = str->Str();
  const int32_t length = static_cast<int32_t>(s.size());
  int32_t start = call.Int(1), count = call.Int(2);
  // A start outside the text or a count below 1 leaves the variable as it was.
  if (start < 1 || start > length || count < 1) return;
  s.erase(start - 1, std::min(count, length - start + 1));
  str->Set(s);
}

void Insert(BuiltinCall& call) {
  ScriptString* str = call.VarStr(1);
  if (!str) return;
  std::string s = str->Str();
  int32_t at = call.Int(2);
  // The position is clamped to 1..length+1, so any position past the end appends.
  if (at < 1) at = 1;
  if (at > static_cast<int32_t>(s.size()) + 1) at = static_cast<int32_t>(s.size()) + 1;
  s.insert(at - 1, call.Str(0));
  // Characters pushed past the variable's room are lost.
  str->Set(std::string_view(s).substr(0, Room(call, 1)));
}

// Only the low byte of the integer survives: 321 gives character 65.
void Chr(BuiltinCall& call) { call.ReturnString(std::string(1, static_cast<char>(call.Int(0)))); }

// The empty String gives 0 rather than whatever its slot held.
void Ord(BuiltinCall& call) {
  std::string_view s = call.Str(0);
  call.ReturnInt(s.empty() ? 0 : static_cast<uint8_t>(s[0]));
}

const FigureBuiltinBody kBodies[] = {
    {"INTTOSTR", IntToStr}, {"STRTOINT", StrToInt}, {"FLOATTOSTR", FloatToStr}, {"STRTOFLOAT", StrToFloat},
    {"INTTOHEX", IntToHex}, {"COPY", Copy},         {"VAL", Val},               {"POS", Pos},
    {"DELETE", Delete},     {"INSERT", Insert},     {"CHR", Chr},               {"ORD", Ord},
};

}  // namespace

std::span<const FigureBuiltinBody> StringBuiltinBodies() { return kBodies; }

int32_t ScriptStrToInt(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  // The sign only sets negative. The negation happens on the unsigned value at the end, so
  // "-2147483648" comes out as the int32 minimum.
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int base = 10;
  // "$", "x" or "X" alone, or "0x", switch to base 16 and are skipped. A "0" followed by anything
  // else is an ordinary digit.
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  uint32_t v = 0;
  // The bound keeps v*base+digit inside 32 bits and is tested before each digit. "2147483648"
  // reads whole, but "4294967295" stops after nine digits at 429496729.
  for (; i < s.size() && v <= 214748364; ++i) {
    int d = DigitValue(s[i], base);
    if (d < 0) break;
    v = v * base + d;
  }
  // 2147483648 and above keep their 32 bits.
  return static_cast<int32_t>(negative ? 0u - v : v);
}

// The status position counts from the start of the text, blanks included: "  12a" gives 12 with
// status 5.
long double ScriptVal(std::string_view s, int32_t& status) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  const size_t begin = i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  size_t digits = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) ++digits;
  if (i < s.size() && s[i] == '.')
    for (++i; i < s.size() && IsDigit(s[i]); ++i) ++digits;
  size_t end = i;  // what converts when the rest fails
  // An exponent is tried only after a digit. An "e" with no digits after it fails there, yet the
  // mantissa before it still converts: "1e" gives 1 with status 3.
  if (digits > 0 && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t expDigits = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) ++expDigits;
    if (expDigits == 0) {
      status = static_cast<int32_t>(i) + 1;
      return ReadDecimal(std::string(s.substr(begin, end - begin)));
    }
    end = i;
  }
  // A text without a digit stops where the digit was due; so does an empty one.
  status = digits == 0 || i < s.size() ? static_cast<int32_t>(i) + 1 : 0;
  return digits == 0 ? 0 : ReadDecimal(std::string(s.substr(begin, end - begin)));
}

std::string ScriptFloatToStr(long double value) {
  std::string s = RealToText(value);
  const char separator = CurrentFormatSettings().DecimalSeparator;
  if (size_t dot = s.find('.'); dot != std::string::npos) s[dot] = separator;
  return s;
}

long double ScriptStrToFloat(std::string_view text) {
  const char separator = CurrentFormatSettings().DecimalSeparator;
  // Blanks are trimmed at both ends, and an empty or all-blank text gives 0.
  size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return 0;
  text = text.substr(b, text.find_last_not_of(' ') - b + 1);
  std::string c;  // the text with "." for the locale's separator
  size_t i = 0, digits = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) c += text[i++];
  for (; i < text.size() && IsDigit(text[i]); ++i, ++digits) c += text[i];
  // Only the program's separator marks decimals. With "," as separator, "1,5" gives 1.5 and "1.5"
  // gives 0, because the "." is left unread.
  if (i < text.size() && text[i] == separator) {
    c += '.';
    for (++i; i < text.size() && IsDigit(text[i]); ++i, ++digits) c += text[i];
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    c += 'e';
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) c += text[i++];
    size_t expDigits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++expDigits) c += text[i];
    if (expDigits == 0) return 0;
  }
  // Anything left after the number makes the whole text invalid and gives 0, the same answer "0"
  // gives.
  if (i != text.size()) return 0;
  // Beyond the Real range is not a number either.
  long double v = ReadDecimal(c);
  return std::isinf(v) ? 0 : v;
}
