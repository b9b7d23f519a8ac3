/*
 * The string and number-text built-ins. FLOATTOSTR, STRTOFLOAT and VAL are bodies that read their
 * arguments through a BuiltinCall. INTTOSTR, COPY, POS and the rest are leaves that work directly
 * on ScriptString bytes, where byte 0 holds the length and the text starts at byte 1.
 * ScriptFloatToStr and ScriptStrToFloat use the current FormatSettings decimal separator.
 * ScriptVal accepts only ".", and every decimal text is converted through ReadDecimal.
 */
#include "scriptlib/builtins/basic/strings.h"

#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/system/formatsettings.h"
#include "runtime/stores/globalvars.h"
#include "runtime/stores/realtext.h"

namespace {

// Returns -1 for any character that is not a digit of the base; only base 16 adds letters, in
// either case.
int DigitValue(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal text with "." read the same way under every locale.
long double ReadDecimal(const std::string& text) {
  // The C numeric locale is created once, on the first call, and kept. strtold_l then ignores the
  // process's LC_NUMERIC, so "1.5" reads as 1.5 even where the system uses a comma.
  static locale_t classic = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
  return strtold_l(text.c_str(), nullptr, classic);
}

void FloatToStr(BuiltinCall& call) { call.ReturnString(ScriptFloatToStr(call.Real(0))); }
void StrToFloat(BuiltinCall& call) { call.ReturnReal(ScriptStrToFloat(call.Str(0))); }

void Val(BuiltinCall& call) {
  int32_t status = 0;
  long double v = ScriptVal(call.Str(0), status);
  // A null VAR argument is skipped; the status is copied bytewise, so any address of the variable
  // serves.
  if (void* target = call.Var<void>(1)) StoreScriptReal(target, v);
  if (void* s = call.Var<void>(2)) std::memcpy(s, &status, sizeof status);
}

const FigureBuiltinBody kBodies[] = {
    {"FLOATTOSTR", FloatToStr}, {"STRTOFLOAT", StrToFloat}, {"VAL", Val},
};

// The leaves: a String value arrives as its address (it is only read), a
// VAR String as its address and its room, a String result goes into the
// caller's buffer. Copies are byte loops: at most 255 bytes, shorter than a
// call to the C library under an emulator.

void PutBytes(uint8_t* to, const uint8_t* from, int32_t n) {
  // Copies forward one byte at a time, so overlapping ranges come out right only when to lies
  // below from, as in DeleteLeaf.
  for (int32_t i = 0; i < n; ++i) to[i] = from[i];
}

// A VAR String's room: the maximum length that travelled with its address.
uint32_t Room(uint32_t max) { return max == 0 || max > 255 ? 255 : max; }

KOV_LEAF int32_t StrToIntLeaf(const ScriptString* s) { return ScriptStrToInt(s->View()); }

KOV_LEAF void IntToStrLeaf(int32_t value, ScriptString* out) {
  uint8_t digits[12];
  int n = 0;
  // The magnitude is taken in unsigned arithmetic, so -2147483648 gives 2147483648, which no int32
  // can hold. At most ten digits plus a sign reach the buffer.
  uint32_t v = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[n++] = static_cast<uint8_t>('0' + v % 10);
    v /= 10;
  } while (v);
  int length = 0;
  // The pre-increment puts the first character at bytes[1], after the length byte.
  if (value < 0) out->bytes[++length] = '-';
  while (n) out->bytes[++length] = digits[--n];
  out->bytes[0] = static_cast<uint8_t>(length);
}

// At least Digits digits, zero-padded; a negative value shows its 32 bits.
KOV_LEAF void IntToHexLeaf(int32_t value, int32_t digits, ScriptString* out) {
  static const char kHex[] = "0123456789ABCDEF";
  uint8_t own[8];
  int n = 0;
  uint32_t v = static_cast<uint32_t>(value);
  do {
    own[n++] = static_cast<uint8_t>(kHex[v & 15]);
    v >>= 4;
  } while (v);
  // Digits is clamped to 0..255 but never cuts digits off: value 255 with Digits 4 gives "00FF",
  // and -1 gives "FFFFFFFF".
  const int width = std::max(n, std::min(std::max(digits, 0), 255));
  for (int i = 0; i < width - n; ++i) out->bytes[1 + i] = '0';
  // own holds the lowest nibble first, so own[0] lands in the last position, bytes[width].
  for (int i = 0; i < n; ++i) out->bytes[width - i] = own[i];
  out->bytes[0] = static_cast<uint8_t>(width);
}

KOV_LEAF void CopyLeaf(const ScriptString* s, int32_t start, int32_t count, ScriptString* out) {
  const int32_t length = s->bytes[0];
  // An empty source, a start past the end or a negative count give the empty String. A start below
  // 1 counts from 1 without shortening count: "abc" with start 0 and count 2 gives "ab".
  if (length == 0 || start > length || count < 0) {
    out->bytes[0] = 0;
    return;
  }
  if (start < 1) start = 1;
  const int32_t n = std::min(count, length - start + 1);
  out->bytes[0] = static_cast<uint8_t>(n);
  PutBytes(out->bytes + 1, s->bytes + start, n);
}

KOV_LEAF int32_t PosLeaf(const ScriptString* search, const ScriptString* s) {
  const int32_t m = search->bytes[0], n = s->bytes[0];
  if (m == 0) return 0;
  const uint8_t* what = search->bytes + 1;
  // Returns the 1-based position of the first match, or 0; the loop ends once the rest of s is
  // shorter than the search text.
  for (int32_t at = 1; at + m - 1 <= n; ++at) {
    if (s->bytes[at] != what[0]) continue;
    int32_t k = 1;
    while (k < m && s->bytes[at + k] == what[k]) ++k;
    if (k == m) return at;
  }
  return 0;
}

KOV_LEAF void DeleteLeaf(ScriptString* s, uint32_t, int32_t start, int32_t count) {
  if (!s) return;
  const int32_t length = s->bytes[0];
  // An out-of-range start or a count below 1 leaves s unchanged. A count past the end deletes to
  // the end: "hello" with start 2 and count 10 leaves "h".
  if (start < 1 || start > length || count < 1) return;
  const int32_t n = std::min(count, length - start + 1);
  // The tail moves down over the deleted bytes; the destination lies below the source, so the
  // forward copy is right.
  PutBytes(s->bytes + start, s->bytes + start + n, length - start - n + 1);
  s->bytes[0] = static_cast<uint8_t>(length - n);
}

// SubStr may be Str itself: the result is built apart, then cut to the room.
KOV_LEAF void InsertLeaf(const ScriptString* sub, ScriptString* s, uint32_t room, int32_t at) {
  if (!s) return;
  const int32_t length = s->bytes[0], m = sub->bytes[0];
  // at is clamped into 1..length+1, so a position past the end appends. The 512-byte buffer holds
  // two full Strings. For example, room 10, "abcdefgh" and "xyz" at 3 give "abxyzcdefg".
  at = std::min(std::max(at, 1), length + 1);
  uint8_t text[512];
  PutBytes(text, s->bytes + 1, at - 1);
  PutBytes(text + at - 1, sub->bytes + 1, m);
  PutBytes(text + at - 1 + m, s->bytes + at, length - at + 1);
  const int32_t kept = std::min(length + m, static_cast<int32_t>(Room(room)));
  PutBytes(s->bytes + 1, text, kept);
  s->bytes[0] = static_cast<uint8_t>(kept);
}

KOV_LEAF void ChrLeaf(int32_t value, ScriptString* out) {
  out->bytes[0] = 1;
  // Only the low byte of value is kept.
  out->bytes[1] = static_cast<uint8_t>(value);
}

// The empty String gives 0 rather than whatever its slot held.
KOV_LEAF uint32_t OrdLeaf(const ScriptString* s) { return s->bytes[0] ? s->bytes[1] : 0; }

const BuiltinLeaf kLeaves[] = {
    KOV_LEAF_ROW("INTTOSTR", IntToStrLeaf, 0), KOV_LEAF_ROW("STRTOINT", StrToIntLeaf, 0),
    KOV_LEAF_ROW("INTTOHEX", IntToHexLeaf, 0), KOV_LEAF_ROW("COPY", CopyLeaf, 4),
    KOV_LEAF_ROW("POS", PosLeaf, 0),           KOV_LEAF_ROW("DELETE", DeleteLeaf, 4),
    KOV_LEAF_ROW("INSERT", InsertLeaf, 4),     KOV_LEAF_ROW("CHR", ChrLeaf, 0),
    KOV_LEAF_ROW("ORD", OrdLeaf, 0),
};

}  // namespace

std::span<const FigureBuiltinBody> StringBuiltinBodies() { return kBodies; }
std::span<const BuiltinLeaf> StringBuiltinLeaves() { return kLeaves; }

// Skips leading spaces, then reads a sign and a "$", "x" or "0x" hex prefix. Reading stops at the
// first non-digit without an error, so "12ab" gives 12 and an empty text gives 0.
int32_t ScriptStrToInt(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  uint32_t v = 0;
  // The bound keeps v * base + d within 32 bits. The last step starts from at most 214748364, so
  // decimal stays at or below 2147483649 and hex at or below 3435973839; any further digits are
  // dropped.
  for (; i < s.size() && v <= 214748364; ++i) {
    int d = DigitValue(s[i], base);
    if (d < 0) break;
    v = v * base + d;
  }
  // 2147483648 and above keep their 32 bits.
  return static_cast<int32_t>(negative ? 0u - v : v);
}

// Sets status to 0 when the whole text is a number, otherwise to the 1-based position of the first
// character not taken; the result is what was read before it. "12x" gives 12 with status 3, and
// "1e" gives 1 with status 3.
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
  // RealToText writes ".", which is swapped for the current decimal separator.
  std::string s = RealToText(value);
  const char separator = CurrentFormatSettings().DecimalSeparator;
  if (size_t dot = s.find('.'); dot != std::string::npos) s[dot] = separator;
  return s;
}

// The trimmed text must be a number from end to end; leftovers, no digits or an exponent without
// digits give 0. With "," as the separator, "1,5" gives 1.5 but "1.5" gives 0.
long double ScriptStrToFloat(std::string_view text) {
  const char separator = CurrentFormatSettings().DecimalSeparator;
  size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return 0;
  text = text.substr(b, text.find_last_not_of(' ') - b + 1);
  std::string c;  // the text with "." for the locale's separator
  size_t i = 0, digits = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) c += text[i++];
  for (; i < text.size() && IsDigit(text[i]); ++i, ++digits) c += text[i];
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
  if (i != text.size()) return 0;
  // Beyond the Real range is not a number either.
  long double v = ReadDecimal(c);
  return std::isinf(v) ? 0 : v;
}
