// The script lexer: one token at a time with its code and text, identifiers
// classified against the keyword table and the compiler's symbol tables, line
// and column for error messages, and saved states for the parser's look-ahead.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/front/compileerrors.h"

// Token codes of keywords, symbols and literal kinds.
enum TokenCode : uint8_t {
  tkIf = 0, tkThen = 1, tkElse = 2, tkRepeat = 3, tkUntil = 4, tkWhile = 5, tkDo = 6,
  tkBegin = 7, tkEnd = 8, tkOf = 9, tkCase = 10, tkFor = 11, tkAnd = 12, tkOr = 13,
  tkXor = 14, tkNot = 15, tkNotEqual = 16, tkTrue = 17, tkFalse = 18, tkFile = 19,
  tkTo = 20, tkDownto = 21, tkGoto = 22, tkExit = 23, tkLess = 24, tkLessEqual = 25,
  tkGreater = 26, tkGreaterEqual = 27, tkEqual = 28, tkPlus = 29, tkMinus = 30,
  tkSlash = 31, tkDiv = 32, tkStar = 33, tkCaret = 34, tkConst = 35, tkString = 36,
  tkInteger = 37, tkReal = 38, tkProcedure = 39, tkFunction = 40, tkSobject = 41,
  tkArray = 42, tkLeftBracket = 43, tkRightBracket = 44, tkColon = 45, tkSizeof = 46,
  tkRightParen = 47, tkLeftParen = 48, tkDot = 49, tkComma = 50, tkSemicolon = 51,
  tkProgram = 52, tkUses = 54, tkUnit = 55, tkImplementation = 56, tkInterface = 57,
  tkType = 58, tkVar = 59, tkEquivalent = 60, tkReadEqu = 61, tkWriteEqu = 62,
  tkIdentifier = 63, tkNoToken = 64, tkEndOfText = 65, tkBoolean = 66, tkIntegerType = 67,
  tkRealType = 68, tkByte = 69, tkChar = 70, tkStringType = 71, tkIntBool = 72, tkWord = 73,
  tkTColor = 74, tkAssign = 75, tkStdcall = 76, tkName = 77, tkInline = 78, tkAsm = 79,
  tkRecord = 80, tkNamedType = 81, tkSingle = 82, tkDouble = 83, tkOpenParams = 84,
};

struct KeywordEntry {
  const char* word;
  uint8_t token;
};
inline constexpr int kKeywordCount = 61;
// In search order; CASE and TYPE stand twice with the same codes.
extern const KeywordEntry kKeywordTable[kKeywordCount];

// The keyword's token code, or -1. upperWord is upper case.
int FindKeyword(std::string_view upperWord);
// The ScriptTypeCode that a type token, literal kind or ARRAY stands for; 18 otherwise.
uint8_t TokenToTypeCode(uint8_t token);

// What the lexer needs of the compiler's symbol tables.
struct LexVariable {
  int32_t index = -1;
  uint8_t typeCode = 18;
  bool local = false;
  bool byRef = false;
  bool objectField = false;
  std::string valueText;  // an integer constant's value
};

class LexerSymbols {
 public:
  virtual ~LexerSymbols() = default;
  // Token code of a declared type (its simple type's code, or tkNamedType), or -1.
  virtual int DeclaredTypeToken(std::string_view upperName) = 0;
  // The variable an identifier names; the name is given as written.
  virtual bool LookupVariableToken(std::string_view name, LexVariable& out) = 0;
  virtual bool IsUsedUnit(std::string_view upperName) = 0;
};

struct LexToken {
  uint8_t code = tkEndOfText;
  std::string text;  // at most 255 bytes
  uint8_t typeCode = 18;
  int32_t varIndex = -1;
  bool local = false;
  bool byRef = false;
  bool objectField = false;
  std::string unit;    // the unit named before it (UNIT.NAME), upper case
  int32_t line = 1;    // where the token starts
  int32_t column = 1;
};

inline constexpr size_t kTokenTextMax = 255;

class TParser {
 public:
  // Scans source (Windows-1252 bytes) and reads the first token at once.
  // Errors go to errors; symbols may be null (no declared names).
  TParser(std::string source, CompileErrorState& errors, LexerSymbols* symbols = nullptr);

  void NextToken();

  const LexToken& Current() const { return tok_; }
  uint8_t Token() const { return tok_.code; }
  const std::string& TokenText() const { return tok_.text; }
  uint8_t TypeCode() const { return tok_.typeCode; }
  int32_t VariableIndex() const { return tok_.varIndex; }
  bool IsNegativeLiteral() const;

  // The running position: the line, and the column of the next character to
  // scan. Columns count from 1 on every line.
  int32_t Line() const { return st_.line; }
  int32_t Column() const { return st_.column; }
  // The source byte right after the current token (0 at the end).
  char NextChar() const { return src_[st_.pos]; }

  // Look-ahead of one token.
  void SaveToken() { slots_[0] = st_; SaveTok(0); }
  void RestoreToken() { Restore(0); }
  // Assignment statements compile the expression before the target.
  void SaveStatementStart() { slots_[1] = st_; SaveTok(1); }
  void SwapToStatementStart() { slots_[2] = st_; SaveTok(2); Restore(1); }
  void ReturnFromStatementStart() { Restore(2); }

  // Reading ahead any number of tokens: where to come back to, and whether
  // errors are recorded meanwhile (not while reading ahead: the tokens are
  // read again, and report their errors then, in their turn).
  struct Position;
  Position Here() const;
  void Back(const Position& p);
  void ReadingAhead(bool on) { readingAhead_ += on ? 1 : -1; }

  // Parameter names of a routine header are not looked up as variables.
  void SetVariableLookup(bool on) { lookupVariables_ = on; }
  // Set by "UNIT." before a name; its users clear it once used.
  const std::string& UnitQualifier() const { return qualifier_; }
  void ClearUnitQualifier() { qualifier_.clear(); }
  // The register tracker parks the pending qualifier while nested arguments compile.
  std::string* UnitQualifierSlot() { return &qualifier_; }

  // Records the first error at the current line and column.
  void ReportCompileError(std::string_view text) { errors_.Report(text, st_.line, st_.column); }
  // Reads past the expected token, or reports text (syntax error when empty).
  bool Expect(uint8_t token, std::string_view text);

  CompileErrorState& Errors() { return errors_; }

 private:
  struct State {
    size_t pos = 0;
    int32_t line = 1;
    int32_t column = 1;
    size_t tokenStart = 0;
  };

  void SaveTok(int i) { saved_[i] = tok_; }
  void Restore(int i) {
    st_ = slots_[i];
    tok_ = saved_[i];
  }
  // Ends the scan: the error is recorded and every later token is the end of text.
  void Fail(int errorNumber, int32_t line, int32_t column);
  void Fail(std::string_view text, int32_t line, int32_t column);
  bool SkipBlanks();
  void ScanString();
  void ClassifyIdentifier(const char* start, size_t len);

  std::string src_;
  CompileErrorState& errors_;
  LexerSymbols* symbols_;
  State st_;
  LexToken tok_;
  State slots_[3];
  LexToken saved_[3];
  bool lookupVariables_ = true;
  std::string qualifier_;
  bool unitNamePending_ = false;
  int readingAhead_ = 0;  // nested look-aheads

 public:
  struct Position {
    State state;
    LexToken token;
    std::string qualifier;
    bool unitNamePending = false;
  };
};

inline TParser::Position TParser::Here() const { return {st_, tok_, qualifier_, unitNamePending_}; }
inline void TParser::Back(const Position& p) {
  st_ = p.state;
  tok_ = p.token;
  qualifier_ = p.qualifier;
  unitNamePending_ = p.unitNamePending;
}
