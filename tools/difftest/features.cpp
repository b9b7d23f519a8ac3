// What scripts write every day, generated: the string, conversion and bit
// built-ins with arguments out of range, typecasts and bits of ordinals,
// MOVE between variables of other types, Booleans holding bytes other than
// 0 and 1, stores read back at once, recursion (directly, and between two
// functions declared first by their headings), open lists, equivalences
// and the used unit with its globals and routines.
#include <algorithm>

#include "tools/difftest/gen.h"

namespace difftest {

namespace {

// Texts for STRTOINT: signs, prefixes, stops and the edges of 32 bits.
const char* const kNumberTexts[] = {
    "  -$1F",     "0x10",      "12 apples",  "2147483648", "2147483649", "-2147483648", "99999999999", "abc",
    "",           "$FFFFFFFF", "x7fffffff",  "+42",        "   ",        "-",           "0X1g",        "214748364",
    "2147483647", "21474836470", "-0",       " 7",         "$",          "0x",          "1e5",         "-$80000000",
    "0012",       "$abcdef12", "X",          "--5",        "+-3",        "4294967295",  "$7FFFFFFF9"};
const int32_t kEdges[] = {-5, -1, 0, 1, 2, 3, 5, 10, 100, 254, 255, 256, 300, 1000, INT32_MAX, INT32_MIN};
const int32_t kOddBytes[] = {2, 3, 254, 255, 128, 6, 0, 1};

}  // namespace

// An integer argument of a built-in: often at or past the edges it clamps.
Gx Gen::IntArg(int depth) {
  const uint32_t k = Pick(10);
  if (k < 5) return IntLiteral(Of(kEdges));
  if (k < 7) return IntLiteral(static_cast<int32_t>(Pick(12)));
  return NumChain(std::max(depth, 0), true);
}

// (E) AND 63, its first operand an integer (AND refuses a real one).
Gx Gen::BitNumber(int depth) {
  Gx e = NumChain(std::max(depth, 0), true);
  if (e.kind() != Kind::Int) e = Apply(IntLiteral(0), "+", Bracket(e));
  return Apply(Bracket(e), "AND", IntLiteral(63));
}

Gx Gen::Builtin(BI bi, Kind kind, std::vector<Gx> args) {
  auto e = std::make_shared<Expr>();
  e->op = Expr::Builtin;
  e->kind = kind;
  e->bi = bi;
  std::string ours = std::string(DialectName(bi)) + "(";
  for (size_t i = 0; i < args.size(); ++i) {
    ours += (i ? ", " : "") + args[i].ours;
    e->kids.push_back(args[i].e);
  }
  return {ours + ")", e, Gx::Call};
}

Gx Gen::BuiltinNumber(int depth, bool& ok) {
  ok = true;
  auto text = [&]() -> Gx {
    if (Chance(55)) {
      const std::string t = Of(kNumberTexts);
      auto e = std::make_shared<Expr>();
      e->op = Expr::StrLit;
      e->kind = Kind::Str;
      e->text = t;
      return {"'" + t + "'", e, Gx::Plain};
    }
    return StrChain(depth);
  };
  auto integer = [&](Gx g) {
    g.e = ToInt(g.e);
    return g;
  };
  auto real = [&](Gx g) {
    g.e = ToReal(g.e);
    return g;
  };
  auto str = [&](Gx g) {
    g.e = ToStr(g.e);
    return g;
  };
  switch (Pick(9)) {
    case 0: return Builtin(BI::Pos, Kind::Int, {str(Chance(50) ? CharValue(depth) : StrChain(depth)), str(StrChain(depth))});
    case 1: case 2: return Builtin(BI::StrToInt, Kind::Int, {str(text())});
    case 3: return Builtin(BI::Trunc, Kind::Int, {real(NumChain(depth, true))});
    case 4: return Builtin(Chance(50) ? BI::Int : BI::Frac, Kind::Real, {real(NumChain(depth, true))});
    case 5: return Builtin(BI::Lo, Kind::Int, {integer(NumChain(depth, true))});
    case 6: return Builtin(BI::Hi, Kind::Int, {integer(NumChain(depth, true))});
    case 7: return Builtin(BI::LoWord, Kind::Int, {integer(NumChain(depth, true))});
    default: return Builtin(BI::HiWord, Kind::Int, {integer(NumChain(depth, true))});
  }
}

// A place that a typecast or a bit may name: a variable or an element,
// not a field, nor an untyped parameter.
bool Gen::CastablePlace(const std::function<bool(T)>& want, bool write, LValue& out) {
  if (!PickPlace(want, write, 1, out)) return false;
  if (out.var->untyped) return false;
  for (const Step& s : out.steps)
    if (s.field >= 0) return false;
  return true;
}

Gx Gen::BuiltinBoolean(int depth, bool& ok) {
  ok = true;
  const uint32_t k = Pick(3);
  if (k == 0) {  // TESTBIT(W, N), N taken modulo 32
    Gx w = NumChain(depth, true);
    w.e = ToInt(w.e);
    Gx n = Chance(70) ? IntLiteral(static_cast<int32_t>(Pick(40))) : BitNumber(depth);
    n.e = ToInt(n.e);
    return Builtin(BI::TestBit, Kind::Bool, {w, n});
  }
  LValue lv;
  if (k == 1) {  // X.N of a whole ordinal, N within its width
    if (!CastablePlace([](T t) { return t == T::Int || t == T::Byte || t == T::Word; }, false, lv) || !lv.Whole()) {
      ok = false;
      return {};
    }
    lv.bit = static_cast<int>(Pick(static_cast<uint32_t>(SizeOf(lv.Stored()) * 8)));
    return LoadOf(lv);
  }
  // BOOLEAN(X): the low byte of any variable, often neither 0 nor 1.
  if (!CastablePlace([](T) { return true; }, false, lv)) {
    ok = false;
    return {};
  }
  lv.casted = true;
  lv.cast = T::Bool;
  lv.qualified = false;
  return LoadOf(lv);
}

Gx Gen::BuiltinString(int depth, bool& ok) {
  ok = true;
  auto integer = [&](Gx g) {
    g.e = ToInt(g.e);
    return g;
  };
  auto str = [&](Gx g) {
    g.e = ToStr(g.e);
    return g;
  };
  switch (Pick(7)) {
    case 0: case 1: return Builtin(BI::Copy, Kind::Str, {str(StrChain(depth)), integer(IntArg(depth)), integer(IntArg(depth))});
    case 2: return Builtin(BI::IntToStr, Kind::Str, {integer(NumChain(depth, true))});
    case 3: {
      Gx x = NumChain(depth, true);
      x.e = ToReal(x.e);
      return Builtin(BI::FloatToStr, Kind::Str, {x});
    }
    case 4: {
      Gx digits = Chance(80) ? IntLiteral(static_cast<int32_t>(Pick(14)) - 2) : IntArg(depth);
      return Builtin(BI::IntToHex, Kind::Str, {integer(NumChain(depth, true)), integer(digits)});
    }
    default: return Builtin(Chance(50) ? BI::UpCases : BI::LoCases, Kind::Str, {str(StrChain(depth))});
  }
}

// A Boolean given a byte other than 0 and 1 through a typecast: BYTE(L) := 3.
StmtP Gen::OddBoolean(const LValue& place) {
  for (const Step& s : place.steps)
    if (s.field >= 0) return nullptr;
  if (place.var->untyped) return nullptr;
  Stmt s{};
  s.op = Stmt::Assign;
  s.target = place;
  s.target.casted = true;
  s.target.cast = T::Byte;
  s.value = Rooted(IntLiteral(Of(kOddBytes)));
  return MakeStmt(std::move(s));
}

StmtP Gen::CastOrBitStore(int depth) {
  LValue lv;
  Stmt s{};
  s.op = Stmt::Assign;
  if (Chance(50)) {
    // BYTE(X) := ..., WORD(X) := ..., BOOLEAN(X) := ...: the first bytes of an ordinal.
    if (!CastablePlace([](T t) { return t == T::Int || t == T::Byte || t == T::Word || t == T::Bool || t == T::Char; },
                       true, lv))
      return nullptr;
    static const T casts[] = {T::Byte, T::Byte, T::Word, T::Int, T::Bool};
    lv.cast = Of(casts);
    if (SizeOf(lv.cast) > SizeOf(lv.Stored())) lv.cast = T::Byte;
    lv.casted = true;
    lv.qualified = false;
    s.target = lv;
    if (lv.cast == T::Bool) s.value = Rooted(BoolExpr(depth));
    else if (lv.Stored() == T::Bool && Chance(60)) s.value = Rooted(IntLiteral(Of(kOddBytes)));
    else s.value = Rooted(NumChain(1 + static_cast<int>(Pick(2)), true));
    return MakeStmt(std::move(s));
  }
  // X.N := a Boolean: set for the byte 1, cleared for any other.
  if (!CastablePlace([](T t) { return t == T::Int || t == T::Byte || t == T::Word; }, true, lv) || !lv.Whole())
    return nullptr;
  lv.bit = static_cast<int>(Pick(static_cast<uint32_t>(SizeOf(lv.Stored()) * 8)));
  lv.qualified = false;
  s.target = lv;
  s.value = Rooted(BoolExpr(depth));
  return MakeStmt(std::move(s));
}

StmtP Gen::BuiltinStatement(int depth) {
  Stmt s{};
  s.op = Stmt::Builtin;
  auto value = [](Gx g, Kind k) {
    Arg a;
    ExprP e = g.e;
    if (k == Kind::Int) e = ToInt(e);
    if (k == Kind::Str) e = ToStr(e);
    a.value = WithText(e, g.ours);
    return a;
  };
  auto ref = [](const LValue& lv) {
    Arg a;
    a.ref = lv;
    a.ref.qualified = false;
    return a;
  };
  LValue lv;
  switch (Pick(6)) {
    case 0:  // INSERT(SubStr, S, Position): cut at 255 characters
      if (!PickPlace([](T t) { return t == T::Str; }, true, 1, lv)) return nullptr;
      s.bi = BI::Insert;
      s.args = {value(StrChain(depth), Kind::Str), ref(lv), value(IntArg(depth), Kind::Int)};
      break;
    case 1:  // DELETE(S, Start, Count)
      if (!PickPlace([](T t) { return t == T::Str; }, true, 1, lv)) return nullptr;
      s.bi = BI::Delete;
      s.args = {ref(lv), value(IntArg(depth), Kind::Int), value(IntArg(depth), Kind::Int)};
      break;
    case 2: case 3: {  // MOVE(Source, Destination, Count) between places of any types
      LValue from;
      if (!PickPlace([](T) { return true; }, false, 1, from)) return nullptr;
      if (!PickPlace([](T t) { return t == T::Int || t == T::Byte || t == T::Word || t == T::Bool || t == T::Char; },
                     true, 1, lv))
        return nullptr;
      const size_t most = std::min(SizeOf(from.Stored()), SizeOf(lv.Stored()));
      const int32_t count = Chance(90) ? static_cast<int32_t>(1 + Pick(static_cast<uint32_t>(most)))
                                       : static_cast<int32_t>(Pick(3)) - 2;  // nothing
      s.bi = BI::Move;
      s.args = {ref(from), ref(lv), value(IntLiteral(count), Kind::Int)};
      break;
    }
    default: {  // SETBIT, RESETBIT, FIXBIT of an Integer variable, the bit modulo 32
      if (!PickPlace([](T t) { return t == T::Int; }, true, 1, lv)) return nullptr;
      Gx n = Chance(70) ? IntLiteral(static_cast<int32_t>(Pick(64))) : BitNumber(1);
      const uint32_t which = Pick(3);
      s.bi = which == 0 ? BI::SetBit : which == 1 ? BI::ResetBit : BI::FixBit;
      s.args = {ref(lv), value(n, Kind::Int)};
      if (s.bi == BI::FixBit) {
        Arg b;
        const Gx v = BoolExpr(depth);
        b.value = WithText(v.e, v.ours);
        s.args.push_back(b);
      }
    }
  }
  return MakeStmt(std::move(s));
}

// X := a value; then a place computed from X at once, and X from it: what
// was just stored is read back (cut to its type first).
StmtP Gen::StoreThenRead(int depth) {
  LValue x, y;
  if (!PickPlace([](T t) { return t != T::Char; }, true, 1, x)) return nullptr;
  const T tx = x.Scalar();
  auto pickLike = [&](LValue& out) {
    if (Numeric(tx)) return PickPlace(Numeric, true, 1, out);
    return PickPlace([&](T t) { return KindOf(t) == KindOf(tx); }, true, 1, out);
  };
  if (!pickLike(y)) return nullptr;
  auto store = [&](const LValue& to, const Gx& v) {
    Stmt s{};
    s.op = Stmt::Assign;
    s.target = to;
    s.value = Rooted(v);
    return MakeStmt(std::move(s));
  };
  auto from = [&](const LValue& src) -> Gx {
    Gx load = LoadOf(src);
    switch (KindOf(src.Scalar())) {
      case Kind::Int: case Kind::Real: {
        static const char* const ops[] = {"+", "-", "*", "DIV", "+"};
        return Apply(load, Of(ops), Chance(50) ? IntLiteral(static_cast<int32_t>(Pick(300)) - 20) : NumOperand(1));
      }
      case Kind::Bool: {
        Gx r = BoolOperand(1);
        static const char* const ops[] = {"AND", "OR", "XOR"};
        const std::string op = Of(ops);
        return {load.ours + " " + op + " " + r.ours,
                Make(Expr::Logic, Kind::Bool, {load.e, r.e}, op == "AND" ? '&' : op == "OR" ? '|' : '^'), Gx::Bracket};
      }
      default: {
        Gx r = StrOperand(1);
        return {load.ours + " + " + r.ours, Make(Expr::Concat, Kind::Str, {ToStr(load.e), ToStr(r.e)}), Gx::Bracket};
      }
    }
  };
  Stmt b{};
  b.op = Stmt::Block;
  b.body.push_back(store(x, ValueFor(tx, depth)));
  b.body.push_back(store(y, from(x)));
  if (Chance(50)) b.body.push_back(store(x, from(y)));
  return MakeStmt(std::move(b));
}

bool Gen::SideEffectCondition(int depth, Gx& out) {
  if (!ImpureAllowed()) return false;
  std::vector<const Routine*> calls;
  for (const Routine* f : impures_)
    if (Numeric(f->result)) calls.push_back(f);
  if (calls.empty()) return false;
  static const char* const cmps[] = {"=", "<>", "<", "<=", ">", ">="};
  auto call = [&] { return CallOf(*calls[Pick(static_cast<uint32_t>(calls.size()))], depth); };
  auto side = [&] {
    // The call first and a load after it, or a load first and the call after.
    return Chance(50) ? Compare(call(), Of(cmps), NumOperand(0)) : Compare(NumChain(0, false), Of(cmps), call());
  };
  Gx c = side();
  if (Chance(50)) {
    Gx other = Chance(50) ? Bracket(side()) : BoolOperand(depth);
    const bool first = Chance(50);
    const Gx a = first ? Bracket(c) : other, b = first ? other : Bracket(c);
    const bool andOp = Chance(50);
    c = {a.ours + (andOp ? " AND " : " OR ") + b.ours, Make(Expr::Logic, Kind::Bool, {a.e, b.e}, andOp ? '&' : '|'),
         Gx::Bracket};
  }
  out = c;
  return true;
}

// Comparisons in brackets joined by AND and OR, nested, some calling a
// function that changes globals: what conditions and Boolean stores
// compute as jumps, skipping a side only where nothing could tell.
Gx Gen::JumpChain(int depth) {
  static const char* const cmps[] = {"=", "<>", "<", "<=", ">", ">="};
  auto leaf = [&]() -> Gx {
    const uint32_t k = Pick(12);
    if (k < 5) return Bracket(Compare(NumChain(0, false), Of(cmps), NumOperand(0)));
    if (k < 6) return Bracket(Compare(StrChain(0), Of(cmps), StrOperand(0)));
    if (k < 8) {
      Gx c;
      if (SideEffectCondition(0, c)) return Bracket(c);
      return Bracket(Compare(NumChain(0, false), Of(cmps), NumOperand(0)));
    }
    if (k < 9 && depth > 0) return Bracket(JumpChain(depth - 1));
    if (k < 10) {
      auto e = std::make_shared<Expr>();
      e->op = Expr::BoolLit;
      e->kind = Kind::Bool;
      e->i = Chance(50);
      return {e->i ? "TRUE" : "FALSE", e, Gx::Plain};
    }
    return Bracket(Compare(BoolOperand(0), Chance(50) ? "=" : "<", BoolOperand(0)));
  };
  Gx acc = leaf();
  const int ops = 1 + static_cast<int>(Pick(3));
  for (int i = 0; i < ops; ++i) {
    const Gx r = leaf();
    const bool andOp = Chance(50);
    acc = {acc.ours + (andOp ? " AND " : " OR ") + r.ours, Make(Expr::Logic, Kind::Bool, {acc.e, r.e}, andOp ? '&' : '|'),
           Gx::Bracket};
  }
  return acc;
}

// ---- routines of other kinds

void Gen::MakeRecursive() {
  Routine& r = FunctionHead(true, true);
  functions_.push_back(&r);
  self_ = &r;
  FunctionBody(r, true);
  self_ = nullptr;
}

// Two functions that call each other, each declared first by its heading.
void Gen::MakeMutual() {
  Routine& a = FunctionHead(true, true);
  Routine& b = FunctionHead(true, true);
  a.forward = b.forward = true;
  functions_.push_back(&a);
  functions_.push_back(&b);
  self_ = &a;
  partner_ = &b;
  FunctionBody(a, true);
  self_ = &b;
  partner_ = &a;
  FunctionBody(b, true);
  self_ = partner_ = nullptr;
}

// A function whose last parameter is an open list; its body is the fixed
// one that reads each item (writers.cpp, and the model's OpenListCall).
void Gen::MakeOpenList() {
  t_.routines.push_back({});
  Routine& r = t_.routines.back();
  r.name = Name("F", nRoutine_);
  r.function = true;
  r.result = T::Int;
  r.openList = true;
  Type x;
  x.elem = T::Int;
  NewVar("X", x, VarDef::Param, &r);
  openLists_.push_back(&r);
}

Gx Gen::OpenListCall(const Routine& fn, int depth) {
  auto e = std::make_shared<Expr>();
  e->op = Expr::Call;
  e->kind = Kind::Int;
  e->fn = &fn;
  Gx x = NumChain(std::max(depth, 0), true);
  Arg a;
  a.value = WithText(ToInt(x.e), x.ours);
  e->args = {a};
  std::string ours = fn.name + "(" + x.ours;
  const int items = static_cast<int>(Pick(7));
  for (int i = 0; i < items; ++i) {
    Gx item;
    LValue lv;
    const uint32_t k = Pick(10);
    if (k < 6 && PickPlace([](T t) { return t != T::Char && t != T::Double; }, false, 0, lv)) {
      lv.qualified = false;
      item = LoadOf(lv);
    } else if (k < 8) {
      item = IntLiteral(Chance(50) ? Of(kIntLiterals) : static_cast<int32_t>(Pick(10)));
    } else if (k < 9) {
      item = RealLiteral();
    } else {
      item = ConstantOf(T::Str);
      item.e = ToStr(item.e);
    }
    e->items.push_back(WithText(item.e, item.ours));
    ours += ", " + item.ours;
  }
  return {ours + ")", e, Gx::Call};
}

void Gen::MakeEquivalence() {
  std::vector<const Routine*> reads, writes;
  for (const Routine* f : functions_)
    if (!f->inUnit && !f->forward) reads.push_back(f);
  for (const Routine* f : impures_)
    if (!f->inUnit) reads.push_back(f);
  for (const Routine* p : procedures_)
    if (!p->inUnit && !p->params.empty() && p->params.back()->scope == VarDef::Param) writes.push_back(p);
  if (reads.empty() || writes.empty()) return;
  Equivalence e;
  e.name = Name("E", nRoutine_);
  e.read = reads[Pick(static_cast<uint32_t>(reads.size()))];
  e.write = writes[Pick(static_cast<uint32_t>(writes.size()))];
  e.at = t_.routines.size();
  t_.equivalences.push_back(e);
}

Gx Gen::EquivalenceRead(int depth, const std::function<bool(T)>& result, bool& ok) {
  ok = false;
  if (inUnit_) return {};
  std::vector<const Equivalence*> fits;
  for (const Equivalence& e : t_.equivalences)
    if (result(e.read->result) && (e.read->pure || ImpureAllowed())) fits.push_back(&e);
  if (fits.empty()) return {};
  const Equivalence& eq = *fits[Pick(static_cast<uint32_t>(fits.size()))];
  Gx call = CallOf(*eq.read, depth);
  if (call.e->op != Expr::Call) return {};
  auto e = std::make_shared<Expr>(*call.e);
  e->equiv = &eq;
  e->qualified = false;
  std::string ours = eq.name + "(";
  for (size_t i = 0; i < e->args.size(); ++i)
    ours += (i ? ", " : "") + (e->args[i].value ? e->args[i].value->ours : Dialect(e->args[i].ref));
  ok = true;
  return {ours + ")", e, Gx::Call};
}

// EQ(a, ...) := v: the write routine with v as its last argument.
StmtP Gen::EquivalenceWrite(int depth) {
  if (inUnit_ || t_.equivalences.empty() || (current_ && current_->pure)) return nullptr;
  const Equivalence& eq = t_.equivalences[Pick(static_cast<uint32_t>(t_.equivalences.size()))];
  std::string ours;
  std::vector<Arg> args = Args(*eq.write, std::max(depth, 1), ours);
  if (args.size() != eq.write->params.size()) return nullptr;
  for (const Arg& a : args)
    if (!a.value) return nullptr;  // the stored form passes values only
  Stmt s{};
  s.op = Stmt::CallProc;
  s.fn = eq.write;
  s.equiv = &eq;
  s.args = std::move(args);
  return MakeStmt(std::move(s));
}

// The used unit: a few globals, functions that read them or change them,
// and a procedure; the program names them with or without the unit.
void Gen::MakeUnit() {
  inUnit_ = true;
  const int globals = 1 + static_cast<int>(Pick(4));
  for (int g = 0; g < globals; ++g) {
    Type t = RandomType(true, false);
    t.alias.clear();
    VarDef* v = NewVar(Name("U", nGlobal_), t, VarDef::Global, nullptr);
    v->inUnit = true;
    if (t.shape == Type::Scalar && Chance(30)) {
      switch (KindOf(t.elem)) {
        case Kind::Int: case Kind::Real:
          v->initial = Rooted(Chance(50) ? RealLiteral() : IntLiteral(Of(kIntLiterals)));
          break;
        default: v->initial = Rooted(ConstantOf(t.elem));
      }
    }
  }
  const int functions = 1 + static_cast<int>(Pick(2));
  for (int i = 0; i < functions; ++i) MakeFunction(Chance(60));
  if (Chance(50)) MakeProcedure();
  inUnit_ = false;
}

}  // namespace difftest
