// Routine declarations: headers, parameter places, prologue and exit.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "compiler/parser/compilerclass.h"

namespace script_compile {

bool SizedUntyped(const Routine& r, const Param& p) {
  return p.type == stUntyped && !r.builtin && !r.external && !r.stdcall;
}

SlotPlan PlanSlots(const Routine& r) {
  SlotPlan plan;
  int slot = r.stdcall ? 4 : 1;
  auto take = [&](SlotPlan::Part& p) {
    if (slot <= 3) {
      p.slot = slot;
    } else {
      p.slot = 0;
      p.bytes = 4;
      plan.pushed += 4;
    }
    ++slot;
  };
  for (const Param& p : r.params) {
    SlotPlan::Part v, e;
    bool two = false;
    if (p.byValue && (p.type == stReal || p.type == stDouble)) {
      v.slot = 0;
      v.bytes = p.type == stReal ? 12 : 8;
      plan.pushed += v.bytes;
    } else {
      take(v);
      two = p.type == stOpenParams || (!p.byValue && (p.type == stString || p.type == stIntBool)) ||
            SizedUntyped(r, p);
      if (two) take(e);
    }
    plan.value.push_back(v);
    plan.extra.push_back(e);
    plan.twoSlots.push_back(two);
  }
  if (r.function && r.result == stString) {
    plan.hasStringResult = true;
    take(plan.stringResult);
  }
  return plan;
}

// The place of a parameter in the frame: its type's size; 4 for a small
// value passed by reference, 8 for an IntBool (address and bit number) and
// an open list (address and highest index).
uint32_t ParamPlaceSize(const Param& p) {
  if (p.type == stIntBool || p.type == stOpenParams) return 8;
  if (!p.byValue || p.type == stUntyped) {
    switch (p.type) {
      case stBoolean: case stByte: case stChar: case stWord: case stUntyped: case stRecord: return 4;
      default: return std::max<uint32_t>(SizeOfType(p.type), 4);
    }
  }
  return SizeOfType(p.type);
}

// Right after the prologue: every parameter gets its place, register
// parameters are stored there, value Strings copied, and stack parameters are
// found above the return address (the last one nearest).
// A parameter as the routine's body sees it; an array type's parameter is
// that array, reached through the address passed.
void Compiler::ParamVar(const Param& p, Var& v) {
  v.name = UpperName(p.name);
  v.type = p.type;
  v.recName = p.recName;
  const TypeAlias* a = p.type == stRecord ? FindAlias(p.recName) : nullptr;
  if (!a || a->token) return;
  v.type = stArray;
  v.elementType = a->elementType;
  v.low = a->low;
  v.high = a->high;
  v.recName = a->recName;
  v.elementSize = ElementSize(a->elementType, a->recName);
}

void Compiler::EmitParameterCopies(const Routine& rt, const SlotPlan& plan) {
  size_t n = rt.params.size();
  std::vector<Var> vars(n);
  for (size_t i = 0; i < n; ++i) {
    const Param& p = rt.params[i];
    Var& v = vars[i];
    ParamVar(p, v);
    v.storage = (!p.byValue || p.type == stUntyped) ? Storage::VarParam : Storage::Local;
    v.size = ParamPlaceSize(p) + (SizedUntyped(rt, p) ? 4 : 0);
    localCursor_ -= static_cast<int32_t>(v.size);
    v.offset = localCursor_;
    if (p.type == stIntBool) v.high = v.offset + 4;
    if (SizedUntyped(rt, p)) v.sizeAt = v.offset + 4;
  }
  Var res;
  if (rt.function) {
    res.name = "RESULT";
    res.type = rt.result;
    res.storage = rt.result == stString ? Storage::VarParam : Storage::Local;
    res.size = SizeOfType(rt.result);
    localCursor_ -= static_cast<int32_t>(res.size);
    res.offset = localCursor_;
  }
  int slotCount = 0;
  for (size_t i = 0; i < n; ++i) {
    if (plan.value[i].slot) slotCount = std::max(slotCount, plan.value[i].slot);
    if (plan.twoSlots[i] && plan.extra[i].slot) slotCount = std::max(slotCount, plan.extra[i].slot);
  }
  bool resultPushed = plan.hasStringResult && plan.stringResult.slot == 0;
  int32_t stackPlace = resultPushed ? 12 : 8;
  auto store = [&](int slot, int32_t d, uint8_t width) {  // MOV [EBP+d],AL/DL/CL, AX.. or EAX..
    uint8_t modrm = uint8_t(0x85 | (kSlotReg[slot] << 3));
    if (width == 1) EbpOp({0x88}, modrm, d);
    else if (width == 2) EbpOp({0x66, 0x89}, modrm, d);
    else EbpOp({0x89}, modrm, d);
    if (width == 4 && kSlotReg[slot] == rEAX) {
      Place p;
      p.base = Place::kEbp;
      p.disp = d;
      NoteStoredFromEax(p);
    }
  };
  // From the last parameter to the first: pushed ones lie in source order.
  for (size_t i = n; i-- > 0;) {
    const Param& p = rt.params[i];
    Var& v = vars[i];
    const SlotPlan::Part& vp = plan.value[i];
    if (p.byValue && (p.type == stReal || p.type == stDouble)) {
      v.offset = stackPlace;
      stackPlace += p.type == stReal ? 12 : 8;
      continue;
    }
    if (p.type == stOpenParams) {
      // The list's address, then its highest index, side by side in the place.
      auto keep = [&](const SlotPlan::Part& part, int32_t d) {
        if (part.slot) {
          store(part.slot, d, 4);
        } else {
          EbpOp({0xFF}, 0xB5, stackPlace);  // PUSH [EBP+s]
          EbpOp({0x8F}, 0x85, d);           // POP [EBP+d]
          stackPlace += 4;
        }
      };
      keep(plan.extra[i], v.offset + 4);
      keep(vp, v.offset);
      continue;
    }
    if (plan.twoSlots[i]) {
      const SlotPlan::Part& ep = plan.extra[i];
      if (p.type == stIntBool || v.sizeAt) {  // the bit number, or the argument's size, beside the address
        if (ep.slot) store(ep.slot, v.offset + 4, 4);
        else {
          (p.type == stIntBool ? v.high : v.sizeAt) = stackPlace;
          stackPlace += 4;
        }
      } else if (!ep.slot) {
        stackPlace += 4;  // a VAR String's length
      }
    }
    if (p.byValue && p.type == stString) {
      // PUSH ECX; MOV ESI,reg or [EBP+s]; LEA EDI,[EBP+d]; XOR ECX,ECX; MOV CL,[ESI]; INC ECX; REP MOVSB; POP ECX
      B({0x51});
      if (vp.slot) B({0x89, uint8_t(0xC6 | (kSlotReg[vp.slot] << 3))});
      else {
        EbpOp({0x8B}, 0xB5, stackPlace);
        stackPlace += 4;
      }
      EbpOp({0x8D}, 0xBD, v.offset);
      B({0x31, 0xC9, 0x8A, 0x0E, 0x41, 0xF3, 0xA4, 0x59});
      continue;
    }
    if (!vp.slot) {
      v.offset = stackPlace;
      stackPlace += 4;
      continue;
    }
    uint8_t width = 4;
    if (v.storage == Storage::Local) {
      if (p.type == stBoolean || p.type == stByte || p.type == stChar) width = 1;
      else if (p.type == stWord) width = 2;
    }
    store(vp.slot, v.offset, width);
  }
  if (rt.function) {
    if (rt.result == stString) {
      if (resultPushed) res.offset = 8;
      else store(plan.stringResult.slot, res.offset, 4);
    }
    resultOffset_ = res.offset;
  }
  for (auto& v : vars) locals_.push_back(v);
  if (rt.function) locals_.push_back(res);
  if (rt.object) {
    // __BASEADRVARSOBJET: the instance's block, handed over in EBX
    localCursor_ -= 4;
    objectBase_ = localCursor_;
    EbpOp({0x89}, 0x9D, objectBase_);  // MOV [EBP+b],EBX
  }
}

void Compiler::RoutineDeclaration() {
  bool function = lex_.Token() == tkFunction;
  bool object = lex_.Token() == tkSobject;
  lex_.NextToken();
  if (lex_.Token() != tkIdentifier) return ErrorText(lex_.TokenText() + CompilerErrorText(8));
  Routine r;
  r.name = Upper();
  r.object = object;
  if (Var* v = FindVar(r.name); v && !v->isConst) return ErrorText(lex_.TokenText() + CompilerErrorText(22));
  std::string asWritten = lex_.TokenText();  // outside libraries' entry names keep their case
  r.function = function;
  r.own = true;
  lex_.NextToken();
  if (lex_.Token() == tkLeftParen) {
    lex_.NextToken();
    while (!Failed() && lex_.Token() != tkRightParen) {
      bool byValue = true;
      if (lex_.Token() == tkVar) {
        byValue = false;
        lex_.NextToken();
      }
      std::vector<std::string> names;
      for (;;) {
        if (lex_.Token() != tkIdentifier)
          return ErrorText(lex_.TokenText() + CompilerErrorText(names.empty() ? 8 : 42));
        for (auto& earlier : r.params)
          if (UpperName(earlier.name) == Upper()) return ErrorText(lex_.TokenText() + CompilerErrorText(41));
        for (auto& earlier : names)
          if (UpperName(earlier) == Upper()) return ErrorText(lex_.TokenText() + CompilerErrorText(41));
        names.push_back(lex_.TokenText());
        lex_.NextToken();
        if (lex_.Token() != tkComma) break;
        lex_.NextToken();
      }
      uint8_t type = stUntyped;
      std::string recName;
      if (lex_.Token() == tkColon) {
        lex_.NextToken();
        const TypeAlias* array = lex_.Token() == tkIdentifier ? FindAlias(Upper()) : nullptr;
        if (lex_.Token() == tkIdentifier && (FindRec(Upper()) || (array && !array->token)) && !byValue) {
          // a record or an array type: the address travels, as for a record
          type = stRecord;
          recName = Upper();
        } else if (!SimpleTypeToken(lex_.Token(), type)) {
          return ErrorText(lex_.TokenText() + CompilerErrorText(13));
        }
        lex_.NextToken();
      }
      if (type == stOpenParams && !byValue) return Error(56);
      for (auto& n : names) {
        if (r.params.size() >= kMaxRoutineParams)
          return ErrorText("Trop de param\xE8tres (" + std::to_string(kMaxRoutineParams) + " au plus)");
        r.params.push_back({n, byValue, type, recName});
      }
      if (lex_.Token() == tkSemicolon) lex_.NextToken();
      else if (lex_.Token() != tkRightParen) return Error(5);
    }
    // An open list takes every argument up to ")": it comes last.
    for (size_t i = 0; i + 1 < r.params.size(); ++i)
      if (r.params[i].type == stOpenParams) return Error(56);
    if (!Expect(tkRightParen, 5)) return;
  }
  // A result type makes a function, whatever the keyword (PROCEDURE and
  // SOBJECT too), and every function returns RESULT at its end as at EXIT;
  // without one it is a procedure.
  function = lex_.Token() == tkColon;
  r.function = function;
  if (function) {
    lex_.NextToken();
    if (lex_.Token() == tkIdentifier && FindRec(Upper())) return Error(66);
    if (!SimpleTypeToken(lex_.Token(), r.result) || r.result == stOpenParams || r.result == stIntBool)
      return Error(43);
    lex_.NextToken();
  }
  if (!Expect(tkSemicolon, 4)) return;
  if (lex_.Token() == tkStdcall) {
    r.stdcall = true;
    lex_.NextToken();
    if (lex_.Token() == tkString) {  // an outside library's routine
      r.external = true;
      r.library = lex_.TokenText();
      r.entry = asWritten;
      lex_.NextToken();
      if (lex_.Token() == tkName) {
        lex_.NextToken();
        if (lex_.Token() != tkString) return Error(45);
        r.entry = lex_.TokenText();
        lex_.NextToken();
      }
    }
    if (!Expect(tkSemicolon, 4)) return;
    // Arguments of a STDCALL routine all travel on the stack, where an open
    // list has no place.
    for (auto& p : r.params)
      if (p.type == stOpenParams) return Error(56);
  }
  const NameIndex::Positions& same = routineIndex_.Of(r.name);
  for (uint32_t i : same)
    if (routines_[i].defined) return Error(62);
  if (FindGlobal(r.name)) return Error(62);
  bool forward = lex_.Token() == tkIdentifier && Upper() == "FORWARD";
  if (forward) {
    lex_.NextToken();
    if (!Expect(tkSemicolon, 4)) return;
  }
  if (interface_ && !r.external) {
    forward = true;  // the body follows in the implementation
    r.exported = true;
  }
  Routine* existing = same.empty() ? nullptr : &routines_[same.back()];
  if (!existing) {
    AddRoutine(r);
    existing = &routines_.back();
  }
  if (forward) return;
  if (r.external) {
    existing->defined = true;
    QpuRoutine q;
    q.name = r.name;
    q.kind = function ? kKindFunction : kKindProcedure;
    q.resultType = function ? r.result : uint8_t(stNone);
    q.stdcallFlag = 1;
    q.externalFlag = 1;
    q.exported = interface_ ? 1 : 0;
    q.libraryName = r.library;
    q.entryName = r.entry;
    for (auto& p : r.params) q.params.push_back({uint8_t(p.byValue), p.type, UpperName(p.name)});
    out_.unit.routines.push_back(q);
    return;
  }

  // The body.
  existing->defined = true;
  Routine& rt = *existing;
  size_t routineIndex = &rt - routines_.data();
  locals_.clear();
  localCursor_ = 0;
  SlotPlan plan = PlanSlots(rt);
  // Pushed parts lie in source order, the last nearest [EBP+8].
  std::vector<int32_t> pushedAt;  // EBP offsets for pushed parts, in order
  uint32_t above = 0;
  struct PartRef { size_t param; bool extra; };
  std::vector<PartRef> pushedParts;
  std::vector<const SlotPlan::Part*> order;
  for (size_t i = 0; i < rt.params.size(); ++i) {
    if (plan.value[i].slot == 0) pushedParts.push_back({i, false});
    if (plan.twoSlots[i] && plan.extra[i].slot == 0) pushedParts.push_back({i, true});
  }
  // A STDCALL body finds its first parameter nearest the return address.
  if (rt.stdcall) std::reverse(pushedParts.begin(), pushedParts.end());
  bool resultPushed = plan.hasStringResult && plan.stringResult.slot == 0;
  std::vector<int32_t> partOffset(pushedParts.size());
  above = resultPushed ? 4 : 0;
  for (size_t k = pushedParts.size(); k-- > 0;) {
    const PartRef& pr = pushedParts[k];
    const SlotPlan::Part& part = pr.extra ? plan.extra[pr.param] : plan.value[pr.param];
    partOffset[k] = 8 + static_cast<int32_t>(above);
    above += part.bytes;
  }
  retBytes_ = plan.pushed;

  size_t entry = code_.Position();
  B({0x55, 0x89, 0xE5, 0x81, 0xC4});  // PUSH EBP; MOV EBP,ESP; ADD ESP,imm32
  CodeBuffer::PatchId frame = code_.EmitPatchDword();
  if (!rt.stdcall) {
    EmitParameterCopies(rt, plan);
  } else {
    static const uint8_t kStoreReg[4] = {0, 0x85, 0x95, 0x8D};  // [EBP+d] <- EAX, EDX, ECX
    auto pushedOffset = [&](size_t param, bool extra) {
      for (size_t k = 0; k < pushedParts.size(); ++k)
        if (pushedParts[k].param == param && pushedParts[k].extra == extra) return partOffset[k];
      return 0;
    };
    // Register slots first: the String copies below need ECX, ESI, EDI.
    std::vector<std::pair<size_t, int32_t>> stringCopies;
    for (size_t i = 0; i < rt.params.size(); ++i) {
      const Param& p = rt.params[i];
      Var v;
      ParamVar(p, v);
      const SlotPlan::Part& vp = plan.value[i];
      if (!p.byValue || p.type == stUntyped) {
        v.storage = Storage::VarParam;
        if (vp.slot) {
          localCursor_ -= 4;
          v.offset = localCursor_;
          EbpOp({0x89}, kStoreReg[vp.slot], v.offset);
        } else {
          v.offset = pushedOffset(i, false);
        }
        if (plan.twoSlots[i] && p.type == stIntBool) {
          // the bit number beside the address
          int32_t bitPlace;
          if (plan.extra[i].slot) {
            localCursor_ -= 4;
            bitPlace = localCursor_;
            EbpOp({0x89}, kStoreReg[plan.extra[i].slot], bitPlace);
          } else {
            bitPlace = pushedOffset(i, true);
          }
          v.high = bitPlace;  // kept in high for IntBool
        }
      } else if (p.type == stReal || p.type == stDouble) {
        v.storage = Storage::Local;
        v.offset = pushedOffset(i, false);
      } else if (p.type == stString) {
        v.storage = Storage::Local;
        int32_t raw;
        if (vp.slot) {
          localCursor_ -= 4;
          raw = localCursor_;
          EbpOp({0x89}, kStoreReg[vp.slot], raw);
        } else {
          raw = pushedOffset(i, false);
        }
        localCursor_ -= 256;
        v.offset = localCursor_;
        stringCopies.push_back({locals_.size(), raw});
      } else {
        v.storage = Storage::Local;
        if (vp.slot) {
          localCursor_ -= 4;
          v.offset = localCursor_;
          EbpOp({0x89}, kStoreReg[vp.slot], v.offset);
        } else {
          v.offset = pushedOffset(i, false);
        }
      }
      v.size = ElementSize(v.type, v.recName);
      locals_.push_back(v);
    }
    int32_t resultPointer = 0;
    if (plan.hasStringResult) {
      if (plan.stringResult.slot) {
        localCursor_ -= 4;
        resultPointer = localCursor_;
        EbpOp({0x89}, kStoreReg[plan.stringResult.slot], resultPointer);
      } else {
        resultPointer = 8;
      }
    }
    for (auto& [index, raw] : stringCopies) {
      // MOV ESI,[EBP+raw]; LEA EDI,[EBP+d]; XOR ECX,ECX; MOV CL,[ESI]; INC ECX; REP MOVSB
      EbpOp({0x8B}, 0xB5, raw);
      EbpOp({0x8D}, 0xBD, locals_[index].offset);
      B({0x31, 0xC9, 0x8A, 0x0E, 0x41, 0xF3, 0xA4});
    }
    if (rt.function) {
      Var res;
      res.name = "RESULT";
      res.type = rt.result;
      if (rt.result == stString) {
        res.storage = Storage::VarParam;
        res.offset = resultPointer;
      } else {
        res.storage = Storage::Local;
        res.size = SizeOfType(rt.result);
        localCursor_ -= static_cast<int32_t>((res.size + 3) & ~3u);
        res.offset = localCursor_;
      }
      resultOffset_ = res.offset;
      locals_.push_back(res);
    }
  }
  objectRoutine_ = rt.object;
  objectCursor_ = 0;
  Declarations(true);
  objectRoutine_ = false;
  localCursor_ &= ~3;
  current_ = &routines_[routineIndex];
  current_->objectSize = objectCursor_;
  frameLow_ = localCursor_;
  tempCursor_ = localCursor_;
  knownReals_.clear();  // a routine's own locals start as whatever the frame held
  loops_.clear();
  bool asmBody = false;
  if (!Failed()) {
    if (lex_.Token() == tkAsm) {
      asmBody = true;  // the block leaves the result where it wants it
      AsmStatement();
    } else {
      if (lex_.Token() != tkBegin) return Error(33);
      Block();
    }
  }
  if (Failed()) return;
  if (!Expect(tkSemicolon, 4)) return;
  EmitRoutineExit(!asmBody);
  int32_t size = frameLow_;
  if (size % 4) size &= ~15;
  code_.Patch(frame, static_cast<uint32_t>(size));
  QpuRoutine q;
  q.name = current_->name;
  q.codeOffset = static_cast<uint32_t>(entry);
  q.kind = current_->function ? kKindFunction : kKindProcedure;
  q.resultType = current_->function ? current_->result : uint8_t(stNone);
  q.exported = current_->exported ? 1 : 0;
  q.stdcallFlag = current_->stdcall ? 1 : 0;
  q.objectFlag = current_->object ? 1 : 0;
  q.objectDataSize = current_->objectSize;
  for (auto& p : current_->params) q.params.push_back({uint8_t(p.byValue), p.type, UpperName(p.name)});
  out_.unit.routines.push_back(q);
  current_ = nullptr;
  locals_.clear();
}

void Compiler::EmitRoutineExit(bool loadResult) {
  if (current_->function && loadResult && resultStoredEnd_ == code_.Position() && code_.Position() >= 6 &&
      !code_.JumpTargetHere()) {
    // The statement just before stored RESULT from EAX or AL, and no jump
    // lands between: the register still holds it, and nothing reads the
    // store once the frame is gone.
    const uint8_t* end = code_.Code().data() + code_.Position();
    const int32_t d = resultOffset_;
    const bool whole = current_->result == stInteger || current_->result == stColor;
    const bool byte = current_->result == stBoolean || current_->result == stByte || current_->result == stChar;
    uint32_t stored = 0;  // MOV [EBP+d],EAX or AL: its displacement
    for (int i = 1; i <= 4; ++i) stored = (stored << 8) | end[-i];
    if ((whole || byte) && end[-6] == (whole ? 0x89 : 0x88) && end[-5] == 0x85 && stored == static_cast<uint32_t>(d)) {
      loadResult = false;
      code_.Truncate(code_.Position() - 6);
    }
  }
  if (current_->function && loadResult) {
    int32_t d = resultOffset_;
    switch (current_->result) {
      case stBoolean: case stByte: case stChar: EbpOp({0x8A}, 0x85, d); break;  // MOV AL,[EBP+d]
      case stWord: EbpOp({0x66, 0x8B}, 0x85, d); break;
      case stInteger: case stColor: EbpOp({0x8B}, 0x85, d); break;
      case stReal: EbpOp({0xDB}, 0xAD, d); break;
      case stSingle: EbpOp({0xD9}, 0x85, d); break;
      case stDouble: EbpOp({0xDD}, 0x85, d); break;
      default: break;
    }
  }
  code_.EmitByte(0xC9);  // LEAVE
  if (retBytes_) {
    code_.EmitByte(0xC2);
    code_.EmitWord(static_cast<uint16_t>(retBytes_));
  } else {
    code_.EmitRet();
  }
}

// The loader binds a call's name to the unit's own routine of that name
// before any other, and fills that routine's slot with the address of its
// code; nothing else writes the slot but code that has its address. So a
// call goes straight to the routine's code (the last routine of the name,
// as the loader takes it) unless the slot may come to hold another
// routine: its address is taken (ADDR or @ of the routine, an ASM operand:
// any fix-up that names it), other units reach it (an exported routine),
// or it is an outside library's.
void Compiler::BindOwnCalls() {
  std::unordered_set<std::string> reached;
  for (const QpuRoutineFixup& f : code_.RoutineFixups()) reached.insert(UpperName(f.name));
  std::unordered_map<std::string, const QpuRoutine*> byName;
  for (const QpuRoutine& q : out_.unit.routines) byName[UpperName(q.name)] = &q;
  for (const CodeBuffer::OwnCall& call : code_.OwnCalls()) {
    const auto found = byName.find(call.name);
    const QpuRoutine* r = found == byName.end() ? nullptr : found->second;
    if (r && !r->IsExternal() && !r->exported && !reached.count(call.name)) code_.BindOwnCallDirect(call, r->codeOffset);
    else code_.BindOwnCallThroughSlot(call);
  }
}

}  // namespace script_compile
