// VAR arguments: a routine writes its parameter's type through the address it
// is handed, so an argument of any other type is refused when the call is
// compiled ("Type de Variable Invalide"), for the script's own routines and
// the built-ins alike; one of the parameter's type is written exactly.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/tests/support/temp_dir.h"
#include "scriptlib/builtins/basic/memory.h"
#include "scriptlib/tests/support/compiled_script.h"

namespace {

struct SimpleType {
  const char* name;
  const char* value;  // a value of the type, as the script writes it
};

const SimpleType kTypes[] = {
    {"INTEGER", "123456"}, {"BYTE", "200"},  {"WORD", "60000"},  {"TCOLOR", "7777"},  {"REAL", "12.5"},
    {"SINGLE", "2.5"},     {"DOUBLE", "3.25"}, {"BOOLEAN", "TRUE"}, {"STRING", "'set'"},
};

const char* kRefused = "Type de Variable Invalide";

// The argument V lies between two Strings that a stray write would reach.
std::string Program(const std::string& argType, const std::string& routines, const std::string& statements) {
  return "VAR G1 : STRING; V : " + argType + "; G2 : STRING; E : INTEGER; R : REAL; OK : BOOLEAN;\n" + routines +
         "\nBEGIN\n  G1 := 'before'; G2 := 'after';\n  " + statements + ";\nEND.";
}

// Compiles; when it compiles, runs it and expects OK and both neighbours kept.
// Returns the compile error, empty when it compiled.
std::string CompileAndCheck(const std::string& what, const std::string& source) {
  CompiledScript script;
  std::string error;
  if (!script.Compile(source, error)) return error;
  ScriptLoader loader;
  EXPECT_TRUE(script.Run(loader, error)) << what << ": " << error;
  EXPECT_NE(script.Int("OK") & 0xFF, 0) << what << ": the value written";
  EXPECT_EQ(script.Str("G1"), "before") << what;
  EXPECT_EQ(script.Str("G2"), "after") << what;
  return "";
}

TEST(VarArguments, EachParameterTypeTakesOnlyAnArgumentOfItsType) {
  for (const SimpleType& param : kTypes) {
    const std::string routine = std::string("PROCEDURE SETV(VAR X : ") + param.name + "); BEGIN X := " +
                                param.value + "; END;";
    for (const SimpleType& arg : kTypes) {
      const std::string what = std::string("VAR ") + param.name + " given " + arg.name;
      const std::string check = std::string(arg.name) == "BOOLEAN" ? "OK := V" : std::string("OK := V = ") + arg.value;
      const std::string error = CompileAndCheck(what, Program(arg.name, routine, "SETV(V); " + check));
      if (param.name == std::string(arg.name)) {
        EXPECT_EQ(error, "") << what;
      } else {
        EXPECT_EQ(error, kRefused) << what;
      }
    }
  }
}

// Built-ins' VAR parameters: VAL's target is a Real and its status an
// Integer, GETMEM's and SETBIT's variable an Integer, READLN's line a String.
TEST(VarArguments, BuiltInsTakeOnlyArgumentsOfTheirParametersTypes) {
  struct Call {
    const char* accepted;    // the one type the parameter takes
    const char* statements;  // V is the argument under test
  };
  const Call calls[] = {
      {"REAL", "VAL('12.5', V, E); OK := (V = 12.5) AND (E = 0)"},
      {"INTEGER", "VAL('7x', R, V); OK := (R = 7) AND (V = 2)"},
      {"INTEGER", "GETMEM(V, 16); OK := V <> 0; FREEMEM(V)"},
      {"INTEGER", "SETBIT(V, 3); OK := V = 8"},
      {"STRING", "FILETEXTOPEN(E, '%EMPTY%'); READLN(E, V); FILETEXTCLOSE(E); OK := V = ''"},
  };
  // READLN reads from an empty file of the test's own ("%EMPTY%").
  TempDir tmp;
  const std::string empty = tmp.path() + "/empty.txt";
  std::ofstream(empty, std::ios::binary).flush();
  for (const Call& call : calls) {
    std::string statements = call.statements;
    if (const size_t at = statements.find("%EMPTY%"); at != std::string::npos) statements.replace(at, 7, empty);
    for (const SimpleType& arg : kTypes) {
      const std::string what = statements + " with V " + arg.name;
      const std::string error = CompileAndCheck(what, Program(arg.name, "", statements));
      if (call.accepted == std::string(arg.name)) {
        EXPECT_EQ(error, "") << what;
      } else {
        EXPECT_EQ(error, kRefused) << what;
      }
    }
  }
}

// A record or array type's parameter takes a variable of that layout only:
// the same record (or one declared as its other name), an array of the same
// elements and bounds.
TEST(VarArguments, RecordAndArrayParametersTakeTheirOwnLayout) {
  const std::string types =
      "TYPE TR = RECORD A, B : INTEGER; END; TR2 = TR; TS = RECORD A : INTEGER; C : BYTE; END;"
      " TA = ARRAY[1..3] OF INTEGER;\n";
  const std::string routines =
      "PROCEDURE SETR(VAR Z : TR); BEGIN Z.B := 42; END;\n"
      "PROCEDURE SETA(VAR Z : TA); BEGIN Z[3] := 42; END;\n";
  struct Case {
    const char* argType;
    const char* statements;
    bool accepted;
  };
  const Case cases[] = {
      {"TR", "SETR(V); OK := V.B = 42", true},
      {"TR2", "SETR(V); OK := V.B = 42", true},
      {"ARRAY[0..1] OF TR", "SETR(V[1]); OK := V[1].B = 42", true},
      {"TS", "SETR(V)", false},
      {"INTEGER", "SETR(V)", false},
      {"ARRAY[1..3] OF INTEGER", "SETA(V); OK := V[3] = 42", true},
      {"ARRAY[1..4] OF INTEGER", "SETA(V)", false},
      {"ARRAY[1..3] OF BYTE", "SETA(V)", false},
      {"INTEGER", "SETA(V)", false},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.statements) + " with V " + c.argType;
    const std::string error = CompileAndCheck(what, types + Program(c.argType, routines, c.statements));
    EXPECT_EQ(error, c.accepted ? "" : kRefused) << what;
  }
}

}  // namespace
