// Reals known to hold a pattern the x87 takes as it is. A Real is checked
// before it loads: a pattern the x87 would fault on reads as 0 and becomes
// 0 where it lies (TESTVALIDEXTENDED). What the unit's own code stored from
// the x87, or checked since, needs no check until something may have written
// raw bytes: a call (a routine, a built-in with VAR arguments), a cast, ASM,
// INLINE, a store through a VAR parameter or an address. Joins of control
// (the end of an IF, a CASE, a loop's top) keep what every way in knows.
//
// A loop's top is reached again from its end, which is compiled later. So a
// Real known before the loop is checked in it as any other, and the check
// noted; when the loop's end shows that nothing in it may have written raw
// bytes, the Real stayed valid all along, and its checks in the loop become
// a jump over them, their length kept, so that no offset moves. A loop
// compiled twice has no such checks the second time.

#include "compiler/parser/compilerclass.h"

namespace script_compile {

// Only the unit's own variables and fields, named at a fixed place.
bool Compiler::RealKeyOf(const Place& p, RealKey& key) {
  if (!p.own || p.indexed || p.base == Place::kEsi) return false;
  key.base = p.base;
  key.disp = p.disp;
  key.fixup = p.fixup;
  return true;
}

Compiler::RealSet Compiler::Both(const RealSet& a, const RealSet& b) {
  RealSet s;
  for (const RealKey& k : a)
    if (Holds(b, k)) s.push_back(k);
  return s;
}

void Compiler::KnowReal(const Place& p) {
  RealKey key;
  if (RealKeyOf(p, key) && !Holds(knownReals_, key)) knownReals_.push_back(key);
}

void Compiler::ForgetReals() {
  knownReals_.clear();
  for (LoopScope& l : loops_) l.dirty = true;
}

void Compiler::OpenLoop() {
  const size_t serial = loopSerial_++;
  loops_.push_back({knownReals_, false, {}, serial});
  if (!(loopsKnown_ && serial < loopsClean_.size() && loopsClean_[serial])) knownReals_.clear();
}

bool Compiler::CloseLoop(RealSet& before) {
  if (loops_.empty()) return false;
  LoopScope s = std::move(loops_.back());
  loops_.pop_back();
  before = std::move(s.before);
  if (x87Mode_ != X87Mode::Either && !loopsKnown_) {
    if (loopsClean_.size() <= s.serial) loopsClean_.resize(s.serial + 1);
    loopsClean_[s.serial] = !s.dirty && !Failed();
  }
  if (s.dirty || Failed()) return false;
  for (const auto& [mark, length] : s.checks) {
    const size_t at = code_.MarkPosition(mark);
    code_.PatchByte(at, 0xEB);  // JMP short past the check
    code_.PatchByte(at + 1, static_cast<uint8_t>(length - 2));
  }
  return true;
}

// The check of a Real at a fixed place, addressed directly: a zero,
// denormal or normal number passes on the flags alone; any other pattern
// goes to TESTVALIDEXTENDED with its address in ESI.
void Compiler::CheckRealAt(const Place& p) {
  const CodeBuffer::MarkId mark = code_.Mark();
  const size_t start = code_.Position();
  EmitMem({0xF6}, 0, Plus(p, 7));  // TEST byte [p+7],80h
  code_.EmitByte(0x80);
  const size_t integerBitClear = ShortJump(0x74);
  EmitMem({0x66, 0x81}, 7, Plus(p, 8));  // CMP word [p+8],7FFFh
  code_.EmitWord(0x7FFF);
  const size_t infinityOrNan = ShortJump(0x74);
  EmitMem({0x66, 0x83}, 7, Plus(p, 8));  // CMP word [p+8],-1
  code_.EmitByte(0xFF);
  const size_t normal = ShortJump(0x75);
  LandShort(integerBitClear);
  EmitMem({0x66, 0xF7}, 0, Plus(p, 8));  // TEST word [p+8],7FFFh
  code_.EmitWord(0x7FFF);
  const size_t exponentZero = ShortJump(0x74);
  LandShort(infinityOrNan);
  Materialize(p);
  CallHelper("TESTVALIDEXTENDED");
  LandShort(normal);
  LandShort(exponentZero);
  RealKey key;
  if (!RealKeyOf(p, key)) return;
  for (auto l = loops_.rbegin(); l != loops_.rend(); ++l)
    if (Holds(l->before, key)) {
      l->checks.push_back({mark, code_.Position() - start});
      break;
    }
  knownReals_.push_back(key);
}

void Compiler::LoadReal(const Place& p) {
  if (p.indexed || p.base == Place::kEsi) {
    Materialize(p);
    LoadRealAtEsi();
    return;
  }
  RealKey key;
  if (!RealKeyOf(p, key) || !Holds(knownReals_, key)) CheckRealAt(p);
  EmitMem({0xDB}, 5, p);  // FLD tbyte [place]
}

// V := W for two Real variables of the unit or routine: W's ten bytes are
// moved, as a load and a store through the x87 would leave them.
bool Compiler::RealCopy(Var& v) {
  auto plain = [](const Var* x) {
    return x && x->type == stReal && !x->isConst && !x->cast && !x->outside && !x->exported && !x->object &&
           (x->storage == Storage::Global || x->storage == Storage::Local);
  };
  if (!plain(&v) || !lex_.Current().unit.empty()) return false;
  Var* w = nullptr;
  {
    const TParser::Position at = lex_.Here();
    lex_.ReadingAhead(true);
    lex_.NextToken();
    if (lex_.Token() == tkAssign) {
      lex_.NextToken();
      if (lex_.Token() == tkIdentifier && lex_.Current().unit.empty()) {
        w = FindVar(Upper());
        lex_.NextToken();
        if (!(lex_.Token() == tkSemicolon || lex_.Token() == tkEnd || lex_.Token() == tkElse)) w = nullptr;
      }
    }
    lex_.Back(at);
    lex_.ReadingAhead(false);
  }
  if (!plain(w)) return false;
  for (int i = 0; i < 3; ++i) lex_.NextToken();  // V := W
  const Place from = PlaceOfVar(*w), to = PlaceOfVar(v);
  RealKey key;
  if (!RealKeyOf(from, key) || !Holds(knownReals_, key)) CheckRealAt(from);
  EmitMem({0x8B}, rECX, from);  // MOV ECX,[W]; MOV [V],ECX; twice, then the last word
  EmitMem({0x89}, rECX, to);
  EmitMem({0x8B}, rECX, Plus(from, 4));
  EmitMem({0x89}, rECX, Plus(to, 4));
  EmitMem({0x66, 0x8B}, rECX, Plus(from, 8));
  EmitMem({0x66, 0x89}, rECX, Plus(to, 8));
  KnowReal(to);
  assignedKind_ = Kind::Real;
  return true;
}

// ST(1) / ST(0), both popped; a zero or unordered divisor gives +0, as 0 / 1.
// The compare leaves a fault pending from the operands' code as it is, for
// the statement's own test (or, where the unit traps, the next x87
// instruction) to raise.
void Compiler::DivideReals() {
  B({0xD9, 0xEE, 0xDF, 0xE9, 0x75, 0x08});  // FLDZ; FUCOMIP ST(0),ST(1); JNE divide
  B({0xDD, 0xD8, 0xDD, 0xD8});              // FSTP ST(0); FSTP ST(0)
  B({0xD9, 0xEE, 0xD9, 0xE8});              // FLDZ; FLD1
  B({0xDE, 0xF9});                          // divide: FDIVP ST(1),ST(0)
}

void Compiler::LoadIntAsReal(int32_t value) {
  int32_t off;
  const std::string name = LiteralConst(stRealConst, std::to_string(value), off);
  B({0xDB, 0x2D});  // FLD tbyte [constant]
  GlobalAddress(name, off);
}

}  // namespace script_compile
