// Random fully bracketed expressions compiled by us and by Free Pascal: the
// values must agree. Fixed seed and a bounded count, so CI runs the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Capture(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

struct Pair {
  std::string ours, theirs;
};

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  // Integer trees over Integer, Byte and Word variables and literals.
  Pair Int(int depth) {
    if (depth == 0 || Pick(4) == 0) return IntLeaf();
    Pair l = Int(depth - 1), r = Int(depth - 1);
    switch (Pick(6)) {
      case 0: return {"(" + l.ours + " + " + r.ours + ")", "(" + l.theirs + " + " + r.theirs + ")"};
      case 1: return {"(" + l.ours + " - " + r.ours + ")", "(" + l.theirs + " - " + r.theirs + ")"};
      case 2: return {"(" + l.ours + " * " + r.ours + ")", "(" + l.theirs + " * " + r.theirs + ")"};
      case 3: return {"(" + l.ours + " / " + r.ours + ")", "sdiv(" + l.theirs + ", " + r.theirs + ")"};
      case 4: return {"(" + l.ours + " AND " + r.ours + ")", "(" + l.theirs + " and " + r.theirs + ")"};
      default: return {"(" + l.ours + " XOR " + r.ours + ")", "(" + l.theirs + " xor " + r.theirs + ")"};
    }
  }

  // String trees: concatenations of variables and literals, cut at 255.
  Pair Str(int depth) {
    if (depth == 0 || Pick(3) == 0) {
      static const char* leaves[] = {"S1", "S2", "'ab'", "''", "'xyz'"};
      std::string s = leaves[Pick(5)];
      return {s, s};
    }
    Pair l = Str(depth - 1), r = Str(depth - 1);
    return {"(" + l.ours + " + " + r.ours + ")", "(" + l.theirs + " + " + r.theirs + ")"};
  }

  // Comparisons of integer and string trees.
  Pair Cmp(bool strings) {
    static const char* ops[] = {"=", "<>", "<", "<=", ">", ">="};
    std::string op = ops[Pick(6)];
    Pair l = strings ? Str(2) : Int(2), r = strings ? Str(2) : Int(2);
    std::string cast = strings ? "" : "longint";
    return {"(" + l.ours + ") " + op + " (" + r.ours + ")",
            cast + "(" + l.theirs + ") " + op + " " + cast + "(" + r.theirs + ")"};
  }

 private:
  uint32_t Pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }
  Pair IntLeaf() {
    static const char* vars[] = {"I1", "I2", "I3", "B1", "W1"};
    if (Pick(2)) {
      std::string v = vars[Pick(5)];
      return {v, v};
    }
    // Free Pascal reads literals through typed constants, so that it does
    // not fold them in 64 bits.
    static const int32_t lits[] = {0, 1, 2, 3, 7, 100, 255, 65535, 123456, 2147483647};
    uint32_t k = Pick(10);
    return {std::to_string(lits[k]), "L" + std::to_string(k)};
  }
  std::mt19937 rng_;
};

TEST(FpcDifferential, IntegerStringAndComparisonExpressionsAgree) {
  int status = 0;
  Capture("fpc -iV", &status);
  if (status != 0) GTEST_SKIP() << "fpc is not installed";

  char tmpl[] = "/tmp/kov_fpcXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;

  Generator gen(20261214);
  const int kInts = 60, kStrs = 20, kCmps = 30;
  std::ostringstream ours, theirs;
  ours << "PROGRAM P; VAR I1, I2, I3 : INTEGER; B1 : BYTE; W1 : WORD; S1, S2 : STRING;\n";
  theirs << "{$mode objfpc}{$Q-}{$R-}{$H-}\nprogram F;\n"
            "function sdiv(a, b: longint): longint; begin if b = 0 then exit(0);"
            " if b = -1 then exit(-a); result := a div b; end;\n"
            "const L0: longint = 0; L1: longint = 1; L2: longint = 2; L3: longint = 3; L4: longint = 7;"
            " L5: longint = 100; L6: longint = 255; L7: longint = 65535; L8: longint = 123456;"
            " L9: longint = 2147483647;\n"
            "var I1, I2, I3: longint; B1: byte; W1: word; S1, S2: shortstring;\n";
  for (int i = 0; i < kInts; ++i) {
    ours << "R" << i << " : INTEGER;\n";
    theirs << "R" << i << ": longint;\n";
  }
  for (int i = 0; i < kStrs; ++i) {
    ours << "T" << i << " : STRING;\n";
    theirs << "T" << i << ": shortstring;\n";
  }
  for (int i = 0; i < kCmps; ++i) {
    ours << "C" << i << " : BOOLEAN;\n";
    theirs << "C" << i << ": boolean;\n";
  }
  const char* init = "I1 := -17; I2 := 1000003; I3 := -2147483647; B1 := 200; W1 := 60000;"
                     " S1 := 'hello'; S2 := 'hellO world';\n";
  ours << "BEGIN\n" << init;
  theirs << "begin\n" << init;
  for (int i = 0; i < kInts; ++i) {
    Pair e = gen.Int(4);
    ours << "R" << i << " := " << e.ours << ";\n";
    theirs << "R" << i << " := " << e.theirs << "; writeln('R" << i << "=', R" << i << ");\n";
  }
  for (int i = 0; i < kStrs; ++i) {
    Pair e = gen.Str(6);
    ours << "T" << i << " := " << e.ours << ";\n";
    theirs << "T" << i << " := " << e.theirs << "; writeln('T" << i << "=\"', T" << i << ", '\"');\n";
  }
  for (int i = 0; i < kCmps; ++i) {
    Pair e = gen.Cmp(i % 2 == 1);
    ours << "C" << i << " := " << e.ours << ";\n";
    theirs << "C" << i << " := " << e.theirs << "; if C" << i << " then writeln('C" << i
           << "=TRUE') else writeln('C" << i << "=FALSE');\n";
  }
  ours << "END.\n";
  theirs << "end.\n";
  std::ofstream(dir + "/P.pas") << ours.str();
  std::ofstream(dir + "/F.pas") << theirs.str();

  std::string qpc = std::string(KOV_BINARY_DIR) + "/apps/qpc/qpc";
  std::string qrun = std::string(KOV_BINARY_DIR) + "/apps/qrun/qrun";
  std::string compiled = Capture(qpc + " " + dir + "/P.pas", &status);
  ASSERT_EQ(status, 0) << compiled << ours.str();
  std::string ourOut = Capture(qrun + " " + dir + "/P.QPU", &status);
  ASSERT_EQ(status, 0) << ourOut;
  std::string fpcLog = Capture("cd " + dir + " && fpc -O1 -oF F.pas", &status);
  ASSERT_EQ(status, 0) << fpcLog;
  std::string theirOut = Capture(dir + "/F", &status);
  ASSERT_EQ(status, 0);

  // Every line Free Pascal printed must be among ours.
  std::istringstream lines(theirOut);
  std::string line;
  int compared = 0;
  while (std::getline(lines, line)) {
    EXPECT_NE(("\n" + ourOut).find("\n" + line + "\n"), std::string::npos) << "ours lacks " << line;
    ++compared;
  }
  EXPECT_EQ(compared, kInts + kStrs + kCmps);
  Capture("rm -rf " + dir, &status);
}

}  // namespace
