// Index checks inside FOR loops: the ones the loop's constant bounds make
// needless are left out of the code, and the code still computes the same;
// every other one stays, and an index it catches stops the call and writes
// nothing beside the array.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "runtime/stores/qpuformat.h"
#include "scriptlib/tests/support/compiled_script.h"

namespace {

// CMP reg,span; JBE +2; UD2: the tail every index check ends with.
int ChecksIn(const std::string& qpuPath) {
  QpuUnit unit;
  if (!ReadQpuFile(qpuPath, unit).ok()) return -1;
  const uint8_t tail[] = {0x76, 0x02, 0x0F, 0x0B};
  int n = 0;
  for (auto at = unit.code.begin();
       (at = std::search(at, unit.code.end(), std::begin(tail), std::end(tail))) != unit.code.end(); ++at)
    ++n;
  return n;
}

// B1 and B2 lie on either side of A.
std::string Program(const std::string& declarations, const std::string& body) {
  return "PROGRAM P; VAR B1 : INTEGER; A : ARRAY[0..9] OF INTEGER; B2 : INTEGER;\n"
         "I, K, S, N, P : INTEGER; BB : BYTE; WW : WORD;\n" +
         declarations + "\nBEGIN B1 := 11; B2 := 22; S := 0;\n" + body + "\nEND.";
}

struct CleanCase {
  const char* what;
  const char* declarations;
  const char* body;
  int s;  // S after the run
};

// Every index in these is inside its loop's bounds, and nothing in the
// loops changes their counters.
const CleanCase kClean[] = {
    {"global counter, index moved down by one", "",
     "FOR I := 0 TO 9 DO A[I] := I; FOR I := 1 TO 9 DO S := S + A[I - 1] + A[I];", 81},
    {"DOWNTO, nested loop over another counter", "",
     "FOR K := 9 DOWNTO 0 DO FOR I := 0 TO 2 DO A[K] := A[K] + K; FOR I := 0 TO 9 DO S := S + A[I];", 135},
    {"local counter and array of a routine",
     "PROCEDURE W; VAR J : INTEGER; L : ARRAY[1..5] OF INTEGER;\n"
     "BEGIN FOR J := 1 TO 5 DO L[J] := J; FOR J := 5 DOWNTO 2 DO S := S + (L[J] * L[J - 1]); END;",
     "W;", 40},
    {"Byte and Word counters", "", "FOR BB := 0 TO 9 DO A[BB] := BB; FOR WW := 9 DOWNTO 1 DO S := S + A[WW - 1];",
     36},
    {"array of records", "TYPE T = RECORD X, Y : INTEGER; END; VAR R : ARRAY[1..3] OF T;",
     "FOR I := 1 TO 3 DO BEGIN R[I].X := I; R[I].Y := R[I].X * 2; S := S + R[I].Y; END;", 12},
    {"array wider than 128 elements", "VAR Z : ARRAY[0..999] OF INTEGER;",
     "FOR I := 0 TO 999 DO Z[I] := 0; FOR K := 1 TO 10 DO FOR I := 1 TO 999 DO Z[I] := Z[I - 1] + K;"
     " FOR I := 999 TO 999 DO S := Z[I];",
     9990},
};

TEST(LoopIndexChecks, IndexesTheLoopKeepsInsideHaveNoCheckAndComputeTheSame) {
  for (const CleanCase& c : kClean) {
    SCOPED_TRACE(c.what);
    CompiledScript script;
    std::string error;
    ASSERT_TRUE(script.Compile(Program(c.declarations, c.body), error)) << error;
    EXPECT_EQ(ChecksIn(script.folder + "/P.QPU"), 0);
    ScriptLoader loader;
    ASSERT_TRUE(script.Run(loader, error)) << error;
    EXPECT_EQ(script.Int("S"), c.s);
    EXPECT_EQ(script.Int("B1"), 11);
    EXPECT_EQ(script.Int("B2"), 22);
  }
}

struct KeptCase {
  const char* what;
  const char* declarations;
  const char* body;  // reaches an index outside A
};

const KeptCase kKept[] = {
    {"limit beyond the array", "", "FOR I := 0 TO 10 DO A[I] := 5;"},
    {"DOWNTO below the array", "", "FOR I := 9 DOWNTO -1 DO A[I] := 5;"},
    {"index moved past the end", "", "FOR I := 0 TO 9 DO A[I + 1] := 5;"},
    {"limit not a constant", "", "N := 10; FOR I := 0 TO N DO A[I] := 5;"},
    {"start not a constant", "", "N := -1; FOR I := N TO 9 DO A[I] := 5;"},
    {"Byte counter starting beyond its type", "", "FOR BB := 256 TO 260 DO A[BB - 256] := 5;"},
    {"counter assigned in the body", "", "FOR I := 0 TO 9 DO BEGIN IF I = 5 THEN I := 10; A[I] := 5; END;"},
    {"counter passed as VAR", "PROCEDURE BUMP(VAR X : INTEGER); BEGIN X := X + 10; END;",
     "FOR I := 0 TO 9 DO BEGIN BUMP(I); A[I] := 5; END;"},
    {"local counter passed as VAR",
     "PROCEDURE BUMP(VAR X : INTEGER); BEGIN X := X + 10; END;\n"
     "PROCEDURE W; VAR J : INTEGER; BEGIN FOR J := 0 TO 9 DO BEGIN BUMP(J); A[J] := 5; END; END;",
     "W;"},
    {"a call that changes the global counter", "PROCEDURE SKIP; BEGIN I := 10; END;",
     "FOR I := 0 TO 9 DO BEGIN IF I = 5 THEN SKIP; A[I] := 5; END;"},
    {"a VAR parameter that is the counter",
     "PROCEDURE W(VAR X : INTEGER); BEGIN FOR I := 0 TO 9 DO BEGIN X := 10; A[I] := 5; END; END;", "W(I);"},
    {"a store through an address of the counter", "",
     "P := ADDR(I); FOR I := 0 TO 9 DO BEGIN P^ := 10; A[I] := 5; END;"},
    {"a cast of the counter stored to", "", "FOR I := 0 TO 9 DO BEGIN INTEGER(I) := 10; A[I] := 5; END;"},
    {"an inner loop over the counter", "", "FOR I := 0 TO 9 DO BEGIN FOR I := 0 TO 11 DO N := I; A[I] := 5; END;"},
    {"an ASM block that stores to the counter", "",
     "FOR I := 0 TO 9 DO BEGIN\nASM\n  MOV EAX, 10\n  MOV I, EAX\nEND;\nA[I] := 5; END;"},
};

TEST(LoopIndexChecks, EveryOtherIndexIsStillCheckedAndStopsTheCall) {
  for (const KeptCase& c : kKept) {
    SCOPED_TRACE(c.what);
    CompiledScript script;
    std::string error;
    ASSERT_TRUE(script.Compile(Program(c.declarations, c.body), error)) << error;
    EXPECT_GE(ChecksIn(script.folder + "/P.QPU"), 1);
    ScriptLoader loader;
    EXPECT_FALSE(script.Run(loader, error));
    EXPECT_EQ(error, "Indice hors limites (P)");
    EXPECT_EQ(script.Int("B1"), 11);
    EXPECT_EQ(script.Int("B2"), 22);
  }
  // The counter holds the pass the check stopped, as memory had it.
  CompiledScript script;
  std::string error;
  ASSERT_TRUE(script.Compile(Program("", "N := 10; FOR I := 0 TO N DO A[I] := 5;"), error)) << error;
  ScriptLoader loader;
  EXPECT_FALSE(script.Run(loader, error));
  EXPECT_EQ(script.Int("I"), 10);
}

// A unit's globals may lie in the area other processes share, and so may
// those of a program loaded as the global variables: their loops keep every
// check.
TEST(LoopIndexChecks, LoopsOverGlobalsOthersMayWriteKeepTheirChecks) {
  const std::string loop = "VAR I : INTEGER; A : ARRAY[0..9] OF INTEGER;\nBEGIN FOR I := 0 TO 9 DO A[I] := I; END.";
  CompiledScript script;
  std::string error;
  ASSERT_TRUE(script.Compile("UNIT U; IMPLEMENTATION " + loop, error, "U")) << error;
  EXPECT_EQ(ChecksIn(script.folder + "/U.QPU"), 1);
  ASSERT_TRUE(script.Compile("PROGRAM MVARGLOB; " + loop, error, "MVARGLOB")) << error;
  EXPECT_EQ(ChecksIn(script.folder + "/MVARGLOB.QPU"), 1);
  ASSERT_TRUE(script.Compile("PROGRAM P; " + loop, error, "P")) << error;
  EXPECT_EQ(ChecksIn(script.folder + "/P.QPU"), 0);
}

}  // namespace
