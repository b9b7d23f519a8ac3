// The compiler in-process, against a registration table of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "compiler/script_compiler.h"

namespace {

void ProbeRoutines(const RegisterRoutine& r) {
  static const uint8_t byValue[] = {1, 1, 1, 1};
  static const uint8_t types[] = {stInteger, stInteger, stInteger, stOpenParams};
  static const std::string_view names[] = {"A", "B", "C", "L"};
  r("PROBE", kKindProcedure, nullptr, stNone, 4, byValue, types, names, 1);
}

bool Contains(const std::vector<uint8_t>& code, const std::vector<uint8_t>& bytes) {
  return std::search(code.begin(), code.end(), bytes.begin(), bytes.end()) != code.end();
}

TEST(ScriptCompiler, OpenListOfManyItemsPassesItsFullCount) {
  // After three Integers the list goes on the stack: its address, then its
  // highest index, which must not be cut to a signed byte.
  std::string items;
  for (int i = 0; i < 201; ++i) items += (i ? ", " : "") + std::to_string(i);
  BuiltinRegistrars reg;
  reg.routines = &ProbeRoutines;
  CompileOutput out;
  CompileScriptText("PROGRAM P; BEGIN PROBE(1, 2, 3, " + items + "); END.", reg, out);
  ASSERT_TRUE(out.ok()) << out.errors.Text();
  EXPECT_TRUE(Contains(out.unit.code, {0x68, 200, 0, 0, 0}));  // PUSH 200

  CompileScriptText("PROGRAM P; BEGIN PROBE(1, 2, 3, 5, 6, 7); END.", reg, out);
  ASSERT_TRUE(out.ok()) << out.errors.Text();
  EXPECT_TRUE(Contains(out.unit.code, {0x68, 2, 0, 0, 0}));
}

TEST(ScriptCompiler, UnitWithoutMainBlockHasNoEntries) {
  CompileOutput out;
  CompileScriptText("UNIT U; INTERFACE VAR X : INTEGER; IMPLEMENTATION END.", {}, out);
  ASSERT_TRUE(out.ok()) << out.errors.Text();
  EXPECT_EQ(out.unit.unitFlag, 1);
  EXPECT_FALSE(QpuHasEntry(out.unit.initEntry));
  EXPECT_FALSE(QpuHasEntry(out.unit.mainEntry));
  EXPECT_FALSE(QpuHasEntry(out.unit.exitEntry));
  ASSERT_EQ(out.unit.variables.size(), 1u);
  EXPECT_EQ(out.unit.variables[0].exported, 1);
}

}  // namespace
