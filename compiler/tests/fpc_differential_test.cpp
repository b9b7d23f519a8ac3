// Random fully bracketed expressions compiled by us and by Free Pascal: the
// values must agree. Fixed seed and a bounded count, so CI runs the same.
#include <gtest/gtest.h>

#include "compiler/tests/support/shell_output.h"
#include "platform/tests/support/temp_dir.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Ends both programs, then compiles and runs each in a fresh folder: our
// output whole, Free Pascal's line by line.
void RunBoth(std::ostringstream& ours, std::ostringstream& theirs, std::string& ourOut,
             std::vector<std::string>& theirLines) {
  // Each source is built up by the caller without its final line, so RunBoth closes both programs
  // and must be called once per pair; 'END.' and 'end.' are appended before anything is written to
  // disk.
  ours << "END.\n";
  theirs << "end.\n";
  // The folder lives only as long as tmp, and both sources, our compiled P.QPU and Free Pascal's
  // executable F are all placed in it.
  TempDir tmp;
  const std::string& dir = tmp.path();
  int status = 0;
  std::ofstream(dir + "/P.pas") << ours.str();
  std::ofstream(dir + "/F.pas") << theirs.str();
  // KOV_BINARY_DIR is a compile-time macro naming the build tree that holds the qpc compiler and
  // the qrun runner.
  const std::string qpc = std::string(KOV_BINARY_DIR) + "/bin/qpc";
  const std::string qrun = std::string(KOV_BINARY_DIR) + "/bin/qrun";
  // qpc writes P.QPU beside P.pas, which the next run reads; on failure the assertion prints the
  // compiler log and the whole source, so a failing seed can be reproduced by hand.
  const std::string compiled = ShellOutput(qpc + " " + dir + "/P.pas", &status);
  ASSERT_EQ(status, 0) << compiled << ours.str();
  // These ASSERTs return only from RunBoth, not from the test, so the caller must check
  // HasFatalFailure afterwards.
  ourOut = ShellOutput(qrun + " " + dir + "/P.QPU", &status);
  ASSERT_EQ(status, 0) << ourOut;
  // The cd is needed because F.pas is named relative to the folder, and -oF names the executable
  // F, which the next line runs.
  const std::string fpcLog = ShellOutput("cd " + dir + " && fpc -O1 -oF F.pas", &status);
  ASSERT_EQ(status, 0) << fpcLog << theirs.str();
  // Free Pascal's output is split into lines while ours stays whole, because each of their lines
  // is searched for in our text.
  std::istringstream lines(ShellOutput(dir + "/F", &status));
  ASSERT_EQ(status, 0);
  // getline drops each newline, and a last line without a newline is still kept.
  for (std::string line; std::getline(lines, line);) theirLines.push_back(line);
}

// The same expression spelled once for our dialect and once for Free Pascal, built in lockstep so
// both have the same shape.
struct Pair {
  std::string ours, theirs;
};

// Every expression comes from one mt19937 with a fixed seed, so the order of Pick calls decides
// the programs; drawing both operands before the operator is part of that order.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  // Integer trees over Integer, Byte and Word variables and literals.
  Pair Int(int depth) {
    // Always a leaf at depth 0, otherwise a leaf with chance 1 in 4, so Int(4) has at most 16
    // leaves.
    if (depth == 0 || Pick(4) == 0) return IntLeaf();
    Pair l = Int(depth - 1), r = Int(depth - 1);
    switch (Pick(6)) {
      case 0: return {"(" + l.ours + " + " + r.ours + ")", "(" + l.theirs + " + " + r.theirs + ")"};
      case 1: return {"(" + l.ours + " - " + r.ours + ")", "(" + l.theirs + " - " + r.theirs + ")"};
      case 2: return {"(" + l.ours + " * " + r.ours + ")", "(" + l.theirs + " * " + r.theirs + ")"};
      // Free Pascal's side goes through sdiv, which gives 0 for a zero divisor and -a for -1, so
      // it never faults; the values agree only if our integer '/' yields the same.
      case 3: return {"(" + l.ours + " / " + r.ours + ")", "sdiv(" + l.theirs + ", " + r.theirs + ")"};
      case 4: return {"(" + l.ours + " AND " + r.ours + ")", "(" + l.theirs + " and " + r.theirs + ")"};
      default: return {"(" + l.ours + " XOR " + r.ours + ")", "(" + l.theirs + " xor " + r.theirs + ")"};
    }
  }

  // String trees: concatenations of variables and literals, cut at 255.
  Pair Str(int depth) {
    // Always a leaf at depth 0, otherwise a leaf with chance 1 in 3.
    if (depth == 0 || Pick(3) == 0) {
      static const char* leaves[] = {"S1", "S2", "'ab'", "''", "'xyz'"};
      std::string s = leaves[Pick(5)];
      return {s, s};
    }
    Pair l = Str(depth - 1), r = Str(depth - 1);
    // Str(6) can reach 64 leaves of up to 11 characters (704 in all), so Free Pascal's shortstring
    // cut at 255 comes into play.
    return {"(" + l.ours + " + " + r.ours + ")", "(" + l.theirs + " + " + r.theirs + ")"};
  }

  // Comparisons of integer and string trees.
  Pair Cmp(bool strings) {
    static const char* ops[] = {"=", "<>", "<", "<=", ">", ">="};
    std::string op = ops[Pick(6)];
    // Integer sides are wrapped in longint(...) on Free Pascal's side, so each is cut to 32 bits
    // before comparing and a wrapped sum compares as its wrapped value.
    Pair l = strings ? Str(2) : Int(2), r = strings ? Str(2) : Int(2);
    std::string cast = strings ? "" : "longint";
    return {"(" + l.ours + ") " + op + " (" + r.ours + ")",
            cast + "(" + l.theirs + ") " + op + " " + cast + "(" + r.theirs + ")"};
  }

 private:
  // Uniform in [0, n-1]; n must be at least 1.
  uint32_t Pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }
  Pair IntLeaf() {
    static const char* vars[] = {"I1", "I2", "I3", "B1", "W1"};
    // Half of the leaves are variables, the other half literals.
    if (Pick(2)) {
      std::string v = vars[Pick(5)];
      return {v, v};
    }
    // Free Pascal reads literals through typed constants, so that it does
    // not fold them in 64 bits.
    static const int32_t lits[] = {0, 1, 2, 3, 7, 100, 255, 65535, 123456, 2147483647};
    uint32_t k = Pick(10);
    // Index k names the typed constant Lk in Free Pascal's header, so this table's order must
    // match those declarations.
    return {std::to_string(lits[k]), "L" + std::to_string(k)};
  }
  std::mt19937 rng_;
};

TEST(FpcDifferential, IntegerStringAndComparisonExpressionsAgree) {
  int status = 0;
  // A nonzero status from fpc -iV means no usable Free Pascal, so the test is skipped rather than
  // failed.
  ShellOutput("fpc -iV", &status);
  if (status != 0) GTEST_SKIP() << "fpc is not installed";

  Generator gen(20261214);
  // These counts size the variable lists and also fix how many lines Free Pascal must print for
  // the final check.
  const int kInts = 60, kStrs = 20, kCmps = 30;
  std::ostringstream ours, theirs;
  ours << "PROGRAM P; VAR I1, I2, I3 : INTEGER; B1 : BYTE; W1 : WORD; S1, S2 : STRING;\n";
  // {$Q-}{$R-} turn off overflow and range checks so results wrap instead of faulting, and {$H-}
  // makes string mean shortstring.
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
  // The same text is valid in both dialects, so the starting values are identical on both sides.
  const char* init = "I1 := -17; I2 := 1000003; I3 := -2147483647; B1 := 200; W1 := 60000;"
                     " S1 := 'hello'; S2 := 'hellO world';\n";
  ours << "BEGIN\n" << init;
  theirs << "begin\n" << init;
  // Only Free Pascal's side has output statements; the comparison expects qrun's output to hold a
  // NAME=value line for each of our variables.
  for (int i = 0; i < kInts; ++i) {
    Pair e = gen.Int(4);
    ours << "R" << i << " := " << e.ours << ";\n";
    theirs << "R" << i << " := " << e.theirs << "; writeln('R" << i << "=', R" << i << ");\n";
  }
  for (int i = 0; i < kStrs; ++i) {
    Pair e = gen.Str(6);
    ours << "T" << i << " := " << e.ours << ";\n";
    // The value is printed between double quotes so an empty or space-ended string still shows,
    // e.g. T3="".
    theirs << "T" << i << " := " << e.theirs << "; writeln('T" << i << "=\"', T" << i << ", '\"');\n";
  }
  for (int i = 0; i < kCmps; ++i) {
    // Odd indices compare strings and even ones integers, 15 of each.
    Pair e = gen.Cmp(i % 2 == 1);
    ours << "C" << i << " := " << e.ours << ";\n";
    theirs << "C" << i << " := " << e.theirs << "; if C" << i << " then writeln('C" << i
           << "=TRUE') else writeln('C" << i << "=FALSE');\n";
  }
  std::string ourOut;
  std::vector<std::string> theirLines;
  RunBoth(ours, theirs, ourOut, theirLines);
  // Stops the test when RunBoth hit a fatal assertion.
  if (::testing::Test::HasFatalFailure()) return;

  // Every line Free Pascal printed must be among ours.
  int compared = 0;
  for (const std::string& line : theirLines) {
    // Wrapping the search in newlines matches whole lines only, so "R1=5" does not match "R1=50"
    // or "R11=5"; our last line must end with a newline to be found.
    EXPECT_NE(("\n" + ourOut).find("\n" + line + "\n"), std::string::npos) << "ours lacks " << line;
    ++compared;
  }
  // Checks that Free Pascal printed every line, since a missing one would otherwise go unchecked.
  EXPECT_EQ(compared, kInts + kStrs + kCmps);
}

// Typed trees over Integer, Byte, Word, Real, Double, Single, Boolean and
// String values, with the dialect's mode rules modelled on the Pascal side:
// a bracketed right operand of the other numeric kind is computed in integer
// mode (the real side rounded to nearest), a plain one in real mode; the
// bitwise operators and infix helpers round both sides. The generator also
// evaluates each tree, only to refuse trees that would fault by design
// (MOD by 0, a real out of the Integer range where it is rounded).
struct Node {
  // kind picks the value field: i for Int and Bool (as 0 or 1), r for Real, s for Str; ok turns
  // false once a subtree would fault.
  enum Kind { Int, Real, Bool, Str } kind = Int;
  std::string ours, theirs;
  bool leaf = true;  // a bare operand; trees carry their own brackets
  int32_t i = 0;
  long double r = 0;
  std::string s;
  bool ok = true;
};

// Builds both spellings of a typed tree together with its expected value, which is used to compare
// results and to reject faulting trees.
class TypedGenerator {
 public:
  explicit TypedGenerator(uint32_t seed) : rng_(seed) {}

  // A numeric tree of the wanted kind (or either when mixed).
  Node Num(int depth, bool mixed, Node::Kind want) {
    if (depth == 0 || Pick(4) == 0) return mixed ? (Pick(2) ? IntLeaf() : RealLeaf())
                                                 : want == Node::Int ? IntLeaf() : RealLeaf();
    // NOT gets brackets only around a leaf, giving NOT(I1) but NOT(I1 + 2); marking the result a
    // leaf brackets it again when nested, as NOT(NOT(I1)).
    if (want == Node::Int && Pick(6) == 0) {  // NOT of an integer, keyword or function spelling
      Node x = Num(depth - 1, false, Node::Int);
      Node n = x;
      n.ours = std::string(Pick(2) ? "NOT" : "Not") + Brk(x.ours, x.leaf);
      n.theirs = "longint(not longint(" + x.theirs + "))";
      // The expected value is the bitwise complement, e.g. ~(-17) = 16.
      n.i = ~x.i;
      n.leaf = true;
      return n;
    }
    Node l = Num(depth - 1, mixed, want), r = Num(depth - 1, mixed, want);
    // Integer and mixed trees draw from all ten operators; pure real trees only from + - * /.
    return Apply(l, r, Pick(mixed ? 10 : want == Node::Int ? 10 : 4));
  }

  // A mixed tree, then a plain real operand, so that the tree's mode shows
  // in the digits: an integer-mode tree has no fraction left.
  Node Mixed(int depth) {
    // The real leaf is a plain right operand, so Mode gives real mode and any fraction shows: an
    // integer-mode tree worth 3 times 2.5 prints 7.5.
    Node t = Num(depth, true, Node::Int);
    return Apply(t, RealLeaf(), Pick(2) ? 0 : 2);
  }

  // A function's real result beside a mixed tree, on either side: as a right
  // operand in integer mode it is rounded, like a bracketed real.
  Node WithCall(int depth) {
    // Marking the call as no leaf makes Mode treat it like a bracketed operand, so on the right of
    // an integer tree it is rounded.
    Node x = RealLeaf();
    Node call = x;
    call.ours = "RF(" + x.ours + ")";
    call.theirs = "rf(" + x.theirs + ")";
    call.leaf = false;
    Node t = Num(depth, true, Node::Int);
    uint32_t op = Pick(4);
    return Pick(2) ? Apply(t, call, op) : Apply(call, t, op);
  }

  Node Bool(int depth) {
    if (depth == 0 || Pick(4) == 0) {
      switch (Pick(4)) {
        // L1 and L2 are the Boolean variables set TRUE and FALSE by the test's start-up text.
        case 0: return BoolLeaf("L1", true);
        case 1: return BoolLeaf("L2", false);
        case 2: return BoolLeaf("TRUE", true);
        default: return Compare(Pick(3) == 0 ? Node::Str : Node::Int);
      }
    }
    // A NOT with chance 1 in 5, bracketed like the integer NOT.
    if (Pick(5) == 0) {
      Node x = Bool(depth - 1);
      Node n = x;
      n.ours = "NOT" + Brk(x.ours, x.leaf);
      n.theirs = "(not " + x.theirs + ")";
      n.i = !x.i;
      n.leaf = true;
      return n;
    }
    if (Pick(4) == 0) return Compare(Node::Bool);
    Node l = Bool(depth - 1), r = Bool(depth - 1);
    static const char* ops[] = {"AND", "OR", "XOR"};
    static const char* fops[] = {"and", "or", "xor"};
    int k = static_cast<int>(Pick(3));
    Node n;
    n.kind = Node::Bool;
    n.ours = "(" + l.ours + " " + ops[k] + " " + r.ours + ")";
    n.theirs = "(" + l.theirs + " " + fops[k] + " " + r.theirs + ")";
    // On 0 and 1 the bitwise operators give the logical results.
    n.i = k == 0 ? (l.i & r.i) : k == 1 ? (l.i | r.i) : (l.i ^ r.i);
    n.ok = l.ok && r.ok;
    n.leaf = false;
    return n;
  }

  // A comparison of two operands of the kind (Int: numeric, mixed kinds).
  Node Compare(Node::Kind kind) {
    static const char* ops[] = {"=", "<>", "<", "<=", ">", ">="};
    int k = static_cast<int>(Pick(6));
    Node l, r;
    if (kind == Node::Str) {
      l = Str(2);
      r = Str(2);
    } else if (kind == Node::Bool) {
      l = Bool(1);
      r = Bool(1);
    } else {
      l = Num(2, true, Node::Int);
      r = Num(2, true, Node::Int);
    }
    Node n;
    n.kind = Node::Bool;
    n.leaf = false;
    n.ok = l.ok && r.ok;
    n.ours = "(" + l.ours + " " + ops[k] + " " + r.ours + ")";
    std::string a = l.theirs, b = r.theirs;
    int c = 0;
    if (kind == Node::Int || kind == Node::Bool) {
      // Boolean comparisons stay in integer mode, with FALSE as 0 below TRUE as 1.
      bool realMode = kind == Node::Int && Mode(l, r) == Node::Real;
      if (kind == Node::Int) {
        // In integer mode a real side is rounded via AsInt, which can mark the comparison as
        // faulting.
        a = realMode ? AsReal(l) : AsInt(l, n.ok);
        b = realMode ? AsReal(r) : AsInt(r, n.ok);
      }
      // llrintl rounds to nearest, ties to even in the default rounding mode, so R2 = -2.5
      // compares as -2.
      long double x = realMode ? RealOf(l) : IntOf(l), y = realMode ? RealOf(r) : IntOf(r);
      c = x < y ? -1 : x > y ? 1 : 0;
    } else {
      // Byte order, so "hellO world" sorts before "hello" because 'O' is below 'o'.
      c = l.s < r.s ? -1 : l.s > r.s ? 1 : 0;
    }
    n.theirs = "(" + a + " " + ops[k] + " " + b + ")";
    n.i = k == 0 ? c == 0 : k == 1 ? c != 0 : k == 2 ? c < 0 : k == 3 ? c <= 0 : k == 4 ? c > 0 : c >= 0;
    return n;
  }

  Node Str(int depth) {
    if (depth == 0 || Pick(3) == 0) {
      // values must hold what each leaf reads after the start-up text: S1[2] of 'hello' is 'e',
      // S2[5] of 'hellO world' is 'O'.
      static const char* leaves[] = {"S1", "S2", "'ab'", "''", "'xyz'", "S1[2]", "S2[5]"};
      static const char* values[] = {"hello", "hellO world", "ab", "", "xyz", "e", "O"};
      int k = static_cast<int>(Pick(7));
      Node n;
      n.kind = Node::Str;
      n.ours = n.theirs = leaves[k];
      n.s = values[k];
      return n;
    }
    Node l = Str(depth - 1), r = Str(depth - 1);
    Node n;
    n.kind = Node::Str;
    n.leaf = false;
    n.ours = "(" + l.ours + " + " + r.ours + ")";
    // A char and a char make a String on both sides; keep it one.
    n.theirs = "(ss(" + l.theirs + ") + " + r.theirs + ")";
    // Mirrors shortstring's cut at 255 characters.
    n.s = (l.s + r.s).substr(0, 255);
    return n;
  }

 private:
  uint32_t Pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }
  // Brackets a leaf only; a tree already carries its own brackets.
  static std::string Brk(const std::string& s, bool leaf) { return leaf ? "(" + s + ")" : s; }

  Node IntLeaf() {
    struct V { const char* name; int32_t value; };
    // These values must match the start-up assignments in TypedAndMixedExpressionsAgree.
    static const V vars[] = {{"I1", -17}, {"I2", 1000003}, {"I3", -2147483647}, {"B1", 200}, {"B2", 0},
                             {"W1", 60000}, {"W2", 7}};
    // Index k names the typed constant Kk, so the order must match the K0 to K11 declarations.
    static const int32_t lits[] = {0, 1, 2, 3, -7, 100, 255, 65535, 123456, 2147483647, -1, -2147483647};
    Node n;
    if (Pick(2)) {
      const V& v = vars[Pick(7)];
      n.ours = n.theirs = v.name;
      n.i = v.value;
    } else {
      uint32_t k = Pick(12);
      n.ours = std::to_string(lits[k]);
      n.theirs = "K" + std::to_string(k);  // typed constants: no folding in 64 bits
      n.i = lits[k];
    }
    return n;
  }
  Node RealLeaf() {
    struct V { const char* ours; const char* theirs; long double value; };
    // D1's value is computed in double, as its Double variable holds it, and G1's 0.75 is exact in
    // single precision.
    static const V leaves[] = {
        {"R1", "R1", 0.1L}, {"R2", "R2", -2.5L}, {"D1", "D1", 1e6 / 3.0}, {"G1", "G1", 0.75L},
        {"0.1", "X0", 0.1L}, {"2.5", "X1", 2.5L}, {"-3.75", "X2", -3.75L}, {"1234.5678", "X3", 1234.5678L},
        {"0.001", "X4", 0.001L}, {"-0.5", "X5", -0.5L}};
    const V& v = leaves[Pick(10)];
    Node n;
    n.kind = Node::Real;
    n.ours = v.ours;
    n.theirs = v.theirs;
    n.r = v.value;
    return n;
  }
  Node BoolLeaf(const char* name, bool value) {
    Node n;
    n.kind = Node::Bool;
    n.ours = n.theirs = name;
    n.i = value;
    return n;
  }

  // A bracketed right operand of the other kind forces integer mode, so R1 * (I1 + 1) rounds R1 to
  // 0; otherwise any real side gives real mode, so I1 + R1 is real.
  static Node::Kind Mode(const Node& l, const Node& r) {
    if (!r.leaf && l.kind != r.kind) return Node::Int;
    return l.kind == Node::Real || r.kind == Node::Real ? Node::Real : Node::Int;
  }
  static long double RealOf(const Node& n) { return n.kind == Node::Real ? n.r : n.i; }
  // Rounds to nearest; a value beyond 32 bits is caught by AsInt setting ok to false.
  static int32_t IntOf(const Node& n) { return n.kind == Node::Real ? static_cast<int32_t>(llrintl(n.r)) : n.i; }
  static std::string AsReal(const Node& n) { return n.kind == Node::Real ? n.theirs : "extended(" + n.theirs + ")"; }
  // Rounded where it is a real; a value outside the Integer range would fault.
  static std::string AsInt(const Node& n, bool& ok) {
    if (n.kind != Node::Real) return n.theirs;
    // The negated test also refuses NaN, and refuses 2147483647.0 itself.
    if (!(std::fabs(n.r) < 2147483647.0L)) ok = false;
    return "longint(round(" + n.theirs + "))";
  }

  Node Apply(const Node& l, const Node& r, uint32_t op) {
    static const char* ours[] = {"+", "-", "*", "/", "DIV", "AND", "OR", "XOR", "MOD", "SHL"};
    // The logical operators need a first operand that is no real.
    if (op >= 5 && op <= 7 && l.kind == Node::Real) op -= 5;
    Node n;
    n.leaf = false;
    n.ok = l.ok && r.ok;
    n.ours = "(" + l.ours + " " + ours[op] + " " + r.ours + ")";
    // Half of the SHL nodes become SHR, op 10, which has no entry in ours[], so the text is
    // rebuilt here.
    if (op == 9 && Pick(2)) n.ours = "(" + l.ours + " SHR " + r.ours + ")", op = 10;
    // AND, OR, XOR, MOD, SHL and SHR always give an integer.
    n.kind = op >= 5 ? Node::Int : Mode(l, r);
    if (n.kind == Node::Real) {
      std::string a = AsReal(l), b = AsReal(r);
      long double x = RealOf(l), y = RealOf(r);
      static const char* fops[] = {"+", "-", "*"};
      if (op < 3) {
        n.theirs = "(" + a + " " + fops[op] + " " + b + ")";
        n.r = op == 0 ? x + y : op == 1 ? x - y : x * y;
      } else {
        // Both / and DIV become rdiv0 in real mode, which gives 0 for a zero divisor, as the
        // expected value does.
        n.theirs = "rdiv0(" + a + ", " + b + ")";
        n.r = y == 0 ? 0 : x / y;
      }
      // Refuses huge, infinite or NaN results.
      if (!(std::fabs(n.r) < 1e300L)) n.ok = false;
      return n;
    }
    std::string a = AsInt(l, n.ok), b = AsInt(r, n.ok);
    // Unsigned arithmetic wraps without undefined behaviour: 2147483647 + 1 gives -2147483648.
    uint32_t x = static_cast<uint32_t>(IntOf(l)), y = static_cast<uint32_t>(IntOf(r));
    switch (op) {
      case 0: n.theirs = "longint(" + a + " + " + b + ")"; n.i = static_cast<int32_t>(x + y); break;
      case 1: n.theirs = "longint(" + a + " - " + b + ")"; n.i = static_cast<int32_t>(x - y); break;
      // The 64-bit product cut to longint keeps its low 32 bits, the same as the wrapped unsigned
      // product.
      case 2: n.theirs = "longint(int64(" + a + ") * " + b + ")"; n.i = static_cast<int32_t>(x * y); break;
      case 3: case 4: {
        n.theirs = "sdiv(" + a + ", " + b + ")";
        int32_t sx = static_cast<int32_t>(x), sy = static_cast<int32_t>(y);
        // Negating through unsigned makes INT32_MIN / -1 give INT32_MIN instead of faulting,
        // matching sdiv's longint(-int64(a)).
        n.i = sy == 0 ? 0 : sy == -1 ? static_cast<int32_t>(0u - x) : sx / sy;
        break;
      }
      case 5: n.theirs = "(" + a + " and " + b + ")"; n.i = static_cast<int32_t>(x & y); break;
      case 6: n.theirs = "(" + a + " or " + b + ")"; n.i = static_cast<int32_t>(x | y); break;
      case 7: n.theirs = "(" + a + " xor " + b + ")"; n.i = static_cast<int32_t>(x ^ y); break;
      case 8: {
        int32_t sx = static_cast<int32_t>(x), sy = static_cast<int32_t>(y);
        if (sy == 0 || (sy == -1 && sx == INT32_MIN)) {  // the processor's division fault
          n.ok = false;
          break;
        }
        n.theirs = "(" + a + " mod " + b + ")";
        // The remainder takes the dividend's sign: -17 MOD 5 is -2.
        n.i = sx % sy;
        break;
      }
      // The shift count keeps its low 5 bits, as in sshl and sshr, and SHR shifts the unsigned
      // pattern in: -17 SHR 28 gives 15.
      case 9: n.theirs = "sshl(" + a + ", " + b + ")"; n.i = static_cast<int32_t>(x << (y & 31)); break;
      default: n.theirs = "sshr(" + a + ", " + b + ")"; n.i = static_cast<int32_t>(x >> (y & 31)); break;
    }
    return n;
  }

  std::mt19937 rng_;
};

// Ten significant digits with trailing zeros dropped: 1e6/3 prints 333333.3333.
std::string RealText(long double v) {  // as qrun prints a Real
  char b[64];
  std::snprintf(b, sizeof b, "%.10Lg", v);
  return b;
}

TEST(FpcDifferential, TypedAndMixedExpressionsAgree) {
  int status = 0;
  ShellOutput("fpc -iV", &status);
  if (status != 0) GTEST_SKIP() << "fpc is not installed";
  TypedGenerator gen(20261215);
  struct Out {
    std::string var, ours, theirs;
    Node::Kind kind;
    // Each output is named Z plus its index in outs, which the comparison parses back out of Free
    // Pascal's lines.
    char store;  // 'I' Integer, 'B' Byte, 'W' Word, 'R' Real, 'L' Boolean, 'S' String
  };
  std::vector<Out> outs;
  auto add = [&](const Node& e, char store) {
    std::string v = "Z" + std::to_string(outs.size());
    outs.push_back({v, e.ours, e.theirs, e.kind, store});
  };
  // Draws again until a tree is ok; each rejected draw still advances the generator, so later
  // trees depend on it too.
  auto valid = [&](auto make) {
    for (;;) {
      Node n = make();
      if (n.ok) return n;
    }
  };
  // Integer trees are stored in Integer, Integer, Integer, Byte, Word in turn.
  for (int i = 0; i < 70; ++i) add(valid([&] { return gen.Num(4, false, Node::Int); }), "IIIBW"[i % 5]);
  for (int i = 0; i < 40; ++i) add(valid([&] { return gen.Num(3, false, Node::Real); }), 'R');
  for (int i = 0; i < 60; ++i) {
    Node n = valid([&] { return gen.Num(3, true, Node::Int); });
    // A real result is stored in Real, Real, Integer, Byte, Word in turn, so conversion into each
    // integer store is covered.
    add(n, n.kind == Node::Real ? "RRIBW"[i % 5] : 'I');
  }
  for (int i = 0; i < 40; ++i) add(valid([&] { return gen.Mixed(3); }), 'R');
  for (int i = 0; i < 40; ++i) add(valid([&] { return gen.Bool(3); }), 'L');
  for (int i = 0; i < 15; ++i) add(valid([&] { return gen.Compare(Node::Bool); }), 'L');
  // String trees never fault, so no redraw is needed.
  for (int i = 0; i < 15; ++i) add(gen.Str(5), 'S');
  for (int i = 0; i < 40; ++i) {
    Node n = valid([&] { return gen.WithCall(2); });
    add(n, n.kind == Node::Real ? 'R' : "IIBW"[i % 4]);
  }

  std::ostringstream ours, theirs;
  ours << "PROGRAM P; VAR I1, I2, I3 : INTEGER; B1, B2 : BYTE; W1, W2 : WORD; R1, R2 : REAL; D1 : DOUBLE;"
          " G1 : SINGLE; L1, L2 : BOOLEAN; S1, S2 : STRING;\n";
  // Besides the division helpers, satI, satB and satW clamp a real to the store's range before
  // rounding, and hex prints an extended's ten bytes so the exact value travels without Free
  // Pascal's own formatting.
  theirs << "{$mode objfpc}{$Q-}{$R-}{$H-}\nprogram F;\n"
            "function ss(const s: shortstring): shortstring; begin result := s; end;\n"
            "function sdiv(a, b: longint): longint; begin if b = 0 then exit(0);"
            " if b = -1 then exit(longint(-int64(a))); result := a div b; end;\n"
            "function rdiv0(a, b: extended): extended; begin if b = 0 then exit(0); result := a / b; end;\n"
            "function rf(x: extended): extended; begin result := x; end;\n"
            "function sshl(a, b: longint): longint; begin result := longint(dword(a) shl (b and 31)); end;\n"
            "function sshr(a, b: longint): longint; begin result := longint(dword(a) shr (b and 31)); end;\n"
            "function satI(x: extended): longint; begin if not (x < 2147483647) then exit(2147483647);"
            " if not (x > -2147483648) then exit(-2147483647 - 1); result := round(x); end;\n"
            "function satB(x: extended): byte; begin if not (x < 255) then exit(255);"
            " if not (x > 0) then exit(0); result := round(x); end;\n"
            "function satW(x: extended): word; begin if not (x < 65535) then exit(65535);"
            " if not (x > 0) then exit(0); result := round(x); end;\n"
            "procedure hex(const n: shortstring; x: extended); var p: pbyte; k: integer;"
            " begin write(n, '='); p := @x; for k := 0 to 9 do write(hexstr(p[k], 2)); writeln; end;\n"
            "const K0: longint = 0; K1: longint = 1; K2: longint = 2; K3: longint = 3; K4: longint = -7;"
            " K5: longint = 100; K6: longint = 255; K7: longint = 65535; K8: longint = 123456;"
            " K9: longint = 2147483647; K10: longint = -1; K11: longint = -2147483647;\n"
            " X0: extended = 0.1; X1: extended = 2.5; X2: extended = -3.75; X3: extended = 1234.5678;"
            " X4: extended = 0.001; X5: extended = -0.5;\n"
            "var I1, I2, I3: longint; B1, B2: byte; W1, W2: word; R1, R2: extended; D1: double; G1: single;"
            " L1, L2: boolean; S1, S2: shortstring;\n";
  static const std::map<char, std::pair<const char*, const char*>> types = {
      {'I', {"INTEGER", "longint"}}, {'B', {"BYTE", "byte"}}, {'W', {"WORD", "word"}},
      {'R', {"REAL", "extended"}},   {'L', {"BOOLEAN", "boolean"}}, {'S', {"STRING", "shortstring"}}};
  for (const Out& o : outs) {
    ours << o.var << " : " << types.at(o.store).first << ";\n";
    theirs << o.var << ": " << types.at(o.store).second << ";\n";
  }
  const char* init = "I1 := -17; I2 := 1000003; I3 := -2147483647; B1 := 200; B2 := 0; W1 := 60000; W2 := 7;"
                     " R1 := 0.1; R2 := -2.5; D1 := 1000000.0 / 3; G1 := 0.75; L1 := TRUE; L2 := FALSE;"
                     " S1 := 'hello'; S2 := 'hellO world';\n";
  // RF returns its argument unchanged, so the call only changes how the operand is classed in
  // mode.
  ours << "FUNCTION RF(X : REAL) : REAL; BEGIN RESULT := X; END;\nBEGIN\n" << init;
  // Free Pascal would fold the division at compile time in single precision.
  theirs << "begin\n" << std::regex_replace(init, std::regex("1000000.0 / 3"), "rdiv0(1000000, 3)");
  for (const Out& o : outs) {
    ours << o.var << " := " << o.ours << ";\n";
    std::string value = o.theirs;
    // A real going into an integer store passes through sat; an integer going into Byte or Word is
    // cut by a cast, e.g. 300 into Byte gives 44.
    if (o.kind == Node::Real && o.store != 'R') value = std::string("sat") + o.store + "(" + value + ")";
    else if (o.store == 'B' || o.store == 'W') value = std::string(o.store == 'B' ? "byte" : "word") + "(" + value + ")";
    theirs << o.var << " := " << value << "; ";
    if (o.store == 'R') theirs << "hex('" << o.var << "', " << o.var << ");\n";
    else if (o.store == 'L') theirs << "if " << o.var << " then writeln('" << o.var << "=TRUE') else writeln('" << o.var << "=FALSE');\n";
    else if (o.store == 'S') theirs << "writeln('" << o.var << "=\"', " << o.var << ", '\"');\n";
    else theirs << "writeln('" << o.var << "=', " << o.var << ");\n";
  }
  std::string ourOut;
  std::vector<std::string> theirLines;
  RunBoth(ours, theirs, ourOut, theirLines);
  if (::testing::Test::HasFatalFailure()) return;

  size_t compared = 0;
  // Taken by value because a Real line is rewritten below.
  for (std::string line : theirLines) {
    size_t eq = line.find('=');
    ASSERT_NE(eq, std::string::npos) << line;
    // The index sits between the leading Z and the '=': "Z12=5" gives 12.
    size_t index = std::stoul(line.substr(1, eq - 1));
    ASSERT_LT(index, outs.size());
    if (outs[index].store == 'R') {  // ten bytes of an extended, in hex
      uint8_t bytes[16] = {};
      // The ten hex bytes are rebuilt into a long double, assuming the x87 extended layout; the
      // rest of the buffer stays zero for memcpy, and the value is then reformatted the way qrun
      // prints a Real.
      for (int k = 0; k < 10; ++k) bytes[k] = static_cast<uint8_t>(std::stoul(line.substr(eq + 1 + 2 * k, 2), nullptr, 16));
      long double v;
      std::memcpy(&v, bytes, sizeof v);
      line = line.substr(0, eq + 1) + RealText(v);
    }
    EXPECT_NE(("\n" + ourOut).find("\n" + line + "\n"), std::string::npos)
        << "ours lacks " << line << " for " << outs[index].ours;
    ++compared;
  }
  // Every output variable must have been printed and found.
  EXPECT_EQ(compared, outs.size());
}

}  // namespace
