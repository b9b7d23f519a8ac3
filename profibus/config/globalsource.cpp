#include "profibus/config/globalsource.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "compiler/front/compileerrors.h"
#include "compiler/front/lexer.h"
#include "platform/system/encoding.h"
#include "profibus/config/exchangescript.h"

namespace {

constexpr const char* kEol = "\r\n";

struct Token {
  uint8_t code;
  std::string upper;  // the text, upper-cased
  size_t start, end;  // bytes of the source
};

// The tokens of a source as the compiler's lexer reads them, with where
// each lies. A text the lexer refuses ends at the fault.
std::vector<Token> Tokens(const std::string& source) {
  std::vector<size_t> lineStarts{0};
  for (size_t i = 0; i < source.size(); ++i)
    if (source[i] == '\n') lineStarts.push_back(i + 1);
  auto offset = [&](int32_t line, int32_t column) {
    if (line < 1 || static_cast<size_t>(line) > lineStarts.size() || column < 1) return source.size();
    return std::min(source.size(), lineStarts[static_cast<size_t>(line) - 1] + static_cast<size_t>(column) - 1);
  };
  std::vector<Token> tokens;
  CompileErrorState errors;
  TParser lexer(source, errors);
  while (lexer.Token() != tkEndOfText) {
    const LexToken& t = lexer.Current();
    // The lexer's running place is right after the token until the next one is read.
    tokens.push_back({t.code, AnsiUpperCase(t.text), offset(t.line, t.column), offset(lexer.Line(), lexer.Column())});
    lexer.NextToken();
  }
  return tokens;
}

bool Opens(uint8_t code) { return code == tkLeftParen || code == tkLeftBracket || code == tkRecord; }
bool Closes(uint8_t code) { return code == tkRightParen || code == tkRightBracket || code == tkEnd; }

bool StartsOtherSection(uint8_t code) {
  switch (code) {
    case tkConst: case tkType: case tkProcedure: case tkFunction: case tkUses: case tkUnit: case tkInterface:
    case tkProgram: case tkSobject:
      return true;
    default:
      return false;
  }
}

// One declaration of variables: NAME {, NAME} : type ;
struct Declaration {
  std::vector<size_t> names;  // token indexes
  size_t typeFirst = 0;       // the type's tokens, up to the semicolon
  size_t semicolon = 0;
};

// Reads a declaration from token i (an identifier); false when the tokens
// there are none.
bool ReadDeclaration(const std::vector<Token>& t, size_t i, Declaration& d) {
  d = Declaration{};
  for (;;) {
    if (i >= t.size() || t[i].code != tkIdentifier) return false;
    d.names.push_back(i++);
    if (i < t.size() && t[i].code == tkComma) {
      ++i;
      continue;
    }
    break;
  }
  if (i >= t.size() || t[i].code != tkColon) return false;
  d.typeFirst = ++i;
  int nest = 0;
  for (; i < t.size(); ++i) {
    if (Opens(t[i].code)) ++nest;
    else if (Closes(t[i].code) && nest > 0) --nest;
    else if (t[i].code == tkSemicolon && nest == 0) break;
  }
  if (i >= t.size()) return false;
  d.semicolon = i;
  return true;
}

bool SameType(const std::vector<Token>& a, size_t aFirst, size_t aEnd, const std::vector<Token>& b, size_t bFirst,
              size_t bEnd) {
  if (aEnd - aFirst != bEnd - bFirst) return false;
  for (size_t k = 0; k < aEnd - aFirst; ++k)
    if (a[aFirst + k].code != b[bFirst + k].code || a[aFirst + k].upper != b[bFirst + k].upper) return false;
  return true;
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (const std::string& line : SplitLines(text)) out += line + kEol;
  return out;
}

}  // namespace

GlobalDeclarationEdit DeclareInGlobalSource(const std::string& source, const std::string& name,
                                            const std::string& declaration) {
  GlobalDeclarationEdit edit;
  if (SplitLines(source).empty()) return edit;
  const std::vector<Token> wanted = Tokens(declaration);
  Declaration want;
  if (!ReadDeclaration(wanted, 0, want)) return edit;
  const std::string upperName = AnsiUpperCase(name);

  // The unit's declarations, up to the BEGIN, IMPLEMENTATION or END that
  // ends them.
  const std::vector<Token> t = Tokens(source);
  bool inVar = false;
  int nest = 0;
  std::optional<size_t> stop;
  for (size_t i = 0; i < t.size(); ++i) {
    const uint8_t code = t[i].code;
    if (nest == 0) {
      if (code == tkBegin || code == tkImplementation || code == tkEnd) {
        stop = i;
        break;
      }
      if (code == tkVar || StartsOtherSection(code)) {
        inVar = code == tkVar;
        continue;
      }
      Declaration d;
      if (inVar && code == tkIdentifier && ReadDeclaration(t, i, d)) {
        for (size_t n : d.names) {
          if (t[n].upper != upperName) continue;
          if (SameType(t, d.typeFirst, d.semicolon, wanted, want.typeFirst, want.semicolon)) {
            edit.outcome = GlobalDeclarationEdit::kAlreadyDeclared;
            return edit;
          }
          const size_t from = t[d.names.front()].start, to = t[d.semicolon].end;
          if (d.names.size() > 1) {
            edit.outcome = GlobalDeclarationEdit::kRefused;
            edit.why = name + " est d\xE9" "clar\xE9 avec d'autres noms : " + source.substr(from, to - from);
            return edit;
          }
          edit.outcome = GlobalDeclarationEdit::kChanged;
          edit.text = WithCrLf(source.substr(0, from) + declaration + source.substr(to));
          return edit;
        }
        i = d.semicolon;
        continue;
      }
    }
    if (Opens(code)) ++nest;
    else if (Closes(code) && nest > 0) --nest;
  }

  // Not declared: a line of its own before the line that ends the
  // declarations, or before the last line.
  size_t at;
  std::string before;
  if (stop) {
    at = t[*stop].start;
    const size_t lineStart = source.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t from = lineStart == std::string::npos || at == 0 ? 0 : lineStart + 1;
    if (source.find_first_not_of(" \t\r", from) < at) before = kEol;  // not alone on its line
    else at = from;
  } else {
    const std::string trimmed = source.substr(0, source.find_last_not_of("\r\n") + 1);
    const size_t last = trimmed.rfind('\n');
    at = last == std::string::npos ? 0 : last + 1;
  }
  edit.outcome = GlobalDeclarationEdit::kChanged;
  edit.text = WithCrLf(source.substr(0, at) + before + (inVar ? "" : std::string("VAR") + kEol) + declaration + kEol +
                       source.substr(at));
  return edit;
}
