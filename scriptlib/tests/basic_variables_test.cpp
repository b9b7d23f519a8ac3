// ADDR and LENGTH called from compiled scripts.
#include <gtest/gtest.h>

#include <cstring>

#include "scriptlib/tests/support/compiled_script.h"

namespace {

// Each LENGTH call reads a different kind of String: a global, an unassigned global (E, expected
// to read 0), a literal, a local, a VAR parameter and a named constant.
TEST(BasicVariables, LengthReadsTheLengthByteOfEveryKindOfString) {
  CompiledScript script;
  std::string error;
  ASSERT_TRUE(script.Compile("CONST K = 'seven';\nVAR S, E, LONG : STRING; N0, N1, N2, N3, N4, N5, N6, I : INTEGER;\n"
                             "PROCEDURE BYREF(VAR T : STRING); BEGIN N4 := LENGTH(T); END;\n"
                             "PROCEDURE LOCAL; VAR L : STRING; BEGIN L := 'abc'; N3 := LENGTH(L); END;\n"
                             "BEGIN\n"
                             "  S := 'hello'; N0 := LENGTH(S); N1 := LENGTH(E); N2 := LENGTH('four');\n"
                             "  LOCAL; BYREF(S); N6 := LENGTH(K);\n"
                             "  FOR I := 1 TO 255 DO LONG := LONG + 'x';\n"
                             "  N5 := LENGTH(LONG) + 1;\n"
                             "END.",
                             error))
      << error;
  ScriptLoader loader;
  ASSERT_TRUE(script.Run(loader, error)) << error;
  EXPECT_EQ(script.Int("N0"), 5);
  EXPECT_EQ(script.Int("N1"), 0);
  EXPECT_EQ(script.Int("N2"), 4);
  EXPECT_EQ(script.Int("N3"), 3);
  EXPECT_EQ(script.Int("N4"), 5);
  EXPECT_EQ(script.Int("N5"), 256) << "the length byte is unsigned";
  EXPECT_EQ(script.Int("N6"), 5) << "a named constant passes its text";
}

TEST(BasicVariables, AddrGivesVariablesAddressesAndRoutinesTheirSlots) {
  CompiledScript script;
  std::string error;
  // The expected offsets follow from the layout. A[3] sits two WORDs past A[1], so it is 4 bytes
  // in. REC.Y follows the one-byte B without padding, so it is 1 byte in. In LOCAL, L starts at 1
  // and gains 6 through P, so K is 7.
  ASSERT_TRUE(script.Compile("VAR X, PX, PA, PR, K : INTEGER; A : ARRAY[1..4] OF WORD;\n"
                             "TYPE T = RECORD B : BYTE; Y : INTEGER; END;\n"
                             "VAR REC : T; PF : INTEGER;\n"
                             "FUNCTION F(V : INTEGER) : INTEGER; BEGIN RESULT := V; END;\n"
                             "PROCEDURE LOCAL; VAR L, P : INTEGER;\n"
                             "BEGIN L := 1; P := ADDR(L); P^ := P^ + 6; K := L; END;\n"
                             "BEGIN\n"
                             "  PX := ADDR(X); PA := ADDR(A[3]); PF := ADDR(REC.Y); PR := ADDR(F);\n"
                             "  LOCAL;\n"
                             "END.",
                             error))
      << error;
  ScriptLoader loader;
  ASSERT_TRUE(script.Run(loader, error)) << error;
  // The host pointer is narrowed to 32 bits so it compares with the INTEGER addresses the script
  // stored.
  auto addressOf = [&](const char* name) {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(script.Address(name)));
  };
  EXPECT_EQ(script.Int("PX"), addressOf("X"));
  EXPECT_EQ(script.Int("PA"), addressOf("A") + 4);
  EXPECT_EQ(script.Int("PF"), addressOf("REC") + 1);
  EXPECT_EQ(script.Int("K"), 7) << "a local's address written through";
  // A routine's name gives its slot, which holds the routine's entry.
  const TProgRun& p = *script.program;
  // PR is widened back to a pointer. The slot must lie inside the data area, and its first 4
  // bytes, read with memcpy since the slot may be unaligned, must point into the code area.
  auto slot = reinterpret_cast<const uint8_t*>(uintptr_t(uint32_t(script.Int("PR"))));
  ASSERT_GE(slot, p.DataStart);
  ASSERT_LT(slot, p.DataStart + p.DataSize);
  uint32_t entry;
  std::memcpy(&entry, slot, 4);
  EXPECT_GE(entry, reinterpret_cast<uintptr_t>(p.CodeStart));
  EXPECT_LT(entry, reinterpret_cast<uintptr_t>(p.CodeStart) + p.CodeSize);
}

}  // namespace
