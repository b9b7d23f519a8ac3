// The programs of the differential tester as trees. A tree holds what a
// program means once: the generator (progen.cpp) writes its dialect text as
// it grows it, and the tree is then written as Free Pascal (the twin, whose
// output the oracle gives) and run by a model of the dialect's rules, which
// refuses what would fault or depend on what neither language fixes (a read
// past a String's length, an index out of bounds) before anything is built.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace difftest {

// The variables' types, and the kinds of values expressions leave. A
// Boolean is one byte, which may hold any value (a typecast or a MOVE puts
// it there): the twin holds it as a byte and spells the byte rules out.
enum class T : uint8_t { Int, Byte, Word, Real, Single, Double, Bool, Char, Str };
enum class Kind : uint8_t { Int, Real, Bool, Char, Str };
Kind KindOf(T t);
const char* DialectName(T t);
const char* PascalName(T t);
size_t SizeOf(T t);  // in bytes, as both languages lay it out

// Built-in routines the programs call: functions, then procedures.
enum class BI : uint8_t {
  None, Copy, Pos, IntToStr, StrToInt, FloatToStr, IntToHex, UpCases, LoCases, Trunc, Int, Frac, TestBit, Lo, Hi,
  LoWord, HiWord,
  Insert, Delete, Move, SetBit, ResetBit, FixBit
};
const char* DialectName(BI b);

struct RecordDef;
struct Type {
  enum Shape : uint8_t { Scalar, Array, Record } shape = Scalar;
  T elem = T::Int;  // the scalar, or the array's elements when they are scalars
  int32_t lo = 0, hi = 0;
  const RecordDef* rec = nullptr;  // the record, or the array's elements when they are records
  std::string alias;  // a declared array type's name; empty for an array written in place
  size_t Cells() const;
  size_t ElementCells() const;
  Type Element() const;  // an array's element
};
struct FieldDef {
  std::string name;
  Type type;  // a scalar, an array of scalars or a record declared before
  size_t offset = 0;  // in cells
};
struct RecordDef {
  std::string name;
  std::vector<FieldDef> fields;
  size_t cells = 0;
};

struct VarDef {
  std::string name;
  Type type;
  bool inUnit = false;  // a global of the used unit, which the program may name qualified
  // Object: a variable of an object routine, kept by each of its instances.
  enum Scope : uint8_t { Global, Local, Param, VarParam, Result, Object, Instance } scope = Global;
  int slot = 0;  // its place in the globals, its routine's frame or its instance (in cells)
  const struct Routine* object = nullptr;  // an instance's object routine
  // An untyped VAR parameter, which its routine's first statement gives
  // type's type for good (the twin casts it to that type at every use).
  bool untyped = false;
  std::shared_ptr<const struct Expr> initial;  // a global's initial value, a literal
};

struct Expr;
using ExprP = std::shared_ptr<const Expr>;

// A place: a variable, then elements and fields, each step into the one
// before (A[I].F.G[J]). Its storage may be read or written as another
// ordinal type (BYTE(X), a typecast no wider than the place), or one bit of
// an ordinal may be taken (X.N, a Boolean).
struct Step {
  int field = -1;  // a record's field, else
  ExprP index;     // an array's element
};
struct LValue {
  const VarDef* var = nullptr;
  std::vector<Step> steps;
  bool casted = false;
  T cast = T::Int;
  int bit = -1;
  bool qualified = false;  // a unit's global written UNIT.NAME
  Type Of() const;  // what the place holds
  T Stored() const { return Of().elem; }  // its own scalar type
  T Scalar() const { return casted ? cast : bit >= 0 ? T::Bool : Of().elem; }  // as it is read and written
  bool Whole() const { return steps.empty(); }
};

struct Routine;
struct Arg {
  ExprP value;  // a value parameter's, converted to the parameter's kind
  LValue ref;   // a VAR parameter's
};

struct Equivalence;
struct Expr {
  enum Op : uint8_t {
    IntLit, RealLit, StrLit, BoolLit, Load, ToReal, Round, Arith, Bits, Helper, NotInt, NotBool, Cmp, Logic,
    Concat, CharAt, CharStr, Ord, Chr, Length, Abs, Sqrt, Call, Builtin
  } op;
  Kind kind = Kind::Int;
  BI bi = BI::None;  // Builtin: which, its arguments the kids
  // Arith: + - * /; Bits and Logic: & | ^; Helper: % (MOD) < (SHL) > (SHR);
  // Cmp: = # (<>) < { (<=) > } (>=).
  char how = 0;
  int32_t i = 0;
  long double r = 0;
  std::string text;  // a literal: its twin's constant, or a String's characters
  LValue lv;         // Load, CharAt (the String), Length
  std::vector<ExprP> kids;
  const Routine* fn = nullptr;
  const VarDef* instance = nullptr;  // the instance an object routine is called through
  const Equivalence* equiv = nullptr;  // a call written as the equivalence's read
  bool qualified = false;              // a unit's routine written UNIT.NAME
  std::vector<Arg> args;
  std::vector<ExprP> items;  // an open list's: loads and literals
  std::string ours;  // the dialect's text, where the generator wrote one
};

struct Stmt;
using StmtP = std::shared_ptr<const Stmt>;
struct Stmt {
  enum Op : uint8_t { Assign, SetChar, CallProc, If, While, Repeat, For, Case, Block, Exit, Builtin } op;
  LValue target;           // Assign, SetChar (the String), For (the variable)
  ExprP value, index, cond;  // For: value is the start, cond the limit; SetChar: index the character's
  bool down = false;
  const Routine* fn = nullptr;  // CallProc
  const VarDef* instance = nullptr;
  const Equivalence* equiv = nullptr;  // CallProc written as a store into the equivalence
  bool qualified = false;
  BI bi = BI::None;  // Builtin: which procedure; args its arguments
  std::vector<Arg> args;
  std::vector<StmtP> body, other;  // If: then and else; Case: branch bodies in body, the ELSE in other
  std::vector<ExprP> labels;       // Case, one per branch
};

struct Routine {
  std::string name;
  bool function = false;
  // Declared with PROCEDURE and a result type, which makes a function too.
  bool procedureKeyword = false;
  // An object routine (SOBJECT): its variables live in each instance.
  bool object = false;
  std::vector<const VarDef*> objectVars;
  size_t objectCells = 0;
  T result = T::Int;
  // What its calls may change: nothing of the caller's (a function used in
  // expressions, whose operands then read the same whatever the order).
  // A function that is not pure changes globals: where an expression calls
  // it, the twin computes the operands one by one in the dialect's order.
  bool pure = true;
  bool forward = false;   // declared first by a heading, its body after routines that call it
  bool stdcall = false;   // declared STDCALL: its arguments all on the stack
  bool openList = false;  // its last parameter an open list; its body the fixed one that reads it
  bool inUnit = false;    // a routine of the used unit
  std::vector<const VarDef*> params;
  std::vector<const VarDef*> locals;  // RESULT first, for a function
  std::vector<StmtP> body;
};

// EQUIVALENT name = READEQU read; WRITEEQU write: reading the name calls
// read, a store into it calls write with the value last.
struct Equivalence {
  std::string name;
  const Routine* read = nullptr;
  const Routine* write = nullptr;
  size_t at = 0;  // declared before the routine of this number
};

struct ProgramTree {
  std::string prefix;
  std::deque<Equivalence> equivalences;
  std::deque<RecordDef> records;
  std::vector<Type> arrayTypes;  // declared array types, by alias
  std::deque<VarDef> vars;       // every variable, parameter and RESULT
  std::vector<const VarDef*> globals;
  std::vector<const VarDef*> instances;  // of the object routines, declared after them
  std::deque<Routine> routines;  // the last one is the run
  std::vector<std::pair<std::string, int32_t>> intConsts;  // the twin's names of literals
  std::vector<std::pair<std::string, std::string>> realConsts;
  std::vector<std::string> namedConsts;  // the literals the dialect names too, in a CONST section
};

// What the model refuses to generate: a run that would fault, loop too long
// or read what the languages leave undefined.
struct Unsound : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The value an expression leaves.
struct Value {
  Kind kind = Kind::Int;
  int32_t i = 0;
  long double r = 0;
  std::string s;  // a String, or a Char's one character
};

// One value held by a variable, an element or a field.
struct Cell {
  T t = T::Int;
  bool set = false;
  int32_t i = 0;       // Int, Byte, Word, Bool, Char
  long double r = 0;   // Real, Single and Double as rounded
  std::string s;
};

// Runs a program's run routine by the dialect's rules; every method throws
// Unsound where the program must not be generated.
class Model {
 public:
  explicit Model(const ProgramTree& tree);
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  struct Ref {
    Cell* first = nullptr;
    size_t count = 0;
  };
  struct Frame {
    std::vector<Ref> refs;
    Cell* object = nullptr;  // the instance an object routine runs on
  };
  // The run routine's frame, its locals made; the generator runs its
  // statements one by one as it writes them, and takes one back when it
  // is refused (Save, Restore).
  Frame& RunFrame() { return runFrame_; }
  void Exec(const Stmt& s, Frame& f);
  Value Eval(const Expr& e, Frame& f);
  std::vector<std::vector<Cell>> Save() const;
  void Restore(const std::vector<std::vector<Cell>>& saved);
  // NAME=value lines of every global, as the runner and the twin print them.
  std::vector<std::string> Outputs() const;

  static constexpr long kStepLimit = 20000;  // statements run by one program
  static constexpr int kLoopLimit = 40;      // passes of one loop
  static constexpr int kDepthLimit = 40;     // calls within calls

 private:
  Ref Locate(const LValue& lv, Frame& f);
  Value Load(const Cell& c) const;
  Value LoadAs(const LValue& lv, const Cell& c) const;  // through a typecast or a bit
  void Store(Cell& c, const Value& v);
  void StoreAs(const LValue& lv, Cell& c, const Value& v);
  Value BuiltinFunction(const Expr& e, Frame& f);
  void BuiltinProcedure(const Stmt& s, Frame& f);
  Value OpenListCall(const Expr& e, Frame& f);
  Value CallRoutine(const Routine& r, const std::vector<Arg>& args, Frame& caller, const VarDef* instance);
  void Tick();  // one more statement or call run
  void Block(const std::vector<StmtP>& body, Frame& f);

  Ref Make(const Type& type);  // a variable's cells

  const ProgramTree& tree_;
  std::deque<std::vector<Cell>> store_;  // each variable's cells; frames point into them
  size_t kept_ = 0;  // the globals' and the run frame's
  Frame globals_;
  std::vector<Ref> instances_;
  Frame runFrame_;
  long steps_ = 0;
  int depth_ = 0;
  bool exiting_ = false;
};

// The tree written in the two languages (writers.cpp).
std::string Dialect(const LValue& lv);
std::string DialectStatement(const Stmt& s, int indent);
std::string Pascal(const Expr& e);
std::string DialectProgram(const ProgramTree& tree);  // types, variables, routines
std::string PascalProgram(const ProgramTree& tree);   // constants, types, variables, routines, printing
// The used unit's part of a program: its globals and routines.
std::string DialectUnitInterface(const ProgramTree& tree);
std::string DialectUnitImplementation(const ProgramTree& tree);
std::string PascalUnitInterface(const ProgramTree& tree);
std::string PascalUnitImplementation(const ProgramTree& tree);
// The twin's helpers, which spell the dialect's rules out: the used unit
// holds them.
extern const char* const kPascalHelpers;
// The used unit's name in both languages.
constexpr const char* kUnitName = "DU";

// The output line of one value, as the runner prints it from memory.
std::string OutputLine(const std::string& name, T t, const uint8_t* bytes);
// A cell's bytes as the dialect lays them out (a String: its length byte
// and characters), and a cell of an ordinal type, a Boolean or a Char
// given its bytes.
void CellBytes(const Cell& c, uint8_t* out);
void SetCellBytes(Cell& c, const uint8_t* in);

// Every scalar of a variable with its printed name and its cell.
template <class F>
void ForEachScalar(const std::string& name, const Type& type, F&& f, size_t offset = 0) {
  switch (type.shape) {
    case Type::Scalar: f(name, type.elem, offset); break;
    case Type::Array:
      for (int32_t i = type.lo; i <= type.hi; ++i)
        ForEachScalar(name + "[" + std::to_string(i) + "]", type.Element(), f,
                      offset + size_t(i - type.lo) * type.ElementCells());
      break;
    case Type::Record:
      for (const FieldDef& fd : type.rec->fields) ForEachScalar(name + "." + fd.name, fd.type, f, offset + fd.offset);
      break;
  }
}

}  // namespace difftest
