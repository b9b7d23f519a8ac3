// The string and conversion built-ins called from compiled scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/formatsettings.h"
#include "scriptlib/tests/support/case_table.h"
#include "scriptlib/tests/support/compiled_script.h"

namespace {

const char* kDecls = "VAR S : STRING; R : REAL; ST, I : INTEGER;";

// Each test runs under the classic format settings, with '.' as decimal separator, and puts the
// previous ones back.
class BasicStrings : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = CurrentFormatSettings();
    SetFormatSettings(ClassicFormatSettings());
  }
  void TearDown() override { SetFormatSettings(saved_); }

  // integers is true for rows whose expressions give numbers and false for text results.
  void Check(const std::vector<CaseRow>& rows, bool integers) { ExpectCaseTable(rows, integers, kDecls); }
  FormatSettings saved_;
};

TEST_F(BasicStrings, SubstringsClampTheirIndexes) {
  const std::string x250(250, 'x');
  const std::string fill = "S := ''; FOR I := 1 TO 250 DO S := S + 'x'";
  // Indexes below 1 count as 1 in COPY (0, 2 gives 'ab'), but DELETE at 0 removes nothing; INSERT
  // past the end appends and at 0 prepends; 250 x's plus 10 digits exceed 255 and are cut; CHR
  // keeps only the low byte, so 321 gives 'A'.
  Check({
            {"", "COPY('abcdef', 0, 2)", "ab"},
            {"", "COPY('abcdef', -5, 3)", "abc"},
            {"", "COPY('abcdef', 5, 10)", "ef"},
            {"", "COPY('abcdef', 7, 1)", ""},
            {"", "COPY('abcdef', 2, -1)", ""},
            {"", "COPY('', 1, 1)", ""},
            {"S := 'abcdef'; DELETE(S, 2, 100)", "S", "a"},
            {"S := 'abcdef'; DELETE(S, 2, 2)", "S", "adef"},
            {"S := 'abcdef'; DELETE(S, 0, 2)", "S", "abcdef"},
            {"S := 'abcdef'; DELETE(S, 7, 1)", "S", "abcdef"},
            {"S := 'abcdef'; DELETE(S, 3, 0)", "S", "abcdef"},
            {"S := 'ab'; INSERT('xy', S, 100)", "S", "abxy"},
            {"S := 'ab'; INSERT('xy', S, 0)", "S", "xyab"},
            {"S := 'ab'; INSERT('xy', S, 2)", "S", "axyb"},
            {fill + "; INSERT('0123456789', S, 5)", "S", (x250.substr(0, 4) + "0123456789" + x250).substr(0, 255)},
            {"", "CHR(65 + 256) + CHR(66)", "AB"},
        },
        false);
  // POS of an empty pattern is 0 and matching is case-sensitive; ORD of an empty string is 0.
  Check({
            {"", "POS('', 'abc')", "0"},
            {"", "POS('c', 'abcabc')", "3"},
            {"", "POS('ca', 'abcabc')", "3"},
            {"", "POS('abcd', 'abc')", "0"},
            {"", "POS('C', 'abc')", "0"},
            {"", "ORD('A')", "65"},
            {"", "ORD('')", "0"},
        },
        true);
}

TEST_F(BasicStrings, IntegerTexts) {
  // A negative value prints as 8 hexadecimal digits even when 2 are asked for; 0 or fewer digits
  // give the shortest form.
  Check({
            {"", "INTTOSTR(-17)", "-17"},
            {"", "INTTOSTR(0)", "0"},
            {"", "INTTOHEX(255, 4)", "00FF"},
            {"", "INTTOHEX(-1, 2)", "FFFFFFFF"},
            {"", "INTTOHEX(0, 0)", "0"},
            {"", "INTTOHEX(26, -3)", "1A"},
        },
        false);
  // Leading spaces, a sign and a $, 0x or x prefix are accepted, reading stops at the first
  // non-digit, and no digits give 0. 2147483648 wraps to -2147483648. For $FFFFFFFF, seven F's
  // make 268435455, already past 214748364, so the eighth is never read.
  Check({
            {"", "STRTOINT('  -$1F')", "-31"},
            {"", "STRTOINT('0x10')", "16"},
            {"", "STRTOINT('x1f')", "31"},
            {"", "STRTOINT('+7')", "7"},
            {"", "STRTOINT('')", "0"},
            {"", "STRTOINT('abc')", "0"},
            {"", "STRTOINT('0X')", "0"},
            {"", "STRTOINT('12 apples')", "12"},
            {"", "STRTOINT('2147483647')", "2147483647"},
            {"", "STRTOINT('2147483648')", "-2147483648"},
            {"", "STRTOINT('2147483649')", "-2147483647"},
            {"", "STRTOINT('-2147483648')", "-2147483648"},
            // Reading stops before a digit once the value passed 214748364,
            // in hexadecimal too.
            {"", "STRTOINT('2147483650')", "214748365"},
            {"", "STRTOINT('9999999999')", "999999999"},
            {"", "STRTOINT('$80000000')", "-2147483648"},
            {"", "STRTOINT('$FFFFFFFF')", "268435455"},
        },
        true);
}

TEST_F(BasicStrings, RealTexts) {
  // FLOATTOSTR shows up to 15 significant digits, so 1/3 gives fifteen 3s; 0.00001 stays plain
  // while 0.0000015 and 1E15 take an exponent. STRTOFLOAT allows surrounding spaces and gives 0
  // for empty, partial or out-of-range text. VAL's status is the 1-based position where reading
  // stopped: '1.2.3' stops at the second '.', position 4.
  Check({
            {"", "FLOATTOSTR(2.5)", "2.5"},
            {"", "FLOATTOSTR(-1234.5)", "-1234.5"},
            {"R := 1; R := R / 3", "FLOATTOSTR(R)", "0.333333333333333"},
            {"", "FLOATTOSTR(0)", "0"},
            {"", "FLOATTOSTR(0.00001)", "0.00001"},
            {"", "FLOATTOSTR(0.0000015)", "1.5E-6"},
            {"", "FLOATTOSTR(999999999999999.0)", "999999999999999"},
            {"", "FLOATTOSTR(1000000000000000.0)", "1E15"},
            // Halves of the last digit shown go up, as in Free Pascal.
            {"", "FLOATTOSTR(STRTOFLOAT('100000000000000.5'))", "100000000000001"},
            {"", "FLOATTOSTR(STRTOFLOAT('10000000000000.25'))", "10000000000000.3"},
            {"", "FLOATTOSTR(STRTOFLOAT('1e20'))", "1E20"},
            {"", "FLOATTOSTR(STRTOFLOAT(' -1.5e3 '))", "-1500"},
            {"", "FLOATTOSTR(STRTOFLOAT('.5'))", "0.5"},
            {"", "FLOATTOSTR(STRTOFLOAT('1,5'))", "0"},
            {"", "FLOATTOSTR(STRTOFLOAT(''))", "0"},
            {"", "FLOATTOSTR(STRTOFLOAT('1e'))", "0"},
            {"", "FLOATTOSTR(STRTOFLOAT('1e5000'))", "0"},
            {"", "FLOATTOSTR(STRTOFLOAT('12x'))", "0"},
            // VAL: "." whatever the locale; Status is where the text stopped fitting.
            {"VAL('12.5', R, ST)", "FLOATTOSTR(R) + '/' + INTTOSTR(ST)", "12.5/0"},
            {"VAL('  -2E-3', R, ST)", "FLOATTOSTR(R) + '/' + INTTOSTR(ST)", "-0.002/0"},
            {"VAL('12 ', R, ST)", "INTTOSTR(ST)", "3"},
            {"VAL('', R, ST)", "INTTOSTR(ST)", "1"},
            {"VAL('1.2.3', R, ST)", "INTTOSTR(ST)", "4"},
            {"VAL('1e', R, ST)", "INTTOSTR(ST)", "3"},
            {"VAL('-', R, ST)", "INTTOSTR(ST)", "2"},
            {"VAL('1,5', R, ST)", "INTTOSTR(ST)", "2"},
        },
        false);
}

TEST_F(BasicStrings, TheLocaleDecimalSeparatorServesFloatTextsButNotVal) {
  FormatSettings comma = ClassicFormatSettings();
  comma.DecimalSeparator = ',';
  SetFormatSettings(comma);
  // With ',' as separator, FLOATTOSTR writes it and STRTOFLOAT reads only it, so '2.25' gives 0;
  // VAL still reads '.', and its result prints with ','.
  Check({
            {"", "FLOATTOSTR(2.5)", "2,5"},
            {"", "FLOATTOSTR(STRTOFLOAT('-2,25'))", "-2,25"},
            {"", "FLOATTOSTR(STRTOFLOAT('2.25'))", "0"},
            {"VAL('2.5', R, ST)", "FLOATTOSTR(R) + '/' + INTTOSTR(ST)", "2,5/0"},
        },
        false);
}

// Under the i386 emulator an x87 fault does not trap: the gate finds it
// pending in the status word. Either way the call is aborted with the fault.
TEST_F(BasicStrings, AFaultPendingBeforeAConversionAbortsTheCall) {
  CompiledScript script;
  ScriptLoader loader;
  std::string error;
  ASSERT_TRUE(script.Compile("VAR R : REAL; S : STRING;\nBEGIN\n  S := 'before'; R := STRTOFLOAT('1E4000');\n"
                             "  S := FLOATTOSTR(R * R);\nEND.",
                             error))
      << error;
  EXPECT_FALSE(script.Run(loader, error));
  EXPECT_NE(error.find("Floating point overflow"), std::string::npos) << error;
  // S keeps 'before': the overflow ends the call before FLOATTOSTR's text is assigned.
  EXPECT_EQ(script.Str("S"), "before");
}

}  // namespace
