// A left operand that waits while a bracketed right one is computed: an
// element of every array type, indexed by a constant, a variable and an
// expression, in global, local, VAR-parameter, record-field and object
// arrays, in an assignment, as an argument in a register or on the stack,
// and in a loop; an object's own variables. The table is one program; each
// value is worked out here.
#include <gtest/gtest.h>

#include "compiler/tests/support/shell_output.h"
#include "platform/tests/support/locales.h"
#include "platform/tests/support/temp_dir.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

std::string RealText(long double v) {  // as qrun prints a Real
  char b[64];
  std::snprintf(b, sizeof b, "%.10Lg", v);
  return b;
}

struct ElementType {
  const char* name;
  bool real;
};
const ElementType kTypes[] = {{"INTEGER", false}, {"BYTE", false}, {"WORD", false},
                              {"SINGLE", true},   {"DOUBLE", true}, {"REAL", true}};

// $A and $B stand for the two arrays, A = 3, 5, 8, 12 and B = 2, 7, 4, 9;
// I = 2, J = 1. Every left operand is 5.
const char* const kLefts[] = {"$A[2]", "$A[I]", "$A[J + 1]", "$A[(I * 2) - J - 1]"};
struct Right {
  const char* text;
  bool real;  // the bracket's kind, whatever the elements'
  long double value;
};
// Of the arrays' kind (real = false stands for it), or of the other.
std::vector<Right> RightsFor(const ElementType& t) {
  return {{"($A[J] - 1)", t.real, 2}, {"($B[I])", t.real, 7}, {"($A[J + 2] * 0.5)", true, 4},
          {"(I * 2)", false, 4}, {"($A[J] * 0.5)", true, 1.5}, {"($B[I] + $A[I])", t.real, 12}};
}
const char* const kOps[] = {"+", "-", "*", "/", "AND", "XOR"};

// The dialect's rule for a bracketed right operand: an integer and a real
// meet in integer mode, the real side rounded to nearest.
long double Expected(const ElementType& t, const Right& r, const std::string& op) {
  const bool integer = !t.real || !r.real;
  if (!integer) {
    const long double l = 5, v = r.value;
    return op == "+" ? l + v : op == "-" ? l - v : op == "*" ? l * v : l / v;
  }
  const int32_t l = 5, v = static_cast<int32_t>(std::nearbyint(r.value));
  if (op == "+") return l + v;
  if (op == "-") return l - v;
  if (op == "*") return l * v;
  if (op == "/") return l / v;
  if (op == "AND") return l & v;
  return l ^ v;
}

struct Line {
  std::string statement, expected;
};

TEST(LeftOperandBeforeBracket, EveryElementTypeIndexPlaceAndUseReadsItsOwnElement) {
  ScopedLocale locale{"C"};
  std::string types, globals, routines, instances, body;
  std::vector<std::string> expected;
  int n = 0;
  for (const ElementType& t : kTypes) {
    const std::string ty = t.name, kind = t.real ? "R" : "I";
    const std::string arr = "TA" + ty;
    types += arr + " = ARRAY[1..4] OF " + ty + "; TR" + ty + " = RECORD PAD : BYTE; A : ARRAY[1..4] OF " + ty +
             "; B : ARRAY[1..4] OF " + ty + "; END; ";
    globals += "A" + ty + ", B" + ty + " : " + arr + "; RC" + ty + " : TR" + ty + "; ";
    // One statement per shape; each place's routine runs those of its arrays.
    std::string inGlobal, inVar, inLocal, inRecord, inObject;
    const std::string init = "$A[1] := 3; $A[2] := 5; $A[3] := 8; $A[4] := 12; $B[1] := 2; $B[2] := 7; $B[3] := 4;"
                             " $B[4] := 9;\n";
    for (const char* left : kLefts)
      for (const Right& r : RightsFor(t))
        for (const char* op : kOps) {
          const bool bitwise = std::string(op) == "AND" || std::string(op) == "XOR";
          if (bitwise && (t.real || r.real)) continue;  // an integer's operators
          const std::string e = std::string(left) + " " + op + " " + r.text;
          const long double v = Expected(t, r, op);
          const bool realValue = t.real && r.real;
          const std::string value = realValue ? RealText(v) : std::to_string(static_cast<int64_t>(v));
          // In an assignment, in each kind of place.
          struct Place { std::string* code; const char* prefix; };
          for (const Place& p : {Place{&inGlobal, "G"}, Place{&inVar, "V"}, Place{&inLocal, "L"},
                                 Place{&inRecord, "F"}, Place{&inObject, "O"}}) {
            const std::string x = std::string(p.prefix) + std::to_string(n);
            globals += x + " : " + (realValue ? "REAL" : "INTEGER") + "; ";
            *p.code += x + " := " + e + ";\n";
            expected.push_back(x + "=" + value);
          }
          // As an argument in a register and on the stack, and in a loop.
          const std::string a = "P" + std::to_string(n), s = "S" + std::to_string(n), k = "K" + std::to_string(n);
          globals += a + ", " + s + ", " + k + " : " + (realValue ? "REAL" : "INTEGER") + "; ";
          const std::string f = realValue ? "R" : "I";
          inGlobal += a + " := ID" + f + "(" + e + ");\n" + s + " := SUM" + f + "(1, 10, 100, " + e + ");\n";
          inGlobal += k + " := 0; FOR N := 1 TO 3 DO " + k + " := " + k + " + (" + e + ");\n";
          expected.push_back(a + "=" + value);
          expected.push_back(s + "=" + (realValue ? RealText(v + 111) : std::to_string(static_cast<int64_t>(v) + 111)));
          expected.push_back(k + "=" + (realValue ? RealText(3 * v) : std::to_string(3 * static_cast<int64_t>(v))));
          ++n;
        }
    auto with = [&](const std::string& code, const std::string& a, const std::string& b) {
      return ReplaceAll(ReplaceAll(code, "$A", a), "$B", b);
    };
    routines += "PROCEDURE GP" + ty + "; BEGIN\n" + with(init + inGlobal, "A" + ty, "B" + ty) + "END;\n";
    routines += "PROCEDURE VP" + ty + "(VAR VA, VB : " + arr + "); BEGIN\n" + with(init + inVar, "VA", "VB") +
                "END;\n";
    routines += "PROCEDURE LP" + ty + "; VAR LA, LB : " + arr + "; BEGIN\n" + with(init + inLocal, "LA", "LB") +
                "END;\n";
    routines += "PROCEDURE FP" + ty + "; BEGIN\n" + with(init + inRecord, "RC" + ty + ".A", "RC" + ty + ".B") +
                "END;\n";
    routines += "SOBJECT OP" + ty + "; VAR OA, OB : " + arr + "; BEGIN\n" + with(init + inObject, "OA", "OB") +
                "END;\n";
    instances += "OI" + ty + " : OP" + ty + "; ";
    body += "GP" + ty + "; VP" + ty + "(A" + ty + ", B" + ty + "); LP" + ty + "; FP" + ty + "; OI" + ty + ";\n";
  }
  // An object's own variables, each side of the bracket.
  routines += "SOBJECT OBJ(N : INTEGER); VAR TOTAL, T2 : INTEGER;\nBEGIN\n"
              "  IF N = 0 THEN BEGIN TOTAL := 5; T2 := 1; END;\n"
              "  IF N = 1 THEN BEGIN U1 := TOTAL + (T2); U2 := TOTAL - (T2 + 0); U3 := TOTAL * (T2 + 1);"
              " U4 := T2 + (TOTAL - 2); U5 := TOTAL AND (T2 + 4); END;\nEND;\n";
  instances += "OX : OBJ; ";
  globals += "U1, U2, U3, U4, U5 : INTEGER; ";
  body += "OX(0); OX(1);\n";
  for (const char* e : {"U1=6", "U2=4", "U3=10", "U4=4", "U5=5"}) expected.push_back(e);
  // The shapes as they were met, a running sum among them.
  globals += "SA, SB : ARRAY[1..2] OF SINGLE; DA : ARRAY[1..2] OF DOUBLE; IA : ARRAY[1..2] OF INTEGER;"
             " RA : ARRAY[1..2] OF REAL; T1 : SINGLE; T2, T3 : INTEGER; T4, T5, T6 : REAL; T7 : INTEGER; ";
  routines += "FUNCTION DIFF(VAR V : TAINTEGER; K : INTEGER) : INTEGER; BEGIN RESULT := V[K] - (V[K + 1]); END;\n";
  body += "J := 1; I := 2; SA[1] := 1; SA[2] := 2; DA[1] := 1; DA[2] := 2; IA[1] := 1; IA[2] := 2; RA[1] := 1;"
          " RA[2] := 2; SB[1] := 1; SB[2] := 2;\n"
          "T1 := SA[J] + (SA[I] * 0.5); T2 := IA[J] + (IA[I] * 2); T3 := IA[I] * (IA[J]);"
          " T4 := DA[J] - (RA[I] - 1); T5 := IA[I] * (RA[J] * 2.0);\n"
          "T6 := 0; FOR N := 1 TO 4 DO BEGIN SB[J] := SB[J] + (SB[I] * 0.5); T6 := T6 + SB[J]; END;\n"
          "AINTEGER[1] := 10; AINTEGER[2] := 4; T7 := DIFF(AINTEGER, 1);\n";
  for (const char* e : {"T1=2", "T2=5", "T3=2", "T4=0", "T5=4", "T6=14", "T7=6"}) expected.push_back(e);
  const std::string source =
      "PROGRAM P;\nTYPE " + types + "\nVAR I, J, N : INTEGER; " + globals +
      "\nFUNCTION IDI(X : INTEGER) : INTEGER; BEGIN RESULT := X; END;\n"
      "FUNCTION IDR(X : REAL) : REAL; BEGIN RESULT := X; END;\n"
      "FUNCTION SUMI(W, X, Y, Z : INTEGER) : INTEGER; BEGIN RESULT := W + X + Y + Z; END;\n"
      "FUNCTION SUMR(W, X, Y : INTEGER; Z : REAL) : REAL; BEGIN RESULT := W + X + Y + Z; END;\n" +
      routines + "VAR " + instances + "\nBEGIN I := 2; J := 1;\n" + body + "END.\n";

  TempDir tmp;
  std::ofstream(tmp / "P.pas") << source;
  int status = 0;
  const std::string compiled = ShellOutput(std::string(KOV_BINARY_DIR) + "/bin/qpc '" + (tmp / "P.pas") + "'", &status);
  ASSERT_EQ(status, 0) << compiled;
  const std::string out = ShellOutput(std::string(KOV_BINARY_DIR) + "/bin/qrun '" + (tmp / "P.QPU") + "'", &status);
  ASSERT_EQ(status, 0) << out.substr(0, 2000);
  int wrong = 0;
  for (const std::string& line : expected) {
    if (("\n" + out).find("\n" + line + "\n") != std::string::npos) continue;
    if (++wrong <= 40) ADD_FAILURE() << "missing " << line;
  }
  EXPECT_EQ(wrong, 0) << "of " << expected.size();
}

}  // namespace
