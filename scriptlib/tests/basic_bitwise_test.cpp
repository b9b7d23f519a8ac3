// Bit tests, word and byte extraction and the bit accumulator, called from
// compiled scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scriptlib/core/library_vars.h"
#include "scriptlib/tests/support/builtin_body_call.h"
#include "scriptlib/tests/support/case_table.h"

namespace {

void Check(const std::vector<CaseRow>& rows) { ExpectCaseTable(rows, true, "VAR W, I : INTEGER;"); }

TEST(BasicBitwise, BitNumbersCountModulo32AndWordsAreUnsigned) {
  // Bit numbers are taken modulo 32: 33 is bit 1, -1 is bit 31 (the sign), 36 is bit 4. HI gives
  // the second byte, $56, not the top one.
  Check({
      {"W := 0; SETBIT(W, 33)", "W", "2"},
      {"W := 0; SETBIT(W, -1)", "W", "-2147483648"},
      {"W := 3; RESETBIT(W, 32)", "W", "2"},
      {"W := 0; FIXBIT(W, 4, TRUE)", "W", "16"},
      {"W := -1; FIXBIT(W, 36, FALSE)", "W", "-17"},
      {"IF TESTBIT(5, 34) THEN I := 1 ELSE I := 0", "I", "1"},
      {"IF TESTBIT(5, 33) THEN I := 1 ELSE I := 0", "I", "0"},
      {"", "LOWORD(-1)", "65535"},
      {"", "HIWORD(-1)", "65535"},
      {"", "LOWORD($12345678)", "22136"},
      {"", "HIWORD($12345678)", "4660"},
      {"", "LO($12345678)", "120"},
      {"", "HI($12345678)", "86"},
      {"", "HI(-1)", "255"},
  });
}

TEST(BasicBitwise, NotInvertsTheLowestBitOfTheByteAndFixBitWantsExactlyOne) {
  struct Case {
    uint32_t in, out;
  };
  // NOT returns the lowest byte with its bit 0 flipped: 3 gives 2, and 0xFFFFFF00 gives 1 because
  // the upper bytes are dropped.
  for (Case c : {Case{0, 1}, Case{1, 0}, Case{3, 2}, Case{0xFFFFFF00, 1}})
    EXPECT_EQ(BuiltinBodyCall("NOT").Int(0, c.in).Run().call.ordinal, c.out) << c.in;
  int32_t w = 0;
  // FIXBIT sets bit 3 only when the low byte of its Boolean argument is exactly 1.
  BuiltinBodyCall("FIXBIT").Ref(0, &w).Int(1, 3).Int(2, 2).Run();
  EXPECT_EQ(w, 0) << "a Boolean byte of 2 clears";
  BuiltinBodyCall("FIXBIT").Ref(0, &w).Int(1, 3).Int(2, 0xFFFFFF01).Run();
  EXPECT_EQ(w, 8) << "only the byte counts";
}

TEST(BitAccumulator, ComputedThroughTheGateFromCompiledCode) {
  // Starts the shared library variables, POTENTIEL included, from known values.
  ResetLibraryVariables();
  const std::string all = "TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE";
  // The first argument of COMPUTE2 and COMPUTE16 is bit 0, so a last FALSE clears bit 15: 32767.
  // ISET(3) on 7 is true and clears bits 0 and 1, leaving 4, which the last two rows read without
  // setting it.
  Check({
      {"POTENTIEL := -1; COMPUTE2(TRUE, FALSE)", "POTENTIEL", "1"},
      {"POTENTIEL := -1; COMPUTE16(" + all + ")", "POTENTIEL", "65535"},
      {"POTENTIEL := -1; COMPUTE16(TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, "
       "TRUE, FALSE)",
       "POTENTIEL", "32767"},
      {"POTENTIEL := 5; DIFFUSE(6)", "POTENTIEL", "7"},
      {"POTENTIEL := 5; DIFFUSE(2)", "POTENTIEL", "5"},
      {"POTENTIEL := 7; IF ISET(3) THEN I := 1 ELSE I := 0", "I * 10 + POTENTIEL", "14"},
      {"IF ISET(3) THEN I := 1 ELSE I := 0", "I * 10 + POTENTIEL", "4"},
      {"IF ISET(0) THEN I := 1 ELSE I := 0", "I * 10 + POTENTIEL", "14"},
  });
  ResetLibraryVariables();
}

}  // namespace
