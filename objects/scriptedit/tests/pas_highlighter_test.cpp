/*
 * Checks the Pascal-like highlighter by scanning single lines and chains of lines, each chain line
 * started in the state the line before ended in. Each test compares the non-space tokens by text,
 * kind, foreground, style and whether there is an attribute at all. ScanLine also checks on every
 * line the rules the editor relies on: the tokens are contiguous and non-empty, they cover the
 * line exactly, and the end-of-line token has empty text and no attribute. The cases cover keyword
 * groups, property and exports contexts, literals, symbols, comments and directives across lines,
 * ASM blocks, start states and a random run over every state.
 */
#include "objects/scriptedit/pashighlighter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using K = TPasTokenKind;
using R = TPasRange;

constexpr TColor kOrange = RGB(255, 128, 0);
constexpr TColor kRed = RGB(255, 0, 0);
constexpr TColor kPurple = RGB(128, 0, 64);

// A token as the editor draws it; plain means no attribute (the editor's own look).
struct Tok {
  std::string text;
  K kind;
  // Defaults describe an attribute with no colour or style of its own; plain is true only when
  // there is no attribute at all.
  TColor fg = clNone;
  TFontStyles style = 0;
  bool plain = false;
  // Every field is compared, so a token that differs only in colour or style fails.
  bool operator==(const Tok&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Tok& t) {
  // Printed for failure messages, with the colour in hex.
  return os << "{\"" << t.text << "\" kind " << int(t.kind) << " fg " << std::hex << t.fg << std::dec
            << " style " << t.style << (t.plain ? " plain" : "") << "}";
}

// Keywords are always bold; their colour depends on their group.
Tok Kw(std::string t, TColor c) { return {t, K::Keyword, c, fsBold}; }
Tok Id(std::string t) { return {t, K::Identifier}; }
// System words have no attribute, so the editor draws them like plain text.
Tok Sys(std::string t) { return {t, K::SystemWord, clNone, 0, true}; }
Tok Asm(std::string t) { return {t, K::Assembler, kRed}; }
Tok Sym(std::string t) { return {t, K::Symbol}; }
Tok Stray(std::string t) { return {t, K::Stray}; }
Tok Str(std::string t) { return {t, K::String, kOrange}; }
Tok Cmt(std::string t) { return {t, K::Comment, clNavy, fsItalic}; }
// Directives are italic but take the editor's text colour.
Tok Dir(std::string t) { return {t, K::Directive, clNone, fsItalic}; }
// Numbers, floats, hex and character codes all keep the text colour.
Tok Num(std::string t) { return {t, K::Number}; }
Tok Flt(std::string t) { return {t, K::Float}; }
Tok Hex(std::string t) { return {t, K::Hex}; }
Tok Chr(std::string t) { return {t, K::Char}; }

struct Scanned {
  std::vector<Tok> tokens;  // spaces left out
  // The state the line ends in, which starts the next line.
  R end;
};

// Scans one line the way the editor does. Every line must be covered by its
// tokens exactly, each token non-empty, and end in at most one step per byte.
Scanned ScanLine(TSynPasSyn& h, const std::string& line, R start) {
  Scanned out;
  h.SetLine(line, static_cast<TSynCustomHighlighter::TRange>(start));
  size_t covered = 0;
  // The step count guards against a highlighter that never reaches the end of the line, so the
  // test fails instead of hanging.
  for (size_t steps = 0; !h.GetEol(); ++steps, h.Next()) {
    if (steps > line.size()) {
      ADD_FAILURE() << "no end of line in \"" << line << "\"";
      break;
    }
    const std::string_view t = h.GetToken();
    // Each token must start where the one before it ended: no gaps, no overlaps.
    EXPECT_EQ(size_t(h.GetTokenPos()), covered) << line;
    EXPECT_FALSE(t.empty()) << line;
    covered += t.size();
    EXPECT_EQ(h.GetTokenKind(), int(h.TokenKind()));
    const TSynHighlighterAttributes* a = h.GetTokenAttribute();
    // No attribute sets a background, so the editor's background shows through.
    EXPECT_TRUE(!a || a->Background == clNone) << line;
    // Spaces still count toward coverage but are left out of the expected lists.
    if (h.TokenKind() == K::Space) continue;
    out.tokens.push_back({std::string(t), h.TokenKind(), a ? a->Foreground : clNone,
                          a ? a->Style : 0u, a == nullptr});
  }
  EXPECT_EQ(covered, line.size()) << "tokens do not cover \"" << line << "\"";
  // At the end of the line the token is empty and has no attribute.
  EXPECT_TRUE(h.GetToken().empty());
  EXPECT_EQ(h.GetTokenAttribute(), nullptr);
  out.end = static_cast<R>(h.GetRange());
  return out;
}

struct LineCase {
  std::string line;
  std::vector<Tok> tokens;
  // Cases that leave this out expect the line to end in Normal.
  R end = R::Normal;
};

class PasHighlighterTest : public testing::Test {
 protected:
  TComponent form_{nullptr};
  // A reference, so the tests use h_ directly.
  TSynPasSyn& h_ = *new TSynPasSyn(&form_);  // the form frees it

  // Each line starts in the state the one before it ended in.
  void ExpectLines(const std::vector<LineCase>& lines, R start = R::Normal) {
    // The brace comment over four lines, for example, is carried through lines two to four by this
    // chaining.
    R range = start;
    for (const LineCase& c : lines) {
      const Scanned s = ScanLine(h_, c.line, range);
      EXPECT_EQ(s.tokens, c.tokens) << "line \"" << c.line << "\"";
      EXPECT_EQ(s.end, c.end) << "end state of \"" << c.line << "\"";
      range = s.end;
    }
  }
};

// Keywords match whole words in any case: "Ifx", "_If" and "If_" are identifiers. Some Pascal
// words such as Type, Goto and Char are identifiers here, while "Of", "And" and "Xor" are keywords
// in the text colour.
TEST_F(PasHighlighterTest, KeywordsTakeTheColourOfTheirGroup) {
  const std::vector<LineCase> cases = {
      {"If x Then y Else z",
       {Kw("If", clBlue), Id("x"), Kw("Then", clBlue), Id("y"), Kw("Else", clBlue), Id("z")}},
      {"CASE n Of", {Kw("CASE", clBlue), Id("n"), Kw("Of", clNone)}},
      {"Begin Repeat Until End",
       {Kw("Begin", clNavy), Kw("Repeat", clMaroon), Kw("Until", clMaroon), Kw("End", clNavy)}},
      {"Integer real START_PROG Word Extended",
       {Kw("Integer", kPurple), Kw("real", kPurple), Kw("START_PROG", kPurple), Kw("Word", kPurple),
        Kw("Extended", kPurple)}},
      {"Var Procedure stdcall Downto",
       {Kw("Var", clBlack), Kw("Procedure", clBlack), Kw("stdcall", clBlack), Kw("Downto", clBlack)}},
      // The colour belongs to each token: And after Begin is in the text
      // colour, not navy.
      {"Begin And SObject If Or x Xor",
       {Kw("Begin", clNavy), Kw("And", clNone), Kw("SObject", clNone), Kw("If", clBlue),
        Kw("Or", clNone), Id("x"), Kw("Xor", clNone)}},
      {"Type Goto True False Char Ifx _If If_ Initializations",
       {Id("Type"), Id("Goto"), Id("True"), Id("False"), Id("Char"), Id("Ifx"), Id("_If"),
        Id("If_"), Id("Initializations")}},
      {"StartDPM EndDpm startdpm", {Sys("StartDPM"), Sys("EndDpm"), Sys("startdpm")}},
      {"Write Nodefault", {Id("Write"), Id("Nodefault")}},
  };
  // Each case starts alone from Normal, so no state leaks between them.
  for (const LineCase& c : cases) ExpectLines({c});
}

TEST_F(PasHighlighterTest, WriteAndNodefaultAreKeywordsOnlyInAPropertyDeclaration) {
  // Write and Nodefault are keywords only inside a property declaration. ";" ends it on the same
  // line; an unended declaration carries to the next line in the Property state, while Read stays
  // an identifier throughout. Exports has its own state, which the next line's ";" closes, so the
  // Write after it is an identifier.
  ExpectLines({
      {"Property X: Integer Read FX Write FX Nodefault; Write",
       {Kw("Property", clNone), Id("X"), Sym(":"), Kw("Integer", kPurple), Id("Read"), Id("FX"),
        Kw("Write", clNone), Id("FX"), Kw("Nodefault", clNone), Sym(";"), Id("Write")}},
      {"property Y: Byte", {Kw("property", clNone), Id("Y"), Sym(":"), Kw("Byte", kPurple)}, R::Property},
      {"  write FY;", {Kw("write", clNone), Id("FY"), Sym(";")}},
      {"Exports Foo", {Kw("Exports", clNone), Id("Foo")}, R::Exports},
      {"Bar; Write", {Id("Bar"), Sym(";"), Id("Write")}},
      // Function, Procedure and End close a property declaration too.
      {"Property Z Procedure Write", {Kw("Property", clNone), Id("Z"), Kw("Procedure", clBlack), Id("Write")}},
  });
}

TEST_F(PasHighlighterTest, LiteralsSymbolsAndComments) {
  // Doubled quotes stay inside a string, and an unclosed string runs to the line's end but ends
  // Normal. An exponent counts only with digits or a sign right after it ("7e" and "1.2.3" are
  // single floats, while "-e5" makes e5 an identifier). "$" with no digits is still hex, a lone
  // "#" is a character token, and "(*)" does not close.
  const std::vector<LineCase> cases = {
      {"'It''s' 'a''''b' '' x", {Str("'It''s'"), Str("'a''''b'"), Str("''"), Id("x")}},
      {"s := 'open (* {", {Id("s"), Sym(":="), Str("'open (* {")}},
      {"'ends''", {Str("'ends''")}},
      {"1..5", {Num("1"), Sym(".."), Num("5")}},
      {"1.5e-3 2E+5+1 3-4 7e 1.2.3 9.)",
       {Flt("1.5e-3"), Flt("2E+5"), Sym("+"), Num("1"), Num("3"), Sym("-"), Num("4"), Flt("7e"),
        Flt("1.2.3"), Flt("9."), Sym(")")}},
      {"1-e5", {Num("1"), Sym("-"), Id("e5")}},
      {"$1F $ $fg #13#$0A# #x",
       {Hex("$1F"), Hex("$"), Hex("$f"), Id("g"), Chr("#13"), Chr("#$0A"), Chr("#"), Chr("#"), Id("x")}},
      {":= <= <> >= (. .) .. @@ < > : ( ) . / @ = ^ ,",
       {Sym(":="), Sym("<="), Sym("<>"), Sym(">="), Sym("(."), Sym(".)"), Sym(".."), Sym("@@"),
        Sym("<"), Sym(">"), Sym(":"), Sym("("), Sym(")"), Sym("."), Sym("/"), Sym("@"), Sym("="),
        Sym("^"), Sym(",")}},
      {"x // If 'y' {", {Id("x"), Cmt("// If 'y' {")}},
      {"(* If *)x{ y }z", {Cmt("(* If *)"), Id("x"), Cmt("{ y }"), Id("z")}},
      {"{$I file.inc}x", {Dir("{$I file.inc}"), Id("x")}},
      {"(*) still open", {Cmt("(*) still open")}, R::ParenComment},
      {"(**)", {Cmt("(**)")}},
      {"| \x7f\x80\xff\xe9", {Stray("|"), Stray("\x7f"), Stray("\x80"), Stray("\xff"), Stray("\xe9")}},
      {std::string("a\0b", 3), {Id("a"), Sym(std::string(1, '\0')), Id("b")}},
  };
  // Each case again starts alone from Normal.
  for (const LineCase& c : cases) ExpectLines({c});
}

TEST_F(PasHighlighterTest, LineBreaksInsideALineAreSpaces) {
  // A CR takes one following LF into its token, and each lone LF is a token of its own.
  h_.SetLine("a\r\n\n\n\rb", int(R::Normal));
  std::vector<std::string> texts;
  for (; !h_.GetEol(); h_.Next()) texts.emplace_back(h_.GetToken());
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "\r\n", "\n", "\n", "\r", "b"}))
      << "a CR takes one LF with it; a lone LF is a token of its own";
  // Control bytes such as tab, form feed and 0x01 join the blanks around them in one space token.
  h_.SetLine(" \t\f\x01 x", int(R::Normal));
  EXPECT_EQ(h_.GetToken(), " \t\f\x01 ");
}

TEST_F(PasHighlighterTest, EveryAttributeHasItsNameColourAndStyle) {
  // Every kind has an attribute except system words and the end of the line; the stray "|" shares
  // the Symbol attribute.
  const struct {
    std::string line;
    R start;
    const char* name;
    TColor fg;
    TFontStyles style;
  } cases[] = {
      {"mov", R::AsmBlock, "Assembler", kRed, 0},
      {"{x}", R::Normal, "Comment", clNavy, fsItalic},
      {"{$R+}", R::Normal, "Preprocessor", clNone, fsItalic},
      {"x", R::Normal, "Identifier", clNone, 0},
      {"Begin", R::Normal, "Reserved Word", clNavy, fsBold},
      {"1", R::Normal, "Number", clNone, 0},
      {"1.0", R::Normal, "Float", clNone, 0},
      {"$10", R::Normal, "Hexadecimal", clNone, 0},
      {" ", R::Normal, "Space", clNone, 0},
      {"'s'", R::Normal, "String", kOrange, 0},
      {"#10", R::Normal, "Character", clNone, 0},
      {";", R::Normal, "Symbol", clNone, 0},
      {"|", R::Normal, "Symbol", clNone, 0},
  };
  for (const auto& c : cases) {
    // The attribute is read straight after SetLine, so SetLine already leaves the first token
    // current.
    h_.SetLine(c.line, int(c.start));
    const TSynHighlighterAttributes* a = h_.GetTokenAttribute();
    ASSERT_NE(a, nullptr) << c.line;
    EXPECT_EQ(a->Name, c.name) << c.line;
    EXPECT_EQ(a->Foreground, c.fg) << c.line;
    EXPECT_EQ(a->Background, clNone) << c.line;
    EXPECT_EQ(a->Style, c.style) << c.line;
  }
}

TEST_F(PasHighlighterTest, AsmBlockColoursEverythingButCommentsAndDirectives) {
  // Inside a block every token is Assembler except comments, directives and the closing end; a
  // comment or directive opened in a block ends in its InBlock state and goes back to AsmBlock
  // when it closes.
  ExpectLines({
      {"asm mov eax, 1 end", {Kw("asm", clNone), Asm("mov"), Asm("eax"), Asm(","), Asm("1"), Kw("end", clNavy)}},
      {"Asm", {Kw("Asm", clNone)}, R::AsmBlock},
      {"  push 'x' {$R+} If", {Asm("push"), Asm("'x'"), Dir("{$R+}"), Asm("If")}, R::AsmBlock},
      {"  mov [ebx+$10], eax // ok", {Asm("mov"), Asm("["), Asm("ebx"), Asm("+"), Asm("$10"), Asm("]"),
                                      Asm(","), Asm("eax"), Cmt("// ok")}, R::AsmBlock},
      {"  StartDPM asm", {Asm("StartDPM"), Kw("asm", clNone)}, R::AsmBlock},
      // A comment opened in a block goes back to the block when it closes.
      {"  nop { one", {Asm("nop"), Cmt("{ one")}, R::BraceCommentInBlock},
      {"two } ret (* three", {Cmt("two }"), Asm("ret"), Cmt("(* three")}, R::ParenCommentInBlock},
      {"*) {$I x", {Cmt("*)"), Dir("{$I x")}, R::DirectiveInBlock},
      {"} pop", {Dir("}"), Asm("pop")}, R::AsmBlock},
      {"End;", {Kw("End", clNavy), Sym(";")}},
      {"x", {Id("x")}},
  });
}

TEST_F(PasHighlighterTest, OpenCommentsAndDirectivesRunAcrossLines) {
  // A brace comment over four lines, with an empty line in it.
  ExpectLines({
      {"x := 1; { Begin", {Id("x"), Sym(":="), Num("1"), Sym(";"), Cmt("{ Begin")}, R::BraceComment},
      {"  'If' x", {Cmt("  'If' x")}, R::BraceComment},
      {"", {}, R::BraceComment},
      {"End } If", {Cmt("End }"), Kw("If", clBlue)}},
  });
  // A brace does not close a paren comment, and an unclosed directive carries over in the
  // Directive state.
  ExpectLines({
      {"(* one", {Cmt("(* one")}, R::ParenComment},
      {"} two *", {Cmt("} two *")}, R::ParenComment},
      {")*) x", {Cmt(")*)"), Id("x")}},
      {"{$IFDEF", {Dir("{$IFDEF")}, R::Directive},
      {" X } y", {Dir(" X }"), Id("y")}},
  });
}

TEST_F(PasHighlighterTest, StartStates) {
  // An unknown start state is treated as Normal; an empty line keeps its start state, and Next at
  // the end of a line stays there.
  h_.SetLine("x", 99);  // a state the highlighter never gave
  EXPECT_EQ(h_.TokenKind(), K::Identifier);
  EXPECT_EQ(h_.GetRange(), int(R::Normal));
  h_.SetLine("x", int(R::BraceComment));
  h_.ResetRange();
  EXPECT_EQ(h_.GetRange(), int(R::Normal));
  h_.SetLine("", int(R::Property));
  EXPECT_TRUE(h_.GetEol());
  h_.Next();
  EXPECT_TRUE(h_.GetEol()) << "Next at the end of a line stays there";
  EXPECT_EQ(h_.GetRange(), int(R::Property));
}

TEST_F(PasHighlighterTest, AnyBytesInAnyStateEndWithinTheLine) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(char(b));
  // Every byte value forward and reversed, plus short lines that open a literal, comment or symbol
  // and stop.
  std::vector<std::string> lines = {all, std::string(all.rbegin(), all.rend()), "'", "(*", "{", "{$",
                                    "#", "$", "1.", "1e", "1e-", "(", ".", ":", "<", "@", "/", "\r"};
  // Random lines drawn mostly from the characters that start or end something.
  std::mt19937 rng(53);
  // Bytes that open or end tokens, along with blanks, line breaks and high bytes.
  const std::string special = "'(*){}$#./:;<>@|_eE+-019aZ \r\n\t\x80\xff";
  for (int i = 0; i < 2000; ++i) {
    std::string s;
    const int len = int(rng() % 24);
    for (int j = 0; j < len; ++j)
      s.push_back(rng() % 4 ? special[rng() % special.size()] : char(rng() % 256));
    lines.push_back(s);
  }
  // Every line in every state from Normal through Exports; ScanLine's own checks are the
  // assertions.
  for (const std::string& line : lines)
    for (int r = int(R::Normal); r <= int(R::Exports); ++r) ScanLine(h_, line, R(r));
}

}  // namespace
