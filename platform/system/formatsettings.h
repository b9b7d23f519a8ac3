// The user's regional settings as the number and date-time texts of the
// system use them, read once from the process's POSIX locale (LC_NUMERIC,
// LC_TIME of the environment). The C locale gives ".", "dd/mm/yyyy" and
// "hh:nn:ss". Texts are Windows-1252, like every 8-bit text of the system.
//
// Date and time formats use the format language of FORMATDATETIME: d dd ddd
// dddd, ddddd (short date), dddddd (long date), m mm mmm mmmm (minutes right
// after an hour), yy yyyy, h hh, n nn, s ss, z zzz, am/pm a/p ampm, c (short
// date, and the long time unless midnight), t (short time), tt (long time),
// "/" and ":" for the separators below, quoted text as it stands.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/wintypes.h"

struct FormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "dd/mm/yyyy";
  std::string LongDateFormat = "dd mmmm yyyy";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::array<std::string, 12> ShortMonthNames;  // January first
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 7> ShortDayNames;     // Sunday first
  std::array<std::string, 7> LongDayNames;
};

// The C locale's settings.
FormatSettings ClassicFormatSettings();
// The settings of a named locale; "" is the environment's. An unknown or
// C locale gives ClassicFormatSettings().
FormatSettings LocaleFormatSettings(const char* name);

// The program's settings: the environment's, read on first use.
const FormatSettings& CurrentFormatSettings();
// Replaces them (tests, and a program that wants fixed settings).
void SetFormatSettings(const FormatSettings& settings);

// A time format without its seconds ("hh:nn:ss ampm" gives "hh:nn ampm").
std::string FormatWithoutSeconds(std::string_view timeFormat);

// A strftime format of the locale ("%d.%m.%Y") in the format language above
// ("dd/mm/yyyy"); the first separator between fields becomes the placeholder.
std::string FormatFromStrftime(std::string_view strftimeFormat, char placeholder, char* separator);

// A date, a time or both written by a format of the language above.
std::string FormatSystemTime(std::string_view format, const SYSTEMTIME& st,
                             const FormatSettings& settings = CurrentFormatSettings());

// The parts of such a text that hold one value each (a picker steps them):
// which value, and where it lies in the text ([begin, end) in bytes).
enum class DateTimeField { Day, Month, Year, Hour, Minute, Second, AmPm };
struct DateTimeFieldSpan {
  DateTimeField field;
  size_t begin, end;
};
// FormatSystemTime, with the fields of the text in their order.
std::string FormatSystemTimeFields(std::string_view format, const SYSTEMTIME& st,
                                   std::vector<DateTimeFieldSpan>& fields,
                                   const FormatSettings& settings = CurrentFormatSettings());
