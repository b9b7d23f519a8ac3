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

// The variables' types, and the kinds of values expressions leave.
enum class T : uint8_t { Int, Byte, Word, Real, Single, Double, Bool, Char, Str };
enum class Kind : uint8_t { Int, Real, Bool, Char, Str };
Kind KindOf(T t);
const char* DialectName(T t);
const char* PascalName(T t);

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
// before (A[I].F.G[J]).
struct Step {
  int field = -1;  // a record's field, else
  ExprP index;     // an array's element
};
struct LValue {
  const VarDef* var = nullptr;
  std::vector<Step> steps;
  Type Of() const;  // what the place holds
  T Scalar() const { return Of().elem; }
  bool Whole() const { return steps.empty(); }
};

struct Routine;
struct Arg {
  ExprP value;  // a value parameter's, converted to the parameter's kind
  LValue ref;   // a VAR parameter's
};

struct Expr {
  enum Op : uint8_t {
    IntLit, RealLit, StrLit, BoolLit, Load, ToReal, Round, Arith, Bits, Helper, NotInt, NotBool, Cmp, Logic,
    Concat, CharAt, CharStr, Ord, Chr, Length, Abs, Sqrt, Call
  } op;
  Kind kind = Kind::Int;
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
  std::vector<Arg> args;
  std::string ours;  // the dialect's text, where the generator wrote one
};

struct Stmt;
using StmtP = std::shared_ptr<const Stmt>;
struct Stmt {
  enum Op : uint8_t { Assign, SetChar, CallProc, If, While, Repeat, For, Case, Block, Exit } op;
  LValue target;           // Assign, SetChar (the String), For (the variable)
  ExprP value, index, cond;  // For: value is the start, cond the limit; SetChar: index the character's
  bool down = false;
  const Routine* fn = nullptr;  // CallProc
  const VarDef* instance = nullptr;
  std::vector<Arg> args;
  std::vector<StmtP> body, other;  // If: then and else; Case: branch bodies in body, the ELSE in other
  std::vector<ExprP> labels;       // Case, one per branch
  int temp = -1;                   // the twin's temporary (For's limit, Case's selector)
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
  bool pure = true;
  std::vector<const VarDef*> params;
  std::vector<const VarDef*> locals;  // RESULT first, for a function
  std::vector<StmtP> body;
};

struct ProgramTree {
  std::string prefix;
  std::deque<RecordDef> records;
  std::vector<Type> arrayTypes;  // declared array types, by alias
  std::deque<VarDef> vars;       // every variable, parameter and RESULT
  std::vector<const VarDef*> globals;
  std::vector<const VarDef*> instances;  // of the object routines, declared after them
  std::deque<Routine> routines;  // the last one is the run
  std::vector<std::pair<std::string, int32_t>> intConsts;  // the twin's names of literals
  std::vector<std::pair<std::string, std::string>> realConsts;
  std::vector<std::string> namedConsts;  // the literals the dialect names too, in a CONST section
  int temps = 0;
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

 private:
  Ref Locate(const LValue& lv, Frame& f);
  Value Load(const Cell& c) const;
  void Store(Cell& c, const Value& v);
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
  bool exiting_ = false;
};

// The tree written in the two languages.
std::string Dialect(const LValue& lv);
std::string DialectStatement(const Stmt& s, int indent);
std::string Pascal(const Expr& e);
std::string PascalStatement(const ProgramTree& tree, const Stmt& s, int indent);
std::string DialectProgram(const ProgramTree& tree);  // types, variables, routines
std::string PascalProgram(const ProgramTree& tree);   // constants, types, variables, routines, printing

// The output line of one value, as the runner prints it from memory.
std::string OutputLine(const std::string& name, T t, const uint8_t* bytes);

}  // namespace difftest
