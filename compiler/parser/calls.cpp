// Calls: arguments in their slots, the call and its result.

#include <algorithm>

#include "compiler/parser/compilerclass.h"

namespace script_compile {

void Compiler::SaveArgRegs(const bool used[3]) {
  for (int s = 1; s <= 3; ++s)
    if (used[s - 1]) code_.EmitByte(uint8_t(0x50 + kSlotReg[s]));
}

void Compiler::RestoreArgRegs(const bool used[3]) {
  for (int s = 3; s >= 1; --s)
    if (used[s - 1]) code_.EmitByte(uint8_t(0x58 + kSlotReg[s]));
}

// MOV slot,reg for slots 1 to 3, else PUSH reg.
void Compiler::PassFrom(int slot, uint8_t reg, uint32_t& pushed) {
  if (slot >= 1 && slot <= 3) {
    if (kSlotReg[slot] != reg) B({0x89, uint8_t(0xC0 | (reg << 3) | kSlotReg[slot])});
    return;
  }
  code_.EmitByte(uint8_t(0x50 + reg));
  pushed += 4;
}

// An integer argument that is a constant or a plain integer variable, alone
// before "," or ")", goes straight to its slot: no register is in the way.
bool Compiler::PlainIntegerArgument(int slot, uint32_t& pushed) {
  const Var* v = nullptr;
  if (lex_.Token() == tkIdentifier) {
    if (!lex_.Current().unit.empty()) return false;
    v = FindVar(Upper());
    if (!v) return false;
    if (v->isConst ? v->constType != stIntConst
                   : ((v->type != stInteger && v->type != stColor && v->type != stByte && v->type != stWord) ||
                      v->outside || v->exported || v->cast))
      return false;
  } else if (lex_.Token() != tkInteger) {
    return false;
  }
  std::string qualifier = *lex_.UnitQualifierSlot();
  lex_.SaveToken();
  lex_.NextToken();
  bool alone = lex_.Token() == tkComma || lex_.Token() == tkRightParen;
  lex_.RestoreToken();
  *lex_.UnitQualifierSlot() = qualifier;
  if (!alone) return false;
  if (!v || v->isConst) {
    bool ok;
    PassImmediate(slot, ReadIntegerConstant(ok), pushed);
    return true;
  }
  lex_.NextToken();
  Place at = PlaceOfVar(*v);
  bool wide = v->type == stInteger || v->type == stColor;
  if (slot >= 1 && slot <= 3) {
    uint8_t reg = kSlotReg[slot];
    if (wide) EmitMem({0x8B}, reg, at);                                           // MOV reg,[v]
    else EmitMem({0x0F, uint8_t(v->type == stByte ? 0xB6 : 0xB7)}, reg, at);       // MOVZX reg,[v]
    return true;
  }
  if (wide) {
    EmitMem({0xFF}, 6, at);  // PUSH dword [v]
  } else {
    EmitMem({0x0F, uint8_t(v->type == stByte ? 0xB6 : 0xB7)}, rESI, at);
    code_.EmitByte(0x56);  // PUSH ESI
  }
  pushed += 4;
  return true;
}

void Compiler::PassImmediate(int slot, int32_t value, uint32_t& pushed) {
  if (slot >= 1 && slot <= 3) {
    code_.EmitByte(uint8_t(0xB8 + kSlotReg[slot]));
    D(value);
    return;
  }
  if (value >= -128 && value <= 127) {
    B({0x6A, uint8_t(value)});
  } else {
    code_.EmitByte(0x68);
    D(value);
  }
  pushed += 4;
}

// The kind byte of an open list's element.
uint8_t ListItemKind(uint8_t itemType) {
  switch (itemType) {
    case stReal: case stRealConst: return 3;
    case stString: case stStringConst: return 4;
    case stBoolean: return 1;
    case stChar: return 2;
    case stWord: return 17;
    case stSingle: return 18;
    default: return 0;
  }
}

// One item of an open list: its value or address in ESI.
bool Compiler::OpenListItem(const bool used[3], uint8_t& itemType) {
  itemType = stNone;
  if (lex_.Token() == tkInteger) {
    bool ok;
    int32_t v = ReadIntegerConstant(ok);
    code_.EmitByte(0xBE);
    D(v);
    itemType = stIntConst;
    return true;
  }
  if (lex_.Token() == tkReal || lex_.Token() == tkString) {
    int32_t off;
    itemType = lex_.Token() == tkReal ? stRealConst : stStringConst;
    std::string name = LiteralConst(itemType, lex_.TokenText(), off);
    code_.EmitByte(0xBE);
    GlobalAddress(name, off);
    lex_.NextToken();
    return true;
  }
  if (lex_.Token() != tkIdentifier) return Error(6), false;
  Var* v = FindVar(Upper());
  if (!v) return ErrorText(lex_.TokenText() + CompilerErrorText(38)), false;
  if (v->isConst) {
    lex_.NextToken();
    itemType = v->constType;
    if (itemType == stIntConst) {
      code_.EmitByte(0xBE);
      D(v->constValue);
    } else {
      int32_t off;
      std::string name = LiteralConst(itemType, v->constText, off);
      code_.EmitByte(0xBE);
      GlobalAddress(name, off);
    }
    return true;
  }
  // An index may need every register: keep the argument registers around it.
  bool indexed = v->type == stArray || v->type == stRecord;
  if (indexed) SaveArgRegs(used);
  bool sc;
  Designator(*v, itemType, sc);
  if (Failed()) return false;
  switch (itemType) {
    case stInteger: case stColor: case stSingle: B({0x8B, 0x36}); break;  // MOV ESI,[ESI]
    case stBoolean: case stByte: case stChar: B({0x0F, 0xB6, 0x36}); break;
    case stWord: B({0x0F, 0xB7, 0x36}); break;
    case stReal: case stString: break;
    case stDouble: return Error(56), false;  // no kind carries a Double
    default: return Error(56), false;
  }
  if (indexed) RestoreArgRegs(used);
  return true;
}

// The address of a whole variable into reg, by its storage class.
void Compiler::EmitVarAddressTo(const Var& v, uint8_t reg) {
  if (v.storage == Storage::Global) {
    code_.EmitByte(uint8_t(0xB8 + reg));
    GlobalAddress(v.name, v.offset);
  } else if (v.storage == Storage::Local) {
    EbpOp({0x8D}, uint8_t(0x85 | (reg << 3)), v.offset);
  } else if (v.storage == Storage::VarParam) {
    EbpOp({0x8B}, uint8_t(0x85 | (reg << 3)), v.offset);
  } else {
    EmitVarAddress(v);
    if (reg != rESI) B({0x89, uint8_t(0xC0 | (rESI << 3) | reg)});
  }
}

// The address of a VAR (or untyped) argument: in ESI, or for an IntBool in
// reg with its bit number in bit. Both kinds of call load it this way.
bool Compiler::LoadVarArgument(const Param& p, const bool used[3], uint8_t reg, int32_t& bit) {
  bit = 0;
  argSize_ = ArgSize{};
  // A string literal, or a named String constant, passes a copy of its
  // hidden constant made for this call: the routine may write its parameter,
  // and the constant must keep its text.
  const Var* named = lex_.Token() == tkIdentifier ? FindVar(Upper()) : nullptr;
  bool stringConst = named && named->isConst && named->constType == stStringConst;
  if ((lex_.Token() == tkString || stringConst) && p.type == stString) {
    int32_t off;
    std::string name = LiteralConst(stStringConst, stringConst ? named->constText : lex_.TokenText(), off);
    int32_t copy = Temp(256);
    SaveArgRegs(used);
    EbpOp({0x8D}, 0x85, copy);  // LEA EAX,[EBP+copy]
    code_.EmitByte(0xBA);       // MOV EDX,imm32
    GlobalAddress(name, off);
    CallHelper("PSTRCPY");
    B({0x89, 0xD6});  // MOV ESI,EDX
    RestoreArgRegs(used);
    lex_.NextToken();
    return true;
  }
  if (lex_.Token() != tkIdentifier) return ErrorText(lex_.TokenText() + CompilerErrorText(53)), false;
  Var* v = FindVar(Upper());
  if (!v || v->isConst) {
    // A routine passes the address of its slot, to an untyped parameter
    // only: a typed one would be written over the unit's slots.
    if (!v && FindRoutine(Upper())) {
      if (p.type != stUntyped) return Error(56), false;
      code_.EmitByte(0xBE);
      code_.AddRoutineFixup(Upper());
      D(0);
      lex_.NextToken();
      argSize_.bytes = 4;
      return true;
    }
    return ErrorText(lex_.TokenText() + CompilerErrorText(53)), false;
  }
  if (p.type == stIntBool) {
    lex_.NextToken();
    if ((v->outside || v->exported) && v->type != stArray) Ref(v->name);
    if (lex_.Token() == tkDot) {
      lex_.NextToken();
      bool ok;
      bit = ReadIntegerConstant(ok);
      if (!ok) return Error(32), false;
    }
    uint32_t width = v->type == stByte || v->type == stBoolean ? 8 : v->type == stWord ? 16 : 32;
    if (bit < 0 || uint32_t(bit) >= width)
      return ErrorText("(" + v->name + ") " + CompilerErrorText(width == 8 ? 67 : width == 16 ? 39 : 35)), false;
    EmitVarAddressTo(*v, reg);
    return true;
  }
  // What follows the name: nothing (the whole variable), an index, a field
  // or "^" (the address it holds, whose size nobody knows).
  lex_.SaveToken();
  lex_.NextToken();
  const uint8_t after = lex_.Token();
  lex_.RestoreToken();
  const bool whole = after != tkLeftBracket && after != tkDot && after != tkCaret;
  bool charOfString = v->type == stString && after == tkLeftBracket;
  bool indexed = v->type == stArray || v->type == stRecord || charOfString;
  if (indexed) SaveArgRegs(used);
  uint8_t vt;
  std::string argRecord;
  if (charOfString) {
    // S[i]: the address of one character
    lex_.NextToken();
    if (v->outside || v->exported) Ref(v->name);
    EmitVarAddressTo(*v, rESI);
    if (!Expect(tkLeftBracket, 0)) return false;
    B({0x56});  // PUSH ESI
    Kind k = Expression();
    if (k != Kind::Int && k != Kind::Real) return Failed() ? false : (Error(23), false);
    if (k == Kind::Real) RealToInt();
    if (!Expect(tkRightBracket, 16)) return false;
    B({0x5E, 0x01, 0xC6});  // POP ESI; ADD ESI,EAX
    vt = stChar;
    argSize_.bytes = 1;
  } else {
    bool sc;
    Designator(*v, vt, sc);
    if (Failed()) return false;
    if (vt == stRecord) argRecord = chainRecord_;
    if (after == tkCaret) {
      argSize_.bytes = INT32_MAX;
    } else if (whole && v->sizeAt) {
      argSize_.at = v->sizeAt;
    } else if (whole) {
      argSize_.bytes = static_cast<int32_t>(v->storage == Storage::VarParam ? VarParamBytes(*v) : v->size);
    } else if (vt == stRecord) {
      const RecType* r = FindRec(argRecord);
      argSize_.bytes = r ? static_cast<int32_t>(r->size) : 0;
    } else {
      argSize_.bytes = static_cast<int32_t>(SizeOfType(vt));
    }
  }
  if (!VarArgumentFits(p, *v, vt, argRecord)) return Error(56), false;
  // What the routine may write through an untyped parameter's argument (or
  // a part of it) stays inside what that parameter was handed. ECX is free
  // here: the registers of the call were saved around an indexed argument.
  if (v->sizeAt && after != tkCaret) {
    const uint32_t writes = p.type == stUntyped ? static_cast<uint32_t>(argSize_.bytes) : ParamBytes(p);
    if (whole && p.type != stUntyped) CheckUntypedFits(*v, writes);
    else if (!whole && (p.type != stUntyped || sizedArgument_)) CheckUntypedWrite(*v, Place{}, writes);
  }
  if (indexed) RestoreArgRegs(used);
  return true;
}

// The routine reads and writes the parameter's type through the address:
// an argument of another type, even of the same family, would have its
// neighbours written over. vt is the designated item's type (stArray for a
// whole array, v itself), record the record type where a field chain ended.
bool Compiler::VarArgumentFits(const Param& p, const Var& v, uint8_t vt, const std::string& record) const {
  if (p.type == stUntyped) return true;
  if (p.type == stRecord) {
    if (p.recName.empty()) return vt == stRecord || vt == stArray;  // an imported routine's: layout unknown
    if (const TypeAlias* a = FindAlias(p.recName); a && !a->token)   // an array type
      return vt == stArray && v.elementType == a->elementType && v.low == a->low && v.high == a->high &&
             (a->elementType != stRecord || SameRecord(v.recName, a->recName));
    return vt == stRecord && SameRecord(record, p.recName);
  }
  if (vt == stArray) vt = v.elementType;  // a whole array passes its first element
  return vt == p.type;
}

// Two record types of one layout: the same type, or one declared as the
// other's name.
bool Compiler::SameRecord(const std::string& a, const std::string& b) const {
  const RecType* x = FindRec(a);
  const RecType* y = FindRec(b);
  if (!x || !y) return false;
  if (x == y) return true;
  if (x->size != y->size || x->fields.size() != y->fields.size()) return false;
  for (size_t i = 0; i < x->fields.size(); ++i) {
    const Field& f = x->fields[i];
    const Field& g = y->fields[i];
    if (f.name != g.name || f.type != g.type || f.offset != g.offset || f.size != g.size ||
        f.elementType != g.elementType || f.low != g.low || f.high != g.high)
      return false;
  }
  return true;
}

// A VAR (or untyped) argument: an address, and for a String or an IntBool a
// second slot.
bool Compiler::PassVarArgument(const Param& p, const SlotPlan& plan, size_t i, const bool used[3],
                               uint32_t& pushed) {
  int slot = plan.value[i].slot ? plan.value[i].slot : 4;
  int extraSlot = plan.extra[i].slot ? plan.extra[i].slot : 4;
  // A whole String variable: its address formed in the slot itself.
  Var* v = lex_.Token() == tkIdentifier ? FindVar(Upper()) : nullptr;
  if (p.type == stString && v && !v->isConst && v->type == stString) {
    lex_.SaveToken();
    lex_.NextToken();
    bool charOfString = lex_.Token() == tkLeftBracket;
    lex_.RestoreToken();
    if (!charOfString) {
      lex_.NextToken();
      if (v->outside || v->exported) Ref(v->name);
      if (slot <= 3) {
        EmitVarAddressTo(*v, kSlotReg[slot]);
      } else if (v->storage == Storage::Global) {
        code_.EmitByte(0x68);  // PUSH imm32
        GlobalAddress(v->name, v->offset);
        pushed += 4;
      } else if (v->storage == Storage::Local || v->storage == Storage::Object) {
        EmitVarAddressTo(*v, rEDI);
        PassFrom(slot, rEDI, pushed);
      } else {
        EbpOp({0xFF}, 0xB5, v->offset);  // PUSH [EBP+d]
        pushed += 4;
      }
      PassImmediate(extraSlot, 255, pushed);
      return true;
    }
  }
  int32_t bit;
  uint8_t reg = p.type == stIntBool && slot <= 3 ? kSlotReg[slot] : uint8_t(rESI);
  sizedArgument_ = plan.twoSlots[i] && p.type == stUntyped;
  const bool loaded = LoadVarArgument(p, used, reg, bit);
  const bool sized = sizedArgument_;
  sizedArgument_ = false;
  if (!loaded) return false;
  if (reg == rESI) PassFrom(slot, rESI, pushed);
  if (p.type == stIntBool) PassImmediate(extraSlot, bit, pushed);
  if (p.type == stString) PassImmediate(extraSlot, 255, pushed);
  if (sized && argSize_.at) {  // the size this routine's own untyped parameter was handed
    if (extraSlot <= 3) {
      EbpOp({0x8B}, uint8_t(0x85 | (kSlotReg[extraSlot] << 3)), argSize_.at);  // MOV reg,[EBP+at]
    } else {
      EbpOp({0xFF}, 0xB5, argSize_.at);  // PUSH [EBP+at]
      pushed += 4;
    }
  } else if (sized) {
    PassImmediate(extraSlot, argSize_.bytes, pushed);
  }
  return true;
}

InlineBuiltin InlineBuiltinOf(const Routine& r) {
  if (!r.builtin || !r.function || r.params.size() != 1) return InlineBuiltin::None;
  const Param& p = r.params[0];
  const bool valueInteger = p.byValue && p.type == stInteger;
  if (r.name == "LENGTH" && !p.byValue && p.type == stString && r.result == stInteger) return InlineBuiltin::Length;
  if (r.name == "ORD" && p.byValue && p.type == stString && r.result == stByte) return InlineBuiltin::Ord;
  if (r.name == "CHR" && valueInteger && r.result == stString) return InlineBuiltin::Chr;
  if (r.name == "ABS" && p.byValue && p.type == stReal && r.result == stReal) return InlineBuiltin::Abs;
  if (r.name == "SQRT" && p.byValue && p.type == stReal && r.result == stReal) return InlineBuiltin::Sqrt;
  if (r.result != stInteger || !valueInteger) return InlineBuiltin::None;
  if (r.name == "LO") return InlineBuiltin::Lo;
  if (r.name == "HI") return InlineBuiltin::Hi;
  if (r.name == "LOWORD") return InlineBuiltin::LoWord;
  if (r.name == "HIWORD") return InlineBuiltin::HiWord;
  return InlineBuiltin::None;
}

// The routine's work where its call would be, its argument in the slot the
// call passes it in (ABS: in ST(0), not pushed). Each gives what the library's
// routine gives.
void Compiler::EmitInlineBuiltin(InlineBuiltin op) {
  switch (op) {
    case InlineBuiltin::Length: B({0x0F, 0xB6, 0x00}); break;  // MOVZX EAX,byte [EAX]
    case InlineBuiltin::Lo: B({0x0F, 0xB6, 0xC0}); break;      // MOVZX EAX,AL
    case InlineBuiltin::Hi: B({0x0F, 0xB6, 0xC4}); break;      // MOVZX EAX,AH
    case InlineBuiltin::LoWord: B({0x0F, 0xB7, 0xC0}); break;  // MOVZX EAX,AX
    case InlineBuiltin::HiWord: B({0xC1, 0xE8, 0x10}); break;  // SHR EAX,16
    case InlineBuiltin::Ord:
      // The first character; 0 for the empty String.
      B({0x80, 0x38, 0x00, 0x74, 0x06,  // CMP byte [EAX],0; JE empty
         0x0F, 0xB6, 0x40, 0x01,        // MOVZX EAX,byte [EAX+1]
         0xEB, 0x02, 0x31, 0xC0});      // JMP past; empty: XOR EAX,EAX
      break;
    case InlineBuiltin::Chr: B({0xC6, 0x02, 0x01, 0x88, 0x42, 0x01}); break;  // MOV byte [EDX],1; MOV [EDX+1],AL
    case InlineBuiltin::Abs: B({0xD9, 0xE1}); break;                           // FABS
    // A negative argument leaves the invalid-operation fault pending, as
    // any x87 operation's fault, for the value's consumer to raise.
    case InlineBuiltin::Sqrt: B({0xD9, 0xFA}); break;  // FSQRT
    case InlineBuiltin::None: break;
  }
}

// An equivalence's write routine takes the value stored as its written
// parameter: the arguments' bracket closes before ":=" and the value.
bool Compiler::WrittenValueStarts(bool& hasArgs, bool& closed) {
  if (hasArgs) {
    if (lex_.Token() == tkComma) return Error(5), false;
    if (!Expect(tkRightParen, 5)) return false;
    hasArgs = false;
  }
  if (!Expect(tkAssign, 25)) return false;
  closed = false;
  return true;
}

Kind Compiler::Call(Routine& r, const Var* instance, bool writeMode) {
  const InlineBuiltin inlined = instance || writeMode ? InlineBuiltin::None : InlineBuiltinOf(r);
  // ABS of an Integer that an Integer variable receives whole stays an
  // integer: where the Real went, the store rounded and saturated it.
  const bool integerValue = integerValueAt_ == nesting_;
  bool integerInEsi = false;  // ABS's Integer argument, in ESI
  bool ordInEax = false;      // ORD's argument was one character, already its code in EAX
  if (inlined == InlineBuiltin::None) MayWriteAnything();  // its VAR arguments, and any global
  // An outside library's routine takes its arguments in reverse: they wait
  // in temporaries until all are known.
  if (r.stdcall) return CallViaTemps(r, writeMode);
  SlotPlan plan = PlanSlots(r);
  size_t n = r.params.size();
  // Writing an equivalence: the value after ":=" is the last argument.
  if (writeMode && n == 0) return Error(26), Kind::None;
  size_t written = writeMode ? n - 1 : n;
  bool hasArgs = lex_.Token() == tkLeftParen;
  if (written && !hasArgs) return Error(24), Kind::None;
  if (hasArgs) lex_.NextToken();
  bool hasList = false;
  for (auto& p : r.params) hasList = hasList || p.type == stOpenParams;
  CodeBuffer::PatchId area{};
  if (hasList) {
    B({0x81, 0xC4});  // ADD ESP,-size: the list's area, known when the list ends
    area = code_.EmitPatchDword();
  }
  uint32_t listBytes = 0;
  bool used[3] = {false, false, false};
  uint32_t pushed = 0;  // bytes pushed for this call above the list's area
  bool closed = !hasArgs;
  for (size_t i = 0; i < n && !Failed(); ++i) {
    const Param& p = r.params[i];
    int slot = plan.value[i].slot ? plan.value[i].slot : 4;
    if (writeMode && i == written && !WrittenValueStarts(hasArgs, closed)) return Kind::None;
    bool omitted = closed || (lex_.Token() == tkRightParen && !(writeMode && i == written));
    if (!omitted && i > 0 && !(writeMode && i == written)) {
      if (lex_.Token() != tkComma) return Error(26), Kind::None;
      lex_.NextToken();
    }
    if (omitted) closed = true;
    if (p.type == stOpenParams) {
      int extraSlot = plan.extra[i].slot ? plan.extra[i].slot : 4;
      // A routine's own open list, handed on whole: its address and highest index.
      const Var* whole = !omitted && lex_.Token() == tkIdentifier ? FindVar(Upper()) : nullptr;
      if (whole && whole->type == stOpenParams) {
        lex_.NextToken();
        if (lex_.Token() != tkRightParen) return Error(56), Kind::None;
        for (auto [s, d] : {std::pair{slot, whole->offset}, std::pair{extraSlot, whole->offset + 4}}) {
          if (s <= 3) {
            EbpOp({0x8B}, uint8_t(0x85 | (kSlotReg[s] << 3)), d);  // MOV reg,[EBP+d]
            used[s - 1] = true;
          } else {
            EbpOp({0xFF}, 0xB5, d);  // PUSH [EBP+d]
            pushed += 4;
          }
        }
        closed = true;
        continue;
      }
      uint32_t items = 0;
      while (!omitted && !Failed() && lex_.Token() != tkRightParen && lex_.Token() != tkEndOfText) {
        uint8_t itemType;
        if (!OpenListItem(used, itemType)) return Kind::None;
        uint8_t kind = ListItemKind(itemType);
        int32_t at = static_cast<int32_t>(8 * items + pushed);
        B({0x89, 0xB4, 0x24});  // MOV [ESP+p],ESI
        D(at);
        B({0xC6, 0x84, 0x24});  // MOV byte [ESP+p+4],kind
        D(at + 4);
        code_.EmitByte(kind);
        ++items;
        if (lex_.Token() == tkComma) lex_.NextToken();
      }
      if (items > 1000000) return Error(34), Kind::None;
      listBytes = 8 * items;
      int32_t q = static_cast<int32_t>(pushed);
      if (slot <= 3) {
        uint8_t reg = kSlotReg[slot];
        if (q == 0) B({0x89, uint8_t(0xE0 | reg)});  // MOV reg,ESP
        else {
          B({0x8D, uint8_t(0x84 | (reg << 3)), 0x24});  // LEA reg,[ESP+q]
          D(q);
        }
      } else if (q == 0) {
        B({0x54});  // PUSH ESP
        pushed += 4;
      } else {
        B({0x8D, 0xB4, 0x24});  // LEA ESI,[ESP+q]
        D(q);
        B({0x56});
        pushed += 4;
      }
      PassImmediate(extraSlot, static_cast<int32_t>(items) - 1, pushed);
      if (slot <= 3) used[slot - 1] = true;
      if (extraSlot <= 3) used[extraSlot - 1] = true;
      closed = true;
      continue;
    }
    if (!p.byValue || p.type == stUntyped) {
      if (omitted) return Error(26), Kind::None;
      if (!PassVarArgument(p, plan, i, used, pushed)) return Kind::None;
      if (slot <= 3) used[slot - 1] = true;
      if (plan.twoSlots[i] && plan.extra[i].slot) used[plan.extra[i].slot - 1] = true;
      continue;
    }
    Kind k = Kind::None;
    if (omitted) {
      // A value left out is FALSE, 0, 0.0 or the empty String.
      if (p.type == stBoolean) {
        B({uint8_t(slot == 1 ? 0xB0 : 0xB3), 0x00});  // MOV AL,0 or MOV BL,0
        k = Kind::Bool;
      } else if (p.type == stReal || p.type == stDouble || p.type == stSingle) {
        B({0xD9, 0xEE});  // FLDZ
        k = Kind::Real;
      } else if (p.type == stString) {
        int32_t off;
        std::string name = LiteralConst(stStringConst, "", off);
        code_.EmitByte(0xBF);  // MOV EDI,imm32
        GlobalAddress(name, off);
        k = Kind::Str;
      } else {
        B({0xBE, 0, 0, 0, 0});  // MOV ESI,0
        k = Kind::Int;
      }
    } else if ((p.type == stInteger || p.type == stColor || p.type == stByte || p.type == stWord ||
                p.type == stChar) && PlainIntegerArgument(slot, pushed)) {
      if (slot <= 3) used[slot - 1] = true;
      continue;
    } else {
      SaveArgRegs(used);
      charResult_ = inlined == InlineBuiltin::Ord;
      k = Expression();
      ordInEax = charInAl_ && inlined == InlineBuiltin::Ord;
      charResult_ = charInAl_ = false;
      if (Failed()) return Kind::None;
      if (ordInEax) continue;  // MOVZX'd into EAX: the character's code is the result
      bool fits = p.type == stString ? k == Kind::Str
                : p.type == stBoolean ? k == Kind::Bool
                : (k == Kind::Int || k == Kind::Real || (p.type == stChar && k == Kind::Str));
      if (!fits) return Error(55), Kind::None;
      if (p.type == stChar && k == Kind::Str) {
        // a character as a String of one: its first character, or 0
        B({0x31, 0xF6, 0x80, 0x3A, 0x00, 0x74, 0x04, 0x0F, 0xB6, 0x72, 0x01});
        k = Kind::Int;
      } else if (k == Kind::Str) B({0x89, 0xD7});                           // MOV EDI,EDX
      else if (k == Kind::Bool && slot != 1) B({0x89, 0xC3});              // MOV EBX,EAX
      else if (k == Kind::Int) B({0x89, 0xC6});                            // MOV ESI,EAX
      RestoreArgRegs(used);
    }
    switch (p.type) {
      case stString: PassFrom(slot, rEDI, pushed); break;
      case stBoolean:
        if (slot == 2) B({0x88, 0xDA});       // MOV DL,BL
        else if (slot == 3) B({0x88, 0xD9});  // MOV CL,BL
        else if (slot > 3) PassFrom(slot, rEBX, pushed);
        break;
      case stReal: case stDouble:
        if (k == Kind::Int && inlined == InlineBuiltin::Abs) {
          integerInEsi = true;  // the form is chosen once the call's end is known
          break;
        }
        if (k == Kind::Int && inlined != InlineBuiltin::None) B({0x56, 0xDB, 0x04, 0x24, 0x5E});  // PUSH ESI; FILD; POP ESI
        else if (k == Kind::Int) CallHelper("ESI2REAL");
        // Worked on where it is: a fault pending from the argument stays so,
        // for whatever takes the result to raise, as the result's own does.
        else if (inlined == InlineBuiltin::None) CheckFpuFault();
        if (inlined != InlineBuiltin::None) break;
        if (p.type == stReal) B({0x83, 0xC4, 0xF4, 0xDB, 0x3C, 0x24});  // ADD ESP,-12; FSTP tbyte [ESP]
        else B({0x83, 0xC4, 0xF8, 0xDD, 0x1C, 0x24});                    // ADD ESP,-8; FSTP qword [ESP]
        if (p.type == stDouble) {
          code_.EmitWait();
          CheckFpuFault();  // a value too large for a Double
        }
        pushed += p.type == stReal ? 12 : 8;
        break;
      case stSingle:
        if (k == Kind::Int) CallHelper("ESI2REAL");
        else CheckFpuFault();
        if (slot == 1) {
          B({0x50, 0xD9, 0x1C, 0x24});  // PUSH EAX; FSTP dword [ESP]
          code_.EmitWait();
          B({0x58});
        } else if (slot <= 3) {
          B({0x50, 0x50, 0xD9, 0x1C, 0x24});
          code_.EmitWait();
          B({uint8_t(0x58 + kSlotReg[slot]), 0x58});  // POP EDX/ECX; POP EAX
        } else {
          B({0x56, 0xD9, 0x1C, 0x24});  // PUSH ESI; FSTP dword [ESP]
          code_.EmitWait();
          pushed += 4;
        }
        CheckFpuFault();  // a value too large for a Single
        break;
      default:  // Integer, Char, Byte, Word, TColor: 32 bits
        if (k == Kind::Int) {
          PassFrom(slot, rESI, pushed);
        } else if (slot == 1) {
          RealToInt();
        } else if (slot <= 3) {
          B({0x50});
          RealToInt();
          B({uint8_t(slot == 2 ? 0x92 : 0x91), 0x58});  // XCHG EAX,EDX/ECX; POP EAX
        } else {
          B({0x56, 0xDB, 0x1C, 0x24});  // PUSH ESI; FISTP dword [ESP]
          code_.EmitWait();
          CheckFpuFault();  // a value beyond 32 bits
          pushed += 4;
        }
    }
    if (slot <= 3) used[slot - 1] = true;
  }
  if (Failed()) return Kind::None;
  if (hasArgs) {
    if (lex_.Token() == tkComma) return Error(5), Kind::None;  // more arguments than parameters
    if (!Expect(tkRightParen, 5)) return Kind::None;
  }
  int32_t resultBuffer = 0;
  if (plan.hasStringResult) {
    resultBuffer = Temp(256);
    EbpOp({0x8D}, 0xBD, resultBuffer);  // LEA EDI,[EBP+d]
    PassFrom(plan.stringResult.slot ? plan.stringResult.slot : 4, rEDI, pushed);
  }
  if (instance) {  // an object routine finds its instance's block in EBX
    if (instance->storage == Storage::Global) {
      B({0x8B, 0x1D});
      GlobalAddress(instance->name, instance->offset);
    } else {
      EbpOp({0x8B}, 0x9D, instance->offset);
    }
  }
  if (inlined != InlineBuiltin::None) {
    if (qualifiedName_ == r.name) {  // SYSTEM.LENGTH: no fix-up takes the qualifier
      qualifiedName_.clear();
      qualifiedUnit_.clear();
    }
    if (integerInEsi && integerValue && !OperatorAhead()) {
      // |EAX| (the argument is still there too), MinInt saturated to MaxInt
      // as the store did: TEST EAX,EAX; JNS +5; NEG EAX; JNO +1; DEC EAX
      B({0x85, 0xC0, 0x79, 0x05, 0xF7, 0xD8, 0x71, 0x01, 0x48});
      return Kind::Int;
    }
    if (integerInEsi) B({0x56, 0xDB, 0x04, 0x24, 0x5E});  // PUSH ESI; FILD dword [ESP]; POP ESI
    if (ordInEax) return Kind::Int;
    EmitInlineBuiltin(inlined);
  } else {
    CallRoutine(r);
  }
  Kind result = CallResult(r, resultBuffer);
  if (hasList) {
    code_.Patch(area, static_cast<uint32_t>(-static_cast<int32_t>(listBytes)));
    if (listBytes) {
      B({0x81, 0xC4});  // ADD ESP,size: the list's area goes
      D(static_cast<int32_t>(listBytes));
    }
  }
  return result;
}

// AL or AX of an ordinal result, cleared above.
void Compiler::MaskOrdinalResult(uint8_t type) {
  if (type == stByte || type == stChar) {
    B({0x25});  // AND EAX,0FFh
    D(0xFF);
  } else if (type == stWord) {
    B({0x25});
    D(0xFFFF);
  }
}

Kind Compiler::CallResult(const Routine& r, int32_t resultBuffer) {
  if (!r.function) return Kind::None;
  switch (r.result) {
    case stBoolean: B({0x0F, 0xB6, 0xC0}); return Kind::Bool;
    case stByte: case stChar: case stWord: MaskOrdinalResult(r.result); return Kind::Int;
    case stInteger: case stColor: return Kind::Int;
    case stReal: case stSingle: case stDouble: return Kind::Real;
    case stString:
      EbpOp({0x8D}, 0x95, resultBuffer);
      stringIsTemp_ = true;
      lastStringTemp_ = resultBuffer;
      return Kind::Str;
    default: return Kind::None;
  }
}

Kind Compiler::CallViaTemps(Routine& r, bool writeMode) {
  SlotPlan plan = PlanSlots(r);
  size_t n = r.params.size();
  // Writing an equivalence: the value after ":=" is the last argument.
  if (writeMode && n == 0) return Error(26), Kind::None;
  const size_t written = writeMode ? n - 1 : n;
  // Each argument's value waits in a frame temporary until all are known.
  struct Arg {
    int32_t temp = 0;       // the value or address
    int32_t extraTemp = 0;  // second slot's value (when not immediate)
    bool extraImmediate = false;
    int32_t extraValue = 0;
  };
  std::vector<Arg> args(n);
  bool hasArgs = lex_.Token() == tkLeftParen;
  if (written && !hasArgs) {
    bool allOptional = true;
    for (size_t i = 0; i < written; ++i)
      if (!r.params[i].byValue) allOptional = false;
    if (!allOptional) return Error(24), Kind::None;
  }
  if (hasArgs) lex_.NextToken();
  bool closed = !hasArgs;
  for (size_t i = 0; i < n && !Failed(); ++i) {
    const Param& p = r.params[i];
    Arg& a = args[i];
    const bool stored = writeMode && i == written;
    if (stored && !WrittenValueStarts(hasArgs, closed)) return Kind::None;
    bool omitted = closed || (lex_.Token() == tkRightParen && !stored);
    if (omitted) {
      closed = true;
      if (!p.byValue) return Error(26), Kind::None;
      a.temp = Temp(p.type == stReal || p.type == stDouble ? 12 : 4);
      if (p.type == stReal || p.type == stDouble || p.type == stSingle) {
        B({0xD9, 0xEE});  // FLDZ
        if (p.type == stReal) EbpOp({0xDB}, 0xBD, a.temp);
        else if (p.type == stDouble) EbpOp({0xDD}, 0x9D, a.temp);
        else EbpOp({0xD9}, 0x9D, a.temp);
      } else if (p.type == stString) {
        int32_t off;
        std::string name = LiteralConst(stStringConst, "", off);
        code_.EmitByte(0xB8);
        GlobalAddress(name, off);
        EbpOp({0x89}, 0x85, a.temp);
      } else {
        EbpOp({0xC7}, 0x85, a.temp);
        D(0);
      }
      continue;
    }
    if (i > 0 && !stored) {
      if (lex_.Token() != tkComma) return Error(26), Kind::None;
      lex_.NextToken();
    }
    if (p.type == stOpenParams) {
      // Items of 8 bytes: value or address, then the kind byte.
      struct Item { size_t valueAt, kindAt; };
      std::vector<Item> items;
      const bool noRegs[3] = {false, false, false};
      while (!Failed() && lex_.Token() != tkRightParen) {
        uint8_t itemType;
        if (!OpenListItem(noRegs, itemType)) return Kind::None;
        uint8_t kind = ListItemKind(itemType);
        EbpOp({0x89}, 0xB5, 0);  // MOV [EBP+d],ESI (d patched)
        size_t valueAt = code_.Position() - 4;
        EbpOp({0xC6}, 0x85, 0);  // MOV byte [EBP+d],kind
        size_t kindAt = code_.Position() - 4;
        code_.EmitByte(kind);
        items.push_back({valueAt, kindAt});
        if (lex_.Token() == tkComma) lex_.NextToken();
      }
      if (items.empty()) items.reserve(1);
      int32_t area = Temp(static_cast<uint32_t>(8 * std::max<size_t>(items.size(), 1)));
      for (size_t k = 0; k < items.size(); ++k) {
        code_.PatchDword(items[k].valueAt, static_cast<uint32_t>(area + int32_t(8 * k)));
        code_.PatchDword(items[k].kindAt, static_cast<uint32_t>(area + int32_t(8 * k) + 4));
      }
      a.temp = Temp(4);
      EbpOp({0x8D}, 0x85, area);  // LEA EAX,[EBP+area]
      EbpOp({0x89}, 0x85, a.temp);
      a.extraImmediate = true;
      a.extraValue = static_cast<int32_t>(items.size()) - 1;
      closed = true;
      continue;
    }
    if (!p.byValue || p.type == stUntyped) {
      // By reference: an address.
      const bool noRegs[3] = {false, false, false};
      if (!LoadVarArgument(p, noRegs, rESI, a.extraValue)) return Kind::None;
      a.extraImmediate = p.type == stIntBool;
      a.temp = Temp(4);
      EbpOp({0x89}, 0xB5, a.temp);  // MOV [EBP+t],ESI
      if (p.type == stString) {
        a.extraImmediate = true;
        a.extraValue = 255;
      }
      continue;
    }
    uint8_t et;
    Kind k = Expression(&et);
    if (Failed()) return Kind::None;
    switch (p.type) {
      case stString:
        if (k != Kind::Str) return Error(55), Kind::None;
        a.temp = Temp(4);
        EbpOp({0x89}, 0x95, a.temp);  // MOV [EBP+t],EDX
        // keep the value's temporary alive until the call
        break;
      case stBoolean:
        if (k != Kind::Bool) return Error(55), Kind::None;
        a.temp = Temp(4);
        EbpOp({0x89}, 0x85, a.temp);
        break;
      case stReal: case stDouble: case stSingle:
        if (k != Kind::Int && k != Kind::Real) return Error(55), Kind::None;
        if (k == Kind::Real) CheckFpuFault();
        ToReal(k);
        a.temp = Temp(12);
        if (p.type == stReal) EbpOp({0xDB}, 0xBD, a.temp);
        else if (p.type == stDouble) EbpOp({0xDD}, 0x9D, a.temp);
        else EbpOp({0xD9}, 0x9D, a.temp);
        code_.EmitWait();
        break;
      default:
        if (k != Kind::Int && k != Kind::Real) return Error(55), Kind::None;
        if (k == Kind::Real) RealToInt();
        a.temp = Temp(4);
        EbpOp({0x89}, 0x85, a.temp);
    }
  }
  if (Failed()) return Kind::None;
  if (hasArgs) {
    if (lex_.Token() == tkComma) return Error(5), Kind::None;
    if (!Expect(tkRightParen, 5)) return Kind::None;
  }
  int32_t resultBuffer = 0;
  if (plan.hasStringResult) resultBuffer = Temp(256);
  // Pushed parts in source order (reversed for STDCALL), then the registers.
  struct Out { bool extra; size_t i; };
  std::vector<Out> pushes;
  for (size_t i = 0; i < n; ++i) {
    if (plan.value[i].slot == 0) pushes.push_back({false, i});
    if (plan.twoSlots[i] && plan.extra[i].slot == 0) pushes.push_back({true, i});
  }
  if (r.stdcall) std::reverse(pushes.begin(), pushes.end());
  for (const Out& o : pushes) {
    const Param& p = r.params[o.i];
    const Arg& a = args[o.i];
    if (o.extra) {
      if (a.extraImmediate) {
        code_.EmitByte(0x68);
        D(a.extraValue);
      } else {
        EbpOp({0xFF}, 0xB5, a.extraTemp);
      }
    } else if (p.byValue && p.type == stReal) {
      B({0x83, 0xEC, 0x0C});
      EbpOp({0xDB}, 0xAD, a.temp);
      B({0xDB, 0x3C, 0x24});
    } else if (p.byValue && p.type == stDouble) {
      EbpOp({0xFF}, 0xB5, a.temp + 4);
      EbpOp({0xFF}, 0xB5, a.temp);
    } else {
      EbpOp({0xFF}, 0xB5, a.temp);  // PUSH [EBP+t]
    }
  }
  if (plan.hasStringResult && plan.stringResult.slot == 0) {
    EbpOp({0x8D}, 0xBD, resultBuffer);
    B({0x57});
  }
  static const uint8_t kLoad[4] = {0, 0x85, 0x95, 0x8D};  // EAX, EDX, ECX from [EBP+d]
  static const uint8_t kImm[4] = {0, 0xB8, 0xBA, 0xB9};
  for (size_t i = 0; i < n; ++i) {
    if (plan.value[i].slot) EbpOp({0x8B}, kLoad[plan.value[i].slot], args[i].temp);
    if (plan.twoSlots[i] && plan.extra[i].slot) {
      if (args[i].extraImmediate) {
        code_.EmitByte(kImm[plan.extra[i].slot]);
        D(args[i].extraValue);
      } else {
        EbpOp({0x8B}, kLoad[plan.extra[i].slot], args[i].extraTemp);
      }
    }
  }
  if (plan.hasStringResult && plan.stringResult.slot) EbpOp({0x8D}, kLoad[plan.stringResult.slot], resultBuffer);
  CallRoutine(r);
  return CallResult(r, resultBuffer);
}

}  // namespace script_compile

using script_compile::Param;
using script_compile::Routine;
using script_compile::SlotPlan;

CallShape PlanScriptCall(const std::vector<std::pair<bool, uint8_t>>& params, uint8_t resultType,
                         bool isFunction, bool stdcall) {
  Routine r;
  r.builtin = true;  // the run time's side: an untyped parameter is its address alone
  r.function = isFunction;
  r.result = resultType;
  r.stdcall = stdcall;
  for (auto& [byValue, type] : params) r.params.push_back({"", byValue, type, {}});
  SlotPlan plan = PlanSlots(r);
  // Pushed parts in push order; the last one lies at the lowest address.
  std::vector<std::pair<CallArgPlace*, uint8_t>> pushed;
  CallShape shape;
  shape.params.resize(params.size());
  auto place = [&](const SlotPlan::Part& part, CallArgPlace& out) {
    if (part.slot) out.reg = static_cast<int8_t>(part.slot - 1);
    else pushed.push_back({&out, part.bytes});
  };
  std::vector<size_t> order(params.size());
  for (size_t i = 0; i < params.size(); ++i) order[i] = i;
  if (stdcall) std::reverse(order.begin(), order.end());
  for (size_t i : order) {
    CallParamShape& s = shape.params[i];
    s.twoSlots = plan.twoSlots[i];
    if (params[i].first && (params[i].second == stReal || params[i].second == stDouble))
      s.realBytes = plan.value[i].bytes;
    place(plan.value[i], s.value);
    if (s.twoSlots) place(plan.extra[i], s.extra);
  }
  if (plan.hasStringResult) {
    shape.hasStringResult = true;
    place(plan.stringResult, shape.stringResult);
  }
  uint32_t above = 0;
  for (size_t k = pushed.size(); k-- > 0;) {
    pushed[k].first->offset = static_cast<uint16_t>(above);
    above += pushed[k].second;
  }
  shape.popBytes = plan.pushed;
  return shape;
}
