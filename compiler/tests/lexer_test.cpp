/*
 * Drives TParser over short Pascal-like sources and checks several things: each token's code and
 * text, the variable and type fields filled in from a LexerSymbols implementation, line and column
 * bookkeeping, the errors that end a scan, saving and restoring of token state, and the
 * first-error-only rule of CompileErrorState. A parser already stands on its first token once
 * constructed, so Token() is read before any NextToken call. Lex turns a whole source into a Tok
 * list through FakeSymbols, which supplies the declarations a compile would. The last test checks
 * the built-in error texts, both as stored and as replaced through a translation callback.
 */
#include "compiler/front/lexer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Pairs a token code with its text so whole token sequences can be compared with one EXPECT_EQ.
struct Tok {
  int code;
  std::string text;
  bool operator==(const Tok& o) const { return code == o.code && text == o.text; }
};

// Prints a token as {code, "text"}, which gtest uses to show which element of a vector differs.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
  return os << "{" << t.code << ", \"" << t.text << "\"}";
}

// Names a compile would have declared: two types, a variable, an integer
// constant and a used unit.
class FakeSymbols : public LexerSymbols {
 public:
  // Compares against upper-case names only, yet the table test expects mixed-case TPoint and myint
  // to match, so the lexer hands names over in upper case; -1 means the name is not a type.
  int DeclaredTypeToken(std::string_view n) override {
    if (n == "TPOINT") return tkNamedType;
    if (n == "MYINT") return tkIntegerType;
    return -1;
  }
  // Upper-cases the name itself before comparing. COUNTER is a local variable with index 7 and
  // type code 4. MAXN also carries valueText "100", and the table test expects it to lex as an
  // integer token with that text in place of the name.
  bool LookupVariableToken(std::string_view n, LexVariable& out) override {
    std::string upper;
    for (char c : n) upper.push_back(char(std::toupper(static_cast<unsigned char>(c))));
    if (upper == "COUNTER") {
      out.index = 7;
      out.typeCode = 4;
      out.local = true;
      return true;
    }
    if (upper == "MAXN") {
      out.index = 3;
      out.typeCode = 1;
      out.valueText = "100";
      return true;
    }
    return false;
  }
  // Only TOOLS counts as a used unit; "Tools.Valeur" still loses its qualifier, and "system.Tick"
  // loses its own without any help from here.
  bool IsUsedUnit(std::string_view n) override { return n == "TOOLS"; }
};

// Collects tokens until tkEndOfText. If the lexer stopped advancing, the guard fails the test
// after 1000 tokens instead of looping forever. Errors go to a local state and are copied out only
// when the caller passes a pointer.
std::vector<Tok> Lex(const std::string& src, CompileErrorState* errorsOut = nullptr) {
  CompileErrorState errors;
  FakeSymbols symbols;
  TParser p(src, errors, &symbols);
  std::vector<Tok> out;
  for (int guard = 0; p.Token() != tkEndOfText; ++guard) {
    if (guard > 1000) {
      ADD_FAILURE() << "no end of text";
      break;
    }
    out.push_back({p.Token(), p.TokenText()});
    p.NextToken();
  }
  if (errorsOut) *errorsOut = errors;
  return out;
}

TEST(Lexer, TokenTable) {
  struct Case {
    const char* src;
    std::vector<Tok> want;
  };
  // Notes on the cases. A '-' written directly before a digit joins the number ("A-1" gives A then
  // -1), but a spaced '-' stays an operator. ".." comes out as two dot tokens. Quoted pieces and
  // #codes join into one string token, with '' inside giving a single quote. #321 gives the byte
  // of 321 - 256 = 65, "A". Braces nest, but (* *) is read as tokens, not a comment.
  const Case cases[] = {
      {"X:=5;", {{63, "X"}, {75, ":="}, {37, "5"}, {51, ";"}}},
      {"12 $1F 1.5 -7 007", {{37, "12"}, {37, "$1F"}, {38, "1.5"}, {37, "-7"}, {37, "007"}}},
      {"A-1 A - B", {{63, "A"}, {37, "-1"}, {63, "A"}, {30, "-"}, {63, "B"}}},
      {"1..5 -3..-1", {{37, "1"}, {49, "."}, {49, "."}, {37, "5"},
                       {37, "-3"}, {49, "."}, {49, "."}, {37, "-1"}}},
      {"'It''s'#13#10'x' #65#66 #321 '' 'a'", {{36, "It's\r\nx"}, {36, "AB"}, {36, "A"},
                                               {36, ""}, {36, "a"}}},
      {"'a''b'#33;", {{36, "a'b!"}, {51, ";"}}},
      {"a // to the end { of the line\n b { c { nested } still } d (* e *)",
       {{63, "a"}, {63, "b"}, {63, "d"}, {48, "("}, {33, "*"}, {63, "e"}, {33, "*"}, {47, ")"}}},
      {"<> < <= > >= = + - / * ^ [ ] : ) ( . , ; & @ \xE9",
       {{16, "<>"}, {24, "<"}, {25, "<="}, {26, ">"}, {27, ">="}, {28, "="}, {29, "+"},
        {30, "-"}, {31, "/"}, {33, "*"}, {34, "^"}, {43, "["}, {44, "]"}, {45, ":"},
        {47, ")"}, {48, "("}, {49, "."}, {50, ","}, {51, ";"}, {12, "&"}, {64, "@"},
        {64, "\xE9"}}},
      // Keywords in any case keep their text; MOD and SHL are plain names.
      {"begin End LongInt extended Case type Mod shl And",
       {{7, "begin"}, {8, "End"}, {67, "LongInt"}, {68, "extended"}, {10, "Case"},
        {58, "type"}, {63, "Mod"}, {63, "shl"}, {12, "And"}}},
      // Declared types, a variable and an integer constant.
      {"TPoint myint Counter maxn other", {{81, "TPoint"}, {67, "myint"}, {63, "Counter"},
                                           {37, "100"}, {63, "other"}}},
      // Qualified names: the unit name and its dot are read past.
      {"Tools.Valeur system.Tick", {{63, "Valeur"}, {63, "Tick"}}},
      {"A.B R[1].F", {{63, "A"}, {49, "."}, {63, "B"}, {63, "R"}, {43, "["}, {37, "1"},
                      {44, "]"}, {49, "."}, {63, "F"}}},
  };
  // Each case gets its own error state, so an error left by one source cannot be charged to the
  // next.
  for (const Case& c : cases) {
    CompileErrorState errors;
    EXPECT_EQ(Lex(c.src, &errors), c.want) << c.src;
    EXPECT_FALSE(errors.HasError()) << c.src << ": " << errors.Text();
  }
}

TEST(Lexer, TokenFieldsAndQualifier) {
  CompileErrorState errors;
  FakeSymbols symbols;
  // "counter" is read at construction and matched to COUNTER without regard to case, so its index,
  // type code and local flag are already set.
  TParser p("counter maxn Tools.Valeur x", errors, &symbols);
  EXPECT_EQ(p.Token(), tkIdentifier);
  EXPECT_EQ(p.VariableIndex(), 7);
  EXPECT_EQ(p.TypeCode(), 4);
  EXPECT_TRUE(p.Current().local);
  p.NextToken();
  EXPECT_EQ(p.Token(), tkInteger);
  EXPECT_EQ(TokenToTypeCode(p.Token()), 1);
  p.NextToken();
  EXPECT_EQ(p.TokenText(), "Valeur");
  // The qualifier is kept upper-cased and lasts until ClearUnitQualifier; the following token "x"
  // then shows none.
  EXPECT_EQ(p.UnitQualifier(), "TOOLS");
  p.ClearUnitQualifier();
  p.NextToken();
  EXPECT_EQ(p.UnitQualifier(), "");

  // Parameter names of a routine header are not taken for variables.
  TParser q("Counter maxn", errors, &symbols);
  // Turned off before advancing, so "maxn" stays an identifier with index -1 instead of becoming
  // the constant 100. "Counter", read at construction, was looked up while lookup was still on.
  q.SetVariableLookup(false);
  q.NextToken();
  EXPECT_EQ(q.Token(), tkIdentifier);
  EXPECT_EQ(q.TokenText(), "maxn");
  EXPECT_EQ(q.VariableIndex(), -1);
}

TEST(Lexer, NegativeLiteralsAndTypeCodes) {
  CompileErrorState errors;
  // No symbols are given here; only literals written with a leading minus count as negative.
  TParser p("-5 -1.5 5 X", errors);
  EXPECT_TRUE(p.IsNegativeLiteral());
  p.NextToken();
  EXPECT_TRUE(p.IsNegativeLiteral());
  p.NextToken();
  EXPECT_FALSE(p.IsNegativeLiteral());
  EXPECT_EQ(TokenToTypeCode(tkReal), 0);
  EXPECT_EQ(TokenToTypeCode(tkString), 2);
  EXPECT_EQ(TokenToTypeCode(tkTColor), 23);
  EXPECT_EQ(TokenToTypeCode(tkOpenParams), 26);
  EXPECT_EQ(TokenToTypeCode(tkNamedType), 22);
  EXPECT_EQ(TokenToTypeCode(tkIdentifier), 18);
  // Every keyword-table entry must round-trip through FindKeyword. MOD has no entry, which matches
  // the table test, where Mod lexes as a plain name.
  for (const KeywordEntry& k : kKeywordTable) {
    ASSERT_NE(k.word, nullptr);
    EXPECT_EQ(FindKeyword(k.word), k.token) << k.word;
  }
  EXPECT_EQ(FindKeyword("IMPLEMENTATION"), 56);
  EXPECT_EQ(FindKeyword("OPENPARAMS"), 84);
  EXPECT_EQ(FindKeyword("MOD"), -1);
}

TEST(Lexer, LinesAndColumnsCountFromOneOnEveryLine) {
  CompileErrorState errors;
  TParser p("A := 1;\r\n\tBb {x\ny} C\n// note\nD", errors);
  struct At {
    int line, column;
  };
  const At starts[] = {{1, 1}, {1, 3}, {1, 6}, {1, 7}, {2, 2}, {3, 4}, {5, 1}};
  const At after[] = {{1, 2}, {1, 5}, {1, 7}, {1, 8}, {2, 4}, {3, 5}, {5, 2}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(p.Current().line, starts[i].line) << i;
    EXPECT_EQ(p.Current().column, starts[i].column) << i;
    EXPECT_EQ(p.Line(), after[i].line) << i;
    EXPECT_EQ(p.Column(), after[i].column) << i;
    p.NextToken();
  }
  EXPECT_EQ(p.Token(), tkEndOfText);

  // A token longer than 255 bytes is cut; its column counts it whole.
  TParser q(std::string(300, 'z') + " y", errors);
  EXPECT_EQ(q.TokenText().size(), 255u);
  EXPECT_EQ(q.Column(), 301);
  TParser r("'" + std::string(300, 's') + "'", errors);
  EXPECT_EQ(r.Token(), tkString);
  EXPECT_EQ(r.TokenText().size(), 255u);
}

TEST(Lexer, BadInputGivesAnErrorAndEndsTheScan) {
  struct Case {
    std::string src;
    int error;
    int line, column;
  };
  // Each source must end the scan with the given error text and position, and with Stop set; the
  // Lex guard catches any hang. "X := 'abc" is reported at column 6, where its quote starts. The
  // std::string length argument keeps the embedded NUL inside the source.
  const Case cases[] = {
      {"X := 'abc", 19, 1, 6},             // string meets the end of the text
      {"X := 'abc\nd'", 19, 1, 6},         // ... or the line end
      {"X := 'a\0b'", 19, 1, 6},           // ... or a NUL
      {"X := #", 19, 1, 6},                // # without a code
      {"A { open {inner} \n", 63, 2, 1},   // brace comment to the end
      {"A {{ x }", 63, 1, 9},
      {std::string("A\0B", 3), 19, 1, 2},  // NUL between tokens
      {std::string("A {\0}", 5), 19, 1, 4},
      {std::string("A // x\0\nB", 9), 19, 1, 3},
      {"SYSTEM X", 2, 1, 7},               // unit name without its dot
      {"X := $;", 14, 1, 6},               // "$" without digits
  };
  for (const Case& c : cases) {
    CompileErrorState errors;
    std::vector<Tok> toks = Lex(c.src, &errors);  // ends, never hangs
    EXPECT_EQ(errors.Text(), CompilerErrorText(c.error)) << c.src;
    EXPECT_EQ(errors.Line(), c.line) << c.src;
    EXPECT_EQ(errors.Column(), c.column) << c.src;
    EXPECT_TRUE(errors.Stop());
  }
}

TEST(Lexer, SavedStatesRestoreTheWholeToken) {
  CompileErrorState errors;
  FakeSymbols symbols;
  TParser p("counter := Y + 1;\nZ", errors, &symbols);
  p.SaveStatementStart();
  p.SaveToken();
  p.NextToken();
  EXPECT_EQ(p.Token(), tkAssign);
  p.RestoreToken();
  EXPECT_EQ(p.TokenText(), "counter");
  EXPECT_EQ(p.VariableIndex(), 7);
  p.NextToken();
  p.NextToken();
  p.NextToken();  // at "+"
  p.SwapToStatementStart();
  EXPECT_EQ(p.TokenText(), "counter");
  EXPECT_EQ(p.Column(), 8);
  p.NextToken();
  EXPECT_EQ(p.Token(), tkAssign);
  p.ReturnFromStatementStart();
  EXPECT_EQ(p.Token(), tkPlus);
  p.NextToken();
  p.NextToken();
  p.NextToken();
  EXPECT_EQ(p.TokenText(), "Z");
  EXPECT_EQ(p.Line(), 2);
}

TEST(CompileErrors, OnlyTheFirstErrorIsKept) {
  CompileErrorState errors;
  TParser p("A B\nC", errors);
  EXPECT_TRUE(p.Expect(tkIdentifier, "x"));
  p.NextToken();  // at C, line 2
  EXPECT_FALSE(p.Expect(tkSemicolon, CompilerErrorText(4)));
  EXPECT_EQ(errors.Text(), "; Manquant");
  EXPECT_EQ(errors.Line(), 2);
  EXPECT_EQ(errors.Column(), 2);
  EXPECT_TRUE(errors.Stop());
  // Once an error is held, later reports and failed Expects leave its text and line as they were.
  p.ReportCompileError("later");
  EXPECT_FALSE(p.Expect(tkDot, "later too"));
  EXPECT_EQ(errors.Text(), "; Manquant");
  EXPECT_EQ(errors.Line(), 2);

  // A mismatch without a text is still a failure, never a silent stop.
  CompileErrorState e2;
  TParser q("A", e2);
  // A mismatch with an empty text falls back to the syntax-error text.
  EXPECT_FALSE(q.Expect(tkSemicolon, ""));
  EXPECT_EQ(e2.Text(), CompilerErrorText(kErrSyntax));

  // Texts are cut to 255 bytes; a reset keeps line and column.
  CompileErrorState e3;
  // Text past 255 bytes is dropped. Reset clears the error and Stop flags, but Line still reads 3.
  e3.Report(std::string(300, 'x'), 3, 4);
  EXPECT_EQ(e3.Text().size(), 255u);
  e3.Reset();
  EXPECT_FALSE(e3.HasError());
  EXPECT_FALSE(e3.Stop());
  EXPECT_EQ(e3.Line(), 3);
}

TEST(CompileErrors, TextsAreWindows1252AsWritten) {
  EXPECT_STREQ(kCompilerErrorTextsAsWritten[0], "[ Manquant");
  EXPECT_STREQ(kCompilerErrorTextsAsWritten[3], ": Non trouv\xE9");
  EXPECT_STREQ(kCompilerErrorTextsAsWritten[9], " D\xE9j\xE0 d\xE9" "fini");
  EXPECT_STREQ(kCompilerErrorTextsAsWritten[35], "Bit doit \xEAtre entre 0 et 31");
  EXPECT_STREQ(kCompilerErrorTextsAsWritten[62],
               "Nom de Procedure ou de fonction dupliqu\xE9 ou correspond \xE0 une variable");
  EXPECT_STREQ(kCompilerErrorTextsAsWritten[68], "Record trop important");
  // 0xC3 is the UTF-8 lead byte of accented Latin letters such as é, so finding it would mean the
  // texts were stored re-encoded instead of as single Windows-1252 bytes.
  for (int i = 0; i < kCompilerErrorCount; ++i)
    for (const char* p = kCompilerErrorTextsAsWritten[i]; *p; ++p)
      EXPECT_NE(static_cast<unsigned char>(*p), 0xC3) << "UTF-8 in text " << i;

  // Translation changes what CompilerErrorText returns but leaves the as-written table alone; the
  // identity function is installed afterwards so the texts read as written again.
  TranslateCompilerErrorTexts([](const std::string& t) { return "<" + t + ">"; });
  EXPECT_EQ(CompilerErrorText(60), "<Erreur de Syntaxe>");
  EXPECT_STREQ(kCompilerErrorTextsAsWritten[60], "Erreur de Syntaxe");
  TranslateCompilerErrorTexts([](const std::string& t) { return t; });
  EXPECT_EQ(CompilerErrorText(69), "");
}

}  // namespace
