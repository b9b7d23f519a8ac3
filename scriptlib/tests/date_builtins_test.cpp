// The date, time and number-format built-ins called from compiled scripts,
// under fixed settings and a fake clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/formatsettings.h"
#include "scriptlib/tests/support/case_table.h"

namespace {

// R holds Sunday 2 January 2000, 18:05:09.007.
const char* kDecls = "VAR S : STRING; R : REAL; I : INTEGER;";
// Rows that use R run this assignment first; the 7 in ENCODETIME is milliseconds, which is why the
// 'zzz' and 'z' formats below show 007 and 7.
const char* kSunday = "R := ENCODEDATE(2000, 1, 2) + ENCODETIME(18, 5, 9, 7)";

// Every test runs with the classic format settings and a fake clock whose wall time is 14 December
// 2026, 12:00. The fixture puts the caller's settings back afterwards.
class DateBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are saved before they are replaced, so TearDown can restore them and later
    // tests see the settings they started with.
    saved_ = CurrentFormatSettings();
    SetFormatSettings(ClassicFormatSettings());
    // NOW and two-digit or missing years read this origin. That is why NOW gives 46370.5: day
    // 46370 at noon.
    clock_.SetWallOrigin(EncodeDateTime(2026, 12, 14, 12, 0, 0, 0));
  }
  void TearDown() override { SetFormatSettings(saved_); }

  // Each row is a setup statement, an expression and the expected text. The rows are handed to
  // ExpectCaseTable with the shared VAR declarations.
  void Check(const std::vector<CaseRow>& rows, bool integers = false) { ExpectCaseTable(rows, integers, kDecls); }

  FormatSettings saved_;
  FakeClock clock_;
  // Members are built in declaration order, so scoped_ has to come after clock_; it makes clock_
  // the clock in use for the lifetime of the fixture.
  ScopedClock scoped_{clock_};
};

// Day serials count from 30 December 1899. So 36526 is 1 January 2000, and a fraction of .75 is
// 18:00.
TEST_F(DateBuiltins, TextsReadAsDatesAndTimes) {
  // A text that does not parse, or that names a day or time that does not exist, gives 0. So do 31
  // February, hour 25, a trailing 'x', dashes and a five-digit year. 29 February 2000 parses
  // because 2000 is a leap year.
  Check({
      {"", "FLOATTOSTR(STRTODATETIME('01/01/2000'))", "36526"},
      {"", "FLOATTOSTR(STRTODATETIME(' 1/1/2000 12:00 '))", "36526.5"},
      {"", "FLOATTOSTR(STRTODATETIME('1/1/2000 6:00:00 PM'))", "36526.75"},
      // A time alone is not a date.
      {"", "FLOATTOSTR(STRTODATETIME('12:00'))", "0"},
      {"", "FLOATTOSTR(STRTODATETIME('31/02/2000'))", "0"},
      {"", "FLOATTOSTR(STRTODATETIME('29/02/2000'))", "36585"},
      {"", "FLOATTOSTR(STRTODATETIME('1/1/2000 25:00'))", "0"},
      {"", "FLOATTOSTR(STRTODATETIME('1/1/2000x'))", "0"},
      {"", "FLOATTOSTR(STRTODATETIME('1-1-2000'))", "0"},
      {"", "FLOATTOSTR(STRTODATETIME('1/1/12000'))", "0"},
      {"", "FLOATTOSTR(STRTODATETIME(''))", "0"},
      // Two-digit years fall within fifty years of the clock's 2026.
      {"", "FLOATTOSTR(STRTODATETIME('1/1/30'))", "47484"},
      {"", "FLOATTOSTR(STRTODATETIME('1/1/80'))", "29221"},
      {"", "FLOATTOSTR(STRTODATETIME('15/6'))", "46188"},
      {"", "FLOATTOSTR(STRTOTIME('18:00'))", "0.75"},
      {"", "FLOATTOSTR(STRTOTIME('6:00 pm'))", "0.75"},
      {"", "FLOATTOSTR(STRTOTIME('12 AM'))", "0"},
      {"", "FLOATTOSTR(STRTOTIME('13:00 PM'))", "0"},
      {"", "FLOATTOSTR(STRTOTIME('12:60'))", "0"},
      {"", "FLOATTOSTR(STRTOTIME('18'))", "0"},
      {"", "FLOATTOSTR(STRTOTIME('abc'))", "0"},
      {"", "FLOATTOSTR(NOW)", "46370.5"},
  });
  // Sunday is 1 and Saturday is 7. Day 0 is a Saturday, day -1 a Friday, and -0.5 still falls on
  // day 0. A serial as large as 3000000 gives 0.
  Check({{"", "DAYOFWEEK(0)", "7"},
         {"", "DAYOFWEEK(36527.9)", "1"},
         {"", "DAYOFWEEK(-1)", "6"},
         {"", "DAYOFWEEK(-0.5)", "7"},
         {"R := 3000000", "DAYOFWEEK(R)", "0"}},
        true);
}

TEST_F(DateBuiltins, ValuesWrittenAsTexts) {
  // The loop in the last row builds 250 x's. Adding 'Sunday' makes 256 characters, and the result
  // is cut to 255, so the expected text ends in 'Sunda'.
  const std::string x250(250, 'x');
  // Formats are read as their specifiers. Text in double or single quotes is copied, and a quote
  // left open runs to the end. Letters that are not specifiers pass through, and an empty format
  // acts like 'c'.
  Check({
      {"", "DATETIMETOSTR(36526)", "01/01/2000"},
      {"", "DATETIMETOSTR(36526.75)", "01/01/2000 18:00:00"},
      {"", "DATETOSTR(36526.75)", "01/01/2000"},
      {"", "TIMETOSTR(36526.75)", "18:00:00"},
      {"", "TIMETOSTR(0)", "00:00:00"},
      {"R := 3000000", "DATETIMETOSTR(R)", ""},
      {kSunday, "FORMATDATETIME('d/m/yy', R)", "2/1/00"},
      {kSunday, "FORMATDATETIME('dd mmm yyyy', R)", "02 Jan 2000"},
      {kSunday, "FORMATDATETIME('ddd dddd', R)", "Sun Sunday"},
      {kSunday, "FORMATDATETIME('ddddd|dddddd', R)", "02/01/2000|02 January 2000"},
      {kSunday, "FORMATDATETIME('mmmm mm m', R)", "January 01 1"},
      // m right after an hour is the minute.
      {kSunday, "FORMATDATETIME('h:m hh:mm', R)", "18:5 18:05"},
      {kSunday, "FORMATDATETIME('hh:nn:ss.zzz', R)", "18:05:09.007"},
      {kSunday, "FORMATDATETIME('h:n:s.z', R)", "18:5:9.7"},
      {kSunday, "FORMATDATETIME('h am/pm|h A/P|h ampm', R)", "6 pm|6 P|6 PM"},
      {"", "FORMATDATETIME('hh AM/PM', 0)", "12 AM"},
      {kSunday, "FORMATDATETIME('c', R)", "02/01/2000 18:05:09"},
      {"", "FORMATDATETIME('c', 36526)", "01/01/2000"},
      {kSunday, "FORMATDATETIME('t|tt', R)", "18:05|18:05:09"},
      {kSunday, "FORMATDATETIME('', R)", "02/01/2000 18:05:09"},
      {kSunday, "FORMATDATETIME('\"d\" d ''yy''yy', R)", "d 2 yy00"},
      {kSunday, "FORMATDATETIME('d \"open', R)", "2 open"},
      {kSunday, "FORMATDATETIME('d ''', R)", "2 "},
      {kSunday, "FORMATDATETIME('x q!', R)", "x q!"},
      {kSunday + std::string("; S := ''; FOR I := 1 TO 250 DO S := S + 'x'"), "FORMATDATETIME(S + 'dddd', R)",
       (x250 + "Sunday").substr(0, 255)},
  });
}

// ENCODEDATE and ENCODETIME do not return 0 for a date or time that does not exist: the run fails
// with an error that mentions encode. The cases are 2001 (not a leap year), year 0, hour 24 and
// 1000 milliseconds.
TEST_F(DateBuiltins, DaysAndTimesThatDoNotExistAbortTheCall) {
  for (const char* expr : {"FLOATTOSTR(ENCODEDATE(2001, 2, 29))", "FLOATTOSTR(ENCODEDATE(0, 1, 1))",
                           "FLOATTOSTR(ENCODETIME(24, 0, 0, 0))", "FLOATTOSTR(ENCODETIME(1, 0, 0, 1000))"}) {
    std::vector<std::string> out;
    std::string error;
    EXPECT_FALSE(RunCaseTable({{"", expr, ""}}, false, kDecls, out, error)) << expr;
    EXPECT_NE(error.find("encode"), std::string::npos) << error;
  }
  // The valid neighbours still encode: 29 February 2000 is day 36585, and noon is 0.5.
  Check({{"", "FLOATTOSTR(ENCODEDATE(2000, 2, 29))", "36585"},
         {"", "FLOATTOSTR(ENCODETIME(12, 0, 0, 0))", "0.5"}});
}

// The sections are chosen by the value before rounding. So 0.04 uses the positive section and
// gives '0.0', not 'nil'; the zero section applies only to an exact zero. An empty negative
// section falls back to the first one with a minus sign (-3 gives '-3'), and a fourth section is
// ignored.
TEST_F(DateBuiltins, NumbersFormatted) {
  Check({
      {"", "FORMATFLOAT('0.00', 3)", "3.00"},
      {"", "FORMATFLOAT('#.##', 3)", "3"},
      {"", "FORMATFLOAT('#.##', 0.5)", ".5"},
      {"", "FORMATFLOAT('0.##', 2.675)", "2.68"},
      {"", "FORMATFLOAT('0', 999.5)", "1000"},
      {"", "FORMATFLOAT('000', 7)", "007"},
      {"", "FORMATFLOAT('00-00', 1234)", "12-34"},
      {"", "FORMATFLOAT('#,##0.00', 1234567.891)", "1,234,567.89"},
      {"", "FORMATFLOAT('#,##0', -1234)", "-1,234"},
      {"", "FORMATFLOAT('\"$\"#,##0.00', 1234.5)", "$1,234.50"},
      {"", "FORMATFLOAT('0', -0.4)", "0"},
      // Sections: positive; negative; zero.
      {"", "FORMATFLOAT('0;(0)', -5)", "(5)"},
      {"", "FORMATFLOAT('0;(0);\"zero\"', 0)", "zero"},
      {"", "FORMATFLOAT('0.0;-0.0;\"nil\"', 0.04)", "0.0"},
      {"", "FORMATFLOAT('0.0;-0.0;\"nil\"', -0.04)", "-0.0"},
      {"", "FORMATFLOAT('0.0', -0.04)", "0.0"},
      {"", "FORMATFLOAT('0;;\"z\"', -3)", "-3"},
      {"", "FORMATFLOAT('0;(0);z;ignored', 0)", "z"},
      {"", "FORMATFLOAT('\"a;b\"0', 1)", "a;b1"},
      {"", "FORMATFLOAT('0.00E+00', 1234.5)", "1.23E+03"},
      {"", "FORMATFLOAT('0.0e-0', 0.00012)", "1.2e-4"},
      {"", "FORMATFLOAT('0.0E-00', 12345)", "1.2E04"},
      {"", "FORMATFLOAT('0 \"open', 5)", "5 open"},
      {"", "FORMATFLOAT('', 1.5)", "1.5"},
  });
}

// Beyond the 18 digits a Real holds the fixed form would write another
// number's digits (cut at 255 characters): the general form, as FLOATTOSTR
// and Free Pascal's FormatFloat write it.
TEST_F(DateBuiltins, NumbersBeyondTheFixedRangeTakeTheGeneralForm) {
  // Values of 1e17 and above, or values that round up to it, are written like FLOATTOSTR, whatever
  // the pattern. A scientific pattern is still honoured: 1e300 gives '1.00E+300'. 17-digit
  // integers keep the fixed form.
  Check({
      {"", "FORMATFLOAT('0', STRTOFLOAT('1e300'))", "1E300"},
      {"", "FORMATFLOAT('0.00', STRTOFLOAT('1e255'))", "1E255"},
      {"", "FORMATFLOAT('#,##0.00', STRTOFLOAT('1e20'))", "1E20"},
      {"", "FORMATFLOAT('0;(0)', STRTOFLOAT('-1e30'))", "-1E30"},
      {"", "FORMATFLOAT('\"x\"0', STRTOFLOAT('1e30'))", "1E30"},
      {"", "FORMATFLOAT('0', STRTOFLOAT('99999999999999999.5'))", "1E17"},
      {"", "FORMATFLOAT('0', STRTOFLOAT('99999999999999999'))", "99999999999999999"},
      {"", "FORMATFLOAT('#,##0.00', STRTOFLOAT('-12345678901234567'))", "-12,345,678,901,234,567.00"},
      {"", "FORMATFLOAT('0.00E+00', STRTOFLOAT('1e300'))", "1.00E+300"},
  });
}

TEST_F(DateBuiltins, CommaDecimalSeparator) {
  // Comma decimals with point thousands; the date separator becomes a point too.
  FormatSettings fs = ClassicFormatSettings();
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  fs.DateSeparator = '.';
  SetFormatSettings(fs);
  // With '.' as the date separator, '2/1/2000' no longer reads as a date and gives 0.
  Check({
      {"", "FORMATFLOAT('0.00', 3)", "3,00"},
      {"", "FORMATFLOAT('#,##0.00', 1234.5)", "1.234,50"},
      {"", "FORMATFLOAT('0.0E+0', -0.25)", "-2,5E-1"},
      {"", "DATETOSTR(36527)", "02.01.2000"},
      {"", "FLOATTOSTR(STRTODATETIME('2.1.2000'))", "36527"},
      {"", "FLOATTOSTR(STRTODATETIME('2/1/2000'))", "0"},
  });
}

TEST_F(DateBuiltins, FormatsNamingThemselvesStop) {
  // ShortDateFormat names itself, and 'c' expands through LongTimeFormat, which is 'c' again. The
  // call must still return, and here it returns only spaces.
  FormatSettings fs = ClassicFormatSettings();
  fs.ShortDateFormat = "ddddd";
  fs.LongTimeFormat = "c";
  SetFormatSettings(fs);
  Check({{kSunday, "FORMATDATETIME('c', R)", "   "}});
}

}  // namespace
