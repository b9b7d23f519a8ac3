// Expressions: operands and operators, left to right.

#include "compiler/parser/compilerclass.h"

namespace script_compile {

Kind Compiler::Operand(uint8_t* typeOut) {
  uint8_t type = stNone;
  Kind k = Kind::None;
  bool call = false;
  if (SpecialOperand(k, type)) {
    if (Failed()) return Kind::None;
    if (typeOut) *typeOut = type;
    return k;
  }
  switch (lex_.Token()) {
    case tkLeftParen: {
      lex_.NextToken();
      k = Expression(&type);
      if (!Expect(tkRightParen, 5)) return Kind::None;
      break;
    }
    case tkInteger: {
      bool ok;
      int32_t v = ReadIntegerConstant(ok);
      code_.EmitByte(0xB8);
      D(v);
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
    case tkTrue: case tkFalse:
      B({0x31, 0xC0});
      if (lex_.Token() == tkTrue) B({0xB0, 0x01});
      lex_.NextToken();
      type = stBoolean;
      k = Kind::Bool;
      break;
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
          code_.EmitByte(0xB8);
          D(v->constValue);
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
        EmitVarAddress(*v);
        if (lex_.Token() == tkLeftBracket) {  // one character, as a String of its own
          lex_.NextToken();
          B({0x56});  // PUSH ESI
          Kind ik = Expression();
          if (ik != Kind::Int && ik != Kind::Real) return Failed() ? Kind::None : (Error(23), Kind::None);
          if (ik == Kind::Real) RealToInt();
          if (!Expect(tkRightBracket, 16)) return Kind::None;
          B({0x5A, 0x89, 0xC3});  // POP EDX; MOV EBX,EAX
          // The String of that one character, as PSTRCPYX makes it: the
          // index counts modulo 256, and no length is looked at.
          int32_t t = Temp(256);
          B({0x0F, 0xB6, 0xDB, 0x8A, 0x1C, 0x1A});  // MOVZX EBX,BL; MOV BL,[EDX+EBX]
          EbpOp({0xC6}, 0x85, t);                   // MOV byte [EBP+t],1
          code_.EmitByte(0x01);
          EbpOp({0x88}, 0x9D, t + 1);               // MOV [EBP+t+1],BL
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
  B({0x99, 0xF7, operandRm});       // CDQ; IDIV r
  B({0xEB, 0x02, 0x31, 0xC0});      // JMP past; zero: XOR EAX,EAX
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

// op with the left operand in EAX (integer mode) or ST(0) and a plain right
// operand; false when the operator is not arithmetic or a comparison.
bool Compiler::PlainArithmetic(uint8_t op, Kind& k, const PlainOperand& p) {
  bool realRight = p.where == PlainOperand::RealLiteral ||
                   (p.where == PlainOperand::Variable && IsRealType(p.type));
  if (k == Kind::Int && realRight) {
    CallHelper("EAX2REAL");
    k = Kind::Real;
  }
  bool comparison = op == tkEqual || op == tkNotEqual || op == tkLess || op == tkLessEqual ||
                    op == tkGreater || op == tkGreaterEqual;
  if (k == Kind::Int) {
    uint8_t cc = op == tkEqual ? 0x94 : op == tkNotEqual ? 0x95 : op == tkLess ? 0x9C
               : op == tkLessEqual ? 0x9E : op == tkGreater ? 0x9F : 0x9D;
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
          code_.EmitByte(0x3D);  // CMP EAX,imm32
          D(p.value);
          B({0x0F, cc, 0xC0});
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
      B({0x0F, cc, 0xC0});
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
  // Real mode: the right operand goes on the floating-point stack.
  if (p.where == PlainOperand::Constant) {
    code_.EmitByte(0x68);  // PUSH imm32; FILD dword [ESP]; ADD ESP,4: an integer loads without a fault
    D(p.value);
    B({0xDB, 0x04, 0x24, 0x83, 0xC4, 0x04});
  } else if (p.where == PlainOperand::RealLiteral) {
    B({0xDB, 0x2D});  // FLD tbyte [abs]
    GlobalAddress(p.literalName, p.literalOffset);
  } else {
    switch (p.type) {
      case stByte: Materialize(p.place); CallHelper("BYTE2INT"); break;
      case stWord: Materialize(p.place); CallHelper("WORD2INT"); break;
      case stInteger: case stColor: EmitMem({0xDB}, 0, p.place); break;  // FILD dword [place]
      default: LoadFrom(p.type, p.place);
    }
  }
  if (comparison) {
    B({0xDE, 0xD9, 0xDF, 0xE0, 0xA8, 0x80});  // FCOMPP; FNSTSW AX; TEST AL,80h
    RaiseIfFpuFault();
    B({0x9E});  // SAHF
    uint8_t cc = op == tkEqual ? 0x94 : op == tkNotEqual ? 0x95 : op == tkLess ? 0x97
               : op == tkLessEqual ? 0x93 : op == tkGreater ? 0x92 : 0x96;
    B({0x0F, cc, 0xC0});
    k = Kind::Bool;
    return true;
  }
  switch (op) {
    case tkPlus: B({0xDE, 0xC1}); break;   // FADDP ST(1),ST(0)
    case tkMinus: B({0xDE, 0xE9}); break;  // FSUBP ST(1),ST(0)
    case tkStar: B({0xDE, 0xC9}); break;   // FMULP ST(1),ST(0)
    case tkSlash: case tkDiv: CallHelper("DIVZERO"); break;
    default: return false;
  }
  return true;
}

// A Boolean right operand that is TRUE, FALSE or a plain Boolean variable
// goes to BL and meets the left one in AL; false (nothing taken) otherwise.
bool Compiler::PlainBoolean(uint8_t op) {
  uint8_t t = lex_.Token();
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
    uint8_t type;
    bool stringChar = false;
    Designator(*v, type, stringChar);
    if (Failed()) return true;
    B({0x8A, 0x1E});  // MOV BL,[ESI]
  } else {
    return false;
  }
  switch (op) {
    case tkAnd: B({0x20, 0xD8}); break;                            // AND AL,BL
    case tkOr: B({0x08, 0xD8}); break;                             // OR AL,BL
    case tkXor: case tkNotEqual: B({0x30, 0xD8}); break;           // XOR AL,BL
    case tkEqual: B({0x30, 0xD8, 0xF6, 0xD0, 0x24, 0x01}); break;  // XOR AL,BL; NOT AL; AND AL,1
    case tkLess: case tkLessEqual: case tkGreater: case tkGreaterEqual: {
      uint8_t cc = op == tkLess ? 0x92 : op == tkLessEqual ? 0x96 : op == tkGreater ? 0x97 : 0x93;
      B({0x38, 0xD8, 0x0F, cc, 0xC0});  // CMP AL,BL; SETcc AL: FALSE before TRUE
      break;
    }
    default: Error(60);
  }
  return true;
}

Kind Compiler::Expression(uint8_t* typeOut) {
  Nesting nest(nesting_);
  if (!NestingAllowed()) return Kind::None;
  uint8_t firstType = stNone;
  if (lex_.Token() == tkIdentifier && IsHelper(Upper())) {
    ErrorText(CompilerErrorText(54) + Upper());
    return Kind::None;
  }
  Kind k = Operand(&firstType);
  if (integerValueAt_ == nesting_) integerValueAt_ = 0;
  if (Failed()) return Kind::None;
  uint8_t resultType = firstType;
  for (;;) {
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
                 op == tkAnd || op == tkOr || op == tkXor || op == tkEqual || op == tkNotEqual ||
                 op == tkLess || op == tkLessEqual || op == tkGreater || op == tkGreaterEqual)) {
      break;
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
        if (k == Kind::Int) CallHelper("EAX2REAL");
        else if (k != Kind::Real) return Error(57), Kind::None;
        B({0x83, 0xEC, 0x0C, 0xDB, 0x3C, 0x24});  // SUB ESP,12; FSTP tbyte [ESP]
        Kind r = Expression();
        if (Failed()) return Kind::None;
        if (r == Kind::Int) CallHelper("EAX2REAL");
        else if (r != Kind::Real) return Error(57), Kind::None;
        B({0xDB, 0x2C, 0x24, 0x83, 0xC4, 0x0C, 0xD9, 0xC9});  // FLD tbyte [ESP]; ADD ESP,12; FXCH
        CallHelper(helper);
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
    bool comparison = op == tkEqual || op == tkNotEqual || op == tkLess || op == tkLessEqual ||
                      op == tkGreater || op == tkGreaterEqual;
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
        if (!PlainArithmetic(op, k, plain)) return Error(60), Kind::None;
        if (k == Kind::Bool) {
          if (typeOut) *typeOut = stBoolean;
          return Kind::Bool;
        }
        resultType = k == Kind::Real ? stReal : stInteger;
        continue;
      }
      if (Failed()) return Kind::None;
    }
    if (k == Kind::Bool && PlainBoolean(op)) {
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
        B({0x0F, uint8_t(op == tkEqual ? 0x94 : 0x95), 0xC0});                 // SETE/SETNE AL
        if (typeOut) *typeOut = stBoolean;
        return Kind::Bool;
      }
    }
    // Keep the left operand while the right one is compiled.
    int32_t leftString = 0;
    bool leftInEax = false;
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
      B({0x83, 0xEC, 0x0C, 0xDB, 0x3C, 0x24});  // SUB ESP,12; FSTP tbyte [ESP]
    }
    bool bracketed = lex_.Token() == tkLeftParen;
    uint8_t rightType;
    if (lex_.Token() == tkPlus || lex_.Token() == tkSemicolon || lex_.Token() == tkEndOfText ||
        lex_.Token() == tkRightParen) {
      Error(6);
      return Kind::None;
    }
    untypedAs_ = k;
    Kind r = Operand(&rightType);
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
        uint8_t cc = op == tkLess ? 0x92 : op == tkLessEqual ? 0x96 : op == tkGreater ? 0x97 : 0x93;
        B({0x0F, cc, 0xC0});
      }
      if (typeOut) *typeOut = stBoolean;
      return Kind::Bool;
    }
    if (k == Kind::Bool) {
      B({0x89, 0xC1, 0x58});  // MOV ECX,EAX; POP EAX
      if (comparison) {
        B({0x38, 0xC8});  // CMP AL,CL: a Boolean is its low byte
        uint8_t cc = op == tkEqual ? 0x94 : op == tkNotEqual ? 0x95 : op == tkLess ? 0x92
                   : op == tkLessEqual ? 0x96 : op == tkGreater ? 0x97 : 0x93;
        B({0x0F, cc, 0xC0});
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
        B({0xDB, 0x2C, 0x24, 0x83, 0xC4, 0x0C});  // FLD tbyte [ESP]; ADD ESP,12
        RealToInt();
      } else {
        B({0x58});  // POP EAX
      }
      if (comparison) {
        B({0x39, 0xC8});
        uint8_t cc = op == tkEqual ? 0x94 : op == tkNotEqual ? 0x95 : op == tkLess ? 0x9C
                   : op == tkLessEqual ? 0x9E : op == tkGreater ? 0x9F : 0x9D;
        B({0x0F, cc, 0xC0});
        if (typeOut) *typeOut = stBoolean;
        return Kind::Bool;
      }
      switch (op) {
        case tkPlus: B({0x01, 0xC8}); break;
        case tkMinus: B({0x29, 0xC8}); break;
        case tkStar: B({0x0F, 0xAF, 0xC1}); break;
        case tkSlash: case tkDiv:
          // 0 for a zero divisor; MinInt / -1 stays MinInt.
          B({0x85, 0xC9, 0x74, 0x0E, 0x83, 0xF9, 0xFF, 0x75, 0x04, 0xF7, 0xD8, 0xEB, 0x07, 0x99,
             0xF7, 0xF9, 0xEB, 0x02, 0x31, 0xC0});
          break;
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
    } else {
      B({0xDB, 0x2C, 0x24, 0x83, 0xC4, 0x0C, 0xD9, 0xC9});  // FLD tbyte [ESP]; ADD ESP,12; FXCH
    }
    if (comparison) {
      B({0xDE, 0xD9, 0xDF, 0xE0, 0xA8, 0x80});  // FCOMPP; FNSTSW AX; TEST AL,80h
      RaiseIfFpuFault();
      B({0x9E});  // SAHF
      uint8_t cc = op == tkEqual ? 0x94 : op == tkNotEqual ? 0x95 : op == tkLess ? 0x97
                 : op == tkLessEqual ? 0x93 : op == tkGreater ? 0x92 : 0x96;
      B({0x0F, cc, 0xC0});
      if (typeOut) *typeOut = stBoolean;
      return Kind::Bool;
    }
    switch (op) {
      case tkPlus: B({0xDE, 0xC1}); break;
      case tkMinus: B({0xDE, 0xE9}); break;
      case tkStar: B({0xDE, 0xC9}); break;
      case tkSlash: case tkDiv: CallHelper("DIVZERO"); break;
      default: Error(60); return Kind::None;
    }
    k = Kind::Real;
    resultType = stReal;
  }
  if (typeOut) *typeOut = resultType;
  return k;
}

}  // namespace script_compile
