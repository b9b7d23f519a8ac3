// Conditions as jumps. A comparison that an IF, WHILE or UNTIL tests leaves
// its flags, and the statement jumps on them; AND and OR of bracketed
// comparisons join their jumps. The right side of AND and OR is skipped
// only where nothing could tell: no call, nothing that may fault, no Real
// (whose load may change a variable); otherwise it is computed whatever the
// left side gave, the left side waiting in a byte of the frame.

#include "compiler/parser/compilerclass.h"

namespace script_compile {

void Compiler::Compared(uint8_t cc, bool jumps) {
  if (jumps) {
    jump_ = JumpValue{};
    jump_.active = true;
    jump_.cc = cc;
    return;
  }
  B({0x0F, uint8_t(0x90 | cc), 0xC0});  // SETcc AL
}

void Compiler::ToAl(JumpValue& j) {
  if (!j.active) return;
  if (j.byteInAl && j.onTrue.empty() && j.onFalse.empty()) {
    j = JumpValue{};  // the value is the byte already there
    return;
  }
  if (j.onTrue.empty() && j.onFalse.empty()) {
    B({0x0F, uint8_t(0x90 | j.cc), 0xC0});  // SETcc AL
  } else {
    j.onFalse.push_back(JumpIf(j.cc ^ 1));
    LandHere(j.onTrue);
    B({0xB0, 0x01, 0xEB, 0x02});  // MOV AL,1; JMP past
    LandHere(j.onFalse);
    B({0xB0, 0x00});  // MOV AL,0
  }
  j = JumpValue{};
}

void Compiler::CharToString() {
  const int32_t t = Temp(256);
  EbpOp({0xC6}, 0x85, t);  // MOV byte [EBP+t],1
  code_.EmitByte(1);
  EbpOp({0x88}, 0x85, t + 1);  // MOV [EBP+t+1],AL
  EbpOp({0x8D}, 0x95, t);      // LEA EDX,[EBP+t]
  stringIsTemp_ = true;
  lastStringTemp_ = t;
}

bool Compiler::Condition(std::vector<CodeBuffer::PatchId>& whenFalse) {
  jumpRequest_ = true;
  const Kind k = Expression();
  jumpRequest_ = false;
  JumpValue j = std::move(jump_);
  jump_ = JumpValue{};
  if (Failed()) return false;
  if (k != Kind::Bool) return Error(30), false;
  if (!j.active) {
    B({0x3C, 0x01});  // CMP AL,1: TRUE is 1, any other byte is FALSE
    j.cc = 0x4;
  }
  whenFalse = std::move(j.onFalse);
  whenFalse.push_back(JumpIf(j.cc ^ 1));
  LandHere(j.onTrue);
  return true;
}

// The tokens of the operand at the current token: a bracket, or a name or
// literal with the indexes, arguments, fields and "^" after it.
bool Compiler::OperandTokens(std::vector<LexToken>& t) {
  t.clear();
  const TParser::Position at = lex_.Here();
  lex_.ReadingAhead(true);
  auto take = [&] {
    t.push_back(lex_.Current());
    lex_.NextToken();
  };
  auto group = [&] {
    int depth = 0;
    do {
      const uint8_t c = lex_.Token();
      if (c == tkEndOfText || t.size() > 4000) return false;
      if (c == tkLeftParen || c == tkLeftBracket) ++depth;
      if (c == tkRightParen || c == tkRightBracket) --depth;
      take();
    } while (depth > 0);
    return true;
  };
  bool ok = lex_.Token() != tkEndOfText;
  if (ok && lex_.Token() == tkLeftParen) {
    ok = group();
  } else if (ok) {
    take();
    while (ok && (lex_.Token() == tkLeftBracket || lex_.Token() == tkLeftParen || lex_.Token() == tkDot ||
                  lex_.Token() == tkCaret)) {
      if (lex_.Token() == tkDot) {
        take();
        take();
      } else if (lex_.Token() == tkCaret) {
        take();
      } else {
        ok = group();
      }
    }
  }
  lex_.Back(at);
  lex_.ReadingAhead(false);
  return ok;
}

namespace {

bool Opens(uint8_t c) { return c == tkLeftParen || c == tkLeftBracket; }
bool Closes(uint8_t c) { return c == tkRightParen || c == tkRightBracket; }
bool IsComparison(uint8_t c) {
  return c == tkEqual || c == tkNotEqual || c == tkLess || c == tkLessEqual || c == tkGreater || c == tkGreaterEqual;
}

}  // namespace

// t[b, e) is an expression whose first operand may be a Boolean: its type
// is the expression's. Unsure is yes.
bool Compiler::MayBeBooleanTokens(const std::vector<LexToken>& t, size_t b, size_t e) {
  if (b >= e) return true;
  const LexToken& k = t[b];
  switch (k.code) {
    case tkInteger: case tkReal: case tkString: case tkSizeof: return false;
    case tkLeftParen: {
      // A bracket: a comparison's value, or its own first operand's type.
      int depth = 0;
      for (size_t i = b; i < e; ++i) {
        if (Opens(t[i].code)) ++depth;
        else if (Closes(t[i].code) && --depth == 0) {
          for (size_t j = b + 1, d = 0; j < i; ++j) {
            if (Opens(t[j].code)) ++d;
            else if (Closes(t[j].code)) --d;
            else if (d == 0 && IsComparison(t[j].code)) return true;
          }
          return MayBeBooleanTokens(t, b + 1, i);
        }
      }
      return true;
    }
    case tkIdentifier: break;
    default: {
      uint8_t type;
      return !SimpleTypeToken(k.code, type) || type == stBoolean;  // a typecast
    }
  }
  if (!k.unit.empty()) return true;
  const std::string name = UpperName(k.text);
  if (const Var* v = FindVar(name)) {
    if (v->isConst) return v->constType != stIntConst && v->constType != stRealConst && v->constType != stStringConst;
    // Through elements and fields to the scalar the operand names.
    uint8_t type = v->type, element = v->elementType;
    std::string record = v->recName;
    size_t i = b + 1;
    for (;;) {
      if (type == stArray && i < e && t[i].code == tkLeftBracket) {
        for (int depth = 0; i < e; ++i) {
          if (Opens(t[i].code)) ++depth;
          else if (Closes(t[i].code) && --depth == 0) break;
        }
        ++i;
        type = element;
      } else if (type == stRecord && i + 1 < e && t[i].code == tkDot && t[i + 1].code == tkIdentifier) {
        const RecType* rec = FindRec(record);
        const Field* field = rec ? rec->FindField(UpperName(t[i + 1].text)) : nullptr;
        if (!field) return true;
        type = field->type;
        element = field->elementType;
        record = field->recName;
        i += 2;
      } else {
        break;
      }
    }
    if (i + 1 < e && t[i].code == tkDot && t[i + 1].code == tkInteger) return true;  // a bit
    switch (type) {
      case stInteger: case stByte: case stWord: case stColor: case stReal: case stSingle: case stDouble:
      case stChar: case stString:
        return false;
      default: return true;
    }
  }
  if (FindEquivalence(name)) return true;
  if (const Routine* r = FindRoutine(name)) return r->result == stBoolean;
  return true;
}

// t[b, e) is an expression whose value is a comparison's 0 or 1: it ends
// in a comparison, or it is TRUE, FALSE, or such values in brackets joined
// by AND and OR. A Boolean "<>" is no such comparison: its value is the
// bytes' XOR, which AND and OR take as it is.
bool Compiler::CanonicalTokens(const std::vector<LexToken>& t, size_t b, size_t e) {
  if (b >= e) return false;
  int depth = 0;
  bool comparison = false;
  std::vector<size_t> cuts;
  for (size_t i = b; i < e; ++i) {
    const uint8_t c = t[i].code;
    if (Opens(c)) ++depth;
    else if (Closes(c)) --depth;
    else if (depth == 0 && c == tkNotEqual && MayBeBooleanTokens(t, b, i)) return false;
    else if (depth == 0 && IsComparison(c)) comparison = true;
    else if (depth == 0 && (c == tkAnd || c == tkOr)) cuts.push_back(i);
    else if (depth == 0 && c == tkXor) return false;
  }
  if (comparison) return true;
  cuts.push_back(e);
  size_t from = b;
  for (size_t cut : cuts) {
    if (cut - from == 1 && (t[from].code == tkTrue || t[from].code == tkFalse)) {
      from = cut + 1;
      continue;
    }
    if (cut < from + 2 || t[from].code != tkLeftParen || t[cut - 1].code != tkRightParen) return false;
    int d = 0;
    for (size_t i = from; i < cut; ++i) {
      if (Opens(t[i].code)) ++d;
      if (Closes(t[i].code) && --d == 0 && i != cut - 1) return false;  // more than one group
    }
    if (!CanonicalTokens(t, from + 1, cut - 1)) return false;
    from = cut + 1;
  }
  return true;
}

bool Compiler::ConditionOperandAhead() {
  std::vector<LexToken> t;
  if (lex_.Token() != tkLeftParen || !OperandTokens(t) || t.size() < 3) return false;
  return CanonicalTokens(t, 1, t.size() - 1);
}

// The rest of the statement is an expression whose value is a
// comparison's 0 or 1, so it may be computed as a condition's jumps.
bool Compiler::ConditionValueAhead() {
  std::vector<LexToken> t;
  const TParser::Position at = lex_.Here();
  lex_.ReadingAhead(true);
  int depth = 0;
  bool ok = true;
  for (;;) {
    const uint8_t c = lex_.Token();
    if (c == tkEndOfText || t.size() > 4000) {
      ok = false;
      break;
    }
    if (depth == 0 && (c == tkSemicolon || c == tkEnd || c == tkElse)) break;
    if (Opens(c)) ++depth;
    if (Closes(c) && --depth < 0) {
      ok = false;
      break;
    }
    t.push_back(lex_.Current());
    lex_.NextToken();
  }
  lex_.Back(at);
  lex_.ReadingAhead(false);
  return ok && CanonicalTokens(t, 0, t.size());
}

// Integers, characters, Booleans and Strings read from variables and
// constants, joined by operators that cannot fault (an integer division by
// 0 gives 0); no array (its index is checked), no field, no "^".
bool Compiler::PureOperandAhead() {
  std::vector<LexToken> t;
  if (!OperandTokens(t)) return false;
  for (const LexToken& k : t) {
    switch (k.code) {
      case tkLeftParen: case tkRightParen: case tkLeftBracket: case tkRightBracket:
      case tkPlus: case tkMinus: case tkStar: case tkSlash: case tkDiv: case tkAnd: case tkOr: case tkXor:
      case tkEqual: case tkNotEqual: case tkLess: case tkLessEqual: case tkGreater: case tkGreaterEqual:
      case tkInteger: case tkString: case tkTrue: case tkFalse: case tkNot:
        continue;
      case tkIdentifier: {
        if (!k.unit.empty()) return false;
        const Var* v = FindVar(UpperName(k.text));
        if (!v) return false;
        if (v->isConst) {
          if (v->constType != stIntConst && v->constType != stStringConst) return false;
          continue;
        }
        if (v->cast || v->object || v->storage == Storage::Object) return false;
        switch (v->type) {
          case stInteger: case stByte: case stWord: case stColor: case stBoolean: case stChar: case stString:
            continue;
          default: return false;
        }
      }
      default: return false;
    }
  }
  return true;
}

// The operand at the current token is a built-in worked in line, such as
// ORD(S[I]) or LENGTH(S).
bool Compiler::InlineCallAhead() {
  if (lex_.Token() != tkIdentifier || !lex_.Current().unit.empty()) return false;
  const std::string name = UpperName(lex_.TokenText());
  if (FindVar(name) || FindEquivalence(name)) return false;
  const Routine* r = FindRoutine(name);
  return r && InlineBuiltinOf(*r) != InlineBuiltin::None;
}

// No routine is called (a built-in worked in line is no call), so values
// waiting on the x87 stack stay there safely.
bool Compiler::CallFreeOperandAhead() {
  std::vector<LexToken> t;
  if (!OperandTokens(t)) return false;
  for (const LexToken& k : t) {
    if (k.code != tkIdentifier) continue;
    if (!k.unit.empty()) return false;
    const std::string name = UpperName(k.text);
    if (const Var* v = FindVar(name)) {
      if (v->type == stObject || IsInstanceArray(*v)) return false;
      continue;
    }
    if (IsHelper(name)) {
      if (name != "MOD" && name != "SHL" && name != "SHR" && name != "ANDINT" && name != "ORINT" && name != "XORINT")
        return false;
      continue;
    }
    if (FindEquivalence(name)) return false;
    const Routine* r = FindRoutine(name);
    if (!r || InlineBuiltinOf(*r) == InlineBuiltin::None) return false;
  }
  return true;
}

}  // namespace script_compile
