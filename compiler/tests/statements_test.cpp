// Statements in-process: the first error of each malformed statement with its
// place, and the jump shapes the statements compile to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "compiler/parser/scriptcompiler.h"
#include "compiler/tests/support/error_table.h"

namespace {

TEST(Statements, FirstErrorWithTextLineAndColumn) {
  // Declarations on lines 1 and 2; each case starts on line 3.
  const std::string head = "PROGRAM P;\nVAR I, J : INTEGER; S : STRING; R : REAL; L : BOOLEAN;\n";
  const FirstErrorCase cases[] = {
      // blocks and terminators
      {"BEGIN\n  I := 1\nEND.", "; Manquant", 5, 4},
      {"BEGIN\n  I := 1;\n  J := 2\n  I := 3;\nEND.", "; Manquant", 6, 4},
      {"BEGIN\n  I := 1;\n  ELSE J := 2;\nEND.", "End Manquant", 5, 7},
      {"BEGIN\n  IF L THEN I := 1;\n  ELSE I := 2;\nEND.", "End Manquant", 5, 7},
      {"BEGIN\n  I := 1;\n", "End Manquant", 5, 1},
      {"END.", "Begin Manquant", 3, 4},
      {"PROCEDURE Q;\n  I := 1;\nEND;\nBEGIN END.", "Begin Manquant", 4, 4},
      {"BEGIN\n  IF L THEN ;\nEND.", "Erreur de Syntaxe", 4, 14},
      {"BEGIN\n  WHILE L DO UNTIL;\nEND.", "Erreur de Syntaxe", 4, 19},
      // conditions
      {"BEGIN\n  IF L I := 2;\nEND.", "Then Manquant", 4, 9},
      {"BEGIN\n  WHILE I DO I := 1;\nEND.", "Expression non Bool\xE9" "enne", 4, 13},
      {"BEGIN\n  REPEAT I := I + 1; UNTIL I + 1;\nEND.", "Expression non Bool\xE9" "enne", 4, 34},
      {"BEGIN\n  REPEAT I := I + 1; END;\nEND.", "Until Manquant", 4, 25},
      {"BEGIN\n  REPEAT I := I + 1 UNTIL L;\nEND.", "; Manquant", 4, 26},
      // CASE
      {"BEGIN\n  CASE R OF 1 : I := 1; END;\nEND.", "Expression Non Enti\xE8re", 4, 12},
      {"BEGIN\n  CASE I OF 1.5 : J := 1; END;\nEND.", "Expression Non Enti\xE8re", 4, 18},
      {"BEGIN\n  CASE I OF 'a' : J := 1; END;\nEND.", "Expression Non Enti\xE8re", 4, 18},
      {"BEGIN\n  CASE I 1 : J := 1; END;\nEND.", "Of manquant", 4, 11},
      {"BEGIN\n  CASE I OF 1 J := 1; END;\nEND.", ":= Manquant", 4, 16},
      {"BEGIN\n  CASE I OF 1, 2 : J := 1; END;\nEND.", ":= Manquant", 4, 15},
      {"BEGIN\n  CASE I OF 1..2 : J := 1; END;\nEND.", ":= Manquant", 4, 15},
      {"BEGIN\n  CASE I OF 1 : J := 1 END;\nEND.", "; Manquant", 4, 27},
      {"BEGIN\n  CASE I OF 1 : J := 1; ELSE J := 2; J := 3; END;\nEND.", "End Manquant", 4, 39},
      // FOR
      {"BEGIN\n  FOR R := 1 TO 3 DO J := 1;\nEND.", "Expression Non Enti\xE8re", 4, 8},
      {"BEGIN\n  FOR I := 1.5 TO 3 DO J := 1;\nEND.", "Expression Non Enti\xE8re", 4, 18},
      {"BEGIN\n  FOR I := 1 TO R DO J := 1;\nEND.", "Expression Non Enti\xE8re", 4, 21},
      {"BEGIN\n  FOR I := 1 TO 3 J := 1;\nEND.", "Do Manquant", 4, 20},
      {"BEGIN\n  FOR I = 1 TO 3 DO J := 1;\nEND.", ":= Manquant", 4, 10},
      // expressions
      {"BEGIN\n  I := R AND 3;\nEND.", "Erreur de Syntaxe", 4, 15},
      {"BEGIN\n  I := (R + 1) OR 3;\nEND.", "Erreur de Syntaxe", 4, 20},
      {"BEGIN\n  R := R + SIZEOF(I);\nEND.", "Calcul Impossible en mode reel", 4, 18},
      {"BEGIN\n  I := 1 + ;\nEND.", "Identificateur Manquant", 4, 13},
      {"BEGIN\n  I := (1 + 2;\nEND.", ") Manquante", 4, 15},
      {"BEGIN\n  L := L + L;\nEND.", "Erreur de Syntaxe", 4, 14},
      {"BEGIN\n  L := 1 < 2 + 3;\nEND.", "; Manquant", 4, 15},
      // conditions and brackets read ahead report their errors where they stand
      {"BEGIN\n  IF (I = 1) AND (J = ) THEN I := 1;\nEND.", "Identificateur Manquant", 4, 24},
      {"BEGIN\n  IF (I = 1) AND (J = 2 THEN I := 1;\nEND.", ") Manquante", 4, 29},
      {"BEGIN\n  IF (I = 1) OR (J = 'ab THEN I := 1;\nEND.", "Caract\xE8re Erron\xE9", 4, 22},
      {"BEGIN\n  WHILE (R < 1.0) AND (I < ) DO I := 1;\nEND.", "Identificateur Manquant", 4, 29},
      {"BEGIN\n  R := R + (R * ;\nEND.", "Identificateur Manquant", 4, 18},
      // INLINE
      {"BEGIN\n  INLINE $90;\nEND.", "( Manquante", 4, 13},
      {"BEGIN\n  INLINE($90, I);\nEND.", "Constante Enti\xE8re Manquante", 4, 16},
      {"BEGIN\n  INLINE($90 $C3);\nEND.", ") Manquante", 4, 17},
      // ASM: the assembler's text at the failing line
      {"BEGIN\n  ASM\n    NOP\n    FROB EAX\n  END;\nEND.", "", 6, 1},
      {"BEGIN\n  ASM\n    NOP\n", "End Manquant", 6, 1},
  };
  ExpectFirstErrors(head, cases);
}

TEST(Statements, ConstantIndexOutsideTheBoundsIsRefusedAtTheIndex) {
  const std::string head =
      "PROGRAM P;\nTYPE T = RECORD F : ARRAY[1..2] OF BYTE; END;\nCONST K = 9;\n"
      "VAR A : ARRAY[2..4] OF INTEGER; R : T; I : INTEGER;\n";
  const FirstErrorCase cases[] = {
      {"BEGIN\n  A[1] := 0;\nEND.", "Indice hors limites", 6, 6},
      {"BEGIN\n  I := A[5];\nEND.", "Indice hors limites", 6, 11},
      {"BEGIN\n  A[K] := 0;\nEND.", "Indice hors limites", 6, 6},
      {"BEGIN\n  A[-1] := 0;\nEND.", "Indice hors limites", 6, 7},
      {"BEGIN\n  R.F[3] := 0;\nEND.", "Indice hors limites", 6, 8},
      {"BEGIN\n  I := R.F[0] + 1;\nEND.", "Indice hors limites", 6, 13},
  };
  ExpectFirstErrors(head, cases);
  CompileOutput out;
  CompileScriptText(head + "BEGIN A[2] := 0; A[4] := A[3 + 2 - 1]; R.F[2] := 1; I := R.F[1]; END.", {}, out);
  EXPECT_TRUE(out.ok()) << out.errors.Text();
}

// The integer helpers that may stand between two operands.
void IntegerHelpers(const RegisterHelper& cb) {
  for (const char* name : {"MOD", "SHL", "SHR", "ANDINT", "ORINT", "XORINT"}) cb(name, 12, nullptr, stInteger, 0);
}

// The main block's code between its prologue (PUSH EBP; MOV EBP,ESP;
// ADD ESP,frame) and its LEAVE; RET. -1 stands for a byte the loader patches
// (a variable's address or a routine's cell).
std::vector<uint8_t> MainBody(const std::string& statements) {
  CompileOutput out;
  CompileScriptText("PROGRAM P; VAR I, J : INTEGER; B : BYTE; R : REAL; L : BOOLEAN;\nBEGIN " + statements +
                        " END.",
                    BuiltinRegistrars{&IntegerHelpers}, out);
  EXPECT_TRUE(out.ok()) << out.errors.Text() << " in " << statements;
  const std::vector<uint8_t>& code = out.unit.code;
  if (!out.ok() || code.size() < 11 || out.unit.mainEntry != 0) return {};
  return std::vector<uint8_t>(code.begin() + 9, code.end() - 2);
}

bool Matches(const std::vector<uint8_t>& code, const std::vector<int>& pattern) {
  if (code.size() != pattern.size()) return false;
  for (size_t i = 0; i < code.size(); ++i)
    if (pattern[i] >= 0 && code[i] != pattern[i]) return false;
  return true;
}

std::string Hex(const std::vector<uint8_t>& code) {
  std::string s;
  char b[4];
  for (uint8_t c : code) {
    std::snprintf(b, sizeof b, "%02X ", c);
    s += b;
  }
  return s;
}

#define ABS -1, -1, -1, -1  // a variable's address as an instruction's operand
#define CELL 0xFF, 0x15, -1, -1, -1, -1  // CALL [cell of a routine]
TEST(Statements, ExpressionsKeepTheirShapes) {
  struct Case {
    const char* statement;
    std::vector<int> code;
  };
  const Case cases[] = {
      // The right operand stays where it is: a constant is an immediate, a
      // variable the instruction's memory operand.
      {"I := J + 5;", {0x8B, 0x05, ABS, 0x05, 5, 0, 0, 0, 0x89, 0x05, ABS}},
      {"I := J - I;", {0x8B, 0x05, ABS, 0x2B, 0x05, ABS, 0x89, 0x05, ABS}},
      {"I := J * I;", {0x8B, 0x05, ABS, 0x0F, 0xAF, 0x05, ABS, 0x89, 0x05, ABS}},
      // A Byte is widened before it takes part.
      {"I := J + B;", {0x8B, 0x05, ABS, 0x0F, 0xB6, 0x35, ABS, 0x01, 0xF0, 0x89, 0x05, ABS}},
      // A bracketed right operand that calls nothing is computed first; the
      // left one joins it where it lies.
      {"I := I + (J * 3);", {0x8B, 0x05, ABS, 0x69, 0xC0, 3, 0, 0, 0, 0x03, 0x05, ABS, 0x89, 0x05, ABS}},
      {"I := 5 - (J * 3);", {0x8B, 0x05, ABS, 0x69, 0xC0, 3, 0, 0, 0, 0xF7, 0xD8, 0x05, 5, 0, 0, 0, 0x89, 0x05, ABS}},
      {"L := I < J;", {0x8B, 0x05, ABS, 0x3B, 0x05, ABS, 0x0F, 0x9C, 0xC0, 0x88, 0x05, ABS}},
      // A Boolean right operand in BL, read where it lies.
      {"L := L AND L;", {0x0F, 0xB6, 0x05, ABS, 0x8A, 0x1D, ABS, 0x20, 0xD8, 0x88, 0x05, ABS}},
      // A comparison's value stored: the low bit tested in place, then SETNE.
      {"L := L = TRUE;", {0xF6, 0x05, ABS, 0x01, 0x0F, 0x95, 0xC0, 0x88, 0x05, ABS}},
      // Statements: the condition, CMP AL,1; JNE past; both jumps patched. A
      // constant is stored where it goes.
      {"IF L THEN I := 1 ELSE I := 2;",
       {0x0F, 0xB6, 0x05, ABS, 0x3C, 0x01, 0x0F, 0x85, 15, 0, 0, 0, 0xC7, 0x05, ABS, 1, 0, 0, 0, 0xE9, 10, 0, 0,
        0, 0xC7, 0x05, ABS, 2, 0, 0, 0}},
      {"REPEAT I := 0; UNTIL L;",
       {0xC7, 0x05, ABS, 0, 0, 0, 0, 0x0F, 0xB6, 0x05, ABS, 0x3C, 0x01, 0x0F, 0x85, 0xE7, 0xFF, 0xFF, 0xFF}},
      {"WHILE L DO I := 0;",
       {0x0F, 0xB6, 0x05, ABS, 0x3C, 0x01, 0x0F, 0x85, 15, 0, 0, 0, 0xC7, 0x05, ABS, 0, 0, 0, 0, 0xE9, 0xE2, 0xFF,
        0xFF, 0xFF}},
      // A comparison a condition tests is a jump on its flags, the left
      // operand compared where it lies.
      {"IF I < 5 THEN J := 0;", {0x83, 0x3D, ABS, 5, 0x0F, 0x8D, 10, 0, 0, 0, 0xC7, 0x05, ABS, 0, 0, 0, 0}},
      // V := V + c is one ADD where V lies.
      {"I := I + 1; J := J - 300;", {0x83, 0x05, ABS, 1, 0x81, 0x05, ABS, 0xD4, 0xFE, 0xFF, 0xFF}},
      // CASE: the selector on the stack, popped once at the end.
      {"CASE I OF 1 : J := 0; END;",
       {0x8B, 0x05, ABS, 0x50, 0xB8, 1, 0, 0, 0, 0x5B, 0x53, 0x39, 0xD8, 0x0F, 0x85, 15, 0, 0, 0, 0xC7, 0x05, ABS,
        0, 0, 0, 0, 0xE9, 0, 0, 0, 0, 0x5B}},
      // FOR to a constant: the limit is an immediate; the step opens the
      // loop and one branch closes it; the last step is taken after it,
      // unless the variable stands at the type's last value. The variable
      // is held in EBX while a body that leaves EBX alone runs.
      {"FOR I := 1 TO 5 DO J := I;",
       {0xC7, 0x05, ABS, 1, 0, 0, 0,                           // I := 1
        0x81, 0x3D, ABS, 5, 0, 0, 0, 0x0F, 0x8F, 63, 0, 0, 0,  // CMP [I],5; JG out
        0x8B, 0x1D, ABS, 0xE9, 3, 0, 0, 0, 0x83, 0xC3, 0x01,   // MOV EBX,[I]; JMP body; top: ADD EBX,1
        0x8B, 0xC3, 0x89, 0x05, ABS,                           // body: J := I
        0x81, 0xFB, 5, 0, 0, 0, 0x0F, 0x8C, 0xE9, 0xFF, 0xFF, 0xFF,  // CMP EBX,5; JL top
        0x89, 0x1D, ABS,                                             // MOV [I],EBX
        0x81, 0x3D, ABS, 0xFF, 0xFF, 0xFF, 0x7F, 0x0F, 0x84, 7, 0, 0, 0, 0x83, 0x05, ABS, 1}},  // last step
      // Any other limit waits on the stack for the whole loop, and in EDI
      // while the variable is held.
      {"FOR I := 1 TO J DO J := J;",
       {0xC7, 0x05, ABS, 1, 0, 0, 0, 0x8B, 0x05, ABS, 0x50,       // I := 1; PUSH J
        0x8B, 0x0D, ABS, 0x3B, 0x0C, 0x24, 0x0F, 0x8F, 0x42, 0, 0, 0,  // CMP [I],[ESP]; JG out
        0x8B, 0x1D, ABS, 0x8B, 0x3C, 0x24,  // MOV EBX,[I]; MOV EDI,[ESP]
        0xE9, 3, 0, 0, 0, 0x83, 0xC3, 0x01, 0x8B, 0x05, ABS, 0x89, 0x05, ABS,
        0x39, 0xFB, 0x0F, 0x8C, 0xE9, 0xFF, 0xFF, 0xFF,  // CMP EBX,EDI; JL top
        0x89, 0x1D, ABS, 0x81, 0x3D, ABS, 0xFF, 0xFF, 0xFF, 0x7F, 0x0F, 0x84, 7, 0, 0, 0, 0x83, 0x05, ABS, 1,
        0x83, 0xC4, 0x04}},  // out: the limit dropped
      // A body that uses EBX (a Boolean's right operand) leaves the variable
      // in memory.
      {"FOR I := 1 TO J DO L := L AND L;",
       {0xC7, 0x05, ABS, 1, 0, 0, 0, 0x8B, 0x05, ABS, 0x50, 0x8B, 0x0D, ABS, 0x3B, 0x0C, 0x24, 0x0F, 0x8F, 0x47, 0, 0, 0,
        0xE9, 7, 0, 0, 0, 0x83, 0x05, ABS, 1,  // JMP body; top: ADD dword [I],1
        0x0F, 0xB6, 0x05, ABS, 0x8A, 0x1D, ABS, 0x20, 0xD8, 0x88, 0x05, ABS,
        0x8B, 0x0D, ABS, 0x3B, 0x0C, 0x24, 0x0F, 0x8C, 0xD5, 0xFF, 0xFF, 0xFF,  // MOV ECX,[I]; CMP ECX,[ESP]; JL top
        0x81, 0x3D, ABS, 0xFF, 0xFF, 0xFF, 0x7F, 0x0F, 0x84, 7, 0, 0, 0, 0x83, 0x05, ABS, 1, 0x83, 0xC4, 0x04}},
      {"INLINE($90, $C3);", {0x90, 0xC3}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> code = MainBody(c.statement);
    EXPECT_TRUE(Matches(code, c.code)) << c.statement << "\n  got " << Hex(code);
  }
}


// Arithmetic runs in line, whatever bytes it takes: what it yields, faults
// included, is checked by running programs (IntegerOperatorsAtTheEdges,
// RealExpressions, RealFaultsStopTheirStatementAndChangeNoVariableOnlyRead,
// RealPatternsTheX87FaultsOnReadAsZero). Here: no helper but the Real check,
// an in-line IDIV for a division, an integer's plain right operand used
// where it lies (nothing popped), at most one status read a statement, and
// no WAIT after what cannot fault.
TEST(Statements, OperatorsRunInLine) {
  struct Case {
    const char* statement;
    bool real;     // may reach TESTVALIDEXTENDED and read the status once
    bool divides;  // holds IDIV r32
  };
  const Case cases[] = {
      {"I := J / I;", false, true},  {"I := J MOD 5;", false, true}, {"I := J MOD I;", false, true},
      {"I := J SHL B;", false, false}, {"I := J AND 255;", false, false}, {"I := J XORINT I;", false, false},
      {"R := R * 2;", true, false},  {"R := I + R;", true, false},   {"L := R >= I;", true, false},
  };
  for (const Case& c : cases) {
    CompileOutput out;
    CompileScriptText(std::string("PROGRAM P; VAR I, J : INTEGER; B : BYTE; R : REAL; L : BOOLEAN;\nBEGIN ") +
                          c.statement + " END.",
                      BuiltinRegistrars{&IntegerHelpers}, out);
    ASSERT_TRUE(out.ok()) << c.statement << ": " << out.errors.Text();
    for (const QpuRoutineFixup& f : out.unit.routineFixups)
      EXPECT_TRUE(c.real && f.name == "TESTVALIDEXTENDED") << c.statement << " calls " << f.name;
    const std::vector<uint8_t>& code = out.unit.code;
    int statusReads = 0, divisions = 0, pops = 0, waits = 0;
    for (size_t i = 0; i + 1 < code.size(); ++i) {
      statusReads += code[i] == 0xDF && code[i + 1] == 0xE0;           // FNSTSW AX
      divisions += code[i] == 0xF7 && (code[i + 1] & 0xF8) == 0xF8;    // IDIV r32
      pops += !c.real && (code[i] & 0xF8) == 0x58;                     // POP r32
      waits += code[i] == 0x9B;
    }
    EXPECT_LE(statusReads, c.real ? 1 : 0) << c.statement << "\n  got " << Hex(code);
    EXPECT_EQ(divisions > 0, c.divides) << c.statement << "\n  got " << Hex(code);
    EXPECT_EQ(pops, 0) << c.statement << "\n  got " << Hex(code);
    EXPECT_EQ(waits, 0) << c.statement << "\n  got " << Hex(code);
  }
}

// What the benchmarks' inner loops do calls no helper: a character is
// compared as a byte, a condition jumps on its flags, an Integer joins a real
// expression from memory, a division tests its divisor in line, a
// sub-expression waits on the x87 stack, a Real is copied by moves. Only
// TESTVALIDEXTENDED may stay, reached when a Real's pattern or a pending
// fault needs it; a statement reads the x87 status once at most.
TEST(Statements, InnerLoopStatementsCallNoHelper) {
  struct Case {
    const char* statements;
    bool realCode;  // checks a Real, may use the x87 and its fault test
    bool x87 = true;
  };
  const Case cases[] = {
      {"C := S[K]; IF ((C >= 'a') AND (C <= 'z')) OR ((C >= 'A') AND (C <= 'Z')) THEN W := W + 1;", false},
      {"IF (S[K] = 'o') OR (INWORD = FALSE) THEN N := N + 1;", false},
      {"X := (I - 0.5) * H;", true},
      {"SUM := SUM + (4.0 / (1.0 + (X * X)));", true},
      {"WHILE (K < 100) AND (((ZR * ZR) + (ZI * ZI)) < 4.0) DO K := K + 1;", true},
      {"D := D + (I * 0.5);", true},
      {"SG := SG / I;", true},
      {"ZR := T;", true, false},
  };
  for (const Case& c : cases) {
    CompileOutput out;
    CompileScriptText(std::string("PROGRAM P; VAR I, K, N, W : INTEGER; S : STRING; C : CHAR; INWORD : BOOLEAN;"
                                  " H, X, T, ZR, ZI, SUM : REAL; SG : SINGLE; D : DOUBLE;\nBEGIN ") +
                          c.statements + " END.",
                      {}, out);
    ASSERT_TRUE(out.ok()) << c.statements << ": " << out.errors.Text();
    for (const QpuRoutineFixup& f : out.unit.routineFixups)
      EXPECT_TRUE(c.realCode && f.name == "TESTVALIDEXTENDED") << c.statements << " calls " << f.name;
    const std::vector<uint8_t>& code = out.unit.code;
    int statusReads = 0;
    for (size_t i = 0; i + 2 < code.size(); ++i) {
      if (code[i] == 0xDF && code[i + 1] == 0xE0) ++statusReads;  // FNSTSW AX
      // SETcc AL, and CMP AL,1; JE +5: a condition computed as a byte
      EXPECT_FALSE(code[i] == 0x0F && (code[i + 1] & 0xF0) == 0x90 && code[i + 2] == 0xC0) << c.statements;
      EXPECT_FALSE(code[i] == 0x3C && code[i + 1] == 0x01 && code[i + 2] == 0x74) << c.statements;
      // FSTP tbyte [ESP]: a left operand spilled
      EXPECT_FALSE(code[i] == 0xDB && code[i + 1] == 0x3C && code[i + 2] == 0x24) << c.statements;
      // FLD or FSTP tbyte [abs]
      if (!c.x87) {
        EXPECT_FALSE(code[i] == 0xDB && (code[i + 1] == 0x2D || code[i + 1] == 0x3D)) << c.statements;
      }
    }
    EXPECT_LE(statusReads, c.realCode && c.x87 ? 1 : 0) << c.statements << "\n  got " << Hex(code);
  }
}

// ORD and LENGTH as the system library registers them.
void OrdAndLength(const RegisterRoutine& r) {
  static const uint8_t byValue[] = {1}, byReference[] = {0}, types[] = {stString};
  static const std::string_view names[] = {"S"};
  r("ORD", kKindFunction, nullptr, stByte, 1, byValue, types, names, 1);
  r("LENGTH", kKindFunction, nullptr, stInteger, 1, byReference, types, names, 1);
}

// A condition stored in a Boolean is computed as jumps, NOT of a Boolean
// variable and a Boolean variable join AND and OR in registers (or, after
// a comparison at the end of a condition, its jumps), ORD of one
// character takes its code where it was read, and an Integer plus such a
// built-in adds from memory: none calls a helper, copies a character into a
// String, keeps a value on the stack or makes a byte of each comparison.
TEST(Statements, StoredConditionsAndCharacterCodesStayInRegisters) {
  const char* cases[] = {
      "ISL := ((C >= 'a') AND (C <= 'z')) OR ((C >= 'A') AND (C <= 'Z'));",
      "ISL := (K > 3) AND ((C = 'x') OR (N < K));",
      "IF ISL AND NOT(INW) THEN W := W + 1;",
      "IF NOT(INW) OR ISL THEN W := W + 1;",
      "INW := ISL AND NOT(INW);",
      "N := N + ORD(S[K]);",
      "N := N - ORD(C);",
      "N := ORD(S[K + 1]) + 1;",
      "FOR K := 1 TO LENGTH(S) DO IF S[K] = 'o' THEN N := N + ORD(S[K]);",
      "IF (S[K] = 'o') OR ISL THEN N := N + 1;",
      "WHILE (K < N) AND NOT(INW) DO K := K + 1;",
      "REPEAT K := K + 1; UNTIL (K > N) OR INW;",
  };
  BuiltinRegistrars reg;
  reg.routines = &OrdAndLength;
  for (const char* statement : cases) {
    CompileOutput out;
    CompileScriptText(std::string("PROGRAM P; VAR K, N, W : INTEGER; S : STRING; C : CHAR; ISL, INW : BOOLEAN;\nBEGIN ") +
                          statement + " END.",
                      reg, out);
    ASSERT_TRUE(out.ok()) << statement << ": " << out.errors.Text();
    for (const QpuRoutineFixup& f : out.unit.routineFixups) ADD_FAILURE() << statement << " calls " << f.name;
    const std::vector<uint8_t>& code = out.unit.code;
    auto has = [&](std::initializer_list<uint8_t> bytes) {
      return std::search(code.begin(), code.end(), bytes.begin(), bytes.end()) != code.end();
    };
    EXPECT_FALSE(has({0x89, 0xC1, 0x58})) << statement << ": left operand on the stack\n  got " << Hex(code);
    EXPECT_FALSE(has({0x59, 0x01, 0xC8}) || has({0x59, 0x29})) << statement << ": left operand on the stack\n  got " << Hex(code);
    EXPECT_FALSE(has({0xC6, 0x85})) << statement << ": a character made a String\n  got " << Hex(code);
    for (size_t i = 0; i + 2 < code.size(); ++i)
      EXPECT_FALSE(code[i] == 0x0F && (code[i + 1] & 0xF0) == 0x90 && code[i + 2] == 0xC0)
          << statement << ": SETcc AL\n  got " << Hex(code);
  }
}

// A function whose last statement stores RESULT returns it from the
// register that was stored, and the store goes: nothing reads it once the
// frame is gone. Where a jump may land after the store (an IF without ELSE,
// a CASE, a loop), RESULT is stored and read again before LEAVE.
TEST(Statements, AFunctionReturnsTheResultItJustStored) {
  const struct {
    const char* routine;
    uint8_t before;  // the opcode before LEAVE: a load (0x8B, 0x8A), or 0: no move to or from the frame
  } cases[] = {
      {"FUNCTION F(A, B : INTEGER) : INTEGER; BEGIN RESULT := (A + B) - 3; END;", 0},
      {"FUNCTION F(A, B : INTEGER) : BOOLEAN; BEGIN RESULT := (A > B) OR (B = 0); END;", 0},
      {"FUNCTION F(A, B : INTEGER) : INTEGER; BEGIN RESULT := A; IF B > 0 THEN RESULT := B; END;", 0x8B},
      {"FUNCTION F(A, B : INTEGER) : INTEGER; BEGIN RESULT := A; IF B > 0 THEN BEGIN RESULT := B; END; END;", 0x8B},
      {"FUNCTION F(A, B : INTEGER) : INTEGER; BEGIN RESULT := 0; CASE A OF 1 : RESULT := B; END; END;", 0x8B},
      {"FUNCTION F(A, B : INTEGER) : INTEGER; BEGIN RESULT := 0; WHILE A > 0 DO RESULT := B; END;", 0x8B},
      {"FUNCTION F(A, B : INTEGER) : BOOLEAN; BEGIN RESULT := FALSE; IF A > B THEN RESULT := TRUE; END;", 0x8A},
  };
  for (const auto& c : cases) {
    CompileOutput out;
    CompileScriptText(std::string("PROGRAM P; VAR I : INTEGER;\n") + c.routine + "\nBEGIN END.", {}, out);
    ASSERT_TRUE(out.ok()) << c.routine << ": " << out.errors.Text();
    ASSERT_EQ(out.unit.routines.size(), 1u);
    const std::vector<uint8_t>& code = out.unit.code;
    const size_t end = out.unit.mainEntry;  // the routine's LEAVE; RET come just before the main block
    ASSERT_GE(end, 8u);
    ASSERT_EQ(code[end - 2], 0xC9) << c.routine << "\n  got " << Hex(code);
    const bool frameMove = code[end - 7] == 0x85 && (code[end - 8] & 0xFC) == 0x88;  // MOV r,[EBP+d] or back
    if (c.before) {
      EXPECT_EQ(code[end - 8], c.before) << c.routine << "\n  got " << Hex(code);
      EXPECT_TRUE(frameMove) << c.routine << "\n  got " << Hex(code);
    } else {
      EXPECT_FALSE(frameMove) << c.routine << "\n  got " << Hex(code);
    }
  }
}

// An Integer stored from EAX is still in EAX for the next statement: it is
// not read back, unless a jump lands between (the top of a loop, the end of
// an IF, a CASE's next label) or the store was of something else.
TEST(Statements, AnIntegerJustStoredIsNotReadBack) {
  const struct {
    const char* statements;
    int loads;  // MOV EAX,[I] of the global I
  } cases[] = {
      {"I := J * 3 + 1; J := I + 5;", 0},
      {"I := J * 3 + 1; J := J + (I / 7) - 3;", 0},
      {"I := J * 3 + 1; CASE I OF 1 : J := 0; END;", 0},
      {"I := J * 3 + 1; IF I > J THEN J := 0;", 0},
      {"I := J + 1; WHILE I < 10 DO J := I;", 1},
      {"I := J + 1; REPEAT J := I; I := J + 1; UNTIL J > 5;", 1},
      {"IF J > 0 THEN I := J + 1; J := I;", 1},
      {"IF J > 0 THEN I := J + 1 ELSE I := J - 1; J := I;", 1},
      {"CASE J OF 1 : I := J + 1; END; J := I;", 1},
      {"I := J + 1; B := I; J := I;", 1},
      {"B := J; J := I;", 1},
  };
  for (const auto& c : cases) {
    CompileOutput out;
    CompileScriptText(std::string("PROGRAM P; VAR I, J : INTEGER; B : BYTE;\nBEGIN ") + c.statements + " END.",
                      {}, out);
    ASSERT_TRUE(out.ok()) << c.statements << ": " << out.errors.Text();
    const std::vector<uint8_t>& code = out.unit.code;
    int loads = 0;
    for (const QpuVarFixup& f : out.unit.varFixups)
      loads += f.name == "I" && f.codeOffset >= 2 && code[f.codeOffset - 2] == 0x8B && code[f.codeOffset - 1] == 0x05;
    EXPECT_EQ(loads, c.loads) << c.statements << "\n  got " << Hex(code);
  }
}

// A FOR variable is held in EBX while a body runs that leaves EBX, and
// the variable's memory, to the loop: it is loaded once, stepped and
// compared in the register, read there by the body, and stored when the
// loop ends. Anything else in the body keeps it in memory.
TEST(Statements, AForVariableIsHeldInARegisterWhereTheBodyAllows) {
  const struct {
    const char* body;
    bool held;
  } cases[] = {
      {"N := N + I;", true},
      {"IF S[I] = 'o' THEN N := N + 1;", true},
      {"BEGIN A[I] := A[I - 1] + N; N := N * I; END;", true},
      {"IF (N > I) AND (I < 5) THEN N := 0 ELSE N := N - I;", true},
      {"I := I + 2;", true},
      {"N := N + F(I);", false},                   // a call
      {"L := L AND L;", false},                    // a Boolean's right operand in BL
      {"CASE I OF 1 : N := 0; END;", false},       // the selector in EBX
      {"N := N + Q^;", false},                     // memory through an address
      {"N := N + (Q / I);", true},                 // a division tests its divisor first
      {"N := Q MOD I;", false},                    // MOD by 0 faults, and I is a global
      {"A[I + 1] := 0;", false},                   // an index check, and I is a global
      {"R := R + I;", false},                      // the x87
      {"FOR K := 1 TO 3 DO N := N + K;", false},   // the inner loop's variable is held instead
      {"BEGIN INLINE($90); N := I; END;", false},  // bytes of the script's own
  };
  for (const auto& c : cases) {
    CompileOutput out;
    CompileScriptText(std::string("PROGRAM P; VAR I, K, N, Q : INTEGER; S : STRING; L : BOOLEAN; R : REAL;"
                                  " A : ARRAY[0..9] OF INTEGER; FUNCTION F(X : INTEGER) : INTEGER;"
                                  " BEGIN RESULT := X; END;\nBEGIN FOR I := 1 TO 9 DO ") +
                          c.body + " END.",
                      BuiltinRegistrars{&IntegerHelpers}, out);
    ASSERT_TRUE(out.ok()) << c.body << ": " << out.errors.Text();
    const std::vector<uint8_t>& code = out.unit.code;
    // MOV EBX,[I] (I lies at the data area's start) and ADD EBX,1
    int loads = 0, steps = 0;
    for (size_t i = out.unit.mainEntry; i + 6 <= code.size(); ++i) {
      loads += code[i] == 0x8B && code[i + 1] == 0x1D && code[i + 2] == 0 && code[i + 3] == 0;
      steps += code[i] == 0x83 && code[i + 1] == 0xC3 && code[i + 2] == 0x01;
    }
    EXPECT_EQ(loads, c.held ? 1 : 0) << c.body << "\n  got " << Hex(code);
    if (c.held) {
      EXPECT_EQ(steps, 1) << c.body << "\n  got " << Hex(code);
    }
  }
  // A routine's own counter is held though its body checks an index: a
  // fault ends the routine, and its frame, with it.
  CompileOutput out;
  CompileScriptText("PROGRAM P; VAR A : ARRAY[0..9] OF INTEGER; PROCEDURE W; VAR J : INTEGER;"
                    " BEGIN FOR J := 0 TO 20 DO A[J] := J; END;\nBEGIN W; END.",
                    {}, out);
  ASSERT_TRUE(out.ok()) << out.errors.Text();
  const std::vector<uint8_t>& code = out.unit.code;
  int steps = 0;
  for (size_t i = 0; i + 3 <= code.size(); ++i) steps += code[i] == 0x83 && code[i + 1] == 0xC3 && code[i + 2] == 1;
  EXPECT_EQ(steps, 1) << Hex(code);
}

// A Real times itself is loaded once and squared on the x87 stack.
TEST(Statements, ARealTimesItselfLoadsOnce) {
  const struct {
    const char* statement;
    int loads;  // FLD tbyte [abs]
  } cases[] = {{"X := X * X;", 1}, {"X := (X * X) - (Y * Y);", 2}, {"X := X * Y;", 2}};
  for (const auto& c : cases) {
    CompileOutput out;
    CompileScriptText(std::string("PROGRAM P; VAR X, Y : REAL;\nBEGIN ") + c.statement + " END.", {}, out);
    ASSERT_TRUE(out.ok()) << c.statement << ": " << out.errors.Text();
    const std::vector<uint8_t>& code = out.unit.code;
    int loads = 0;
    for (size_t i = 0; i + 1 < code.size(); ++i) loads += code[i] == 0xDB && code[i + 1] == 0x2D;
    EXPECT_EQ(loads, c.loads) << c.statement << "\n  got " << Hex(code);
  }
}

// Where the unit's x87 does not trap, a loop's Single or Double store goes
// straight into the variable, its old value kept in registers for a fault,
// and reads the status once: nothing goes through the stack.
TEST(Statements, NarrowingStoresInALoopReadTheStatusOnceEach) {
  CompileOutput out;
  CompileScriptText("PROGRAM P; VAR I : INTEGER; S : SINGLE; D : DOUBLE;\nBEGIN"
                    " FOR I := 1 TO 5 DO BEGIN S := S + 0.25; D := D + (I * 0.5); END; END.",
                    {}, out);
  ASSERT_TRUE(out.ok()) << out.errors.Text();
  const std::vector<uint8_t>& code = out.unit.code;
  int statusReads = 0, stackStores = 0, pops = 0, singleStores = 0, doubleStores = 0;
  for (size_t i = 0; i + 2 < code.size(); ++i) {
    statusReads += code[i] == 0xDF && code[i + 1] == 0xE0;                            // FNSTSW AX
    stackStores += (code[i] == 0xD9 || code[i] == 0xDD) && code[i + 1] == 0x1C && code[i + 2] == 0x24;  // FSTP [ESP]
    pops += code[i] == 0x59;                                                          // POP ECX
    singleStores += code[i] == 0xD9 && code[i + 1] == 0x1D;                           // FSTP dword [abs]
    doubleStores += code[i] == 0xDD && code[i + 1] == 0x1D;                           // FSTP qword [abs]
  }
  EXPECT_EQ(statusReads, 2) << "one a store, in the quiet version\n  got " << Hex(code);
  EXPECT_EQ(stackStores + pops, 0) << Hex(code);
  EXPECT_EQ(singleStores, 2) << "S stored in place in each version\n  got " << Hex(code);
  EXPECT_EQ(doubleStores, 2) << "D stored in place in each version\n  got " << Hex(code);
}

// A loop that stores reals is compiled twice, the test whether the unit
// traps x87 faults made once before it: the version for a unit that traps
// reads no status; the other reads it at each store, without the test.
TEST(Statements, ALoopStoringRealsHasAVersionForEachKindOfUnit) {
  const std::vector<uint8_t> code = MainBody("WHILE I < 3 DO BEGIN R := R * 2; I := I + 1; END;");
  auto count = [&](std::initializer_list<int> run) {
    const std::vector<int> r(run);
    int n = 0;
    for (size_t i = 0; i + r.size() <= code.size(); ++i) {
      bool hit = true;
      for (size_t k = 0; k < r.size() && hit; ++k) hit = r[k] < 0 || code[i + k] == r[k];
      n += hit;
    }
    return n;
  };
  // CMP byte [traps],0; JE quiet
  ASSERT_TRUE(Matches(std::vector<uint8_t>(code.begin(), code.begin() + 9), {0x80, 0x3D, ABS, 0x00, 0x0F, 0x84}))
      << Hex(code);
  EXPECT_EQ(count({0x80, 0x3D, ABS, 0x00}), 1) << "the test is made once";
  EXPECT_EQ(count({0xDB, 0x3D, ABS}), 2) << "R is stored in each version";
  EXPECT_EQ(count({0xDF, 0xE0}), 1) << "the status is read in the quiet version only";
  // Without a real store, one version.
  EXPECT_EQ(MainBody("WHILE I < 3 DO I := I + 1;")[0], 0x83) << "CMP dword [I],3 first";
  // A Real valid before a loop that writes no raw bytes is not checked in
  // either version: the check before the loop is the only one there is.
  const std::vector<uint8_t> known =
      MainBody("R := R * 2; WHILE I < 3 DO BEGIN R := R * 2; I := I + 1; END; R := R * 2;");
  int checks = 0;
  for (size_t i = 0; i + 2 < known.size(); ++i)
    checks += known[i] == 0x66 && known[i + 1] == 0xF7 && known[i + 2] == 0x05;  // TEST word [R+8],7FFFh
  EXPECT_EQ(checks, 1) << Hex(known);
  // A long loop (a script's main loop) is compiled once; its inner loop that
  // stores reals has its two versions.
  std::string steps;
  for (int k = 0; k < 400; ++k) steps += "J := J + 1; ";
  const std::vector<uint8_t> longLoop =
      MainBody("WHILE I < 3 DO BEGIN " + steps + "WHILE J < 3 DO BEGIN R := R * 2; J := J + 1; END; END;");
  EXPECT_EQ(longLoop[0], 0x83) << "CMP dword [I],3 first";
  int tests = 0;
  for (size_t i = 0; i + 6 < longLoop.size(); ++i)
    tests += longLoop[i] == 0x80 && longLoop[i + 1] == 0x3D && longLoop[i + 6] == 0x00;  // CMP byte [traps],0
  EXPECT_EQ(tests, 1);
  EXPECT_LT(longLoop.size(), 400u * 7 * 3 / 2);
}

}  // namespace
