// Statements in-process: the first error of each malformed statement with its
// place, and the jump shapes the statements compile to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/script_compiler.h"

namespace {

TEST(Statements, FirstErrorWithTextLineAndColumn) {
  // Declarations on lines 1 and 2; each case starts on line 3.
  const std::string head = "PROGRAM P;\nVAR I, J : INTEGER; S : STRING; R : REAL; L : BOOLEAN;\n";
  struct Case {
    const char* source;
    const char* text;
    int line, column;  // the column after the token at which the error showed
  };
  const Case cases[] = {
      // blocks and terminators
      {"BEGIN\n  I := 1\nEND.", "; Manquant", 5, 4},
      {"BEGIN\n  I := 1;\n  J := 2\n  I := 3;\nEND.", "; Manquant", 6, 4},
      {"BEGIN\n  I := 1;\n  ELSE J := 2;\nEND.", "End Manquant", 5, 7},
      {"BEGIN\n  IF L THEN I := 1;\n  ELSE I := 2;\nEND.", "End Manquant", 5, 7},
      {"BEGIN\n  I := 1;\n", "End Manquant", 5, 1},
      {"  IF L THEN I := 1;\nEND.", "Begin Manquant", 3, 5},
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
      // INLINE
      {"BEGIN\n  INLINE $90;\nEND.", "( Manquante", 4, 13},
      {"BEGIN\n  INLINE($90, I);\nEND.", "Constante Enti\xE8re Manquante", 4, 16},
      {"BEGIN\n  INLINE($90 $C3);\nEND.", ") Manquante", 4, 17},
      // ASM: the assembler's text at the failing line
      {"BEGIN\n  ASM\n    NOP\n    FROB EAX\n  END;\nEND.", "", 6, 1},
      {"BEGIN\n  ASM\n    NOP\n", "End Manquant", 6, 1},
  };
  for (const Case& c : cases) {
    CompileOutput out;
    CompileScriptText(head + c.source, BuiltinRegistrars{}, out);
    EXPECT_FALSE(out.ok()) << c.source;
    if (*c.text) {
      EXPECT_EQ(out.errors.Text(), c.text) << c.source;
    }
    EXPECT_EQ(out.errors.Line(), c.line) << c.source;
    EXPECT_EQ(out.errors.Column(), c.column) << c.source;
  }
}

}  // namespace
