// The writers of a program's tree: the dialect's text and the Free Pascal
// twin's, and the twin's helpers that spell the dialect's rules out.
//
// In the twin a Boolean is a byte: TRUE is 1, a comparison's value is
// ord(...), AND, OR and XOR act on the bytes, NOT flips the low bit, "="
// of Booleans asks whether the low bits agree and "<>" is the bytes' XOR,
// and a condition holds for the byte 1 only. A typecast is a typed pointer
// to the place, a bit is read and written by bitget and bitput. Where a
// statement calls a function that changes globals, its operands are
// computed one by one into temporaries, in the order the dialect computes
// them (left to right, each call's arguments before the call).
#include "tools/difftest/model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace difftest {

// ---- the dialect's text

namespace {

// The steps of a place, each index written by write.
template <class W>
std::string Path(const LValue& lv, std::string s, W&& write) {
  // The place's type is followed along the steps: it starts as the variable's type, a field step
  // looks its field up in the current record and moves to the field's type, and an index step
  // moves to the element type. For example, steps [index i, field 0] on an array of records give
  // "A[i].F".
  Type t = lv.var->type;
  for (const Step& step : lv.steps) {
    if (step.field >= 0) {
      // A step with a field number of 0 or more is a field step; any other step is an index step
      // and carries its index expression.
      const FieldDef& fd = t.rec->fields[static_cast<size_t>(step.field)];
      s += "." + fd.name;
      t = fd.type;
    } else {
      // The dialect passes each index's own text; the twin passes a Render, which may turn an
      // index that changes globals into a temporary.
      s += "[" + write(*step.index) + "]";
      t = t.Element();
    }
  }
  return s;
}

// Two spaces for each level: indent 3 gives 6 spaces.
std::string Pad(int indent) { return std::string(static_cast<size_t>(indent) * 2, ' '); }

// A call with no arguments is written as the bare name, with no parentheses. A VAR parameter takes
// the argument's place and any other parameter takes the value's dialect text; the arguments are
// matched to r.params by position.
std::string DialectArgs(const Routine& r, const std::vector<Arg>& args) {
  if (args.empty()) return "";
  std::string s = "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) s += ", ";
    s += r.params[i]->scope == VarDef::VarParam ? Dialect(args[i].ref) : args[i].value->ours;
  }
  return s + ")";
}

// The bounds come from t.lo and t.hi, and the element is named by its record or by name(elem). For
// example, lo 1, hi 5 and a scalar element give "ARRAY[1..5] OF" followed by that scalar's name.
std::string ArrayText(const Type& t, const char* (*name)(T), const char* array, const char* of) {
  return std::string(array) + "[" + std::to_string(t.lo) + ".." + std::to_string(t.hi) + "] " + of + " " +
         (t.rec ? t.rec->name : std::string(name(t.elem)));
}

// A record is named by its record, a scalar by its type name, and an array by its alias when it
// has one; only an unnamed array is written out in full.
std::string DialectType(const Type& t) {
  if (t.shape == Type::Record) return t.rec->name;
  if (t.shape == Type::Scalar) return DialectName(t.elem);
  if (!t.alias.empty()) return t.alias;
  return ArrayText(t, DialectName, "ARRAY", "OF");
}

// An object routine is headed SOBJECT. A function with procedureKeyword set is headed PROCEDURE
// but still gets its result type below. An untyped parameter gets no type, and STDCALL follows the
// heading's own semicolon.
std::string DialectHeading(const Routine& r) {
  std::string s = r.object ? "SOBJECT " : r.function && !r.procedureKeyword ? "FUNCTION " : "PROCEDURE ";
  s += r.name;
  // The open-list function always has this fixed heading, whatever its params hold.
  if (r.openList) return s + "(X : INTEGER; L : OPENPARAMS) : INTEGER;";
  if (!r.params.empty()) {
    s += "(";
    for (size_t i = 0; i < r.params.size(); ++i) {
      const VarDef* p = r.params[i];
      s += std::string(i ? "; " : "") + (p->scope == VarDef::VarParam ? "VAR " : "") + p->name +
           (p->untyped ? "" : " : " + DialectType(p->type));
    }
    s += ")";
  }
  if (r.function) s += std::string(" : ") + DialectName(r.result);
  return s + ";" + (r.stdcall ? " STDCALL;" : "");
}

// The open-list function's body: the list's address and highest index from
// ADDR(L), then each item's value (or address) and kind byte.
const char* const kOpenListBody =
    "VAR\n  P, Q, N, I, K, V : INTEGER;\n  R : REAL;\n"
    "BEGIN\n"
    "  P := ADDR(L); Q := P^; P := P + 4; N := P^; RESULT := X + (N * 1000);\n"
    "  FOR I := 0 TO N DO BEGIN\n"
    "    P := Q + (I * 8); V := P^; P := P + 4; K := BYTE(P^);\n"
    "    RESULT := (RESULT * 7) + K;\n"
    "    IF K = 3 THEN BEGIN R := REAL(V^); RESULT := RESULT + TRUNC(R * 8); END\n"
    "    ELSE IF K = 4 THEN RESULT := RESULT + (BYTE(V^) * 3)\n"
    "    ELSE RESULT := RESULT + V;\n"
    "  END;\n"
    "END;\n";

// The open-list function gets its fixed body. Any other routine gets a VAR section that is opened
// only at the first declaration, then its statements each followed by ";", then the declarations
// of its instances after END.
std::string DialectRoutine(const ProgramTree& tree, const Routine& r) {
  std::string s = DialectHeading(r) + "\n";
  if (r.openList) return s + kOpenListBody;
  bool var = false;
  // Locals come first, then an object routine's own variables.
  for (const std::vector<const VarDef*>* list : {&r.locals, &r.objectVars})
    for (const VarDef* v : *list) {
      // The Result variable is the dialect's implicit RESULT and is not declared.
      if (v->scope == VarDef::Result) continue;
      s += (var ? "  " : "VAR\n  ") + v->name + " : " + DialectType(v->type) + ";\n";
      var = true;
    }
  s += "BEGIN\n";
  for (const StmtP& b : r.body) s += DialectStatement(*b, 1) + ";\n";
  s += "END;\n";
  // An object routine's instances follow it.
  for (const VarDef* v : tree.instances)
    if (v->object == &r) s += "VAR " + v->name + " : " + r.name + ";\n";
  return s;
}

}  // namespace

// A qualified place is prefixed with the unit's name. A typecast wraps the whole path, as in
// TYPE(path), and a bit adds ".N" after it; the typecast is tested first.
std::string Dialect(const LValue& lv) {
  const std::string path =
      Path(lv, (lv.qualified ? std::string(kUnitName) + "." : "") + lv.var->name, [](const Expr& e) { return e.ours; });
  if (lv.casted) return std::string(DialectName(lv.cast)) + "(" + path + ")";
  if (lv.bit >= 0) return path + "." + std::to_string(lv.bit);
  return path;
}

// Returns the statement without its closing ";", so callers add the separators themselves. Nested
// statements are indented one level deeper.
std::string DialectStatement(const Stmt& s, int indent) {
  const std::string pad = Pad(indent);
  switch (s.op) {
    case Stmt::Assign: return pad + Dialect(s.target) + " := " + s.value->ours;
    // Stores one character of the target: target[index] := value.
    case Stmt::SetChar: return pad + Dialect(s.target) + "[" + s.index->ours + "] := " + s.value->ours;
    case Stmt::CallProc: {
      if (s.equiv) {  // EQ(a, b) := v stores through the write routine, v its last argument
        std::string t = pad + s.equiv->name;
        // Every argument but the last goes in the parentheses. For example, args (a, b, v) give
        // "EQ(a, b) := v", and a lone argument v gives "EQ := v".
        for (size_t i = 0; i + 1 < s.args.size(); ++i) t += (i ? ", " : "(") + s.args[i].value->ours;
        if (s.args.size() > 1) t += ")";
        return t + " := " + s.args.back().value->ours;
      }
      // A call through an object instance is written with the instance's name in place of the
      // routine's name.
      const std::string name = s.instance ? s.instance->name : (s.qualified ? std::string(kUnitName) + "." : "") + s.fn->name;
      return pad + name + DialectArgs(*s.fn, s.args);
    }
    case Stmt::Builtin: {
      std::string t = pad + DialectName(s.bi) + "(";
      for (size_t i = 0; i < s.args.size(); ++i)
        t += (i ? ", " : "") + (s.args[i].value ? s.args[i].value->ours : Dialect(s.args[i].ref));
      return t + ")";
    }
    case Stmt::If: {
      // An ELSE belongs to the nearest IF: a THEN part that could end with
      // an IF of its own is closed first.
      const Stmt& then = *s.body[0];
      // Only If, While and For can end with an IF that would take the ELSE. REPEAT ends with UNTIL
      // and a block ends with END, so neither of those can. Without an ELSE, no wrapping is
      // needed.
      const bool open = !s.other.empty() && (then.op == Stmt::If || then.op == Stmt::While || then.op == Stmt::For);
      std::string t = pad + "IF " + s.cond->ours + " THEN\n";
      t += open ? pad + "BEGIN\n" + DialectStatement(then, indent + 1) + ";\n" + pad + "END"
                : DialectStatement(then, indent + 1);
      // Only the first statement of each branch is written: the THEN part is body[0] and the ELSE
      // part is other[0].
      if (!s.other.empty()) t += "\n" + pad + "ELSE\n" + DialectStatement(*s.other[0], indent + 1);
      return t;
    }
    case Stmt::While: return pad + "WHILE " + s.cond->ours + " DO\n" + DialectStatement(*s.body[0], indent + 1);
    case Stmt::Repeat: {
      std::string t = pad + "REPEAT\n";
      for (const StmtP& b : s.body) t += DialectStatement(*b, indent + 1) + ";\n";
      return t + pad + "UNTIL " + s.cond->ours;
    }
    // The control variable is the target, the start is value and the limit is held in cond. The
    // body is a single statement.
    case Stmt::For:
      return pad + "FOR " + Dialect(s.target) + " := " + s.value->ours + (s.down ? " DOWNTO " : " TO ") +
             s.cond->ours + " DO\n" + DialectStatement(*s.body[0], indent + 1);
    // labels[k] selects body[k]. The ELSE part, when there is one, is other[0].
    case Stmt::Case: {
      std::string t = pad + "CASE " + s.value->ours + " OF\n";
      for (size_t k = 0; k < s.labels.size(); ++k)
        t += Pad(indent + 1) + s.labels[k]->ours + ":\n" + DialectStatement(*s.body[k], indent + 2) + ";\n";
      if (!s.other.empty()) t += Pad(indent + 1) + "ELSE\n" + DialectStatement(*s.other[0], indent + 2) + ";\n";
      return t + pad + "END";
    }
    case Stmt::Block: {
      std::string t = pad + "BEGIN\n";
      for (const StmtP& b : s.body) t += DialectStatement(*b, indent + 1) + ";\n";
      return t + pad + "END";
    }
    case Stmt::Exit: return pad + "EXIT";
  }
  // Reached only for an op that the switch does not list, and then gives just the padding.
  return pad;
}

// The parts come in this order: TYPE (records, then array aliases), CONST, VAR, the headings of
// forward routines, then the routines, with each equivalence placed just before the routine whose
// index it names. Everything that belongs to the unit is left out here.
std::string DialectProgram(const ProgramTree& tree) {
  std::string s;
  if (!tree.records.empty() || !tree.arrayTypes.empty()) {
    s += "TYPE\n";
    for (const RecordDef& r : tree.records) {
      s += "  " + r.name + " = RECORD";
      for (const FieldDef& f : r.fields) s += " " + f.name + " : " + DialectType(f.type) + ";";
      s += " END;\n";
    }
    for (const Type& a : tree.arrayTypes) s += "  " + a.alias + " = " + ArrayText(a, DialectName, "ARRAY", "OF") + ";\n";
  }
  if (!tree.namedConsts.empty()) {
    s += "CONST\n";
    // Only names listed in namedConsts are declared. The other entries of intConsts and realConsts
    // are declared only in the twin, by PascalConstants. Integers are written before reals.
    for (const auto& [name, value] : tree.intConsts)
      if (std::find(tree.namedConsts.begin(), tree.namedConsts.end(), name) != tree.namedConsts.end())
        s += "  " + name + " = " + std::to_string(value) + ";\n";
    for (const auto& [name, text] : tree.realConsts)
      if (std::find(tree.namedConsts.begin(), tree.namedConsts.end(), name) != tree.namedConsts.end())
        s += "  " + name + " = " + text + ";\n";
  }
  s += "VAR\n";
  for (const VarDef* v : tree.globals)
    if (!v->inUnit)
      s += "  " + v->name + " : " + DialectType(v->type) + (v->initial ? " = " + v->initial->ours : "") + ";\n";
  // Routines called before their bodies: their headings first.
  std::string headings;
  for (const Routine& r : tree.routines)
    if (r.forward && !r.inUnit) headings += DialectHeading(r) + "\n";
  // The INTERFACE and IMPLEMENTATION words appear only when at least one forward heading was
  // collected.
  if (!headings.empty()) s += "INTERFACE\n" + headings + "IMPLEMENTATION\n";
  size_t k = 0;
  for (const Routine& r : tree.routines) {
    // k counts every routine, including those that live in the unit, so e.at is an index into
    // tree.routines. An equivalence is still written here when the routine at its index lives in
    // the unit.
    for (const Equivalence& e : tree.equivalences)
      if (e.at == k)
        s += "EQUIVALENT " + e.name + " = READEQU " + e.read->name + "; WRITEEQU " + e.write->name + ";\n";
    ++k;
    if (!r.inUnit) s += DialectRoutine(tree, r);
  }
  return s;
}

// The unit's interface: the unit's globals with their initial values, then the headings of the
// unit's routines. Their bodies come from DialectUnitImplementation.
std::string DialectUnitInterface(const ProgramTree& tree) {
  std::string s;
  for (const VarDef* v : tree.globals)
    if (v->inUnit)
      s += "VAR " + v->name + " : " + DialectType(v->type) + (v->initial ? " = " + v->initial->ours : "") + ";\n";
  for (const Routine& r : tree.routines)
    if (r.inUnit) s += DialectHeading(r) + "\n";
  return s;
}

std::string DialectUnitImplementation(const ProgramTree& tree) {
  std::string s;
  for (const Routine& r : tree.routines)
    if (r.inUnit) s += DialectRoutine(tree, r);
  return s;
}

// ---- the twin's text

namespace {

using Render = std::function<std::string(const Expr&)>;

// Each quote is doubled: it's becomes 'it''s'.
std::string PascalString(const std::string& text) {
  std::string s = "'";
  for (char c : text) s += c == '\'' ? std::string("''") : std::string(1, c);
  return s + "'";
}

std::string PascalType(const Type& t) {
  if (t.shape == Type::Record) return t.rec->name;
  if (t.shape == Type::Scalar) return PascalName(t.elem);
  if (!t.alias.empty()) return t.alias;
  return ArrayText(t, PascalName, "array", "of");
}

// The place itself: its variable and steps (a typecast's and a bit's
// underlying place).
std::string PascalPath(const LValue& lv, const Render& r) {
  // Result stands for the implicit result, and an object routine's own variable is a field of the
  // record passed as self. An untyped parameter is cast to its element type's name, since an
  // untyped VAR parameter has no type of its own. A qualified name is prefixed with du.
  const VarDef& v = *lv.var;
  const std::string name = v.scope == VarDef::Result   ? std::string("Result")
                           : v.scope == VarDef::Object ? "self." + v.name
                           : v.untyped                 ? std::string(PascalName(v.type.elem)) + "(" + v.name + ")"
                           : lv.qualified              ? std::string("du.") + v.name
                                                       : v.name;
  return Path(lv, name, r);
}

// A place as a Pascal variable: a typecast is a typed pointer to its bytes.
std::string PascalPlace(const LValue& lv, const Render& r) {
  // A typecast reinterprets the bytes at the place's address rather than converting the value.
  // Byte and Bool share pbyte, Word uses pword, and every other cast uses plongint.
  const std::string p = PascalPath(lv, r);
  if (!lv.casted) return p;
  switch (lv.cast) {
    case T::Byte: case T::Bool: return "pbyte(@" + p + ")^";
    case T::Word: return "pword(@" + p + ")^";
    default: return "plongint(@" + p + ")^";
  }
}

// A value converted as a store into a place of type t converts it.
std::string PascalStoreText(T t, Kind kind, const std::string& v) {
  // A Real stored into an ordinal goes through satI, satB or satW, which clamp at the type's ends
  // and otherwise round: 300.6 into a Byte gives 255. An integer is cut by byte() or word()
  // instead: 300 into a Byte gives 44. A Boolean is stored as its byte.
  const bool real = kind == Kind::Real;
  switch (t) {
    case T::Int: return real ? "satI(" + v + ")" : v;
    case T::Byte: return real ? "satB(" + v + ")" : "byte(" + v + ")";
    case T::Word: return real ? "satW(" + v + ")" : "word(" + v + ")";
    case T::Bool: return "byte(" + v + ")";
    case T::Real: case T::Single: case T::Double: return real ? v : "extended(" + v + ")";
    // Free Pascal writes a String's length before it reads a character of
    // it for the String itself: the value is taken whole first.
    case T::Str: return "ss(" + v + ")";
    // A text stored into a Char gives its first character through firstch, or #0 for ''.
    case T::Char: return kind == Kind::Str ? "firstch(" + v + ")" : v;
    default: return v;
  }
}

// The comparison codes used by the expression tree: '#' is <>, '{' is <= and '>' is >. Any code
// not listed gives >=.
const char* PascalCmp(char how) {
  switch (how) {
    case '=': return "=";
    case '#': return "<>";
    case '<': return "<";
    case '{': return "<=";
    case '>': return ">";
    default: return ">=";
  }
}

// The arguments of a call, each value converted as the parameter takes it;
// an object routine takes its instance's variables first.
std::string PascalArgs(const Routine& fn, const std::vector<Arg>& args, const VarDef* instance, const Render& r) {
  // An object routine's instance record is passed first, as self. Byte and Word parameters take
  // the value cut by byte() or word(), and every other value parameter takes it as a store into
  // its type would.
  std::string s = "(";
  if (instance) s += instance->name + (args.empty() ? "" : ", ");
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) s += ", ";
    const VarDef* p = fn.params[i];
    if (p->scope == VarDef::VarParam) s += PascalPlace(args[i].ref, r);
    else if (p->type.elem == T::Byte) s += "byte(" + r(*args[i].value) + ")";
    else if (p->type.elem == T::Word) s += "word(" + r(*args[i].value) + ")";
    else s += PascalStoreText(p->type.elem, args[i].value->kind, r(*args[i].value));
  }
  return s + ")";
}

// The open-list function's items, as the list holds them: a kind and a
// value (a Real's value, a String's length).
std::string OpenItems(const Expr& e, const Render& r) {
  // Builds three parallel lists that match the twin's open-list heading: kinds, values and reals.
  // A load takes its place's type, a real or text literal its own type, and anything else counts
  // as an integer, so Byte, Int and Char all get kind 0. For example, items 5, 2.5 and 'ab' give
  // [0, 3, 4], [5, 0, length(ss('ab'))], [0, 2.5, 0].
  std::string kinds, values, reals;
  for (const ExprP& item : e.items) {
    T t = T::Int;
    if (item->op == Expr::Load) t = item->lv.Scalar();
    else if (item->op == Expr::RealLit) t = T::Real;
    else if (item->op == Expr::StrLit) t = T::Str;
    // Each item is rendered exactly once and in list order, which InOrder's counting render relies
    // on.
    const std::string v = r(*item);
    std::string kind = "0", value = v, real = "0";
    switch (t) {
      case T::Word: kind = "17"; break;
      case T::Bool: kind = "1"; break;
      case T::Real: case T::Double: kind = "3"; value = "0"; real = v; break;
      // A Single is passed as its 32-bit pattern, not as a converted value.
      case T::Single: kind = "18"; value = "singlebits(" + v + ")"; break;
      case T::Str: kind = "4"; value = "length(ss(" + v + "))"; break;
      default: break;
    }
    kinds += (kinds.empty() ? "" : ", ") + kind;
    values += (values.empty() ? "" : ", ") + value;
    reals += (reals.empty() ? "" : ", ") + real;
  }
  return "[" + kinds + "], [" + values + "], [" + reals + "]";
}

// An expression's twin with its operands written by r, in the order the
// dialect computes them.
std::string PascalWith(const Expr& e, const Render& r) {
  // Every operand goes through r. InOrder calls this twice and pairs up the calls by their count,
  // so each operand must be rendered once and always in the same order.
  auto kid = [&](size_t k) { return r(*e.kids[k]); };
  switch (e.op) {
    case Expr::IntLit: case Expr::RealLit: return e.text;
    case Expr::StrLit: return PascalString(e.text);
    // A Boolean literal is its byte, 1 or 0.
    case Expr::BoolLit: return e.i ? "1" : "0";
    case Expr::Load: {
      // A bit load reads byte n shr 3 of the underlying place at bit n and 7: bit 10 is bit 2 of
      // byte 1.
      if (e.lv.bit >= 0) return "bitget(@" + PascalPath(e.lv, r) + ", " + std::to_string(e.lv.bit) + ")";
      const std::string p = PascalPlace(e.lv, r);
      switch (e.lv.Scalar()) {
        // Narrow ordinals are widened to longint so that the arithmetic around them is 32-bit, and
        // Single and Double are widened to extended.
        case T::Byte: case T::Word: case T::Bool: return "longint(" + p + ")";
        case T::Single: case T::Double: return "extended(" + p + ")";
        default: return p;
      }
    }
    case Expr::ToReal: return "extended(" + kid(0) + ")";
    case Expr::Round: return "longint(round(" + kid(0) + "))";
    case Expr::Arith: {
      // The operands are rendered into named locals first, because C++ leaves the order of the
      // operands of + open, and r must be called left to right.
      const std::string a = kid(0), b = kid(1);
      // The divide helpers give 0 for a zero divisor. sdiv negates in int64 for a divisor of -1
      // and then cuts the result, so sdiv(-2147483648, -1) is -2147483648.
      if (e.how == '/') return std::string(e.kind == Kind::Real ? "rdiv0(" : "sdiv(") + a + ", " + b + ")";
      if (e.kind == Kind::Real) return "(" + a + " " + e.how + " " + b + ")";
      // Integer arithmetic is cut back to 32 bits by longint(...).
      return "longint(" + a + " " + e.how + " " + b + ")";
    }
    case Expr::Bits: case Expr::Logic: {
      const std::string a = kid(0), b = kid(1);
      // '&' becomes and, '|' becomes or, and anything else becomes xor. On Booleans these act on
      // the whole bytes.
      return "(" + a + (e.how == '&' ? " and " : e.how == '|' ? " or " : " xor ") + b + ")";
    }
    case Expr::Helper: {
      const std::string a = kid(0), b = kid(1);
      // '%' is smod, which gives 0 for a divisor of -1. '<' is sshl and anything else is sshr;
      // both shift a dword by the count and 31, so sshr(-1, 28) is 15.
      return std::string(e.how == '%' ? "smod(" : e.how == '<' ? "sshl(" : "sshr(") + a + ", " + b + ")";
    }
    case Expr::NotInt: return "(not " + kid(0) + ")";
    // Flips only the low bit: the byte 2 becomes 3.
    case Expr::NotBool: return "(" + kid(0) + " xor 1)";
    case Expr::Cmp: {
      const std::string a = kid(0), b = kid(1);
      const Kind k = e.kids[0]->kind;
      // Texts and characters are compared as shortstrings, and ord turns the result into 0 or 1.
      if (k == Kind::Str || k == Kind::Char) return "ord(ss(" + a + ") " + PascalCmp(e.how) + " ss(" + b + "))";
      // Asks whether the low bits agree: a=1 and b=3 give xor 2, and 1 gives 0, xor 1 gives 1, so
      // they are equal.
      if (k == Kind::Bool && e.how == '=') return "(((" + a + " xor " + b + ") and 1) xor 1)";
      // The bytes' raw xor: 1 and 3 give 2, which is not the byte 1, so as a condition it does not
      // hold.
      if (k == Kind::Bool && e.how == '#') return "(" + a + " xor " + b + ")";
      return "ord(" + a + " " + PascalCmp(e.how) + " " + b + ")";
    }
    case Expr::Concat: {
      const std::string a = kid(0), b = kid(1);
      return "(ss(" + a + ") + ss(" + b + "))";
    }
    case Expr::CharAt: {
      const std::string p = PascalPlace(e.lv, r);
      return p + "[" + kid(0) + "]";
    }
    case Expr::CharStr: return "ss(" + kid(0) + ")";
    // ordf gives 0 for an empty text.
    case Expr::Ord: return "ordf(" + kid(0) + ")";
    // The value is cut to a byte before chr, so 321 gives chr(65).
    case Expr::Chr: return "ss(chr(byte(" + kid(0) + ")))";
    case Expr::Length: return "longint(length(" + PascalPlace(e.lv, r) + "))";
    case Expr::Abs: return "abs(" + kid(0) + ")";
    case Expr::Sqrt: return "sqrt(" + kid(0) + ")";
    case Expr::Call: {
      const std::string name = (e.qualified ? "du." : "") + e.fn->name;
      if (e.fn->openList) {
        // The first argument is rendered before the list items, keeping the dialect's
        // left-to-right order.
        const std::string x = r(*e.args[0].value);
        return name + "(" + x + ", " + OpenItems(e, r) + ")";
      }
      const std::string call = name + PascalArgs(*e.fn, e.args, e.instance, r);
      // A narrow or single-precision result is widened the same way a load is.
      switch (e.fn->result) {
        case T::Byte: case T::Word: case T::Bool: return "longint(" + call + ")";
        case T::Single: case T::Double: return "extended(" + call + ")";
        default: return call;
      }
    }
    case Expr::Builtin: {
      std::vector<std::string> a;
      // All operands are rendered in order before the switch picks the form.
      for (const ExprP& k : e.kids) a.push_back(r(*k));
      switch (e.bi) {
        case BI::Copy: return "b_copy(" + a[0] + ", " + a[1] + ", " + a[2] + ")";
        case BI::Pos: return "longint(pos(ss(" + a[0] + "), ss(" + a[1] + ")))";
        case BI::IntToStr: return "b_inttostr(" + a[0] + ")";
        case BI::StrToInt: return "b_strtoint(" + a[0] + ")";
        case BI::FloatToStr: return "b_floattostr(" + a[0] + ")";
        case BI::IntToHex: return "b_inttohex(" + a[0] + ", " + a[1] + ")";
        case BI::UpCases: return "b_upcases(" + a[0] + ")";
        case BI::LoCases: return "b_locases(" + a[0] + ")";
        case BI::Trunc: return "longint(trunc(" + a[0] + "))";
        case BI::Int: return "int(" + a[0] + ")";
        case BI::Frac: return "frac(" + a[0] + ")";
        // The bit number is masked to 0..31, and the result is 0 or 1.
        case BI::TestBit: return "((" + a[0] + " shr (" + a[1] + " and 31)) and 1)";
        case BI::Lo: return "(" + a[0] + " and 255)";
        case BI::Hi: return "((" + a[0] + " shr 8) and 255)";
        case BI::LoWord: return "(" + a[0] + " and 65535)";
        // dword makes the shift logical: -1 gives 65535.
        case BI::HiWord: return "longint(dword(" + a[0] + ") shr 16)";
        default: return "?";
      }
    }
  }
  return "?";
}

// ---- operands in the dialect's order, where calls change globals

bool Impure(const Expr& e);
// A place changes globals only through its index expressions.
bool ImpurePlace(const LValue& lv) {
  for (const Step& s : lv.steps)
    if (s.index && Impure(*s.index)) return true;
  return false;
}
// A call counts when it is a function that is neither pure nor an object routine. Otherwise the
// expression counts when any operand, argument (a value or a place), open-list item or the index
// of its own place does.
bool Impure(const Expr& e) {
  if (e.op == Expr::Call && e.fn->function && !e.fn->pure && !e.fn->object) return true;
  for (const ExprP& k : e.kids)
    if (Impure(*k)) return true;
  for (const Arg& a : e.args)
    if (a.value ? Impure(*a.value) : ImpurePlace(a.ref)) return true;
  for (const ExprP& k : e.items)
    if (Impure(*k)) return true;
  return ImpurePlace(e.lv);
}

// A routine's temporaries of the twin, by Pascal type.
struct Temps {
  // Take counts up before it names a temporary, so each kind's names start at 1 (ti1, ti2, …) and
  // are never reused within a routine.
  int ints = 0, reals = 0, strings = 0, chars = 0;
  std::string Take(Kind k) {
    switch (k) {
      case Kind::Real: return "tr" + std::to_string(++reals);
      case Kind::Str: return "ts" + std::to_string(++strings);
      case Kind::Char: return "tc" + std::to_string(++chars);
      default: return "ti" + std::to_string(++ints);
    }
  }
  // One declaration for each name taken. It must be called after all of the routine's statements
  // are written.
  std::string Declarations() const {
    std::string s;
    auto list = [&](const char* p, int n, const char* type) {
      for (int i = 1; i <= n; ++i) s += "  " + std::string(p) + std::to_string(i) + ": " + type + ";\n";
    };
    list("ti", ints, "longint");
    list("tr", reals, "extended");
    list("ts", strings, "shortstring");
    list("tc", chars, "char");
    return s;
  }
};

std::string Ordered(const Expr& e, bool impureAfter, std::string& pre, Temps& temps, const std::string& pad);

// What build writes, its operands in the order it reads them: each is kept
// in a temporary (its statement added to pre) when an operand that calls a
// function changing globals comes after it, or when callsAfter (the
// construct itself calls once they are known).
std::string InOrder(const std::function<std::string(const Render&)>& build, bool callsAfter, std::string& pre,
                    Temps& temps, const std::string& pad) {
  // The first pass records the operands in the order build renders them and throws away the text.
  std::vector<const Expr*> order;
  build([&](const Expr& k) {
    order.push_back(&k);
    return std::string();
  });
  // after[i] marks an operand that must be kept. That is every operand when callsAfter is set, and
  // otherwise each operand with an impure operand after it. For example, for x, f(), y with f
  // impure, the marks are true, false, false.
  std::vector<bool> after(order.size(), callsAfter);
  bool later = false;
  for (size_t i = order.size(); i-- > 0;) {
    after[i] = after[i] || later;
    later = later || Impure(*order[i]);
  }
  size_t n = 0;
  // The second pass renders each operand through Ordered. Continuing the example, x goes to ti1,
  // f() is kept because it is a call, and y stays inline.
  return build([&](const Expr& k) {
    const size_t i = n++;
    // i is paired with the first pass's order by count, so build must call r the same number of
    // times and in the same order on both passes.
    return Ordered(k, i < after.size() && after[i], pre, temps, pad);
  });
}

// e's value after the statements it adds to pre: every operand computed
// before a call that changes globals is kept in a temporary first.
std::string Ordered(const Expr& e, bool impureAfter, std::string& pre, Temps& temps, const std::string& pad) {
  // keep takes a temporary of e's kind, appends its assignment to pre at this pad, and stands for
  // the value by that temporary's name.
  auto keep = [&](const std::string& text, Kind k) {
    const std::string t = temps.Take(k);
    pre += pad + t + " := " + text + ";\n";
    return t;
  };
  // An operand that changes nothing stays inline, unless something impure follows it.
  if (!Impure(e)) return impureAfter ? keep(Pascal(e), e.kind) : Pascal(e);
  const bool calls = e.op == Expr::Call && e.fn->function && !e.fn->pure && !e.fn->object;
  // A call that changes globals has all its own operands kept before it runs, and the call's value
  // is then kept too. This way its changes happen at this point of pre and not inside the final
  // expression.
  const std::string text =
      InOrder([&](const Render& r) { return PascalWith(e, r); }, impureAfter || calls, pre, temps, pad);
  return calls || impureAfter ? keep(text, e.kind) : text;
}

bool ImpureArgs(const std::vector<Arg>& args) {
  for (const Arg& a : args)
    if (a.value ? Impure(*a.value) : ImpurePlace(a.ref)) return true;
  return false;
}

// One Writer serves one routine, so the temporaries are numbered and declared per routine.
struct Writer {
  const ProgramTree& tree;
  Temps temps;

  // An expression of a statement: written whole, or through temporaries
  // (into pre) where it calls a function that changes globals.
  std::string Value(const Expr& e, std::string& pre, const std::string& pad) {
    return Impure(e) ? Ordered(e, false, pre, temps, pad) : Pascal(e);
  }

  // The twin always wraps branches in begin and end, so an ELSE can never attach to the wrong IF
  // here.
  std::string Block(const std::vector<StmtP>& body, int in) {
    std::string t = Pad(in) + "begin\n";
    for (const StmtP& b : body) t += Statement(*b, in + 1) + ";\n";
    return t + Pad(in) + "end";
  }

  std::string Statement(const Stmt& s, int indent) {
    const std::string pad = Pad(indent);
    // A loop's limit and a CASE selector wait in a temporary of the routine.
    const std::string temp = s.op == Stmt::For || s.op == Stmt::Case ? temps.Take(Kind::Int) : std::string();
    // Renders with no temporaries. Targets and indexes are written this way.
    const Render plain = [](const Expr& k) { return Pascal(k); };
    std::string pre;
    switch (s.op) {
      case Stmt::Assign: {
        // The value's statements go into pre first, so they run before the store.
        const std::string v = Value(*s.value, pre, pad);
        if (s.target.bit >= 0)
          return pre + pad + "bitput(@" + PascalPath(s.target, plain) + ", " + std::to_string(s.target.bit) + ", " + v + ")";
        return pre + pad + PascalPlace(s.target, plain) + " := " + PascalStoreText(s.target.Scalar(), s.value->kind, v);
      }
      case Stmt::SetChar: {
        const std::string v = Value(*s.value, pre, pad);
        return pre + pad + PascalPlace(s.target, plain) + "[" + Pascal(*s.index) + "] := " + v;
      }
      case Stmt::CallProc: {
        // A function's result is dropped: the call alone.
        auto build = [&](const Render& r) {
          return (s.qualified ? std::string("du.") : std::string()) + s.fn->name +
                 (s.args.empty() && !s.instance ? std::string() : PascalArgs(*s.fn, s.args, s.instance, r));
        };
        // Temporaries are used only when some argument changes globals.
        const std::string text = ImpureArgs(s.args) ? InOrder(build, false, pre, temps, pad) : build(plain);
        return pre + pad + text;
      }
      case Stmt::Builtin: {
        std::vector<std::string> a;
        auto build = [&](const Render& r) {
          // The clear matters because InOrder calls build twice: only the second pass's texts must
          // remain in a.
          a.clear();
          for (const Arg& arg : s.args) a.push_back(arg.value ? r(*arg.value) : PascalPlace(arg.ref, r));
          return std::string();
        };
        if (ImpureArgs(s.args)) InOrder(build, false, pre, temps, pad);
        else build(plain);
        switch (s.bi) {
          case BI::Insert: return pre + pad + "insert(ss(" + a[0] + "), " + a[1] + ", " + a[2] + ")";
          case BI::Delete: return pre + pad + "delete(" + a[0] + ", " + a[1] + ", " + a[2] + ")";
          case BI::Move: return pre + pad + "move(" + a[0] + ", " + a[1] + ", " + a[2] + ")";
          case BI::SetBit: return pre + pad + "b_setbit(" + a[0] + ", " + a[1] + ")";
          case BI::ResetBit: return pre + pad + "b_resetbit(" + a[0] + ", " + a[1] + ")";
          case BI::FixBit: return pre + pad + "b_fixbit(" + a[0] + ", " + a[1] + ", " + a[2] + ")";
          default: return pad + "?";
        }
      }
      case Stmt::If: {
        const std::string c = Value(*s.cond, pre, pad);
        // A condition holds for the byte 1 only.
        std::string t = pre + pad + "if (" + c + ") = 1 then\n" + Block(s.body, indent + 1);
        if (!s.other.empty()) t += "\n" + pad + "else\n" + Block(s.other, indent + 1);
        return t;
      }
      case Stmt::While: {
        // The condition's temporaries must be computed again on every pass. When it has any, the
        // loop becomes "while true", with pre inside it at the inner indent and a break as soon as
        // the condition is not 1.
        const std::string c = Value(*s.cond, pre, Pad(indent + 1));
        if (pre.empty()) return pad + "while (" + c + ") = 1 do\n" + Block(s.body, indent + 1);
        return pad + "while true do begin\n" + pre + Pad(indent + 1) + "if (" + c + ") <> 1 then break;\n" +
               Block(s.body, indent + 1) + ";\n" + pad + "end";
      }
      case Stmt::Repeat: {
        std::string t = pad + "repeat\n";
        for (const StmtP& b : s.body) t += Statement(*b, indent + 1) + ";\n";
        // The condition's statements go after the body, inside the repeat, so they run again on
        // every pass.
        const std::string c = Value(*s.cond, pre, Pad(indent + 1));
        return t + pre + pad + "until (" + c + ") = 1";
      }
      case Stmt::For: {
        // The dialect's loop: the limit once, the step after the body, and no
        // step past the type's last value.
        const std::string v = PascalPlace(s.target, plain);
        const T t = s.target.Scalar();
        // The type's last value in the loop's direction. Stopping there before the step keeps the
        // variable from wrapping: FOR B := 250 TO 255 on a Byte ends after 255 instead of going on
        // to 0.
        const std::string bound = s.down ? (t == T::Int ? "(-2147483647 - 1)" : "0")
                                         : (t == T::Int ? "2147483647" : t == T::Byte ? "255" : "65535");
        const std::string start = Value(*s.value, pre, pad);
        // The start is stored before the limit is computed, and the limit is computed once into
        // temp.
        std::string x = pre + pad + v + " := " + PascalStoreText(t, s.value->kind, start) + ";\n";
        // The start's statements are already in x, so pre is emptied for the limit's own
        // statements.
        pre.clear();
        const std::string limit = Value(*s.cond, pre, pad);
        x += pre + pad + temp + " := " + limit + ";\n";
        // The body runs only if the start is within the limit, and after each step the variable is
        // checked against the limit again.
        x += pad + "if " + v + (s.down ? " >= " : " <= ") + temp + " then\n" + Pad(indent + 1) + "while true do begin\n";
        for (const StmtP& b : s.body) x += Statement(*b, indent + 2) + ";\n";
        x += Pad(indent + 2) + "if " + v + " = " + bound + " then break;\n";
        x += Pad(indent + 2) + v + " := " + v + (s.down ? " - 1;\n" : " + 1;\n");
        x += Pad(indent + 2) + "if " + v + (s.down ? " < " : " > ") + temp + " then break;\n";
        return x + Pad(indent + 1) + "end";
      }
      case Stmt::Case: {
        // The selector is computed once into temp, then tested against each label by a chain of if
        // and else. The final else gets the ELSE part, which is an empty begin end when there is
        // none.
        const std::string sel = Value(*s.value, pre, pad);
        std::string t = pre + pad + temp + " := " + sel + ";\n" + pad;
        for (size_t k = 0; k < s.labels.size(); ++k)
          t += "if " + temp + " = " + Pascal(*s.labels[k]) + " then\n" + Block({s.body[k]}, indent + 1) + "\n" + pad +
               "else ";
        return t + "\n" + Block(s.other, indent + 1);
      }
      case Stmt::Block: return Block(s.body, indent);
      case Stmt::Exit: return pad + "exit";
    }
    return pad;
  }
};

// A global's initial value in the twin: the value the dialect's loader
// stores, which the model gives (a real rounded for an ordinal, an integer
// cut, a text cut to a character).
std::string InitialText(const ProgramTree& tree, const VarDef& v) {
  // The whole program is run through the model, and the value is taken from its last line that
  // begins with "NAME=". The "=" keeps a longer name that starts with this one from matching.
  if (!v.initial) return "";
  Model model(tree);
  std::vector<std::string> lines = model.Outputs();
  const std::string key = v.name + "=";
  std::string value;
  for (const std::string& line : lines)
    if (line.rfind(key, 0) == 0) value = line.substr(key.size());
  switch (v.type.elem) {
    case T::Real: case T::Single: case T::Double:
      // The literal itself: Free Pascal rounds it to the type as the loader does.
      if (v.initial->op == Expr::IntLit) return " = " + std::to_string(v.initial->i);
      for (const auto& [name, text] : tree.realConsts)
        if (name == v.initial->text) return " = " + text;
      return " = ?";
    // The value printed for a Char is its ordinal, so it is written as #n.
    case T::Char: return " = #" + value;
    case T::Str: return " = " + PascalString(v.initial->text);
    default: return " = " + value;  // a Boolean's byte too
  }
}

// An object routine takes its record as "var self" before its own parameters. The open-list
// heading takes the three arrays that OpenItems builds. A function is always headed function here.
std::string PascalHeading(const Routine& r) {
  std::string s = r.function ? "function " : "procedure ";
  s += r.name;
  if (r.openList) return s + "(x: longint; const kinds, values: array of longint; const reals: array of extended): longint;";
  if (!r.params.empty() || r.object) {
    s += "(";
    if (r.object) s += "var self: " + r.name + "_V" + (r.params.empty() ? "" : "; ");
    for (size_t i = 0; i < r.params.size(); ++i) {
      const VarDef* p = r.params[i];
      s += std::string(i ? "; " : "") + (p->scope == VarDef::VarParam ? "var " : "") + p->name +
           (p->untyped ? "" : ": " + PascalType(p->type));
    }
    s += ")";
  }
  if (r.function) s += std::string(": ") + PascalName(r.result);
  return s + ";" + (r.stdcall ? " stdcall;" : "");
}

// The open-list function: what the dialect's body reads from the list.
const char* const kPascalOpenListBody =
    "var i: longint; r: dword;\n"
    "begin\n"
    "  r := dword(x) + dword(high(kinds)) * 1000;\n"
    "  for i := 0 to high(kinds) do begin\n"
    "    r := r * 7 + dword(kinds[i]);\n"
    "    if kinds[i] = 3 then r := r + dword(longint(trunc(reals[i] * 8)))\n"
    "    else if kinds[i] = 4 then r := r + dword(values[i] * 3)\n"
    "    else r := r + dword(values[i]);\n"
    "  end;\n"
    "  result := longint(r);\n"
    "end;\n";

// The body is written before the declarations so that every temporary the body took is declared.
// Object variables are not declared here, because they are fields of self.
std::string PascalRoutine(const ProgramTree& tree, const Routine& r) {
  std::string s = PascalHeading(r) + "\n";
  if (r.openList) return s + kPascalOpenListBody;
  Writer w{tree, {}};
  std::string body;
  for (const StmtP& b : r.body) body += w.Statement(*b, 1) + ";\n";
  std::string vars;
  for (const VarDef* v : r.locals)
    if (v->scope != VarDef::Result) vars += "  " + v->name + ": " + PascalType(v->type) + ";\n";
  vars += w.temps.Declarations();
  return s + (vars.empty() ? "" : "var\n" + vars) + "begin\n" + body + "end;\n";
}

// Literals are typed constants, which Free Pascal does not fold.
std::string PascalConstants(const ProgramTree& tree) {
  if (tree.intConsts.empty() && tree.realConsts.empty()) return "";
  std::string s = "const\n";
  for (const auto& [name, value] : tree.intConsts)
    s += "  " + name + ": longint = " + (value == INT32_MIN ? std::string("-2147483647 - 1") : std::to_string(value)) +
         ";\n";
  for (const auto& [name, text] : tree.realConsts) s += "  " + name + ": extended = " + text + ";\n";
  return s;
}

}  // namespace

// Renders operands by itself and adds no temporaries.
std::string Pascal(const Expr& e) {
  return PascalWith(e, [](const Expr& k) { return Pascal(k); });
}

// The parts come in this order: types, each object routine's variable record, then the globals
// (with initial values), the instances, the forward headings, the routines, and last the PRINT
// procedure.
std::string PascalProgram(const ProgramTree& tree) {
  std::string s;
  if (!tree.records.empty() || !tree.arrayTypes.empty()) {
    s += "type\n";
    for (const RecordDef& r : tree.records) {
      s += "  " + r.name + " = record";
      for (const FieldDef& f : r.fields) s += " " + f.name + ": " + PascalType(f.type) + ";";
      s += " end;\n";
    }
    for (const Type& a : tree.arrayTypes) s += "  " + a.alias + " = " + ArrayText(a, PascalName, "array", "of") + ";\n";
  }
  // An object routine's variables are a record that each instance holds.
  for (const Routine& r : tree.routines) {
    if (!r.object) continue;
    s += "type " + r.name + "_V = record";
    for (const VarDef* v : r.objectVars) s += " " + v->name + ": " + PascalType(v->type) + ";";
    s += " end;\n";
  }
  s += "var\n";
  for (const VarDef* v : tree.globals)
    if (!v->inUnit) s += "  " + v->name + ": " + PascalType(v->type) + InitialText(tree, *v) + ";\n";
  for (const VarDef* v : tree.instances) s += "  " + v->name + ": " + v->object->name + "_V;\n";
  for (const Routine& r : tree.routines)
    if (r.forward && !r.inUnit) s += PascalHeading(r) + " forward;\n";
  for (const Routine& r : tree.routines)
    if (!r.inUnit) s += PascalRoutine(tree, r);
  // Every global printed as the runner prints it.
  s += "procedure " + tree.prefix + "PRINT;\nbegin\n";
  for (const VarDef* v : tree.globals) {
    if (v->inUnit) continue;
    // Each scalar inside a global is printed by name. Integers, bytes and Booleans go through
    // outi, and a Char as its ordinal. Real, Single and Double are printed as their raw bytes in
    // hex after R:, S: or D: (10, 4 or 8 bytes), and a text as its characters in hex after T:.
    ForEachScalar(v->name, v->type, [&](const std::string& n, T t, size_t) {
      std::string place = n;
      const char* out = "outi";
      switch (t) {
        case T::Real: out = "outr"; break;
        case T::Single: out = "outs"; break;
        case T::Double: out = "outd"; break;
        case T::Str: out = "outt"; break;
        case T::Char: place = "ord(" + n + ")"; break;
        default: break;
      }
      s += std::string("  ") + out + "('" + n + "', " + place + ");\n";
    });
  }
  s += "end;\n";
  return s;
}

// The unit holds the program's constants too: its routines use them.
std::string PascalUnitInterface(const ProgramTree& tree) {
  // The unit's variables are given their initial values the same way as the program's globals. The
  // unit's routine headings follow them.
  std::string s = PascalConstants(tree);
  std::string vars;
  for (const VarDef* v : tree.globals)
    if (v->inUnit) vars += "  " + v->name + ": " + PascalType(v->type) + InitialText(tree, *v) + ";\n";
  if (!vars.empty()) s += "var\n" + vars;
  for (const Routine& r : tree.routines)
    if (r.inUnit) s += PascalHeading(r) + "\n";
  return s;
}

// The bodies of the routines whose headings PascalUnitInterface declares.
std::string PascalUnitImplementation(const ProgramTree& tree) {
  std::string s;
  for (const Routine& r : tree.routines)
    if (r.inUnit) s += PascalRoutine(tree, r);
  return s;
}

// Each helper: its heading, then its body.
const char* const kPascalHelpers =
    "function sdiv(a, b: longint): longint;\n"
    "begin if b = 0 then exit(0); if b = -1 then exit(longint(-int64(a))); result := a div b; end;\n"
    "function smod(a, b: longint): longint;\nbegin if b = -1 then exit(0); result := a mod b; end;\n"
    "function rdiv0(a, b: extended): extended;\nbegin if b = 0 then exit(0); result := a / b; end;\n"
    "function sshl(a, b: longint): longint;\nbegin result := longint(dword(a) shl (b and 31)); end;\n"
    "function sshr(a, b: longint): longint;\nbegin result := longint(dword(a) shr (b and 31)); end;\n"
    "function satI(x: extended): longint;\nbegin if not (x < 2147483647) then exit(2147483647);"
    " if not (x > -2147483648) then exit(-2147483647 - 1); result := round(x); end;\n"
    "function satB(x: extended): byte;\nbegin if not (x < 255) then exit(255); if not (x > 0) then exit(0);"
    " result := round(x); end;\n"
    "function satW(x: extended): word;\nbegin if not (x < 65535) then exit(65535); if not (x > 0) then exit(0);"
    " result := round(x); end;\n"
    "function ss(const s: shortstring): shortstring;\nbegin result := s; end;\n"
    "function ordf(const s: shortstring): longint;\nbegin if length(s) = 0 then exit(0); result := ord(s[1]); end;\n"
    "function firstch(const s: shortstring): char;\nbegin if length(s) = 0 then exit(#0); result := s[1]; end;\n"
    "function bitget(p: pbyte; n: longint): longint;\nbegin result := (p[n shr 3] shr (n and 7)) and 1; end;\n"
    "procedure bitput(p: pbyte; n, v: longint);\n"
    "begin if v = 1 then p[n shr 3] := p[n shr 3] or (1 shl (n and 7))"
    " else p[n shr 3] := p[n shr 3] and not (1 shl (n and 7)); end;\n"
    "function singlebits(x: single): longint;\nbegin result := plongint(@x)^; end;\n"
    // The string built-ins by their rules: an empty text, a start past the
    // end or a negative count give ''; a start below 1 counts as 1.
    "function b_copy(const s: shortstring; start, count: longint): shortstring;\n"
    "begin if (length(s) = 0) or (start > length(s)) or (count < 0) then exit(''); if start < 1 then start := 1;"
    " result := copy(s, start, count); end;\n"
    "function b_inttostr(v: longint): shortstring;\nbegin str(v, result); end;\n"
    // Blanks, a sign, "$", "x", "X" or "0x", then digits until one does not
    // fit or the value read passed 214748364; 2147483648 keeps its 32 bits.
    "function b_strtoint(const s: shortstring): longint;\n"
    "var i, base, d: longint; v: dword; neg: boolean;"
    " begin i := 1; while (i <= length(s)) and (s[i] = ' ') do inc(i); neg := false;"
    " if (i <= length(s)) and (s[i] in ['-', '+']) then begin neg := s[i] = '-'; inc(i); end; base := 10;"
    " if (i <= length(s)) and (s[i] in ['$', 'x', 'X']) then begin base := 16; inc(i); end"
    " else if (i < length(s)) and (s[i] = '0') and (s[i + 1] in ['x', 'X']) then begin base := 16; inc(i, 2); end;"
    " v := 0; while i <= length(s) do begin"
    " if s[i] in ['0'..'9'] then d := ord(s[i]) - ord('0')"
    " else if (base = 16) and (s[i] in ['a'..'f']) then d := ord(s[i]) - ord('a') + 10"
    " else if (base = 16) and (s[i] in ['A'..'F']) then d := ord(s[i]) - ord('A') + 10 else break;"
    " if v > 214748364 then break; v := v * dword(base) + dword(d); inc(i); end;"
    " if neg then v := dword(0) - v; result := longint(v); end;\n"
    "function b_floattostr(x: extended): shortstring;\nbegin result := floattostr(x); end;\n"
    "function b_inttohex(v, digits: longint): shortstring;\n"
    "begin if digits > 255 then digits := 255; if digits < 0 then digits := 0; result := inttohex(v, digits); end;\n"
    "function b_upcases(const s: shortstring): shortstring;\nbegin result := uppercase(s); end;\n"
    "function b_locases(const s: shortstring): shortstring;\nbegin result := lowercase(s); end;\n"
    "procedure b_setbit(var x: longint; n: longint);\nbegin x := x or longint(dword(1) shl (n and 31)); end;\n"
    "procedure b_resetbit(var x: longint; n: longint);\nbegin x := x and not longint(dword(1) shl (n and 31)); end;\n"
    // FIXBIT sets the bit for the byte 1 only.
    "procedure b_fixbit(var x: longint; n, v: longint);\n"
    "begin if v = 1 then b_setbit(x, n) else b_resetbit(x, n); end;\n"
    "procedure outi(const n: shortstring; x: longint);\nbegin writeln(n, '=', x); end;\n"
    "procedure outh(const n, tag: shortstring; p: pbyte; k: longint);\n"
    "var j: longint; begin write(n, '=', tag); for j := 0 to k - 1 do write(hexstr(p[j], 2)); writeln; end;\n"
    "procedure outr(const n: shortstring; x: extended);\nbegin outh(n, 'R:', @x, 10); end;\n"
    "procedure outs(const n: shortstring; x: single);\nbegin outh(n, 'S:', @x, 4); end;\n"
    "procedure outd(const n: shortstring; x: double);\nbegin outh(n, 'D:', @x, 8); end;\n"
    "procedure outt(const n: shortstring; const x: shortstring);\nbegin outh(n, 'T:', @x[1], length(x)); end;\n";

}  // namespace difftest
