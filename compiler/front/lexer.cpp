/*
 * Turns the source string into tokens one at a time. NextToken skips blanks and comments, then
 * reads an identifier, number, quoted string or symbol into tok_, advancing the scan state st_
 * with its line and column. Identifiers are classified as a declared type, keyword, unit name or
 * variable, the first, third and fourth through the optional symbol callbacks. A unit name and its
 * dot are folded into the qualifier of the identifier that follows. Malformed input goes through
 * Fail, which records the error and moves the scan to the end, so later calls yield only the
 * end-of-text token.
 */
#include "compiler/front/lexer.h"

#include <array>
#include <cstring>
#include <vector>

// Words are upper case, and several share a code, such as INTEGER and LONGINT. CASE and TYPE
// appear twice with the same code, and FindKeyword returns the first entry found.
const KeywordEntry kKeywordTable[kKeywordCount] = {
    {"IF", 0},          {"THEN", 1},        {"ELSE", 2},       {"REPEAT", 3},
    {"UNTIL", 4},       {"WHILE", 5},       {"DO", 6},         {"CASE", 10},
    {"FOR", 11},        {"BEGIN", 7},       {"END", 8},        {"OF", 9},
    {"AND", 12},        {"OR", 13},         {"XOR", 14},       {"NOT", 15},
    {"DIV", 32},        {"PROCEDURE", 39},  {"FUNCTION", 40},  {"SOBJECT", 41},
    {"ARRAY", 42},      {"TYPE", 58},       {"VAR", 59},       {"CONST", 35},
    {"CASE", 10},       {"FILE", 19},       {"TO", 20},        {"DOWNTO", 21},
    {"GOTO", 22},       {"EXIT", 23},       {"BOOLEAN", 66},   {"INTBOOL", 72},
    {"INTEGER", 67},    {"TCOLOR", 74},     {"LONGINT", 67},   {"REAL", 68},
    {"EXTENDED", 68},   {"SINGLE", 82},     {"BYTE", 69},      {"CHAR", 70},
    {"STRING", 71},     {"WORD", 73},       {"TRUE", 17},      {"FALSE", 18},
    {"READEQU", 61},    {"WRITEEQU", 62},   {"STDCALL", 76},   {"NAME", 77},
    {"INLINE", 78},     {"ASM", 79},        {"TYPE", 58},      {"RECORD", 80},
    {"SIZEOF", 46},     {"PROGRAM", 52},    {"INTERFACE", 57}, {"IMPLEMENTATION", 56},
    {"USES", 54},       {"UNIT", 55},       {"EQUIVALENT", 60}, {"DOUBLE", 83},
    {"OPENPARAMS", 84},
};

namespace {

// Hex digits have their own bit so that A-F can be letters and hex digits at once.
enum : uint8_t { kLetter = 1, kDigit = 2, kHexDigit = 4 };

constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> c{};
  for (int i = 'A'; i <= 'Z'; ++i) c[i] = kLetter;
  for (int i = 'a'; i <= 'z'; ++i) c[i] = kLetter;
  c['_'] = kLetter;
  for (int i = '0'; i <= '9'; ++i) c[i] = kDigit | kHexDigit;
  for (int i = 'A'; i <= 'F'; ++i) c[i] |= kHexDigit;
  for (int i = 'a'; i <= 'f'; ++i) c[i] |= kHexDigit;
  return c;
}
constexpr std::array<uint8_t, 256> kClass = MakeClasses();

inline bool IsIdentChar(unsigned char ch) { return kClass[ch] & (kLetter | kDigit); }
inline bool IsDigit(unsigned char ch) { return kClass[ch] & kDigit; }

// Refusal texts outside the numbered table; number 14 is the table's missing-numeric-value text.
constexpr const char* kNumberTooLong = "Constante num\xE9rique trop longue (255 caract\xE8res au plus)";
constexpr const char* kBadRealLiteral = "Constante R\xE9" "elle erron\xE9" "e";
constexpr int kErrNumberMissing = 14;

// An integer literal fits when it is a 32-bit value, signed or not:
// -2147483648 .. 4294967295 in decimal, up to $FFFFFFFF in hexadecimal.
bool IntegerLiteralFits(std::string_view t) {
  const bool hex = !t.empty() && t[0] == '$';
  const bool negative = !t.empty() && t[0] == '-';
  // For a negative value the limit is the magnitude of the lowest 32-bit value. Digits are
  // accumulated in 64 bits and checked after each one, so v never reaches a size that could
  // overflow. For example, -2147483649 fails on its last digit.
  const uint64_t limit = negative ? 2147483648u : 4294967295u;
  uint64_t v = 0;
  for (size_t i = (hex || negative) ? 1 : 0; i < t.size(); ++i) {
    const char c = t[i];
    // OR 0x20 lowers A-F, so F gives 15. The caller has already restricted the characters to
    // decimal digits, or to hex digits after '$'.
    const unsigned digit = c <= '9' ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
    v = v * (hex ? 16 : 10) + digit;
    if (v > limit) return false;
  }
  return true;
}

// Keywords bucketed by length and first letter; within a bucket the table's
// order is kept, so the first match is the one a linear search would find.
struct KeywordIndex {
  // IMPLEMENTATION, the longest keyword, has 14 letters.
  static constexpr size_t kMaxLen = 14;
  std::vector<uint8_t> buckets[kMaxLen + 1][26];
  KeywordIndex() {
    for (int i = 0; i < kKeywordCount; ++i) {
      size_t n = std::strlen(kKeywordTable[i].word);
      // Each table word starts with A-Z and is at most kMaxLen long, so both indexes stay in
      // range.
      buckets[n][kKeywordTable[i].word[0] - 'A'].push_back(uint8_t(i));
    }
  }
};
const KeywordIndex& Keywords() {
  static const KeywordIndex index;
  return index;
}

// Single-character symbols; 0 marks "no token".
constexpr std::array<uint8_t, 256> MakeSymbols() {
  std::array<uint8_t, 256> s{};
  s['<'] = tkLess;
  s['>'] = tkGreater;
  s['='] = tkEqual;
  s['+'] = tkPlus;
  s['-'] = tkMinus;
  s['/'] = tkSlash;
  s['*'] = tkStar;
  s['^'] = tkCaret;
  s['['] = tkLeftBracket;
  s[']'] = tkRightBracket;
  s[':'] = tkColon;
  s[')'] = tkRightParen;
  s['('] = tkLeftParen;
  s['.'] = tkDot;
  s[','] = tkComma;
  s[';'] = tkSemicolon;
  s['&'] = tkAnd;
  return s;
}
constexpr std::array<uint8_t, 256> kSymbol = MakeSymbols();

}  // namespace

int FindKeyword(std::string_view w) {
  // Expects an upper-case word: a first character outside A-Z, or a length under 2 or over 14,
  // cannot be a keyword. Only the bucket for that length and first letter is scanned, and lengths
  // already match, so memcmp over the word's size compares the whole word.
  if (w.size() < 2 || w.size() > KeywordIndex::kMaxLen || w[0] < 'A' || w[0] > 'Z') return -1;
  for (uint8_t i : Keywords().buckets[w.size()][w[0] - 'A'])
    if (std::memcmp(kKeywordTable[i].word, w.data(), w.size()) == 0) return kKeywordTable[i].token;
  return -1;
}

// Any token not listed, including an identifier, gives 18, the same default NextToken gives each
// new token.
uint8_t TokenToTypeCode(uint8_t token) {
  switch (token) {
    case tkBoolean: return 3;
    case tkIntegerType: return 4;
    case tkRealType: return 5;
    case tkByte: return 7;
    case tkChar: return 6;
    case tkStringType: return 9;
    case tkIntBool: return 17;
    case tkWord: return 20;
    case tkTColor: return 23;
    case tkRecord: return 21;
    case tkNamedType: return 22;
    case tkSingle: return 24;
    case tkDouble: return 25;
    case tkOpenParams: return 26;
    case tkArray: return 10;
    case tkString: return 2;
    case tkInteger: return 1;
    case tkReal: return 0;
    default: return 18;
  }
}

TParser::TParser(std::string source, CompileErrorState& errors, LexerSymbols* symbols)
    : src_(std::move(source)), errors_(errors), symbols_(symbols) {
  // The first token is read at once, so tok_ is valid right after construction.
  NextToken();
}

bool TParser::IsNegativeLiteral() const {
  // Integer and real tokens keep a leading minus in their text, since NextToken reads '-' directly
  // followed by a digit as part of the number.
  return (tok_.code == tkInteger || tok_.code == tkReal) && !tok_.text.empty() &&
         tok_.text[0] == '-';
}

// Moves past the token only on a match. Otherwise it records text as the error, which also moves
// the scan to the end.
bool TParser::Expect(uint8_t token, std::string_view text) {
  if (tok_.code == token) {
    NextToken();
    return true;
  }
  ReportCompileError(text);
  return false;
}

void TParser::Fail(int errorNumber, int32_t line, int32_t column) { Fail(CompilerErrorText(errorNumber), line, column); }

// Records the error, which is kept only if it is the first, then puts the scan at the end of the
// text. The token is replaced by an empty one at the current line and column. After this,
// NextToken yields only the end-of-text token, so callers unwind without reading further input.
void TParser::Fail(std::string_view text, int32_t line, int32_t column) {
  errors_.Report(text, line, column);
  st_.pos = src_.size();
  st_.tokenStart = st_.pos;
  tok_ = LexToken{};
  tok_.line = st_.line;
  tok_.column = st_.column;
}

// Skips blanks and both kinds of comments. False when the scan ended in an error.
bool TParser::SkipBlanks() {
  const char* s = src_.c_str();
  const size_t n = src_.size();
  size_t pos = st_.pos;
  int32_t line = st_.line, column = st_.column;
  bool ok = true;
  for (;;) {
    // The string's terminating NUL ends the scan. A NUL found before src_.size() is a character
    // inside the text and counts as an error.
    unsigned char ch = s[pos];
    if (ch == 0) {
      if (pos < n) ok = false;  // a NUL inside the text
      break;
    }
    // Every control character and the space count as blanks. Only '\n' starts a new line; a '\r'
    // before it just adds a column.
    if (ch <= 32) {
      ++pos;
      if (ch == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    } else if (ch == '/' && s[pos + 1] == '/') {
      // The newline is not consumed here, so the blank branch counts the line.
      pos += 2;
      while (s[pos] != '\n' && s[pos] != 0) ++pos;
    } else if (ch == '{') {
      // Braces nest, so { a { b } c } closes only at the second }. The first character read is the
      // opening brace, which takes depth from 0 to 1.
      int depth = 0;
      do {
        ch = s[pos];
        if (ch == 0) {
          st_.pos = pos;
          st_.line = line;
          st_.column = column;
          // A NUL inside the text gives the bad-character error, and the end of the text the
          // unclosed-comment error, both at the position reached.
          Fail(pos < n ? kErrBadCharacter : kErrCommentNotClosed, line, column);
          return false;
        }
        ++pos;
        if (ch == '{') {
          ++depth;
        } else if (ch == '}') {
          --depth;
        }
        if (ch == '\n') {
          ++line;
          column = 1;
        } else {
          ++column;
        }
      } while (depth > 0);
    } else {
      break;
    }
  }
  st_.pos = pos;
  st_.line = line;
  st_.column = column;
  if (!ok) Fail(kErrBadCharacter, line, column);
  return ok;
}

// The loop runs again only after a unit name and its dot. Every other path returns after one
// token. qualified marks that a unit prefix was read, so the following identifier carries it in
// tok_.unit.
void TParser::NextToken() {
  bool qualified = false;
  tok_.unit.clear();
  for (;;) {
    if (!SkipBlanks()) return;
    const char* s = src_.c_str();
    const size_t start = st_.pos;
    size_t pos = start;
    st_.tokenStart = start;
    tok_.line = st_.line;
    tok_.column = st_.column;
    // The per-token lookup fields are reset so that nothing from the previous token's variable
    // lookup carries over.
    tok_.typeCode = 18;
    tok_.varIndex = -1;
    tok_.local = tok_.byRef = tok_.objectField = false;
    unsigned char ch = s[pos];

    if (ch == 0) {
      tok_.code = tkEndOfText;
      tok_.text.clear();
      return;
    }
    if (kClass[ch] & kLetter) {
      do ++pos;
      while (IsIdentChar(s[pos]));
      // Position and column advance by the full identifier, but the kept text and the length
      // passed to ClassifyIdentifier are cut to kTokenTextMax, which that method's buffer needs.
      size_t len = pos - start;
      st_.pos = pos;
      st_.column += int32_t(len);
      if (len > kTokenTextMax) len = kTokenTextMax;
      tok_.text.assign(s + start, len);
      ClassifyIdentifier(s + start, len);
      if (unitNamePending_) {
        // A unit name: "." and the qualified name follow.
        unitNamePending_ = false;
        qualifier_.clear();
        // The dot must follow the unit name directly, with no blanks. The qualifier is stored in
        // upper case, and the scan steps past the dot before reading the next identifier.
        if (s[st_.pos] != '.') {
          Fail(kErrPointMissing, st_.line, st_.column);
          return;
        }
        for (size_t i = 0; i < tok_.text.size(); ++i) {
          char c = tok_.text[i];
          qualifier_.push_back((c >= 'a' && c <= 'z') ? char(c - 32) : c);
        }
        ++st_.pos;
        ++st_.column;
        qualified = true;
        continue;
      }
      if (qualified) tok_.unit = qualifier_;
      return;
    }
    // A minus belongs to the number only when a digit follows at once, so -5 is one integer token
    // and - 5 is a minus followed by 5.
    if (IsDigit(ch) || (ch == '-' && IsDigit(s[pos + 1]))) {
      ++pos;
      while (IsDigit(s[pos])) ++pos;
      tok_.code = tkInteger;
      // "1.5" is a real, "1..5" an integer before a range.
      if (s[pos] == '.' && s[pos + 1] != '.') {
        tok_.code = tkReal;
        while (s[pos] == '.' || IsDigit(s[pos])) ++pos;
      }
    } else if (ch == '$') {
      // A lone '$' with no digits is refused below.
      ++pos;
      while (kClass[static_cast<unsigned char>(s[pos])] & kHexDigit) ++pos;
      tok_.code = tkInteger;
    } else if (ch == '\'' || ch == '#') {
      ScanString();
      return;
    } else {
      // next is read before pos moves. At the last character it is the terminating NUL, which
      // matches no second character.
      char next = s[pos + 1];
      ++pos;
      if (ch == ':' && next == '=') {
        tok_.code = tkAssign;
        ++pos;
      } else if (ch == '<' && next == '>') {
        tok_.code = tkNotEqual;
        ++pos;
      } else if (ch == '<' && next == '=') {
        tok_.code = tkLessEqual;
        ++pos;
      } else if (ch == '>' && next == '=') {
        tok_.code = tkGreaterEqual;
        ++pos;
      } else {
        // A character with no entry in kSymbol becomes tkNoToken and still consumes one character.
        tok_.code = kSymbol[ch] ? kSymbol[ch] : uint8_t(tkNoToken);
      }
    }
    size_t len = pos - start;
    // A number is refused rather than read as another value: cut to the
    // token's 255 characters, a "$" without digits, a second decimal point.
    if (tok_.code == tkInteger || tok_.code == tkReal) {
      // The checks run on the full length before any cut. For example, $ alone, 1.2.3 with two
      // points, 4294967296 and a 300-digit number are all refused. Fail leaves the scan at the
      // end, so a refused number is never consumed as a token.
      const std::string_view number(s + start, len);
      const char* refused = nullptr;
      if (len > kTokenTextMax) refused = kNumberTooLong;
      else if (number == "$") refused = CompilerErrorText(kErrNumberMissing).c_str();
      else if (tok_.code == tkReal && number.find('.') != number.rfind('.')) refused = kBadRealLiteral;
      else if (tok_.code == tkInteger && !IntegerLiteralFits(number)) refused = kIntegerOutOfRangeText;
      if (refused) {
        Fail(refused, tok_.line, tok_.column);
        return;
      }
    }
    st_.pos = pos;
    st_.column += int32_t(len);
    tok_.text.assign(s + start, len > kTokenTextMax ? kTokenTextMax : len);
    return;
  }
}

// Quoted pieces and #nn codes, one after another, decoded into the token text.
void TParser::ScanString() {
  // Pieces chain without blanks, so 'It''s'#13#10 decodes to It's followed by two control
  // characters. put drops characters beyond kTokenTextMax, so a long string is cut rather than
  // refused.
  const char* s = src_.c_str();
  size_t pos = st_.pos;
  std::string& out = tok_.text;
  out.clear();
  auto put = [&](char c) {
    if (out.size() < kTokenTextMax) out.push_back(c);
  };
  for (;;) {
    char ch = s[pos];
    if (ch == '\'') {
      ++pos;
      for (;;) {
        char c = s[pos];
        if (c == '\'') {
          // A doubled quote inside the string stands for one quote.
          if (s[pos + 1] != '\'') {
            ++pos;
            break;
          }
          put('\'');
          pos += 2;
        } else if (c == '\n' || c == '\r' || c == 0) {
          // Unterminated: the string meets the line end, the text end or a NUL.
          Fail(kErrBadCharacter, tok_.line, tok_.column);
          return;
        } else {
          put(c);
          ++pos;
        }
      }
    } else if (ch == '#') {
      ++pos;
      if (!IsDigit(s[pos])) {
        Fail(kErrBadCharacter, tok_.line, tok_.column);
        return;
      }
      unsigned code = 0;
      while (IsDigit(s[pos])) code = (code * 10 + unsigned(s[pos++] - '0')) & 0xFF;
      put(char(code));
    } else {
      break;
    }
  }
  // The column advances by the raw source length, quotes and # codes included, not by the decoded
  // length.
  st_.column += int32_t(pos - st_.pos);
  st_.pos = pos;
  tok_.code = tkString;
}

// The lookup order decides meaning: a declared type wins over a keyword, a keyword over a unit
// name, and a unit name over a variable. The upper-case copy serves those lookups, but the
// variable lookup gets tok_.text as written.
void TParser::ClassifyIdentifier(const char* start, size_t len) {
  // len is at most kTokenTextMax here, so the buffer holds it. The copy is not NUL-terminated and
  // is used only through the string_view.
  char upper[kTokenTextMax + 1];
  for (size_t i = 0; i < len; ++i) {
    char c = start[i];
    upper[i] = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
  }
  std::string_view name(upper, len);
  if (symbols_) {
    int t = symbols_->DeclaredTypeToken(name);
    if (t >= 0) {
      tok_.code = uint8_t(t);
      return;
    }
  }
  int k = FindKeyword(name);
  if (k >= 0) {
    tok_.code = uint8_t(k);
    return;
  }
  tok_.code = tkIdentifier;
  // SYSTEM is always a unit name; any other name needs the symbol callbacks. NextToken checks the
  // flag right after this returns and then demands a dot.
  if (name == "SYSTEM" || (symbols_ && symbols_->IsUsedUnit(name))) {
    unitNamePending_ = true;
    return;
  }
  LexVariable v;
  // Variables are looked up only while lookupVariables_ is set.
  if (symbols_ && lookupVariables_ && symbols_->LookupVariableToken(tok_.text, v)) {
    tok_.varIndex = v.index;
    tok_.typeCode = v.typeCode;
    tok_.local = v.local;
    tok_.byRef = v.byRef;
    tok_.objectField = v.objectField;
    // A variable of type code 1, the code TokenToTypeCode gives tkInteger, becomes an integer
    // token carrying its value text, so the parser sees a number rather than a name.
    if (v.typeCode == 1) {
      tok_.code = tkInteger;
      tok_.text = v.valueText.substr(0, kTokenTextMax);
    }
  }
}
