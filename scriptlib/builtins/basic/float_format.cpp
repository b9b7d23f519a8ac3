// FORMATFLOAT's number formats: 0 and # digit places, the decimal point,
// thousands separators, E+ E- e+ e- for scientific notation, quoted text,
// and up to three sections (positive; negative; zero).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/system/formatsettings.h"
#include "runtime/stores/realtext.h"
#include "scriptlib/builtins/basic/strings.h"
#include "scriptlib/builtins/basic/dates.h"

namespace {

bool IsPlace(char c) { return c == '0' || c == '#'; }
bool IsQuote(char c) { return c == '"' || c == '\''; }

// The end of a quoted text starting at i (past its closing quote, or the
// end of the format when it has none).
size_t SkipQuoted(std::string_view f, size_t i) {
  size_t end = f.find(f[i], i + 1);
  return end == std::string_view::npos ? f.size() : end + 1;
}

bool ExponentAt(std::string_view f, size_t i) {
  return (f[i] == 'E' || f[i] == 'e') && i + 1 < f.size() && (f[i + 1] == '+' || f[i + 1] == '-');
}

std::vector<std::string_view> Sections(std::string_view f) {
  std::vector<std::string_view> out;
  size_t begin = 0;
  for (size_t i = 0; i < f.size() && out.size() < 2;) {
    if (IsQuote(f[i])) {
      i = SkipQuoted(f, i);
    } else if (f[i] == ';') {
      out.push_back(f.substr(begin, i - begin));
      begin = ++i;
    } else {
      ++i;
    }
  }
  std::string_view last = f.substr(begin);
  // A third section ends at a further ";".
  if (out.size() == 2) {
    for (size_t i = 0; i < last.size();) {
      if (IsQuote(last[i])) i = SkipQuoted(last, i);
      else if (last[i] == ';') last = last.substr(0, i);
      else ++i;
    }
  }
  out.push_back(last);
  return out;
}

struct Layout {
  int intPlaces = 0;  // 0 and # before the point
  int intZeros = 0;   // places from the first 0 to the point
  int maxDecimals = 0;
  int minDecimals = 0;  // up to the last 0 after the point
  bool thousands = false;
  bool scientific = false;
  int expDigits = 0;
};

Layout Parse(std::string_view f) {
  Layout l;
  bool point = false;
  int firstZero = -1;
  for (size_t i = 0; i < f.size();) {
    const char c = f[i];
    if (IsQuote(c)) {
      i = SkipQuoted(f, i);
      continue;
    }
    if (ExponentAt(f, i)) {
      l.scientific = true;
      for (i += 2; i < f.size() && f[i] == '0'; ++i) ++l.expDigits;
      break;
    }
    if (c == '.') point = true;
    else if (c == ',' && !point) l.thousands = true;
    else if (IsPlace(c) && !point) {
      if (c == '0' && firstZero < 0) firstZero = l.intPlaces;
      ++l.intPlaces;
    } else if (IsPlace(c)) {
      ++l.maxDecimals;
      if (c == '0') l.minDecimals = l.maxDecimals;
    }
    ++i;
  }
  l.intZeros = firstZero < 0 ? 0 : l.intPlaces - firstZero;
  if (l.expDigits > 4) l.expDigits = 4;
  return l;
}

// The section's digits: integer part, fraction and exponent. Zero in
// scientific notation keeps one digit.
struct Parts {
  std::string integer, fraction;
  int exponent = 0;
  bool zero = true;
};

Parts Split(const Layout& l, long double value) {
  RealDigits d(value);
  Parts p;
  if (l.scientific) {
    const int keep = l.intPlaces + l.maxDecimals;
    d.Round(keep > 0 ? keep : 1);
    p.zero = d.Zero();
    p.exponent = p.zero ? 0 : d.exponent - l.intPlaces;
    std::string all = d.digits;
    all.resize(std::max<size_t>(all.size(), l.intPlaces), '0');
    p.integer = all.substr(0, l.intPlaces);
    p.fraction = all.substr(l.intPlaces);
    // Leading zeros of an integer part that holds no significant digit.
    size_t nz = p.integer.find_first_not_of('0');
    if (nz == std::string::npos) p.integer.assign(p.zero && l.intPlaces > 0 ? 1 : 0, '0');
    else p.integer.erase(0, nz);
  } else {
    d.Round(d.exponent + l.maxDecimals);
    p.zero = d.Zero();
    if (!p.zero && d.exponent > 0) {
      p.integer = d.digits.substr(0, std::min<size_t>(d.digits.size(), d.exponent));
      p.integer.resize(d.exponent, '0');
      p.fraction = d.digits.size() > size_t(d.exponent) ? d.digits.substr(d.exponent) : "";
    } else if (!p.zero) {
      p.fraction = std::string(-d.exponent, '0') + d.digits;
    }
  }
  if (p.fraction.size() < size_t(l.minDecimals)) p.fraction.resize(l.minDecimals, '0');
  while (p.fraction.size() > size_t(l.minDecimals) && p.fraction.back() == '0') p.fraction.pop_back();
  if (p.integer.size() < size_t(l.intZeros)) p.integer.insert(0, l.intZeros - p.integer.size(), '0');
  return p;
}

std::string Render(std::string_view f, const Layout& l, const Parts& p, bool negative, const FormatSettings& fs) {
  std::string out = negative ? "-" : "";
  const int length = static_cast<int>(p.integer.size());
  const int offset = length - l.intPlaces;  // digits beyond the places go with the first
  auto emitDigit = [&](int j) {
    out += p.integer[j];
    const int after = length - 1 - j;
    if (l.thousands && !l.scientific && after > 0 && after % 3 == 0) out += fs.ThousandSeparator;
  };
  int place = 0, decimal = 0;
  bool point = false;
  for (size_t i = 0; i < f.size();) {
    const char c = f[i];
    if (IsQuote(c)) {
      const size_t close = f.find(c, i + 1);
      out += f.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1);
      i = close == std::string_view::npos ? f.size() : close + 1;
      continue;
    }
    if (ExponentAt(f, i)) {
      if (!l.scientific) break;  // only the first one counts
      out += c;
      if (p.exponent < 0) out += '-';
      else if (f[i + 1] == '+') out += '+';
      char buf[16];
      std::snprintf(buf, sizeof buf, "%0*d", l.expDigits, std::abs(p.exponent));
      out += buf;
      for (i += 2; i < f.size() && f[i] == '0'; ++i) {
      }
      continue;
    }
    if (IsPlace(c) && !point) {
      const int own = offset + place;
      for (int j = place == 0 ? 0 : own; j <= own; ++j)
        if (j >= 0) emitDigit(j);
      ++place;
    } else if (IsPlace(c)) {
      if (decimal < static_cast<int>(p.fraction.size())) out += p.fraction[decimal];
      ++decimal;
    } else if (c == '.') {
      // Without integer places the integer digits stand before the point.
      if (!point && l.intPlaces == 0) out += p.integer;
      if (!point && !p.fraction.empty()) out += fs.DecimalSeparator;
      point = true;
    } else if (c != ',') {
      out += c;
    }
    ++i;
  }
  return out;
}

}  // namespace

std::string ScriptFormatFloat(std::string_view format, long double value) {
  if (format.empty() || !std::isfinite(value)) return ScriptFloatToStr(value).substr(0, 255);
  const FormatSettings& fs = CurrentFormatSettings();
  const std::vector<std::string_view> sections = Sections(format);
  std::string_view section = sections[0];
  // The section follows the value's sign, not what it rounds to.
  if (value == 0 && sections.size() == 3 && !sections[2].empty()) section = sections[2];
  else if (value < 0 && sections.size() >= 2 && !sections[1].empty()) section = sections[1];
  const bool first = section.data() == sections[0].data();
  if (section.empty()) return ScriptFloatToStr(value).substr(0, 255);
  const Layout layout = Parse(section);
  if (!layout.scientific) {
    // Beyond the digits a Real holds, the fixed form would only write zeros
    // (and more than a String takes): the general form, as FLOATTOSTR.
    RealDigits d(value);
    d.Round(d.exponent + layout.maxDecimals);
    if (!d.Zero() && d.exponent >= kFixedIntegerDigits) return ScriptFloatToStr(value).substr(0, 255);
  }
  const Parts parts = Split(layout, value);
  // A value that rounds to zero shows no sign.
  const bool negative = first && value < 0 && !parts.zero;
  return Render(section, layout, parts, negative, fs).substr(0, 255);
}
