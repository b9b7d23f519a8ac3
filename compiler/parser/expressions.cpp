// Expressions: operands and operators, left to right.

#include "compiler/parser/compilerclass.h"

namespace script_compile {

Kind Compiler::Operand(uint8_t* typeOut) {
  uint8_t type = stNone;
  Kind k = Kind::None;
  bool call = false;
  const bool bracketJumps = jumpOperand_, wantChar = charOperand_;
  jumpOperand_ = charOperand_ = charInAl_ = false;
  lastLoad_ = LastLoad{};
  lastRealLoad_.end = 0;
  if (SpecialOperand(k, type)) {
    if (Failed()) return Kind::None;
    if (typeOut) *typeOut = type;
    return k;
  }
  switch (lex_.Token()) {
    case tkLeftParen: {
      lex_.NextToken();
      jumpRequest_ = bracketJumps;
      k = Expression(&type);
      lastLoad_ = LastLoad{};
      if (!Expect(tkRightParen, 5)) return jump_ = JumpValue{}, Kind::None;
      break;
    }
    case tkInteger: {
      bool ok;
      int32_t v = ReadIntegerConstant(ok);
      const size_t start = code_.Position();
      code_.EmitByte(0xB8);
      D(v);
      lastLoad_ = LastLoad{start, code_.Position(), true, false, v, {}};
      type = stIntConst;
      k = Kind::Int;
      break;
    }
    case tkReal: {
      int32_t off;
      std::string name = LiteralConst(stRealConst, lex_.TokenText(), off);
      B({0xDB, 0x2D});  // FLD tbyte [abs]
      GlobalAddress(name, off);
      lex_.NextToken();
      type = stRealConst;
      k = Kind::Real;
      break;
    }
    case tkString: {
      int32_t off;
      std::string name = LiteralConst(stStringConst, lex_.TokenText(), off);
      code_.EmitByte(0xBA);  // MOV EDX,imm32
      GlobalAddress(name, off);
      lex_.NextToken();
      stringIsTemp_ = false;
      type = stStringConst;
      k = Kind::Str;
      break;
    }
    case tkTrue: case tkFalse: {
      const size_t start = code_.Position();
      B({0x31, 0xC0});
      if (lex_.Token() == tkTrue) B({0xB0, 0x01});
      lastLoad_ = LastLoad{start, code_.Position(), true, false, lex_.Token() == tkTrue ? 1 : 0, {}};
      lex_.NextToken();
      type = stBoolean;
      k = Kind::Bool;
      break;
    }
    case tkNot: {
      lex_.NextToken();
      if (!Expect(tkLeftParen, 24)) return Kind::None;
      k = Expression(&type);
      if (!Expect(tkRightParen, 5)) return Kind::None;
      if (k == Kind::Bool) B({0x34, 0x01});
      else if (k == Kind::Int) B({0xF7, 0xD0});
      else return Error(55), Kind::None;
      break;
    }
    case tkSizeof: {
      lex_.NextToken();
      if (!Expect(tkLeftParen, 24)) return Kind::None;
      uint32_t size = 0;
      uint8_t t;
      if (SimpleTypeToken(lex_.Token(), t)) size = SizeOfType(t);
      else if (const RecType* rt = lex_.Token() == tkIdentifier ? FindRec(Upper()) : nullptr) size = rt->size;
      else if (const TypeAlias* a = lex_.Token() == tkIdentifier ? FindAlias(Upper()) : nullptr)
        size = static_cast<uint32_t>((int64_t(a->high) - a->low + 1) * ElementSize(a->elementType, a->recName));
      else if (Var* v = lex_.Token() == tkIdentifier ? FindVar(Upper()) : nullptr) size = v->size;
      else return Error(37), Kind::None;
      lex_.NextToken();
      if (!Expect(tkRightParen, 5)) return Kind::None;
      code_.EmitByte(0xB8);
      D(static_cast<int32_t>(size));
      type = stIntConst;
      k = Kind::Int;
      break;
    }
    case tkIdentifier: {
      std::string name = Upper();
      Var* v = FindVar(name);
      if (v && v->isConst) {
        lex_.NextToken();
        type = v->constType;
        if (v->constType == stIntConst) {
          const size_t start = code_.Position();
          code_.EmitByte(0xB8);
          D(v->constValue);
          lastLoad_ = LastLoad{start, code_.Position(), true, false, v->constValue, {}};
          k = Kind::Int;
        } else if (v->constType == stRealConst) {
          int32_t off;
          std::string n = LiteralConst(stRealConst, v->constText, off);
          B({0xDB, 0x2D});
          GlobalAddress(n, off);
          k = Kind::Real;
        } else {
          int32_t off;
          std::string n = LiteralConst(stStringConst, v->constText, off);
          code_.EmitByte(0xBA);
          GlobalAddress(n, off);
          stringIsTemp_ = false;
          k = Kind::Str;
        }
        break;
      }
      if (!v) {
        if (Routine* r = FindRoutine(name)) {
          lex_.NextToken();
          k = Call(*r);
          call = true;
          type = r->result;
          if (r->result == stNone || r->result == stRecord) return Error(66), Kind::None;
          break;
        }
        if (IsHelper(name)) return ErrorText(CompilerErrorText(54) + name), Kind::None;
        ErrorText(lex_.TokenText() + CompilerErrorText(38));
        return Kind::None;
      }
      bool stringChar = false;
      if (v->type == stString) {
        lex_.NextToken();
        if (v->outside || v->exported) Ref(v->name);
        // One character, as a String of its own, as PSTRCPYX makes it: the
        // index counts modulo 256, and no length is looked at. A first
        // operand leaves the character in AL, for a comparison with a
        // character to test as it is.
        if (lex_.Token() == tkLeftBracket && wantChar && !v->cast &&
            (v->storage == Storage::Global || v->storage == Storage::Local)) {
          lex_.NextToken();
          const Place text = PlaceOfVar(*v);
          if (SimpleIndexAhead()) {
            const size_t start = code_.Position();
            int32_t adjust = 0;
            if (const Var* index = SimpleIndex(adjust); index && adjust == 0) {
              code_.Truncate(start);  // its low byte alone is the index
              EmitMem({0x0F, 0xB6}, rESI, PlaceOfVar(*index));  // MOVZX ESI,byte [index]
            } else {
              if (adjust) {
                B({0x81, 0xC6});  // ADD ESI,adjust
                D(adjust);
              }
              B({0x81, 0xE6, 0xFF, 0x00, 0x00, 0x00});  // AND ESI,0FFh
            }
          } else {
            Kind ik = Expression();
            if (ik != Kind::Int && ik != Kind::Real) return Failed() ? Kind::None : (Error(23), Kind::None);
            if (ik == Kind::Real) RealToInt();
            B({0x0F, 0xB6, 0xF0});  // MOVZX ESI,AL
          }
          if (!Expect(tkRightBracket, 16)) return Kind::None;
          Place at = text;
          at.indexed = true;
          at.scale = 0;
          EmitMem({0x0F, 0xB6}, rEAX, at);  // MOVZX EAX,byte [S+ESI]
          charInAl_ = true;
          type = stString;
          k = Kind::Str;
          break;
        }
        EmitVarAddress(*v);
        if (lex_.Token() == tkLeftBracket) {
          lex_.NextToken();
          B({0x56});  // PUSH ESI
          Kind ik = Expression();
          if (ik != Kind::Int && ik != Kind::Real) return Failed() ? Kind::None : (Error(23), Kind::None);
          if (ik == Kind::Real) RealToInt();
          if (!Expect(tkRightBracket, 16)) return Kind::None;
          B({0x5A, 0x0F, 0xB6, 0xD8});  // POP EDX; MOVZX EBX,AL
          if (wantChar) {
            B({0x0F, 0xB6, 0x04, 0x1A});  // MOVZX EAX,byte [EDX+EBX]
            charInAl_ = true;
            type = stString;
            k = Kind::Str;
            break;
          }
          int32_t t = Temp(256);
          B({0x8A, 0x1C, 0x1A});       // MOV BL,[EDX+EBX]
          EbpOp({0xC6}, 0x85, t);      // MOV byte [EBP+t],1
          code_.EmitByte(0x01);
          EbpOp({0x88}, 0x9D, t + 1);  // MOV [EBP+t+1],BL
          EbpOp({0x8D}, 0x95, t);
          stringIsTemp_ = true;
          lastStringTemp_ = t;
          type = stString;
          k = Kind::Str;
          break;
        }
        type = stString;
        k = Load(stString);
        break;
      }
      DesignatePlace(*v, type, stringChar);
      if (Failed()) return Kind::None;
      if (type == 100) {  // BT [ESI],N; SETC AL
        B({0x0F, 0xBA, 0x26, uint8_t(bitNumber_), 0x0F, 0x92, 0xC0, 0x0F, 0xB6, 0xC0});
        type = stBoolean;
        k = Kind::Bool;
        break;
      }
      if (type == stIntBool) {
        if (v->storage != Storage::VarParam) return Error(36), Kind::None;
        // MOV EDI,[EBP+b]; BT [ESI],EDI; SETC AL; MOVZX EAX,AL
        EbpOp({0x8B}, 0xBD, v->high);
        B({0x0F, 0xA3, 0x3E, 0x0F, 0x92, 0xC0, 0x0F, 0xB6, 0xC0});
        type = stBoolean;
        k = Kind::Bool;
        break;
      }
      if (type == stArray) return Error(0), Kind::None;
      if (type == stRecord) return Error(40), Kind::None;
      if (type == stUntyped && untypedAs_ == Kind::Str) type = stString;  // it fits any left operand
      else if (type == stUntyped && untypedAs_ == Kind::Bool) type = stBoolean;
      if (type == stChar && wantChar) {
        const size_t start = code_.Position();
        EmitMem({0x0F, 0xB6}, rEAX, place_);  // MOVZX EAX,byte [place]
        lastLoad_ = LastLoad{start, code_.Position(), false, true, 0, place_};
        charInAl_ = true;
        k = Kind::Str;
        break;
      }
      k = LoadFrom(type, place_);
      break;
    }
    default:
      Error(6);
      return Kind::None;
  }
  operandIsCall_ = call;  // set last: the arguments were operands too
  if (typeOut) *typeOut = type;
  return k;
}

bool Compiler::TakePlainOperand(PlainOperand& p) {
  switch (lex_.Token()) {
    case tkInteger: {
      bool ok;
      p.where = PlainOperand::Constant;
      p.value = ReadIntegerConstant(ok);
      return ok;
    }
    case tkReal:
      p.where = PlainOperand::RealLiteral;
      p.literalName = LiteralConst(stRealConst, lex_.TokenText(), p.literalOffset);
      lex_.NextToken();
      return true;
    case tkIdentifier: break;
    default: return false;
  }
  Var* v = FindVar(Upper());
  if (!v) return false;
  if (v->isConst) {
    if (v->constType != stIntConst) return false;
    p.where = PlainOperand::Constant;
    p.value = v->constValue;
    lex_.NextToken();
    return true;
  }
  uint8_t finalType;
  if (!PlainAhead(*v, finalType)) return false;
  bool stringChar = false;
  DesignatePlace(*v, p.type, stringChar);
  p.where = PlainOperand::Variable;
  p.place = place_;
  return !Failed();
}

// The variable whose name is current, with at most one simple index and one
// field, names a number: its place can be an instruction's operand.
bool Compiler::PlainAhead(const Var& v, uint8_t& finalType) {
  std::string qualifier = *lex_.UnitQualifierSlot();
  lex_.SaveToken();
  lex_.NextToken();
  uint8_t type = v.type;
  std::string rec = v.recName;
  bool ok = true;
  if (type == stArray) {
    ok = lex_.Token() == tkLeftBracket;
    if (ok) {
      lex_.NextToken();
      std::vector<LexToken> t;
      for (int i = 0; i < 4 && lex_.Token() != tkEndOfText; ++i) {
        t.push_back(lex_.Current());
        if (lex_.Token() == tkRightBracket) break;
        lex_.NextToken();
      }
      ok = SimpleIndexTokens(t);
      if (ok) lex_.NextToken();
      type = v.elementType;
    }
  }
  if (ok && type == stRecord) {
    ok = lex_.Token() == tkDot;
    if (ok) {
      lex_.NextToken();
      const RecType* r = FindRec(rec);
      const Field* f = r && lex_.Token() == tkIdentifier ? r->FindField(Upper()) : nullptr;
      ok = f != nullptr;
      if (ok) {
        type = f->type;
        lex_.NextToken();
      }
    }
  }
  switch (type) {
    case stInteger: case stColor: case stByte: case stWord: case stReal: case stSingle: case stDouble: break;
    default: ok = false;
  }
  // An index, a bit or a dereference still to come needs the general path.
  ok = ok && lex_.Token() != tkLeftBracket && lex_.Token() != tkDot && lex_.Token() != tkCaret;
  lex_.RestoreToken();
  *lex_.UnitQualifierSlot() = qualifier;
  finalType = type;
  return ok;
}

// The current token is a string literal, or a String constant's name, of
// at most one character: taken, with its text.
bool Compiler::ShortStringAhead(std::string& text) {
  if (lex_.Token() == tkString) {
    text = lex_.TokenText();
  } else if (const Var* v = lex_.Token() == tkIdentifier ? FindVar(Upper()) : nullptr;
             v && v->isConst && v->constType == stStringConst) {
    text = v->constText;
  } else {
    return false;
  }
  if (text.size() > 1) return false;
  lex_.NextToken();
  return true;
}

// The current token is a String operand that only sets EDX: a literal, a
// String constant or a whole String variable.
bool Compiler::PlainStringAhead() {
  if (lex_.Token() == tkString) return true;
  if (lex_.Token() != tkIdentifier) return false;
  const Var* v = FindVar(Upper());
  if (!v) return false;
  if (v->isConst) return v->constType == stStringConst;
  if (v->type != stString) return false;
  std::string qualifier = *lex_.UnitQualifierSlot();
  lex_.SaveToken();
  lex_.NextToken();
  bool whole = lex_.Token() != tkLeftBracket;
  lex_.RestoreToken();
  *lex_.UnitQualifierSlot() = qualifier;
  return whole;
}

// IDIV by r (a ModR/M byte with reg field 7 and the operand); a zero divisor
// gives 0, and MinInt / -1 stays MinInt instead of faulting.
void Compiler::IntegerDivision(uint8_t operandRm, bool mayBeMinusOne) {
  if (mayBeMinusOne && operandRm == 0xFE) return DivideByRegister(rESI);
  uint8_t cmp = static_cast<uint8_t>((operandRm & 0xC7) | 0x38);  // CMP r,imm8 (/7)
  B({0x83, cmp, 0x00});                                       // CMP r,0
  if (mayBeMinusOne) {
    B({0x74, 0x0E});                // JE zero
    B({0x83, cmp, 0xFF});           // CMP r,-1
    B({0x75, 0x04, 0xF7, 0xD8});    // JNE div; NEG EAX
    B({0xEB, 0x07});                // JMP past
  } else {
    B({0x74, 0x05});                // JE zero
  }
  code_.EmitByte(0x99);              // CDQ
  code_.NoteQuietDivision();
  B({0xF7, operandRm});             // IDIV r
  B({0xEB, 0x02, 0x31, 0xC0});      // JMP past; zero: XOR EAX,EAX
}

// EAX / reg (ESI or ECX), by the same rules: both divisors that need more
// than IDIV, 0 and -1, are told from the others by one unsigned compare of
// the divisor plus 1, in EDX (which CDQ takes anyway): 0 for -1, 1 for 0.
// Their result is -EAX (MinInt stays so) masked by EDX less 1.
void Compiler::DivideByRegister(uint8_t reg) {
  B({0x8D, uint8_t(0x50 | reg), 0x01});        // LEA EDX,[reg+1]
  B({0x83, 0xFA, 0x01, 0x77, 0x07});           // CMP EDX,1; JA divide
  B({0xF7, 0xD8, 0x4A, 0x21, 0xD0, 0xEB, 0x03});  // NEG EAX; DEC EDX; AND EAX,EDX; JMP past
  code_.EmitByte(0x99);                        // divide: CDQ
  code_.NoteQuietDivision();
  B({0xF7, uint8_t(0xF8 | reg)});              // IDIV reg
}

// EAX rem ESI, with the sign of EAX. A zero divisor faults as the processor
// does; MinInt rem -1 is 0 instead of a fault on the quotient.
void Compiler::IntegerRemainder(bool mayBeMinusOne) {
  if (mayBeMinusOne) B({0x83, 0xFE, 0xFF, 0x74, 0x07});  // CMP ESI,-1; JE zero
  B({0x99, 0xF7, 0xFE, 0x89, 0xD0});                     // CDQ; IDIV ESI; MOV EAX,EDX
  if (mayBeMinusOne) B({0xEB, 0x02, 0x31, 0xC0});        // JMP past; zero: XOR EAX,EAX
}

// The current token continues the expression: an operator, a helper's
// name, or a negative literal or constant standing for "-".
bool Compiler::OperatorAhead() {
  const uint8_t op = lex_.Token();
  if (op == tkPlus || op == tkMinus || op == tkStar || op == tkSlash || op == tkDiv || op == tkAnd ||
      op == tkOr || op == tkXor || op == tkEqual || op == tkNotEqual || op == tkLess || op == tkLessEqual ||
      op == tkGreater || op == tkGreaterEqual)
    return true;
  if ((op == tkInteger || op == tkReal) && lex_.IsNegativeLiteral()) return true;
  if (op != tkIdentifier) return false;
  const std::string name = Upper();
  if (IsHelper(name)) return true;
  const Var* c = FindVar(name);
  return c && c->isConst && c->constType == stIntConst && c->constValue < 0;
}

// The current token starts an integer constant or a plain integer variable,
// which TakePlainOperand takes whole; with last, one that ends the expression.
bool Compiler::PlainIntegerAhead(bool last) {
  const uint8_t t = lex_.Token();
  if (t == tkIdentifier) {
    Var* v = FindVar(Upper());
    if (!v) return false;
    if (v->isConst) {
      if (v->constType != stIntConst) return false;
    } else {
      uint8_t type;
      if (!PlainAhead(*v, type) || !(type == stInteger || type == stColor || type == stByte || type == stWord))
        return false;
    }
  } else if (t != tkInteger) {
    return false;
  }
  if (!last) return true;
  std::string qualifier = *lex_.UnitQualifierSlot();
  lex_.SaveToken();
  lex_.NextToken();
  if (t == tkIdentifier && lex_.Token() == tkLeftBracket) {  // the simple index PlainAhead let through
    while (lex_.Token() != tkRightBracket && lex_.Token() != tkEndOfText) lex_.NextToken();
    lex_.NextToken();
  }
  if (t == tkIdentifier && lex_.Token() == tkDot) {  // a field
    lex_.NextToken();
    lex_.NextToken();
  }
  const bool ends = !OperatorAhead();
  lex_.RestoreToken();
  *lex_.UnitQualifierSlot() = qualifier;
  return ends;
}

// L helper R for a plain integer R, L in EAX: in line, R read where it lies.
void Compiler::PlainIntegerHelper(const std::string& helper, const PlainOperand& p) {
  const bool constant = p.where == PlainOperand::Constant;
  const bool wide = p.type == stInteger || p.type == stColor;
  // MOV reg,imm32, MOV reg,[place] or MOVZX reg,[place]
  auto load = [&](uint8_t reg) {
    if (constant) {
      code_.EmitByte(uint8_t(0xB8 + reg));
      D(p.value);
    } else if (wide) {
      EmitMem({0x8B}, reg, p.place);
    } else {
      EmitMem({0x0F, uint8_t(p.type == stByte ? 0xB6 : 0xB7)}, reg, p.place);
    }
  };
  if (helper == "MOD") {
    if (constant && p.value == -1) {
      B({0x31, 0xC0});  // XOR EAX,EAX: any rest by -1 is 0
    } else {
      load(rESI);
      IntegerRemainder(!constant && wide);
    }
  } else if (helper == "SHL" || helper == "SHR") {
    const uint8_t ext = helper == "SHL" ? 0xE0 : 0xE8;
    if (constant) {
      B({0xC1, ext, uint8_t(p.value & 31)});  // SHL/SHR EAX,imm8
    } else {
      load(rECX);
      B({0xD3, ext});  // SHL/SHR EAX,CL
    }
  } else {
    // ANDINT, ORINT, XORINT: AND/OR/XOR EAX,imm32, EAX,[place] or EAX,ESI
    const uint8_t base = helper == "ANDINT" ? 0x20 : helper == "ORINT" ? 0x08 : 0x30;
    if (constant) {
      code_.EmitByte(uint8_t(base + 5));
      D(p.value);
    } else if (wide) {
      EmitMem({uint8_t(base + 3)}, rEAX, p.place);
    } else {
      load(rESI);
      B({uint8_t(base + 1), 0xF0});
    }
  }
}

namespace {

// The condition (as in SETcc) of a comparison operator: signed integers,
// or unsigned flags as bytes and FCOMP's compare leave them.
uint8_t SignedCc(uint8_t op) {
  return op == tkEqual ? 0x4 : op == tkNotEqual ? 0x5 : op == tkLess ? 0xC : op == tkLessEqual ? 0xE
       : op == tkGreater ? 0xF : 0xD;
}
uint8_t UnsignedCc(uint8_t op) {
  return op == tkEqual ? 0x4 : op == tkNotEqual ? 0x5 : op == tkLess ? 0x2 : op == tkLessEqual ? 0x6
       : op == tkGreater ? 0x7 : 0x3;
}
// FCOMPP compares the right operand (ST(0)) with the left: mirrored.
uint8_t MirroredCc(uint8_t op) {
  return op == tkEqual ? 0x4 : op == tkNotEqual ? 0x5 : op == tkLess ? 0x7 : op == tkLessEqual ? 0x3
       : op == tkGreater ? 0x2 : 0x6;
}
bool IsComparisonOp(uint8_t op) {
  return op == tkEqual || op == tkNotEqual || op == tkLess || op == tkLessEqual || op == tkGreater ||
         op == tkGreaterEqual;
}

}  // namespace

// The right operand of a real operation pushed on the x87 stack.
void Compiler::PushPlainAsReal(const PlainOperand& p) {
  if (p.where == PlainOperand::Constant) return LoadIntAsReal(p.value);
  if (p.where == PlainOperand::RealLiteral) {
    B({0xDB, 0x2D});  // FLD tbyte [abs]
    return GlobalAddress(p.literalName, p.literalOffset);
  }
  switch (p.type) {
    case stByte: case stWord:
      // MOVZX EAX,[place]; PUSH EAX; FILD dword [ESP]; POP EAX
      EmitMem({0x0F, uint8_t(p.type == stByte ? 0xB6 : 0xB7)}, rEAX, p.place);
      B({0x50, 0xDB, 0x04, 0x24, 0x58});
      break;
    case stInteger: case stColor: EmitMem({0xDB}, 0, p.place); break;  // FILD dword [place]
    default: LoadFrom(p.type, p.place);
  }
}

// op with the left operand in EAX (integer mode) or ST(0) and a plain right
// operand; false when the operator is not arithmetic or a comparison.
bool Compiler::PlainArithmetic(uint8_t op, Kind& k, const PlainOperand& p, bool jumps) {
  bool realRight = p.where == PlainOperand::RealLiteral ||
                   (p.where == PlainOperand::Variable && IsRealType(p.type));
  if (k == Kind::Int && realRight) {
    // The integer left operand goes to the x87 stack: read again where it
    // lies when its load is the last code.
    if (LastLoadIsLast() && !lastLoad_.byteLoad) {
      code_.Truncate(lastLoad_.start);
      if (lastLoad_.constant) LoadIntAsReal(lastLoad_.value);
      else EmitMem({0xDB}, 0, lastLoad_.place);  // FILD dword [place]
    } else {
      PushIntAsReal();
    }
    lastLoad_ = LastLoad{};
    k = Kind::Real;
  }
  bool comparison = IsComparisonOp(op);
  if (k == Kind::Int) {
    uint8_t cc = SignedCc(op);
    if (p.where == PlainOperand::Constant) {
      // immediate forms; a division takes its divisor in ESI
      switch (op) {
        case tkPlus: code_.EmitByte(0x05); D(p.value); break;      // ADD EAX,imm32
        case tkMinus: code_.EmitByte(0x2D); D(p.value); break;     // SUB EAX,imm32
        case tkStar: B({0x69, 0xC0}); D(p.value); break;           // IMUL EAX,EAX,imm32
        case tkSlash: case tkDiv:
          code_.EmitByte(0xBE);  // MOV ESI,imm32
          D(p.value);
          IntegerDivision(0xFE, p.value == -1);
          break;
        default:
          if (!comparison) return false;
          if (LastLoadIsLast() && !lastLoad_.constant && !lastLoad_.byteLoad) {
            // The left operand compared where it lies: CMP dword [place],imm
            code_.Truncate(lastLoad_.start);
            if (p.value >= -128 && p.value <= 127) {
              EmitMem({0x83}, 7, lastLoad_.place);
              code_.EmitByte(static_cast<uint8_t>(p.value));
            } else {
              EmitMem({0x81}, 7, lastLoad_.place);
              D(p.value);
            }
          } else {
            code_.EmitByte(0x3D);  // CMP EAX,imm32
            D(p.value);
          }
          Compared(cc, jumps);
          k = Kind::Bool;
      }
      return true;
    }
    // r: ESI (a widened Byte or Word) or the variable's place.
    bool inRegister = p.type == stByte || p.type == stWord;
    if (inRegister) EmitMem({0x0F, uint8_t(p.type == stByte ? 0xB6 : 0xB7)}, rESI, p.place);  // MOVZX ESI,[place]
    if (comparison) {
      if (inRegister) B({0x39, 0xF0});  // CMP EAX,ESI
      else EmitMem({0x3B}, rEAX, p.place);
      Compared(cc, jumps);
      k = Kind::Bool;
      return true;
    }
    switch (op) {
      case tkPlus:
        if (inRegister) B({0x01, 0xF0});
        else EmitMem({0x03}, rEAX, p.place);
        break;
      case tkMinus:
        if (inRegister) B({0x29, 0xF0});
        else EmitMem({0x2B}, rEAX, p.place);
        break;
      case tkStar:
        if (inRegister) B({0x0F, 0xAF, 0xC6});
        else EmitMem({0x0F, 0xAF}, rEAX, p.place);
        break;
      case tkSlash: case tkDiv:
        // the divisor in ESI: tested and divided by without further reads
        if (!inRegister) EmitMem({0x8B}, rESI, p.place);  // MOV ESI,[place]
        IntegerDivision(0xFE, !inRegister);
        break;
      default: return false;
    }
    return true;
  }
  // Real mode: the right operand joins ST(0), from where it lies when it can.
  if (comparison) {
    PushPlainAsReal(p);
    B({0xDE, 0xD9, 0xDF, 0xE0, 0xA8, 0x80});  // FCOMPP; FNSTSW AX; TEST AL,80h
    RaiseIfFpuFault();
    B({0x9E});  // SAHF
    Compared(MirroredCc(op), jumps);
    k = Kind::Bool;
    return true;
  }
  const bool divide = op == tkSlash || op == tkDiv;
  if (!divide && op != tkPlus && op != tkMinus && op != tkStar) return false;
  // The /digit of FADD, FMUL and FSUB, and of their popping forms' opcode.
  const uint8_t digit = op == tkPlus ? 0 : op == tkStar ? 1 : 4;
  const uint8_t popping = op == tkPlus ? 0xC1 : op == tkStar ? 0xC9 : 0xE9;  // DE xx: FADDP/FMULP/FSUBP ST(1),ST(0)
  const bool constant = p.where == PlainOperand::Constant ||
                        (p.where == PlainOperand::RealLiteral);
  if (divide && constant &&
      (p.where == PlainOperand::Constant ? p.value == 0 : ConstRealValue(p.literalName) == 0)) {
    B({0xDD, 0xD8, 0xD9, 0xEE});  // FSTP ST(0); FLDZ: a zero divisor gives 0
    return true;
  }
  if (op == tkStar && p.where == PlainOperand::Variable && p.type == stReal && RealJustLoaded(p.place)) {
    B({0xD8, 0xC8});  // FMUL ST(0),ST(0): a Real times itself
    return true;
  }
  if (p.where == PlainOperand::Variable && (p.type == stInteger || p.type == stColor)) {
    if (divide) {
      // CMP dword [place],0; JE zero; FIDIV dword [place]; JMP past; zero: FSTP ST(0); FLDZ
      EmitMem({0x83}, 7, p.place);
      code_.EmitByte(0x00);
      const size_t zero = ShortJump(0x74);
      EmitMem({0xDA}, 6, p.place);
      const size_t past = ShortJump(0xEB);
      LandShort(zero);
      B({0xDD, 0xD8, 0xD9, 0xEE});
      LandShort(past);
    } else {
      EmitMem({0xDA}, digit, p.place);  // FIADD/FIMUL/FISUB dword [place]
    }
    return true;
  }
  if (p.where == PlainOperand::Variable && (p.type == stSingle || p.type == stDouble) && !divide) {
    EmitMem({uint8_t(p.type == stSingle ? 0xD8 : 0xDC)}, digit, p.place);  // FADD/FMUL/FSUB m32/m64
    return true;
  }
  PushPlainAsReal(p);
  if (divide && constant) B({0xDE, 0xF9});  // FDIVP ST(1),ST(0): the divisor is not 0
  else if (divide) DivideReals();
  else B({0xDE, popping});
  return true;
}

// A comparison's 0 or 1 (c, as the jumps and flags of left) joined by AND
// or OR with a Boolean variable's byte b, or NOT of it, where that ends the
// condition that tests the value: the byte is tested where it lies on each
// way the comparison went, and the value never becomes a byte. The
// condition takes the byte 1 alone for TRUE: c OR b is 1 where c is 1 and
// b is 0 or 1, or c is 0 and b is 1; c AND b is 1 where c is 1 and b is
// odd. NOT flips b's low bit. False (nothing taken) for any other operand.
bool Compiler::FoldBooleanVariable(uint8_t op, JumpValue& left) {
  if (op != tkAnd && op != tkOr) return false;
  const TParser::Position at = lex_.Here();
  lex_.ReadingAhead(true);
  bool negated = false, plain = true;
  if (lex_.Token() == tkNot) {
    negated = true;
    lex_.NextToken();
    plain = lex_.Token() == tkLeftParen;
    lex_.NextToken();
  }
  Var* v = plain && lex_.Token() == tkIdentifier && lex_.Current().unit.empty() ? FindVar(Upper()) : nullptr;
  plain = v && !v->isConst && v->type == stBoolean && !v->cast && !v->outside && !v->exported &&
          (v->storage == Storage::Global || v->storage == Storage::Local);
  if (plain) {
    lex_.NextToken();
    if (negated) {
      plain = lex_.Token() == tkRightParen;
      lex_.NextToken();
    }
    const uint8_t t = lex_.Token();  // the end of the condition
    plain = plain && (t == tkThen || t == tkDo || t == tkSemicolon || t == tkEnd || t == tkElse);
  }
  lex_.Back(at);
  lex_.ReadingAhead(false);
  if (!plain) return false;
  for (int i = negated ? 4 : 1; i > 0; --i) lex_.NextToken();
  const Place p = PlaceOfVar(*v);
  if (op == tkAnd) {
    // c = 0: FALSE. c = 1: TEST byte [V],1 (NOT V: TRUE where the bit is clear)
    left.onFalse.push_back(JumpIf(left.cc ^ 1));
    LandHere(left.onTrue);
    EmitMem({0xF6}, 0, p);
    code_.EmitByte(0x01);
    left.cc = negated ? 0x4 : 0x5;
    return true;
  }
  // c = 1: TEST byte [V],0FEh, TRUE where it is 0; else CMP byte [V],1 (NOT V: 0)
  std::vector<CodeBuffer::PatchId> zero = std::move(left.onFalse);
  zero.push_back(JumpIf(left.cc ^ 1));
  LandHere(left.onTrue);
  EmitMem({0xF6}, 0, p);
  code_.EmitByte(0xFE);
  left.onTrue.push_back(JumpIf(0x4));
  left.onFalse.push_back(code_.EmitJumpForward());
  LandHere(zero);
  EmitMem({0x80}, 7, p);
  code_.EmitByte(negated ? 0x00 : 0x01);
  left.cc = 0x4;
  return true;
}

// A Boolean right operand that is TRUE, FALSE or a plain Boolean variable
// goes to BL and meets the left one in AL; false (nothing taken) otherwise.
bool Compiler::PlainBoolean(uint8_t op, bool jumps) {
  uint8_t t = lex_.Token();
  if (jumps && (op == tkEqual || op == tkNotEqual) && (t == tkTrue || t == tkFalse) && LastLoadIsLast() &&
      lastLoad_.byteLoad) {
    // A Boolean variable tested against a constant: "=" asks whether the
    // low bits agree, where the byte lies; "<>" gives the bytes' XOR, in AL.
    const bool value = t == tkTrue;
    lex_.NextToken();
    if (op == tkEqual) {
      code_.Truncate(lastLoad_.start);
      EmitMem({0xF6}, 0, lastLoad_.place);  // TEST byte [place],1
      code_.EmitByte(0x01);
      Compared(value ? 0x5 : 0x4, true);
    } else {
      if (value) B({0x34, 0x01});  // XOR AL,1
      B({0x3C, 0x01});             // CMP AL,1
      Compared(0x4, true);
      jump_.byteInAl = true;
    }
    return true;
  }
  bool negated = false;
  if (t == tkNot) {
    // NOT(V) of a plain Boolean variable: its byte with the low bit flipped,
    // as NOT of any Boolean is.
    const TParser::Position at = lex_.Here();
    lex_.ReadingAhead(true);
    lex_.NextToken();
    bool plain = lex_.Token() == tkLeftParen;
    if (plain) lex_.NextToken();
    const Var* v = plain && lex_.Token() == tkIdentifier && lex_.Current().unit.empty() ? FindVar(Upper()) : nullptr;
    plain = v && !v->isConst && v->type == stBoolean;
    if (plain) lex_.NextToken();
    plain = plain && lex_.Token() == tkRightParen;
    lex_.Back(at);
    lex_.ReadingAhead(false);
    if (!plain) return false;
    lex_.NextToken();
    lex_.NextToken();
    t = lex_.Token();
    negated = true;
  }
  if (t == tkTrue || t == tkFalse) {
    B({0xB3, uint8_t(t == tkTrue ? 1 : 0)});  // MOV BL,1 / MOV BL,0
    lex_.NextToken();
  } else if (t == tkIdentifier) {
    Var* v = FindVar(Upper());
    if (!v || v->isConst || v->type != stBoolean) return false;
    lex_.SaveToken();
    lex_.NextToken();
    uint8_t next = lex_.Token();
    lex_.RestoreToken();
    if (next == tkLeftBracket || next == tkDot || next == tkCaret) return false;
    if (!v->cast && !v->outside && !v->exported &&
        (v->storage == Storage::Global || v->storage == Storage::Local)) {
      lex_.NextToken();
      EmitMem({0x8A}, rEBX, PlaceOfVar(*v));  // MOV BL,[V]
    } else {
      uint8_t type;
      bool stringChar = false;
      Designator(*v, type, stringChar);
      if (Failed()) return true;
      B({0x8A, 0x1E});  // MOV BL,[ESI]
    }
  } else {
    return false;
  }
  if (negated) {
    if (!Expect(tkRightParen, 5)) return true;
    B({0x80, 0xF3, 0x01});  // XOR BL,1
  }
  switch (op) {
    case tkAnd: B({0x20, 0xD8}); break;  // AND AL,BL
    case tkOr: B({0x08, 0xD8}); break;   // OR AL,BL
    case tkXor: B({0x30, 0xD8}); break;  // XOR AL,BL
    case tkNotEqual:
      B({0x30, 0xD8});  // XOR AL,BL
      if (jumps) {
        B({0x3C, 0x01});  // CMP AL,1: TRUE where the byte is 1
        Compared(0x4, true);
        jump_.byteInAl = true;
      }
      break;
    case tkEqual:
      if (jumps) {
        B({0x30, 0xD8, 0xA8, 0x01});  // XOR AL,BL; TEST AL,1: the low bits agree
        Compared(0x4, true);
      } else {
        B({0x30, 0xD8, 0xF6, 0xD0, 0x24, 0x01});  // XOR AL,BL; NOT AL; AND AL,1
      }
      break;
    case tkLess: case tkLessEqual: case tkGreater: case tkGreaterEqual:
      B({0x38, 0xD8});  // CMP AL,BL: FALSE before TRUE
      Compared(UnsignedCc(op), jumps);
      break;
    default: Error(60);
  }
  return true;
}

Kind Compiler::Expression(uint8_t* typeOut) {
  Nesting nest(nesting_);
  const bool jumps = jumpRequest_, charAllowed = charResult_;
  jumpRequest_ = charResult_ = false;
  jump_ = JumpValue{};
  if (!NestingAllowed()) return Kind::None;
  uint8_t firstType = stNone;
  if (lex_.Token() == tkIdentifier && IsHelper(Upper())) {
    ErrorText(CompilerErrorText(54) + Upper());
    return Kind::None;
  }
  jumpOperand_ = jumps;
  charOperand_ = true;
  Kind k = Operand(&firstType);
  JumpValue left = std::move(jump_);
  jump_ = JumpValue{};
  bool charLeft = charInAl_;
  charInAl_ = false;
  if (integerValueAt_ == nesting_) integerValueAt_ = 0;
  if (Failed()) return Kind::None;
  uint8_t resultType = firstType;
  for (bool firstOperator = true;; firstOperator = false) {
    if (!firstOperator) lastLoad_ = LastLoad{};  // only the first operand's load is taken back
    uint8_t op = lex_.Token();
    bool negativeLiteral = false;
    std::string helper;
    if (op == tkIdentifier && IsHelper(Upper())) {
      helper = Upper();
    } else if ((op == tkInteger || op == tkReal) && lex_.IsNegativeLiteral()) {
      negativeLiteral = true;
      op = tkMinus;
    } else if (const Var* c = op == tkIdentifier ? FindVar(Upper()) : nullptr;
               c && c->isConst && c->constType == stIntConst && c->constValue < 0) {
      // a negative constant's name stands for its literal, sign and all
      LexToken& t = const_cast<LexToken&>(lex_.Current());
      t.code = tkInteger;
      t.text = "-" + std::to_string(-int64_t(c->constValue));
      negativeLiteral = true;
      op = tkMinus;
    } else if (!(op == tkPlus || op == tkMinus || op == tkStar || op == tkSlash || op == tkDiv ||
                 op == tkAnd || op == tkOr || op == tkXor || IsComparisonOp(op))) {
      break;
    }
    const bool andOr = helper.empty() && (op == tkAnd || op == tkOr);
    if (left.active && !(jumps && andOr)) ToAl(left);
    if (charLeft && (!helper.empty() || !IsComparisonOp(op))) {
      CharToString();
      charLeft = false;
    }
    if (!helper.empty()) {
      // L name R: R is the whole rest of the expression. A helper other
      // than the arithmetic ones may take L or R for an address.
      if (helper != "MOD" && helper != "SHL" && helper != "SHR" && helper != "ANDINT" && helper != "ORINT" &&
          helper != "XORINT" && helper != "DIVZERO")
        MayWriteAnything();
      lex_.NextToken();
      uint8_t helperResult = HelperResult(helper);
      if (IsRealType(helperResult)) {
        // A real helper keeps both sides real: L waits on the stack while R is compiled.
        if (k == Kind::Int) PushIntAsReal();
        else if (k != Kind::Real) return Error(57), Kind::None;
        B({0x83, 0xEC, 0x0C, 0xDB, 0x3C, 0x24});  // SUB ESP,12; FSTP tbyte [ESP]
        Kind r = Expression();
        if (Failed()) return Kind::None;
        if (r == Kind::Int) PushIntAsReal();
        else if (r != Kind::Real) return Error(57), Kind::None;
        B({0xDB, 0x2C, 0x24, 0x83, 0xC4, 0x0C, 0xD9, 0xC9});  // FLD tbyte [ESP]; ADD ESP,12; FXCH
        if (helper == "DIVZERO") DivideReals();
        else CallHelper(helper);
        if (typeOut) *typeOut = stReal;
        return Kind::Real;
      }
      if (!IsIntType(helperResult)) return Error(57), Kind::None;
      if (k == Kind::Real) RealToInt();
      else if (k != Kind::Int) return Error(57), Kind::None;
      const bool inLine = helper == "MOD" || helper == "SHL" || helper == "SHR" || helper == "ANDINT" ||
                          helper == "ORINT" || helper == "XORINT";
      if (inLine && PlainIntegerAhead(true)) {
        // R is one operand: L stays in EAX while R is read where it lies.
        PlainOperand plain;
        if (!TakePlainOperand(plain)) return Failed() ? Kind::None : (Error(57), Kind::None);
        PlainIntegerHelper(helper, plain);
        if (typeOut) *typeOut = stInteger;
        return Kind::Int;
      }
      B({0x50});
      Kind r = Expression();
      if (Failed()) return Kind::None;
      if (r == Kind::Real) RealToInt();
      else if (r != Kind::Int) return Error(57), Kind::None;
      if (helper == "SHL" || helper == "SHR") {
        B({0x89, 0xC1, 0x58});                               // MOV ECX,EAX; POP EAX
        B({0xD3, uint8_t(helper == "SHL" ? 0xE0 : 0xE8)});  // SHL/SHR EAX,CL
      } else if (helper == "MOD") {
        B({0x89, 0xC6, 0x58});  // MOV ESI,EAX; POP EAX
        IntegerRemainder(true);
      } else {
        B({0x89, 0xC6, 0x58});  // MOV ESI,EAX; POP EAX
        CallHelper(helper);
        MaskOrdinalResult(helperResult);
      }
      if (typeOut) *typeOut = stInteger;
      return Kind::Int;
    }
    if (!negativeLiteral) lex_.NextToken();
    else {
      // the literal stands without its sign
      std::string text = lex_.TokenText().substr(1);
      const_cast<LexToken&>(lex_.Current()).text = text;
    }
    bool comparison = IsComparisonOp(op);
    if (charLeft) {
      // A character compared with a text of at most one character: bytes.
      // A character is less than any longer text it starts, and greater
      // than the empty one.
      std::string text;
      if (!ShortStringAhead(text)) {
        CharToString();
        charLeft = false;
      } else {
        if (text.empty()) {
          const bool truth = op == tkNotEqual || op == tkGreater || op == tkGreaterEqual;
          B({0xB0, uint8_t(truth ? 1 : 0)});  // MOV AL,0 or 1
        } else {
          const uint8_t c = static_cast<uint8_t>(text[0]);
          if (LastLoadIsLast() && lastLoad_.byteLoad) {
            code_.Truncate(lastLoad_.start);
            EmitMem({0x80}, 7, lastLoad_.place);  // CMP byte [place],c
            code_.EmitByte(c);
          } else {
            B({0x3C, c});  // CMP AL,c
          }
          Compared(UnsignedCc(op), jumps);
        }
        if (typeOut) *typeOut = stBoolean;
        return Kind::Bool;
      }
    }
    if (left.active) {
      // AND or OR of a comparison's value, in a condition: as jumps when the
      // right side is a comparison's value too, or a Boolean variable that
      // ends the condition.
      if (!left.byteInAl && FoldBooleanVariable(op, left)) {
        if (Failed()) return Kind::None;
        k = Kind::Bool;
        resultType = stBoolean;
        continue;
      }
      if (left.byteInAl || !ConditionOperandAhead()) {
        ToAl(left);
      } else {
        const bool skippable = PureOperandAhead();
        int32_t saved = 0;
        if (skippable) {
          if (op == tkAnd) {
            left.onFalse.push_back(JumpIf(left.cc ^ 1));
            LandHere(left.onTrue);
          } else {
            left.onTrue.push_back(JumpIf(left.cc));
            LandHere(left.onFalse);
          }
        } else {
          saved = Temp(4);
          if (left.onTrue.empty() && left.onFalse.empty()) {
            EbpOp({0x0F, uint8_t(0x90 | left.cc)}, 0x85, saved);  // SETcc byte [EBP+t]
            left = JumpValue{};
          } else {
            ToAl(left);
            EbpOp({0x88}, 0x85, saved);  // MOV [EBP+t],AL
          }
        }
        jumpOperand_ = true;
        uint8_t rightType;
        Kind r = Operand(&rightType);
        JumpValue right = std::move(jump_);
        jump_ = JumpValue{};
        if (Failed()) return Kind::None;
        if (r != Kind::Bool) return Error(57), Kind::None;
        if (!right.active) {
          B({0x3C, 0x01});  // CMP AL,1
          right.active = true;
          right.cc = 0x4;
        }
        if (skippable) {
          std::vector<CodeBuffer::PatchId>& joined = op == tkAnd ? right.onFalse : right.onTrue;
          const std::vector<CodeBuffer::PatchId>& from = op == tkAnd ? left.onFalse : left.onTrue;
          joined.insert(joined.end(), from.begin(), from.end());
        } else {
          if (op == tkAnd) {
            right.onFalse.push_back(JumpIf(right.cc ^ 1));
            LandHere(right.onTrue);
          } else {
            right.onTrue.push_back(JumpIf(right.cc));
            LandHere(right.onFalse);
          }
          EbpOp({0x80}, 0xBD, saved);  // CMP byte [EBP+t],1
          code_.EmitByte(0x01);
          right.cc = 0x4;
        }
        left = std::move(right);
        k = Kind::Bool;
        resultType = stBoolean;
        continue;
      }
    }
    if ((op == tkAnd || op == tkOr || op == tkXor) && firstType != stIntConst && firstType != stBoolean &&
        firstType != stInteger && firstType != stByte && firstType != stWord && firstType != stColor)
      return Error(60), Kind::None;
    if (k == Kind::Real && lex_.Token() == tkSizeof) return Error(65), Kind::None;
    if (k == Kind::Int && (op == tkAnd || op == tkOr || op == tkXor) && PlainIntegerAhead(false)) {
      PlainOperand plain;
      if (!TakePlainOperand(plain)) return Failed() ? Kind::None : (Error(60), Kind::None);
      PlainIntegerHelper(op == tkAnd ? "ANDINT" : op == tkOr ? "ORINT" : "XORINT", plain);
      resultType = stInteger;
      continue;
    }
    if ((k == Kind::Int || k == Kind::Real) && op != tkAnd && op != tkOr && op != tkXor) {
      PlainOperand plain;
      if (TakePlainOperand(plain)) {
        if (!PlainArithmetic(op, k, plain, jumps)) return Error(60), Kind::None;
        if (k == Kind::Bool) {
          if (typeOut) *typeOut = stBoolean;
          return Kind::Bool;
        }
        resultType = k == Kind::Real ? stReal : stInteger;
        continue;
      }
      if (Failed()) return Kind::None;
    }
    if (k == Kind::Bool && PlainBoolean(op, jumps)) {
      if (Failed()) return Kind::None;
      if (comparison) {
        if (typeOut) *typeOut = stBoolean;
        return Kind::Bool;
      }
      continue;
    }
    // A String compared with a text of at most one character: its length
    // byte and first character are compared in place, with no copy and no
    // call. Byte by byte: a character just taken out of a String was
    // written as two bytes, and a word read across them would wait for both
    // stores to reach the cache.
    if (k == Kind::Str && (op == tkEqual || op == tkNotEqual)) {
      std::string text;
      if (ShortStringAhead(text)) {
        if (text.empty()) B({0x80, 0x3A, 0x00});  // CMP byte [EDX],0
        else  // CMP byte [EDX],1; JNE +4; CMP byte [EDX+1],c
          B({0x80, 0x3A, 0x01, 0x75, 0x04, 0x80, 0x7A, 0x01, static_cast<uint8_t>(text[0])});
        Compared(op == tkEqual ? 0x4 : 0x5, jumps);
        if (typeOut) *typeOut = stBoolean;
        return Kind::Bool;
      }
    }
    // An Integer or constant just loaded, and a bracketed right operand or a
    // built-in worked in line that calls nothing (so writes nothing): the right one is computed first and
    // the left one joins it where it lies, without the stack. An element or
    // field addressed through ESI is not: the right operand's own addresses
    // take ESI.
    if (k == Kind::Int && LastLoadOutlivesEsi() && !lastLoad_.byteLoad && (lex_.Token() == tkLeftParen || InlineCallAhead()) &&
        (op == tkPlus || op == tkMinus || op == tkStar || op == tkAnd || op == tkOr || op == tkXor) &&
        CallFreeOperandAhead()) {
      const LastLoad left = lastLoad_;
      code_.Truncate(left.start);
      uint8_t rightType;
      Kind r = Operand(&rightType);
      if (Failed()) return Kind::None;
      if (r != Kind::Int && r != Kind::Real) return Error(57), Kind::None;
      if (r == Kind::Real) RealToInt();  // a bracketed real after an integer is rounded
      if (op == tkMinus) B({0xF7, 0xD8});  // NEG EAX: L - R is -R + L
      const uint8_t base = op == tkAnd ? 0x20 : op == tkOr ? 0x08 : op == tkXor ? 0x30 : 0x00;  // ADD, AND, OR, XOR
      if (left.constant) {
        if (op == tkStar) B({0x69, 0xC0});  // IMUL EAX,EAX,imm32
        else code_.EmitByte(uint8_t(base + 5));  // op EAX,imm32
        D(left.value);
      } else if (op == tkStar) {
        EmitMem({0x0F, 0xAF}, rEAX, left.place);  // IMUL EAX,[place]
      } else {
        EmitMem({uint8_t(base + 3)}, rEAX, left.place);  // op EAX,[place]
      }
      k = Kind::Int;
      resultType = stInteger;
      continue;
    }
    // The same for a Single or Double that starts a real expression: it
    // joins the right operand from memory (FADD, FMUL, FSUBR).
    if (k == Kind::Real && (op == tkPlus || op == tkMinus || op == tkStar) && lex_.Token() == tkLeftParen &&
        LastLoadOutlivesEsi() && lastLoad_.realWidth && keptOnX87_ < 4 && CallFreeOperandAhead()) {
      const LastLoad left = lastLoad_;
      code_.Truncate(left.start);
      uint8_t rightType;
      Kind r = Operand(&rightType);
      if (Failed()) return Kind::None;
      if (r != Kind::Int && r != Kind::Real) return Error(57), Kind::None;
      const uint8_t memory = left.realWidth == 8 ? 0xDC : 0xD8;  // m64 or m32 forms
      if (r == Kind::Int) {
        // A bracketed integer after a real: the pair in integer mode, the left rounded.
        B({0x89, 0xC1});                                                  // MOV ECX,EAX
        EmitMem({uint8_t(left.realWidth == 8 ? 0xDD : 0xD9)}, 0, left.place);  // FLD the left
        RealToInt();
        if (op == tkPlus) B({0x01, 0xC8});
        else if (op == tkMinus) B({0x29, 0xC8});
        else B({0x0F, 0xAF, 0xC1});
        k = Kind::Int;
        resultType = stInteger;
        continue;
      }
      EmitMem({memory}, op == tkPlus ? 0 : op == tkStar ? 1 : 5, left.place);  // FADD/FMUL/FSUBR [left]
      resultType = stReal;
      continue;
    }
    // Keep the left operand while the right one is compiled: on the stack,
    // or a Real on the x87 stack where nothing the right one calls uses it.
    int32_t leftString = 0;
    bool leftInEax = false, keptLeft = false;
    if (k == Kind::Int || k == Kind::Bool) B({0x50});
    else if (k == Kind::Str) {
      if (!stringIsTemp_ && (op == tkEqual || op == tkNotEqual) && PlainStringAhead()) {
        // A variable or constant compared with another: both are only read,
        // so neither is copied, and the right one's address leaves EAX alone.
        B({0x89, 0xD0});  // MOV EAX,EDX
        leftInEax = true;
      } else {
        if (!stringIsTemp_ || op != tkPlus) CopyToTemp();
        leftString = lastStringTemp_;
      }
    } else if (k == Kind::Real) {
      if (keptOnX87_ < 4 && CallFreeOperandAhead()) keptLeft = true;
      else B({0x83, 0xEC, 0x0C, 0xDB, 0x3C, 0x24});  // SUB ESP,12; FSTP tbyte [ESP]
    }
    bool bracketed = lex_.Token() == tkLeftParen;
    uint8_t rightType;
    if (lex_.Token() == tkPlus || lex_.Token() == tkSemicolon || lex_.Token() == tkEndOfText ||
        lex_.Token() == tkRightParen) {
      Error(6);
      return Kind::None;
    }
    untypedAs_ = k;
    if (keptLeft) ++keptOnX87_;
    Kind r = Operand(&rightType);
    if (keptLeft) --keptOnX87_;
    untypedAs_ = Kind::None;
    if (Failed()) return Kind::None;
    bool rightIsCall = operandIsCall_;
    // Type rules.
    bool numericL = k == Kind::Int || k == Kind::Real, numericR = r == Kind::Int || r == Kind::Real;
    if ((numericL != numericR) || (!numericL && k != r)) return Error(57), Kind::None;
    if (k == Kind::Str) {
      if (op == tkPlus) {
        EbpOp({0x8D}, 0x85, leftString);
        CallHelper("PSTRCAT");
        EbpOp({0x8D}, 0x95, leftString);
        stringIsTemp_ = true;
        lastStringTemp_ = leftString;
        resultType = stString;
        continue;
      }
      if (!comparison) return Error(60), Kind::None;
      if (op == tkEqual || op == tkNotEqual) {
        if (!leftInEax) EbpOp({0x8D}, 0x85, leftString);
        CallHelper("PSTRCMP");
        if (op == tkNotEqual) B({0x34, 0x01});
      } else {
        // Byte by byte, the shorter prefix first: ESI left, EDI right.
        // PUSH ESI/EDI kept by hand; the result goes to AL.
        EbpOp({0x8D}, 0xB5, leftString);  // LEA ESI,left
        B({0x89, 0xD7});                  // MOV EDI,EDX
        B({0x0F, 0xB6, 0x0E});            // MOVZX ECX,byte[ESI]   left length
        B({0x0F, 0xB6, 0x1F});            // MOVZX EBX,byte[EDI]   right length
        // compare common prefix
        B({0x39, 0xD9, 0x89, 0xC8, 0x7E, 0x02, 0x89, 0xD8});  // CMP ECX,EBX; MOV EAX,ECX; JLE +2; MOV EAX,EBX
        B({0x46, 0x47});                                      // INC ESI; INC EDI
        B({0x85, 0xC0, 0x74, 0x0B});                          // loop: TEST EAX,EAX; JZ lengths
        B({0x8A, 0x16, 0x3A, 0x17, 0x75, 0x07});              // MOV DL,[ESI]; CMP DL,[EDI]; JNE done
        B({0x46, 0x47, 0x48, 0xEB, 0xF1});                    // INC ESI; INC EDI; DEC EAX; JMP loop
        B({0x39, 0xD9});                                      // lengths: CMP ECX,EBX
        // done: flags of an unsigned compare
        Compared(UnsignedCc(op), jumps);
      }
      if (typeOut) *typeOut = stBoolean;
      return Kind::Bool;
    }
    if (k == Kind::Bool) {
      B({0x89, 0xC1, 0x58});  // MOV ECX,EAX; POP EAX
      if (op == tkEqual) {
        // The low bits agree: 0 or 1, whatever else the bytes hold.
        B({0x30, 0xC8});  // XOR AL,CL
        if (jumps) {
          B({0xA8, 0x01});  // TEST AL,1
          Compared(0x4, true);
        } else {
          B({0xF6, 0xD0, 0x24, 0x01});  // NOT AL; AND AL,1
        }
        if (typeOut) *typeOut = stBoolean;
        return Kind::Bool;
      }
      if (op == tkNotEqual) {
        B({0x30, 0xC8});  // XOR AL,CL: the value is the bytes' XOR
        if (jumps) {
          B({0x3C, 0x01});  // CMP AL,1: TRUE where the byte is 1
          Compared(0x4, true);
          jump_.byteInAl = true;
        }
        if (typeOut) *typeOut = stBoolean;
        return Kind::Bool;
      }
      if (comparison) {
        B({0x38, 0xC8});  // CMP AL,CL: the bytes, unsigned
        Compared(UnsignedCc(op), jumps);
        if (typeOut) *typeOut = stBoolean;
        return Kind::Bool;
      }
      if (op == tkAnd) B({0x21, 0xC8});
      else if (op == tkOr) B({0x09, 0xC8});
      else if (op == tkXor) B({0x31, 0xC8});
      else return Error(60), Kind::None;
      continue;
    }
    // Numeric. A bracketed right operand follows the left's mode; a plain real
    // one turns an integer left into a real.
    bool real;
    // So does a function's real result.
    if (k == Kind::Int && r == Kind::Real && (bracketed || rightIsCall)) {
      RealToInt();
      r = Kind::Int;
    }
    real = k == Kind::Real || r == Kind::Real;
    // A bracketed integer after a real left operand: the pair is computed in
    // integer mode, the left rounded.
    if (k == Kind::Real && r == Kind::Int && bracketed) real = false;
    if (op == tkAnd || op == tkOr || op == tkXor) real = false;
    if (!real) {
      if (r == Kind::Real) RealToInt();
      if (k == Kind::Int && (op == tkPlus || op == tkStar || op == tkAnd || op == tkOr || op == tkXor)) {
        // both orders give the same: the left comes back as the right
        B({0x59});  // POP ECX
        if (op == tkPlus) B({0x01, 0xC8});
        else if (op == tkStar) B({0x0F, 0xAF, 0xC1});
        else if (op == tkAnd) B({0x21, 0xC8});
        else if (op == tkOr) B({0x09, 0xC8});
        else B({0x31, 0xC8});
        k = Kind::Int;
        resultType = stInteger;
        continue;
      }
      B({0x89, 0xC1});  // MOV ECX,EAX: the right
      if (k == Kind::Real) {
        if (!keptLeft) B({0xDB, 0x2C, 0x24, 0x83, 0xC4, 0x0C});  // FLD tbyte [ESP]; ADD ESP,12
        RealToInt();
      } else {
        B({0x58});  // POP EAX
      }
      if (comparison) {
        B({0x39, 0xC8});  // CMP EAX,ECX
        Compared(SignedCc(op), jumps);
        if (typeOut) *typeOut = stBoolean;
        return Kind::Bool;
      }
      switch (op) {
        case tkPlus: B({0x01, 0xC8}); break;
        case tkMinus: B({0x29, 0xC8}); break;
        case tkStar: B({0x0F, 0xAF, 0xC1}); break;
        case tkSlash: case tkDiv: DivideByRegister(rECX); break;  // 0 for a zero divisor; MinInt / -1 stays MinInt
        case tkAnd: B({0x21, 0xC8}); break;
        case tkOr: B({0x09, 0xC8}); break;
        case tkXor: B({0x31, 0xC8}); break;
        default: Error(60); return Kind::None;
      }
      k = Kind::Int;
      resultType = stInteger;
      continue;
    }
    // Real: the right in ST(0), the left below it.
    if (r == Kind::Int) PushIntAsReal();
    if (k == Kind::Int) {
      B({0xDB, 0x04, 0x24, 0x83, 0xC4, 0x04, 0xD9, 0xC9});  // FILD [ESP]; ADD ESP,4; FXCH
    } else if (!keptLeft) {
      B({0xDB, 0x2C, 0x24, 0x83, 0xC4, 0x0C, 0xD9, 0xC9});  // FLD tbyte [ESP]; ADD ESP,12; FXCH
    }
    if (comparison) {
      B({0xDE, 0xD9, 0xDF, 0xE0, 0xA8, 0x80});  // FCOMPP; FNSTSW AX; TEST AL,80h
      RaiseIfFpuFault();
      B({0x9E});  // SAHF
      Compared(MirroredCc(op), jumps);
      if (typeOut) *typeOut = stBoolean;
      return Kind::Bool;
    }
    switch (op) {
      case tkPlus: B({0xDE, 0xC1}); break;
      case tkMinus: B({0xDE, 0xE9}); break;
      case tkStar: B({0xDE, 0xC9}); break;
      case tkSlash: case tkDiv: DivideReals(); break;
      default: Error(60); return Kind::None;
    }
    k = Kind::Real;
    resultType = stReal;
  }
  if (left.active) {
    if (jumps) jump_ = std::move(left);
    else ToAl(left);
  }
  if (charLeft) {
    if (charAllowed) charInAl_ = true;
    else CharToString();
  }
  if (typeOut) *typeOut = resultType;
  return k;
}

}  // namespace script_compile
