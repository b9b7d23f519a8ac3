// Statements in-process: the first error of each malformed statement with its
// place, and the jump shapes the statements compile to.
#include <gtest/gtest.h>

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

#define ADDR 0xBE, -1, -1, -1, -1  // MOV ESI,address of a variable
#define ABS -1, -1, -1, -1  // a variable's address as an instruction's operand
#define CELL 0xFF, 0x15, -1, -1, -1, -1  // CALL [cell of a routine]
// An x87 fault left pending stops the statement before the value is
// stored: where the unit does not trap (the byte at ABS is 0), PUSH EAX;
// FNSTSW AX; TEST AL,80h; POP EAX; JZ +6; CALL [cell].
#define FPU_CHECK 0x80, 0x3D, ABS, 0x00, 0x75, 0x0E, 0x50, 0xDF, 0xE0, 0xA8, 0x80, 0x58, 0x74, 0x06, CELL
// A Real at ESI loads at once when its exponent is 0, or its integer bit is
// set and its exponent is not 7FFFh; any other pattern goes through the cell.
#define REAL_LOAD                                                                                          \
  0xF6, 0x46, 0x07, 0x80, 0x74, 0x0F, 0x66, 0x81, 0x7E, 0x08, 0xFF, 0x7F, 0x74, 0x0F, 0x66, 0x83, 0x7E, 0x08, \
      0xFF, 0x75, 0x0E, 0x66, 0xF7, 0x46, 0x08, 0xFF, 0x7F, 0x74, 0x06, CELL, 0xDB, 0x2E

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
      // Division: 0 for a zero divisor, MinInt / -1 without a fault.
      {"I := J / I;",
       {0x8B, 0x05, ABS, 0x8B, 0x35, ABS, 0x83, 0xFE, 0x00, 0x74, 0x0E, 0x83, 0xFE, 0xFF, 0x75, 0x04, 0xF7, 0xD8,
        0xEB, 0x07, 0x99, 0xF7, 0xFE, 0xEB, 0x02, 0x31, 0xC0, 0x89, 0x05, ABS}},
      {"L := I < J;", {0x8B, 0x05, ABS, 0x3B, 0x05, ABS, 0x0F, 0x9C, 0xC0, 0x88, 0x05, ABS}},
      // MOD in line, its right operand read where it lies: CDQ; IDIV ESI;
      // MOV EAX,EDX. A divisor that may be -1 gives 0 without dividing.
      {"I := J MOD 5;", {0x8B, 0x05, ABS, 0xBE, 5, 0, 0, 0, 0x99, 0xF7, 0xFE, 0x89, 0xD0, 0x89, 0x05, ABS}},
      {"I := J MOD I;",
       {0x8B, 0x05, ABS, 0x8B, 0x35, ABS, 0x83, 0xFE, 0xFF, 0x74, 0x07, 0x99, 0xF7, 0xFE, 0x89, 0xD0, 0xEB, 0x02,
        0x31, 0xC0, 0x89, 0x05, ABS}},
      // Shifts and bitwise operators on a plain right operand need no stack.
      {"I := J SHL B;", {0x8B, 0x05, ABS, 0x0F, 0xB6, 0x0D, ABS, 0xD3, 0xE0, 0x89, 0x05, ABS}},
      {"I := J AND 255;", {0x8B, 0x05, ABS, 0x25, 0xFF, 0, 0, 0, 0x89, 0x05, ABS}},
      {"I := J XORINT I;", {0x8B, 0x05, ABS, 0x33, 0x05, ABS, 0x89, 0x05, ABS}},
      // Real mode: the right operand goes on the FPU stack above the left; a
      // Real is checked through its address in ESI first. No WAIT follows
      // what cannot fault: an integer's load, an extended store.
      {"R := R * 2;",
       {ADDR, REAL_LOAD, 0x68, 2, 0, 0, 0, 0xDB, 0x04, 0x24, 0x83, 0xC4, 0x04, 0xDE, 0xC9, FPU_CHECK, 0xDB, 0x3D,
        ABS}},
      {"R := I + R;", {0x8B, 0x05, ABS, CELL, ADDR, REAL_LOAD, 0xDE, 0xC1, FPU_CHECK, 0xDB, 0x3D, ABS}},
      // A comparison tests the status word it reads anyway: TEST AL,80h; JZ +6; CALL [cell].
      {"L := R >= I;",
       {ADDR, REAL_LOAD, 0xDB, 0x05, ABS, 0xDE, 0xD9, 0xDF, 0xE0, 0xA8, 0x80, 0x74, 0x06, CELL, 0x9E, 0x0F,
        0x96, 0xC0, 0x88, 0x05, ABS}},
      // A Boolean right operand in BL.
      {"L := L AND L;", {0x0F, 0xB6, 0x05, ABS, ADDR, 0x8A, 0x1E, 0x20, 0xD8, 0x88, 0x05, ABS}},
      {"L := L = TRUE;", {0x0F, 0xB6, 0x05, ABS, 0xB3, 0x01, 0x30, 0xD8, 0xF6, 0xD0, 0x24, 0x01, 0x88, 0x05, ABS}},
      // Statements: the condition, CMP AL,1; JE +5; JMP past; both jumps patched.
      {"IF L THEN I := 1 ELSE I := 2;",
       {0x0F, 0xB6, 0x05, ABS, 0x3C, 0x01, 0x74, 0x05, 0xE9, 16, 0, 0, 0, 0xB8, 1, 0, 0, 0, 0x89, 0x05, ABS,
        0xE9, 11, 0, 0, 0, 0xB8, 2, 0, 0, 0, 0x89, 0x05, ABS}},
      {"REPEAT I := 0; UNTIL L;",
       {0xB8, 0, 0, 0, 0, 0x89, 0x05, ABS, 0x0F, 0xB6, 0x05, ABS, 0x3C, 0x01, 0x74, 0x05, 0xE9, 0xE5, 0xFF, 0xFF,
        0xFF}},
      {"WHILE L DO I := 0;",
       {0x0F, 0xB6, 0x05, ABS, 0x3C, 0x01, 0x74, 0x05, 0xE9, 16, 0, 0, 0, 0xB8, 0, 0, 0, 0, 0x89, 0x05, ABS, 0xE9,
        0xE0, 0xFF, 0xFF, 0xFF}},
      // CASE: the selector on the stack, popped once at the end.
      {"CASE I OF 1 : J := 0; END;",
       {0x8B, 0x05, ABS, 0x50, 0xB8, 1, 0, 0, 0, 0x5B, 0x53, 0x39, 0xD8, 0x0F, 0x85, 16, 0, 0, 0, 0xB8, 0, 0, 0,
        0, 0x89, 0x05, ABS, 0xE9, 0, 0, 0, 0, 0x5B}},
      // FOR to a constant: the limit is an immediate; the step opens the
      // loop and one branch closes it; the last step is taken after it,
      // unless the variable stands at the type's last value.
      {"FOR I := 1 TO 5 DO J := I;",
       {0xB8, 1, 0, 0, 0, 0x89, 0x05, ABS,                     // I := 1
        0x81, 0x3D, ABS, 5, 0, 0, 0, 0x0F, 0x8F, 61, 0, 0, 0,  // CMP [I],5; JG out
        0xE9, 6, 0, 0, 0, 0xFF, 0x05, ABS,                     // JMP body; top: INC [I]
        0x8B, 0x05, ABS, 0x89, 0x05, ABS,                      // body: J := I
        0x81, 0x3D, ABS, 5, 0, 0, 0, 0x0F, 0x8C, 0xDE, 0xFF, 0xFF, 0xFF,            // CMP [I],5; JL top
        0x81, 0x3D, ABS, 0xFF, 0xFF, 0xFF, 0x7F, 0x0F, 0x84, 6, 0, 0, 0, 0xFF, 0x05, ABS}},  // last step
      // Any other limit waits on the stack for the whole loop.
      {"FOR I := 1 TO J DO J := J;",
       {0xB8, 1, 0, 0, 0, 0x89, 0x05, ABS, 0x8B, 0x05, ABS, 0x50,  // I := 1; PUSH J
        0x8B, 0x0D, ABS, 0x3B, 0x0C, 0x24, 0x0F, 0x8F, 60, 0, 0, 0, // CMP [I],[ESP]; JG out
        0xE9, 6, 0, 0, 0, 0xFF, 0x05, ABS, 0x8B, 0x05, ABS, 0x89, 0x05, ABS,
        0x8B, 0x0D, ABS, 0x3B, 0x0C, 0x24, 0x0F, 0x8C, 0xDF, 0xFF, 0xFF, 0xFF,  // JL top
        0x81, 0x3D, ABS, 0xFF, 0xFF, 0xFF, 0x7F, 0x0F, 0x84, 6, 0, 0, 0, 0xFF, 0x05, ABS,
        0x83, 0xC4, 0x04}},  // out: the limit dropped
      {"INLINE($90, $C3);", {0x90, 0xC3}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> code = MainBody(c.statement);
    EXPECT_TRUE(Matches(code, c.code)) << c.statement << "\n  got " << Hex(code);
  }
}

}  // namespace
