// Statements.

#include "compiler/compiler_class.h"
#include "compiler/asmblock.h"

namespace script_compile {

// Block and RepeatStatement use this to decide whether another statement follows. END, UNTIL and
// every other token not listed here stop their loops, so a token that cannot start a statement
// reaches the closing Expect and is reported there.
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
  // Each statement starts its temporaries afresh: at the current routine's local cursor inside a
  // routine, at 0 at the top level.
  tempCursor_ = current_ ? localCursor_ : 0;
  switch (lex_.Token()) {
    case tkBegin: Block(); return;
    case tkIf: IfStatement(); return;
    case tkWhile: WhileStatement(); return;
    case tkRepeat: RepeatStatement(); return;
    case tkFor: ForStatement(); return;
    case tkCase: CaseStatement(); return;
    case tkExit: ExitStatement(); return;
    case tkInline: InlineStatement(); return;
    case tkAsm: AsmStatement(); return;
    case tkBoolean: case tkIntegerType: case tkRealType: case tkByte: case tkChar: case tkStringType:
    case tkWord: case tkTColor: case tkSingle: case tkDouble:
      // A type name can start a statement only as the target of a cast assignment.
      if (AtCast()) return Assignment();
      return Error(60);
    case tkIdentifier: {
      if (SpecialStatement()) return;
      std::string name = Upper();
      // A name that is no variable, or is a constant, is tried as a routine call first. A writable
      // variable shadows a routine of the same name.
      if (!FindVar(name) || (FindVar(name)->isConst)) {
        if (Routine* r = FindRoutine(name)) {
          lex_.NextToken();
          Kind k = Call(*r);
          // A Real result is left on the x87 stack. Popping it keeps the FPU stack balanced when
          // the call is used as a statement.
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

// The first store into an untyped parameter gives it the value's type for
// good: an array of it from index 0 when "[" follows, an Integer when a
// Boolean goes to one of its bits.
void Compiler::TypeUntypedTarget(Var& v, uint8_t valueType) {
  uint8_t t = valueType;
  if (t == stRealConst) t = stReal;
  else if (t == stIntConst) t = stInteger;
  else if (t == stStringConst) t = stString;
  // Peeks one token past the name and restores the position, so the caller's token is unchanged.
  lex_.SaveToken();
  lex_.NextToken();
  uint8_t next = lex_.Token();
  lex_.RestoreToken();
  if (next == tkLeftBracket) {
    v.type = stArray;
    v.elementType = t;
    v.low = 0;
    // The untyped array gets no real upper bound: its bounds are simply 0 to 1000000.
    v.high = 1000000;
    v.elementSize = SizeOfType(t);
  } else if (next == tkDot && t == stBoolean) {
    v.type = stInteger;
  } else {
    v.type = t;
  }
}

// The right side is compiled first. The target is read only after it: the lexer marks the
// statement start, skips ahead to ":=", compiles the value, swaps back to compile the target's
// address, then returns to where the value ended.
void Compiler::Assignment() {
  std::string name = Upper();
  Var cast;
  bool isCast = AtCast();
  Var* v = isCast ? &cast : FindVar(name);
  if (!v || (v->isConst && !isCast)) return ErrorText(lex_.TokenText() + CompilerErrorText(38));
  lex_.SaveStatementStart();
  while (lex_.Token() != tkAssign && lex_.Token() != tkSemicolon && lex_.Token() != tkEndOfText &&
         lex_.Token() != tkEnd)
    lex_.NextToken();
  // A statement with no ":=" before ";", END or end of text is not an assignment.
  if (lex_.Token() != tkAssign) return Error(25);
  lex_.NextToken();
  uint8_t valueType;
  Kind k = Expression(&valueType);
  if (Failed()) return;
  assignedKind_ = k;
  lex_.SwapToStatementStart();
  if (isCast && !ReadCast(cast)) return;
  if (!isCast && v->type == stUntyped) TypeUntypedTarget(*v, valueType);
  // The target: its address in ESI while the value waits.
  uint8_t targetType;
  bool stringChar = false;
  bool indexed = v->type == stArray || v->type == stRecord;
  if (indexed) {
    // Working out an array or record index may overwrite the waiting value, so EAX (Int/Bool) or
    // EDX (Str) is pushed around the designator.
    if (k == Kind::Int || k == Kind::Bool) B({0x50});
    else if (k == Kind::Str) B({0x52});
  }
  storeTarget_ = true;
  Designator(*v, targetType, stringChar);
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
  // Integer and Real targets take either numeric kind; every other target needs exactly its own
  // kind. The lines below override this for Boolean-like targets, string characters and Char.
  bool fits = (tk == Kind::Int || tk == Kind::Real) ? (k == Kind::Int || k == Kind::Real) : tk == k;
  if (targetType == stIntBool || targetType == 100) fits = k == Kind::Bool;
  if (stringChar) fits = k == Kind::Str;
  if (targetType == stChar) fits = k == Kind::Str || k == Kind::Int;
  if (!fits) return Error(57);
  // The target must run right up to ":=". For example "a b := 1" stops at b and fails here.
  if (lex_.Token() != tkAssign) return Error(25);
  lex_.ReturnFromStatementStart();
  if (stringChar) return;  // stored by the designator
  Store(targetType, k);
}

void Compiler::IfStatement() {
  lex_.NextToken();
  // If the expression already failed, no second error is raised; only a successful non-Boolean
  // expression reports error 30.
  if (Expression() != Kind::Bool) return Failed() ? void() : Error(30);
  auto toElse = JumpUnlessTrue();
  if (!Expect(tkThen, 27)) return;
  Statement();
  if (Failed()) return;
  if (lex_.Token() == tkElse) {
    // The THEN branch jumps over the ELSE branch. The false jump is patched to land just after
    // that jump.
    auto toEnd = code_.EmitJumpForward();
    code_.PatchJumpHere(toElse);
    lex_.NextToken();
    Statement();
    code_.PatchJumpHere(toEnd);
  } else {
    code_.PatchJumpHere(toElse);
  }
}

void Compiler::WhileStatement() {
  lex_.NextToken();
  // The loop top is set before the condition, so the condition is evaluated again on every pass.
  size_t top = code_.Position();
  if (Expression() != Kind::Bool) return Failed() ? void() : Error(30);
  auto out = JumpUnlessTrue();
  if (!Expect(tkDo, 28)) return;
  Statement();
  JumpBackTo(top);
  code_.PatchJumpHere(out);
}

void Compiler::RepeatStatement() {
  lex_.NextToken();
  size_t top = code_.Position();
  while (!Failed() && StartsStatement(lex_.Token())) {
    Statement();
    if (Failed()) return;
    if (!Expect(tkSemicolon, 4)) return;
  }
  if (!Expect(tkUntil, 29)) return;
  // UNTIL's expression is a fresh statement for temporaries too.
  tempCursor_ = current_ ? localCursor_ : 0;
  if (Expression() != Kind::Bool) return Failed() ? void() : Error(30);
  // CMP AL,1; JE +5: a true condition jumps over the 5 bytes that follow, the backward jump, so
  // the body repeats until the condition holds.
  B({0x3C, 0x01, 0x74, 0x05});
  JumpBackTo(top);
}

void Compiler::ForStatement() {
  lex_.NextToken();
  if (lex_.Token() != tkIdentifier) return Error(6);
  Var* v = FindVar(Upper());
  if (!v || v->isConst) return ErrorText(lex_.TokenText() + CompilerErrorText(38));
  uint8_t vt = v->type;
  if (vt != stInteger && vt != stByte && vt != stWord && vt != stColor) return Error(58);
  // Assignment compiles the start value and leaves the token at TO or DOWNTO.
  Assignment();
  if (Failed()) return;
  if (assignedKind_ != Kind::Int) return Error(58);
  bool down;
  if (lex_.Token() == tkTo) down = false;
  else if (lex_.Token() == tkDownto) down = true;
  else return Error(59);
  lex_.NextToken();
  if (Expression() != Kind::Int) return Failed() ? void() : Error(58);
  B({0x89, 0xC2});  // MOV EDX,EAX: the limit, evaluated once
  if (!Expect(tkDo, 28)) return;
  // Loads of v at its width, widened, so Byte and Word loops compare as values.
  auto addressOfV = [&]() { EmitVarAddress(*v); };
  // ESI holds v's address at the loop top; it is loaded again after the body, since the body may
  // change ESI.
  addressOfV();
  size_t top = code_.Position();
  // A Byte or Word is compared as its value, widened.
  if (vt == stByte) B({0x0F, 0xB6, 0x0E, 0x39, 0xCA});       // MOVZX ECX,byte [ESI]; CMP EDX,ECX
  else if (vt == stWord) B({0x0F, 0xB7, 0x0E, 0x39, 0xCA});  // MOVZX ECX,word [ESI]; CMP EDX,ECX
  else B({0x3B, 0x16});                                      // CMP EDX,[ESI]
  // CMP computes limit minus v. Counting up, the body runs while limit >= v; counting down, while
  // limit <= v. For "for i := 1 to 3", EDX=3, so v=1 through 3 run and v=4 leaves through the
  // forward jump.
  B({uint8_t(down ? 0x7E : 0x7D), 0x05});  // JLE/JGE +5
  auto out = code_.EmitJumpForward();
  // The limit is pushed because the body may overwrite EDX.
  B({0x52});  // PUSH EDX
  Statement();
  if (Failed()) return;
  B({0x5A});  // POP EDX
  addressOfV();
  // At the type's last value the loop has run through the limit: a step
  // would wrap around, so it ends there and leaves the limit.
  int32_t bound = down ? (vt == stByte || vt == stWord ? 0 : INT32_MIN)
                       : (vt == stByte ? 255 : vt == stWord ? 65535 : INT32_MAX);
  if (vt == stByte) {
    B({0x80, 0x3E, uint8_t(bound)});  // CMP byte [ESI],bound
  } else if (vt == stWord) {
    B({0x66, 0x81, 0x3E});  // CMP word [ESI],bound
    code_.EmitWord(static_cast<uint16_t>(bound));
  } else {
    B({0x81, 0x3E});  // CMP dword [ESI],bound
    D(bound);
  }
  B({0x0F, 0x84});  // JE out
  CodeBuffer::PatchId atBound = code_.EmitPatchDword();
  size_t jeAt = code_.Position();
  // INC or DEC of v in memory at its own width; the 0x66 prefix makes it a word operation.
  if (vt == stByte) B({0xFE, uint8_t(down ? 0x0E : 0x06)});
  else if (vt == stWord) B({0x66, 0xFF, uint8_t(down ? 0x0E : 0x06)});
  else B({0xFF, uint8_t(down ? 0x0E : 0x06)});
  JumpBackTo(top);
  code_.PatchJumpHere(out);
  // The JE offset counts from the end of its rel32 field to the loop exit, the same place the out
  // jump lands.
  code_.Patch(atBound, static_cast<uint32_t>(code_.Position() - jeAt));
}

void Compiler::CaseStatement() {
  lex_.NextToken();
  if (Expression() != Kind::Int) return Failed() ? void() : Error(58);
  if (!Expect(tkOf, 18)) return;
  // The selector stays on the stack for the whole CASE. Each label reads it with POP/PUSH, and the
  // final POP EBX discards it.
  B({0x50});  // PUSH EAX: the selector
  std::vector<CodeBuffer::PatchId> ends;
  while (!Failed() && lex_.Token() != tkElse && lex_.Token() != tkEnd) {
    if (lex_.Token() == tkEndOfText) return Error(31);
    if (Expression() != Kind::Int) return Failed() ? void() : Error(58);
    // Only one integer value per label. A mismatch jumps to the next label's test; a match runs
    // its statement and jumps to the end.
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
  }
  if (lex_.Token() == tkElse) {
    lex_.NextToken();
    Statement();
    if (Failed()) return;
    // Like each label's statement, the ELSE statement must end with ";".
    if (!Expect(tkSemicolon, 4)) return;
  }
  if (!Expect(tkEnd, 31)) return;
  // All branch exits land before the POP, so the selector is removed on every path, including no
  // match and no ELSE.
  for (auto id : ends) code_.PatchJumpHere(id);
  B({0x5B});  // POP EBX
}

void Compiler::ExitStatement() {
  // EXIT is only valid inside a routine; at top level it is error 21.
  if (!current_) return Error(21);
  lex_.NextToken();
  EmitRoutineExit();
}

// ASM ... END: the block sees the script's variables, constants and own
// routines by name for the time it is assembled.
bool Compiler::AsmStatement() {
  lex_.NextToken();
  auto& vars = symbols_.Vars();
  auto& funcs = symbols_.Funcs();
  size_t varMark = vars.size(), funcMark = funcs.size();
  // Copies a script symbol into the assembler's tables. A constant is copied only if it is an
  // integer constant, as its decimal text.
  auto mirror = [&](const Var& v, bool local) {
    TVar t;
    t.name = v.name;
    t.hash = NameHash(v.name);
    t.local = local;
    t.objectField = v.storage == Storage::Object;
    if (v.isConst) {
      if (v.constType != stIntConst) return;
      t.typeCode = stIntConst;
      t.valueText = std::to_string(v.constValue);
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
  // Trimming back to the saved sizes removes the mirrored entries, whether or not the block
  // assembled.
  vars.resize(varMark);
  funcs.resize(funcMark);
  return ok;
}

void Compiler::InlineStatement() {
  lex_.NextToken();
  if (!Expect(tkLeftParen, 24)) return;
  for (;;) {
    bool ok;
    int32_t b = ReadIntegerConstant(ok);
    if (!ok) return Error(32);
    // Only the low byte of each constant is emitted; for example 300 (0x12C) emits 0x2C.
    code_.EmitByte(static_cast<uint8_t>(b));
    if (lex_.Token() != tkComma) break;
    lex_.NextToken();
  }
  Expect(tkRightParen, 5);
}

}  // namespace script_compile
