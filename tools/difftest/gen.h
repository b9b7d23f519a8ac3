// The generator's own declarations, shared by progen.cpp (declarations,
// expressions, statements, routines) and features.cpp (built-ins,
// typecasts, bits, recursion, open lists, equivalences and the used unit).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tools/difftest/model.h"
#include "tools/difftest/progen.h"

namespace difftest {

inline constexpr int32_t kIntLiterals[] = {0,     1,      2,      3,       5,       7,        10,         16,
                                           31,    32,     100,    127,     128,     255,      256,        1000,
                                           4096,  65535,  65536,  100000,  123456,  1000003,  16777216,   2147483647,
                                           -1,    -2,     -3,     -7,      -100,    -255,     -65536,     -1000000,
                                           INT32_MIN};
// Decimal literals that both languages read into the same extended value;
// some lie at the edges where a store saturates or a rounding faults.
inline const char* const kRealLiterals[] = {
    "0.5",          "0.25",          "1.5",           "2.5",           "-2.5",          "3.75",
    "-0.125",       "10.0",          "100.5",         "1024.0625",     "0.1",           "0.3",
    "1.1",          "-7.2",          "1234.5678",     "0.001",         "254.5",         "65534.5",
    "-0.5",         "0.0",           "1000000.0",     "123456789.125", "3.14159",       "2147483646.5",
    "2147483647.25", "-2147483648.25", "-2147483647.5", "255.5",         "65535.5",       "4294967296.5",
    "-0.25",        "10000000000.5", "0.49999",       "-1.5"};
inline const char* const kStrings[] = {"", "a", "ab", "xyz", "hello", "Hello World", "it's", "0123456789", "zz", "A"};
inline constexpr char kChars[] = {'a', 'b', 'z', 'A', 'Q', '0', ' ', '~', 'e', 'o'};

// A generated operand or expression: its dialect text, its meaning, and how
// it stands as a right operand (which decides its mode).
struct Gx {
  std::string ours;
  ExprP e;
  enum Form : uint8_t { Plain, Bracket, Call } form = Plain;
  Kind kind() const { return e->kind; }
};

inline ExprP Make(Expr::Op op, Kind kind, std::vector<ExprP> kids = {}, char how = 0) {
  auto e = std::make_shared<Expr>();
  e->op = op;
  e->kind = kind;
  e->kids = std::move(kids);
  e->how = how;
  return e;
}
inline ExprP WithText(ExprP e, const std::string& ours) {
  auto c = std::make_shared<Expr>(*e);
  c->ours = ours;
  return c;
}
inline ExprP ToReal(ExprP e) { return e->kind == Kind::Real ? e : Make(Expr::ToReal, Kind::Real, {e}); }
inline ExprP ToInt(ExprP e) { return e->kind == Kind::Int ? e : Make(Expr::Round, Kind::Int, {e}); }
inline ExprP ToStr(ExprP e) { return e->kind == Kind::Str ? e : Make(Expr::CharStr, Kind::Str, {e}); }
inline bool Numeric(T t) { return KindOf(t) == Kind::Int || KindOf(t) == Kind::Real; }
inline StmtP MakeStmt(Stmt s) { return std::make_shared<const Stmt>(std::move(s)); }

class Gen {
 public:
  Gen(uint64_t seed, const std::string& prefix) : rng_(seed * 0x9E3779B97F4A7C15ull + 12345) {
    t_.prefix = prefix;
  }
  Program Build(uint64_t seed);

 private:
  // ---- chance
  uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  bool Chance(int percent) { return static_cast<int>(Pick(100)) < percent; }
  template <class C>
  auto& Of(C& c) {
    return c[Pick(static_cast<uint32_t>(std::size(c)))];
  }
  T AnyScalar() {
    static const T all[] = {T::Int, T::Int, T::Byte, T::Word, T::Real, T::Single, T::Double, T::Bool, T::Char, T::Str};
    return Of(all);
  }
  T NumericType() {
    static const T all[] = {T::Int, T::Int, T::Byte, T::Word, T::Real, T::Single, T::Double};
    return Of(all);
  }

  // ---- declarations
  std::string Name(const char* letter, int& counter) { return t_.prefix + letter + std::to_string(++counter); }
  VarDef* NewVar(const std::string& name, const Type& type, VarDef::Scope scope, Routine* owner);
  Type RandomType(bool arrays, bool records);
  void Declare();
  void MakeFunction(bool pure = true);
  void MakeProcedure();
  void MakeObject();
  void MakeRun();
  Gx ObjectCall(const VarDef* instance, int depth, bool& ok);
  std::vector<const VarDef*> instancesOf(bool functions) const;
  std::vector<StmtP> Initialise(const std::vector<const VarDef*>& vars);
  void EachScalar(LValue lv, const Type& t, const std::function<void(const LValue&)>& f);
  Routine& FunctionHead(bool pure, bool recursive);
  void FunctionBody(Routine& r, bool recursive);

  // ---- places
  bool Visible(const VarDef* v) const;
  bool Writable(const VarDef* v) const;
  bool PickPath(const std::function<bool(const Type&)>& fits, bool write, int depth, LValue& out);
  bool PickPlace(const std::function<bool(T)>& want, bool write, int depth, LValue& out);
  ExprP Index(const Type& array, int depth);
  Gx LoadOf(const LValue& lv);

  // ---- expressions
  Gx IntLiteral(int32_t v);
  Gx ConstantOf(T t);  // a literal of a Boolean, a Char (a text) or a String
  Gx RealLiteral();
  Gx NumOperand(int depth);
  Gx NumChain(int depth, bool helperTail);
  Gx Apply(const Gx& acc, const std::string& op, const Gx& r);
  Gx Compare(const Gx& left, const std::string& op, const Gx& right);
  Gx BoolOperand(int depth);
  Gx BoolExpr(int depth);
  Gx StrOperand(int depth);
  Gx StrChain(int depth);
  Gx CharValue(int depth);
  Gx CallOf(const Routine& fn, int depth);
  std::vector<Arg> Args(const Routine& r, int depth, std::string& ours);
  Gx ValueFor(T t, int depth);
  Gx Deep(int levels);
  Gx Bracket(const Gx& g) { return {"(" + g.ours + ")", g.e, Gx::Bracket}; }
  ExprP Rooted(const Gx& g) { return WithText(g.e, g.ours); }
  // A function an expression of kind k may call here: the pure ones, and
  // where the routine being written changes globals, the others too.
  const Routine* CallableFunction(const std::function<bool(T)>& result);

  // ---- statements
  StmtP Statement(int depth);
  StmtP Assignment(int depth);
  StmtP Loop(int depth);
  std::vector<StmtP> Body(int depth, int count);
  const VarDef* Counter(int depth);

  // ---- built-ins, typecasts and bits (features.cpp)
  Gx BuiltinNumber(int depth, bool& ok);
  Gx BuiltinBoolean(int depth, bool& ok);
  Gx BuiltinString(int depth, bool& ok);
  Gx IntArg(int depth);  // an integer argument, often out of range
  Gx BitNumber(int depth);
  Gx Builtin(BI bi, Kind kind, std::vector<Gx> args);
  bool CastablePlace(const std::function<bool(T)>& want, bool write, LValue& out);
  StmtP BuiltinStatement(int depth);
  StmtP CastOrBitStore(int depth);
  StmtP StoreThenRead(int depth);
  StmtP OddBoolean(const LValue& place);  // a byte other than 0 and 1 into a Boolean
  // A condition that calls a function changing globals, beside operands
  // that read them before or after the call.
  bool SideEffectCondition(int depth, Gx& out);
  Gx JumpChain(int depth);

  // ---- routines of other kinds (features.cpp)
  void MakeRecursive();            // calls itself with its first argument smaller
  void MakeMutual();               // two that call each other, declared first by headings
  void MakeOpenList();
  void MakeEquivalence();
  void MakeUnit();                 // the used unit's globals and routines
  Gx OpenListCall(const Routine& fn, int depth);
  Gx EquivalenceRead(int depth, const std::function<bool(T)>& result, bool& ok);
  StmtP EquivalenceWrite(int depth);
  bool ImpureAllowed() const { return current_ && !current_->pure && noImpure_ == 0 && !inUnit_; }

  std::mt19937_64 rng_;
  ProgramTree t_;
  int nGlobal_ = 0, nRoutine_ = 0, nRecord_ = 0, nArray_ = 0, nConst_ = 0;
  int indexNesting_ = 0;  // indexes within indexes: a bound keeps the recursion finite
  std::vector<const VarDef*> globals_;
  Routine* current_ = nullptr;  // the routine being written
  std::vector<const Routine*> functions_, procedures_;
  std::vector<const Routine*> impures_;   // functions that change globals
  std::vector<const Routine*> openLists_;
  std::set<const VarDef*> locked_;  // FOR variables and loop counters of the loops being written
  std::vector<const VarDef*> counters_;  // the current routine's loop counters, by depth
  bool inRun_ = false;  // writing the run procedure, which ends by its outputs
  bool inUnit_ = false;  // writing the used unit's routines: they see its globals only
  int noImpure_ = 0;  // indexes and the like: no call that changes globals there
  // A recursive routine being written: calls of it (and of its partner)
  // pass its first parameter minus 1 or 2 first, inside the branch where
  // that parameter is above 0.
  const Routine* self_ = nullptr;
  const Routine* partner_ = nullptr;
  const VarDef* depthParam_ = nullptr;
  bool selfCalls_ = false;
};

}  // namespace difftest
