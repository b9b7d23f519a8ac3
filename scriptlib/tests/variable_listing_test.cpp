// What qrun prints for a unit: the listing in-process, and the program itself.
#include "scriptlib/core/variable_listing.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "platform/tests/support/temp_dir.h"
#include "scriptlib/tests/support/machine_code.h"

namespace {

using namespace mc;

// Main sets I := -5 and F := TRUE; the rest are initial values.
QpuUnit ListingUnit() {
  Code c;
  c.MovImm(EAX, static_cast<uint32_t>(-5)).StoreVar("I", EAX);
  c.MovImm(EAX, 1).StoreVarByte("F").Ret();
  QpuUnit u;
  u.stamp = 3;
  // The listing keeps declaration order and leaves out K, SC and ARR, as kExpected shows. The
  // lower-case name b is printed as B.
  u.variables = {Var("I", stInteger, 4),
                 Var("K", stIntConst, 4, true, "7"),
                 Var("SC", stStringConst, 4, false, "x"),
                 Var("F", stBoolean, 1, false),
                 Var("b", stByte, 1, true, "200"),
                 Var("W", stWord, 2, false, "65535"),
                 Var("C", stChar, 1, true, "\x01"),  // a Char's value text is its character
                 Var("R", stReal, 10, true, "3.14159265358979"),
                 Var("G", stSingle, 4, true, "0.1"),
                 Var("D", stDouble, 8, true, "1e300"),
                 Var("S", stString, 256, false, "say \"hi\""),
                 [] {  // ARRAY[0..9] OF INTEGER
                   QpuVariable a = Var("ARR", stArray, 40, true);
                   a.elementType = stInteger;
                   a.elementSize = 4;
                   a.highBound = 9;
                   return a;
                 }(),
                 Var("COL", stColor, 4, true, "-1")};
  u.code = c.bytes;
  u.varFixups = c.varFixups;
  u.mainEntry = 0;
  u.dataSize = QpuDataSize(u);
  return u;
}

const char* const kExpected[] = {
    "I=-5",        "F=TRUE",      "B=200",       "W=65535",       "C=\"\x01\"",
    "R=3.141592654", "G=0.1000000015", "D=1e+300", "S=\"say \"hi\"\"", "COL=-1",
};

TEST(VariableListing, SimpleTypesInDeclarationOrder) {
  TempDir tmp;
  const std::string folder = tmp.path();
  ScriptLoader loader;
  std::string file = WriteUnit(folder, "LIST.QPU", ListingUnit());
  ASSERT_TRUE(loader.LoadQpuFile(file));
  ASSERT_EQ(loader.LoaderLastError, "");
  // The unit is found by the file path it was loaded from.
  TProgRun* unit = loader.FindProgram(file);
  ASSERT_TRUE(loader.CallEntry(unit->MainEntry));
  std::vector<std::string> lines = SimpleVariableLines(*unit);
  EXPECT_EQ(lines, std::vector<std::string>(std::begin(kExpected), std::end(kExpected)));
}

// Runs the built qrun with stderr merged into stdout, and returns all the output together with the
// exit code.
std::string RunQrun(const std::string& arg, int& status) {
  // The argument is wrapped in single quotes so the shell passes a path with spaces as a single
  // word.
  std::string command = std::string(KOV_BINARY_DIR) + "/bin/qrun '" + arg + "' 2>&1";
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  status = WEXITSTATUS(pclose(p));
  return out;
}

TEST(VariableListing, QrunRunsMainOnceAndPrintsTheListing) {
  TempDir tmp;
  const std::string folder = tmp.path();
  std::string file = WriteUnit(folder, "LIST.QPU", ListingUnit());
  int status = -1;
  std::string expected;
  for (const char* line : kExpected) expected += std::string(line) + "\n";
  // The terminal gets the character's code, not the control itself.
  expected.replace(expected.find("\x01"), 1, "\\x01");
  EXPECT_EQ(RunQrun(file, status), expected);
  EXPECT_EQ(status, 0);

  // A fault in main: the listing still comes, the error goes to stderr.
  QpuUnit bad = ListingUnit();
  // Five bytes are placed before the original code, so every variable fixup must move by the same
  // 5 bytes.
  bad.code.insert(bad.code.begin(), {0x31, 0xC0, 0x99, 0xF7, 0xF8});  // xor eax,eax; cdq; idiv eax
  for (QpuVarFixup& f : bad.varFixups) f.codeOffset += 5;
  WriteUnit(folder, "BAD.QPU", bad);
  std::string out = RunQrun(folder + "/BAD.QPU", status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("qrun: run-time error: Division by zero"), std::string::npos) << out;
  EXPECT_NE(out.find("I=0\n"), std::string::npos) << out;

  // The exit code is 1 for a missing file and 2 for a run-time error.
  EXPECT_EQ(RunQrun(folder + "/none.QPU", status), "qrun: File Not Found " + folder + "/none.QPU\n");
  EXPECT_EQ(status, 1);
}

}  // namespace
