// MOVE, FILLCHAR and GETMEM called from compiled scripts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scriptlib/builtins/basic/memory.h"
#include "scriptlib/tests/support/compiled_script.h"

namespace {

std::string Bytes(const uint8_t* p, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += std::to_string(p[i]) + (i + 1 < n ? " " : "");
  return s;
}

TEST(BasicMemory, MoveCopiesOverlappingAreasAndCountsOfZeroOrLessDoNothing) {
  CompiledScript script;
  ScriptLoader loader;
  std::string error;
  ASSERT_TRUE(script.Compile("VAR A, B, C, D : ARRAY[0..7] OF BYTE; I : INTEGER;\nBEGIN\n"
                             "  FOR I := 0 TO 7 DO BEGIN A[I] := I; B[I] := I; C[I] := I; D[I] := I; END;\n"
                             "  MOVE(A[0], A[2], 5);\n"   // forward overlap
                             "  MOVE(B[3], B[1], 5);\n"   // backward overlap
                             "  MOVE(C[0], C[4], 0); MOVE(C[0], C[4], -1);\n"
                             "  FILLCHAR(D[1], 3, 200); FILLCHAR(D[0], 0, 9); FILLCHAR(D[0], -4, 9);\n"
                             "END.",
                             error))
      << error;
  ASSERT_TRUE(script.Run(loader, error)) << error;
  EXPECT_EQ(Bytes(script.Address("A"), 8), "0 1 0 1 2 3 4 7");
  EXPECT_EQ(Bytes(script.Address("B"), 8), "0 3 4 5 6 7 6 7");
  EXPECT_EQ(Bytes(script.Address("C"), 8), "0 1 2 3 4 5 6 7");
  EXPECT_EQ(Bytes(script.Address("D"), 8), "0 200 200 200 4 5 6 7");
}

// A count that runs past the memory its variable lies in (the unit's data,
// the routine's frame, a GETMEM block) would reach the host's own memory:
// the call ends with an access violation, and nothing is written, not even
// the part that fits. Within that memory the same calls work.
TEST(BasicMemory, WritesPastTheMemoryOfTheirVariableAreRunTimeErrors) {
  struct Case {
    const char* what;
    const char* statements;  // in a routine with a local L : ARRAY[0..7] OF BYTE
    bool fault;
  };
  const Case cases[] = {
      {"FILLCHAR, the largest count", "FILLCHAR(A, 2147483647, 7)", true},
      {"FILLCHAR, past the unit's data", "FILLCHAR(A, 100000, 7)", true},
      {"MOVE, the largest count", "MOVE(B, A, 2147483647)", true},
      {"MOVE, past the unit's data", "MOVE(B, A, 100000)", true},
      {"FILLCHAR, past the routine's frames", "FILLCHAR(L, 16777216, 7)", true},
      {"FILLCHAR, past a block", "GETMEM(P, 16); FILLCHAR(P^, 17, 7)", true},
      {"MOVE, a made-up address", "P := 4096; MOVE(A, P^, 4)", true},
      // Nil is outside the script's memory like any other address.
      {"MOVE, to nil", "P := 0; MOVE(B, P^, 4)", true},
      {"MOVE, from nil", "P := 0; MOVE(P^, A, 4)", true},
      {"MOVE, from address 1", "P := 1; MOVE(P^, A, 4)", true},
      {"FILLCHAR, nil", "P := 0; FILLCHAR(P^, 4, 7)", true},
      {"nil, no bytes", "P := 0; MOVE(P^, A, 0); MOVE(A, P^, 0); FILLCHAR(P^, 0, 7)", false},
      {"FILLCHAR, a whole block", "GETMEM(P, 16); FILLCHAR(P^, 16, 7)", false},
      {"FILLCHAR, a local", "FILLCHAR(L, 8, 7); A[0] := L[7]", false},
      {"MOVE, between neighbours", "MOVE(B, A[4], 8)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompiledScript script;
    ScriptLoader loader;
    std::string error;
    ASSERT_TRUE(script.Compile(std::string("VAR A : ARRAY[0..7] OF BYTE; B : ARRAY[0..3] OF BYTE; P, DONE : INTEGER;\n"
                                           "PROCEDURE R; VAR L : ARRAY[0..7] OF BYTE;\nBEGIN\n  ") +
                                   c.statements + ";\nEND;\nBEGIN\n  B[0] := 9; R; DONE := 1;\nEND.",
                               error))
        << error;
    EXPECT_EQ(script.Run(loader, error), !c.fault) << error;
    if (const int32_t p = script.Int("P"); p > 4096) {
      EXPECT_TRUE(FreeScriptBlock(static_cast<uint32_t>(p)));
    }
    if (!c.fault) continue;
    EXPECT_EQ(error.rfind("Access violation at address ", 0), 0u) << error;
    EXPECT_EQ(script.Int("DONE"), 0);
    EXPECT_EQ(Bytes(script.Address("A"), 8), "0 0 0 0 0 0 0 0") << "nothing written";
    EXPECT_EQ(Bytes(script.Address("B"), 4), "9 0 0 0");
  }
}

TEST(BasicMemory, GetMemGivesZeroedBlocksAndNilWithTheOutOfMemoryErrorBeyondItsBound) {
  // Beyond the largest block a script may hold: nil and the error, and the
  // allocator is never asked (a sanitized process would die of it).
  for (const char* count : {"2147483647", "268435457"}) {
    CompiledScript script;
    ScriptLoader loader;
    std::string error;
    ASSERT_TRUE(script.Compile(std::string("VAR P, Z, Q1, Q2 : INTEGER;\nBEGIN\n"
                                           "  GETMEM(P, 64);\n"
                                           "  Z := 5; GETMEM(Z, 0);\n"
                                           "  Q1 := -1; Q2 := -1;\n"
                                           "  GETMEM(Q1, ") +
                                   count + "); GETMEM(Q2, 16);\nEND.",
                               error))
        << error;
    EXPECT_FALSE(script.Run(loader, error));
    EXPECT_NE(error.find("GETMEM: Out of memory"), std::string::npos) << error;
    auto* block = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(static_cast<uint32_t>(script.Int("P"))));
    ASSERT_NE(block, nullptr);
    const uint8_t zeros[64] = {};
    EXPECT_EQ(std::memcmp(block, zeros, 64), 0) << "zero-filled";
    EXPECT_EQ(script.Int("Z"), 0);
    EXPECT_EQ(script.Int("Q1"), 0) << count << ": nil";
    EXPECT_EQ(script.Int("Q2"), -1) << "the error ends the call";
    EXPECT_TRUE(FreeScriptBlock(static_cast<uint32_t>(script.Int("P"))));
  }
}

// FREEMEM gives back only what GETMEM handed out, once: any other address is
// the unit's run-time error, which ends that call and nothing else.
TEST(BasicMemory, FreeMemOfAnAddressNotHandedOutIsARunTimeErrorOfTheUnit) {
  struct Case {
    const char* what;
    const char* statements;  // P holds the address given back last
  };
  const Case cases[] = {
      {"given back twice", "GETMEM(P, 100); FREEMEM(P); FREEMEM(P)"},
      {"a variable's address", "P := ADDR(X); FREEMEM(P)"},
      {"inside a block", "GETMEM(Q, 100); P := Q + 16; FREEMEM(P)"},
      {"a number", "P := 12345; FREEMEM(P)"},
  };
  for (const Case& c : cases) {
    CompiledScript script;
    ScriptLoader loader;
    std::string error;
    ASSERT_TRUE(script.Compile(std::string("VAR P, Q, X, DONE : INTEGER;\nBEGIN\n  X := 7; DONE := 0; ") +
                                   c.statements + "; DONE := 1;\nEND.",
                               error))
        << error;
    EXPECT_FALSE(script.Run(loader, error)) << c.what;
    EXPECT_EQ(error, "FREEMEM: Invalid pointer operation") << c.what;
    EXPECT_EQ(script.Int("DONE"), 0) << c.what << ": the call ends at the error";
    EXPECT_EQ(script.Int("X"), 7) << c.what;
    if (script.Int("Q") != 0) {
      EXPECT_TRUE(FreeScriptBlock(static_cast<uint32_t>(script.Int("Q"))));
    }
  }

  // The host goes on: blocks come and go as before, nil is no block.
  CompiledScript script;
  ScriptLoader loader;
  std::string error;
  ASSERT_TRUE(script.Compile("VAR P, Q, Z : INTEGER;\nBEGIN\n  GETMEM(P, 8); GETMEM(Q, 8); FREEMEM(P);"
                             " Z := 0; FREEMEM(Z); GETMEM(P, 8); FREEMEM(Q); FREEMEM(P);\nEND.",
                             error))
      << error;
  EXPECT_TRUE(script.Run(loader, error)) << error;
  EXPECT_FALSE(FreeScriptBlock(static_cast<uint32_t>(script.Int("P")))) << "already given back";
}

}  // namespace
