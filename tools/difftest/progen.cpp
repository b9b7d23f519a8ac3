// The generator of random programs and their twins: declarations,
// expressions, statements and routines (the built-ins, typecasts, bits and
// routines of other kinds are in features.cpp). Where the dialect's rules
// differ from Pascal's, the twin spells them out or the case is not
// generated; kRules below says which, and difftest --show prints it. The
// model (model.cpp) runs each statement of the run procedure as it is
// written and takes it back when it is refused.
#include "tools/difftest/progen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/difftest/gen.h"

namespace difftest {

// Appends a variable to t_.vars and gives it a slot by its scope; the returned pointer is what
// routines, globals_ and path candidates hold from then on. Globals count entries, object
// variables count cells, and a routine's parameters, locals and result share one numbering.
VarDef* Gen::NewVar(const std::string& name, const Type& type, VarDef::Scope scope, Routine* owner) {
  t_.vars.push_back({});
  VarDef* v = &t_.vars.back();
  v->name = name;
  v->type = type;
  v->scope = scope;
  if (scope == VarDef::Global) {
    // A global's slot is its index in t_.globals: the fifth global made gets slot 4.
    v->slot = static_cast<int>(t_.globals.size());
    t_.globals.push_back(v);
  } else if (scope == VarDef::Object) {  // at its cell in the instance
    // Object variables lie end to end in the instance: variables of 1 and 4 cells take slots 0 and
    // 1, and the next one starts at cell 5.
    v->slot = static_cast<int>(owner->objectCells);
    owner->objectCells += type.Cells();
    owner->objectVars.push_back(v);
  } else {
    // A Result scope falls to the locals list here. For a function with P1 and P2, RESULT made
    // next gets slot 2 and the first local after it slot 3.
    v->slot = static_cast<int>(owner->params.size() + owner->locals.size());
    if (scope == VarDef::Param || scope == VarDef::VarParam) owner->params.push_back(v);
    else owner->locals.push_back(v);
  }
  return v;
}

// k chooses the shape: 0 gives a record when records are allowed and any are declared; 0 to 2
// otherwise give an array when arrays are allowed; anything else, or a case refused, gives one
// scalar from AnyScalar.
Type Gen::RandomType(bool arrays, bool records) {
  Type t;
  const uint32_t k = Pick(10);
  // The unit knows none of the program's types.
  if (inUnit_) records = false;
  if (records && !t_.records.empty() && k == 0) {
    t.shape = Type::Record;
    t.rec = &t_.records[Pick(static_cast<uint32_t>(t_.records.size()))];
    return t;
  }
  if (arrays && k <= 2) {
    // Outside the unit a declared array type may be reused whole, alias included, which is what
    // lets a VAR parameter of that alias find an argument in Args.
    if (!t_.arrayTypes.empty() && !inUnit_ && Chance(50))
      return t_.arrayTypes[Pick(static_cast<uint32_t>(t_.arrayTypes.size()))];
    t.shape = Type::Array;
    t.elem = AnyScalar();
    if (records && !t_.records.empty() && Chance(25)) t.rec = &t_.records[Pick(static_cast<uint32_t>(t_.records.size()))];
    static const int32_t lows[] = {0, 1, 1, -2, 5};
    static const int32_t lengths[] = {2, 4, 4, 8, 3, 5};
    // lo comes from lows and hi is lo plus a length less one: lo -2 with length 8 gives -2..5, lo
    // 5 with length 3 gives 5..7.
    t.lo = Of(lows);
    t.hi = t.lo + Of(lengths) - 1;
    return t;
  }
  t.elem = AnyScalar();
  return t;
}

// Declares records, then named array types, then globals, so a record can embed only records
// before it, while array types and globals may use any record.
void Gen::Declare() {
  const int records = static_cast<int>(Pick(3));
  for (int r = 0; r < records; ++r) {
    t_.records.push_back({});
    RecordDef& rec = t_.records.back();
    rec.name = Name("R", nRecord_);
    const int fields = 2 + static_cast<int>(Pick(4));
    for (int f = 0; f < fields; ++f) {
      FieldDef fd;
      fd.name = "F" + std::to_string(f + 1);
      // A field is an array or scalar, never a record from RandomType, and its alias is cleared,
      // so the field does not name a declared array type.
      fd.type = RandomType(true, false);
      fd.type.alias.clear();
      if (r > 0 && Chance(25)) {  // a record declared before, within this one
        fd.type = Type{};
        fd.type.shape = Type::Record;
        // Only records 0 to r-1 can be chosen, so a record never contains itself or a later one,
        // and the inner record's cells are already known.
        fd.type.rec = &t_.records[Pick(static_cast<uint32_t>(r))];
      }
      // Fields of 1, 4 and 1 cells sit at offsets 0, 1 and 5, and the record takes 6 cells.
      fd.offset = rec.cells;
      rec.cells += fd.type.Cells();
      rec.fields.push_back(fd);
    }
  }
  const int arrays = static_cast<int>(Pick(3));
  for (int a = 0; a < arrays; ++a) {
    Type t = RandomType(true, true);
    // A pick that is not an array adds nothing, and a reused declared type already has its alias,
    // so fewer array types than Pick gave may result.
    if (t.shape != Type::Array) continue;
    if (!t.alias.empty()) continue;
    t.alias = Name("A", nArray_);
    t_.arrayTypes.push_back(t);
  }
  const int globals = 6 + static_cast<int>(Pick(8));
  for (int g = 0; g < globals; ++g) {
    // Each random global is also kept in globals_.
    VarDef* v = NewVar(Name("G", nGlobal_), RandomType(true, true), VarDef::Global, nullptr);
    globals_.push_back(v);
    // A scalar may start from an initial value, stored as a store of it would be.
    if (v->type.shape == Type::Scalar && Chance(30)) {
      // Int and Real kinds may start from either a real or an integer literal; every other kind
      // starts from a constant of its own type.
      switch (KindOf(v->type.elem)) {
        case Kind::Int: case Kind::Real:
          v->initial = Rooted(Chance(50) ? RealLiteral() : IntLiteral(Of(kIntLiterals)));
          break;
        default: v->initial = Rooted(ConstantOf(v->type.elem));
      }
    }
  }
  // At least one of each kind of scalar the statements write.
  for (T t : {T::Int, T::Real, T::Str, T::Bool}) {
    // These four, made after the random ones, have plain Int, Real, Str and Bool types, so each of
    // those types has a global to store into.
    Type s;
    s.elem = t;
    globals_.push_back(NewVar(Name("G", nGlobal_), s, VarDef::Global, nullptr));
  }
}

bool Gen::Visible(const VarDef* v) const {
  // The unit's routines see its globals only; the program sees them all.
  if (v->scope == VarDef::Global) return !inUnit_ || v->inUnit;
  // Parameters, locals and object variables count only for the routine being built, current_; with
  // none, only globals are visible. Each list is searched linearly.
  if (!current_) return false;
  for (const VarDef* p : current_->params)
    if (p == v) return true;
  for (const VarDef* l : current_->locals)
    if (l == v) return true;
  for (const VarDef* o : current_->objectVars)
    if (o == v) return true;
  return false;
}

// A function changes nothing of its caller's; no loop's variable changes
// inside the loop but by the loop.
bool Gen::Writable(const VarDef* v) const {
  // locked_ holds a FOR variable or a loop counter while its loop body is made, and a recursive
  // function's N, so a store never picks them.
  if (locked_.count(v)) return false;
  // An object routine changes its instance's variables, and nothing else.
  if (current_ && current_->pure)
    return v->scope == VarDef::Local || v->scope == VarDef::Param || v->scope == VarDef::Result ||
           v->scope == VarDef::Object;
  return true;
}

// A place whose type `fits`: every path of fields and elements into a
// visible variable is a candidate; the indexes are made for the one taken.
bool Gen::PickPath(const std::function<bool(const Type&)>& fits, bool write, int depth, LValue& out) {
  // Each candidate keeps its path: a field number, or -1 together with the array's type so that an
  // index within its bounds can be made later.
  struct Candidate {
    const VarDef* var;
    std::vector<std::pair<int, Type>> steps;  // a field, or -1 and the array
  };
  std::vector<Candidate> all;
  std::vector<std::pair<int, Type>> path;
  // Lists the variable itself and every field or element path below it whose type fits. An array's
  // element is walked once whatever its length: an array of records with two scalar fields gives
  // two scalar candidates, not two per element.
  std::function<void(const VarDef*, const Type&)> walk = [&](const VarDef* v, const Type& t) {
    if (fits(t)) all.push_back({v, path});
    if (t.shape == Type::Array) {
      path.push_back({-1, t});
      walk(v, t.Element());
      path.pop_back();
    } else if (t.shape == Type::Record) {
      for (size_t f = 0; f < t.rec->fields.size(); ++f) {
        path.push_back({static_cast<int>(f), Type{}});
        walk(v, t.rec->fields[f].type);
        path.pop_back();
      }
    }
  };
  auto consider = [&](const VarDef* v) {
    if (Visible(v) && (!write || Writable(v))) walk(v, v->type);
  };
  // The choice is uniform over paths, so a variable with many fitting parts is picked more often
  // than a plain scalar.
  for (const VarDef* g : t_.globals) consider(g);
  if (current_) {
    for (const VarDef* p : current_->params) consider(p);
    for (const VarDef* l : current_->locals) consider(l);
    for (const VarDef* o : current_->objectVars) consider(o);
  }
  if (all.empty()) return false;
  const Candidate& c = all[Pick(static_cast<uint32_t>(all.size()))];
  out = LValue{};
  out.var = c.var;
  for (const auto& [field, array] : c.steps) {
    Step st;
    st.field = field;
    // Indexes are made only now, for the path taken, with depth passed on; a record step carries
    // no index.
    if (field < 0) st.index = Index(array, depth);
    out.steps.push_back(st);
  }
  return true;
}

bool Gen::PickPlace(const std::function<bool(T)>& want, bool write, int depth, LValue& out) {
  // A scalar place whose element type satisfies want.
  return PickPath([&](const Type& t) { return t.shape == Type::Scalar && want(t.elem); }, write, depth, out);
}

// An index: mostly one that stays in bounds by its form (a constant, a mask),
// or a variable such as a loop's, or any integer or real expression, which
// the model then judges.
ExprP Gen::Index(const Type& a, int depth) {
  const int32_t length = a.hi - a.lo + 1;
  // The guard raises noImpure_ while the index is being made and lowers it on every return, so no
  // call that changes globals is built inside an index.
  struct NoImpure {
    int& n;
    explicit NoImpure(int& v) : n(++v) {}
    ~NoImpure() { --n; }
  } pure(noImpure_);
  // Past four nested indexes a literal in range ends the nesting: for lo 5 and length 3 it is 5, 6
  // or 7.
  if (indexNesting_ >= 4) return Rooted(IntLiteral(a.lo + static_cast<int32_t>(Pick(static_cast<uint32_t>(length)))));
  struct Nest {
    int& n;
    explicit Nest(int& v) : n(++v) {}
    ~Nest() { --n; }
  } nest(indexNesting_);
  // k 0 to 2 gives a literal in range, 3 to 5 a whole integer variable, 6 to 8 a mask when the
  // length is a power of two; the rest, and any case that fails, fall to a general chain.
  const uint32_t k = Pick(10);
  if (k < 3) {
    Gx g = IntLiteral(a.lo + static_cast<int32_t>(Pick(static_cast<uint32_t>(length))));
    return Rooted(g);
  }
  if (k < 6) {
    LValue lv;
    // Only a whole variable, with no steps, is taken, so this index holds no index of its own;
    // adding -1, 0 or 1 lets it step just outside for the model to judge.
    const bool found = PickPlace([](T t) { return t == T::Int || t == T::Byte || t == T::Word; }, false, 0, lv);
    if (found && lv.Whole()) {
      Gx g = LoadOf(lv);
      if (Chance(40)) {
        Gx c = IntLiteral(static_cast<int32_t>(Pick(3)) - 1);
        g = Apply(g, "+", c);
      }
      return Rooted(g);
    }
  }
  // length & (length - 1) is zero only for powers of two: lengths 2, 4 and 8 qualify, 3 and 5 do
  // not.
  if ((length & (length - 1)) == 0 && k < 9) {
    // (E) AND mask + low: in bounds whatever E is.
    Gx e = NumChain(std::max(depth - 1, 0), true);
    // 0 + (E) makes a real E integer: a bracketed operand of the other kind joins the left
    // operand's integer mode, rounded.
    if (e.kind() != Kind::Int) e = Apply(IntLiteral(0), "+", Bracket(e));
    // For -2..1, length 4: (E) AND 3 + -2 lies in -2..1 for any integer E.
    Gx g = Apply(Bracket(e), "AND", IntLiteral(length - 1));
    g = Apply(g, "+", IntLiteral(a.lo));
    return Rooted(g);
  }
  Gx e = NumChain(std::max(depth - 1, 0), true);
  // A bare literal out of bounds is refused where it is written.
  if (e.e->op == Expr::IntLit && (e.e->i < a.lo || e.e->i > a.hi)) e = IntLiteral(a.lo);
  return WithText(ToInt(e.e), e.ours);
}

Gx Gen::LoadOf(const LValue& lv) {
  auto e = std::make_shared<Expr>();
  e->op = Expr::Load;
  e->lv = lv;
  // The program names a unit's global with or without the unit.
  if (lv.var->inUnit && !inUnit_ && !lv.casted && lv.bit < 0 && Chance(50)) e->lv.qualified = true;
  // The load's kind is that of the place's scalar type.
  e->kind = KindOf(lv.Scalar());
  return {Dialect(e->lv), e, Gx::Plain};
}

Gx Gen::IntLiteral(int32_t v) {
  auto e = std::make_shared<Expr>();
  e->op = Expr::IntLit;
  e->kind = Kind::Int;
  e->i = v;
  // Every literal gets a K name and an entry in intConsts whether its text uses the name or not;
  // the node keeps the value in i either way.
  e->text = Name("K", nConst_);
  t_.intConsts.push_back({e->text, v});
  // Inside the unit the literal is always written as digits.
  if (!inUnit_ && Chance(12)) {  // a named constant of the dialect's CONST section
    t_.namedConsts.push_back(e->text);
    return {e->text, e, Gx::Plain};
  }
  // A negative value is written with its sign, as std::to_string gives it: -2 becomes -2.
  return {std::to_string(v), e, Gx::Plain};
}

Gx Gen::ConstantOf(T t) {
  auto e = std::make_shared<Expr>();
  // Any T but Bool gives a text: a one-character literal of kind Char for T::Char, a String
  // literal for the rest.
  if (t == T::Bool) {
    e->op = Expr::BoolLit;
    e->kind = Kind::Bool;
    e->i = Chance(50);
    return {e->i ? "TRUE" : "FALSE", e, Gx::Plain};
  }
  e->op = Expr::StrLit;
  e->kind = t == T::Char ? Kind::Char : Kind::Str;
  e->text = t == T::Char ? std::string(1, Of(kChars)) : std::string(Of(kStrings));
  std::string quoted = "'";
  // A quote inside the text is doubled in the written literal: it's becomes 'it''s'.
  for (char c : e->text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return {quoted + "'", e, Gx::Plain};
}

Gx Gen::RealLiteral() {
  const char* text = Of(kRealLiterals);
  auto e = std::make_shared<Expr>();
  e->op = Expr::RealLit;
  e->kind = Kind::Real;
  // The node's value is the text as strtold reads it, while realConsts keeps the text itself, so
  // both sides start from the same written digits.
  e->r = std::strtold(text, nullptr);
  e->text = Name("X", nConst_);
  t_.realConsts.push_back({e->text, text});
  if (!inUnit_ && Chance(12)) {
    t_.namedConsts.push_back(e->text);
    return {e->text, e, Gx::Plain};
  }
  return {text, e, Gx::Plain};
}

Gx Gen::NumOperand(int depth) {
  // Retries until a branch succeeds. At depth 0 only k 0 to 9 occur: literals, which always
  // succeed, and loads, so the loop ends there too; deeper calls add brackets, calls, built-ins,
  // NOT, ABS, SQRT, ORD and LENGTH, each built one level shallower.
  for (;;) {
    const uint32_t k = Pick(depth > 0 ? 26 : 10);
    // Mostly a small integer, Pick(20) less 5; otherwise one of kIntLiterals.
    if (k < 2) return IntLiteral(Chance(70) ? static_cast<int32_t>(Pick(20)) - 5 : Of(kIntLiterals));
    if (k < 3) return RealLiteral();
    if (k < 10) {
      LValue lv;
      if (PickPlace(Numeric, false, depth, lv)) return LoadOf(lv);
      continue;
    }
    if (k < 14) return Bracket(NumChain(depth - 1, true));
    if (k < 16) {
      // A function with a numeric result that may be called here; none means another try.
      const Routine* f = CallableFunction(Numeric);
      if (!f) continue;
      return CallOf(*f, depth - 1);
    }
    if (k >= 20) {  // built-ins, typecasts, open lists, equivalences
      bool ok = false;
      Gx g;
      // k 20 to 22 gives a numeric built-in, 23 an open-list call outside the unit, 24 an
      // equivalence read, 25 a typecast load; any that does not set ok leads to another try.
      if (k < 23) g = BuiltinNumber(depth - 1, ok);
      else if (k < 24 && !openLists_.empty() && !inUnit_)
        g = OpenListCall(*openLists_[Pick(static_cast<uint32_t>(openLists_.size()))], depth - 1), ok = true;
      else if (k < 25) g = EquivalenceRead(depth - 1, Numeric, ok);
      else {
        LValue lv;
        if (CastablePlace([](T) { return true; }, false, lv)) {
          static const T casts[] = {T::Byte, T::Byte, T::Word, T::Int};
          lv.cast = Of(casts);
          // The cast is kept only when SizeOf the cast type is at most SizeOf the stored type, or
          // the store is a String, so the read stays within the variable's bytes.
          lv.casted = SizeOf(lv.cast) <= SizeOf(lv.Stored()) || lv.Stored() == T::Str;
          if (lv.casted) g = LoadOf(lv), ok = true;
        }
      }
      if (!ok) continue;
      return g;
    }
    if (k < 17) {  // NOT of an integer: neither bracketed nor a call
      Gx x = NumChain(depth - 1, true);
      // A real chain is refused here rather than rounded.
      if (x.kind() != Kind::Int) continue;
      return {"NOT(" + x.ours + ")", Make(Expr::NotInt, Kind::Int, {x.e}), Gx::Plain};
    }
    if (k < 18) {  // ABS and SQRT: calls with a Real parameter and result
      Gx x = NumChain(depth - 1, true);
      const bool sqrt = Chance(40);
      return {std::string(sqrt ? "SQRT(" : "ABS(") + x.ours + ")",
              Make(sqrt ? Expr::Sqrt : Expr::Abs, Kind::Real, {ToReal(x.e)}), Gx::Call};
    }
    if (k < 19) {  // ORD of a String: its first character's code, 0 for none
      Gx s = StrChain(depth - 1);
      return {"ORD(" + s.ours + ")", Make(Expr::Ord, Kind::Int, {ToStr(s.e)}), Gx::Call};
    }
    // k 19: LENGTH of a String place; the node keeps the place itself rather than an operand.
    LValue lv;
    if (!PickPlace([](T t) { return t == T::Str; }, false, depth - 1, lv)) continue;
    auto e = std::make_shared<Expr>();
    e->op = Expr::Length;
    e->kind = Kind::Int;
    e->lv = lv;
    return {"LENGTH(" + Dialect(lv) + ")", e, Gx::Call};
  }
}

// acc op r, by the dialect's rule for r's form.
Gx Gen::Apply(const Gx& acc, const std::string& op, const Gx& r) {
  Gx out;
  // The text has no brackets of its own; the tree records the order and mode the dialect gives,
  // applied left to right.
  out.ours = acc.ours + " " + op + " " + r.ours;
  out.form = Gx::Bracket;  // only as text: a chain is bracketed to be an operand
  if (op == "AND" || op == "OR" || op == "XOR") {
    const char how = op == "AND" ? '&' : op == "OR" ? '|' : '^';
    // Both sides are made integers, so a real side of AND, OR or XOR is rounded.
    out.e = Make(Expr::Bits, Kind::Int, {ToInt(acc.e), ToInt(r.e)}, how);
    return out;
  }
  // DIV and / both map to '/'; the node's kind after the conversions below decides between integer
  // and real division.
  const char how = op == "DIV" ? '/' : op[0];
  ExprP a = acc.e, b = r.e;
  const bool mixed = a->kind != b->kind;
  // Mixed kinds: A + 2.5 (plain real) computes in reals; A + (X * 2) with A an Int rounds the
  // bracket and computes in integers; X + F(1) with X a Real and F an integer function turns F's
  // result real.
  if (mixed && r.form == Gx::Plain) {
    a = ToReal(a), b = ToReal(b);
  } else if (mixed && r.form == Gx::Call && a->kind == Kind::Real) {
    b = ToReal(b);  // a call's integer joins a real left operand as a real
  } else if (mixed) {
    a = ToInt(a), b = ToInt(b);
  }
  // The node takes the converted left side's kind.
  out.e = Make(Expr::Arith, a->kind, {a, b}, how);
  return out;
}

Gx Gen::NumChain(int depth, bool helperTail) {
  Gx first = NumOperand(std::max(depth, 0));
  // Bit operators are offered only when the first operand is an integer; later real operands are
  // rounded by Apply.
  const bool firstInt = first.kind() == Kind::Int;
  Gx acc = first;
  const int ops = static_cast<int>(Pick(depth > 0 ? 4 : 2));
  for (int i = 0; i < ops; ++i) {
    static const char* const arith[] = {"+", "-", "*", "/", "+", "-", "*", "DIV"};
    static const char* const bits[] = {"AND", "OR", "XOR"};
    const std::string op = firstInt && Chance(20) ? std::string(Of(bits)) : std::string(Of(arith));
    Gx r = NumOperand(depth - 1);
    acc = Apply(acc, op, r);
  }
  // The helper takes the whole rest as its right operand: A + B MOD C + D is (A + B) MOD (C + D).
  if (helperTail && depth > 0 && Chance(12)) {
    static const char* const helpers[] = {"MOD", "SHL", "SHR", "ANDINT", "ORINT", "XORINT"};
    static const char hows[] = {'%', '<', '>', '&', '|', '^'};
    const uint32_t h = Pick(6);
    Gx rest = NumChain(depth - 1, true);
    Gx out;
    out.ours = acc.ours + " " + helpers[h] + " " + rest.ours;
    // h below 3 gives MOD, SHL and SHR as Helper nodes; ANDINT, ORINT and XORINT share Bits with
    // AND, OR and XOR through the same '&', '|' and '^'.
    out.e = Make(h < 3 ? Expr::Helper : Expr::Bits, Kind::Int, {ToInt(acc.e), ToInt(rest.e)}, hows[h]);
    out.form = Gx::Bracket;
    return out;
  }
  return acc;
}

// left op right, where right is one operand: the kinds meet as for an
// arithmetic operator, then compare.
Gx Gen::Compare(const Gx& left, const std::string& op, const Gx& right) {
  // One character per operator: '#' for <>, '{' for <=, '}' for >=, the others their own first
  // character.
  const char how = op == "=" ? '=' : op == "<>" ? '#' : op == "<" ? '<' : op == "<=" ? '{' : op == ">" ? '>' : '}';
  ExprP a = left.e, b = right.e;
  // A Str or Char left side makes both sides texts, so a Char compares as a one-character String.
  const bool text = a->kind == Kind::Str || a->kind == Kind::Char;
  if (text) {
    a = ToStr(a), b = ToStr(b);
  } else if (a->kind != b->kind && a->kind != Kind::Bool) {
    if (right.form == Gx::Plain) a = ToReal(a), b = ToReal(b);
    else if (right.form == Gx::Call && a->kind == Kind::Real) b = ToReal(b);
    else a = ToInt(a), b = ToInt(b);
  }
  return {left.ours + " " + op + " " + right.ours, Make(Expr::Cmp, Kind::Bool, {a, b}, how), Gx::Bracket};
}

Gx Gen::BoolOperand(int depth) {
  static const char* const cmps[] = {"=", "<>", "<", "<=", ">", ">="};
  for (;;) {
    // At depth 0 only k 0 to 5: a literal, which always succeeds, or a Boolean load, which may
    // retry. Deeper, 6 to 8 give bracketed comparisons, 9 NOT, 10 a bracketed expression, 11 a
    // Boolean function, 12 to 14 built-ins and equivalences.
    const uint32_t k = Pick(depth > 0 ? 15 : 6);
    if (k >= 12) {  // TESTBIT, a bit, a Boolean typecast, an equivalence
      bool ok = false;
      Gx g = k < 14 ? BuiltinBoolean(depth - 1, ok) : EquivalenceRead(depth - 1, [](T t) { return t == T::Bool; }, ok);
      if (!ok) continue;
      return g;
    }
    if (k < 1) {
      auto e = std::make_shared<Expr>();
      e->op = Expr::BoolLit;
      e->kind = Kind::Bool;
      e->i = Chance(50);
      return {e->i ? "TRUE" : "FALSE", e, Gx::Plain};
    }
    if (k < 6) {
      LValue lv;
      if (PickPlace([](T t) { return t == T::Bool; }, false, depth, lv)) return LoadOf(lv);
      continue;
    }
    if (k < 9) {  // a bracketed comparison of numbers, of Booleans, of texts
      // Each comparison is bracketed so that it can stand inside a chain; a bare comparison would
      // end the expression.
      if (Chance(30)) return Bracket(Compare(BoolOperand(depth - 1), Of(cmps), BoolOperand(depth - 1)));
      if (Chance(70)) return Bracket(Compare(NumChain(depth - 1, false), Of(cmps), NumOperand(depth - 1)));
      return Bracket(Compare(StrChain(depth - 1), Of(cmps), StrOperand(depth - 1)));
    }
    if (k < 10) {
      Gx x = BoolExpr(depth - 1);
      return {"NOT(" + x.ours + ")", Make(Expr::NotBool, Kind::Bool, {x.e}), Gx::Plain};
    }
    if (k < 11) return Bracket(BoolExpr(depth - 1));
    const Routine* f = CallableFunction([](T t) { return t == T::Bool; });
    if (!f) continue;
    return CallOf(*f, depth - 1);
  }
}

// A Boolean: a chain of AND, OR and XOR, or a comparison, which ends the
// expression.
Gx Gen::BoolExpr(int depth) {
  static const char* const cmps[] = {"=", "<>", "<", "<=", ">", ">="};
  // k 0 to 2 compares numbers, 3 texts, 4 and 5 Booleans; 6 to 11 build a chain of AND, OR and
  // XOR.
  const uint32_t k = Pick(12);
  // No helper tail on the left: MOD and its kin take the whole rest of the expression, which here
  // would take in the comparison too.
  if (k < 3) return Compare(NumChain(depth, false), Of(cmps), NumOperand(depth));
  if (k < 4) return Compare(StrChain(depth), Of(cmps), StrOperand(depth));
  if (k < 6) return Compare(BoolOperand(depth), Of(cmps), BoolOperand(depth));
  Gx acc = BoolOperand(depth);
  const int ops = static_cast<int>(Pick(depth > 0 ? 3 : 2));
  for (int i = 0; i < ops; ++i) {
    static const char* const ops3[] = {"AND", "OR", "XOR", "AND", "OR"};
    const std::string op = Of(ops3);
    Gx r = BoolOperand(depth - 1);
    const char how = op == "AND" ? '&' : op == "OR" ? '|' : '^';
    // The chain folds left to right: A OR B AND C stands for (A OR B) AND C.
    acc = {acc.ours + " " + op + " " + r.ours, Make(Expr::Logic, Kind::Bool, {acc.e, r.e}, how), Gx::Bracket};
  }
  // A trailing comparison takes the whole chain as its left side: A AND B = C compares A AND B
  // with C.
  if (Chance(20)) acc = Compare(acc, Of(cmps), BoolOperand(depth - 1));
  return acc;
}

// A one-character value: a character of a String, a Char, a literal.
Gx Gen::CharValue(int depth) {
  for (;;) {
    // k 0 to 2 gives a literal, 3 to 5 a Char place, 6 to 9 a character of a String.
    const uint32_t k = Pick(10);
    if (k < 3) {
      auto e = std::make_shared<Expr>();
      e->op = Expr::StrLit;
      e->kind = Kind::Char;
      e->text = std::string(1, Of(kChars));
      return {"'" + e->text + "'", e, Gx::Plain};
    }
    if (k < 6) {
      LValue lv;
      if (PickPlace([](T t) { return t == T::Char; }, false, depth, lv)) return LoadOf(lv);
      continue;
    }
    LValue lv;
    // Only a whole String variable is taken, so S[i] holds one index and no path of its own.
    if (!PickPlace([](T t) { return t == T::Str; }, false, depth, lv) || !lv.Whole()) continue;
    // S[i]: an index within the length, mostly by its form.
    ++noImpure_;
    // The index is 1 + Pick(4) or a chain, with noImpure_ raised while it is made.
    Gx i = Chance(60) ? IntLiteral(1 + static_cast<int32_t>(Pick(4))) : NumChain(std::max(depth - 1, 0), true);
    --noImpure_;
    // LENGTH(S) replaces the index made above and names the last character.
    if (Chance(20)) {
      auto len = std::make_shared<Expr>();
      len->op = Expr::Length;
      len->kind = Kind::Int;
      len->lv = lv;
      i = {"LENGTH(" + Dialect(lv) + ")", len, Gx::Call};
    }
    auto e = std::make_shared<Expr>();
    e->op = Expr::CharAt;
    e->kind = Kind::Char;
    e->lv = lv;
    e->kids = {ToInt(i.e)};
    return {Dialect(lv) + "[" + i.ours + "]", e, Gx::Plain};
  }
}

Gx Gen::StrOperand(int depth) {
  for (;;) {
    // At depth 0 k runs from 0 to 7: a literal, a String load, a character value. Deeper calls add
    // CHR, a bracketed chain, a String function and, from 12 up, the string built-ins.
    const uint32_t k = Pick(depth > 0 ? 16 : 8);
    if (k >= 12) {
      bool ok = false;
      Gx g = BuiltinString(depth - 1, ok);
      if (!ok) continue;
      return g;
    }
    if (k < 2) {
      auto e = std::make_shared<Expr>();
      e->op = Expr::StrLit;
      e->kind = Kind::Str;
      e->text = Of(kStrings);
      // A long text, whose sums pass 255 characters.
      if (Chance(10)) e->text = std::string(40 + Pick(80), static_cast<char>('a' + Pick(26)));
      std::string quoted = "'";
      for (char c : e->text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
      return {quoted + "'", e, Gx::Plain};
    }
    if (k < 5) {
      LValue lv;
      if (PickPlace([](T t) { return t == T::Str; }, false, depth, lv)) return LoadOf(lv);
      continue;
    }
    // A Char value stands as a String operand; StrChain converts it with ToStr.
    if (k < 8) return CharValue(depth);
    if (k < 9) {
      Gx x = NumChain(depth - 1, true);
      return {"CHR(" + x.ours + ")", Make(Expr::Chr, Kind::Str, {ToInt(x.e)}), Gx::Call};
    }
    if (k < 10) return Bracket(StrChain(depth - 1));
    const Routine* f = CallableFunction([](T t) { return t == T::Str; });
    if (!f) continue;
    return CallOf(*f, depth - 1);
  }
}

Gx Gen::StrChain(int depth) {
  Gx acc = StrOperand(depth);
  const int ops = static_cast<int>(Pick(depth > 0 ? 4 : 2));
  for (int i = 0; i < ops; ++i) {
    Gx r = StrOperand(depth - 1);
    // Each step joins texts left to right with +, both sides converted to String.
    acc = {acc.ours + " + " + r.ours, Make(Expr::Concat, Kind::Str, {ToStr(acc.e), ToStr(r.e)}), Gx::Bracket};
  }
  return acc;
}

// Brackets nested levels deep along one spine, each level a short chain
// of leaves around the next: a left operand waits at every level.
Gx Gen::Deep(int levels) {
  // Each level brackets the next, with a leaf on its left or right and perhaps one more leaf
  // after: Deep(1) may be (x) - y, y + (x), or either followed by * z.
  if (levels == 0) return NumOperand(0);
  static const char* const ops[] = {"+", "-", "*", "/", "+", "-"};
  Gx inner = Bracket(Deep(levels - 1));
  Gx acc = Chance(50) ? inner : NumOperand(0);
  // Whether the inner bracket went first is known by comparing the node pointers.
  const bool placed = acc.e == inner.e;
  acc = Apply(acc, Of(ops), placed ? NumOperand(0) : inner);
  if (Chance(50)) acc = Apply(acc, Of(ops), NumOperand(0));
  return acc;
}

// A value for a place or a value parameter of type t.
Gx Gen::ValueFor(T t, int depth) {
  switch (KindOf(t)) {
    case Kind::Int: case Kind::Real:
      // Numbers sometimes take a nest of 3 plus Pick(10) bracket levels instead of a chain.
      if (Chance(8)) return Deep(3 + static_cast<int>(Pick(10)));
      return NumChain(depth, true);
    case Kind::Bool: return BoolExpr(depth);
    case Kind::Char: return CharValue(depth);
    case Kind::Str: return StrChain(depth);
  }
  return NumChain(depth, true);
}

std::vector<Arg> Gen::Args(const Routine& r, int depth, std::string& ours) {
  // Builds each argument and appends its text to ours, separated by commas. A VAR parameter with
  // no fitting place makes the whole result empty, which callers detect by comparing its size with
  // params.
  std::vector<Arg> args;
  for (size_t i = 0; i < r.params.size(); ++i) {
    const VarDef* p = r.params[i];
    Arg a;
    std::string text;
    if (p->scope == VarDef::VarParam) {
      // The argument has the parameter's type; a procedure may write it.
      const bool write = !r.pure;
      if (p->type.shape == Type::Scalar) {
        const T want = p->type.elem;
        // The type must match exactly: an Int place does not serve a Byte parameter.
        if (!PickPlace([&](T t) { return t == want; }, write, depth, a.ref)) return {};
      } else {
        // A record of the parameter's type wherever it lies; an array of
        // its declared type, whole.
        const Type& want = p->type;
        auto fits = [&](const Type& t) {
          // Records match by definition alone, wherever they lie; arrays also need the same alias
          // and rec.
          return t.shape == want.shape && t.rec == want.rec && (t.shape == Type::Record || t.alias == want.alias);
        };
        if (!PickPath(fits, write, depth, a.ref)) return {};
      }
      text = Dialect(a.ref);
    } else {
      Gx v = ValueFor(p->type.elem, depth);
      // A value parameter takes an integer rounded from a real, a real
      // from an integer, a String from a character.
      ExprP e = v.e;
      // Bool and Char values pass as built, other kinds are converted to the parameter's kind.
      switch (KindOf(p->type.elem)) {
        case Kind::Int: e = ToInt(e); break;
        case Kind::Real: e = ToReal(e); break;
        case Kind::Str: e = ToStr(e); break;
        default: break;
      }
      // The value keeps the written text of the unconverted expression.
      a.value = WithText(e, v.ours);
      text = v.ours;
    }
    ours += (i ? ", " : "") + text;
    args.push_back(a);
  }
  return args;
}

Gx Gen::CallOf(const Routine& fn, int depth) {
  if (fn.openList) return OpenListCall(fn, depth);
  std::string ours;
  std::vector<Arg> args = Args(fn, std::max(depth, 0), ours);
  if (args.size() != fn.params.size()) {  // no argument fits a VAR parameter: a literal instead
    // A String function is replaced by a String operand, a Boolean one by a Boolean operand, any
    // other by the literal 1.
    return fn.result == T::Str ? StrOperand(0) : KindOf(fn.result) == Kind::Bool ? BoolOperand(0)
                                                                                         : IntLiteral(1);
  }
  // For self_ or partner_ the first argument becomes depthParam_ less 1 or 2, and the text is
  // rebuilt from all arguments so that it shows the new first one.
  if (&fn == self_ || &fn == partner_) {
    // A recursive call: its depth one or two below the caller's.
    LValue n;
    n.var = depthParam_;
    const Gx smaller = Apply(LoadOf(n), "-", IntLiteral(1 + static_cast<int32_t>(Pick(2))));
    args[0].value = WithText(smaller.e, smaller.ours);
    ours.clear();
    for (size_t i = 0; i < args.size(); ++i)
      ours += (i ? ", " : "") + (args[i].value ? args[i].value->ours : Dialect(args[i].ref));
  }
  auto e = std::make_shared<Expr>();
  e->op = Expr::Call;
  e->kind = KindOf(fn.result);
  e->fn = &fn;
  e->args = std::move(args);
  // A unit routine called from the program is sometimes written with kUnitName and a dot.
  e->qualified = fn.inUnit && !inUnit_ && Chance(50);
  return {(e->qualified ? std::string(kUnitName) + "." : "") + fn.name + "(" + ours + ")", e, Gx::Call};
}

const Routine* Gen::CallableFunction(const std::function<bool(T)>& result) {
  std::vector<const Routine*> fs;
  for (const Routine* f : functions_)
    if (result(f->result) && (!inUnit_ || f->inUnit) && (selfCalls_ || (f != self_ && f != partner_))) fs.push_back(f);
  if (ImpureAllowed()) {
    // Calls that change globals, where operands may see it, half the time.
    std::vector<const Routine*> impure;
    for (const Routine* f : impures_)
      if (result(f->result)) impure.push_back(f);
    // With no fitting pure function, any fitting impure one is taken; otherwise the impure list
    // replaces the pure one only by chance.
    if (!impure.empty() && (fs.empty() || Chance(50))) fs = impure;
  }
  if (fs.empty()) return nullptr;
  return fs[Pick(static_cast<uint32_t>(fs.size()))];
}

// ---- statements

const VarDef* Gen::Counter(int depth) {
  // One counter per loop nesting depth among the three in counters_: depth 3 and beyond get none,
  // so no loop is made there.
  return depth < static_cast<int>(counters_.size()) ? counters_[static_cast<size_t>(depth)] : nullptr;
}

StmtP Gen::Assignment(int depth) {
  LValue target;
  // shape: 0 and 1 give X := X op ..., 9 an object function's result, 0 to 2 S := S + ... for a
  // String; the rest go by the target's type.
  const uint32_t shape = Pick(10);
  // Any writable scalar place, its indexes built at depth 1.
  if (!PickPlace([](T) { return true; }, true, 1, target)) return nullptr;
  if (target.var->inUnit && !inUnit_ && Chance(50)) target.qualified = true;
  const T t = target.Scalar();
  Stmt s{};
  s.op = Stmt::Assign;
  s.target = target;
  Gx value;
  if (shape < 2 && Numeric(t)) {
    // X := X op ...: the same place on both sides, as loops step and sum.
    static const char* const ops[] = {"+", "-", "*", "+"};
    Gx self = LoadOf(target);
    // Shape 0 adds a literal from Pick(5), shape 1 a bracketed chain: C := C + 3 or C := C * (A -
    // 1).
    Gx r = shape == 0 ? IntLiteral(static_cast<int32_t>(Pick(5))) : Bracket(NumChain(depth, true));
    value = Apply(self, Of(ops), r);
  } else if (shape == 9 && !(current_ && current_->pure) && !inUnit_ && !instancesOf(true).empty() && Chance(50)) {
    // An object function's result, with plain operands after it.
    std::vector<const VarDef*> fits;
    for (const VarDef* v : instancesOf(true))
      if (KindOf(v->object->result) == KindOf(t) || (Numeric(t) && Numeric(v->object->result))) fits.push_back(v);
    // A Char target takes no object result, and no fitting instance drops the statement.
    if (fits.empty() || t == T::Char) return nullptr;
    bool ok;
    value = ObjectCall(fits[Pick(static_cast<uint32_t>(fits.size()))], 1, ok);
    if (!ok) return nullptr;
    // A plain operand may follow the call, joined by + or *.
    if (Numeric(t) && Chance(50)) value = Apply(value, Chance(50) ? "+" : "*", NumOperand(0));
  } else if (shape < 3 && t == T::Str) {
    Gx self = LoadOf(target);
    Gx r = StrOperand(depth);
    value = {self.ours + " + " + r.ours, Make(Expr::Concat, Kind::Str, {self.e, ToStr(r.e)}), Gx::Bracket};
    if (Chance(20)) {  // doubled, and more: cut at 255 characters
      Gx again = LoadOf(target);
      value = {value.ours + " + " + again.ours, Make(Expr::Concat, Kind::Str, {value.e, again.e}), Gx::Bracket};
    }
  } else if (t == T::Bool && Chance(35)) {
    value = JumpChain(1);  // a condition's value stored
  } else if (t == T::Char && Chance(40)) {
    // A character's code stepped: CHR(ORD(C) + k), or a text's first character.
    Gx from = Chance(70) ? LoadOf(target) : CharValue(1);
    Gx code{"ORD(" + from.ours + ")", Make(Expr::Ord, Kind::Int, {ToStr(from.e)}), Gx::Call};
    static const char* const ops[] = {"+", "-", "+", "*", "XOR"};
    Gx x = Apply(code, Of(ops), Chance(60) ? IntLiteral(static_cast<int32_t>(Pick(5))) : NumOperand(1));
    // A plain real operand turns the code real by Apply's rule, and a real code drops the
    // statement.
    if (x.kind() != Kind::Int) return nullptr;
    value = {"CHR(" + x.ours + ")", Make(Expr::Chr, Kind::Str, {x.e}), Gx::Call};
    if (Chance(15)) value = StrChain(1);
  } else {
    value = ValueFor(t, 1 + static_cast<int>(Pick(3)));
  }
  // A Char target keeps only a Char or String value; anything else drops the statement.
  if (t == T::Char && value.kind() != Kind::Char && value.kind() != Kind::Str) return nullptr;
  s.value = Rooted(value);
  return MakeStmt(std::move(s));
}

std::vector<StmtP> Gen::Body(int depth, int count) {
  std::vector<StmtP> body;
  for (int i = 0; i < count; ++i)
    if (StmtP s = Statement(depth)) body.push_back(s);
  // Failed statements are left out; if every one fails, an empty Block keeps the body from being
  // empty.
  if (body.empty()) {
    Stmt b{};
    b.op = Stmt::Block;
    body.push_back(MakeStmt(std::move(b)));
  }
  return body;
}

StmtP Gen::Loop(int depth) {
  const VarDef* c = Counter(depth);
  if (!c) return nullptr;
  LValue cv;
  cv.var = c;
  // kind 0 makes a FOR loop, 1 a WHILE, 2 a REPEAT.
  const uint32_t kind = Pick(3);
  if (kind == 0) {
    // FOR over a counter or another ordinal variable, often an array's range.
    Stmt s{};
    s.op = Stmt::For;
    s.target = cv;
    LValue other;
    // An untyped VAR parameter is never the FOR variable, since its type comes from its first
    // store.
    if (Chance(30) && PickPlace([](T t) { return t == T::Int || t == T::Byte || t == T::Word; }, true, 0, other) &&
        other.Whole() && !other.var->untyped)
      s.target = other;  // a global, a parameter: read after the loop
    // From here c is the FOR variable, the one locked while the body is made.
    c = s.target.var;
    s.down = Chance(30);
    Gx from, to;
    const T ct = c->type.elem;
    if (Chance(15)) {
      // Up to the type's last value or down to its first: the loop ends there.
      const int32_t last = ct == T::Byte ? 255 : ct == T::Word ? 65535 : INT32_MAX;
      const int32_t first = ct == T::Int ? INT32_MIN : 0;
      const int32_t span = static_cast<int32_t>(Pick(4));
      from = IntLiteral(s.down ? first + span : last - span);
      to = IntLiteral(s.down ? first : last);
      if (Chance(30)) {  // or one short of it
        to = IntLiteral(s.down ? first + 1 : last - 1);
      }
    } else if (Chance(50)) {
      // From is Pick(6) less 2 and to is from plus Pick(6) less 1, so to may be one below from and
      // the loop make no pass; from 1 and to 4 gives 1 TO 4, or 4 DOWNTO 1 when swapped.
      from = IntLiteral(static_cast<int32_t>(Pick(6)) - 2);
      to = IntLiteral(from.e->i + static_cast<int32_t>(Pick(6)) - 1);
      if (s.down) std::swap(from, to);
    } else {
      from = NumChain(0, true);
      to = NumChain(0, true);
      if (from.kind() != Kind::Int || to.kind() != Kind::Int) return nullptr;  // both must be integers
    }
    s.value = Rooted(from);
    s.cond = Rooted(to);
    locked_.insert(c);
    s.body = {Statement(depth + 1)};
    locked_.erase(c);
    // A body that cannot be made drops the whole loop.
    if (!s.body[0]) return nullptr;
    return MakeStmt(std::move(s));
  }
  // WHILE and REPEAT count their passes in the counter.
  Stmt init{};
  init.op = Stmt::Assign;
  init.target = cv;
  init.value = Rooted(IntLiteral(0));
  const int32_t passes = 1 + static_cast<int32_t>(Pick(5));
  // WHILE runs while C < passes and REPEAT stops once C >= passes: with passes 3, each makes at
  // most three passes.
  Gx guard = Compare(LoadOf(cv), kind == 1 ? "<" : ">=", IntLiteral(passes));
  Gx cond = Bracket(guard);
  if (Chance(50)) {
    Gx other = Chance(30) ? Bracket(JumpChain(0)) : BoolOperand(1);
    // AND for WHILE and OR for REPEAT can only end the loop sooner, so the counter still bounds
    // its passes.
    const char* op = kind == 1 ? "AND" : "OR";
    cond = {cond.ours + " " + op + " " + other.ours,
            Make(Expr::Logic, Kind::Bool, {cond.e, other.e}, kind == 1 ? '&' : '|'), Gx::Bracket};
  }
  Stmt step{};
  step.op = Stmt::Assign;
  step.target = cv;
  step.value = Rooted(Apply(LoadOf(cv), "+", IntLiteral(1)));
  // The counter is locked while the body is made, and the step is appended after the body, so only
  // the step writes it.
  locked_.insert(c);
  std::vector<StmtP> body = Body(depth + 1, 1 + static_cast<int>(Pick(3)));
  locked_.erase(c);
  body.push_back(MakeStmt(step));
  Stmt loop{};
  loop.op = kind == 1 ? Stmt::While : Stmt::Repeat;
  loop.cond = Rooted(cond);
  // WHILE gets one Block holding its statements; REPEAT holds them directly.
  if (kind == 1) {
    Stmt b{};
    b.op = Stmt::Block;
    b.body = std::move(body);
    loop.body = {MakeStmt(std::move(b))};
  } else {
    loop.body = std::move(body);
  }
  Stmt both{};
  both.op = Stmt::Block;
  // C := 0 and the loop form one statement, so the counter starts again each time the loop is
  // reached.
  both.body = {MakeStmt(std::move(init)), MakeStmt(std::move(loop))};
  return MakeStmt(std::move(both));
}

StmtP Gen::Statement(int depth) {
  // Below depth 3 any statement may be made; at depth 3 only those that hold no other statement.
  const bool nest = depth < 3;
  // Up to eight tries; nullptr when all fail.
  for (int tries = 0; tries < 8; ++tries) {
    // Built-in procedures, stores through typecasts and into bits, a store
    // read back at once, a store into an equivalence.
    if (const uint32_t extra = Pick(100); extra < 22) {
      // Of Pick(100) below 22: 0 to 7 a built-in, 8 to 13 a typecast or bit store, 14 to 18 a
      // store read back, 19 to 21 an equivalence store.
      StmtP s = extra < 8    ? BuiltinStatement(depth)
                : extra < 14 ? CastOrBitStore(depth)
                : extra < 19 ? StoreThenRead(depth)
                             : EquivalenceWrite(depth);
      if (s) return s;
      continue;
    }
    const uint32_t pick = Pick(nest ? 26 : 16);
    const uint32_t k = !nest && pick >= 14 ? 24 : pick;  // no statement inside another
    // k 0 to 9 gives an assignment, 10 a String character, 11 a call, 12 an object call (else a
    // call), 13 EXIT, 14 to 16 IF, 17 to 20 a loop, 21 CASE, 22, 23 and 25 a block, 24 a call; at
    // depth 3 a pick of 14 or 15 becomes 24.
    if (k < 10) {
      if (StmtP s = Assignment(depth)) return s;
      continue;
    }
    if (k < 11) {  // S[i] := a character, within the length
      LValue lv;
      if (!PickPlace([](T t) { return t == T::Str; }, true, 1, lv) || !lv.Whole()) continue;
      Stmt s{};
      s.op = Stmt::SetChar;
      s.target = lv;
      s.value = Rooted(CharValue(1));
      ++noImpure_;
      // The index is 1 + Pick(3) or a chain, with noImpure_ raised while it is made.
      Gx i = Chance(70) ? IntLiteral(1 + static_cast<int32_t>(Pick(3))) : NumChain(1, true);
      --noImpure_;
      s.index = WithText(ToInt(i.e), i.ours);
      return MakeStmt(std::move(s));
    }
    // An object call needs an instance, a routine that may change more than its own variables, and
    // the program rather than the unit.
    if (k == 12 && !t_.instances.empty() && !(current_ && current_->pure) && !inUnit_) {  // through an object's instance
      const std::vector<const VarDef*> all = instancesOf(false);
      bool ok;
      Gx call = ObjectCall(all[Pick(static_cast<uint32_t>(all.size()))], 1, ok);
      if (!ok) continue;
      Stmt s{};
      s.op = Stmt::CallProc;
      s.fn = call.e->fn;
      s.instance = call.e->instance;
      s.args = call.e->args;
      return MakeStmt(std::move(s));
    }
    if (k < 13 || k >= 24) {  // a procedure, or a function whose result is dropped
      std::vector<const Routine*> procs;
      for (const Routine* p : procedures_)
        if (!inUnit_ || p->inUnit) procs.push_back(p);
      // A pure routine calls no procedure; elsewhere mostly a procedure, else a function whose
      // result is dropped.
      const bool proc = !procs.empty() && !(current_ && current_->pure) && Chance(80);
      const Routine* r = proc ? procs[Pick(static_cast<uint32_t>(procs.size()))]
                              : CallableFunction([](T) { return true; });
      // Open-list routines are not called as statements here.
      if (!r || r->openList) continue;
      std::string ours;
      std::vector<Arg> args = Args(*r, 1, ours);
      if (args.size() != r->params.size()) continue;
      Stmt s{};
      s.op = Stmt::CallProc;
      s.fn = r;
      s.args = std::move(args);
      s.qualified = r->inUnit && !inUnit_ && Chance(50);
      return MakeStmt(std::move(s));
    }
    if (k < 14) {
      // EXIT needs a routine other than the run procedure and a nested position, and is always
      // guarded by an IF.
      if (!current_ || inRun_ || depth == 0) continue;
      Stmt s{};
      s.op = Stmt::Exit;
      Stmt i{};
      i.op = Stmt::If;
      i.cond = Rooted(BoolExpr(1));
      i.body = {MakeStmt(std::move(s))};
      return MakeStmt(std::move(i));
    }
    if (k < 17) {
      Stmt s{};
      s.op = Stmt::If;
      Gx cond;
      const uint32_t form = Pick(10);
      // form 0 to 2 gives a condition of JumpChain, 3 to 5 a condition with side effects when one
      // can be made, the rest a plain Boolean expression.
      if (form < 3) cond = JumpChain(1);
      else if (form >= 6 || !SideEffectCondition(1, cond)) cond = BoolExpr(2);
      s.cond = Rooted(cond);
      s.body = {Statement(depth + 1)};
      if (!s.body[0]) continue;
      if (Chance(50)) {
        s.other = {Statement(depth + 1)};
        if (!s.other[0]) s.other.clear();
      }
      return MakeStmt(std::move(s));
    }
    if (k < 21) {
      if (StmtP s = Loop(depth)) return s;
      continue;
    }
    if (k < 22) {
      Stmt s{};
      s.op = Stmt::Case;
      Gx sel = NumChain(1, true);
      // CASE needs an integer selector.
      if (sel.kind() != Kind::Int) continue;
      s.value = Rooted(sel);
      const int branches = 1 + static_cast<int>(Pick(4));
      for (int b = 0; b < branches; ++b) {
        // Labels from Pick(8) less 2 may repeat; the first label equal to the selector wins.
        s.labels.push_back(Rooted(IntLiteral(static_cast<int32_t>(Pick(8)) - 2)));
        StmtP st = Statement(depth + 1);
        if (!st) st = Assignment(depth + 1);
        // A branch that cannot be made gives up the whole statement at once, without the remaining
        // tries.
        if (!st) return nullptr;
        s.body.push_back(st);
      }
      if (Chance(60))
        if (StmtP e = Statement(depth + 1)) s.other = {e};
      return MakeStmt(std::move(s));
    }
    Stmt s{};
    s.op = Stmt::Block;
    s.body = Body(depth + 1, 1 + static_cast<int>(Pick(3)));
    return MakeStmt(std::move(s));
  }
  return nullptr;
}

// Every variable given a value first, so that nothing reads what a previous
// use left.
std::vector<StmtP> Gen::Initialise(const std::vector<const VarDef*>& vars) {
  std::vector<StmtP> out;
  auto one = [&](const LValue& lv) {
    // A Boolean place sometimes takes OddBoolean's statement; when that gives none, a literal is
    // stored instead.
    if (lv.Scalar() == T::Bool && Chance(40))
      if (StmtP odd = OddBoolean(lv)) return out.push_back(odd);
    Stmt s{};
    s.op = Stmt::Assign;
    s.target = lv;
    Gx v;
    switch (lv.Scalar()) {
      // Ordinals mostly get Pick(20) less 3, else one of kIntLiterals; reals sometimes an integer
      // literal from Pick(9).
      case T::Int: case T::Byte: case T::Word: v = IntLiteral(Chance(60) ? static_cast<int32_t>(Pick(20)) - 3 : Of(kIntLiterals)); break;
      case T::Real: case T::Single: case T::Double: v = Chance(30) ? IntLiteral(static_cast<int32_t>(Pick(9))) : RealLiteral(); break;
      case T::Bool: {
        auto e = std::make_shared<Expr>();
        e->op = Expr::BoolLit;
        e->kind = Kind::Bool;
        e->i = Chance(50);
        v = {e->i ? "TRUE" : "FALSE", e, Gx::Plain};
        break;
      }
      case T::Char: {
        auto e = std::make_shared<Expr>();
        e->op = Expr::StrLit;
        e->kind = Kind::Char;
        e->text = std::string(1, Of(kChars));
        v = {"'" + e->text + "'", e, Gx::Plain};
        break;
      }
      case T::Str: {
        auto e = std::make_shared<Expr>();
        e->op = Expr::StrLit;
        e->kind = Kind::Str;
        e->text = Of(kStrings);
        // A text shorter than three characters is replaced by abcdef.
        if (e->text.size() < 3) e->text = "abcdef";
        std::string quoted = "'";
        for (char c : e->text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        v = {quoted + "'", e, Gx::Plain};
        break;
      }
    }
    s.value = Rooted(v);
    out.push_back(MakeStmt(std::move(s)));
  };
  for (const VarDef* v : vars) {
    LValue lv;
    lv.var = v;
    // A loop counter gets a small whole value from Pick(4), without walking its type.
    if (std::find(counters_.begin(), counters_.end(), v) != counters_.end()) {
      Stmt s{};
      s.op = Stmt::Assign;
      s.target = lv;
      s.value = Rooted(IntLiteral(static_cast<int32_t>(Pick(4))));
      out.push_back(MakeStmt(std::move(s)));
      continue;
    }
    // Any other variable has each scalar place stored by one.
    EachScalar(lv, v->type, one);
  }
  return out;
}

// Every scalar place of a variable, by constant indexes.
void Gen::EachScalar(LValue lv, const Type& t, const std::function<void(const LValue&)>& f) {
  // lv is taken by value, so the steps pushed here never reach the caller. An array [-2..1] of a
  // record of two scalar fields gives eight places, by indexes -2 to 1 and fields 0 and 1.
  switch (t.shape) {
    case Type::Scalar: f(lv); break;
    case Type::Array:
      for (int32_t i = t.lo; i <= t.hi; ++i) {
        Step st;
        st.index = Rooted(IntLiteral(i));
        lv.steps.push_back(st);
        EachScalar(lv, t.Element(), f);
        lv.steps.pop_back();
      }
      break;
    case Type::Record:
      for (size_t k = 0; k < t.rec->fields.size(); ++k) {
        Step st;
        st.field = static_cast<int>(k);
        lv.steps.push_back(st);
        EachScalar(lv, t.rec->fields[k].type, f);
        lv.steps.pop_back();
      }
      break;
  }
}

// A function's heading, RESULT, locals and loop counters; the parameters
// start with N : INTEGER for a recursive one.
Routine& Gen::FunctionHead(bool pure, bool recursive) {
  t_.routines.push_back({});
  Routine& r = t_.routines.back();
  r.name = Name(inUnit_ ? "UF" : "F", nRoutine_);
  r.function = true;
  r.procedureKeyword = Chance(20);
  r.pure = pure;
  r.inUnit = inUnit_;
  static const T results[] = {T::Int, T::Int, T::Byte, T::Word, T::Real, T::Single, T::Double, T::Bool, T::Str};
  r.result = Of(results);
  if (recursive) {
    Type n;
    n.elem = T::Int;
    // N is made first, so params.front() is N, which FunctionBody and CallOf take as the depth
    // parameter.
    NewVar("N", n, VarDef::Param, &r);
  }
  // A non-recursive function gets at least one parameter; a recursive one has N and Pick's count
  // more.
  const int params = (recursive ? 0 : 1) + static_cast<int>(Pick(Chance(25) ? 7 : 4));
  for (int p = 0; p < params; ++p) {
    Type t;
    // The unit's routines take scalars: the program's types are not the unit's.
    bool var = Chance(25);
    if (var && Chance(40) && !inUnit_) {
      t = RandomType(true, true);
      // An array with no declared type falls back to a scalar of its element type, so each VAR
      // array parameter made here has an alias Args can match.
      if (t.shape == Type::Array && t.alias.empty()) t.shape = Type::Scalar;
    } else {
      t.elem = AnyScalar();
      // A Char parameter becomes a String.
      if (t.elem == T::Char) t.elem = T::Str;
    }
    NewVar("P" + std::to_string(p + 1), t, var ? VarDef::VarParam : VarDef::Param, &r);
  }
  // A recursive function is never STDCALL.
  r.stdcall = !recursive && Chance(15);
  Type rt;
  rt.elem = r.result;
  // RESULT is made before the locals, so it is the first of r.locals.
  NewVar("RESULT", rt, VarDef::Result, &r);
  const int locals = 1 + static_cast<int>(Pick(4));
  for (int l = 0; l < locals; ++l) NewVar("L" + std::to_string(l + 1), RandomType(true, false), VarDef::Local, &r);
  return r;
}

// The body: every local given a value, statements, RESULT. A recursive
// function returns at once where N is 0 or less; only the other branch
// calls it (and its partner) again, with N smaller.
void Gen::FunctionBody(Routine& r, bool recursive) {
  std::vector<const VarDef*> inits(r.locals.begin(), r.locals.end());  // RESULT first
  counters_.clear();
  for (int c = 0; c < 3; ++c) {
    Type ct;
    ct.elem = T::Int;
    // The counters follow the locals, and so RESULT, in the list to initialise.
    counters_.push_back(NewVar("C" + std::to_string(c + 1), ct, VarDef::Local, &r));
  }
  current_ = &r;
  LValue res;
  res.var = r.locals.front();
  inits.insert(inits.end(), counters_.begin(), counters_.end());
  r.body = Initialise(inits);
  auto resultOf = [&](int depth) {
    Stmt s{};
    s.op = Stmt::Assign;
    s.target = res;
    s.value = Rooted(ValueFor(r.result, depth));
    return MakeStmt(std::move(s));
  };
  if (recursive) {
    // N is locked, so no statement in the body stores into it.
    depthParam_ = r.params.front();
    locked_.insert(depthParam_);
    LValue n;
    n.var = depthParam_;
    Stmt choose{};
    choose.op = Stmt::If;
    // IF N <= 0 THEN RESULT := a value ELSE the body and a result from a call again.
    choose.cond = Rooted(Compare(LoadOf(n), "<=", IntLiteral(0)));
    choose.body = {resultOf(1)};
    // While set, expressions of the body may call the function or its partner too; each such call
    // goes through CallOf, which lowers N.
    selfCalls_ = true;
    Stmt more{};
    more.op = Stmt::Block;
    more.body = Body(1, 1 + static_cast<int>(Pick(3)));
    // The result always takes a call of its own.
    const Routine& again = partner_ && Chance(70) ? *partner_ : r;
    Gx call = CallOf(again, 1);
    Gx value = call;
    const Kind k = KindOf(r.result);
    // A numeric result with a numeric callee becomes an operand plus or minus the call; a Boolean
    // with a Boolean callee becomes NOT of it; a String callee's result is joined with a String
    // operand.
    if (Numeric(r.result)) {
      if (KindOf(again.result) == Kind::Int || KindOf(again.result) == Kind::Real)
        value = Apply(Chance(50) ? NumOperand(1) : IntLiteral(1 + static_cast<int32_t>(Pick(9))), Chance(50) ? "+" : "-",
                      call);
      else value = NumChain(1, true);
    } else if (k == Kind::Bool) {
      value = KindOf(again.result) == Kind::Bool ? Gx{"NOT(" + call.ours + ")", Make(Expr::NotBool, Kind::Bool, {call.e}), Gx::Plain}
                                                  : BoolExpr(1);
    } else if (again.result == T::Str) {
      Gx tail = StrOperand(1);
      value = {call.ours + " + " + tail.ours, Make(Expr::Concat, Kind::Str, {call.e, ToStr(tail.e)}), Gx::Bracket};
    } else {
      value = StrChain(1);
    }
    Stmt last{};
    last.op = Stmt::Assign;
    last.target = res;
    last.value = Rooted(value);
    more.body.push_back(MakeStmt(std::move(last)));
    selfCalls_ = false;
    choose.other = {MakeStmt(std::move(more))};
    r.body.push_back(MakeStmt(std::move(choose)));
    locked_.erase(depthParam_);
    depthParam_ = nullptr;
  } else {
    // RESULT may be stored before the body, after it, or both; Initialise has already given it a
    // value.
    if (Chance(50)) r.body.push_back(resultOf(1));
    for (const StmtP& s : Body(1, 1 + static_cast<int>(Pick(4)))) r.body.push_back(s);
    if (Chance(70)) r.body.push_back(resultOf(2));
  }
  current_ = nullptr;
}

// A function: pure ones may be called anywhere; the others change globals,
// and only routines that change globals themselves call them.
void Gen::MakeFunction(bool pure) {
  Routine& r = FunctionHead(pure, false);
  // Pure functions go to functions_, which any routine may call; the others to impures_.
  FunctionBody(r, false);
  (pure ? functions_ : impures_).push_back(&r);
}

void Gen::MakeProcedure() {
  t_.routines.push_back({});
  Routine& r = t_.routines.back();
  r.name = Name(inUnit_ ? "UP" : "P", nRoutine_);
  r.pure = false;
  r.inUnit = inUnit_;
  // A STDCALL procedure takes no untyped parameter.
  r.stdcall = Chance(15);
  // A procedure gives VAR parameters more often than a function does.
  const int params = static_cast<int>(Pick(Chance(25) ? 8 : 5));
  std::vector<StmtP> typing;  // the untyped parameters' first statements
  for (int p = 0; p < params; ++p) {
    Type t;
    const bool var = Chance(55);
    if (var && Chance(40) && !inUnit_) {
      t = RandomType(true, true);
      if (t.shape == Type::Array && t.alias.empty()) t.shape = Type::Scalar;
    } else {
      t.elem = AnyScalar();
      if (!var && t.elem == T::Char) t.elem = T::Str;
    }
    VarDef* param = NewVar("P" + std::to_string(p + 1), t, var ? VarDef::VarParam : VarDef::Param, &r);
    // Only a scalar VAR parameter that is not a Char, in a routine that is not STDCALL, may be
    // untyped.
    if (var && t.shape == Type::Scalar && t.elem != T::Char && !r.stdcall && Chance(30)) {
      // Untyped: its first assignment gives it the value's type, a literal's
      // (Integer, Real, String) or a variable's.
      Gx value;
      LValue from;
      const T want = t.elem;
      // Int, Real and Str take a literal; the other types take a whole global of the same type.
      const bool literal = want == T::Int || want == T::Real || want == T::Str;
      const bool found = !literal && PickPlace([&](T u) { return u == want; }, false, 0, from) && from.Whole() &&
                         from.var->scope == VarDef::Global;
      if (literal) value = want == T::Int ? IntLiteral(Of(kIntLiterals)) : want == T::Real ? RealLiteral()
                                                                                           : ConstantOf(T::Str);
      else if (found) value = LoadOf(from);
      else continue;
      param->untyped = true;
      Stmt s{};
      s.op = Stmt::Assign;
      s.target.var = param;
      s.value = Rooted(value);
      typing.push_back(MakeStmt(std::move(s)));
    }
  }
  const int locals = static_cast<int>(Pick(4));
  std::vector<const VarDef*> inits;
  for (int l = 0; l < locals; ++l) inits.push_back(NewVar("L" + std::to_string(l + 1), RandomType(true, false), VarDef::Local, &r));
  counters_.clear();
  for (int c = 0; c < 3; ++c) {
    Type ct;
    ct.elem = T::Int;
    counters_.push_back(NewVar("C" + std::to_string(c + 1), ct, VarDef::Local, &r));
  }
  current_ = &r;
  inits.insert(inits.end(), counters_.begin(), counters_.end());
  // The typing stores come first, then the locals and counters get values, then the body at depth
  // 0.
  r.body = typing;
  for (const StmtP& s : Initialise(inits)) r.body.push_back(s);
  for (const StmtP& s : Body(0, 2 + static_cast<int>(Pick(5)))) r.body.push_back(s);
  procedures_.push_back(&r);
  current_ = nullptr;
}

// An object routine: its variables live in each of its instances, given
// their values by a call with 0 as the first argument; a call with another
// runs its body. It changes nothing but its instance's variables.
void Gen::MakeObject() {
  t_.routines.push_back({});
  Routine& r = t_.routines.back();
  r.name = Name("O", nRoutine_);
  r.object = true;
  // Pure, so its statements store only into its instance's variables, its locals, parameters and
  // RESULT.
  r.pure = true;
  r.function = Chance(70);
  static const T results[] = {T::Int, T::Int, T::Byte, T::Word, T::Real, T::Single, T::Double, T::Bool, T::Str};
  if (r.function) r.result = Of(results);
  Type mode;
  mode.elem = T::Int;
  // P1 chooses between giving the instance values and running the body.
  const VarDef* first = NewVar("P1", mode, VarDef::Param, &r);
  const int params = static_cast<int>(Pick(3));
  for (int p = 0; p < params; ++p) {
    Type t;
    t.elem = AnyScalar();
    if (t.elem == T::Char) t.elem = T::Str;
    NewVar("P" + std::to_string(p + 2), t, VarDef::Param, &r);
  }
  std::vector<const VarDef*> result;
  if (r.function) {
    Type rt;
    rt.elem = r.result;
    result.push_back(NewVar("RESULT", rt, VarDef::Result, &r));
  }
  std::vector<const VarDef*> vars;
  const int count = 1 + static_cast<int>(Pick(4));
  // The object's variables and counters are of scope Object, so each instance holds its own cells
  // of them.
  for (int v = 0; v < count; ++v) vars.push_back(NewVar("V" + std::to_string(v + 1), RandomType(true, true), VarDef::Object, &r));
  counters_.clear();
  for (int c = 0; c < 3; ++c) {
    Type ct;
    ct.elem = T::Int;
    counters_.push_back(NewVar("C" + std::to_string(c + 1), ct, VarDef::Object, &r));
  }
  vars.insert(vars.end(), counters_.begin(), counters_.end());
  current_ = &r;
  // RESULT gets a value on every call, before the branch.
  r.body = Initialise(result);
  Stmt choose{};
  choose.op = Stmt::If;
  LValue p1;
  p1.var = first;
  choose.cond = Rooted(Compare(LoadOf(p1), "=", IntLiteral(0)));
  Stmt init{};
  init.op = Stmt::Block;
  // The counters are among vars, so they too get values in the P1 = 0 branch.
  init.body = Initialise(vars);
  Stmt work{};
  work.op = Stmt::Block;
  work.body = Body(1, 2 + static_cast<int>(Pick(4)));
  choose.body = {MakeStmt(std::move(init))};
  choose.other = {MakeStmt(std::move(work))};
  r.body.push_back(MakeStmt(std::move(choose)));
  if (r.function && Chance(60)) {
    Stmt last{};
    last.op = Stmt::Assign;
    last.target.var = result.front();
    last.value = Rooted(ValueFor(r.result, 2));
    r.body.push_back(MakeStmt(std::move(last)));
  }
  current_ = nullptr;
  // Each instance is a VarDef of scope Instance whose slot is its index in t_.instances; its name
  // draws on the globals' counter.
  const int instances = 1 + static_cast<int>(Pick(2));
  for (int i = 0; i < instances; ++i) {
    t_.vars.push_back({});
    VarDef* v = &t_.vars.back();
    v->name = Name("I", nGlobal_);
    v->scope = VarDef::Instance;
    v->object = &r;
    v->slot = static_cast<int>(t_.instances.size());
    t_.instances.push_back(v);
  }
}

std::vector<const VarDef*> Gen::instancesOf(bool functions) const {
  std::vector<const VarDef*> out;
  for (const VarDef* v : t_.instances)
    if (!functions || v->object->function) out.push_back(v);
  return out;
}

// A call through an instance; its first argument mostly runs the body.
Gx Gen::ObjectCall(const VarDef* instance, int depth, bool& ok) {
  const Routine& r = *instance->object;
  std::string ours;
  std::vector<Arg> args = Args(r, depth, ours);
  ok = args.size() == r.params.size();
  if (!ok) return {};
  // Otherwise the first argument stays as Args made it, which may be any integer.
  if (Chance(85)) args[0].value = Rooted(IntLiteral(1 + static_cast<int32_t>(Pick(3))));
  ours.clear();
  // Object parameters are all value parameters, so each argument has a value to write.
  for (const Arg& a : args) ours += (ours.empty() ? "" : ", ") + a.value->ours;
  auto e = std::make_shared<Expr>();
  e->op = Expr::Call;
  e->kind = KindOf(r.result);
  e->fn = &r;
  e->instance = instance;
  e->args = std::move(args);
  return {instance->name + "(" + ours + ")", e, Gx::Call};
}

void Gen::MakeRun() {
  t_.routines.push_back({});
  Routine& r = t_.routines.back();
  // The prefix keeps this run procedure apart from those of other programs in one source.
  r.name = t_.prefix + "RUN";
  r.pure = false;
  const int locals = 1 + static_cast<int>(Pick(4));
  std::vector<const VarDef*> mine;
  for (int l = 0; l < locals; ++l) mine.push_back(NewVar("L" + std::to_string(l + 1), RandomType(true, true), VarDef::Local, &r));
  counters_.clear();
  for (int c = 0; c < 3; ++c) {
    Type ct;
    // The third counter may be a Byte or Word, which gives FOR loops those types' limits.
    ct.elem = c == 2 && Chance(30) ? (Chance(50) ? T::Byte : T::Word) : T::Int;
    counters_.push_back(NewVar("C" + std::to_string(c + 1), ct, VarDef::Local, &r));
  }
  // Outputs for the locals, copied at the end.
  std::vector<std::pair<const VarDef*, const VarDef*>> outs;
  for (const VarDef* l : mine) outs.push_back({l, NewVar(Name("O", nGlobal_), l->type, VarDef::Global, nullptr)});
  // The loop counters, as their loops left them.
  for (const VarDef* c : counters_) outs.push_back({c, NewVar(Name("O", nGlobal_), c->type, VarDef::Global, nullptr)});
  // And for the unit's globals, which the runner does not print.
  for (size_t g = 0, n = t_.globals.size(); g < n; ++g)
    if (t_.globals[g]->inUnit) outs.push_back({t_.globals[g], NewVar(Name("O", nGlobal_), t_.globals[g]->type, VarDef::Global, nullptr)});
  current_ = &r;
  // inRun_ keeps EXIT out of the run procedure.
  inRun_ = true;
  Model model(t_);
  // The model runs each statement as it is made; a statement it refuses is taken back, the state
  // restored, and nothing kept.
  auto run = [&](const StmtP& s) {
    const auto saved = model.Save();
    try {
      model.Exec(*s, model.RunFrame());
      r.body.push_back(s);
      return true;
    } catch (const Unsound&) {
      model.Restore(saved);
      return false;
    }
  };
  std::vector<const VarDef*> all;
  // A global with an initial value is left as it starts; the output globals made above get values
  // here too.
  for (const VarDef* g : t_.globals)
    if (!g->initial) all.push_back(g);
  all.insert(all.end(), mine.begin(), mine.end());
  all.insert(all.end(), counters_.begin(), counters_.end());
  for (const StmtP& s : Initialise(all)) run(s);
  // Every instance given its variables' values: its routine with 0 first.
  for (const VarDef* instance : t_.instances) {
    Stmt call{};
    call.op = Stmt::CallProc;
    call.fn = instance->object;
    call.instance = instance;
    for (const VarDef* p : instance->object->params) {
      Arg a;
      // The first argument is 0, so each instance's variables get their values.
      a.value = Rooted(p == instance->object->params.front() ? IntLiteral(0) : ValueFor(p->type.elem, 0));
      if (KindOf(p->type.elem) == Kind::Int) a.value = WithText(ToInt(a.value), a.value->ours);
      if (KindOf(p->type.elem) == Kind::Real) a.value = WithText(ToReal(a.value), a.value->ours);
      if (KindOf(p->type.elem) == Kind::Str) a.value = WithText(ToStr(a.value), a.value->ours);
      call.args.push_back(a);
    }
    run(MakeStmt(std::move(call)));
  }
  const int statements = 6 + static_cast<int>(Pick(14));
  for (int i = 0; i < statements; ++i) {
    // Each statement has up to six tries; a statement that never runs is simply skipped.
    for (int tries = 0; tries < 6; ++tries) {
      StmtP s = Statement(0);
      if (s && run(s)) break;
    }
  }
  for (const auto& [local, out] : outs) {
    LValue from;
    from.var = local;
    EachScalar(from, local->type, [&](const LValue& place) {
      Stmt c{};
      c.op = Stmt::Assign;
      c.target = place;
      // The copy keeps the place's steps on the output global, which has the same type.
      c.target.var = out;
      c.value = Rooted(LoadOf(place));
      run(MakeStmt(std::move(c)));
    });
  }
  current_ = nullptr;
}

Program Gen::Build(uint64_t seed) {
  // Routines are made in order and each list of callables only holds those made before, so later
  // procedures may call earlier functions and object instances. MakeRun comes last, so
  // t_.routines.back() is the run procedure.
  Declare();
  if (Chance(40)) MakeUnit();
  const int functions = 1 + static_cast<int>(Pick(3)), procedures = 1 + static_cast<int>(Pick(3));
  for (int i = 0; i < functions; ++i) MakeFunction(i == 0 || Chance(60));
  if (Chance(60)) MakeFunction(false);  // one that changes globals
  if (Chance(35)) MakeRecursive();
  if (Chance(20)) MakeMutual();
  if (Chance(25)) MakeOpenList();
  const int objects = static_cast<int>(Pick(3));
  for (int i = 0; i < objects; ++i) MakeObject();
  for (int i = 0; i < procedures; ++i) MakeProcedure();
  if (Chance(35)) MakeEquivalence();
  MakeRun();
  // The model's outputs: the run again from the start, as the statements kept.
  Model model(t_);
  Program p;
  p.seed = seed;
  p.prefix = t_.prefix;
  try {
    for (const StmtP& s : t_.routines.back().body) model.Exec(*s, model.RunFrame());
    p.expected = model.Outputs();
  } catch (const Unsound& u) {
    p.expected = {std::string("model: ") + u.what()};
  }
  p.ours = DialectProgram(t_);
  p.theirs = PascalProgram(t_);
  p.unitOurs = DialectUnitInterface(t_);
  p.unitOursBodies = DialectUnitImplementation(t_);
  p.unitTheirs = PascalUnitInterface(t_);
  p.unitTheirsBodies = PascalUnitImplementation(t_);
  p.run = t_.routines.back().name;
  p.print = t_.prefix + "PRINT";
  return p;
}

namespace {

// A raw string, returned as it stands by GeneratorRules.
const char* const kRules = R"(Where the dialect's rules differ from Pascal's, the twin spells them out:
  - operators apply left to right, without precedence: the twin brackets
    every operation, in the order the dialect applies them;
  - an Integer and a real meet in real mode when the real is a plain
    operand; a bracketed operand (or a call's result) of the other kind
    joins the left operand's mode instead: the real side is rounded to
    nearest and the pair computed as integers (a call's Integer result in
    real mode is the one exception: it becomes real) -- the twin writes
    round() and extended() where the dialect converts;
  - AND, OR and XOR of integers round a real side; MOD, SHL, SHR, ANDINT,
    ORINT and XORINT take the whole rest of the expression as their right
    operand (written as the last operation of the twin's brackets);
  - integers wrap; "/" and DIV of integers truncate, give 0 for a zero
    divisor and MinInt for MinInt / -1 (the twin's sdiv), of reals give 0
    for a zero divisor (rdiv0); MOD by -1 gives 0 (smod); shifts count
    modulo 32 (sshl, sshr);
  - a real stored into an Integer, Byte or Word saturates (satI, satB,
    satW), an integer is cut to the low bytes (byte(), word());
  - a Boolean is one byte and may hold any (a typecast or a MOVE puts it
    there): the twin holds it as a byte; AND, OR and XOR act on the bytes,
    NOT flips the low bit, "=" of Booleans asks whether the low bits agree
    (0 or 1), "<>" is the bytes' XOR, "<" and the other orderings compare
    the bytes unsigned, and IF, WHILE, UNTIL, a bit store and FIXBIT take
    the byte 1 alone for TRUE;
  - a typecast BYTE(X), WORD(X), INTEGER(X) or BOOLEAN(X) reads or writes
    the first bytes of X (the twin's typed pointer to X); X.N is bit N
    (bitget, bitput); MOVE copies bytes;
  - the string built-ins clamp: COPY of an empty text, from past its end or
    of a negative count is empty, from below 1 starts at 1; INSERT at below
    1 inserts first, past the end appends, and cuts at 255 characters;
    DELETE from below 1 or past the end, or of no characters, does nothing;
    STRTOINT reads blanks, a sign, "$", "x", "X" or "0x", then digits until
    one does not fit or the value passed 214748364, 2147483648 keeping its
    32 bits (the twin's b_strtoint); INTTOHEX pads to its digits, at most
    255; TRUNC keeps the low 32 bits of the 64-bit truncation; SETBIT,
    RESETBIT, FIXBIT and TESTBIT take the bit number modulo 32;
  - a FOR loop reads its limit once, steps after its body and never past
    its type's last value (the twin's WHILE loop, with a temporary);
  - CASE takes the first label that equals the selector (an IF chain);
  - AND and OR compute both sides ({$B+}), and operands are computed left
    to right, each call's arguments before the call: where a statement
    calls a function that changes globals, the twin computes its operands
    one by one into temporaries in that order;
  - an object routine (SOBJECT) keeps its variables in each instance: the
    twin's routine takes the instance's record of them first (self);
  - PROCEDURE with a result type declares a function;
  - a routine declared by a heading between INTERFACE and IMPLEMENTATION
    may be called before its body (the twin's forward);
  - an open list hands the routine each item's value (or a Real's or a
    String's address) and kind byte: the twin passes the kinds and values
    the dialect's list holds, and its function reads them as the dialect's
    body reads the list;
  - an equivalence's read and store call its routines (plain calls in the
    twin); the used unit DU is the twin's unit du, which also holds the
    twin's helpers and the programs' constants;
  - a global's initial value is stored as a store of it would be (a real
    rounded for an ordinal, an integer cut): the twin's initialised
    variable holds the value the model gives;
  - an untyped VAR parameter takes the type of its first store, the
    routine's first statement: the twin declares it untyped and casts it
    to that type at every use.
What is not generated: what neither language fixes (a character past a
String's length, an index out of bounds, a variable read before it is
written, a typecast or a bit past the bytes of its variable, bytes of a
String past its length, a MOVE past either variable, a part of a
variable never written), what faults (MOD by zero, a real out of the
Integer range where it is rounded, TRUNC beyond 64 bits, a real overflow,
SQRT of a negative), bytes written into reals or Strings by a typecast or
a MOVE (they may not be a number, or hold what the slot held), routines
with omitted arguments (Pascal has none), a negative bit number, a Char
or Double in an open list, a call that changes globals inside an index,
and calls too deep or too many (the model's limits).
)";

}  // namespace

const char* GeneratorRules() { return kRules; }

Program Generate(uint64_t seed, const std::string& prefix) {
  // A fresh Gen per seed, so each program's names and counters start anew.
  Gen g(seed, prefix);
  return g.Build(seed);
}

std::string OursSource(const std::vector<Program>& programs) {
  // Each program's declarations follow in order under its seed, and the main body calls each run
  // procedure in turn.
  std::string s = "PROGRAM DIFFTEST;\nUSES " + std::string(kUnitName) + ";\n";
  for (const Program& p : programs) s += "{ seed " + std::to_string(p.seed) + " }\n" + p.ours;
  s += "BEGIN\n";
  for (const Program& p : programs) s += "  " + p.run + ";\n";
  return s + "END.\n";
}

std::string UnitOursSource(const std::vector<Program>& programs) {
  // All programs' unit interfaces go before IMPLEMENTATION and their bodies after it.
  std::string s = "UNIT " + std::string(kUnitName) + ";\nINTERFACE\n";
  for (const Program& p : programs) s += p.unitOurs;
  s += "IMPLEMENTATION\n";
  for (const Program& p : programs) s += p.unitOursBodies;
  return s + "END.\n";
}

// The unit holds the twin's helpers and every program's constants, and the
// unit's globals and routines.
std::string UnitTheirsSource(const std::vector<Program>& programs) {
  std::string heads, bodies;
  // Each helper must take exactly two lines, each ending in a newline: a heading and a one-line
  // body. The interface gets the heading, the implementation both; the loop stops at the text's
  // terminating zero.
  for (const char* h = kPascalHelpers; *h;) {
    const char* nl = std::strchr(h, '\n');
    heads += std::string(h, size_t(nl - h) + 1);
    const char* end = std::strchr(nl + 1, '\n');
    bodies += std::string(h, size_t(nl - h) + 1) + std::string(nl + 1, size_t(end - nl));
    h = end + 1;
  }
  // Free Pascal directives: overflow and range checks off, short strings, complete Boolean
  // evaluation.
  std::string s = "{$mode objfpc}{$Q-}{$R-}{$H-}{$B+}\nunit du;\ninterface\nuses sysutils;\n" + heads;
  for (const Program& p : programs) s += "{ seed " + std::to_string(p.seed) + " }\n" + p.unitTheirs;
  s += "implementation\n" + bodies;
  for (const Program& p : programs) s += p.unitTheirsBodies;
  return s + "end.\n";
}

std::string TheirsSource(const std::vector<Program>& programs) {
  std::string s = "{$mode objfpc}{$Q-}{$R-}{$H-}{$B+}\nprogram difftest;\nuses du;\n";
  for (const Program& p : programs) s += "{ seed " + std::to_string(p.seed) + " }\n" + p.theirs;
  s += "begin\n";
  // After each run its print procedure writes the outputs to be compared.
  for (const Program& p : programs) s += "  " + p.run + "; " + p.print + ";\n";
  return s + "end.\n";
}

}  // namespace difftest
