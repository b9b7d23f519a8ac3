/*
 * Checks how date and time settings are made from a locale name, how strftime patterns become the
 * d/m/y h/n/s format language, and how FormatSystemTime writes a SYSTEMTIME with given separators
 * and names. The program-wide settings are swapped and then restored, so other tests still see the
 * ones they started with.
 */
#include "platform/system/formatsettings.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatSettings, TheCLocaleGivesTheClassicSettings) {
  // An unknown locale name falls back to the classic settings. The name arrays count from zero, so
  // month index 1 is February and day 0 is Sunday.
  for (const char* name : {"C", "POSIX", "C.UTF-8", "no_SUCH.locale"}) {
    FormatSettings s = LocaleFormatSettings(name);
    EXPECT_EQ(s.DecimalSeparator, '.') << name;
    EXPECT_EQ(s.ShortDateFormat, "dd/mm/yyyy") << name;
    EXPECT_EQ(s.LongTimeFormat, "hh:nn:ss") << name;
    EXPECT_EQ(s.DateSeparator, '/') << name;
    EXPECT_EQ(s.TimeSeparator, ':') << name;
    EXPECT_EQ(s.LongMonthNames[1], "February") << name;
    EXPECT_EQ(s.ShortDayNames[0], "Sun") << name;
  }
}

TEST(FormatSettings, StrftimeFormatsBecomeTheFormatLanguage) {
  struct Case {
    const char* strftime;
    char placeholder;
    const char* format;
    char separator;
  };
  // The placeholder stands wherever the separator was, and sep receives that separator. Parts
  // joined by spaces or by a letter leave sep as '?', and literal text such as h is quoted.
  const Case cases[] = {
      {"%d.%m.%Y", '/', "dd/mm/yyyy", '.'},
      {"%Y-%m-%d", '/', "yyyy/mm/dd", '-'},
      {"%F", '/', "yyyy/mm/dd", '-'},
      {"%e %B %Y", '/', "d mmmm yyyy", '?'},
      {"%H:%M:%S", ':', "hh:nn:ss", ':'},
      {"%T", ':', "hh:nn:ss", ':'},
      {"%r", ':', "hh:nn:ss ampm", ':'},
      {"%Hh%M", ':', "hh\"h\"nn", '?'},
      {"%H.%M.%S", ':', "hh:nn:ss", '.'},
  };
  for (const Case& c : cases) {
    char sep = '?';
    EXPECT_EQ(FormatFromStrftime(c.strftime, c.placeholder, &sep), c.format) << c.strftime;
    EXPECT_EQ(sep, c.separator) << c.strftime;
  }
}

TEST(FormatSettings, FormatsWriteDatesAndTimes) {
  FormatSettings s = ClassicFormatSettings();
  s.DateSeparator = '-';
  s.TimeSeparator = '.';
  s.TimeAMString = "vorm.";
  SYSTEMTIME st{};
  st.wYear = 2026;
  st.wMonth = 3;
  st.wDay = 7;
  st.wHour = 0;
  st.wMinute = 5;
  st.wSecond = 9;
  st.wMilliseconds = 42;
  struct Case {
    const char* format;
    const char* text;
  };
  // '/' and ':' print as DateSeparator and TimeSeparator, here - and ., and hour 0 in 12-hour form
  // prints as 12 with TimeAMString for ampm.
  const Case cases[] = {
      {"dd/mm/yyyy", "07-03-2026"},
      {"d/m/yy", "7-3-26"},
      {"ddd dddd mmm mmmm", "Sat Saturday Mar March"},
      {"hh:nn:ss", "00.05.09"},
      {"h:mm", "0.05"},
      {"h:mm am/pm", "12.05 am"},
      {"H:MM A/P", "12.05 A"},
      {"hh:nn ampm", "12.05 vorm."},
      {"hh:nn:ss.zzz", "00.05.09.042"},
      {"'at' hh\"h\"", "at 00h"},
      {"ddddd", "07-03-2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatSystemTime(c.format, st, s), c.text) << c.format;
}

TEST(FormatSettings, TheProgramsSettingsCanBeReplaced) {
  const FormatSettings saved = CurrentFormatSettings();
  FormatSettings comma = ClassicFormatSettings();
  comma.DecimalSeparator = ',';
  SetFormatSettings(comma);
  EXPECT_EQ(CurrentFormatSettings().DecimalSeparator, ',');
  // Restored so the swap does not leak into other tests.
  SetFormatSettings(saved);
}

}  // namespace
