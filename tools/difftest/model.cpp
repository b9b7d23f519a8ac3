// The model of the dialect's rules that runs a generated program.
//
//   model     Model: loads, stores, operators, calls and statements as the
//             dialect defines them (integers wrap, a division by zero gives
//             0, MOD by zero faults, a real stored into an ordinal
//             saturates, a FOR loop stops at its type's last value, a
//             Boolean is a byte that its operators take as it is and a
//             condition holds for the byte 1 only)
//   built-ins the string, conversion, bit and memory routines the programs
//             call, by their rules
//   output    the NAME=value lines all three print
#include "tools/difftest/model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace difftest {

// Maps a storage type to the kind of value it loads as: INTEGER, BYTE and WORD all load as
// Kind::Int, and the three real formats as Kind::Real. The return after the switch covers a value
// outside the enum.
Kind KindOf(T t) {
  switch (t) {
    case T::Int: case T::Byte: case T::Word: return Kind::Int;
    case T::Real: case T::Single: case T::Double: return Kind::Real;
    case T::Bool: return Kind::Bool;
    case T::Char: return Kind::Char;
    case T::Str: return Kind::Str;
  }
  return Kind::Int;
}

// The table is indexed by the enum's value, so its entries must stay in the order T declares them.
// PascalName and SizeOf below rely on the same order.
const char* DialectName(T t) {
  static const char* const names[] = {"INTEGER", "BYTE", "WORD", "REAL", "SINGLE", "DOUBLE", "BOOLEAN", "CHAR",
                                      "STRING"};
  return names[static_cast<int>(t)];
}

// A Boolean is held as a byte in the twin: its operators are spelled out.
const char* PascalName(T t) {
  static const char* const names[] = {"longint", "byte", "word", "extended", "single", "double", "byte", "char",
                                      "shortstring"};
  return names[static_cast<int>(t)];
}

// Bytes per type, in T's order. REAL is the 10-byte extended format, and STRING is one length byte
// plus 255 characters. That is why Store cuts strings to 255 and every byte buffer in this file
// holds 256.
size_t SizeOf(T t) {
  static const size_t sizes[] = {4, 1, 2, 10, 4, 8, 1, 1, 256};
  return sizes[static_cast<int>(t)];
}

// Indexed by BI's value. Entry 0 is BI::None, which has no name.
const char* DialectName(BI b) {
  static const char* const names[] = {"",        "COPY",     "POS",      "INTTOSTR", "STRTOINT", "FLOATTOSTR",
                                      "INTTOHEX", "UPCASES",  "LOCASES",  "TRUNC",    "INT",      "FRAC",
                                      "TESTBIT", "LO",       "HI",       "LOWORD",   "HIWORD",   "INSERT",
                                      "DELETE",  "MOVE",     "SETBIT",   "RESETBIT", "FIXBIT"};
  return names[static_cast<int>(b)];
}

// An array of records steps by the record's cell count, and an array of scalars steps by one cell.
// Counts are in cells, one per scalar, not in bytes.
size_t Type::ElementCells() const { return rec ? rec->cells : 1; }

// For example, ARRAY[1..3] of a record with 4 cells gives (3 - 1 + 1) * 4 = 12 cells. A record's
// own count comes from its RecordDef.
size_t Type::Cells() const {
  switch (shape) {
    case Scalar: return 1;
    case Array: return static_cast<size_t>(hi - lo + 1) * ElementCells();
    case Record: return rec->cells;
  }
  return 1;
}

// The element keeps elem and rec and leaves lo and hi at 0. An element of a record array therefore
// becomes a Record type, and any other element becomes a scalar.
Type Type::Element() const {
  Type e;
  e.elem = elem;
  if (rec) {
    e.shape = Record;
    e.rec = rec;
  }
  return e;
}

// Follows the steps only to find the type: a field step takes the field's type and an index step
// takes the element type. No index is evaluated or bounds-checked here; Locate does that.
Type LValue::Of() const {
  Type t = var->type;
  for (const Step& s : steps) t = s.field >= 0 ? t.rec->fields[static_cast<size_t>(s.field)].type : t.Element();
  return t;
}

// ---- model

namespace {

// A value rounded to the narrower format through memory, as FSTP does (the
// compiler may keep a float in an x87 register otherwise).
long double ToSingle(long double x) {
  volatile float f = static_cast<float>(x);
  return f;
}
long double ToDouble(long double x) {
  volatile double d = static_cast<double>(x);
  return d;
}

// Reals beyond this are refused: a Double store or a product of two
// would fault, and the model keeps well away from the edges of the x87.
constexpr long double kLargestReal = 1e300L;

// Rejects NaN, infinities and magnitudes above 1e300. Eval calls it after every real +, -, * and
// /.
void CheckReal(long double r) {
  if (!std::isfinite(r) || std::fabs(r) > kLargestReal) throw Unsound("real out of range");
}

// EXT2INT: rounded to nearest (ties to even), a value beyond the 32-bit
// range faults.
int32_t RoundToInt(long double r) {
  // The first test uses bounds half a unit outside the 32-bit range and is written negated, so NaN
  // fails it too. A value such as 2147483647.5 passes this test but rounds to even, giving
  // 2147483648, and the second test then refuses it.
  if (!(r > -2147483649.0L && r < 2147483648.0L)) throw Unsound("rounded real out of range");
  const long long v = std::llrint(r);
  if (v < INT32_MIN || v > INT32_MAX) throw Unsound("rounded real out of range");
  return static_cast<int32_t>(v);
}

// A real stored into an ordinal: saturated, else rounded.
int32_t Saturate(long double r, long double low, long double high) {
  // For example, into a BYTE: 300.7 gives 255, -3 gives 0, and 12.5 rounds to 12. NaN fails both
  // comparisons and takes the high bound.
  if (!(r < high)) return static_cast<int32_t>(high);
  if (!(r > low)) return static_cast<int32_t>(low);
  return static_cast<int32_t>(std::llrint(r));
}

// Stamps each scalar cell with its type, recursing through records by field offset and through
// arrays by element stride. Cells stay unset, so Load refuses to read them until something is
// stored.
void SetTypes(Cell* cells, const Type& type) {
  switch (type.shape) {
    case Type::Record:
      for (const FieldDef& f : type.rec->fields) SetTypes(cells + f.offset, f.type);
      break;
    case Type::Array:
      for (int32_t i = 0; i <= type.hi - type.lo; ++i) SetTypes(cells + size_t(i) * type.ElementCells(), type.Element());
      break;
    case Type::Scalar: cells[0].t = type.elem; break;
  }
}

}  // namespace

// Each variable gets its own vector at the back of a deque. Adding at the back of a deque leaves
// earlier elements in place, and the vectors are never resized afterwards, so Refs handed out
// earlier keep pointing at live cells.
Model::Ref Model::Make(const Type& type) {
  store_.emplace_back(type.Cells());
  std::vector<Cell>& cells = store_.back();
  SetTypes(cells.data(), type);
  return Ref{cells.data(), cells.size()};
}

// The order matters. Globals are made first, by slot, then the instances, then the initial values
// are stored, then the run routine's locals are made. kept_ records that count, which is the part
// Save copies and calls never truncate below.
Model::Model(const ProgramTree& tree) : tree_(tree) {
  globals_.refs.resize(tree.globals.size());
  for (const VarDef* v : tree.globals) globals_.refs[static_cast<size_t>(v->slot)] = Make(v->type);
  // An instance holds its object routine's variables one after the other.
  for (const VarDef* v : tree.instances) {
    store_.emplace_back(v->object->objectCells);
    std::vector<Cell>& cells = store_.back();
    for (const VarDef* o : v->object->objectVars) SetTypes(cells.data() + o->slot, o->type);
    instances_.push_back(Ref{cells.data(), cells.size()});
  }
  // Initial values, as the loader stores them: as a store of that value.
  for (const VarDef* v : tree.globals)
    if (v->initial) Store(*globals_.refs[static_cast<size_t>(v->slot)].first, Eval(*v->initial, globals_));
  // The run routine's frame lives as long as the model, unlike a called routine's frame, which
  // CallRoutine frees on return.
  const Routine& run = tree.routines.back();
  runFrame_.refs.resize(run.locals.size());
  for (const VarDef* v : run.locals) runFrame_.refs[static_cast<size_t>(v->slot)] = Make(v->type);
  kept_ = store_.size();
}

// Copies only the first kept_ vectors: globals, instances and run locals. Cells made by calls lie
// beyond kept_.
std::vector<std::vector<Cell>> Model::Save() const { return {store_.begin(), store_.begin() + long(kept_)}; }

// Puts the saved cells back and drops any vectors a refused call left past kept_. It also clears
// exiting_ and depth_. steps_ is kept, so the step budget covers the whole program and not one
// statement.
void Model::Restore(const std::vector<std::vector<Cell>>& saved) {
  for (size_t i = 0; i < saved.size(); ++i) store_[i] = saved[i];
  store_.resize(std::max(kept_, saved.size()));
  exiting_ = false;
  depth_ = 0;
}

// Counts every statement and call run since construction. Past 20000 the program is refused.
void Model::Tick() {
  if (++steps_ > kStepLimit) throw Unsound("too many steps");
}

// The base depends on scope. Globals come from globals_. Object variables are an offset into the
// frame's instance. Locals, parameters, VAR parameters and RESULT come from the frame's refs,
// where a VAR parameter's Ref is the caller's own cell. For example, ARRAY[2..5] of 3-cell records
// indexed by 4 moves (4 - 2) * 3 = 6 cells on and covers 3 cells.
Model::Ref Model::Locate(const LValue& lv, Frame& f) {
  Ref base = lv.var->scope == VarDef::Global   ? globals_.refs[static_cast<size_t>(lv.var->slot)]
             : lv.var->scope == VarDef::Object ? Ref{f.object + lv.var->slot, lv.var->type.Cells()}
                                               : f.refs[static_cast<size_t>(lv.var->slot)];
  Type t = lv.var->type;
  for (const Step& s : lv.steps) {
    if (s.field >= 0) {
      const FieldDef& fd = t.rec->fields[static_cast<size_t>(s.field)];
      base = Ref{base.first + fd.offset, fd.type.Cells()};
      t = fd.type;
      continue;
    }
    // Indexes are evaluated in step order, in the same frame, after the steps before them. A call
    // inside an index can therefore see earlier effects.
    const Value i = Eval(*s.index, f);
    if (i.i < t.lo || i.i > t.hi) throw Unsound("index out of bounds");
    base = Ref{base.first + size_t(i.i - t.lo) * t.ElementCells(), t.ElementCells()};
    t = t.Element();
  }
  return base;
}

// Refuses a cell never stored. The kind comes from the cell's type, so a BYTE loads as Kind::Int
// and a CHAR as Kind::Char.
Value Model::Load(const Cell& c) const {
  if (!c.set) throw Unsound("read before written");
  Value v;
  v.kind = KindOf(c.t);
  v.i = c.i;
  v.r = c.r;
  v.s = c.s;
  return v;
}

// Converts by the destination's type. An integer into BYTE or WORD wraps, so 300 becomes 44 and -1
// becomes 255. A real into an ordinal saturates. An integer into a real is converted exactly.
void Model::Store(Cell& c, const Value& v) {
  const bool real = v.kind == Kind::Real;
  switch (c.t) {
    case T::Int: c.i = real ? Saturate(v.r, -2147483648.0L, 2147483647.0L) : v.i; break;
    case T::Byte: c.i = real ? Saturate(v.r, 0, 255) : (v.i & 0xFF); break;
    case T::Word: c.i = real ? Saturate(v.r, 0, 65535) : (v.i & 0xFFFF); break;
    case T::Real: c.r = real ? v.r : v.i; break;
    case T::Single: {
      const long double x = real ? v.r : v.i;
      // The test is made before rounding to Single, so any value that could round to infinity is
      // refused.
      if (std::fabs(x) >= 3.0e38L) throw Unsound("Single overflow");
      c.r = ToSingle(x);
      break;
    }
    case T::Double: c.r = ToDouble(real ? v.r : v.i); break;
    // The whole low byte is kept, so a BOOLEAN can hold 2. Its operators and conditions below
    // treat such a byte as it is.
    case T::Bool: c.i = v.i & 0xFF; break;
    // A CHAR takes the first character of the value's string, or 0 when that string is empty.
    case T::Char: c.i = static_cast<uint8_t>(v.s.empty() ? 0 : v.s[0]); break;
    case T::Str: c.s = v.s.substr(0, 255); break;
  }
  // A CHAR cell keeps its string in step with its byte, so Load returns a one-character string
  // that comparisons and concatenation can use.
  if (c.t == T::Char) c.s = std::string(1, static_cast<char>(c.i));
  c.set = true;
}

// A typecast reads the first bytes of the place as its own type; a bit is
// the place's bit N, 0 or 1.
Value Model::LoadAs(const LValue& lv, const Cell& c) const {
  if (!lv.casted && lv.bit < 0) return Load(c);
  if (!c.set) throw Unsound("read before written");
  Value v;
  // The bit is read from the cell's integer whatever its ordinal type, giving 0 or 1 as a Boolean.
  if (lv.bit >= 0) {
    v.kind = Kind::Bool;
    v.i = static_cast<int32_t>((static_cast<uint32_t>(c.i) >> lv.bit) & 1u);
    return v;
  }
  uint8_t b[256];
  CellBytes(c, b);
  // A STRING's defined bytes are its length byte and its characters. For example, a WORD cast over
  // an empty STRING would read 2 bytes when only 1 is defined.
  if (c.t == T::Str && SizeOf(lv.cast) > size_t(b[0]) + 1) throw Unsound("typecast past a String's length");
  Cell as;
  as.t = lv.cast;
  // SetCellBytes takes only ordinal, Boolean and Char types, so a cast to a real or to STRING is
  // refused there.
  SetCellBytes(as, b);
  return Load(as);
}

// A store through a typecast writes the value as its own type into the
// first bytes of the place; into a bit, sets it for the byte 1 and clears it
// for any other.
void Model::StoreAs(const LValue& lv, Cell& c, const Value& v) {
  if (!lv.casted && lv.bit < 0) return Store(c, v);
  uint8_t b[256];
  if (lv.bit >= 0) {
    // Only one bit changes, so the others must already hold values.
    if (!c.set) throw Unsound("a bit of a variable never written");
    const uint32_t mask = 1u << lv.bit;
    c.i = static_cast<int32_t>(v.i == 1 ? (static_cast<uint32_t>(c.i) | mask) : (static_cast<uint32_t>(c.i) & ~mask));
    return;
  }
  Cell as;
  as.t = lv.cast;
  // Storing into a temporary cell of the cast type applies that type's conversion first, such as
  // wrapping or saturating, before the bytes are spliced over the place's first bytes.
  Store(as, v);
  uint8_t part[256];
  CellBytes(as, part);
  // When the cast covers only part of an unwritten place, the rest would be undefined. A cast as
  // wide as the place overwrites all of it, so the old bytes do not matter.
  if (!c.set && SizeOf(lv.cast) < SizeOf(c.t)) throw Unsound("part of a variable never written");
  CellBytes(c, b);
  std::memcpy(b, part, SizeOf(lv.cast));
  SetCellBytes(c, b);
}

// The result's kind is the expression's static kind, and only the field that kind uses is filled.
// kid evaluates a child recursively in the same frame.
Value Model::Eval(const Expr& e, Frame& f) {
  Value v;
  v.kind = e.kind;
  auto kid = [&](size_t k) { return Eval(*e.kids[k], f); };
  switch (e.op) {
    case Expr::IntLit: case Expr::BoolLit: v.i = e.i; break;
    case Expr::RealLit: v.r = e.r; break;
    case Expr::StrLit: v.s = e.text; break;
    case Expr::Load: {
      const Ref r = Locate(e.lv, f);
      v = LoadAs(e.lv, *r.first);
      break;
    }
    case Expr::ToReal: v.r = kid(0).i; break;
    case Expr::Round: v.i = RoundToInt(kid(0).r); break;
    case Expr::Arith: {
      // Each declarator's initializer completes before the next starts, so the left operand is
      // always evaluated first. That matters when an operand calls a function that changes
      // globals.
      const Value a = kid(0), b = kid(1);
      if (e.kind == Kind::Real) {
        switch (e.how) {
          case '+': v.r = a.r + b.r; break;
          case '-': v.r = a.r - b.r; break;
          case '*': v.r = a.r * b.r; break;
          // A real division by zero gives 0. Every real result then goes through CheckReal.
          default: v.r = b.r == 0 ? 0.0L : a.r / b.r;
        }
        CheckReal(v.r);
        break;
      }
      // Unsigned arithmetic gives the wrapping result without signed overflow. For example,
      // 2147483647 + 1 gives -2147483648.
      const uint32_t x = static_cast<uint32_t>(a.i), y = static_cast<uint32_t>(b.i);
      switch (e.how) {
        case '+': v.i = static_cast<int32_t>(x + y); break;
        case '-': v.i = static_cast<int32_t>(x - y); break;
        case '*': v.i = static_cast<int32_t>(x * y); break;
        default:
          // Division by -1 negates in unsigned arithmetic, so -2147483648 / -1 stays -2147483648
          // instead of overflowing. Other quotients truncate toward zero, so -7 / 2 gives -3.
          v.i = b.i == 0 ? 0 : b.i == -1 ? static_cast<int32_t>(0u - x) : a.i / b.i;
      }
      break;
    }
    case Expr::Bits: case Expr::Logic: {
      const int32_t a = kid(0).i, b = kid(1).i;
      // Booleans go through the same bitwise operators on whole bytes. For example, 2 AND 1 gives
      // 0.
      v.i = e.how == '&' ? (a & b) : e.how == '|' ? (a | b) : (a ^ b);
      break;
    }
    case Expr::Helper: {
      const int32_t a = kid(0).i, b = kid(1).i;
      const uint32_t x = static_cast<uint32_t>(a);
      if (e.how == '%') {
        if (b == 0) throw Unsound("MOD by zero");
        // The remainder takes the dividend's sign, so -7 MOD 2 gives -1. A divisor of -1 gives 0
        // directly, which avoids overflowing on -2147483648.
        v.i = b == -1 ? 0 : a % b;
      } else {
        // The shift count keeps its low 5 bits, so SHL 33 shifts by 1. SHR is logical, so -1 SHR
        // 28 gives 15.
        v.i = static_cast<int32_t>(e.how == '<' ? x << (b & 31) : x >> (b & 31));
      }
      break;
    }
    case Expr::NotInt: v.i = ~kid(0).i; break;
    // Only bit 0 flips, so NOT 1 gives 0 and NOT 2 gives 3.
    case Expr::NotBool: v.i = kid(0).i ^ 1; break;
    case Expr::Cmp: {
      const Value a = kid(0), b = kid(1);
      if (a.kind == Kind::Bool && (e.how == '=' || e.how == '#')) {
        // "=" asks whether the low bits agree; "<>" is the bytes' XOR.
        v.i = e.how == '=' ? ((a.i ^ b.i) & 1) ^ 1 : (a.i ^ b.i) & 0xFF;
        break;
      }
      int c;
      switch (a.kind) {
        case Kind::Real: c = a.r < b.r ? -1 : a.r > b.r ? 1 : 0; break;
        // std::string compares characters as unsigned bytes, so characters above 127 sort after
        // ASCII.
        case Kind::Str: case Kind::Char: c = a.s.compare(b.s); c = c < 0 ? -1 : c > 0 ? 1 : 0; break;
        default: c = a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
      }
      // Each comparison leaves 0 or 1.
      switch (e.how) {
        case '=': v.i = c == 0; break;
        case '#': v.i = c != 0; break;
        case '<': v.i = c < 0; break;
        case '{': v.i = c <= 0; break;
        case '>': v.i = c > 0; break;
        default: v.i = c >= 0;
      }
      break;
    }
    case Expr::Concat: {
      const Value a = kid(0), b = kid(1);
      // The concatenation is cut to a STRING's 255 characters.
      v.s = (a.s + b.s).substr(0, 255);
      break;
    }
    case Expr::CharAt: {
      const Ref r = Locate(e.lv, f);
      const Value s = Load(*r.first);
      const int32_t i = kid(0).i;
      // Past the length the bytes are what the slot held before.
      if (i < 0 || i > static_cast<int32_t>(s.s.size())) throw Unsound("character past the length");
      // Index 0 reads the length byte as a character. Indexes 1 to the length read the characters.
      v.s = std::string(1, i == 0 ? static_cast<char>(s.s.size()) : s.s[static_cast<size_t>(i - 1)]);
      break;
    }
    case Expr::CharStr: v.s = kid(0).s; break;
    case Expr::Ord: {
      const std::string s = kid(0).s;
      // An empty string gives 0. Otherwise the first character is read as an unsigned byte, 0 to
      // 255.
      v.i = s.empty() ? 0 : static_cast<uint8_t>(s[0]);
      break;
    }
    // Only the low byte is kept, so CHR(321) gives the character 65.
    case Expr::Chr: v.s = std::string(1, static_cast<char>(kid(0).i & 0xFF)); break;
    case Expr::Length: v.i = static_cast<int32_t>(Load(*Locate(e.lv, f).first).s.size()); break;
    case Expr::Abs: v.r = std::fabs(kid(0).r); break;
    case Expr::Sqrt: {
      const long double x = kid(0).r;
      if (x < 0) throw Unsound("SQRT of a negative");
      v.r = std::sqrt(x);
      break;
    }
    case Expr::Call:
      // An open-list routine has no body to run. OpenListCall computes its fixed result instead.
      v = e.fn->openList ? OpenListCall(e, f) : CallRoutine(*e.fn, e.args, f, e.instance);
      break;
    case Expr::Builtin: v = BuiltinFunction(e, f); break;
  }
  return v;
}

Value Model::CallRoutine(const Routine& r, const std::vector<Arg>& args, Frame& caller, const VarDef* instance) {
  // A call counts as a step. The Depth guard raises depth_ on entry, refuses nesting past 40, and
  // lowers it again when the call returns or a deeper call throws.
  Tick();
  struct Depth {
    int& d;
    explicit Depth(int& v) : d(++v) {
      if (d > kDepthLimit) throw Unsound("calls too deep");
    }
    ~Depth() { --d; }
  } depth(depth_);
  Frame f;
  if (instance) f.object = instances_[static_cast<size_t>(instance->slot)].first;
  f.refs.resize(r.params.size() + r.locals.size());
  // Every cell made for this call lies past mark. Cutting the deque back to mark on return frees
  // them all and leaves the caller's cells where they are.
  const size_t mark = store_.size();
  auto make = [&](const VarDef* v) { f.refs[static_cast<size_t>(v->slot)] = Make(v->type); };
  // Arguments in order, all before the call.
  std::vector<Value> values(args.size());
  std::vector<Ref> refs(args.size());
  // All arguments are evaluated or located in the caller's frame before any parameter exists, so
  // no argument can see the callee's cells.
  for (size_t i = 0; i < args.size(); ++i) {
    if (r.params[i]->scope == VarDef::VarParam) refs[i] = Locate(args[i].ref, caller);
    else values[i] = Eval(*args[i].value, caller);
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const VarDef* p = r.params[i];
    if (p->scope == VarDef::VarParam) {
      f.refs[static_cast<size_t>(p->slot)] = refs[i];
    } else {
      make(p);
      // A value parameter gets its own cell through Store, which converts to its type. For
      // example, 300 passed to a BYTE parameter arrives as 44. A VAR parameter instead shares the
      // caller's cell.
      Store(*f.refs[static_cast<size_t>(p->slot)].first, values[i]);
    }
  }
  for (const VarDef* v : r.locals) make(v);
  Block(r.body, f);
  // EXIT ends only this routine, so the flag is cleared before control goes back to the caller.
  exiting_ = false;
  Value result;
  // RESULT is the first local. Load refuses it when the function never assigned it.
  if (r.function) result = Load(*f.refs[static_cast<size_t>(r.locals.front()->slot)].first);
  store_.resize(mark);
  return result;
}

void Model::Block(const std::vector<StmtP>& body, Frame& f) {
  for (const StmtP& s : body) {
    Exec(*s, f);
    // Once EXIT is seen, the rest of this block and of every enclosing block and loop is skipped,
    // up to CallRoutine.
    if (exiting_) return;
  }
}

void Model::Exec(const Stmt& s, Frame& f) {
  Tick();
  switch (s.op) {
    case Stmt::Assign: {
      const Value v = Eval(*s.value, f);  // the value first, then the place
      StoreAs(s.target, *Locate(s.target, f).first, v);
      break;
    }
    case Stmt::SetChar: {
      // The order is the value, then the String's place, then the character's index. Only
      // characters 1 to the current length may be replaced, and the length never changes.
      const Value c = Eval(*s.value, f);
      Cell& str = *Locate(s.target, f).first;
      const Value i = Eval(*s.index, f);
      if (!str.set || i.i < 1 || i.i > static_cast<int32_t>(str.s.size())) throw Unsound("character past the length");
      str.s[static_cast<size_t>(i.i - 1)] = c.s[0];
      break;
    }
    case Stmt::CallProc: CallRoutine(*s.fn, s.args, f, s.instance); break;
    // A condition holds for the byte 1 only.
    case Stmt::If:
      if (Eval(*s.cond, f).i == 1) Block(s.body, f);
      else Block(s.other, f);
      break;
    case Stmt::While:
      // The counter is checked before the condition, so a WHILE loop that would run its body more
      // than 40 times is refused.
      for (int pass = 0;; ++pass) {
        if (pass > kLoopLimit) throw Unsound("loop too long");
        // The loop ends on any byte but 1, so a Boolean holding 2 stops it.
        if (Eval(*s.cond, f).i != 1) break;
        Block(s.body, f);
        if (exiting_) break;
      }
      break;
    case Stmt::Repeat:
      // The body runs before the test, so a REPEAT loop can run its body up to 41 times. It ends
      // only when the condition is the byte 1.
      for (int pass = 0;; ++pass) {
        if (pass > kLoopLimit) throw Unsound("loop too long");
        Block(s.body, f);
        if (exiting_ || Eval(*s.cond, f).i == 1) break;
      }
      break;
    case Stmt::For: {
      const Value start = Eval(*s.value, f);
      // The start is stored through Store, which wraps it to the variable's type, before the limit
      // is evaluated. The limit expression therefore sees the variable already set.
      Store(*Locate(s.target, f).first, start);
      const int32_t limit = Eval(*s.cond, f).i;
      Cell& v = *Locate(s.target, f).first;
      const T t = v.t;
      // The type's last value, where the loop stops rather than step.
      const int32_t bound = s.down ? (t == T::Int ? INT32_MIN : 0)
                                   : (t == T::Int ? INT32_MAX : t == T::Byte ? 255 : 65535);
      auto goesOn = [&] { return s.down ? v.i >= limit : v.i <= limit; };
      // When the start is already past the limit, the body never runs.
      if (!goesOn()) break;
      for (int pass = 0;; ++pass) {
        if (pass > kLoopLimit) throw Unsound("loop too long");
        Block(s.body, f);
        // The bound stops the loop at the type's last value instead of stepping past it. For
        // example, FOR B := 250 TO 255 on a BYTE ends after the pass with 255, rather than setting
        // the cell to 256. The step is made on the cell itself, so a body that changes the
        // variable changes where the loop goes next.
        if (exiting_ || v.i == bound) break;
        v.i += s.down ? -1 : 1;
        if (!goesOn()) break;
      }
      break;
    }
    case Stmt::Case: {
      // The selector is evaluated once. Labels are evaluated in order, and the first equal one
      // runs its single branch statement, so a duplicate label's later branch never runs.
      const int32_t sel = Eval(*s.value, f).i;
      for (size_t k = 0; k < s.labels.size(); ++k)
        if (Eval(*s.labels[k], f).i == sel) {
          Exec(*s.body[k], f);
          return;
        }
      Block(s.other, f);
      break;
    }
    case Stmt::Block: Block(s.body, f); break;
    // Block and CallRoutine act on this flag, not on Exec.
    case Stmt::Exit: exiting_ = true; break;
    case Stmt::Builtin: BuiltinProcedure(s, f); break;
  }
}

// ---- built-ins

namespace {

// The tolerant integer text: blanks, a sign, "$", "x", "X" or "0x" for
// hexadecimal; reading stops at a character that does not fit, or before a
// digit once the value passed 214748364.
int32_t StrToInt(std::string_view s) {
  // Examples: "  -$10" gives -16, "0x1F" gives 31, and "12ab" gives 12. An empty or blank string
  // gives 0.
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  uint32_t base = 10;
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  uint32_t v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    uint32_t d;
    if (c >= '0' && c <= '9') d = uint32_t(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') d = uint32_t(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') d = uint32_t(c - 'A' + 10);
    else break;
    // The check runs before a digit is added. "2147483647" therefore reads all ten digits, because
    // after nine the value is exactly 214748364.
    if (v > 214748364) break;
    v = v * base + d;
  }
  return static_cast<int32_t>(negative ? 0u - v : v);
}

// At most 15 significant digits, no trailing zeros; fixed notation from
// 0.00001 up to 15 digits before the point, else 1.5E-6 and 1E20.
std::string FloatToStr(long double x) {
  // Zero is returned as "0" directly, because its exponent would come out as 0 and its digits as a
  // single "0".
  if (x == 0) return "0";
  char buf[64];
  // %.14Le leaves 15 significant digits. The loop below keeps only digits, dropping the sign and
  // the point.
  std::snprintf(buf, sizeof buf, "%.14Le", x);  // d.dddddddddddddde±x
  std::string text = buf;
  const size_t e = text.find('e');
  const int exponent = std::atoi(text.c_str() + e + 1);
  std::string digits;
  for (size_t k = 0; k < e; ++k)
    if (text[k] >= '0' && text[k] <= '9') digits += text[k];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const std::string sign = x < 0 ? "-" : "";
  // For example, 1234.5 gives digits "12345" and exponent 3, so the result is "1234" + ".5". 100
  // gives "1" padded with "00". 0.00012 gives exponent -4, so the result is "0." + "000" + "12".
  if (exponent >= -5 && exponent < 15) {
    std::string out;
    if (exponent < 0) {
      out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else {
      out = digits.substr(0, std::min(digits.size(), size_t(exponent) + 1));
      out += std::string(size_t(exponent) + 1 > digits.size() ? size_t(exponent) + 1 - digits.size() : 0, '0');
      if (digits.size() > size_t(exponent) + 1) out += "." + digits.substr(size_t(exponent) + 1);
    }
    return sign + out;
  }
  // For example, 1.5e-6 gives "1.5E-6" and 1e20 gives "1E20".
  std::string out = digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  return sign + out + "E" + std::to_string(exponent);
}

std::string IntToHex(int32_t value, int32_t digits) {
  static const char hex[] = "0123456789ABCDEF";
  std::string s;
  // Digits come from the unsigned value, so -1 gives "FFFFFFFF". The do-while makes 0 give "0".
  // The width only pads and never cuts, so (255, 4) gives "00FF".
  uint32_t v = static_cast<uint32_t>(value);
  do {
    s.insert(s.begin(), hex[v & 15]);
    v >>= 4;
  } while (v);
  const int32_t width = std::min(std::max(digits, 0), 255);
  if (int32_t(s.size()) < width) s.insert(0, size_t(width) - s.size(), '0');
  return s;
}

int64_t TruncTo64(long double r) {
  // NaN also fails this test. Otherwise the value truncates toward zero.
  if (!(std::fabs(r) < 9.2e18L)) throw Unsound("TRUNC beyond 64 bits");
  return static_cast<int64_t>(r);
}

}  // namespace

Value Model::BuiltinFunction(const Expr& e, Frame& f) {
  std::vector<Value> a;
  // All arguments are evaluated in order before any built-in runs.
  for (const ExprP& k : e.kids) a.push_back(Eval(*k, f));  // in order
  Value v;
  v.kind = e.kind;
  // Only ASCII letters change case. Other bytes pass through.
  auto upper = [](std::string s, bool up) {
    for (char& c : s)
      if (up && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      else if (!up && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
  };
  switch (e.bi) {
    case BI::Copy: {
      const std::string& s = a[0].s;
      int32_t start = a[1].i;
      const int32_t count = a[2].i, length = int32_t(s.size());
      // An empty source, a start past the end or a negative count leaves the empty string. A start
      // below 1 moves to 1 without shortening the count. For example, COPY('HELLO', 2, 10) gives
      // 'ELLO' and COPY('HELLO', 0, 2) gives 'HE'.
      if (length == 0 || start > length || count < 0) break;
      if (start < 1) start = 1;
      v.s = s.substr(size_t(start - 1), size_t(std::min(count, length - start + 1)));
      break;
    }
    case BI::Pos: {
      // Positions are 1-based. An empty needle or no match gives 0.
      const size_t at = a[0].s.empty() ? std::string::npos : a[1].s.find(a[0].s);
      v.i = at == std::string::npos ? 0 : int32_t(at) + 1;
      break;
    }
    case BI::IntToStr: v.s = std::to_string(a[0].i); break;
    case BI::StrToInt: v.i = StrToInt(a[0].s); break;
    case BI::FloatToStr: v.s = FloatToStr(a[0].r); break;
    case BI::IntToHex: v.s = IntToHex(a[0].i, a[1].i); break;
    case BI::UpCases: v.s = upper(a[0].s, true); break;
    case BI::LoCases: v.s = upper(a[0].s, false); break;
    // Truncates to 64 bits, then keeps the low 32. For example, 4294967297.9 gives 4294967297,
    // then 1.
    case BI::Trunc: v.i = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(TruncTo64(a[0].r)))); break;
    case BI::Int: v.r = std::trunc(a[0].r); break;
    // The fraction keeps the sign, so -2.75 gives -0.75.
    case BI::Frac: v.r = a[0].r - std::trunc(a[0].r); break;
    case BI::TestBit:
      if (a[1].i < 0) throw Unsound("a negative bit number");
      // The bit number keeps its low 5 bits, so bit 33 tests bit 1.
      v.i = static_cast<int32_t>((static_cast<uint32_t>(a[0].i) >> (a[1].i & 31)) & 1u);
      break;
    case BI::Lo: v.i = a[0].i & 0xFF; break;
    case BI::Hi: v.i = (a[0].i >> 8) & 0xFF; break;
    case BI::LoWord: v.i = a[0].i & 0xFFFF; break;
    // The unsigned shift makes HIWORD(-1) give 65535, not -1.
    case BI::HiWord: v.i = static_cast<int32_t>(static_cast<uint32_t>(a[0].i) >> 16); break;
    default: throw Unsound("not a function");
  }
  return v;
}

void Model::BuiltinProcedure(const Stmt& s, Frame& f) {
  // The arguments in order: a value, or a place's address (its indexes).
  std::vector<Value> values(s.args.size());
  std::vector<Ref> refs(s.args.size());
  for (size_t k = 0; k < s.args.size(); ++k) {
    if (s.args[k].value) values[k] = Eval(*s.args[k].value, f);
    else refs[k] = Locate(s.args[k].ref, f);
  }
  switch (s.bi) {
    case BI::Insert: {
      Cell& c = *refs[1].first;
      const std::string str = Load(c).s, sub = values[0].s;
      int32_t at = values[2].i;
      // The position is clamped to 1 through the length plus 1, so INSERT('XY', S, 9) with S =
      // 'ABC' appends, giving 'ABCXY'. The result is cut to 255.
      if (at < 1) at = 1;
      if (at > int32_t(str.size()) + 1) at = int32_t(str.size()) + 1;
      c.s = (str.substr(0, size_t(at - 1)) + sub + str.substr(size_t(at - 1))).substr(0, 255);
      break;
    }
    case BI::Delete: {
      Cell& c = *refs[0].first;
      const std::string str = Load(c).s;
      const int32_t start = values[1].i, count = values[2].i, length = int32_t(str.size());
      // Nothing changes for a start outside 1 to the length or a count below 1. The count is
      // clamped to what remains, so DELETE(S, 2, 10) on 'HELLO' leaves 'H'.
      if (start <= 0 || start > length || count <= 0) break;
      c.s = str.substr(0, size_t(start - 1)) + str.substr(size_t(start - 1 + std::min(count, length - start + 1)));
      break;
    }
    case BI::Move: {
      const Cell& from = *refs[0].first;
      Cell& to = *refs[1].first;
      const int32_t count = values[2].i;
      // A count of 0 or less copies nothing, even from a source never written.
      if (count <= 0) break;
      if (!from.set) throw Unsound("read before written");
      uint8_t src[256], dst[256];
      CellBytes(from, src);
      // A STRING source offers its length byte and characters. Any other type offers its full
      // size. For example, MOVE(I, B, 1) copies an INTEGER's low byte into a BYTE.
      const size_t readable = from.t == T::Str ? size_t(src[0]) + 1 : SizeOf(from.t);
      if (size_t(count) > readable || size_t(count) > SizeOf(to.t)) throw Unsound("MOVE past a variable");
      if (!to.set && size_t(count) < SizeOf(to.t)) throw Unsound("part of a variable never written");
      CellBytes(to, dst);
      std::memcpy(dst, src, size_t(count));
      SetCellBytes(to, dst);
      break;
    }
    case BI::SetBit: case BI::ResetBit: case BI::FixBit: {
      Cell& c = *refs[0].first;
      if (!c.set) throw Unsound("read before written");
      if (values[1].i < 0) throw Unsound("a negative bit number");
      const uint32_t mask = 1u << (values[1].i & 31);
      // FIXBIT sets the bit only for the byte 1 and clears it for any other.
      const bool set = s.bi == BI::SetBit || (s.bi == BI::FixBit && values[2].i == 1);
      c.i = static_cast<int32_t>(set ? static_cast<uint32_t>(c.i) | mask : static_cast<uint32_t>(c.i) & ~mask);
      break;
    }
    default: throw Unsound("not a procedure");
  }
}

// The open-list function's fixed body: RESULT starts from X and the highest
// index, and takes each item's kind byte and value (a Real's value times 8,
// truncated; a String's length times 3), multiplying by 7 as it goes.
Value Model::OpenListCall(const Expr& e, Frame& f) {
  Tick();
  const Value x = Eval(*e.args[0].value, f);
  // For example, X = 5 with items INTEGER 3 and BOOLEAN 1: r starts at 5 + 1 * 1000 = 1005. It
  // becomes 1005 * 7 + 0 + 3 = 7038, then 7038 * 7 + 1 + 1 = 49268. All arithmetic wraps modulo
  // 2^32.
  uint32_t r = static_cast<uint32_t>(x.i) + static_cast<uint32_t>(int32_t(e.items.size()) - 1) * 1000u;
  for (const ExprP& item : e.items) {
    const Value v = Eval(*item, f);
    T t = T::Int;
    // An item's kind comes from how it is written. A load uses its place's read type, a real or
    // string literal its own type, and anything else, a Boolean literal included, counts as an
    // integer with kind 0.
    if (item->op == Expr::Load) t = item->lv.Scalar();
    else if (item->op == Expr::RealLit) t = T::Real;
    else if (item->op == Expr::StrLit) t = T::Str;
    uint32_t kind = 0, value = static_cast<uint32_t>(v.i);
    switch (t) {
      case T::Word: kind = 17; break;
      case T::Bool: kind = 1; break;
      case T::Real: case T::Double:
        kind = 3;
        value = static_cast<uint32_t>(static_cast<uint64_t>(TruncTo64(v.r * 8)));
        break;
      case T::Single: {
        kind = 18;
        const float single = static_cast<float>(v.r);
        // A SINGLE contributes its float's bit pattern, not a numeric value.
        std::memcpy(&value, &single, 4);
        break;
      }
      case T::Str: kind = 4; value = static_cast<uint32_t>(v.s.size()) * 3; break;
      default: break;
    }
    r = r * 7 + kind + value;
  }
  Value out;
  out.kind = Kind::Int;
  out.i = static_cast<int32_t>(r);
  return out;
}

// ---- output

std::string OutputLine(const std::string& name, T t, const uint8_t* bytes) {
  // Each byte is printed as two uppercase hex digits, so b needs room for two characters and the
  // terminator.
  auto hex = [&](const char* tag, const uint8_t* p, size_t n) {
    std::string s = name + "=" + tag;
    char b[3];
    for (size_t k = 0; k < n; ++k) {
      std::snprintf(b, sizeof b, "%02X", p[k]);
      s += b;
    }
    return s;
  };
  switch (t) {
    case T::Int: {
      int32_t v;
      std::memcpy(&v, bytes, 4);
      // Integers print in decimal: INTEGER signed, WORD as unsigned 16 bits, and BYTE, BOOLEAN and
      // CHAR as the byte's value 0 to 255. Reals print as their bytes in hex.
      return name + "=" + std::to_string(v);
    }
    case T::Word: {
      uint16_t v;
      std::memcpy(&v, bytes, 2);
      return name + "=" + std::to_string(v);
    }
    case T::Byte: case T::Bool: case T::Char: return name + "=" + std::to_string(bytes[0]);
    case T::Real: return hex("R:", bytes, 10);
    case T::Single: return hex("S:", bytes, 4);
    case T::Double: return hex("D:", bytes, 8);
    // Only the characters print. The length byte sets how many, so an empty STRING prints as
    // "NAME=T:".
    case T::Str: return hex("T:", bytes + 1, bytes[0]);
  }
  return name + "=?";
}

// The buffer must hold 256 bytes. It is zeroed first, so bytes past a type's size, or past a
// STRING's characters, read as 0. Single and Double are narrowed again from the stored long
// double.
void CellBytes(const Cell& c, uint8_t* out) {
  std::memset(out, 0, 256);
  switch (c.t) {
    case T::Int: std::memcpy(out, &c.i, 4); break;
    case T::Word: { const uint16_t w = static_cast<uint16_t>(c.i); std::memcpy(out, &w, 2); break; }
    case T::Byte: case T::Bool: case T::Char: out[0] = static_cast<uint8_t>(c.i); break;
    case T::Real: std::memcpy(out, &c.r, 10); break;
    case T::Single: { const float x = static_cast<float>(c.r); std::memcpy(out, &x, 4); break; }
    case T::Double: { const double x = static_cast<double>(c.r); std::memcpy(out, &x, 8); break; }
    case T::Str:
      out[0] = static_cast<uint8_t>(c.s.size());
      std::memcpy(out + 1, c.s.data(), c.s.size());
      break;
  }
}

void SetCellBytes(Cell& c, const uint8_t* in) {
  switch (c.t) {
    case T::Int: std::memcpy(&c.i, in, 4); break;
    // The WORD is assembled low byte first, matching the layout CellBytes writes.
    case T::Word: c.i = in[0] | (in[1] << 8); break;
    case T::Byte: case T::Bool: case T::Char: c.i = in[0]; break;
    default: throw Unsound("bytes written into a real or a String");
  }
  if (c.t == T::Char) c.s = std::string(1, static_cast<char>(c.i));
  c.set = true;
}

// Globals print in the tree's order, each scalar named as ForEachScalar builds it, such as A[2].F.
// Values go through CellBytes and OutputLine, the same path used for bytes read from memory.
// CellBytes does not check set, so a cell never written prints its zero bytes.
std::vector<std::string> Model::Outputs() const {
  std::vector<std::string> lines;
  uint8_t bytes[256];
  for (const VarDef* v : tree_.globals) {
    const Cell* first = globals_.refs[static_cast<size_t>(v->slot)].first;
    ForEachScalar(v->name, v->type, [&](const std::string& n, T, size_t offset) {
      CellBytes(first[offset], bytes);
      lines.push_back(OutputLine(n, first[offset].t, bytes));
    });
  }
  return lines;
}

}  // namespace difftest
