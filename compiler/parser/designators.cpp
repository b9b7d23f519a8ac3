// Designators: addresses of variables, elements and fields; loads and stores.

#include <algorithm>

#include "compiler/parser/compilerclass.h"

namespace script_compile {

// The address of a whole variable in ESI, by its storage class.
void Compiler::EmitVarAddress(const Var& v) {
  switch (v.storage) {
    case Storage::Global:
      code_.EmitByte(0xBE);  // MOV ESI,imm32
      GlobalAddress(v.name, v.offset);
      break;
    case Storage::Local: EbpOp({0x8D}, 0xB5, v.offset); break;     // LEA ESI,[EBP+d]
    case Storage::VarParam: EbpOp({0x8B}, 0xB5, v.offset); break;  // MOV ESI,[EBP+d]
    case Storage::Object:
      EbpOp({0x8B}, 0xB5, objectBase_);  // MOV ESI,[EBP+b]
      if (v.offset) {
        B({0x81, 0xC6});
        D(v.offset);
      }
      break;
  }
}

// Init and exit blocks: one data block per object instance.
void Compiler::EmitObjectBlocks(const char* helper) {
  for (auto& [routine, instance] : objects_) {
    Var* v = FindVar(instance);
    Routine* r = FindRoutine(routine);
    if (!v || !r) continue;
    uint32_t each = std::max<uint32_t>(r->objectSize, 4);
    bool array = v->type == stArray;
    uint64_t count = array ? uint64_t(int64_t(v->high) - v->low + 1) : 1;
    // An array of instances gets one block, in its first element; the other
    // elements address their own parts of it.
    if (each * count > INT32_MAX) return ErrorText(v->name + " " + CompilerErrorText(17));
    code_.EmitByte(0xB8);  // MOV EAX,imm32: the instance variable
    GlobalAddress(v->name, v->offset);
    code_.EmitByte(0xBA);  // MOV EDX,size
    D(static_cast<int32_t>(each * count));
    CallHelper(helper);
    if (array && count > 1 && std::string_view(helper) == "GETMEM") {
      code_.EmitByte(0xBE);  // MOV ESI,imm32: element 0
      GlobalAddress(v->name, v->offset);
      B({0x8B, 0x06, 0xB9});  // MOV EAX,[ESI]; MOV ECX,count-1
      D(static_cast<int32_t>(count - 1));
      B({0x05});  // next: ADD EAX,each
      D(static_cast<int32_t>(each));
      B({0x83, 0xC6, 0x04, 0x89, 0x06, 0x49, 0x75, 0xF3});  // ADD ESI,4; MOV [ESI],EAX; DEC ECX; JNZ next
    }
  }
  code_.EmitRet();
}

// reg holds an index less the low bound: one unsigned compare catches both
// sides, and UD2 stops the call (the guard names it an index fault). A FOR
// loop may blank the check later, keeping its length (forchecks.cpp).
void Compiler::EmitIndexCheck(uint8_t reg, int32_t low, int32_t high) {
  uint32_t span = static_cast<uint32_t>(high) - static_cast<uint32_t>(low);
  if (span <= 127) {
    B({0x83, uint8_t(0xF8 | reg), uint8_t(span)});  // CMP reg,imm8
  } else {
    B({0x81, uint8_t(0xF8 | reg)});  // CMP reg,imm32
    D(static_cast<int32_t>(span));
  }
  B({0x76, 0x02, 0x0F, 0x0B});  // JBE +2; UD2
}

// A write through an untyped parameter stays inside the argument it was
// handed: its end, counted from the argument's start, may not pass the
// argument's size. Beyond, UD2 twice: the run time reports a write outside
// the variable.
void Compiler::CheckUntypedWrite(const Var& v, const Place& p, uint32_t bytes) {
  EmitMem({0x8D}, rECX, Plus(p, static_cast<int32_t>(bytes)));  // LEA ECX,[place+bytes]
  EbpOp({0x2B}, 0x8D, v.offset);                               // SUB ECX,[EBP+address]
  EbpOp({0x3B}, 0x8D, v.sizeAt);                               // CMP ECX,[EBP+size]
  B({0x76, 0x04, 0x0F, 0x0B, 0x0F, 0x0B});                      // JBE +4; UD2; UD2
}

void Compiler::CheckUntypedFits(const Var& v, uint32_t bytes) {
  EbpOp({0x81}, 0xBD, v.sizeAt);  // CMP dword [EBP+size],bytes
  D(static_cast<int32_t>(bytes));
  B({0x73, 0x04, 0x0F, 0x0B, 0x0F, 0x0B});  // JAE +4; UD2; UD2
}

// A String writes its length byte and its characters.
void Compiler::CheckUntypedString(const Var& v, const Place& p) {
  EmitMem({0x8D}, rECX, p);                 // LEA ECX,[place]
  EbpOp({0x2B}, 0x8D, v.offset);            // SUB ECX,[EBP+address]
  B({0x0F, 0xB6, 0x02});                    // MOVZX EAX,byte [EDX]
  B({0x8D, 0x4C, 0x01, 0x01});              // LEA ECX,[ECX+EAX+1]
  EbpOp({0x3B}, 0x8D, v.sizeAt);            // CMP ECX,[EBP+size]
  B({0x76, 0x04, 0x0F, 0x0B, 0x0F, 0x0B});  // JBE +4; UD2; UD2
}

uint32_t Compiler::VarParamBytes(const Var& v) const {
  switch (v.type) {
    case stArray: return static_cast<uint32_t>(int64_t(v.high) - v.low + 1) * v.elementSize;
    case stRecord: {
      const RecType* r = FindRec(v.recName);
      return r ? r->size : 0;
    }
    default: return SizeOfType(v.type);
  }
}

uint32_t Compiler::ParamBytes(const Param& p) const {
  if (p.type != stRecord) return SizeOfType(p.type);
  if (const TypeAlias* a = FindAlias(p.recName); a && !a->token)
    return static_cast<uint32_t>(int64_t(a->high) - a->low + 1) * ElementSize(a->elementType, a->recName);
  const RecType* r = FindRec(p.recName);
  return r ? r->size : 0;
}

// An index written as an integer constant is checked here, at the index.
bool Compiler::ConstantIndexFits(int32_t low, int32_t high) {
  int32_t value = 0;
  bool constant = false;
  lex_.SaveToken();
  if (lex_.Token() == tkInteger) {
    bool ok;
    value = ReadIntegerConstant(ok);
    constant = ok;
  } else if (lex_.Token() == tkIdentifier) {
    const Var* c = FindVar(Upper());
    if (c && c->isConst && c->constType == stIntConst) {
      value = c->constValue;
      constant = true;
      lex_.NextToken();
    }
  }
  constant = constant && lex_.Token() == tkRightBracket;
  lex_.RestoreToken();
  if (!constant || (value >= low && value <= high)) return true;
  ErrorText("Indice hors limites");
  return false;
}

// ESI holds an element's index less adjust: bring it to the element's
// number from the low bound, check it, and name the element. Sizes the
// addressing modes reach are scaled there, others multiplied first.
Compiler::Place Compiler::ElementPlace(const Var& v, int32_t adjust, const Var* index) {
  int32_t less = static_cast<int32_t>(static_cast<uint32_t>(v.low) - static_cast<uint32_t>(adjust));
  if (less >= -128 && less <= 127) {
    if (less) B({0x83, 0xEE, uint8_t(less)});  // SUB ESI,imm8
  } else {
    B({0x81, 0xEE});  // SUB ESI,imm32
    D(less);
  }
  CodeBuffer::MarkId check = code_.Mark();
  EmitIndexCheck(rESI, v.low, v.high);
  NoteIndexCheck(v, index, adjust, check);
  uint32_t size = v.elementSize;
  uint8_t scale = 0xFF;  // SIB scale bits, or none
  if (v.elementType != stRecord && v.storage != Storage::VarParam) {
    switch (size) {
      case 1: scale = 0; break;
      case 2: scale = 1; break;
      case 4: scale = 2; break;
      case 8: scale = 3; break;
      case 10: B({0x8D, 0x34, 0xB6}); scale = 1; break;       // LEA ESI,[ESI+ESI*4]
      case 256: B({0xC1, 0xE6, 0x05}); scale = 3; break;      // SHL ESI,5
      default: break;
    }
  }
  Place p;
  if (scale == 0xFF) {
    if (size != 1) {
      B({0x69, 0xF6});  // IMUL ESI,ESI,size
      D(static_cast<int32_t>(size));
    }
    scale = 0;
  }
  switch (v.storage) {
    case Storage::Global:
      p.base = Place::kAbsolute;
      p.fixup = FixupName(v.name);
      p.disp = v.offset;
      p.indexed = true;
      p.scale = scale;
      break;
    case Storage::Local:
      p.base = Place::kEbp;
      p.disp = v.offset;
      p.indexed = true;
      p.scale = scale;
      break;
    case Storage::Object:
      // the global forms with the offset in the block, then the block's address
      p.base = Place::kAbsolute;
      p.disp = v.offset;
      p.indexed = true;
      p.scale = scale;
      Materialize(p);
      EbpOp({0x03}, 0xB5, objectBase_);  // ADD ESI,[EBP+b]
      p = Place{};
      break;
    case Storage::VarParam:
      EbpOp({0x03}, 0xB5, v.offset);  // ADD ESI,[EBP+d]
      break;
  }
  return p;
}

void Compiler::DesignatePlace(Var& v, uint8_t& type, bool& stringChar) {
  std::string written = lex_.TokenText();
  lex_.NextToken();
  if ((v.outside || v.exported) && v.type != stArray && v.type != stRecord) Ref(v.name);
  if ((v.outside || v.exported) && v.type == stRecord) Ref(v.name + ".");
  if ((v.outside || v.exported) && v.type == stArray) {
    std::string line = v.name;
    if (lex_.Token() == tkLeftBracket) {
      lex_.SaveToken();
      lex_.NextToken();
      line += "[" + lex_.TokenText() + "]";
      lex_.NextToken();
      // the first token of the index, and a field of an array of records
      int depth = 0;
      while (lex_.Token() != tkEndOfText && !(depth == 0 && lex_.Token() == tkRightBracket)) {
        if (lex_.Token() == tkLeftBracket) ++depth;
        if (lex_.Token() == tkRightBracket) --depth;
        lex_.NextToken();
      }
      lex_.NextToken();
      if (v.elementType == stRecord && lex_.Token() == tkDot) {
        lex_.NextToken();
        line += "." + lex_.TokenText();
      }
      lex_.RestoreToken();
    }
    Ref(line);
  }
  type = v.type;
  stringChar = false;
  place_ = Place{};
  if (v.type == stArray) {
    if (lex_.Token() != tkLeftBracket) {
      place_ = PlaceOfVar(v);
      return;
    }
    lex_.NextToken();
    if (!ConstantIndexFits(v.low, v.high)) return;
    int32_t adjust = 0;
    const Var* index = nullptr;
    if (SimpleIndexAhead()) {
      index = SimpleIndex(adjust);
    } else {
      Kind k = Expression();
      if (k != Kind::Int && k != Kind::Real) return Failed() ? void() : Error(23);
      if (k == Kind::Real) CallHelper("EXT2INTESI");
      else B({0x89, 0xC6});  // MOV ESI,EAX
    }
    if (!Expect(tkRightBracket, 16)) return;
    Place p = ElementPlace(v, adjust, index);
    type = v.elementType;
    FieldChain(type, v.recName, p);
    place_ = p;
    return;
  }
  Place p = PlaceOfVar(v);
  if (v.type == stRecord) {
    FieldChain(type, v.recName, p);
    place_ = p;
    return;
  }
  if (lex_.Token() == tkCaret && (v.type == stInteger || v.cast)) {
    lex_.NextToken();
    EmitMem({0x8B}, rESI, p);  // MOV ESI,[place]
    return;
  }
  // Bits and characters work on the address in ESI.
  bool bit = lex_.Token() == tkDot && (v.type == stInteger || v.type == stWord || v.type == stByte);
  bool character = lex_.Token() == tkLeftBracket && v.type == stString;
  if (v.type != stIntBool && !bit && !character) {
    place_ = p;
    return;
  }
  Materialize(p);
  if (v.type == stIntBool) {
    // the bit number lies beside the address
    if (v.storage != Storage::VarParam) return Error(36);
    intBoolPlace_ = v.high;
    type = stIntBool;
    return;
  }
  if (lex_.Token() == tkDot && (v.type == stInteger || v.type == stWord || v.type == stByte)) {
    lex_.NextToken();
    bool ok;
    int32_t bit = lex_.Token() == tkInteger ? ReadIntegerConstant(ok) : (lex_.NextToken(), 0);
    int32_t max = v.type == stByte ? 7 : v.type == stWord ? 15 : 31;
    int text = v.type == stByte ? 67 : v.type == stWord ? 39 : 35;
    if (bit < 0 || bit > max) return ErrorText("(" + v.name + ") " + CompilerErrorText(text));
    Ref(written + "." + std::to_string(bit));
    bitNumber_ = bit;
    type = 100;  // a bit
    return;
  }
  if (lex_.Token() == tkLeftBracket && v.type == stString) {
    // S[i] as an assignment target: the character takes the value's first one.
    lex_.NextToken();
    B({0x89, 0xF0, 0x52, 0x50});  // MOV EAX,ESI; PUSH EDX; PUSH EAX
    Kind k = Expression();
    if (k != Kind::Int && k != Kind::Real) return Failed() ? void() : Error(23);
    if (k == Kind::Real) RealToInt();
    if (!Expect(tkRightBracket, 16)) return;
    B({0x89, 0xC3, 0x58, 0x5A});  // MOV EBX,EAX; POP EAX; POP EDX
    CallHelper("PSTRAFFECTX");
    stringChar = true;
    place_ = Place{};  // the index's own operands left theirs
  }
}

// A whole variable: data-area and frame variables are named directly; the
// others' addresses go to ESI.
Compiler::Place Compiler::PlaceOfVar(const Var& v) {
  Place p;
  if (heldVar_ == &v) {
    p.base = Place::kHeld;
    return p;
  }
  p.own = LoopVarStaysPut(v);
  if (v.storage == Storage::Global) {
    p.base = Place::kAbsolute;
    p.fixup = FixupName(v.name);
    p.disp = v.offset;
  } else if (v.storage == Storage::Local) {
    p.base = Place::kEbp;
    p.disp = v.offset;
  } else {
    EmitVarAddress(v);
  }
  return p;
}

// opcode with reg and the place as its memory operand.
void Compiler::EmitMem(std::initializer_list<uint8_t> opcode, uint8_t reg, const Place& p) {
  if (p.base == Place::kHeld) return EmitHeld(opcode, reg, p);
  for (uint8_t b : opcode) code_.EmitByte(b);
  const uint8_t r = uint8_t((reg & 7) << 3);
  bool disp32 = true;
  if (p.indexed) {
    const uint8_t sib = uint8_t((p.scale << 6) | (rESI << 3));
    if (p.base == Place::kEbp) B({uint8_t(0x84 | r), uint8_t(sib | rEBP)});  // [EBP+ESI*s+d]
    else B({uint8_t(0x04 | r), uint8_t(sib | rEBP)});                         // [ESI*s+abs]
  } else if (p.base == Place::kAbsolute) {
    code_.EmitByte(uint8_t(0x05 | r));  // [abs]
  } else if (p.base == Place::kEbp) {
    code_.EmitByte(uint8_t(0x85 | r));  // [EBP+d]
  } else if (p.fixup.empty() && p.disp == 0) {
    code_.EmitByte(uint8_t(0x06 | r));  // [ESI]
    disp32 = false;
  } else if (p.fixup.empty() && p.disp >= -128 && p.disp <= 127) {
    B({uint8_t(0x46 | r), uint8_t(p.disp)});  // [ESI+d8]
    disp32 = false;
  } else {
    code_.EmitByte(uint8_t(0x86 | r));  // [ESI+d32]
  }
  if (!disp32) return;
  if (!p.fixup.empty()) code_.AddVariableFixup(p.fixup, static_cast<uint32_t>(p.addend));
  D(p.disp);
}

// The instructions whose memory operand has a register form that does the
// same on EBX (BL, BX for the byte and word forms); any other marks the
// held loop's try as failed, and what it wrote is thrown away.
void Compiler::EmitHeld(std::initializer_list<uint8_t> opcode, uint8_t reg, const Place& p) {
  static const uint8_t kForms[] = {0x01, 0x03, 0x09, 0x0B, 0x21, 0x23, 0x29, 0x2B, 0x31, 0x33, 0x39, 0x3B, 0x69, 0x6B,
                                   0x80, 0x81, 0x83, 0x85, 0x88, 0x89, 0x8A, 0x8B, 0xC6, 0xC7, 0xF6, 0xF7, 0xFE, 0xFF};
  static const uint8_t kTwoByteForms[] = {0xA3, 0xAB, 0xAF, 0xB3, 0xB6, 0xB7, 0xBA, 0xBB};
  const uint8_t* o = opcode.begin();
  size_t i = opcode.size() > 1 && o[0] == 0x66 ? 1 : 0;
  bool ok = p.disp == 0 && !p.indexed && p.fixup.empty() && i < opcode.size();
  if (ok && o[i] == 0x0F)
    ok = i + 2 == opcode.size() && std::count(std::begin(kTwoByteForms), std::end(kTwoByteForms), o[i + 1]) > 0;
  else if (ok)
    ok = i + 1 == opcode.size() && std::count(std::begin(kForms), std::end(kForms), o[i]) > 0 &&
         !((o[i] == 0xC6 || o[i] == 0xC7) && reg != 0) && !(o[i] == 0xFE && reg > 1) &&
         !(o[i] == 0xFF && reg > 1 && reg != 6) && !((o[i] == 0xF6 || o[i] == 0xF7) && reg == 1);
  if (!ok) heldMisused_ = true;
  code_.NoteHeldUse();
  for (uint8_t b : opcode) code_.EmitByte(b);
  code_.EmitByte(uint8_t(0xC0 | ((reg & 7) << 3) | rEBX));
}

void Compiler::Materialize(const Place& p) {
  if (p.InEsi()) return;
  if (p.base == Place::kAbsolute && !p.indexed) {
    code_.EmitByte(0xBE);  // MOV ESI,imm32
    if (!p.fixup.empty()) code_.AddVariableFixup(p.fixup, static_cast<uint32_t>(p.addend));
    D(p.disp);
    return;
  }
  EmitMem({0x8D}, rESI, p);  // LEA ESI,[place]
}

// The tokens of an index up to its "]": a plain integer variable or an
// integer constant, then at most one constant added or taken away.
bool Compiler::SimpleIndexTokens(const std::vector<LexToken>& t) {
  auto plainInteger = [&](const LexToken& k) {
    if (!k.unit.empty()) return false;
    if (k.code == tkInteger) return !k.text.empty() && k.text[0] != '-';
    if (k.code != tkIdentifier) return false;
    const Var* v = FindVar(UpperName(k.text));
    if (!v) return false;
    if (v->isConst) return v->constType == stIntConst;
    return (v->type == stInteger || v->type == stColor || v->type == stByte || v->type == stWord) &&
           !v->outside && !v->exported && !v->cast;
  };
  auto literal = [](const LexToken& k) {
    return k.code == tkInteger && k.unit.empty() && !k.text.empty() && k.text[0] != '-';
  };
  if (t.size() < 2 || !plainInteger(t[0])) return false;
  if (t[1].code == tkRightBracket) return t.size() == 2;
  if (t[1].code == tkInteger && t[1].text.size() > 1 && t[1].text[0] == '-')  // I-1 reads as I and -1
    return t.size() == 3 && t[2].code == tkRightBracket;
  return t.size() == 4 && (t[1].code == tkPlus || t[1].code == tkMinus) && literal(t[2]) &&
         t[3].code == tkRightBracket;
}

bool Compiler::SimpleIndexAhead() {
  std::vector<LexToken> t;
  std::string qualifier = *lex_.UnitQualifierSlot();
  lex_.SaveToken();
  for (int i = 0; i < 4 && lex_.Token() != tkEndOfText; ++i) {
    t.push_back(lex_.Current());
    if (lex_.Token() == tkRightBracket) break;
    lex_.NextToken();
  }
  lex_.RestoreToken();
  *lex_.UnitQualifierSlot() = qualifier;
  return SimpleIndexTokens(t);
}

// Compiles the index that SimpleIndexAhead found into ESI, leaving the
// constant added to it in adjust; EAX is not touched.
const Var* Compiler::SimpleIndex(int32_t& adjust) {
  bool ok;
  adjust = 0;
  Var* v = lex_.Token() == tkIdentifier ? FindVar(Upper()) : nullptr;
  if (!v || v->isConst) {
    code_.EmitByte(0xBE);  // MOV ESI,imm32
    D(ReadIntegerConstant(ok));
    v = nullptr;
  } else {
    lex_.NextToken();
    Place p = PlaceOfVar(*v);
    if (v->type == stByte) EmitMem({0x0F, 0xB6}, rESI, p);       // MOVZX ESI,byte [place]
    else if (v->type == stWord) EmitMem({0x0F, 0xB7}, rESI, p);  // MOVZX ESI,word [place]
    else EmitMem({0x8B}, rESI, p);                              // MOV ESI,[place]
  }
  if (lex_.Token() == tkRightBracket) return v;
  bool minus = true;
  if (lex_.Token() == tkPlus || lex_.Token() == tkMinus) {
    minus = lex_.Token() == tkMinus;
    lex_.NextToken();
  } else {
    // the literal stands without its sign
    const_cast<LexToken&>(lex_.Current()).text = lex_.TokenText().substr(1);
  }
  uint32_t value = static_cast<uint32_t>(ReadIntegerConstant(ok));
  adjust = static_cast<int32_t>(minus ? 0u - value : value);
  return v;
}


// Loads the item at p as a first operand. The helpers and the String and
// Char forms take its address in ESI.
Kind Compiler::LoadFrom(uint8_t type, const Place& p) {
  switch (type) {
    case stBoolean: case stByte: {
      const size_t start = code_.Position();
      EmitMem({0x0F, 0xB6}, rEAX, p);
      if (type == stBoolean) lastLoad_ = LastLoad{start, code_.Position(), false, true, 0, p};
      return type == stBoolean ? Kind::Bool : Kind::Int;
    }
    case stWord: EmitMem({0x0F, 0xB7}, rEAX, p); return Kind::Int;
    case stInteger: case stColor: case stUntyped: {
      const size_t start = code_.Position();
      if (type == stUntyped || !StoredInEax(p)) EmitMem({0x8B}, rEAX, p);
      if (type != stUntyped) lastLoad_ = LastLoad{start, code_.Position(), false, false, 0, p};
      return Kind::Int;
    }
    case stSingle: case stDouble: {
      const size_t start = code_.Position();
      EmitMem({uint8_t(type == stSingle ? 0xD9 : 0xDD)}, 0, p);  // FLD dword or qword [place]
      lastLoad_ = LastLoad{start, code_.Position(), false, false, 0, p};
      lastLoad_.realWidth = type == stSingle ? 4 : 8;
      return Kind::Real;
    }
    case stReal:
      LoadReal(p);
      lastRealLoad_ = {code_.Position(), p};
      return Kind::Real;
    default: break;
  }
  Materialize(p);
  switch (type) {
    case stChar: {
      // A Char reads as a String of one character, so it joins String operators.
      int32_t t = Temp(256);
      EbpOp({0xC6}, 0x85, t);  // MOV byte [EBP+t],1
      code_.EmitByte(1);
      B({0x8A, 0x06});            // MOV AL,[ESI]
      EbpOp({0x88}, 0x85, t + 1);  // MOV [EBP+t+1],AL
      EbpOp({0x8D}, 0x95, t);      // LEA EDX,[EBP+t]
      stringIsTemp_ = true;
      lastStringTemp_ = t;
      return Kind::Str;
    }
    case stString:
      B({0x89, 0xF2});  // MOV EDX,ESI
      stringIsTemp_ = false;
      return Kind::Str;
    default: Error(60); return Kind::None;
  }
}

// ST(0) popped into a Single or Double. The narrowing may overflow, and the
// variable must then keep its value. Where the unit traps, the processor
// writes nothing on such a fault and the WAIT after the store stops the
// statement. An emulated unit writes the infinity, so there the old value
// is kept in ECX (and EDX) and put back when the status after the store
// shows a fault, its own or the expression's, before the fault is raised.
// One x87 store, as the emulator's are slow.
void Compiler::StoreNarrowReal(bool single, const Place& p) {
  ++x87Tests_;
  const uint8_t fstp = single ? 0xD9 : 0xDD;
  size_t toTrapping = 0, toEnd = 0;
  if (x87Mode_ != X87Mode::Traps) {
    if (x87Mode_ == X87Mode::Either) {
      TrapsTest();
      toTrapping = ShortJump(0x75);  // JNE trapping
    }
    EmitMem({0x8B}, rECX, p);  // MOV ECX,[place] (and EDX the high half): the old value
    if (!single) EmitMem({0x8B}, rEDX, Plus(p, 4));
    EmitMem({fstp}, 3, p);        // FSTP [place]
    B({0xDF, 0xE0, 0xA8, 0x80});  // FNSTSW AX; TEST AL,80h
    const size_t past = ShortJump(0x74);
    EmitMem({0x89}, rECX, p);  // a fault: the old value back, then raised
    if (!single) EmitMem({0x89}, rEDX, Plus(p, 4));
    CallHelper("TESTVALIDEXTENDED");
    LandShort(past);
    if (x87Mode_ == X87Mode::Quiet) return;
    toEnd = ShortJump(0xEB);
    LandShort(toTrapping);
  }
  EmitMem({fstp}, 3, p);  // FSTP [place]
  code_.EmitWait();
  if (toEnd) LandShort(toEnd);
}

void Compiler::StoreTo(uint8_t type, Kind k, const Place& p) {
  // A constant is written where it goes, the load before taken back.
  if (k != Kind::Real && LastLoadIsLast() && lastLoad_.constant &&
      (type == stBoolean || type == stInteger || type == stColor || type == stByte || type == stWord)) {
    code_.Truncate(lastLoad_.start);
    const int32_t v = lastLoad_.value;
    if (type == stBoolean || type == stByte) {
      EmitMem({0xC6}, 0, p);  // MOV byte [place],imm8
      code_.EmitByte(static_cast<uint8_t>(v));
    } else if (type == stWord) {
      EmitMem({0x66, 0xC7}, 0, p);  // MOV word [place],imm16
      code_.EmitWord(static_cast<uint16_t>(v));
    } else {
      EmitMem({0xC7}, 0, p);  // MOV dword [place],imm32
      D(v);
    }
    return;
  }
  switch (type) {
    case stBoolean: EmitMem({0x88}, rEAX, p); return;  // MOV [place],AL
    case stInteger: case stColor: case stUntyped:
      if (k == Kind::Real) break;
      EmitMem({0x89}, rEAX, p);
      if (type != stUntyped) NoteStoredFromEax(p);
      return;
    case stByte:
      if (k == Kind::Real) break;
      EmitMem({0x88}, rEAX, p);
      return;
    case stWord:
      if (k == Kind::Real) break;
      EmitMem({0x66, 0x89}, rEAX, p);
      return;
    case stReal:
      if (k == Kind::Int) {
        // An integer, exact as a Real; the x87 has nothing pending.
        if (LastLoadIsLast() && lastLoad_.constant) {
          code_.Truncate(lastLoad_.start);
          if (lastLoad_.value == 0) B({0xD9, 0xEE});  // FLDZ
          else LoadIntAsReal(lastLoad_.value);
        } else {
          PushIntAsReal();
        }
      } else {
        // A faulty value never reaches the variable, as where the processor traps.
        CheckFpuFault(false);
      }
      EmitMem({0xDB}, 7, p);  // FSTP tbyte [place]
      KnowReal(p);
      return;
    case stSingle: case stDouble:
      if (k == Kind::Int) PushIntAsReal();  // an integer fits either type
      StoreNarrowReal(type == stSingle, p);
      return;
    default: break;
  }
  Materialize(p);
  switch (type) {
    case stInteger: case stColor: case stUntyped: CallHelper("STOREINTORMAXINTEGER"); return;
    case stChar:
      if (k == Kind::Str) {
        // the String's first character; an empty String gives character 0
        B({0x31, 0xC0, 0x80, 0x3A, 0x00, 0x74, 0x03, 0x8A, 0x42, 0x01, 0x88, 0x06});
        return;
      }
      [[fallthrough]];
    case stByte:
      if (k == Kind::Real) CallHelper("STOREBYTEORMAXBYTE");
      else B({0x88, 0x06});
      return;
    case stWord: CallHelper("STOREWORDORMAXWORD"); return;
    case stString:
      B({0x89, 0xF0});  // MOV EAX,ESI
      CallHelper("PSTRCPY");
      return;
    case stIntBool:  // MOV EBX,ESI; MOV ESI,[EBP+b]; CMP AL,1; JE +5; BTR [EBX],ESI; JMP +3; BTS [EBX],ESI
      B({0x89, 0xF3});
      EbpOp({0x8B}, 0xB5, intBoolPlace_);
      B({0x3C, 0x01, 0x74, 0x05, 0x0F, 0xB3, 0x33, 0xEB, 0x03, 0x0F, 0xAB, 0x33});
      return;
    case 100:  // CMP AL,1; JE +6; BTR [ESI],N; JMP +4; BTS [ESI],N
      B({0x3C, 0x01, 0x74, 0x06, 0x0F, 0xBA, 0x36, uint8_t(bitNumber_), 0xEB, 0x04, 0x0F, 0xBA, 0x2E,
         uint8_t(bitNumber_)});
      return;
    default: Error(60);
  }
}

}  // namespace script_compile
