/*
 * Reads separators, date and time formats, AM/PM texts and month and day names from a POSIX locale
 * into FormatSettings, turning the locale's strftime formats into the header's format language
 * through FormatFromStrftime. One process-wide copy is read from the environment on first use and
 * can be replaced. FormatSystemTime and FormatSystemTimeFields both run FormatNested, which walks
 * a format left to right, writes each run of format letters from the SYSTEMTIME and the settings,
 * and descends into the settings' own formats for ddddd, dddddd, c and t. Given a span list, it
 * also records where each value landed in the text.
 */
#include "platform/system/formatsettings.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/system/encoding.h"

namespace {

// English names for the C locale; ClassicFormatSettings cuts the three-letter short names from
// them.
constexpr const char* kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
// Sunday first, matching the order of DAY_1 and DayOfWeek's 0 for Sunday.
constexpr const char* kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// A locale's text in the system's code page.
std::string ToAnsi(const char* text, bool utf8) { return utf8 ? Utf8ToAnsi(text) : std::string(text); }

// A one-character separator; a character the code page lacks (the narrow
// no-break space of some thousands separators) becomes a no-break space.
char SeparatorChar(const std::string& ansi, char fallback) {
  // An empty locale text gives the fallback.
  if (ansi.empty()) return fallback;
  // A leading '?' is taken as the character the code page lacks and becomes 0xA0; any other text
  // gives its first byte.
  return ansi[0] == '?' ? '\xA0' : ansi[0];
}

// The shorthand conversions of strftime spelled out.
std::string ExpandStrftime(std::string_view f) {
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) {
    // A '%' that ends the format has nothing to convert and is copied as it stands.
    if (f[i] != '%' || i + 1 == f.size()) {
      out += f[i];
      continue;
    }
    char c = f[++i];
    switch (c) {
      case 'D': out += "%m/%d/%y"; break;
      case 'T': out += "%H:%M:%S"; break;
      case 'R': out += "%H:%M"; break;
      case 'r': out += "%I:%M:%S %p"; break;
      case 'F': out += "%Y-%m-%d"; break;
      // Every other conversion keeps its '%' for FormatFromStrftime to handle, so "%d.%m" passes
      // through unchanged.
      default: out += '%'; out += c;
    }
  }
  return out;
}

int DayOfWeek(int y, int m, int d) {
  // Sakamoto's method: 0 Sunday.
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // A month outside 1..12 gives 0 (Sunday) instead of indexing outside t.
  if (m < 1 || m > 12) return 0;
  if (m < 3) y -= 1;
  // January and February count in the previous year, so a leap day falls at the end of that year's
  // cycle. For example, 2024-03-01 gives 2024 + 506 - 20 + 5 + t[2]=2 + 1 = 2518, and 2518 % 7 =
  // 5, which is Friday.
  return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

std::string Digits(int v, int width) {
  char b[16];
  // The width is a minimum: Digits(7, 2) is "07", Digits(2024, 2) stays "2024", and a width of 1
  // pads nothing.
  std::snprintf(b, sizeof b, "%0*d", width, v);
  return b;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  // Only s is lowered, so the prefix must already be lowercase.
  for (size_t i = 0; i < prefix.size(); ++i)
    if (AnsiLowerChar(s[i]) != prefix[i]) return false;
  return true;
}

FormatSettings& Current() {
  // Built once, on the first call from any thread, from the environment's locale.
  static FormatSettings settings = LocaleFormatSettings("");
  return settings;
}

}  // namespace

FormatSettings ClassicFormatSettings() {
  FormatSettings s;
  for (int i = 0; i < 12; ++i) {
    s.LongMonthNames[i] = kLongMonths[i];
    // Short names are the first three letters of the long ones.
    s.ShortMonthNames[i] = s.LongMonthNames[i].substr(0, 3);
  }
  for (int i = 0; i < 7; ++i) {
    s.LongDayNames[i] = kLongDays[i];
    s.ShortDayNames[i] = s.LongDayNames[i].substr(0, 3);
  }
  return s;
}

FormatSettings LocaleFormatSettings(const char* name) {
  FormatSettings s = ClassicFormatSettings();
  // A null name is read as "", the environment's locale.
  locale_t loc = newlocale(LC_CTYPE_MASK | LC_NUMERIC_MASK | LC_TIME_MASK, name ? name : "", locale_t(nullptr));
  // An unknown name leaves the classic settings.
  if (!loc) return s;
  // Only the exact codeset name "UTF-8" triggers conversion; text in any other codeset is copied
  // byte for byte.
  const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, loc), "UTF-8") == 0;
  auto text = [&](nl_item item) { return ToAnsi(nl_langinfo_l(item, loc), utf8); };

  s.DecimalSeparator = SeparatorChar(text(RADIXCHAR), '.');
  // With no thousands separator, the fallback is whichever of ',' and '.' the decimal separator is
  // not.
  s.ThousandSeparator = SeparatorChar(text(THOUSEP), s.DecimalSeparator == ',' ? '.' : ',');
  // A locale that gives both separators the same character still gets two different ones: ',' and
  // ','  becomes ',' and '.'.
  if (s.ThousandSeparator == s.DecimalSeparator) s.ThousandSeparator = s.DecimalSeparator == ',' ? '.' : ',';

  // The C locale's month-first two-digit date is not ours.
  const std::string dateFormat = nl_langinfo_l(D_FMT, loc);
  const std::string timeFormat = nl_langinfo_l(T_FMT, loc);
  if (dateFormat != "%m/%d/%y" && !dateFormat.empty())
    s.ShortDateFormat = FormatFromStrftime(ToAnsi(dateFormat.c_str(), utf8), '/', &s.DateSeparator);
  if (!timeFormat.empty())
    s.LongTimeFormat = FormatFromStrftime(ToAnsi(timeFormat.c_str(), utf8), ':', &s.TimeSeparator);
  // The short time format is always the long one with its seconds removed, including when the
  // locale gave no time format.
  s.ShortTimeFormat = FormatWithoutSeconds(s.LongTimeFormat);
  // Locales without a 12-hour clock often give empty texts here; the defaults "AM" and "PM" stay.
  if (std::string am = text(AM_STR); !am.empty()) s.TimeAMString = am;
  if (std::string pm = text(PM_STR); !pm.empty()) s.TimePMString = pm;
  for (int i = 0; i < 12; ++i) {
    s.LongMonthNames[i] = text(MON_1 + i);
    s.ShortMonthNames[i] = text(ABMON_1 + i);
  }
  for (int i = 0; i < 7; ++i) {
    // DAY_1 is Sunday, so index i lines up with DayOfWeek.
    s.LongDayNames[i] = text(DAY_1 + i);
    s.ShortDayNames[i] = text(ABDAY_1 + i);
  }
  freelocale(loc);
  return s;
}

const FormatSettings& CurrentFormatSettings() { return Current(); }

// Assigns into the static copy, so a reference held from CurrentFormatSettings, including the
// default argument of FormatSystemTime, sees the new values.
void SetFormatSettings(const FormatSettings& settings) { Current() = settings; }

std::string FormatWithoutSeconds(std::string_view timeFormat) {
  std::string out(timeFormat);
  // For "hh:nn:ss ampm", s is 6 and end is 8. begin walks back over ':' to 5, and erasing [5, 8)
  // leaves "hh:nn ampm".
  size_t s = out.find_first_of("sS");
  if (s == std::string::npos) return out;
  size_t end = out.find_first_not_of("sS", s);
  if (end == std::string::npos) end = out.size();
  // The separator before the seconds goes with them.
  size_t begin = s;
  while (begin > 0 && !std::isalpha(static_cast<unsigned char>(out[begin - 1]))) --begin;
  // When no letter precedes the seconds, only the seconds go: ":ss" becomes ":".
  if (begin == 0) begin = s;
  out.erase(begin, end - begin);
  return out;
}

// Letters outside conversions are put in double quotes so FormatNested copies them: "%d de %B de
// %Y" gives dd "de" mmmm "de" yyyy. That format has no non-space separator, so *separator is left
// as it was.
std::string FormatFromStrftime(std::string_view strftimeFormat, char placeholder, char* separator) {
  const std::string f = ExpandStrftime(strftimeFormat);
  std::string out;
  char sep = 0;
  std::string quoted;
  auto flushQuoted = [&] {
    if (!quoted.empty()) out += '"' + quoted + '"';
    quoted.clear();
  };
  for (size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    if (c != '%' || i + 1 == f.size()) {
      // Bytes of 0x80 and above count as letters, so accented words are quoted whole.
      bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80;
      if (letter) {
        quoted += c;
        continue;
      }
      flushQuoted();
      // The first non-space, non-letter character fixes the separator. Only that character is
      // replaced by the placeholder later; other punctuation is copied.
      if (!sep && c != ' ') sep = c;
      out += c == sep ? placeholder : c;
      continue;
    }
    flushQuoted();
    // Flags and modifiers (%-d, %Ey, %Om) change nothing here.
    bool noPad = false;
    while (i + 1 < f.size() && std::strchr("-_0^#EO", f[i + 1])) noPad |= f[++i] == '-';
    // A format that ends in flags ends the output.
    if (i + 1 == f.size()) break;
    switch (f[++i]) {
      case 'd': out += noPad ? "d" : "dd"; break;
      case 'e': out += "d"; break;
      case 'm': out += noPad ? "m" : "mm"; break;
      case 'y': out += "yy"; break;
      case 'Y': case 'G': out += "yyyy"; break;
      case 'b': case 'h': out += "mmm"; break;
      case 'B': out += "mmmm"; break;
      case 'a': out += "ddd"; break;
      case 'A': out += "dddd"; break;
      case 'H': case 'I': out += noPad ? "h" : "hh"; break;
      case 'k': case 'l': out += "h"; break;
      case 'M': out += noPad ? "n" : "nn"; break;
      case 'S': out += noPad ? "s" : "ss"; break;
      case 'p': case 'P': out += "ampm"; break;
      case '%': out += '%'; break;
      // The conversion's letters are dropped, but the text around them is kept.
      default: break;  // week numbers, time zones and the like have no place here
    }
  }
  flushQuoted();
  // The separator is written only when one was found.
  if (separator && sep) *separator = sep;
  return out;
}

namespace {

// The locale's own formats may name other formats (ddddd, c, t); a locale
// that names itself stops here instead of recursing forever.
constexpr int kMaxFormatNesting = 3;

// depth counts how many named formats enclose this one, and stops at kMaxFormatNesting. fields,
// when not null, receives spans with offsets into this call's output.
std::string FormatNested(std::string_view format, const SYSTEMTIME& st, const FormatSettings& settings, int depth,
                         std::vector<DateTimeFieldSpan>* fields) {
  // Decided for the whole format before anything is written, so "hh:nn am/pm" at 15:05 gives
  // "03:05 pm".
  const bool twelveHour = [&] {
    for (size_t i = 0; i < format.size(); ++i)
      if (StartsWithNoCase(format.substr(i), "am/pm") || StartsWithNoCase(format.substr(i), "a/p") ||
          StartsWithNoCase(format.substr(i), "ampm"))
        return true;
    return false;
  }();
  std::string out;
  // A format the locale names inside this one; its fields where it lands.
  auto nested = [&](std::string_view inner) {
    const size_t at = out.size();
    std::vector<DateTimeFieldSpan> innerFields;
    // The inner format starts with its own 12-hour choice and its own hour and minute state.
    out += FormatNested(inner, st, settings, depth + 1, fields ? &innerFields : nullptr);
    if (fields)
      for (DateTimeFieldSpan f : innerFields) fields->push_back({f.field, f.begin + at, f.end + at});
  };
  auto field = [&](DateTimeField kind, size_t from) {
    // A value that wrote nothing gets no span.
    if (fields && out.size() > from) fields->push_back({kind, from, out.size()});
  };
  bool afterHour = false;
  size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    const char lower = AnsiLowerChar(c);
    const size_t from = out.size();
    if (c == '"' || c == '\'') {
      size_t end = format.find(c, i + 1);
      // An unterminated quote runs to the end of the format, and i then passes the end, which ends
      // the loop.
      if (end == std::string_view::npos) end = format.size();
      out += format.substr(i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    if (lower == 'a') {
      const bool pm = st.wHour >= 12;
      if (StartsWithNoCase(format.substr(i), "am/pm")) {
        // The case of the first letter picks the case of the output: "AM/PM" gives "PM", "am/pm"
        // gives "pm".
        out += pm ? (c == 'A' ? "PM" : "pm") : (c == 'A' ? "AM" : "am");
        i += 5;
      } else if (StartsWithNoCase(format.substr(i), "a/p")) {
        out += pm ? (c == 'A' ? 'P' : 'p') : (c == 'A' ? 'A' : 'a');
        i += 3;
      } else if (StartsWithNoCase(format.substr(i), "ampm")) {
        out += pm ? settings.TimePMString : settings.TimeAMString;
        i += 4;
      } else {
        // An 'a' that starts no marker is plain text, gets no span, and leaves afterHour
        // unchanged.
        out += c;
        ++i;
        continue;
      }
      field(DateTimeField::AmPm, from);
      continue;
    }
    // n is the length of the run of the same letter in either case, so "dddd" is one item with n =
    // 4, and "//" writes two separators.
    size_t n = 1;
    while (i + n < format.size() && AnsiLowerChar(format[i + n]) == lower) ++n;
    switch (lower) {
      case 'd':
        // A run of 5 names the short date and 6 or more the long date; these write nothing once
        // the nesting limit is reached.
        if (n == 1 || n == 2) out += Digits(st.wDay, int(n));
        else if (n == 3) out += settings.ShortDayNames[DayOfWeek(st.wYear, st.wMonth, st.wDay)];
        else if (n == 4) out += settings.LongDayNames[DayOfWeek(st.wYear, st.wMonth, st.wDay)];
        else if (depth < kMaxFormatNesting)
          nested(n == 5 ? settings.ShortDateFormat : settings.LongDateFormat);
        break;
      case 'c':
        if (depth >= kMaxFormatNesting) break;
        // Each 'c' of the run writes the date again. The time follows unless every time field is
        // zero.
        for (size_t k = 0; k < n; ++k) {
          nested(settings.ShortDateFormat);
          if (st.wHour || st.wMinute || st.wSecond || st.wMilliseconds) {
            out += ' ';
            nested(settings.LongTimeFormat);
          }
        }
        break;
      case 't':
        // A single 't' is the short time; "tt" or longer is the long time.
        if (depth < kMaxFormatNesting) nested(n == 1 ? settings.ShortTimeFormat : settings.LongTimeFormat);
        break;
      case 'm':
        // A one- or two-letter run straight after an hour means minutes. A run of 3 or more with a
        // month outside 1..12 writes nothing.
        if (n <= 2 && afterHour) out += Digits(st.wMinute, int(n));
        else if (n <= 2) out += Digits(st.wMonth, int(n));
        else if (st.wMonth >= 1 && st.wMonth <= 12)
          out += (n == 3 ? settings.ShortMonthNames : settings.LongMonthNames)[st.wMonth - 1];
        break;
      // "y" and "yy" both give two digits (2024 gives "24"); three or more letters give four.
      case 'y': out += n <= 2 ? Digits(st.wYear % 100, 2) : Digits(st.wYear, 4); break;
      case 'h': {
        int h = st.wHour;
        // Converts the hour to 12-hour form: 0 becomes 12, and 13 becomes 1.
        if (twelveHour) h = h % 12 == 0 ? 12 : h % 12;
        out += Digits(h, n >= 2 ? 2 : 1);
        break;
      }
      case 'n': out += Digits(st.wMinute, n >= 2 ? 2 : 1); break;
      case 's': out += Digits(st.wSecond, n >= 2 ? 2 : 1); break;
      // Below three letters, milliseconds are not padded, so "zz" at 7 ms gives "7".
      case 'z': out += Digits(st.wMilliseconds, n >= 3 ? 3 : 1); break;
      case '/': out += std::string(n, settings.DateSeparator); break;
      case ':': out += std::string(n, settings.TimeSeparator); break;
      // Any other character is copied n times.
      default: out.append(n, c);
    }
    switch (lower) {
      case 'd':
        // ddddd and dddddd get no span here; the spans come from inside the nested format.
        if (n <= 4) field(DateTimeField::Day, from);
        break;
      case 'm': field(n <= 2 && afterHour ? DateTimeField::Minute : DateTimeField::Month, from); break;
      case 'y': field(DateTimeField::Year, from); break;
      case 'h': field(DateTimeField::Hour, from); break;
      case 'n': field(DateTimeField::Minute, from); break;
      case 's': field(DateTimeField::Second, from); break;
      default: break;
    }
    // "m" right after an hour, separators between, means minutes.
    if (lower == 'h') afterHour = true;
    else if (lower >= 'a' && lower <= 'z') afterHour = false;
    // The whole run is consumed.
    i += n;
  }
  return out;
}

}  // namespace

std::string FormatSystemTime(std::string_view format, const SYSTEMTIME& st, const FormatSettings& settings) {
  // No spans are collected.
  return FormatNested(format, st, settings, 0, nullptr);
}

std::string FormatSystemTimeFields(std::string_view format, const SYSTEMTIME& st,
                                   std::vector<DateTimeFieldSpan>& fields, const FormatSettings& settings) {
  // Spans of an earlier call are dropped, so the list holds this text's spans in text order.
  fields.clear();
  return FormatNested(format, st, settings, 0, &fields);
}
