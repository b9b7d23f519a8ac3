/*
 * A per-line tokenizer for the Pascal-like script language, used by the source editor. SetLine
 * copies a line and reads its first token; each Next reads one more, from run_ on. range_ carries
 * open comments, directives, asm blocks and property or exports sections from one line to the
 * next. Identifiers are looked up in a word table bucketed by length. A keyword's colour is
 * written into the shared "Reserved Word" attribute, so the attribute is only valid until the next
 * token. TokenKind turns tokens inside an asm block into assembler tokens before GetTokenAttribute
 * maps kinds to looks.
 */
#include "objects/scriptedit/pashighlighter.h"

#include <iterator>
#include <vector>

namespace {

// What a keyword does to the line state once it is scanned.
enum class Effect { None, OpenAsm, ToNormal, ToProperty, ToExports };

struct HighlightWord {
  const char* word;
  TColor colour;  // of "Reserved Word" for this token
  Effect effect = Effect::None;
  bool propertyOnly = false;  // a keyword only in a property declaration
  bool system = false;        // no keyword: drawn as plain text
};

constexpr TColor kPurple = RGB(128, 0, 64);

// The editor's own word list, apart from the compiler's: it knows the type
// names and colours each group of words.
const HighlightWord kWords[] = {
    {"If", clBlue}, {"Then", clBlue}, {"Else", clBlue}, {"case", clBlue},
    {"Begin", clNavy}, {"End", clNavy, Effect::ToNormal},
    {"Repeat", clMaroon}, {"Until", clMaroon},
    {"Boolean", kPurple}, {"Byte", kPurple}, {"Double", kPurple}, {"Extended", kPurple},
    {"Integer", kPurple}, {"Real", kPurple}, {"Single", kPurple}, {"Start_Prog", kPurple},
    {"String", kPurple}, {"Word", kPurple},
    {"Const", clBlack}, {"Do", clBlack}, {"Downto", clBlack}, {"For", clBlack},
    {"Function", clBlack, Effect::ToNormal}, {"Interface", clBlack},
    {"Procedure", clBlack, Effect::ToNormal}, {"Stdcall", clBlack}, {"To", clBlack},
    {"Unit", clBlack}, {"Var", clBlack},
    {"Absolute", clNone}, {"Abstract", clNone}, {"And", clNone}, {"Array", clNone},
    {"As", clNone}, {"Asm", clNone, Effect::OpenAsm}, {"Assembler", clNone},
    {"Class", clNone}, {"Default", clNone}, {"Destructor", clNone}, {"Div", clNone},
    {"Dynamic", clNone}, {"Except", clNone}, {"Export", clNone},
    {"Exports", clNone, Effect::ToExports}, {"External", clNone}, {"Finally", clNone},
    {"Forward", clNone}, {"Implementation", clNone}, {"Initialization", clNone},
    {"Inline", clNone}, {"Library", clNone}, {"Message", clNone}, {"Mod", clNone},
    {"Near", clNone}, {"Not", clNone}, {"Object", clNone}, {"Of", clNone}, {"Or", clNone},
    {"Override", clNone}, {"package", clNone}, {"Packed", clNone}, {"Pascal", clNone},
    {"Program", clNone}, {"Property", clNone, Effect::ToProperty}, {"Protected", clNone},
    {"Published", clNone}, {"Record", clNone}, {"requires", clNone}, {"Set", clNone},
    {"Shl", clNone}, {"Shr", clNone}, {"SObject", clNone}, {"Uses", clNone},
    {"Virtual", clNone}, {"While", clNone}, {"With", clNone}, {"Xor", clNone},
    {"Write", clNone, Effect::None, true}, {"Nodefault", clNone, Effect::None, true},
    {"StartDPM", clNone, Effect::None, false, true}, {"EndDpm", clNone, Effect::None, false, true},
};

// The length of the longest words in kWords ("Implementation", "Initialization"). Longer
// identifiers skip the lookup.
constexpr size_t kLongestWord = 14;

bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(int c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool IsIdentChar(int c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
// NUL is not blank; line feed and carriage return get their own Space tokens in Next.
bool IsBlank(int c) { return c >= 1 && c <= 32 && c != '\n' && c != '\r'; }

// Both texts have the same length because the word comes from the bucket of the identifier's
// length. Setting bit 0x20 matches letters without regard to case; digits and the underscore stay
// distinct.
bool SameWordNoCase(std::string_view ident, const char* word) {
  for (size_t i = 0; i < ident.size(); ++i) {
    if ((ident[i] | 0x20) != (word[i] | 0x20)) return false;  // identifiers are ASCII
  }
  return true;
}

const HighlightWord* FindWord(std::string_view ident) {
  // Words bucketed by length: a line is mostly identifiers, looked up one by one.
  static const auto buckets = [] {
    std::array<std::vector<const HighlightWord*>, kLongestWord + 1> b;
    for (const HighlightWord& w : kWords) b[std::string_view(w.word).size()].push_back(&w);
    return b;
  }();
  if (ident.size() > kLongestWord) return nullptr;
  for (const HighlightWord* w : buckets[ident.size()])
    if (SameWordNoCase(ident, w->word)) return w;
  return nullptr;
}

}  // namespace

TSynPasSyn::TSynPasSyn(TComponent* owner) : TSynCustomHighlighter(owner) {
  const struct {
    Attr attr;
    const char* name;
    TColor foreground;
    TFontStyles style;
  } kLooks[] = {
      {aAssembler, "Assembler", RGB(255, 0, 0), 0},
      {aComment, "Comment", RGB(0, 0, 128), fsItalic},
      {aPreprocessor, "Preprocessor", clNone, fsItalic},
      {aIdentifier, "Identifier", clNone, 0},
      {aReservedWord, "Reserved Word", clNone, fsBold},
      {aNumber, "Number", clNone, 0},
      {aFloat, "Float", clNone, 0},
      {aHexadecimal, "Hexadecimal", clNone, 0},
      {aSpace, "Space", clNone, 0},
      {aString, "String", RGB(255, 128, 0), 0},
      {aCharacter, "Character", clNone, 0},
      {aSymbol, "Symbol", clNone, 0},
  };
  for (const auto& l : kLooks) attrs_[l.attr] = {l.name, l.foreground, clNone, l.style};
}

void TSynPasSyn::SetLine(std::string_view line, TRange startRange) {
  line_.assign(line);
  pos_ = run_ = 0;
  // A state outside Normal..Exports falls back to Normal.
  const bool known = startRange >= static_cast<TRange>(TPasRange::Normal) &&
                     startRange <= static_cast<TRange>(TPasRange::Exports);
  range_ = known ? static_cast<TPasRange>(startRange) : TPasRange::Normal;
  Next();
}

void TSynPasSyn::Symbol(size_t length) {
  kind_ = TPasTokenKind::Symbol;
  run_ += length;
}

void TSynPasSyn::Next() {
  pos_ = run_;
  // asmStart_ holds only for the token that opened the block, so only the "Asm" keyword itself
  // escapes the assembler colouring.
  asmStart_ = false;
  // At the end of the line run_ no longer moves, so every further Next gives EndOfLine again.
  if (run_ >= line_.size()) {
    kind_ = TPasTokenKind::EndOfLine;
    return;
  }
  // A comment or directive left open on an earlier line is continued before anything else is
  // looked at.
  switch (range_) {
    case TPasRange::ParenComment:
    case TPasRange::ParenCommentInBlock:
      ParenCommentRest();
      return;
    case TPasRange::BraceComment:
    case TPasRange::BraceCommentInBlock:
    case TPasRange::Directive:
    case TPasRange::DirectiveInBlock:
      BraceRest();
      return;
    default:
      break;
  }
  const int c = At(run_);
  const int c1 = At(run_ + 1);
  if (IsBlank(c)) {
    kind_ = TPasTokenKind::Space;
    while (IsBlank(At(run_))) ++run_;
    return;
  }
  if (IsLetter(c) || c == '_') return ScanIdentifier();
  if (IsDigit(c)) return ScanNumber();
  switch (c) {
    case '\n':
      kind_ = TPasTokenKind::Space;
      ++run_;
      return;
    case '\r':
      kind_ = TPasTokenKind::Space;
      // A CR LF pair is one Space token.
      run_ += c1 == '\n' ? 2 : 1;
      return;
    // A character code such as #13 or #$0D is one token, with its hex digits and '$'.
    case '#':
      kind_ = TPasTokenKind::Char;
      ++run_;
      while (At(run_) == '$' || IsHexDigit(At(run_))) ++run_;
      return;
    case '$':
      kind_ = TPasTokenKind::Hex;
      ++run_;
      while (IsHexDigit(At(run_))) ++run_;
      return;
    case '\'':
      return ScanString();
    case '(':
      // "(*" opens a comment and "(." is a two-character symbol.
      if (c1 == '*') {
        range_ = InBlock() ? TPasRange::ParenCommentInBlock : TPasRange::ParenComment;
        run_ += 2;
        return ParenCommentRest();
      }
      return Symbol(c1 == '.' ? 2 : 1);
    case '.':
      return Symbol(c1 == ')' || c1 == '.' ? 2 : 1);
    case '/':
      // A line comment takes the rest of the line and leaves the state unchanged.
      if (c1 == '/') {
        kind_ = TPasTokenKind::Comment;
        run_ = line_.size();
        return;
      }
      return Symbol(1);
    case ':':
    case '>':
      return Symbol(c1 == '=' ? 2 : 1);
    case ';':
      // A semicolon closes a property declaration or an exports section.
      if (range_ == TPasRange::Property || range_ == TPasRange::Exports) range_ = TPasRange::Normal;
      return Symbol(1);
    case '<':
      return Symbol(c1 == '=' || c1 == '>' ? 2 : 1);
    case '@':
      return Symbol(c1 == '@' ? 2 : 1);
    case '{':
      // "{$" opens a directive, any other brace a comment. Inside an asm block the InBlock
      // variants bring the state back to AsmBlock once they close.
      if (c1 == '$')
        range_ = InBlock() ? TPasRange::DirectiveInBlock : TPasRange::Directive;
      else
        range_ = InBlock() ? TPasRange::BraceCommentInBlock : TPasRange::BraceComment;
      ++run_;
      return BraceRest();
    default:
      // '|' and values from 127 up are one-character Stray tokens, drawn with the symbol look.
      if (c == '|' || c >= 127) {
        kind_ = TPasTokenKind::Stray;
        ++run_;
        return;
      }
      return Symbol(1);  // NUL and the rest of the punctuation
  }
}

// Without "*)" the rest of the line is comment and the state stays open for the next line. Closing
// an in-block comment returns to AsmBlock.
void TSynPasSyn::ParenCommentRest() {
  kind_ = TPasTokenKind::Comment;
  for (; run_ < line_.size(); ++run_) {
    if (line_[run_] == '*' && At(run_ + 1) == ')') {
      run_ += 2;
      range_ = range_ == TPasRange::ParenCommentInBlock ? TPasRange::AsmBlock : TPasRange::Normal;
      return;
    }
  }
}

void TSynPasSyn::BraceRest() {
  const bool directive = range_ == TPasRange::Directive || range_ == TPasRange::DirectiveInBlock;
  const bool inBlock = range_ == TPasRange::DirectiveInBlock || range_ == TPasRange::BraceCommentInBlock;
  // The token's kind comes from the state: a directive or a brace comment.
  kind_ = directive ? TPasTokenKind::Directive : TPasTokenKind::Comment;
  for (; run_ < line_.size(); ++run_) {
    if (line_[run_] == '}') {
      ++run_;
      range_ = inBlock ? TPasRange::AsmBlock : TPasRange::Normal;
      return;
    }
  }
}

// 'it''s' is one string token. An unclosed string ends at the line's end without carrying over to
// the next line.
void TSynPasSyn::ScanString() {
  kind_ = TPasTokenKind::String;
  ++run_;
  while (run_ < line_.size()) {
    if (line_[run_++] != '\'') continue;
    if (At(run_) != '\'') return;
    ++run_;  // a doubled quote stands for one inside the string
  }
}

void TSynPasSyn::ScanNumber() {
  kind_ = TPasTokenKind::Number;
  ++run_;
  // "1.5e-3" stays one Float token: the sign after 'e' is kept. "1..5" stops before the two dots,
  // which become a symbol. A sign anywhere else ends the number.
  for (;; ++run_) {
    const int c = At(run_);
    if (IsDigit(c)) continue;
    if (c == '.') {
      if (At(run_ + 1) == '.') return;  // a range: 1..5
      kind_ = TPasTokenKind::Float;
    } else if (c == 'e' || c == 'E') {
      kind_ = TPasTokenKind::Float;
    } else if (c == '+' || c == '-') {
      const int before = At(run_ - 1);
      if (kind_ != TPasTokenKind::Float || (before != 'e' && before != 'E')) return;
    } else {
      return;
    }
  }
}

void TSynPasSyn::ScanIdentifier() {
  while (IsIdentChar(At(run_))) ++run_;
  TSynHighlighterAttributes& reserved = attrs_[aReservedWord];
  // The shared colour is reset for each identifier. It keeps a keyword's colour only until the
  // next identifier.
  reserved.Foreground = clNone;
  const HighlightWord* w = FindWord(GetToken());
  // Property-only words such as "Write" count as keywords only inside a property declaration.
  if (w && w->propertyOnly && range_ != TPasRange::Property) w = nullptr;
  if (!w) {
    kind_ = TPasTokenKind::Identifier;
    return;
  }
  // System words get no attribute, so they draw with the editor's own look.
  if (w->system) {
    kind_ = TPasTokenKind::SystemWord;
    return;
  }
  kind_ = TPasTokenKind::Keyword;
  reserved.Foreground = w->colour;
  // "End", "Function" and "Procedure" return to Normal; this is also how an asm block closes.
  // "Property" and "Exports" hold until the next semicolon.
  switch (w->effect) {
    case Effect::OpenAsm:
      range_ = TPasRange::AsmBlock;
      asmStart_ = true;
      break;
    case Effect::ToNormal:
      range_ = TPasRange::Normal;
      break;
    case Effect::ToProperty:
      range_ = TPasRange::Property;
      break;
    case Effect::ToExports:
      range_ = TPasRange::Exports;
      break;
    case Effect::None:
      break;
  }
}

TPasTokenKind TSynPasSyn::TokenKind() const {
  // Inside an asm block every token except comments, blanks, end of line and directives is
  // reported as Assembler.
  if (range_ != TPasRange::AsmBlock || asmStart_) return kind_;
  switch (kind_) {
    case TPasTokenKind::Comment:
    case TPasTokenKind::Space:
    case TPasTokenKind::EndOfLine:
    case TPasTokenKind::Directive:
      return kind_;
    default:
      return TPasTokenKind::Assembler;
  }
}

const TSynHighlighterAttributes* TSynPasSyn::GetTokenAttribute() const {
  // By kind, in the order of TPasTokenKind; -1: the editor's own look.
  static constexpr int kKindAttr[] = {
      aAssembler, aComment, aIdentifier, aReservedWord, -1 /* end of line */, aNumber, aSpace,
      aString, aSymbol, aSymbol /* stray */, aFloat, aHexadecimal, aPreprocessor, aCharacter,
      -1 /* system word */};
  // The check covers only the table's length, not the order of its entries against TPasTokenKind.
  static_assert(std::size(kKindAttr) == size_t(TPasTokenKind::SystemWord) + 1);
  const int a = kKindAttr[static_cast<int>(TokenKind())];
  return a < 0 ? nullptr : &attrs_[static_cast<size_t>(a)];
}
