// Statements.

#include "compiler/parser/compilerclass.h"
#include "compiler/codegen/asmblock.h"

namespace script_compile {

bool StartsStatement(uint8_t token) {
  switch (token) {
    case tkIf: case tkRepeat: case tkWhile: case tkBegin: case tkCase: case tkFor: case tkExit:
    case tkIdentifier: case tkInline: case tkAsm:
    case tkBoolean: case tkIntegerType: case tkRealType: case tkByte: case tkChar: case tkStringType: case tkWord:
    case tkTColor: case tkSingle: case tkDouble: case tkOpenParams: case tkNamedType:
      return true;
    default:
      return false;
  }
}

void Compiler::Block() {
  if (!Expect(tkBegin, 33)) return;
  // Every statement ends with ";", the last one too; anything that starts no
  // statement must be the END.
  while (!Failed() && StartsStatement(lex_.Token())) {
    Statement();
    if (Failed()) return;
    if (!Expect(tkSemicolon, 4)) return;
  }
  if (!Failed()) Expect(tkEnd, 31);
}

void Compiler::Statement() {
  // A RESULT stored inside a statement that ends with its own code, or that
  // jumps may reach the end of (IF, CASE, a loop), is read again at the end.
  struct ResultStoreEnds {
    Compiler& c;
    ~ResultStoreEnds() {
      if (c.resultStoredNesting_ > c.nesting_ + 1) c.resultStoredEnd_ = SIZE_MAX;
    }
  } resultStoreEnds{*this};
  Nesting nest(nesting_);
  if (!NestingAllowed()) return;
  tempCursor_ = current_ ? localCursor_ : 0;
  switch (lex_.Token()) {
    case tkBegin: Block(); return;
    case tkIf: IfStatement(); return;
    case tkWhile: case tkRepeat: case tkFor:
      if (heldVar_) heldMisused_ = true;  // the inner loop's variable is the one worth a register
      if (x87Mode_ == X87Mode::Either) return VersionedLoop();
      return LoopStatement();
    case tkCase: CaseStatement(); return;
    case tkExit: ExitStatement(); return;
    case tkInline: InlineStatement(); return;
    case tkAsm: AsmStatement(); return;
    case tkBoolean: case tkIntegerType: case tkRealType: case tkByte: case tkChar: case tkStringType:
    case tkWord: case tkTColor: case tkSingle: case tkDouble:
      if (AtCast()) return Assignment();
      return Error(60);
    case tkIdentifier: {
      if (SpecialStatement()) return;
      std::string name = Upper();
      if (!FindVar(name) || (FindVar(name)->isConst)) {
        if (Routine* r = FindRoutine(name)) {
          lex_.NextToken();
          Kind k = Call(*r);
          if (k == Kind::Real) B({0xDD, 0xD8});  // FSTP ST(0)
          return;
        }
        if (IsHelper(name)) return ErrorText(CompilerErrorText(54) + name);
      }
      Assignment();
      return;
    }
    default: Error(60);
  }
}

void Compiler::LoopStatement() {
  switch (lex_.Token()) {
    case tkWhile: return WhileStatement();
    case tkRepeat: return RepeatStatement();
    default: return ForStatement();
  }
}

// A loop whose code tests at each real store whether the unit traps x87
// faults is compiled for each answer, and the test is made once before it:
// where the unit traps, a store's status read is no code at all; where it
// does not, the read needs no test. A loop without such a store is compiled
// once, as it was; so is a long one (a script's main loop), whose inner
// loops are then compiled twice each as they come.
void Compiler::VersionedLoop() {
  const TParser::Position at = lex_.Here();
  const std::string name = qualifiedName_, unit = qualifiedUnit_;
  const size_t refs = refLines_.size();
  const std::vector<Var> locals = locals_;  // an untyped parameter takes its type at its first store
  const RealSet known = knownReals_;
  const int32_t temps = tempCursor_;
  const size_t start = code_.Position();
  auto compile = [&](X87Mode mode) {
    lex_.Back(at);
    qualifiedName_ = name;
    qualifiedUnit_ = unit;
    refLines_.resize(refs);
    for (size_t i = 0; i < locals.size() && i < locals_.size(); ++i) locals_[i] = locals[i];
    knownReals_ = known;
    tempCursor_ = temps;
    x87Mode_ = mode;
    loopSerial_ = 0;
    LoopStatement();
    x87Mode_ = X87Mode::Either;
  };
  const int tests = x87Tests_;
  loopsClean_.clear();
  compile(X87Mode::Traps);
  if (Failed() || x87Tests_ == tests) return;  // the same code either way
  const size_t length = code_.Position() - start;
  code_.Truncate(start);
  if (length > kLongestVersionedLoop) return compile(X87Mode::Either);  // its own loops may be
  loopsKnown_ = true;
  struct Reset {
    bool& on;
    ~Reset() { on = false; }
  } reset{loopsKnown_};
  TrapsTest();
  B({0x0F, 0x84});  // JE quiet
  const CodeBuffer::PatchId toQuiet = code_.EmitPatchDword();
  compile(X87Mode::Traps);
  if (Failed()) return;
  const RealSet afterTrapping = knownReals_;
  const CodeBuffer::PatchId toEnd = code_.EmitJumpForward();
  code_.PatchJumpHere(toQuiet);
  compile(X87Mode::Quiet);
  code_.PatchJumpHere(toEnd);
  knownReals_ = Both(afterTrapping, knownReals_);
}

// The first store into an untyped parameter gives it the value's type for
// good: an array of it from index 0 when "[" follows, an Integer when a
// Boolean goes to one of its bits.
void Compiler::TypeUntypedTarget(Var& v, uint8_t valueType) {
  uint8_t t = valueType;
  if (t == stRealConst) t = stReal;
  else if (t == stIntConst) t = stInteger;
  else if (t == stStringConst) t = stString;
  lex_.SaveToken();
  lex_.NextToken();
  uint8_t next = lex_.Token();
  lex_.RestoreToken();
  if (next == tkLeftBracket) {
    v.type = stArray;
    v.elementType = t;
    v.low = 0;
    v.high = 1000000;
    v.elementSize = SizeOfType(t);
  } else if (next == tkDot && t == stBoolean) {
    v.type = stInteger;
  } else {
    v.type = t;
  }
}

// S := CHR(X) for a String variable S writes the length 1 and X's low byte
// into S itself, without a temporary and a copy.
bool Compiler::ChrInPlace(Var& v) {
  if (v.type != stString || v.isConst || v.outside || v.exported || v.cast || !lex_.Current().unit.empty())
    return false;
  std::string qualifier = *lex_.UnitQualifierSlot();
  lex_.SaveToken();
  bool ok = false;
  lex_.NextToken();
  if (lex_.Token() == tkAssign) {
    lex_.NextToken();
    Routine* r = lex_.Token() == tkIdentifier && lex_.Current().unit.empty() && !FindVar(Upper())
                     ? FindRoutine(Upper())
                     : nullptr;
    if (r && InlineBuiltinOf(*r) == InlineBuiltin::Chr) {
      lex_.NextToken();
      if (lex_.Token() == tkLeftParen) {
        // one argument, then the end of the statement
        lex_.NextToken();
        int depth = 1;
        bool single = lex_.Token() != tkRightParen;
        for (int n = 0; single && depth > 0 && n < 1000 && lex_.Token() != tkEndOfText; ++n) {
          if (lex_.Token() == tkLeftParen) ++depth;
          if (lex_.Token() == tkRightParen) --depth;
          if (lex_.Token() == tkComma && depth == 1) single = false;
          lex_.NextToken();
        }
        ok = single && depth == 0 &&
             (lex_.Token() == tkSemicolon || lex_.Token() == tkEnd || lex_.Token() == tkElse);
      }
    }
  }
  lex_.RestoreToken();
  *lex_.UnitQualifierSlot() = qualifier;
  if (!ok) return false;
  for (int i = 0; i < 4; ++i) lex_.NextToken();  // S := CHR (
  Kind k = Expression();
  if (Failed()) return true;
  if (k != Kind::Int && k != Kind::Real) return Error(55), true;
  if (k == Kind::Real) RealToInt();
  if (!Expect(tkRightParen, 5)) return true;
  Place length = PlaceOfVar(v);
  Place first = length;
  first.disp = static_cast<int32_t>(static_cast<uint32_t>(first.disp) + 1);
  if (!first.fixup.empty()) first.addend = static_cast<int32_t>(static_cast<uint32_t>(first.addend) + 1);
  EmitMem({0xC6}, 0, length);  // MOV byte [S],1
  code_.EmitByte(0x01);
  EmitMem({0x88}, rEAX, first);  // MOV [S+1],AL
  assignedKind_ = Kind::Str;
  return true;
}

// S := S + T for a String variable S and a plain String T appends T to S
// where it lies, without copying S to a temporary and back.
bool Compiler::AppendInPlace(Var& v) {
  if (v.type != stString || v.isConst || v.outside || v.exported || v.cast || !lex_.Current().unit.empty())
    return false;
  std::string qualifier = *lex_.UnitQualifierSlot();
  lex_.SaveToken();
  bool ok = false;
  lex_.NextToken();
  if (lex_.Token() == tkAssign) {
    lex_.NextToken();
    if (lex_.Token() == tkIdentifier && lex_.Current().unit.empty() && FindVar(Upper()) == &v) {
      lex_.NextToken();
      if (lex_.Token() == tkPlus) {
        lex_.NextToken();
        // a literal, a String constant or variable; "[" after it is no end
        const Var* t = lex_.Token() == tkIdentifier ? FindVar(Upper()) : nullptr;
        if (lex_.Token() == tkString ||
            (t && (t->isConst ? t->constType == stStringConst : t->type == stString))) {
          lex_.NextToken();
          ok = lex_.Token() == tkSemicolon || lex_.Token() == tkEnd || lex_.Token() == tkElse;
        }
      }
    }
  }
  lex_.RestoreToken();
  *lex_.UnitQualifierSlot() = qualifier;
  if (!ok) return false;
  for (int i = 0; i < 4; ++i) lex_.NextToken();  // S := S +
  uint8_t type;
  if (Operand(&type) != Kind::Str) return true;  // EDX: T
  EmitVarAddressTo(v, rEAX);
  CallHelper("PSTRCAT");
  assignedKind_ = Kind::Str;
  return true;
}

// V := V + c or V := V - c for an Integer variable V and an integer
// constant c: one ADD or SUB on V where it lies.
bool Compiler::StepInPlace(Var& v) {
  if ((v.type != stInteger && v.type != stColor) || v.isConst || v.cast || v.outside || v.exported || v.object ||
      (v.storage != Storage::Global && v.storage != Storage::Local) || !lex_.Current().unit.empty())
    return false;
  int64_t step = 0;
  bool ok = false;
  {
    const TParser::Position at = lex_.Here();
    lex_.ReadingAhead(true);
    lex_.NextToken();
    if (lex_.Token() == tkAssign) {
      lex_.NextToken();
      if (lex_.Token() == tkIdentifier && lex_.Current().unit.empty() && FindVar(Upper()) == &v) {
        lex_.NextToken();
        int64_t sign = 1;
        bool written = false;  // an operator; else only a negative value stands for "-"
        if (lex_.Token() == tkPlus || lex_.Token() == tkMinus) {
          sign = lex_.Token() == tkMinus ? -1 : 1;
          written = true;
          lex_.NextToken();
        }
        int64_t value = 0;
        if (lex_.Token() == tkInteger && lex_.TokenText().size() <= 11) {
          value = ConstIntValue(lex_.TokenText());
          ok = written || lex_.IsNegativeLiteral();
        } else if (const Var* c = lex_.Token() == tkIdentifier && lex_.Current().unit.empty() ? FindVar(Upper())
                                                                                                 : nullptr;
                   c && c->isConst && c->constType == stIntConst) {
          value = c->constValue;
          ok = written || value < 0;
        }
        ok = ok && value >= INT32_MIN && value <= INT32_MAX;
        step = sign * value;
        if (ok) {
          lex_.NextToken();
          ok = lex_.Token() == tkSemicolon || lex_.Token() == tkEnd || lex_.Token() == tkElse;
        }
      }
    }
    lex_.Back(at);
    lex_.ReadingAhead(false);
  }
  if (!ok) return false;
  // The statement's tokens, read again for their own sake: V := V [+|-] c.
  while (lex_.Token() != tkSemicolon && lex_.Token() != tkEnd && lex_.Token() != tkElse) lex_.NextToken();
  const uint32_t add = static_cast<uint32_t>(step);
  const Place at = PlaceOfVar(v);
  if (static_cast<int32_t>(add) >= -128 && static_cast<int32_t>(add) <= 127) {
    EmitMem({0x83}, 0, at);  // ADD dword [V],imm8
    code_.EmitByte(static_cast<uint8_t>(add));
  } else {
    EmitMem({0x81}, 0, at);  // ADD dword [V],imm32
    D(static_cast<int32_t>(add));
  }
  assignedKind_ = Kind::Int;
  return true;
}

void Compiler::Assignment() {
  std::string name = Upper();
  Var cast;
  bool isCast = AtCast();
  Var* v = isCast ? &cast : FindVar(name);
  if (!v || (v->isConst && !isCast)) return ErrorText(lex_.TokenText() + CompilerErrorText(38));
  // A cast may name any storage, a VAR parameter's or an address's.
  if (isCast) MayWriteAnything();
  else NoteTargetWrite(*v, {});
  // A write through an untyped parameter takes the path that checks it.
  if (!isCast && !v->sizeAt && (AppendInPlace(*v) || ChrInPlace(*v) || RealCopy(*v) || StepInPlace(*v))) return;
  lex_.SaveStatementStart();
  std::vector<LexToken> target;
  while (lex_.Token() != tkAssign && lex_.Token() != tkSemicolon && lex_.Token() != tkEndOfText &&
         lex_.Token() != tkEnd) {
    if (target.size() < 16) target.push_back(lex_.Current());
    lex_.NextToken();
  }
  if (lex_.Token() != tkAssign) return Error(25);
  if (!isCast) NoteTargetWrite(*v, target);
  lex_.NextToken();
  uint8_t valueType;
  if (!isCast && target.size() == 1 && (v->type == stInteger || v->type == stColor)) integerValueAt_ = nesting_ + 1;
  // A character for a Char variable may stay in AL, its address needing no register.
  charResult_ = !isCast && target.size() == 1 && v->type == stChar;
  // A Boolean that takes comparisons joined by AND and OR takes them as a
  // condition's jumps, ending in its 0 or 1.
  const bool asJumps = !isCast && target.size() == 1 && v->type == stBoolean && !v->sizeAt && ConditionValueAhead();
  jumpRequest_ = asJumps;
  Kind k = Expression(&valueType);
  jumpRequest_ = false;
  if (asJumps && jump_.active && !Failed()) {
    JumpValue j = std::move(jump_);
    jump_ = JumpValue{};
    ToAl(j);
  }
  const bool charInAl = charInAl_;
  charInAl_ = charResult_ = false;
  integerValueAt_ = 0;
  if (Failed()) return;
  assignedKind_ = k;
  lex_.SwapToStatementStart();
  if (isCast && !ReadCast(cast)) return;
  if (!isCast && v->type == stUntyped) TypeUntypedTarget(*v, valueType);
  // Through an untyped parameter, not through the address it holds ("^"):
  // the write stays inside the argument.
  const Var& written = isCast ? cast : *v;
  bool bounded = written.sizeAt != 0;
  for (const LexToken& t : target) bounded = bounded && t.code != tkCaret;
  if (bounded && written.type == stString && target.size() > 1 && target[1].code == tkLeftBracket)
    CheckUntypedFits(written, 256);  // a character: at most the String's whole slot
  // The target: its address in ESI while the value waits.
  uint8_t targetType;
  bool stringChar = false;
  bool indexed = (v->type == stArray || v->type == stRecord) && (isCast || !AddressLeavesEax(target));
  if (indexed) {
    if (k == Kind::Int || k == Kind::Bool) B({0x50});
    else if (k == Kind::Str) B({0x52});
  }
  storeTarget_ = true;
  if (isCast) Designator(*v, targetType, stringChar);
  else DesignatePlace(*v, targetType, stringChar);
  Place at = isCast ? Place{} : place_;  // a cast's fields moved ESI
  storeTarget_ = false;
  if (Failed()) return;
  if (isCast && !EndCast(targetType, cast)) return;
  if (indexed) {
    if (k == Kind::Int || k == Kind::Bool) B({0x58});
    else if (k == Kind::Str) B({0x5A});
  }
  if (targetType == stRecord) return Error(40);
  if (targetType == stArray) return Error(0);
  Kind tk = KindOf(targetType);
  bool fits = (tk == Kind::Int || tk == Kind::Real) ? (k == Kind::Int || k == Kind::Real) : tk == k;
  if (targetType == stIntBool || targetType == 100) fits = k == Kind::Bool;
  if (stringChar) fits = k == Kind::Str;
  if (targetType == stChar) fits = k == Kind::Str || k == Kind::Int;
  if (!fits) return Error(57);
  if (lex_.Token() != tkAssign) return Error(25);
  lex_.ReturnFromStatementStart();
  if (stringChar) return;  // stored by the designator
  if (bounded) {
    if (targetType == stString) CheckUntypedString(written, at);
    else CheckUntypedWrite(written, at, targetType == 100 ? uint32_t(bitNumber_) / 8 + 1 : SizeOfType(targetType));
  }
  if (charInAl && targetType == stChar) return EmitMem({0x88}, rEAX, at);  // MOV [place],AL
  StoreTo(targetType, k, at);
  if (!isCast && current_ && current_->function && v->name == "RESULT" && v->storage == Storage::Local &&
      target.size() == 1) {
    resultStoredEnd_ = code_.Position();
    resultStoredNesting_ = nesting_;
  }
}

// The target's tokens up to ":=": a whole variable, a field, or an element
// whose index is simple, and nothing indexed after it. Its address is then
// formed without EAX, so the value need not be kept aside.
bool Compiler::AddressLeavesEax(const std::vector<LexToken>& target) {
  size_t rest = 1;
  if (target.size() > 1 && target[1].code == tkLeftBracket) {
    size_t close = 2;
    while (close < target.size() && target[close].code != tkRightBracket) ++close;
    if (close >= target.size()) return false;
    if (!SimpleIndexTokens(std::vector<LexToken>(target.begin() + 2, target.begin() + close + 1))) return false;
    rest = close + 1;
  }
  for (size_t i = rest; i < target.size(); ++i)
    if (target[i].code == tkLeftBracket) return false;
  return target.size() < 16;
}

// The condition's jumps when FALSE land on the ELSE part or after the
// statement; after it, the Reals known are those both ways know.
void Compiler::IfStatement() {
  lex_.NextToken();
  std::vector<CodeBuffer::PatchId> toElse;
  if (!Condition(toElse)) return;
  const RealSet afterCondition = knownReals_;
  if (!Expect(tkThen, 27)) return;
  Statement();
  if (Failed()) return;
  if (lex_.Token() == tkElse) {
    auto toEnd = code_.EmitJumpForward();
    LandHere(toElse);
    const RealSet afterThen = knownReals_;
    knownReals_ = afterCondition;
    lex_.NextToken();
    Statement();
    code_.PatchJumpHere(toEnd);
    knownReals_ = Both(afterThen, knownReals_);
  } else {
    LandHere(toElse);
    knownReals_ = Both(afterCondition, knownReals_);
  }
}

// A loop left through its condition knows what the condition's reading
// established, and, when nothing in the loop wrote raw bytes, what was known
// before it.
void Compiler::WhileStatement() {
  lex_.NextToken();
  OpenLoop();
  code_.MarkJumpTarget();
  size_t top = code_.Position();
  std::vector<CodeBuffer::PatchId> out;
  if (!Condition(out)) return;
  RealSet known = knownReals_;
  if (!Expect(tkDo, 28)) return;
  Statement();
  JumpBackTo(top);
  LandHere(out);
  RealSet before;
  if (CloseLoop(before))
    for (const RealKey& k : before)
      if (!Holds(known, k)) known.push_back(k);
  knownReals_ = std::move(known);
}

void Compiler::RepeatStatement() {
  lex_.NextToken();
  OpenLoop();
  code_.MarkJumpTarget();
  size_t top = code_.Position();
  while (!Failed() && StartsStatement(lex_.Token())) {
    Statement();
    if (Failed()) return;
    if (!Expect(tkSemicolon, 4)) return;
  }
  if (!Expect(tkUntil, 29)) return;
  tempCursor_ = current_ ? localCursor_ : 0;
  std::vector<CodeBuffer::PatchId> again;
  if (!Condition(again)) return;
  for (CodeBuffer::PatchId id : again)
    code_.Patch(id, static_cast<uint32_t>(static_cast<int32_t>(top) -
                                          static_cast<int32_t>(code_.PatchPosition(id) + 4)));
  RealSet before;
  if (CloseLoop(before))
    for (const RealKey& k : before)
      if (!Holds(knownReals_, k)) knownReals_.push_back(k);
}

void Compiler::ForStatement() {
  lex_.NextToken();
  if (lex_.Token() != tkIdentifier) return Error(6);
  Var* v = FindVar(Upper());
  if (!v || v->isConst) return ErrorText(lex_.TokenText() + CompilerErrorText(38));
  uint8_t vt = v->type;
  if (vt != stInteger && vt != stByte && vt != stWord && vt != stColor) return Error(58);
  int32_t start = 0;
  const bool constantStart = PeekConstantStart(start);
  Assignment();
  if (Failed()) return;
  if (assignedKind_ != Kind::Int) return Error(58);
  bool down;
  if (lex_.Token() == tkTo) down = false;
  else if (lex_.Token() == tkDownto) down = true;
  else return Error(59);
  lex_.NextToken();
  // The limit is evaluated once: a constant is compared as an immediate,
  // any other value waits on the stack for the whole loop.
  bool constant = false;
  int32_t limit = 0;
  if (lex_.Token() == tkInteger || lex_.Token() == tkIdentifier) {
    lex_.SaveToken();
    bool ok = false;
    limit = ReadIntegerConstant(ok);
    constant = ok && lex_.Token() == tkDo;
    lex_.RestoreToken();
  }
  if (constant) {
    bool ok;
    ReadIntegerConstant(ok);
  } else {
    if (Expression() != Kind::Int) return Failed() ? void() : Error(58);
    B({0x50});  // PUSH EAX
  }
  if (!Expect(tkDo, 28)) return;
  const bool wide = vt != stByte && vt != stWord;
  // v against the limit, leaving the flags of v - limit.
  auto compare = [&]() {
    Place p = PlaceOfVar(*v);
    if (wide && constant) {
      EmitMem({0x81}, 7, p);  // CMP dword [v],imm32
      D(limit);
      return;
    }
    if (p.base == Place::kHeld) {
      code_.NoteHeldUse();
      B({0x39, 0xFB});  // CMP EBX,EDI
      return;
    }
    if (vt == stByte) EmitMem({0x0F, 0xB6}, rECX, p);       // MOVZX ECX,byte [v]
    else if (vt == stWord) EmitMem({0x0F, 0xB7}, rECX, p);  // MOVZX ECX,word [v]
    else EmitMem({0x8B}, rECX, p);                         // MOV ECX,[v]
    if (constant) {
      B({0x81, 0xF9});  // CMP ECX,imm32
      D(limit);
    } else {
      B({0x3B, 0x0C, 0x24});  // CMP ECX,[ESP]
    }
  };
  compare();
  B({0x0F, uint8_t(down ? 0x8C : 0x8F)});  // JL/JG out
  CodeBuffer::PatchId skip = code_.EmitPatchDword();
  size_t skipFrom = code_.Position();
  auto patchHere = [&](CodeBuffer::PatchId id, size_t from) {
    code_.Patch(id, static_cast<uint32_t>(code_.Position() - from));
    code_.MarkJumpTarget();
  };
  if (wide) {
    // The step opens the loop, so that the test closes it with one branch
    // back: while v is short of the limit, step and run again. The last step
    // is taken after the loop, unless v stands at the type's last value,
    // where a step would wrap around: the loop ends there and leaves v so.
    // The step adds 1 (an INC would keep the carry of the code before,
    // which an emulator works out anew at a jump's target).
    // v is held in EBX (and a limit that is no constant in EDI) while the
    // body runs where that body leaves those and v's memory alone
    // (HeldLoopKept), and stored when the loop ends; elsewhere the loop is
    // compiled again with v in memory.
    const Place memory = PlaceOfVar(*v);
    const bool tryHeld = !heldVar_ && LoopVarStaysPut(*v);
    const size_t from = code_.Position();
    const TParser::Position bodyAt = lex_.Here();
    const std::string name = qualifiedName_, unit = qualifiedUnit_;
    const size_t refs = refLines_.size();
    const std::vector<Var> locals = locals_;
    const RealSet known = knownReals_;
    const int32_t temps = tempCursor_;
    const size_t serial = loopSerial_;
    const std::vector<bool> clean = loopsClean_;
    const std::vector<ForScope> scopes = forScopes_;
    const std::vector<LoopScope> loops = loops_;
    for (bool held : {true, false}) {
      if (held && !tryHeld) continue;
      if (!held && tryHeld) {
        // Back to the body's start, with what the try changed undone.
        code_.Truncate(from);
        lex_.Back(bodyAt);
        qualifiedName_ = name;
        qualifiedUnit_ = unit;
        refLines_.resize(refs);
        for (size_t i = 0; i < locals.size() && i < locals_.size(); ++i) locals_[i] = locals[i];
        knownReals_ = known;
        tempCursor_ = temps;
        loopSerial_ = serial;
        loopsClean_ = clean;
        forScopes_ = scopes;
        loops_ = loops;
        lastLoad_ = LastLoad{};
        lastRealLoad_ = {};
        resultStoredEnd_ = SIZE_MAX;
      }
      if (held) {
        EmitMem({0x8B}, rEBX, memory);         // MOV EBX,[v]
        if (!constant) B({0x8B, 0x3C, 0x24});  // MOV EDI,[ESP]: the limit
        heldVar_ = v;
        heldMisused_ = false;
      }
      B({0xE9});  // JMP into the body
      CodeBuffer::PatchId enter = code_.EmitPatchDword();
      size_t enterFrom = code_.Position();
      code_.MarkJumpTarget();
      size_t top = code_.Position();
      EmitMem({0x83}, down ? 5 : 0, PlaceOfVar(*v));  // ADD/SUB dword [v],1
      code_.EmitByte(0x01);
      patchHere(enter, enterFrom);
      OpenForScope(*v, constantStart && constant, start, limit);
      OpenLoop();
      Statement();
      CloseForScope();
      if (Failed()) {
        heldVar_ = nullptr;
        return;
      }
      RealSet before;
      knownReals_ = CloseLoop(before) ? before : Both(before, knownReals_);
      compare();
      B({0x0F, uint8_t(down ? 0x8F : 0x8C)});  // JG/JL top
      D(static_cast<int32_t>(top) - static_cast<int32_t>(code_.Position() + 4));
      heldVar_ = nullptr;
      if (held) {
        if (!HeldLoopKept(top, code_.Position(), *v, !constant)) continue;
        EmitMem({0x89}, rEBX, memory);  // MOV [v],EBX
      }
      break;
    }
    EmitMem({0x81}, 7, memory);  // CMP dword [v],bound
    D(down ? INT32_MIN : INT32_MAX);
    B({0x0F, 0x84});  // JE out
    CodeBuffer::PatchId atBound = code_.EmitPatchDword();
    size_t atBoundFrom = code_.Position();
    EmitMem({0x83}, down ? 5 : 0, memory);  // ADD/SUB dword [v],1
    code_.EmitByte(0x01);
    patchHere(atBound, atBoundFrom);
  } else {
    // A Byte or Word steps at the end: its limit may lie beyond the type.
    code_.MarkJumpTarget();
    size_t top = code_.Position();
    OpenForScope(*v, constantStart && constant, start, limit);
    OpenLoop();
    Statement();
    CloseForScope();
    if (Failed()) return;
    RealSet before;
    knownReals_ = CloseLoop(before) ? before : Both(before, knownReals_);
    Place p = PlaceOfVar(*v);
    int32_t bound = down ? 0 : (vt == stByte ? 255 : 65535);
    if (vt == stByte) {
      EmitMem({0x80}, 7, p);  // CMP byte [v],bound
      code_.EmitByte(uint8_t(bound));
    } else {
      EmitMem({0x66, 0x81}, 7, p);  // CMP word [v],bound
      code_.EmitWord(static_cast<uint16_t>(bound));
    }
    B({0x0F, 0x84});  // JE out
    CodeBuffer::PatchId atBound = code_.EmitPatchDword();
    size_t atBoundFrom = code_.Position();
    if (vt == stByte) EmitMem({0x80}, down ? 5 : 0, p);  // ADD/SUB byte [v],1
    else EmitMem({0x66, 0x83}, down ? 5 : 0, p);        // ADD/SUB word [v],1
    code_.EmitByte(0x01);
    compare();
    B({0x0F, uint8_t(down ? 0x8D : 0x8E)});  // JGE/JLE top
    D(static_cast<int32_t>(top) - static_cast<int32_t>(code_.Position() + 4));
    patchHere(atBound, atBoundFrom);
  }
  patchHere(skip, skipFrom);
  if (!constant) B({0x83, 0xC4, 0x04});  // ADD ESP,4: the limit
}

void Compiler::CaseStatement() {
  lex_.NextToken();
  if (Expression() != Kind::Int) return Failed() ? void() : Error(58);
  if (!Expect(tkOf, 18)) return;
  B({0x50});  // PUSH EAX: the selector
  std::vector<CodeBuffer::PatchId> ends;
  while (!Failed() && lex_.Token() != tkElse && lex_.Token() != tkEnd) {
    if (lex_.Token() == tkEndOfText) return Error(31);
    knownReals_.clear();  // a branch is reached from any label before it
    if (Expression() != Kind::Int) return Failed() ? void() : Error(58);
    B({0x5B, 0x53, 0x39, 0xD8});  // POP EBX; PUSH EBX; CMP EAX,EBX
    B({0x0F, 0x85});              // JNE rel32
    CodeBuffer::PatchId next = code_.EmitPatchDword();
    size_t after = code_.Position();
    if (!Expect(tkColon, 25)) return;
    Statement();
    if (Failed()) return;
    if (!Expect(tkSemicolon, 4)) return;
    ends.push_back(code_.EmitJumpForward());
    code_.Patch(next, static_cast<uint32_t>(code_.Position() - after));
    code_.MarkJumpTarget();
  }
  if (lex_.Token() == tkElse) {
    knownReals_.clear();
    lex_.NextToken();
    Statement();
    if (Failed()) return;
    if (!Expect(tkSemicolon, 4)) return;
  }
  if (!Expect(tkEnd, 31)) return;
  knownReals_.clear();
  for (auto id : ends) code_.PatchJumpHere(id);
  B({0x5B});  // POP EBX
}

void Compiler::ExitStatement() {
  if (!current_) return Error(21);
  lex_.NextToken();
  EmitRoutineExit();
}

// ASM ... END: the block sees the script's variables, constants and own
// routines by name for the time it is assembled.
bool Compiler::AsmStatement() {
  MayWriteAnything();
  if (heldVar_) heldMisused_ = true;
  lex_.NextToken();
  auto& vars = symbols_.Vars();
  auto& funcs = symbols_.Funcs();
  size_t varMark = vars.size(), funcMark = funcs.size();
  // A used unit's integer constants are seen by their values: the ones the
  // block names are named by the unit.
  std::vector<std::pair<size_t, Var*>> importedConstants;
  auto mirror = [&](Var& v, bool local) {
    TVar t;
    t.name = v.name;
    t.hash = NameHash(v.name);
    t.local = local;
    t.objectField = v.storage == Storage::Object;
    if (v.isConst) {
      if (v.constType != stIntConst) return;
      t.typeCode = stIntConst;
      t.valueText = std::to_string(v.constValue);
      if (!v.unit.empty()) importedConstants.push_back({vars.size(), &v});
    } else {
      t.typeCode = v.type;
      t.address = v.offset;
      t.size = v.size;
    }
    vars.push_back(t);
  };
  for (auto& v : globals_)
    if (!v.outside || v.isConst) mirror(v, false);
  for (auto& v : locals_) mirror(v, v.storage != Storage::Global);
  for (auto& r : routines_) {
    TFunc f;
    f.name = r.name;
    f.hash = NameHash(r.name);
    f.kind = r.function ? kKindFunction : kKindProcedure;
    funcs.push_back(f);
  }
  bool ok = CompileAsmStatement(lex_, symbols_, code_);
  for (auto& [mirrored, v] : importedConstants)
    if (vars[mirrored].referenced) Relied(*v);
  vars.resize(varMark);
  funcs.resize(funcMark);
  return ok;
}

void Compiler::InlineStatement() {
  MayWriteAnything();
  if (heldVar_) heldMisused_ = true;
  lex_.NextToken();
  if (!Expect(tkLeftParen, 24)) return;
  for (;;) {
    bool ok;
    int32_t b = ReadIntegerConstant(ok);
    if (!ok) return Error(32);
    code_.EmitByte(static_cast<uint8_t>(b));
    if (lex_.Token() != tkComma) break;
    lex_.NextToken();
  }
  Expect(tkRightParen, 5);
}

}  // namespace script_compile
