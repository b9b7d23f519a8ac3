// The model of the dialect's rules that runs a generated program, and the
// writers of its tree in the dialect and in Free Pascal.
//
//   model     Model: loads, stores, operators, calls and statements as the
//             dialect defines them (integers wrap, a division by zero gives
//             0, MOD by zero faults, a real stored into an ordinal
//             saturates, a FOR loop stops at its type's last value)
//   writers   the dialect's text of statements, the twin's of everything
//   output    the NAME=value lines all three print
#include "tools/difftest/model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace difftest {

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

const char* DialectName(T t) {
  static const char* const names[] = {"INTEGER", "BYTE", "WORD", "REAL", "SINGLE", "DOUBLE", "BOOLEAN", "CHAR",
                                      "STRING"};
  return names[static_cast<int>(t)];
}

const char* PascalName(T t) {
  static const char* const names[] = {"longint", "byte", "word", "extended", "single", "double", "boolean", "char",
                                      "shortstring"};
  return names[static_cast<int>(t)];
}

size_t Type::ElementCells() const { return rec ? rec->cells : 1; }

size_t Type::Cells() const {
  switch (shape) {
    case Scalar: return 1;
    case Array: return static_cast<size_t>(hi - lo + 1) * ElementCells();
    case Record: return rec->cells;
  }
  return 1;
}

Type Type::Element() const {
  Type e;
  e.elem = elem;
  if (rec) {
    e.shape = Record;
    e.rec = rec;
  }
  return e;
}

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

void CheckReal(long double r) {
  if (!std::isfinite(r) || std::fabs(r) > kLargestReal) throw Unsound("real out of range");
}

// EXT2INT: rounded to nearest, a value beyond the 32-bit range faults.
int32_t RoundToInt(long double r) {
  if (!(r > -2147483648.0L && r < 2147483647.0L)) throw Unsound("rounded real out of range");
  return static_cast<int32_t>(std::llrint(r));
}

// A real stored into an ordinal: saturated, else rounded.
int32_t Saturate(long double r, long double low, long double high) {
  if (!(r < high)) return static_cast<int32_t>(high);
  if (!(r > low)) return static_cast<int32_t>(low);
  return static_cast<int32_t>(std::llrint(r));
}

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

Model::Ref Model::Make(const Type& type) {
  store_.emplace_back(type.Cells());
  std::vector<Cell>& cells = store_.back();
  SetTypes(cells.data(), type);
  return Ref{cells.data(), cells.size()};
}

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
  const Routine& run = tree.routines.back();
  runFrame_.refs.resize(run.locals.size());
  for (const VarDef* v : run.locals) runFrame_.refs[static_cast<size_t>(v->slot)] = Make(v->type);
  kept_ = store_.size();
}

std::vector<std::vector<Cell>> Model::Save() const { return {store_.begin(), store_.begin() + long(kept_)}; }

void Model::Restore(const std::vector<std::vector<Cell>>& saved) {
  for (size_t i = 0; i < saved.size(); ++i) store_[i] = saved[i];
  exiting_ = false;
}

void Model::Tick() {
  if (++steps_ > kStepLimit) throw Unsound("too many steps");
}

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
    const Value i = Eval(*s.index, f);
    if (i.i < t.lo || i.i > t.hi) throw Unsound("index out of bounds");
    base = Ref{base.first + size_t(i.i - t.lo) * t.ElementCells(), t.ElementCells()};
    t = t.Element();
  }
  return base;
}

Value Model::Load(const Cell& c) const {
  if (!c.set) throw Unsound("read before written");
  Value v;
  v.kind = KindOf(c.t);
  v.i = c.i;
  v.r = c.r;
  v.s = c.s;
  return v;
}

void Model::Store(Cell& c, const Value& v) {
  const bool real = v.kind == Kind::Real;
  switch (c.t) {
    case T::Int: c.i = real ? Saturate(v.r, -2147483648.0L, 2147483647.0L) : v.i; break;
    case T::Byte: c.i = real ? Saturate(v.r, 0, 255) : (v.i & 0xFF); break;
    case T::Word: c.i = real ? Saturate(v.r, 0, 65535) : (v.i & 0xFFFF); break;
    case T::Real: c.r = real ? v.r : v.i; break;
    case T::Single: {
      const long double x = real ? v.r : v.i;
      if (std::fabs(x) >= 3.0e38L) throw Unsound("Single overflow");
      c.r = ToSingle(x);
      break;
    }
    case T::Double: c.r = ToDouble(real ? v.r : v.i); break;
    case T::Bool: c.i = v.i; break;
    case T::Char: c.i = static_cast<uint8_t>(v.s.empty() ? 0 : v.s[0]); break;
    case T::Str: c.s = v.s.substr(0, 255); break;
  }
  if (c.t == T::Char) c.s = std::string(1, static_cast<char>(c.i));
  c.set = true;
}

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
      v = Load(*r.first);
      break;
    }
    case Expr::ToReal: v.r = kid(0).i; break;
    case Expr::Round: v.i = RoundToInt(kid(0).r); break;
    case Expr::Arith: {
      const Value a = kid(0), b = kid(1);
      if (e.kind == Kind::Real) {
        switch (e.how) {
          case '+': v.r = a.r + b.r; break;
          case '-': v.r = a.r - b.r; break;
          case '*': v.r = a.r * b.r; break;
          default: v.r = b.r == 0 ? 0.0L : a.r / b.r;
        }
        CheckReal(v.r);
        break;
      }
      const uint32_t x = static_cast<uint32_t>(a.i), y = static_cast<uint32_t>(b.i);
      switch (e.how) {
        case '+': v.i = static_cast<int32_t>(x + y); break;
        case '-': v.i = static_cast<int32_t>(x - y); break;
        case '*': v.i = static_cast<int32_t>(x * y); break;
        default:
          v.i = b.i == 0 ? 0 : b.i == -1 ? static_cast<int32_t>(0u - x) : a.i / b.i;
      }
      break;
    }
    case Expr::Bits: case Expr::Logic: {
      const int32_t a = kid(0).i, b = kid(1).i;
      v.i = e.how == '&' ? (a & b) : e.how == '|' ? (a | b) : (a ^ b);
      break;
    }
    case Expr::Helper: {
      const int32_t a = kid(0).i, b = kid(1).i;
      const uint32_t x = static_cast<uint32_t>(a);
      if (e.how == '%') {
        if (b == 0) throw Unsound("MOD by zero");
        v.i = b == -1 ? 0 : a % b;
      } else {
        v.i = static_cast<int32_t>(e.how == '<' ? x << (b & 31) : x >> (b & 31));
      }
      break;
    }
    case Expr::NotInt: v.i = ~kid(0).i; break;
    case Expr::NotBool: v.i = kid(0).i ^ 1; break;
    case Expr::Cmp: {
      const Value a = kid(0), b = kid(1);
      int c;
      switch (a.kind) {
        case Kind::Real: c = a.r < b.r ? -1 : a.r > b.r ? 1 : 0; break;
        case Kind::Str: case Kind::Char: c = a.s.compare(b.s); c = c < 0 ? -1 : c > 0 ? 1 : 0; break;
        default: c = a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
      }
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
    case Expr::Concat: v.s = (kid(0).s + kid(1).s).substr(0, 255); break;
    case Expr::CharAt: {
      const Ref r = Locate(e.lv, f);
      const Value s = Load(*r.first);
      const int32_t i = kid(0).i;
      // Past the length the bytes are what the slot held before.
      if (i < 0 || i > static_cast<int32_t>(s.s.size())) throw Unsound("character past the length");
      v.s = std::string(1, i == 0 ? static_cast<char>(s.s.size()) : s.s[static_cast<size_t>(i - 1)]);
      break;
    }
    case Expr::CharStr: v.s = kid(0).s; break;
    case Expr::Ord: {
      const std::string s = kid(0).s;
      v.i = s.empty() ? 0 : static_cast<uint8_t>(s[0]);
      break;
    }
    case Expr::Chr: v.s = std::string(1, static_cast<char>(kid(0).i & 0xFF)); break;
    case Expr::Length: v.i = static_cast<int32_t>(Load(*Locate(e.lv, f).first).s.size()); break;
    case Expr::Abs: v.r = std::fabs(kid(0).r); break;
    case Expr::Sqrt: {
      const long double x = kid(0).r;
      if (x < 0) throw Unsound("SQRT of a negative");
      v.r = std::sqrt(x);
      break;
    }
    case Expr::Call: v = CallRoutine(*e.fn, e.args, f, e.instance); break;
  }
  return v;
}

Value Model::CallRoutine(const Routine& r, const std::vector<Arg>& args, Frame& caller, const VarDef* instance) {
  Tick();
  Frame f;
  if (instance) f.object = instances_[static_cast<size_t>(instance->slot)].first;
  f.refs.resize(r.params.size() + r.locals.size());
  const size_t mark = store_.size();
  auto make = [&](const VarDef* v) { f.refs[static_cast<size_t>(v->slot)] = Make(v->type); };
  // Arguments in order, all before the call.
  std::vector<Value> values(args.size());
  std::vector<Ref> refs(args.size());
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
      Store(*f.refs[static_cast<size_t>(p->slot)].first, values[i]);
    }
  }
  for (const VarDef* v : r.locals) make(v);
  Block(r.body, f);
  exiting_ = false;
  Value result;
  if (r.function) result = Load(*f.refs[static_cast<size_t>(r.locals.front()->slot)].first);
  store_.resize(mark);
  return result;
}

void Model::Block(const std::vector<StmtP>& body, Frame& f) {
  for (const StmtP& s : body) {
    Exec(*s, f);
    if (exiting_) return;
  }
}

void Model::Exec(const Stmt& s, Frame& f) {
  Tick();
  switch (s.op) {
    case Stmt::Assign: {
      const Value v = Eval(*s.value, f);  // the value first, then the place
      Store(*Locate(s.target, f).first, v);
      break;
    }
    case Stmt::SetChar: {
      const Value c = Eval(*s.value, f);
      Cell& str = *Locate(s.target, f).first;
      const Value i = Eval(*s.index, f);
      if (!str.set || i.i < 1 || i.i > static_cast<int32_t>(str.s.size())) throw Unsound("character past the length");
      str.s[static_cast<size_t>(i.i - 1)] = c.s[0];
      break;
    }
    case Stmt::CallProc: CallRoutine(*s.fn, s.args, f, s.instance); break;
    case Stmt::If:
      if (Eval(*s.cond, f).i) Block(s.body, f);
      else Block(s.other, f);
      break;
    case Stmt::While:
      for (int pass = 0;; ++pass) {
        if (pass > kLoopLimit) throw Unsound("loop too long");
        if (!Eval(*s.cond, f).i) break;
        Block(s.body, f);
        if (exiting_) break;
      }
      break;
    case Stmt::Repeat:
      for (int pass = 0;; ++pass) {
        if (pass > kLoopLimit) throw Unsound("loop too long");
        Block(s.body, f);
        if (exiting_ || Eval(*s.cond, f).i) break;
      }
      break;
    case Stmt::For: {
      const Value start = Eval(*s.value, f);
      Store(*Locate(s.target, f).first, start);
      const int32_t limit = Eval(*s.cond, f).i;
      Cell& v = *Locate(s.target, f).first;
      const T t = v.t;
      // The type's last value, where the loop stops rather than step.
      const int32_t bound = s.down ? (t == T::Int ? INT32_MIN : 0)
                                   : (t == T::Int ? INT32_MAX : t == T::Byte ? 255 : 65535);
      auto goesOn = [&] { return s.down ? v.i >= limit : v.i <= limit; };
      if (!goesOn()) break;
      for (int pass = 0;; ++pass) {
        if (pass > kLoopLimit) throw Unsound("loop too long");
        Block(s.body, f);
        if (exiting_ || v.i == bound) break;
        v.i += s.down ? -1 : 1;
        if (!goesOn()) break;
      }
      break;
    }
    case Stmt::Case: {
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
    case Stmt::Exit: exiting_ = true; break;
  }
}

// ---- output

std::string OutputLine(const std::string& name, T t, const uint8_t* bytes) {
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
    case T::Str: return hex("T:", bytes + 1, bytes[0]);
  }
  return name + "=?";
}

namespace {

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

}  // namespace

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

// ---- the dialect's text

namespace {

// The steps of a place, each index written by write.
template <class W>
std::string Path(const LValue& lv, std::string s, W&& write) {
  Type t = lv.var->type;
  for (const Step& step : lv.steps) {
    if (step.field >= 0) {
      const FieldDef& fd = t.rec->fields[static_cast<size_t>(step.field)];
      s += "." + fd.name;
      t = fd.type;
    } else {
      s += "[" + write(*step.index) + "]";
      t = t.Element();
    }
  }
  return s;
}

}  // namespace

std::string Dialect(const LValue& lv) {
  return Path(lv, lv.var->name, [](const Expr& e) { return e.ours; });
}

namespace {

std::string Pad(int indent) { return std::string(static_cast<size_t>(indent) * 2, ' '); }

std::string DialectArgs(const Routine& r, const std::vector<Arg>& args) {
  if (args.empty()) return "";
  std::string s = "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) s += ", ";
    s += r.params[i]->scope == VarDef::VarParam ? Dialect(args[i].ref) : args[i].value->ours;
  }
  return s + ")";
}

}  // namespace

std::string DialectStatement(const Stmt& s, int indent) {
  const std::string pad = Pad(indent);
  switch (s.op) {
    case Stmt::Assign: return pad + Dialect(s.target) + " := " + s.value->ours;
    case Stmt::SetChar: return pad + Dialect(s.target) + "[" + s.index->ours + "] := " + s.value->ours;
    case Stmt::CallProc: return pad + (s.instance ? s.instance->name : s.fn->name) + DialectArgs(*s.fn, s.args);
    case Stmt::If: {
      // An ELSE belongs to the nearest IF: a THEN part that could end with
      // an IF of its own is closed first.
      const Stmt& then = *s.body[0];
      const bool open = !s.other.empty() && (then.op == Stmt::If || then.op == Stmt::While || then.op == Stmt::For);
      std::string t = pad + "IF " + s.cond->ours + " THEN\n";
      t += open ? pad + "BEGIN\n" + DialectStatement(then, indent + 1) + ";\n" + pad + "END"
                : DialectStatement(then, indent + 1);
      if (!s.other.empty()) t += "\n" + pad + "ELSE\n" + DialectStatement(*s.other[0], indent + 1);
      return t;
    }
    case Stmt::While: return pad + "WHILE " + s.cond->ours + " DO\n" + DialectStatement(*s.body[0], indent + 1);
    case Stmt::Repeat: {
      std::string t = pad + "REPEAT\n";
      for (const StmtP& b : s.body) t += DialectStatement(*b, indent + 1) + ";\n";
      return t + pad + "UNTIL " + s.cond->ours;
    }
    case Stmt::For:
      return pad + "FOR " + Dialect(s.target) + " := " + s.value->ours + (s.down ? " DOWNTO " : " TO ") +
             s.cond->ours + " DO\n" + DialectStatement(*s.body[0], indent + 1);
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
  return pad;
}

std::string DialectProgram(const ProgramTree& tree) {
  auto arrayText = [](const Type& t) {
    return "ARRAY[" + std::to_string(t.lo) + ".." + std::to_string(t.hi) + "] OF " +
           (t.rec ? t.rec->name : std::string(DialectName(t.elem)));
  };
  auto typeText = [&](const Type& t) -> std::string {
    if (t.shape == Type::Record) return t.rec->name;
    if (t.shape == Type::Scalar) return DialectName(t.elem);
    if (!t.alias.empty()) return t.alias;
    return arrayText(t);
  };
  std::string s;
  if (!tree.records.empty() || !tree.arrayTypes.empty()) {
    s += "TYPE\n";
    for (const RecordDef& r : tree.records) {
      s += "  " + r.name + " = RECORD";
      for (const FieldDef& f : r.fields) s += " " + f.name + " : " + typeText(f.type) + ";";
      s += " END;\n";
    }
    for (const Type& a : tree.arrayTypes) s += "  " + a.alias + " = " + arrayText(a) + ";\n";
  }
  if (!tree.namedConsts.empty()) {
    s += "CONST\n";
    for (const auto& [name, value] : tree.intConsts)
      if (std::find(tree.namedConsts.begin(), tree.namedConsts.end(), name) != tree.namedConsts.end())
        s += "  " + name + " = " + std::to_string(value) + ";\n";
    for (const auto& [name, text] : tree.realConsts)
      if (std::find(tree.namedConsts.begin(), tree.namedConsts.end(), name) != tree.namedConsts.end())
        s += "  " + name + " = " + text + ";\n";
  }
  s += "VAR\n";
  for (const VarDef* v : tree.globals)
    s += "  " + v->name + " : " + typeText(v->type) + (v->initial ? " = " + v->initial->ours : "") + ";\n";
  for (const Routine& r : tree.routines) {
    s += r.object ? "SOBJECT " : r.function && !r.procedureKeyword ? "FUNCTION " : "PROCEDURE ";
    s += r.name;
    if (!r.params.empty()) {
      s += "(";
      for (size_t i = 0; i < r.params.size(); ++i) {
        const VarDef* p = r.params[i];
        s += std::string(i ? "; " : "") + (p->scope == VarDef::VarParam ? "VAR " : "") + p->name +
             (p->untyped ? "" : " : " + typeText(p->type));
      }
      s += ")";
    }
    if (r.function) s += std::string(" : ") + DialectName(r.result);
    s += ";\n";
    bool var = false;
    for (const std::vector<const VarDef*>* list : {&r.locals, &r.objectVars})
      for (const VarDef* v : *list) {
        if (v->scope == VarDef::Result) continue;
        s += (var ? "  " : "VAR\n  ") + v->name + " : " + typeText(v->type) + ";\n";
        var = true;
      }
    s += "BEGIN\n";
    for (const StmtP& b : r.body) s += DialectStatement(*b, 1) + ";\n";
    s += "END;\n";
    // An object routine's instances follow it.
    for (const VarDef* v : tree.instances)
      if (v->object == &r) s += "VAR " + v->name + " : " + r.name + ";\n";
  }
  return s;
}

// ---- the twin's text

namespace {

std::string PascalPlace(const LValue& lv) {
  const std::string name = lv.var->scope == VarDef::Result   ? std::string("Result")
                           : lv.var->scope == VarDef::Object ? "self." + lv.var->name
                           : lv.var->untyped                 ? std::string(PascalName(lv.var->type.elem)) + "(" +
                                                                   lv.var->name + ")"
                                                             : lv.var->name;
  return Path(lv, name, [](const Expr& e) { return Pascal(e); });
}

// A value converted as a store into a place of type t converts it.
std::string PascalStore(T t, const Expr& e) {
  const std::string v = Pascal(e);
  const bool real = e.kind == Kind::Real;
  switch (t) {
    case T::Int: return real ? "satI(" + v + ")" : v;
    case T::Byte: return real ? "satB(" + v + ")" : "byte(" + v + ")";
    case T::Word: return real ? "satW(" + v + ")" : "word(" + v + ")";
    case T::Real: case T::Single: case T::Double: return real ? v : "extended(" + v + ")";
    // Free Pascal writes a String's length before it reads a character of
    // it for the String itself: the value is taken whole first.
    case T::Str: return "ss(" + v + ")";
    default: return v;
  }
}

// An object routine takes its instance's variables first.
std::string PascalArgs(const Routine& r, const std::vector<Arg>& args, const VarDef* instance) {
  std::string s = "(";
  if (instance) s += instance->name + (args.empty() ? "" : ", ");
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) s += ", ";
    const VarDef* p = r.params[i];
    if (p->scope == VarDef::VarParam) s += PascalPlace(args[i].ref);
    else if (p->type.elem == T::Byte) s += "byte(" + Pascal(*args[i].value) + ")";
    else if (p->type.elem == T::Word) s += "word(" + Pascal(*args[i].value) + ")";
    else s += PascalStore(p->type.elem, *args[i].value);
  }
  return s + ")";
}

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

std::string PascalString(const std::string& text) {
  std::string s = "'";
  for (char c : text) s += c == '\'' ? std::string("''") : std::string(1, c);
  return s + "'";
}

}  // namespace

std::string Pascal(const Expr& e) {
  auto kid = [&](size_t k) { return Pascal(*e.kids[k]); };
  switch (e.op) {
    case Expr::IntLit: case Expr::RealLit: return e.text;
    case Expr::StrLit: return PascalString(e.text);
    case Expr::BoolLit: return e.i ? "true" : "false";
    case Expr::Load: {
      const std::string p = PascalPlace(e.lv);
      switch (e.lv.Scalar()) {
        case T::Byte: case T::Word: return "longint(" + p + ")";
        case T::Single: case T::Double: return "extended(" + p + ")";
        default: return p;
      }
    }
    case Expr::ToReal: return "extended(" + kid(0) + ")";
    case Expr::Round: return "longint(round(" + kid(0) + "))";
    case Expr::Arith:
      if (e.how == '/') return std::string(e.kind == Kind::Real ? "rdiv0(" : "sdiv(") + kid(0) + ", " + kid(1) + ")";
      if (e.kind == Kind::Real) return "(" + kid(0) + " " + e.how + " " + kid(1) + ")";
      return "longint(" + kid(0) + " " + e.how + " " + kid(1) + ")";
    case Expr::Bits: case Expr::Logic:
      return "(" + kid(0) + (e.how == '&' ? " and " : e.how == '|' ? " or " : " xor ") + kid(1) + ")";
    case Expr::Helper:
      return std::string(e.how == '%' ? "smod(" : e.how == '<' ? "sshl(" : "sshr(") + kid(0) + ", " + kid(1) + ")";
    case Expr::NotInt: case Expr::NotBool: return "(not " + kid(0) + ")";
    case Expr::Cmp: {
      const bool text = e.kids[0]->kind == Kind::Str || e.kids[0]->kind == Kind::Char;
      if (text) return "(ss(" + kid(0) + ") " + PascalCmp(e.how) + " ss(" + kid(1) + "))";
      return "(" + kid(0) + " " + PascalCmp(e.how) + " " + kid(1) + ")";
    }
    case Expr::Concat: return "(ss(" + kid(0) + ") + ss(" + kid(1) + "))";
    case Expr::CharAt: return PascalPlace(e.lv) + "[" + kid(0) + "]";
    case Expr::CharStr: return "ss(" + kid(0) + ")";
    case Expr::Ord: return "ordf(" + kid(0) + ")";
    case Expr::Chr: return "ss(chr(byte(" + kid(0) + ")))";
    case Expr::Length: return "longint(length(" + PascalPlace(e.lv) + "))";
    case Expr::Abs: return "abs(" + kid(0) + ")";
    case Expr::Sqrt: return "sqrt(" + kid(0) + ")";
    case Expr::Call: {
      const std::string call = e.fn->name + PascalArgs(*e.fn, e.args, e.instance);
      switch (e.fn->result) {
        case T::Byte: case T::Word: return "longint(" + call + ")";
        case T::Single: case T::Double: return "extended(" + call + ")";
        default: return call;
      }
    }
  }
  return "?";
}

std::string PascalStatement(const ProgramTree& tree, const Stmt& s, int indent) {
  const std::string pad = Pad(indent);
  auto block = [&](const std::vector<StmtP>& body, int in) {
    std::string t = Pad(in) + "begin\n";
    for (const StmtP& b : body) t += PascalStatement(tree, *b, in + 1) + ";\n";
    return t + Pad(in) + "end";
  };
  const std::string temp = tree.prefix + "T" + std::to_string(s.temp);
  switch (s.op) {
    case Stmt::Assign: return pad + PascalPlace(s.target) + " := " + PascalStore(s.target.Scalar(), *s.value);
    case Stmt::SetChar: return pad + PascalPlace(s.target) + "[" + Pascal(*s.index) + "] := " + Pascal(*s.value);
    case Stmt::CallProc:
      return pad + s.fn->name + (s.args.empty() && !s.instance ? "" : PascalArgs(*s.fn, s.args, s.instance));
    case Stmt::If: {
      std::string t = pad + "if " + Pascal(*s.cond) + " then\n" + block(s.body, indent + 1);
      if (!s.other.empty()) t += "\n" + pad + "else\n" + block(s.other, indent + 1);
      return t;
    }
    case Stmt::While: return pad + "while " + Pascal(*s.cond) + " do\n" + block(s.body, indent + 1);
    case Stmt::Repeat: {
      std::string t = pad + "repeat\n";
      for (const StmtP& b : s.body) t += PascalStatement(tree, *b, indent + 1) + ";\n";
      return t + pad + "until " + Pascal(*s.cond);
    }
    case Stmt::For: {
      // The dialect's loop: the limit once, the step after the body, and no
      // step past the type's last value.
      const std::string v = PascalPlace(s.target);
      const T t = s.target.Scalar();
      const std::string bound = s.down ? (t == T::Int ? "(-2147483647 - 1)" : "0")
                                       : (t == T::Int ? "2147483647" : t == T::Byte ? "255" : "65535");
      std::string x = pad + v + " := " + PascalStore(t, *s.value) + ";\n";
      x += pad + temp + " := " + Pascal(*s.cond) + ";\n";
      x += pad + "if " + v + (s.down ? " >= " : " <= ") + temp + " then\n" + Pad(indent + 1) + "while true do begin\n";
      for (const StmtP& b : s.body) x += PascalStatement(tree, *b, indent + 2) + ";\n";
      x += Pad(indent + 2) + "if " + v + " = " + bound + " then break;\n";
      x += Pad(indent + 2) + v + " := " + v + (s.down ? " - 1;\n" : " + 1;\n");
      x += Pad(indent + 2) + "if " + v + (s.down ? " < " : " > ") + temp + " then break;\n";
      return x + Pad(indent + 1) + "end";
    }
    case Stmt::Case: {
      std::string t = pad + temp + " := " + Pascal(*s.value) + ";\n" + pad;
      for (size_t k = 0; k < s.labels.size(); ++k)
        t += "if " + temp + " = " + Pascal(*s.labels[k]) + " then\n" + block({s.body[k]}, indent + 1) + "\n" + pad +
             "else ";
      return t + "\n" + block(s.other, indent + 1);
    }
    case Stmt::Block: return block(s.body, indent);
    case Stmt::Exit: return pad + "exit";
  }
  return pad;
}

// A global's initial value in the twin: the value the dialect's loader
// stores, which the model gives (a real rounded for an ordinal, an integer
// cut, a text cut to a character).
std::string InitialText(const ProgramTree& tree, const VarDef& v) {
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
    case T::Bool: return value == "1" ? " = true" : " = false";
    case T::Char: return " = #" + value;
    case T::Str: return " = " + PascalString(v.initial->text);
    default: return " = " + value;
  }
}

std::string PascalProgram(const ProgramTree& tree) {
  auto arrayText = [](const Type& t) {
    return "array[" + std::to_string(t.lo) + ".." + std::to_string(t.hi) + "] of " +
           (t.rec ? t.rec->name : std::string(PascalName(t.elem)));
  };
  auto typeText = [&](const Type& t) -> std::string {
    if (t.shape == Type::Record) return t.rec->name;
    if (t.shape == Type::Scalar) return PascalName(t.elem);
    if (!t.alias.empty()) return t.alias;
    return arrayText(t);
  };
  std::string s;
  if (!tree.records.empty() || !tree.arrayTypes.empty()) {
    s += "type\n";
    for (const RecordDef& r : tree.records) {
      s += "  " + r.name + " = record";
      for (const FieldDef& f : r.fields) s += " " + f.name + ": " + typeText(f.type) + ";";
      s += " end;\n";
    }
    for (const Type& a : tree.arrayTypes) s += "  " + a.alias + " = " + arrayText(a) + ";\n";
  }
  // An object routine's variables are a record that each instance holds.
  for (const Routine& r : tree.routines) {
    if (!r.object) continue;
    s += "type " + r.name + "_V = record";
    for (const VarDef* v : r.objectVars) s += " " + v->name + ": " + typeText(v->type) + ";";
    s += " end;\n";
  }
  // Literals are typed constants, which Free Pascal does not fold.
  if (!tree.intConsts.empty() || !tree.realConsts.empty()) {
    s += "const\n";
    for (const auto& [name, value] : tree.intConsts)
      s += "  " + name + ": longint = " + (value == INT32_MIN ? std::string("-2147483647 - 1") : std::to_string(value)) +
           ";\n";
    for (const auto& [name, text] : tree.realConsts) s += "  " + name + ": extended = " + text + ";\n";
  }
  s += "var\n";
  for (const VarDef* v : tree.globals) s += "  " + v->name + ": " + typeText(v->type) + InitialText(tree, *v) + ";\n";
  for (const VarDef* v : tree.instances) s += "  " + v->name + ": " + v->object->name + "_V;\n";
  for (int k = 0; k < tree.temps; ++k) s += "  " + tree.prefix + "T" + std::to_string(k) + ": longint;\n";
  for (const Routine& r : tree.routines) {
    s += r.function ? "function " : "procedure ";
    s += r.name;
    if (!r.params.empty() || r.object) {
      s += "(";
      if (r.object) s += "var self: " + r.name + "_V" + (r.params.empty() ? "" : "; ");
      for (size_t i = 0; i < r.params.size(); ++i) {
        const VarDef* p = r.params[i];
        s += std::string(i ? "; " : "") + (p->scope == VarDef::VarParam ? "var " : "") + p->name +
             (p->untyped ? "" : ": " + typeText(p->type));
      }
      s += ")";
    }
    if (r.function) s += std::string(": ") + PascalName(r.result);
    s += ";\n";
    bool var = false;
    for (const VarDef* v : r.locals) {
      if (v->scope == VarDef::Result) continue;
      s += (var ? "  " : "var\n  ") + v->name + ": " + typeText(v->type) + ";\n";
      var = true;
    }
    s += "begin\n";
    for (const StmtP& b : r.body) s += PascalStatement(tree, *b, 1) + ";\n";
    s += "end;\n";
  }
  // Every global printed as the runner prints it.
  s += "procedure " + tree.prefix + "PRINT;\nbegin\n";
  for (const VarDef* v : tree.globals) {
    ForEachScalar(v->name, v->type, [&](const std::string& n, T t, size_t) {
      std::string place = n;
      const char* out = "outi";
      switch (t) {
        case T::Real: out = "outr"; break;
        case T::Single: out = "outs"; break;
        case T::Double: out = "outd"; break;
        case T::Str: out = "outt"; break;
        case T::Bool: case T::Char: place = "ord(" + n + ")"; break;
        default: break;
      }
      s += std::string("  ") + out + "('" + n + "', " + place + ");\n";
    });
  }
  s += "end;\n";
  return s;
}

}  // namespace difftest
