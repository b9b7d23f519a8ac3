// Index checks that a FOR loop makes needless. The compiler reads the body
// once, so every check that the loop's bounds already keep inside its array
// is noted as it is emitted; when the body ends and nothing in it may have
// changed the loop's variable, those checks become no-operations of the same
// length, so that no jump, fix-up or offset moves.
//
// "May have changed" is judged without looking far: any call (a routine or
// built-in may write a global, or a variable handed to it), ASM and INLINE,
// and any store that is not into a plain variable of the unit or routine
// (a VAR parameter may be the loop's variable, "^" may point at it) count.

#include <algorithm>

#include "compiler/parser/compilerclass.h"

namespace script_compile {

// Only the body's own code can change a routine's local, or a global of a
// program whose data no other process maps. A unit's globals may be the
// shared area's, and other units reach the ones it exports.
bool Compiler::LoopVarStaysPut(const Var& v) const {
  if (v.isConst || v.cast || v.outside || v.exported || v.object || !v.unit.empty()) return false;
  if (v.storage == Storage::Local) return true;
  return v.storage == Storage::Global && !unitFlag_ && !sharedGlobals_;
}

void Compiler::OpenForScope(const Var& v, bool bounded, int32_t start, int32_t limit) {
  ForScope s;
  s.var = &v;
  s.name = v.name;
  s.storage = v.storage;
  s.offset = v.offset;
  // A Byte or Word is stored cut to its width: a bound beyond it is no bound.
  const bool narrow = v.type == stByte || v.type == stWord;
  const int64_t typeLow = narrow ? 0 : INT32_MIN;
  const int64_t typeHigh = v.type == stByte ? 255 : v.type == stWord ? 65535 : INT32_MAX;
  s.first = std::min(start, limit);
  s.last = std::max(start, limit);
  s.bounded = bounded && LoopVarStaysPut(v) && s.first >= typeLow && s.last <= typeHigh;
  forScopes_.push_back(std::move(s));
}

void Compiler::CloseForScope() {
  if (forScopes_.empty()) return;
  ForScope s = std::move(forScopes_.back());
  forScopes_.pop_back();
  if (s.written || Failed()) return;
  const std::vector<uint8_t>& code = code_.Code();
  for (const auto& [mark, length] : s.checks) {
    const size_t at = code_.MarkPosition(mark);
    // Only the check's own bytes: CMP reg,span; JBE +2; UD2.
    if (at + length > code.size() || length < 7 || (code[at] != 0x83 && code[at] != 0x81) ||
        code[at + length - 4] != 0x76 || code[at + length - 3] != 0x02 || code[at + length - 2] != 0x0F ||
        code[at + length - 1] != 0x0B)
      continue;
    code_.FillWithNops(at, length);
  }
}

// Loops over a variable of that name, whoever it is: the safe side.
void Compiler::MayWrite(const Var& v) {
  for (ForScope& s : forScopes_)
    if (s.name == v.name) s.written = true;
}

// A store whose target is v, written as the tokens up to ":=".
void Compiler::NoteTargetWrite(const Var& v, const std::vector<LexToken>& target) {
  MayWrite(v);
  // Checked indexes keep a store into a plain variable inside it.
  bool confined = !v.cast && !v.outside && v.type != stUntyped &&
                  (v.storage == Storage::Local || v.storage == Storage::Global) && target.size() < 16;
  for (const LexToken& t : target)
    if (t.code == tkCaret) confined = false;
  if (!confined) MayWriteAnything();
}

// An element's index read from index, plus adjust, was just checked at mark.
void Compiler::NoteIndexCheck(const Var& array, const Var* index, int32_t adjust, CodeBuffer::MarkId mark) {
  if (!index || array.cast || array.storage == Storage::VarParam || array.type != stArray) return;
  for (auto s = forScopes_.rbegin(); s != forScopes_.rend(); ++s) {
    if (s->var != index || s->name != index->name || s->storage != index->storage || s->offset != index->offset)
      continue;
    // The innermost loop over the index decides its values.
    if (s->bounded && s->first + adjust >= array.low && s->last + adjust <= array.high)
      s->checks.push_back({mark, code_.Position() - code_.MarkPosition(mark)});
    return;
  }
}

// "V := c TO" or "V := c DOWNTO", c an integer constant: c, read ahead.
bool Compiler::PeekConstantStart(int32_t& start) {
  const std::string qualifier = *lex_.UnitQualifierSlot();
  const std::string name = qualifiedName_, unit = qualifiedUnit_;
  lex_.SaveToken();
  bool ok = false;
  lex_.NextToken();
  if (lex_.Token() == tkAssign) {
    lex_.NextToken();
    start = ReadIntegerConstant(ok);
    ok = ok && (lex_.Token() == tkTo || lex_.Token() == tkDownto);
  }
  lex_.RestoreToken();
  *lex_.UnitQualifierSlot() = qualifier;
  qualifiedName_ = name;
  qualifiedUnit_ = unit;
  return ok;
}

}  // namespace script_compile
