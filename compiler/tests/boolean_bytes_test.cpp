// A Boolean is one byte, and a variable may hold any byte (a typecast or a
// MOVE puts it there). Its operators act on that byte wherever the operand
// lies: "=" tells whether the low bits agree (0 or 1), "<>" is the bytes'
// XOR, AND, OR and XOR work bit by bit, NOT flips the low bit, "<" and the
// other orderings compare the bytes unsigned, and a condition holds only
// for the byte 1. The table is one program: every operand shape on each
// side, every operator, the bytes 0, 1, 2, 3, 254 and 255; each value and
// each IF is worked out here.
#include <gtest/gtest.h>

#include "compiler/tests/support/shell_output.h"
#include "platform/tests/support/locales.h"
#include "platform/tests/support/temp_dir.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

const int kBytes[] = {0, 1, 2, 3, 254, 255};

// Where a Boolean operand lies, and the variable that holds its byte; $ is
// 1 on the left, 2 on the right. A bit of an Integer is the byte's low bit.
struct Shape {
  const char* text;
  const char* place;
  bool bit = false;
  int Value(int byte) const { return bit ? byte & 1 : byte; }
};
const Shape kShapes[] = {{"G$", "G$"},       {"L$", "L$"},     {"V$", "V$"},   {"BA[$]", "BA[$]"},
                         {"BA[I$]", "BA[$]"}, {"R.F$", "R.F$"}, {"(G$)", "G$"}, {"GB($)", "G$"},
                         {"W$.0", "W$", true}};

struct Op {
  const char* text;
  std::function<int(int, int)> value;
};
const Op kOps[] = {
    {"=", [](int a, int b) { return ((a ^ b) & 1) ? 0 : 1; }},
    {"<>", [](int a, int b) { return a ^ b; }},
    {"AND", [](int a, int b) { return a & b; }},
    {"OR", [](int a, int b) { return a | b; }},
    {"XOR", [](int a, int b) { return a ^ b; }},
    {"<", [](int a, int b) { return int(a < b); }},
    {"<=", [](int a, int b) { return int(a <= b); }},
    {">", [](int a, int b) { return int(a > b); }},
    {">=", [](int a, int b) { return int(a >= b); }},
};

// AND and OR of a Boolean "<>" with a comparison, which a condition may
// compute as jumps: the byte of the "<>" takes part, not its truth. K is 0
// or 1 with the left byte's parity.
struct Chain {
  const char* text;
  std::function<int(int, int, int)> value;
};
const Chain kChains[] = {
    {"(G1 <> G2) OR (K = 1)", [](int a, int b, int k) { return (a ^ b) | k; }},
    {"(K = 1) OR (G1 <> G2)", [](int a, int b, int k) { return k | (a ^ b); }},
    {"(G1 <> G2) AND (K = 1)", [](int a, int b, int k) { return (a ^ b) & k; }},
    {"(K = 1) AND (BA[1] <> BA[2])", [](int a, int b, int k) { return k & (a ^ b); }},
    {"(G1 <> G2) AND (K = 1) OR (K = 0)", [](int a, int b, int k) { return ((a ^ b) & k) | (k ^ 1); }},
    {"(GB(1) <> GB(2)) = TRUE", [](int a, int b, int) { return ((a ^ b ^ 1) & 1) ? 0 : 1; }},
    {"(G1 <> FALSE) OR (K = 1)", [](int a, int, int k) { return a | k; }},
    {"(G1 <> TRUE) AND (K = 1)", [](int a, int, int k) { return (a ^ 1) & k; }},
    {"(G1 = G2) OR (K = 2)", [](int a, int b, int) { return ((a ^ b) & 1) ? 0 : 1; }},
    {"(R.F1 <> R.F2) OR (K = 1)", [](int a, int b, int k) { return (a ^ b) | k; }},
    {"(K = 1) AND (RA[I1].F1 <> RA[2].F2)", [](int a, int b, int k) { return k & (a ^ b); }},
    // A comparison then a Boolean variable that ends the condition: the
    // IF tests the variable's byte on each way the comparison went.
    {"(K = 1) OR L2", [](int, int b, int k) { return k | b; }},
    {"(K = 0) OR G2", [](int, int b, int k) { return (k ^ 1) | b; }},
    {"(K = 1) AND L2", [](int, int b, int k) { return k & b; }},
    {"(K = 0) AND G2", [](int, int b, int k) { return (k ^ 1) & b; }},
    {"(K = 1) OR NOT(L2)", [](int, int b, int k) { return k | (b ^ 1); }},
    {"(K = 0) AND NOT(G2)", [](int, int b, int k) { return (k ^ 1) & (b ^ 1); }},
    {"(G1 = G2) OR L2", [](int a, int b, int) { return (((a ^ b) & 1) ? 0 : 1) | b; }},
    {"(K = 1) AND (I1 < 2) OR L2", [](int, int b, int k) { return k | b; }},
    {"(K = 1) OR V2", [](int, int b, int k) { return k | b; }},
};

std::string Hex2(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

TEST(BooleanBytes, EveryOperatorAndConditionActsOnTheByteWhereverTheOperandLies) {
  ScopedLocale locale{"C"};
  std::string globals, body, alone;
  std::vector<std::string> names;               // in the order of the cases
  std::map<std::string, std::string> expected;  // variable, the text it must hold
  std::map<std::string, std::string> what;      // variable, the expression it records
  int n = 0;
  auto record = [&](const std::string& expr, const std::function<int(int, int, int)>& value) {
    const std::string s = "S" + std::to_string(++n);
    globals += s + " : STRING; ";
    names.push_back(s);
    what[s] = expr;
    body += "    X := " + expr + "; T := 'F'; IF " + expr + " THEN T := 'T'; " + s + " := " + s +
            " + INTTOHEX(BYTE(X), 2) + T;\n";
    std::string want;
    for (int a : kBytes)
      for (int b : kBytes) {
        const int v = value(a, b, a & 1);
        want += Hex2(v) + (v == 1 ? "T" : "F");
      }
    expected[s] = want;
  };
  for (const Op& op : kOps)
    for (const Shape& l : kShapes)
      for (const Shape& r : kShapes)
        record(ReplaceAll(l.text, "$", "1") + " " + op.text + " " + ReplaceAll(r.text, "$", "2"),
               [&op, &l, &r](int a, int b, int) { return op.value(l.Value(a), r.Value(b)); });
  for (const Chain& c : kChains) record(c.text, c.value);
  // One operand alone: NOT, a store, each condition, a bit, FIXBIT and a
  // value argument each take its byte (the right byte plays no part).
  for (const Shape& shape : kShapes) {
    const std::string e = ReplaceAll(shape.text, "$", "1"), place = ReplaceAll(shape.place, "$", "1");
    const std::string s = "U" + std::to_string(++n);
    globals += s + " : STRING; ";
    names.push_back(s);
    what[s] = e + " alone";
    // The loops end by a byte 0 or 1 put where the operand lies; G0 keeps the byte.
    alone += "    X := NOT(" + e + "); Y := " + e + "; Z := ID(" + e + "); W := 0; IF NOT(" + e +
             ") THEN W := W + 1; IF " + e + " THEN W := W + 2;\n" +
             "    C := 0; WHILE " + e + " DO BEGIN C := C + 1; MOVE(F0, " + place + ", 1); END; MOVE(G0, " + place +
            ", 1);\n" +
            "    D := 0; REPEAT D := D + 1; IF D = 3 THEN MOVE(T1, " + place + ", 1); UNTIL " + e + "; MOVE(G0, " +
            place + ", 1);\n" +
            "    J := 0; J.4 := " + e + "; FIXBIT(J, 1, " + e + ");\n" +
            "    " + s + " := " + s + " + INTTOHEX(BYTE(X), 2) + INTTOHEX(BYTE(Y), 2) + INTTOHEX(BYTE(Z), 2) +"
            " INTTOSTR(W) + INTTOSTR(C) + INTTOSTR(D) + INTTOHEX(J, 2);\n";
    std::string want;
    for (int byte : kBytes) {
      const int a = shape.Value(byte);
      const bool t = a == 1;
      want += Hex2(a ^ 1) + Hex2(a) + Hex2(a) + std::to_string((a == 0 ? 1 : 0) + (t ? 2 : 0)) +
              std::to_string(t ? 1 : 0) + std::to_string(t ? 1 : 3) + Hex2(t ? 0x12 : 0);
    }
    expected[s] = want;
  }
  const std::string source =
      "PROGRAM P;\nTYPE TR = RECORD F1, F2 : BOOLEAN; END;\n"
      "VAR F0, T1, G0, G1, G2 : BOOLEAN; BA : ARRAY[1..2] OF BOOLEAN; R : TR; RA : ARRAY[1..2] OF TR;\n"
      "  I1, I2, K, P, Q, W1, W2 : INTEGER;\n"
      "  VALS : ARRAY[0..5] OF INTEGER;\n  " + globals + "\n"
      "FUNCTION GB(N : INTEGER) : BOOLEAN; BEGIN IF N = 1 THEN RESULT := G1 ELSE RESULT := G2; END;\n"
      "FUNCTION ID(B : BOOLEAN) : BOOLEAN; BEGIN RESULT := B; END;\n"
      "PROCEDURE RUN(VAR V1, V2 : BOOLEAN);\n"
      "VAR L1, L2, X, Y, Z : BOOLEAN; T : STRING; W, C, D, J : INTEGER;\n"
      "BEGIN\n"
      "  FOR P := 0 TO 5 DO FOR Q := 0 TO 5 DO BEGIN\n"
      "    BYTE(G0) := VALS[P]; MOVE(G0, G1, 1); BYTE(G2) := VALS[Q]; K := VALS[P] AND 1;\n"
      "    MOVE(G1, L1, 1); MOVE(G2, L2, 1); MOVE(G1, V1, 1); MOVE(G2, V2, 1);\n"
      "    MOVE(G1, BA[1], 1); MOVE(G2, BA[2], 1); MOVE(G1, R.F1, 1); MOVE(G2, R.F2, 1);\n"
      "    MOVE(G1, RA[1].F1, 1); MOVE(G2, RA[2].F2, 1); W1 := VALS[P]; W2 := VALS[Q];\n" +
      body + "    IF Q = 0 THEN BEGIN\n" + alone + "    END;\n"
      "  END;\nEND;\n"
      "VAR VA, VB : BOOLEAN;\n"
      "BEGIN F0 := FALSE; T1 := TRUE; I1 := 1; I2 := 2; VALS[0] := 0; VALS[1] := 1; VALS[2] := 2; VALS[3] := 3; VALS[4] := 254;"
      " VALS[5] := 255; RUN(VA, VB); END.\n";
  TempDir tmp;
  const std::string dir = tmp.path();
  std::ofstream(dir + "/P.pas", std::ios::binary) << source;
  int status = 0;
  const std::string compiled = ShellOutput(std::string(KOV_BINARY_DIR) + "/bin/qpc '" + dir + "/P.pas'", &status);
  ASSERT_EQ(status, 0) << compiled;
  const std::string out = ShellOutput(std::string(KOV_BINARY_DIR) + "/bin/qrun '" + dir + "/P.QPU'", &status);
  ASSERT_EQ(status, 0) << out;
  // Each case's 36 pairs of bytes, left byte first: the stored byte (two
  // hexadecimal digits) and whether the IF was taken.
  int wrong = 0;
  std::string report, all;
  for (const std::string& name : names) {
    const std::string& want = expected[name];
    const std::string line = "\n" + name + "=\"" + want + "\"\n";
    if (("\n" + out).find(line) != std::string::npos) continue;
    all += "  " + what[name] + "\n";
    if (++wrong <= 10) {
      const size_t at = ("\n" + out).find("\n" + name + "=");
      const std::string got = at == std::string::npos ? "(missing)" : out.substr(at, out.find('\n', at) - at);
      report += "  " + what[name] + "\n    want " + want + "\n    got  " + got + "\n";
    }
  }
  EXPECT_EQ(wrong, 0) << wrong << " of " << names.size() << " cases disagree:\n" << all << "The first ones:\n"
                      << report;
}

}  // namespace
