// Typecasts, equivalences and object instances.

#include "compiler/parser/compilerclass.h"

namespace script_compile {

// A type name followed by "(" starts a typecast.
bool Compiler::AtCast() {
  uint8_t t;
  bool typeName = SimpleTypeToken(lex_.Token(), t) ||
                  (lex_.Token() == tkIdentifier && FindRec(Upper()) && !FindVar(Upper()));
  if (!typeName) return false;
  lex_.SaveToken();
  lex_.NextToken();
  bool paren = lex_.Token() == tkLeftParen;
  lex_.RestoreToken();
  return paren;
}

// Reads "TYPE (" and leaves the parser on the variable's name; out is a
// copy of the variable that reads its storage as that type.
bool Compiler::ReadCast(Var& out) {
  uint8_t t = stNone;
  std::string rec;
  if (!SimpleTypeToken(lex_.Token(), t)) {
    t = stRecord;
    rec = Upper();
  }
  if (t == stIntBool || t == stOpenParams) return Error(60), false;
  lex_.NextToken();
  if (!Expect(tkLeftParen, 24)) return false;
  if (lex_.Token() != tkIdentifier) return ErrorText(lex_.TokenText() + CompilerErrorText(38)), false;
  Var* v = FindVar(Upper());
  if (!v || v->isConst) return ErrorText(lex_.TokenText() + CompilerErrorText(38)), false;
  out = *v;
  out.cast = true;
  if (out.type == stArray) {
    out.elementType = t;
    out.recName = rec;
  } else {
    out.type = t;
    out.recName = rec;
    out.size = ElementSize(t, rec);
  }
  return true;
}

// The ")" of a cast, then the fields of a record cast.
bool Compiler::EndCast(uint8_t& type, const Var& cast) {
  if (!Expect(tkRightParen, 5)) return false;
  if (type == stRecord) FieldChain(type, cast.type == stArray ? cast.recName : cast.recName);
  return !Failed();
}

Compiler::Equivalence* Compiler::FindEquivalence(const std::string& upper) {
  const NameIndex::Positions& at = equivalenceIndex_.Of(upper);
  return at.empty() ? nullptr : Relied(equivalences_[at.back()]);
}

// EQUIVALENT name = READEQU routine; WRITEEQU routine;
void Compiler::EquivalenceDeclaration() {
  lex_.NextToken();
  if (lex_.Token() != tkIdentifier) return ErrorText(lex_.TokenText() + CompilerErrorText(8));
  Equivalence e;
  e.name = Upper();
  if (Var* v = FindVar(e.name); v && !v->isConst) return ErrorText(lex_.TokenText() + CompilerErrorText(49));
  lex_.NextToken();
  if (!Expect(tkEqual, 7)) return;
  if (lex_.Token() != tkReadEqu && lex_.Token() != tkWriteEqu) return Error(50);
  while (!Failed() && (lex_.Token() == tkReadEqu || lex_.Token() == tkWriteEqu)) {
    bool read = lex_.Token() == tkReadEqu;
    lex_.NextToken();
    std::string routine = Upper();
    if (lex_.Token() != tkIdentifier || !FindRoutine(routine))
      return ErrorText(CompilerErrorText(51) + lex_.TokenText() + CompilerErrorText(52));
    lex_.NextToken();
    (read ? e.read : e.write) = routine;
    if (!Expect(tkSemicolon, 4)) return;
  }
  AddEquivalence(e);
  out_.unit.equivalences.push_back({e.name, e.read, e.write, uint8_t(interface_ ? 1 : 0)});
}

// The instance a call runs on, the current token being its name. An element
// of an array of instances has its block read before the arguments and kept
// in a frame temporary until the call loads it into EBX.
const Var* Compiler::InstanceOf(Var& v, Var& element) {
  if (v.type == stObject) {
    lex_.NextToken();
    return &v;
  }
  uint8_t type;
  bool stringChar;
  Designator(v, type, stringChar);
  if (Failed()) return nullptr;
  if (type != stObject) return Error(0), nullptr;  // the whole array: no instance
  element.name = v.name;
  element.storage = Storage::Local;
  element.offset = Temp(4);
  B({0x8B, 0x36});                          // MOV ESI,[ESI]
  EbpOp({0x89}, 0xB5, element.offset);  // MOV [EBP+t],ESI
  return &element;
}

// Statements that start with a name that is no plain variable: an
// equivalence assigned, or an object routine called through its instance.
bool Compiler::SpecialStatement() {
  std::string name = Upper();
  Var* v = FindVar(name);
  if (v && (v->type == stObject || IsInstanceArray(*v))) {
    Routine* r = FindRoutine(v->recName);
    if (!r) return ErrorText(CompilerErrorText(46) + v->recName + CompilerErrorText(47)), true;
    Var element;
    const Var* instance = InstanceOf(*v, element);
    if (!instance) return true;
    Kind k = Call(*r, instance);
    if (k == Kind::Real) B({0xDD, 0xD8});  // FSTP ST(0)
    return true;
  }
  if (v) return false;
  if (Equivalence* e = FindEquivalence(name)) {
    if (e->write.empty()) return ErrorText(CompilerErrorText(51) + name + CompilerErrorText(52)), true;
    Routine* r = FindRoutine(e->write);
    if (!r) return ErrorText(CompilerErrorText(46) + e->write + CompilerErrorText(47)), true;
    lex_.NextToken();
    Call(*r, nullptr, true);
    return true;
  }
  if (Routine* r = FindRoutine(name); r && r->object && r->own) {
    // an object routine runs only on an instance's block
    return ErrorText(CompilerErrorText(46) + name + CompilerErrorText(47)), true;
  }
  return false;
}

bool Compiler::SpecialOperand(Kind& k, uint8_t& type) {
  if (AtCast()) {
    Var cast;
    if (!ReadCast(cast)) return true;
    bool sc;
    Designator(cast, type, sc);
    if (Failed() || !EndCast(type, cast)) return true;
    if (type == stArray) return Error(0), true;
    if (type == stRecord) return Error(40), true;
    k = Load(type);
    operandIsCall_ = false;
    return true;
  }
  if (lex_.Token() != tkIdentifier) return false;
  std::string name = Upper();
  Var* v = FindVar(name);
  if (v && (v->type == stObject || IsInstanceArray(*v))) {
    Routine* r = FindRoutine(v->recName);
    if (!r) return ErrorText(CompilerErrorText(46) + v->recName + CompilerErrorText(47)), true;
    if (!r->function) return Error(66), true;
    Var element;
    const Var* instance = InstanceOf(*v, element);
    if (!instance) return true;
    k = Call(*r, instance);
    type = r->result;
    operandIsCall_ = true;
    return true;
  }
  if (v) return false;
  if (Equivalence* e = FindEquivalence(name)) {
    Routine* r = e->read.empty() ? nullptr : FindRoutine(e->read);
    if (!r) return ErrorText(CompilerErrorText(51) + name + CompilerErrorText(52)), true;
    if (!r->function) return Error(66), true;
    lex_.NextToken();
    k = Call(*r);
    type = r->result;
    operandIsCall_ = true;
    return true;
  }
  if (Routine* r = FindRoutine(name); r && r->object && r->own)
    return ErrorText(CompilerErrorText(46) + name + CompilerErrorText(47)), true;
  return false;
}

}  // namespace script_compile
