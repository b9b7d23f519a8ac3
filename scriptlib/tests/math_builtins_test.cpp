// The maths built-ins called from compiled scripts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/system/formatsettings.h"
#include "scriptlib/tests/support/case_table.h"
#include "scriptlib/tests/support/compiled_script.h"

namespace {

// Declares R for the statements each case row runs before its expression.
const char* kDecls = "VAR R : REAL;";

class MathBuiltins : public ::testing::Test {
 protected:
  // Saves the current format settings and switches to the classic ones the expected texts are
  // written in. TearDown puts the saved settings back for later tests.
  void SetUp() override {
    saved_ = CurrentFormatSettings();
    SetFormatSettings(ClassicFormatSettings());
  }
  void TearDown() override { SetFormatSettings(saved_); }
  FormatSettings saved_;
};

TEST_F(MathBuiltins, RealResults) {
  // LN of zero or of a negative number gives 0, and COS or SIN of a value at or beyond 2^63 in
  // size gives 0 instead of faulting.
  ExpectCaseTable(
      {
          {"", "FLOATTOSTR(INT(-2.7))", "-2"},
          {"", "FLOATTOSTR(FRAC(-2.7))", "-0.7"},
          {"", "FLOATTOSTR(INT(2.7)) + ' ' + FLOATTOSTR(FRAC(2.25))", "2 0.25"},
          {"", "FLOATTOSTR(LN(0)) + ' ' + FLOATTOSTR(LN(-1))", "0 0"},
          {"", "FLOATTOSTR(LN(EXP(2.5)))", "2.5"},
          {"", "FLOATTOSTR(EXP(0)) + ' ' + FLOATTOSTR(EXP(-1))", "1 0.367879441171442"},
          {"R := 10000000000.0 * 10000000000.0", "FLOATTOSTR(COS(R)) + ' ' + FLOATTOSTR(SIN(0 - R))", "0 0"},
          // Exactly 2^63 is out of range too, whatever the unit says of it.
          {"R := 9223372036854775808.0", "FLOATTOSTR(COS(R)) + ' ' + FLOATTOSTR(SIN(R))", "0 0"},
          {"R := 0 - 9223372036854775808.0", "FLOATTOSTR(COS(R)) + ' ' + FLOATTOSTR(SIN(R))", "0 0"},
          {"", "FLOATTOSTR(COS(0)) + ' ' + FLOATTOSTR(SIN(DEGTORAD(30)))", "1 0.5"},
          {"", "FLOATTOSTR(ARCTAN(1) * 4)", "3.14159265358979"},
          {"R := 10000000000.0", "FLOATTOSTR(ARCTAN(0 - R * R * R))", "-1.5707963267949"},
          {"", "FLOATTOSTR(ABS(-3.5)) + ' ' + FLOATTOSTR(SQR(-3)) + ' ' + FLOATTOSTR(SQRT(2.25))", "3.5 9 1.5"},
          // A live x87 stack around the call survives it.
          {"R := 2", "FLOATTOSTR(R * (1 + SQRT(R * 8)))", "10"},
      },
      false, kDecls);
}

// 3000000000 does not fit in 32 bits and wraps to 3000000000 - 4294967296 = -1294967296.
// 4294967296 * 5 + 7 keeps only its low 32 bits, which are 7.
TEST_F(MathBuiltins, TruncKeepsTheLow32BitsOfThe64BitResult) {
  ExpectCaseTable(
      {
          {"", "TRUNC(-2.7)", "-2"},
          {"", "TRUNC(2.7)", "2"},
          {"", "TRUNC(3000000000.0)", std::to_string(3000000000LL - 4294967296LL)},
          {"", "TRUNC(-2147483648.9)", "-2147483648"},
          {"", "TRUNC(4294967296.0 * 5 + 7)", "7"},
      },
      true, kDecls);
}

TEST_F(MathBuiltins, DegToRadOf180IsPiToExtendedPrecision) {
  CompiledScript script;
  ScriptLoader loader;
  std::string error;
  ASSERT_TRUE(script.Compile("VAR R : REAL; BEGIN R := DEGTORAD(180); END.", error)) << error;
  ASSERT_TRUE(script.Run(loader, error)) << error;
  // FLDPI's value: significand C90FDAA22168C235, exponent 0x4000.
  const uint8_t pi[10] = {0x35, 0xC2, 0x68, 0x21, 0xA2, 0xDA, 0x0F, 0xC9, 0x00, 0x40};
  // Compares all ten bytes of R, so the full extended value must match, not just the displayed
  // digits.
  EXPECT_EQ(0, std::memcmp(script.Address("R"), pi, 10));
}

TEST_F(MathBuiltins, FaultsAbortTheCallWithAnErrorText) {
  struct Case {
    const char* expr;
    const char* error;
  };
  for (const Case& c : {Case{"SQRT(-1)", "Invalid floating point operation"},
                        Case{"TRUNC(R * R * R)", "Invalid floating point operation"},
                        Case{"EXP(1000000)", "Floating point overflow"}}) {
    std::vector<std::string> out;
    std::string error;
    // The preset R of 1e10 makes R * R * R = 1e30, which is beyond the 64-bit range TRUNC converts
    // through, so the conversion faults.
    EXPECT_FALSE(RunCaseTable({{"R := 10000000000.0", std::string("FLOATTOSTR(") + c.expr + ")", ""}}, false, kDecls, out, error))
        << c.expr;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.expr << ": " << error;
  }
  // The next call runs normally.
  ExpectCaseTable({{"", "FLOATTOSTR(SQRT(16))", "4"}}, false, kDecls);
}

}  // namespace
