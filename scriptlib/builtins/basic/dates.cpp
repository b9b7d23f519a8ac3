/*
 * Parses, formats and encodes the date-time values of the script built-ins. A value counts whole
 * days, and its fraction is the time of day. ScriptStrToDateTime runs a Scanner through ScanDate
 * and then, if text remains, ScanTime. Both follow the current FormatSettings' separators, date
 * order and AM/PM strings, and any failure gives 0. Formatting gives an empty string outside the
 * calendar range and cuts the result to 255 characters. kBodies binds each built-in name to its
 * function for DateBuiltinBodies.
 */
#include "scriptlib/builtins/basic/dates.h"

#include <cmath>
#include <stdexcept>

#include "platform/system/clock.h"
#include "platform/system/encoding.h"
#include "platform/system/formatsettings.h"

namespace {

// 1 January 0001 and 31 December 9999, the days a calendar date may name.
constexpr long double kFirstDay = -693593;
// This bound is exclusive: CalendarDay accepts kFirstDay <= value < kAfterLastDay.
constexpr long double kAfterLastDay = 2958466;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// For example, 1900 is not a leap year and 2000 is.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12. ValidDate tests it before this call, because && stops at the first
// false.
int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

bool ValidDate(int y, int m, int d) { return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m); }
// Only upper bounds are tested; the scanned numbers can never be negative.
bool ValidTime(int h, int n, int s, int ms) { return h < 24 && n < 60 && s < 60 && ms < 1000; }

long double DateValue(int y, int m, int d) { return EncodeDateTime(y, m, d, 0, 0, 0, 0); }
// Gives the fraction of a day: 12:00 gives 43200000 / 86400000 = 0.5.
long double TimeValue(int h, int n, int s, int ms) { return (h * 3600000.0L + n * 60000.0L + s * 1000.0L + ms) / 86400000.0L; }

// A cursor over a text being read as a date or a time.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : s_(text) {}

  void SkipBlanks() {
    while (i_ < s_.size() && s_[i_] == ' ') ++i_;
  }
  bool AtEnd() {
    SkipBlanks();
    return i_ == s_.size();
  }
  // Up to four digits; their count in *digits.
  bool Number(int& value, int* digits = nullptr) {
    // Reads at most four digits and fails if a fifth digit follows, so "12345" is rejected rather
    // than split.
    SkipBlanks();
    size_t n = 0;
    value = 0;
    while (i_ < s_.size() && IsDigit(s_[i_]) && n < 4) value = value * 10 + (s_[i_++] - '0'), ++n;
    if (digits) *digits = int(n);
    return n > 0 && !(i_ < s_.size() && IsDigit(s_[i_]));
  }
  bool Char(char c) {
    SkipBlanks();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view w) {
    SkipBlanks();
    // The match ignores case. An empty word never matches, so an empty AM or PM setting falls
    // through to "AM" or "PM".
    if (w.empty() || s_.size() - i_ < w.size()) return false;
    for (size_t k = 0; k < w.size(); ++k)
      if (AnsiLowerChar(s_[i_ + k]) != AnsiLowerChar(w[k])) return false;
    i_ += w.size();
    return true;
  }
  size_t Mark() const { return i_; }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

// The order of day, month and year in the short date format: "DMY", "MDY"
// or "YMD"; quoted text does not count.
std::string DateOrder(std::string_view format) {
  // Each letter counts only where it first appears: "dd/mm/yyyy" gives DMY and "yyyy-MM-dd" gives
  // YMD. An unclosed quote ends the scan, and any other order falls back to DMY.
  std::string order;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = AnsiLowerChar(format[i]);
    if (c == '"' || c == '\'') {
      size_t end = format.find(format[i], i + 1);
      if (end == std::string_view::npos) break;
      i = end;
      continue;
    }
    char field = c == 'd' ? 'D' : c == 'm' ? 'M' : c == 'y' ? 'Y' : 0;
    if (field && order.find(field) == std::string::npos) order += field;
  }
  if (order == "MDY" || order == "YMD") return order;
  return "DMY";
}

// A two-digit year falls within fifty years before the current one and
// forty-nine after it.
int ExpandYear(int year) {
  SYSTEMTIME now;
  DecodeDateTime(Now(), now);
  // In 2024 the pivot is 1974, so 30 becomes 1930 and is then raised to 2030, while 80 becomes
  // 1980.
  const int pivot = now.wYear - 50;
  year += pivot / 100 * 100;
  if (year < pivot) year += 100;
  return year;
}

bool ScanDate(Scanner& in, const FormatSettings& fs, long double& value) {
  const std::string order = DateOrder(fs.ShortDateFormat);
  int n[3] = {0, 0, 0}, digits[3] = {0, 0, 0};
  // The first two numbers and the separator between them are required; the third number is
  // optional.
  if (!in.Number(n[0], &digits[0]) || !in.Char(fs.DateSeparator) || !in.Number(n[1], &digits[1])) return false;
  int count = 2;
  if (in.Char(fs.DateSeparator)) {
    if (!in.Number(n[2], &digits[2])) return false;
    count = 3;
  }
  int y, m, d, yearDigits = 4;
  if (count == 2) {
    // Day and month of the current year, in the format's order.
    SYSTEMTIME now;
    DecodeDateTime(Now(), now);
    y = now.wYear;
    // With two numbers, MDY and YMD both read the month first. Under DMY "03/04" is 4 April, and
    // under MDY it is 3 March.
    const bool monthFirst = order[0] == 'M' || order[0] == 'Y';
    m = monthFirst ? n[0] : n[1];
    d = monthFirst ? n[1] : n[0];
  } else {
    const int yi = int(order.find('Y')), mi = int(order.find('M')), di = int(order.find('D'));
    y = n[yi];
    yearDigits = digits[yi];
    m = n[mi];
    d = n[di];
  }
  // Only a year written with one or two digits is expanded, so "0030" stays year 30.
  if (yearDigits <= 2) y = ExpandYear(y);
  if (!ValidDate(y, m, d)) return false;
  value = DateValue(y, m, d);
  return true;
}

bool ScanTime(Scanner& in, const FormatSettings& fs, long double& value) {
  int h = 0, n = 0, s = 0, ms = 0;
  if (!in.Number(h)) return false;
  bool minutes = false;
  if (in.Char(fs.TimeSeparator)) {
    if (!in.Number(n)) return false;
    minutes = true;
    if (in.Char(fs.TimeSeparator)) {
      if (!in.Number(s)) return false;
      // Milliseconds may appear only after seconds, following a '.'.
      if (in.Char('.') && !in.Number(ms)) return false;
    }
  }
  int half = -1;  // 0 AM, 1 PM
  // The format's own strings are tried before the English ones.
  if (in.Word(fs.TimeAMString) || in.Word("AM")) half = 0;
  else if (in.Word(fs.TimePMString) || in.Word("PM")) half = 1;
  // A bare hour needs AM or PM: "9" fails and "9 PM" gives 21:00.
  if (!minutes && half < 0) return false;
  if (half >= 0) {
    if (h < 1 || h > 12) return false;
    // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
    h = h % 12 + 12 * half;
  }
  if (!ValidTime(h, n, s, ms)) return false;
  value = TimeValue(h, n, s, ms);
  return true;
}

bool CalendarDay(long double value) { return value >= kFirstDay && value < kAfterLastDay; }

void StrToDateTime(BuiltinCall& call) { call.ReturnReal(ScriptStrToDateTime(call.Str(0))); }
void StrToTime(BuiltinCall& call) { call.ReturnReal(ScriptStrToTime(call.Str(0))); }
void DateTimeToStr(BuiltinCall& call) { call.ReturnString(ScriptFormatDateTime("c", call.Real(0))); }
void DateToStr(BuiltinCall& call) { call.ReturnString(ScriptFormatDateTime("ddddd", call.Real(0))); }
void TimeToStr(BuiltinCall& call) { call.ReturnString(ScriptFormatDateTime("tt", call.Real(0))); }
void FormatDateTime(BuiltinCall& call) { call.ReturnString(ScriptFormatDateTime(call.Str(0), call.Real(1))); }
void FormatFloat(BuiltinCall& call) { call.ReturnString(ScriptFormatFloat(call.Str(0), call.Real(1))); }
void NowBuiltin(BuiltinCall& call) { call.ReturnReal(Now()); }

void DayOfWeek(BuiltinCall& call) {
  const long double v = call.Real(0);
  if (!CalendarDay(v)) return call.ReturnInt(0);
  // Day 0, 30 December 1899, was a Saturday.
  const int64_t day = static_cast<int64_t>(std::trunc(v));
  // Day 0 gives (0 + 6) % 7 + 1 = 7, so Sunday is 1 and Saturday is 7. The added 7 keeps the
  // result in range for negative days, as with day -7, which also gives 7.
  call.ReturnInt(static_cast<int32_t>(((day + 6) % 7 + 7) % 7) + 1);
}

void EncodeDate(BuiltinCall& call) {
  const int y = call.Word(0), m = call.Word(1), d = call.Word(2);
  // An invalid date raises an error here instead of returning 0.
  if (!ValidDate(y, m, d)) throw std::runtime_error("Invalid argument to date encode");
  call.ReturnReal(DateValue(y, m, d));
}

void EncodeTime(BuiltinCall& call) {
  const int h = call.Word(0), n = call.Word(1), s = call.Word(2), ms = call.Word(3);
  if (!ValidTime(h, n, s, ms)) throw std::runtime_error("Invalid argument to time encode");
  call.ReturnReal(TimeValue(h, n, s, ms));
}

const FigureBuiltinBody kBodies[] = {
    {"STRTODATETIME", StrToDateTime}, {"STRTOTIME", StrToTime},
    {"DATETIMETOSTR", DateTimeToStr}, {"DATETOSTR", DateToStr},
    {"TIMETOSTR", TimeToStr},         {"FORMATDATETIME", FormatDateTime},
    {"DAYOFWEEK", DayOfWeek},         {"NOW", NowBuiltin},
    {"FORMATFLOAT", FormatFloat},     {"ENCODEDATE", EncodeDate},
    {"ENCODETIME", EncodeTime},
};

}  // namespace

std::span<const FigureBuiltinBody> DateBuiltinBodies() { return kBodies; }

long double ScriptStrToDateTime(std::string_view text) {
  const FormatSettings& fs = CurrentFormatSettings();
  Scanner in(text);
  long double date = 0, time = 0;
  if (!ScanDate(in, fs, date)) return 0;
  // Any text after the date must be one whole time, and nothing may follow it.
  if (!in.AtEnd() && (!ScanTime(in, fs, time) || !in.AtEnd())) return 0;
  // Before day 0 the time counts away from it, as the value's sign does.
  return date < 0 ? date - time : date + time;
}

long double ScriptStrToDate(std::string_view text) {
  Scanner in(text);
  long double date = 0;
  // Any text left after the date makes the result 0.
  if (!ScanDate(in, CurrentFormatSettings(), date) || !in.AtEnd()) return 0;
  return date;
}

long double ScriptStrToTime(std::string_view text) {
  Scanner in(text);
  long double time = 0;
  if (!ScanTime(in, CurrentFormatSettings(), time) || !in.AtEnd()) return 0;
  return time;
}

std::string ScriptFormatDateTime(std::string_view format, long double value) {
  if (!CalendarDay(value)) return "";
  SYSTEMTIME st;
  DecodeDateTime(static_cast<double>(value), st);
  // An empty format writes the value as DATETIMETOSTR does.
  return FormatSystemTime(format.empty() ? "c" : format, st).substr(0, 255);
}
