// Constants, types and variables: the declaration part of a unit or routine.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "compiler/parser/compilerclass.h"

namespace script_compile {

bool Compiler::SimpleTypeToken(uint8_t tok, uint8_t& type) {
  switch (tok) {
    case tkBoolean: type = stBoolean; return true;
    case tkIntegerType: type = stInteger; return true;
    case tkRealType: type = stReal; return true;
    case tkByte: type = stByte; return true;
    case tkChar: type = stChar; return true;
    case tkStringType: type = stString; return true;
    case tkWord: type = stWord; return true;
    case tkTColor: type = stColor; return true;
    case tkSingle: type = stSingle; return true;
    case tkDouble: type = stDouble; return true;
    case tkIntBool: type = stIntBool; return true;
    case tkOpenParams: type = stOpenParams; return true;
    default: return false;
  }
}

// Reads an integer literal or a named Integer constant and steps past it. On any other token it
// sets ok to false, returns 0 and leaves the token in place, so the caller can report the error at
// it. The 64-bit value is then cut to 32 bits, so "$FFFFFFFF" gives -1.
int32_t Compiler::ReadIntegerConstant(bool& ok) {
  ok = false;
  if (lex_.Token() == tkInteger) {
    const std::string& t = lex_.TokenText();
    int64_t v = 0;
    // A leading "$" marks hexadecimal digits, read as unsigned after the sign character.
    if (!t.empty() && t[0] == '$')
      v = static_cast<int64_t>(std::strtoull(t.c_str() + 1, nullptr, 16));
    else
      v = std::strtoll(t.c_str(), nullptr, 10);
    ok = true;
    lex_.NextToken();
    return static_cast<int32_t>(v);
  }
  if (lex_.Token() == tkIdentifier) {
    Var* v = FindVar(Upper());
    // Only a constant whose kind is integer counts; a real or text constant leaves ok false.
    if (v && v->isConst && v->constType == stIntConst) {
      ok = true;
      lex_.NextToken();
      return v->constValue;
    }
  }
  return 0;
}

// A variable's initial value: a literal or a named constant of the
// variable's kind (a number for a number, a text for a String or a Char,
// TRUE or FALSE for a Boolean; an array or a record takes none), written as
// the loader reads it. A real for an Integer, Byte or Word is rounded and
// held to the type's range, an integer cut to its low bytes, a text for a
// Char cut to its first character: as a store of that value would.
bool Compiler::InitialValue(uint8_t type, std::string& text) {
  uint8_t kind = stNone;
  int64_t whole = 0;
  long double real = 0;
  // The literal's text is kept before any token is consumed, because a real literal's written form
  // is still needed after the lexer has moved on.
  const std::string literal = lex_.TokenText();
  const Var* c = lex_.Token() == tkIdentifier ? FindVar(Upper()) : nullptr;
  // A variable's name is not a value, so c stays null unless the name is a constant.
  if (c && !c->isConst) c = nullptr;
  switch (lex_.Token()) {
    case tkInteger: kind = stIntConst; break;
    case tkReal: kind = stRealConst; real = std::strtold(lex_.TokenText().c_str(), nullptr); break;
    case tkString: kind = stStringConst; text = lex_.TokenText(); break;
    case tkTrue: case tkFalse: kind = stBoolean; text = lex_.Token() == tkTrue ? "TRUE" : "FALSE"; break;
    default:
      if (!c) break;
      kind = c->constType;
      if (kind == stRealConst) real = std::strtold(c->constText.c_str(), nullptr);
      if (kind == stStringConst) text = c->constText;
  }
  // For an integer, ReadIntegerConstant both parses and consumes the literal or constant name.
  // Other known kinds are only consumed. An unknown token is left in place for the error below.
  if (kind == stIntConst) {
    bool ok;
    whole = ReadIntegerConstant(ok);
  } else if (kind != stNone) {
    lex_.NextToken();
  }
  switch (type) {
    case stInteger: case stColor: case stByte: case stWord: {
      if (kind == stRealConst) {
        // Color shares Integer's limits; Byte and Word start at 0.
        const long double high = type == stByte ? 255 : type == stWord ? 65535 : 2147483647.0L;
        const long double low = type == stByte || type == stWord ? 0 : -2147483648.0L;
        // A real is held to the range and then rounded by llrint, which uses the current rounding
        // mode. For a Byte, 300.7 gives 255 and -3.2 gives 0. A NaN fails both comparisons and
        // takes the high limit.
        whole = !(real < high) ? int64_t(high) : !(real > low) ? int64_t(low) : std::llrint(real);
      } else if (kind != stIntConst) {
        return Error(57), false;
      }
      // An integer is written as ReadIntegerConstant returned it, already a 32-bit value.
      text = std::to_string(whole);
      return true;
    }
    case stReal: case stSingle: case stDouble:
      if (kind == stIntConst) text = std::to_string(whole);
      else if (kind == stRealConst) text = c ? c->constText : literal;
      else return Error(57), false;
      return true;
    // Error reports the fault first; the comma expression then yields false.
    case stBoolean: return kind == stBoolean || (Error(57), false);
    case stString: return kind == stStringConst || (Error(57), false);
    case stChar:
      if (kind != stStringConst) return Error(57), false;
      // An empty text stays empty; a longer one keeps only its first character.
      text = text.substr(0, 1);
      return true;
    default: return Error(57), false;  // an array, a record or an object instance
  }
}

// Reads a type: a simple keyword, a record name, an array alias, or "ARRAY[low..high] OF element".
// A record name and an array alias used by name both yield stRecord with recName set. Only the
// outputs that the chosen form uses are written.
bool Compiler::ReadType(uint8_t& type, uint8_t& elementType, int32_t& low, int32_t& high,
                        std::string& recName, bool objectElements) {
  auto named = [&](uint8_t& t) {
    if (SimpleTypeToken(lex_.Token(), t)) return true;
    // ArrayTypeRecord may add a one-field record for an array alias as a side effect, so an array
    // type can serve as a record or an element.
    if (lex_.Token() == tkIdentifier && (FindRec(Upper()) || ArrayTypeRecord(Upper()))) {
      t = stRecord;
      recName = Upper();
      return true;
    }
    return false;
  };
  if (lex_.Token() == tkArray) {
    lex_.NextToken();
    if (!Expect(tkLeftBracket, 0)) return false;
    bool ok;
    low = ReadIntegerConstant(ok);
    if (!ok) return Error(14), false;
    // ".." arrives as two dot tokens; either one missing gives error 60.
    if (!Expect(tkDot, 60) || !Expect(tkDot, 60)) return false;
    high = ReadIntegerConstant(ok);
    if (!ok) return Error(14), false;
    // Equal bounds are allowed and give one element.
    if (high < low) return Error(17), false;
    if (!Expect(tkRightBracket, 16)) return false;
    if (!Expect(tkOf, 18)) return false;
    if (objectElements && lex_.Token() == tkIdentifier) {
      if (Routine* o = FindRoutine(Upper()); o && o->object) {  // an array of instances
        elementType = stObject;
        recName = o->name;
        // The product is taken in 64 bits, because the element count alone can reach 2^32 for full
        // Integer bounds.
        if ((int64_t(high) - low + 1) * SizeOfType(stObject) > kMaxVariableBytes) return Error(17), false;
        lex_.NextToken();
        type = stArray;
        return true;
      }
    }
    if (!named(elementType)) return ErrorText(lex_.TokenText() + CompilerErrorText(13)), false;
    if ((int64_t(high) - low + 1) * ElementSize(elementType, recName) > kMaxVariableBytes) return Error(17), false;
    lex_.NextToken();
    type = stArray;
    return true;
  }
  if (lex_.Token() == tkIdentifier) {
    // Array aliases carry no token, while simple-type aliases keep their keyword (see
    // TypeSection). Only an array alias is expanded here into its bounds and element.
    if (const TypeAlias* a = FindAlias(Upper()); a && !a->token) {
      type = stArray;
      elementType = a->elementType;
      low = a->low;
      high = a->high;
      recName = a->recName;
      lex_.NextToken();
      return true;
    }
  }
  if (!named(type)) {
    ErrorText(lex_.TokenText() + CompilerErrorText(13));
    return false;
  }
  lex_.NextToken();
  return true;
}

// Reads TYPE entries until a token is not an identifier. Each name must be new among records and
// aliases, and must not be a non-constant variable. A non-record type becomes an alias, and a
// record alias also becomes a copy of the record. "RECORD … END" builds a RecType whose fields sit
// back to back. In the interface part, each type is also written to out_.unit.types.
void Compiler::TypeSection() {
  lex_.NextToken();
  while (lex_.Token() == tkIdentifier && !Failed()) {
    RecType rec;
    rec.name = Upper();
    if (FindRec(rec.name)) return ErrorText(lex_.TokenText() + CompilerErrorText(12));
    // A constant of the same name does not block the type.
    if (Var* v = FindVar(rec.name); v && !v->isConst) return ErrorText(lex_.TokenText() + CompilerErrorText(11));
    if (FindAlias(rec.name)) return ErrorText(lex_.TokenText() + CompilerErrorText(12));
    lex_.NextToken();
    if (!Expect(tkEqual, 10)) return;
    if (lex_.Token() != tkRecord) {
      // A simple type, a record's other name, or an array: one field named
      // like the type.
      uint8_t keyword = lex_.Token();
      TypeAlias a;
      a.name = rec.name;
      uint8_t type = stNone;
      if (!ReadType(type, a.elementType, a.low, a.high, a.recName)) return;
      if (type == stOpenParams) return ErrorText("OPENPARAMS" + CompilerErrorText(13));
      if (!Expect(tkSemicolon, 4)) return;
      QpuType q;
      q.name = rec.name;
      if (type == stRecord) {
        // ReadType returns stRecord only after FindRec or ArrayTypeRecord found or made a record
        // under a.recName.
        const RecType* target = FindRec(a.recName);
        RecType copy = *target;
        copy.name = rec.name;
        AddRec(copy);
        q.fields.push_back({rec.name, stRecord, a.recName, 0, stNone, 0, 0});
        q.size = copy.size;
      } else if (type == stArray) {
        uint32_t el = ElementSize(a.elementType, a.recName);
        AddAlias(a);
        // Array elements that are records are marked stArray, the same convention as the interface
        // record fields below.
        q.fields.push_back({rec.name, stArray, a.elementType == stRecord ? a.recName : std::string(), el,
                            a.elementType == stRecord ? uint8_t(stArray) : a.elementType, a.low, a.high});
        // Size is element count times element size: bounds 0..4 with 8-byte elements give 40.
        q.size = static_cast<uint32_t>((int64_t(a.high) - a.low + 1) * el);
      } else {
        a.token = keyword;
        AddAlias(a);
        q.fields.push_back({rec.name, type, "", SizeOfType(type), stNone, 0, 0});
        q.size = SizeOfType(type);
      }
      if (interface_) out_.unit.types.push_back(q);
      // Skips the record parsing below and the AddRec of the unused record.
      continue;
    }
    lex_.NextToken();
    // Each field line is a list of names, a colon and a type. Its semicolon may be left out, and
    // the next token must then begin another field or be END.
    while (lex_.Token() == tkIdentifier && !Failed()) {
      std::vector<std::string> names{Upper()};
      lex_.NextToken();
      while (lex_.Token() == tkComma) {
        lex_.NextToken();
        if (lex_.Token() != tkIdentifier) return Error(6);
        names.push_back(Upper());
        lex_.NextToken();
      }
      if (!Expect(tkColon, 3)) return;
      Field f;
      if (!ReadType(f.type, f.elementType, f.low, f.high, f.recName)) return;
      if (f.type == stArray) {
        f.elementSize = ElementSize(f.elementType, f.recName);
        f.size = static_cast<uint32_t>((int64_t(f.high) - f.low + 1) * f.elementSize);
      } else {
        f.size = ElementSize(f.type, f.recName);
      }
      // Each name gets a copy of the same field at the next offset. With "A, B: T" and T of size
      // s, A sits at 0, B at s, and the record grows by 2s.
      for (auto& n : names) {
        if (rec.FindField(n)) return ErrorText(n + CompilerErrorText(9));
        if (rec.fields.size() >= kMaxTypeFields) return ErrorText(rec.name + " " + CompilerErrorText(68));
        // The sum is taken in 64 bits so a large record cannot wrap past the limit.
        if (int64_t(rec.size) + f.size > kMaxVariableBytes) return ErrorText(n + " " + CompilerErrorText(17));
        f.name = n;
        f.offset = rec.size;
        rec.size += f.size;
        rec.AddField(f);
      }
      if (lex_.Token() == tkSemicolon) lex_.NextToken();
    }
    if (!Expect(tkEnd, 31)) return;
    if (!Expect(tkSemicolon, 4)) return;
    // Only the interface's types are for other units. An array field carries
    // its element's size, and 10 as element type when its elements are records.
    if (interface_) {
      QpuType q;
      q.name = rec.name;
      q.size = rec.size;
      for (auto& f : rec.fields) {
        bool array = f.type == stArray;
        uint8_t el = !array ? uint8_t(stNone) : f.elementType == stRecord ? uint8_t(stArray) : f.elementType;
        q.fields.push_back({f.name, f.type, f.recName, array ? f.elementSize : f.size, el, array ? f.low : 0,
                            array ? f.high : 0});
      }
      out_.unit.types.push_back(q);
    }
    // The record is added only after END. A field that names its own record is therefore not found
    // by ReadType and is refused.
    AddRec(rec);
  }
}

// Turns an array alias into a record of one array field named like the alias, so FieldChain can
// index it. The record is built on first use and stored with AddRec. Null is returned for a name
// that is not an alias, for a simple-type alias, and for an existing record of that name without
// this one-field shape.
const RecType* Compiler::ArrayTypeRecord(const std::string& name) {
  const TypeAlias* a = FindAlias(name);
  if (!a || a->token) return nullptr;
  if (const RecType* r = FindRec(name))
    return r->fields.size() == 1 && r->fields[0].name == name && r->fields[0].type == stArray ? r : nullptr;
  Field f;
  f.name = name;
  f.type = stArray;
  f.elementType = a->elementType;
  f.low = a->low;
  f.high = a->high;
  f.recName = a->recName;
  f.elementSize = ElementSize(a->elementType, a->recName);
  f.size = static_cast<uint32_t>((int64_t(a->high) - a->low + 1) * f.elementSize);
  RecType r;
  r.name = name;
  r.size = f.size;
  r.imported = a->imported;
  r.AddField(f);
  AddRec(r);
  // Returns the stored record, not the local r, which ends with this call.
  return FindRec(name);
}

// ESI addresses a record of type recName; resolves ".FIELD" and indexes.
void Compiler::FieldChain(uint8_t& type, std::string recName, Place& p) {
  // Left at the record name of the last step taken; it is empty when that step reached a field
  // with no record name.
  chainRecord_ = recName;
  // The chain continues only while the current value is a record; a simple field or a non-record
  // element ends it.
  while (type == stRecord && !Failed()) {
    // A copy: an index below may make the record of an array type.
    Field found;
    if (lex_.Token() == tkDot) {
      lex_.NextToken();
      const RecType* rec = FindRec(recName);
      const Field* named = rec && lex_.Token() == tkIdentifier ? rec->FindField(Upper()) : nullptr;
      if (!named) return Error(64);
      found = *named;
      lex_.NextToken();
    } else if (const RecType* array = lex_.Token() == tkLeftBracket ? ArrayTypeRecord(recName) : nullptr) {
      found = array->fields[0];  // an element of an array type: indexed as it stands
    } else {
      break;
    }
    const Field* field = &found;
    // The field's offset joins the displacement (and a data-area item's addend).
    p.disp = static_cast<int32_t>(static_cast<uint32_t>(p.disp) + field->offset);
    // A non-empty fixup marks a data-area item, whose addend moves by the same offset.
    if (!p.fixup.empty()) p.addend = static_cast<int32_t>(static_cast<uint32_t>(p.addend) + field->offset);
    type = field->type;
    recName = field->recName;
    chainRecord_ = recName;
    if (field->type == stArray) {
      if (!Expect(tkLeftBracket, 0)) return;
      if (!ConstantIndexFits(field->low, field->high)) return;
      Materialize(p);
      // The place is reset so later field offsets count from zero, relative to the element address
      // the code below leaves in ESI.
      p = Place{};
      // ESI is saved because evaluating the index expression may change it.
      B({0x56});  // PUSH ESI
      Kind k = Expression();
      if (k != Kind::Int && k != Kind::Real) return Failed() ? void() : Error(23);
      // A real index is converted to an integer before the bounds check.
      if (k == Kind::Real) RealToInt();
      if (!Expect(tkRightBracket, 16)) return;
      // SUB EAX,low rebases the index to zero; it is skipped when low is 0. For [5..9] with 8-byte
      // elements, index 7 gives EAX 2, and 16 is added to ESI.
      if (field->low) {
        B({0x2D});
        D(field->low);
      }
      // Checked after rebasing, against the declared bounds.
      EmitIndexCheck(rEAX, field->low, field->high);
      B({0x69, 0xC0});  // IMUL EAX,EAX,size
      D(static_cast<int32_t>(field->elementSize));
      B({0x5E, 0x01, 0xC6});  // POP ESI; ADD ESI,EAX
      // If the element is a record, the loop goes on with the field's record name.
      type = field->elementType;
    }
  }
}

// "$" is read as hexadecimal and "-$" as negated hexadecimal. Other text goes through strtod and
// is truncated toward zero: "12.9" gives 12 and "-$10" gives -16. Text that does not parse, or
// whose magnitude exceeds 9.2e18, gives 0.
int64_t ConstIntValue(const std::string& t) {
  if (!t.empty() && t[0] == '$') return static_cast<int64_t>(std::strtoull(t.c_str() + 1, nullptr, 16));
  if (!t.empty() && t[0] == '-' && t.size() > 1 && t[1] == '$')
    return -static_cast<int64_t>(std::strtoull(t.c_str() + 2, nullptr, 16));
  char* end = nullptr;
  double d = std::strtod(t.c_str(), &end);
  if (end == t.c_str()) return 0;
  if (d > 9.2e18 || d < -9.2e18) return 0;
  return static_cast<int64_t>(d);
}

namespace {

// An integer operand of a constant as the Integer it stands for: hexadecimal
// digits are a 32-bit pattern ($FFFFFFFF is -1), decimal ones their value.
int64_t IntegerOperand(const std::string& t) {
  const int64_t v = ConstIntValue(t);
  const bool hex = t.starts_with('$') || t.starts_with("-$");
  // "$FFFFFFFF" reads as 4294967295 and becomes -1; "-$1" stays -1.
  return hex ? int64_t(int32_t(uint32_t(v))) : v;
}

// True only for a value inside the Integer range.
bool FitsInteger(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

// Hexadecimal text goes through ConstIntValue; anything else through strtod. Text that does not
// parse gives 0.0.
double ConstRealValue(const std::string& t) {
  if (!t.empty() && (t[0] == '$' || (t[0] == '-' && t.size() > 1 && t[1] == '$')))
    return static_cast<double>(ConstIntValue(t));
  char* end = nullptr;
  double d = std::strtod(t.c_str(), &end);
  return end == t.c_str() ? 0.0 : d;
}

// "." and 15 significant digits whatever the locale, so a unit reads back the
// same on every machine.
std::string RealText(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", d);
  // snprintf follows the C locale's decimal point, so a comma is turned back into a dot. "%.15g"
  // may also give exponent form, such as "1e+20".
  for (char* c = buf; *c; ++c)
    if (*c == ',') *c = '.';
  return buf;
}


// Reads "CONST name = operand { op operand };" and folds each value at compile time. A name must
// not clash with a local or with a variable that lacks the outside flag. Unit-level constants
// become unit variables and globals; constants inside a routine go only to locals_.
void Compiler::ConstSection(bool inRoutine) {
  lex_.NextToken();
  while (lex_.Token() == tkIdentifier && !Failed()) {
    Var v;
    v.name = Upper();
    std::string written = lex_.TokenText();
    if (Var* old = FindVar(v.name); old && !old->outside) return ErrorText(written + CompilerErrorText(9));
    for (auto& l : locals_)
      if (l.name == v.name) return ErrorText(written + CompilerErrorText(9));
    lex_.NextToken();
    if (!Expect(tkEqual, 10)) return;
    // The first operand decides the kind; operators fold left to right.
    auto operand = [&](uint8_t& kind, std::string& text) {
      kind = stNone;
      // A literal gives its own kind. The name of a constant gives the constant's kind and its
      // text, with an integer constant written out from its value.
      if (lex_.Token() == tkInteger) kind = stIntConst;
      else if (lex_.Token() == tkReal) kind = stRealConst;
      else if (lex_.Token() == tkString) kind = stStringConst;
      text = lex_.TokenText();
      if (lex_.Token() == tkIdentifier) {
        if (Var* c = FindVar(Upper())) {
          if (c->isConst) {
            kind = c->constType;
            text = c->constType == stIntConst ? std::to_string(c->constValue) : c->constText;
          }
        }
      }
      // The token is not consumed on failure, so the error shows it.
      if (kind == stNone) return false;
      lex_.NextToken();
      return true;
    };
    // An integer constant holds an Integer: a value beyond it, written or
    // folded, is refused at the constant's value rather than wrapped.
    const int32_t valueLine = lex_.Current().line, valueColumn = lex_.Current().column;
    auto outOfRange = [&] { lex_.Errors().Report(kIntegerOutOfRangeText, valueLine, valueColumn); };
    std::string value;
    uint8_t kind;
    if (!operand(kind, value)) return ErrorText(lex_.TokenText() + CompilerErrorText(8));
    // Decimal 3000000000 is refused, while "$FFFFFFFF" reads as -1 and fits.
    if (kind == stIntConst && !FitsInteger(IntegerOperand(value))) return outOfRange();
    while (!Failed() && lex_.Token() != tkSemicolon) {
      uint8_t op = lex_.Token();
      if (op != tkAnd && op != tkOr && op != tkXor && op != tkPlus && op != tkMinus && op != tkSlash &&
          op != tkDiv) {
        // a negative literal right after an operand is a subtraction
        if ((op == tkInteger || op == tkReal) && lex_.IsNegativeLiteral()) {
          op = tkMinus;
          const_cast<LexToken&>(lex_.Current()).text = lex_.TokenText().substr(1);
        } else {
          return ErrorText(lex_.TokenText() + CompilerErrorText(8));
        }
      } else {
        lex_.NextToken();
      }
      std::string opText = lex_.TokenText();
      uint8_t rk;
      std::string right;
      if (!operand(rk, right)) return ErrorText(lex_.TokenText() + CompilerErrorText(8));
      // Checked only when both sides are integers.
      if (kind == stIntConst && rk == stIntConst && !FitsInteger(IntegerOperand(right))) return outOfRange();
      switch (op) {
        // Bitwise operators act on the truncated values and cut the result to 32 bits: "$FF AND
        // 15" gives 15.
        case tkAnd: value = std::to_string(int32_t(ConstIntValue(value) & ConstIntValue(right))); break;
        case tkOr: value = std::to_string(int32_t(ConstIntValue(value) | ConstIntValue(right))); break;
        case tkXor: value = std::to_string(int32_t(ConstIntValue(value) ^ ConstIntValue(right))); break;
        case tkPlus: case tkMinus:
          // For text, only "+" applies, as concatenation.
          if (kind == stStringConst) {
            if (op == tkMinus) return ErrorText("-" + CompilerErrorText(8));
            value += right;
          } else if (kind == stIntConst) {
            // A real right operand is truncated here, so "5 + 2.5" with an integer first gives 7.
            const int64_t r = op == tkPlus ? IntegerOperand(value) + IntegerOperand(right)
                                           : IntegerOperand(value) - IntegerOperand(right);
            if (!FitsInteger(r)) return outOfRange();
            value = std::to_string(r);
          } else {
            // A real result is stored in RealText form for the next step.
            double a = ConstRealValue(value), b = ConstRealValue(right);
            value = RealText(op == tkPlus ? a + b : a - b);
          }
          break;
        case tkSlash: {
          auto real = [](uint8_t k, const std::string& t) {
            return k == stIntConst ? double(IntegerOperand(t)) : ConstRealValue(t);
          };
          double b = real(rk, right);
          // With an integer first, the quotient is truncated: "7 / 2" gives 3.5, stored as 3. With
          // a real first, "7.0 / 2" stays 3.5.
          double q = b == 0 ? 0 : real(kind, value) / b;  // a zero divisor gives 0, as at run time
          if (kind == stIntConst && !FitsInteger(ConstIntValue(RealText(q)))) return outOfRange();
          value = kind == stIntConst ? std::to_string(ConstIntValue(RealText(q))) : RealText(q);
          break;
        }
        case tkDiv: {
          const int64_t a = IntegerOperand(value), b = IntegerOperand(right);
          // Division of 64-bit values truncates toward zero. Only INT32_MIN DIV -1 leaves the
          // range, and a zero divisor gives 0.
          if (b != 0 && !FitsInteger(a / b)) return outOfRange();
          value = std::to_string(b == 0 ? 0 : a / b);
          break;
        }
      }
    }
    v.isConst = true;
    v.constType = kind;
    v.type = kind;
    // An integer is held as constValue; every other kind keeps its text.
    if (kind == stIntConst) v.constValue = static_cast<int32_t>(ConstIntValue(value));
    else v.constText = value;
    if (!inRoutine) {
      QpuVariable q;
      q.name = v.name;
      q.typeCode = kind;
      // Only real (10 bytes) and text (256 bytes) constants move dataCursor_. An integer constant
      // takes the current cursor as its address without using space.
      q.size = kind == stIntConst ? 4 : kind == stRealConst ? 10 : 256;
      q.address = dataCursor_;
      if (kind != stIntConst) dataCursor_ += q.size;
      q.value = kind == stIntConst ? std::to_string(v.constValue) : value;
      q.exported = interface_ ? 1 : 0;
      v.exported = interface_;
      AddUnitVar(q);
      AddGlobal(v);
    } else {
      locals_.push_back(v);
    }
    // Each constant must end with a semicolon; the loop then continues while an identifier
    // follows.
    if (!Expect(tkSemicolon, 4)) return;
  }
}

// Reads "VAR names : type [= value];" lines. Globals are placed upward from dataCursor_ and
// recorded as unit variables. In an object routine, locals are placed upward from objectCursor_.
// In other routines, locals are placed downward from localCursor_, at negative offsets.
void Compiler::VarSection(bool inRoutine) {
  lex_.NextToken();
  // A VAR section must hold at least one declaration.
  if (lex_.Token() != tkIdentifier) return ErrorText(lex_.TokenText() + CompilerErrorText(8));
  while (lex_.Token() == tkIdentifier && !Failed()) {
    // Only the first name of each line is checked against equivalences.
    if (FindEquivalence(Upper())) return ErrorText(lex_.TokenText() + CompilerErrorText(20));
    std::vector<std::string> names{Upper()};
    lex_.NextToken();
    while (lex_.Token() == tkComma) {
      lex_.NextToken();
      if (lex_.Token() != tkIdentifier) return Error(6);
      names.push_back(Upper());
      lex_.NextToken();
    }
    if (!Expect(tkColon, 3)) return;
    uint8_t type = stNone, el = stNone;
    int32_t low = 0, high = 0;
    std::string recName;
    if (lex_.Token() == tkOpenParams) return ErrorText(lex_.TokenText() + CompilerErrorText(13));
    // The object-instance lookup is made only outside routines.
    Routine* objectType = lex_.Token() == tkIdentifier && !inRoutine ? FindRoutine(Upper()) : nullptr;
    if (objectType && objectType->object) {  // an instance of an object routine
      type = stObject;
      recName = objectType->name;
      lex_.NextToken();
    } else if (!ReadType(type, el, low, high, recName, !inRoutine)) {
      return;
    }
    if (type == stArray && el == stIntBool) return ErrorText("INTBOOL" + CompilerErrorText(13));
    std::string initial;
    // Only globals take an initial value. In a routine, "=" is left in place and the semicolon
    // check fails on it.
    if (lex_.Token() == tkEqual && !inRoutine) {
      lex_.NextToken();
      // One initial text serves every name on the line.
      if (!InitialValue(type, initial)) return;
    }
    for (const std::string& n : names) {
      if (inRoutine) {
        for (auto& l : locals_)
          if (l.name == n) return ErrorText(n + CompilerErrorText(9));
      } else if (FindGlobal(n)) {
        return ErrorText(n + CompilerErrorText(9));
      }
      Var v;
      v.name = n;
      v.type = type;
      v.elementType = el;
      v.low = low;
      v.high = high;
      v.recName = recName;
      v.elementSize = type == stArray ? ElementSize(el, recName) : 0;
      v.size = type == stArray ? static_cast<uint32_t>((int64_t(high) - low + 1) * v.elementSize)
                               : ElementSize(type, recName);
      // For a frame local, localCursor_ holds minus the bytes already used: a cursor of -8 and a
      // size of 4 give reach 12.
      const int64_t reach = !inRoutine      ? int64_t(dataCursor_) + v.size
                            : objectRoutine_ ? int64_t(objectCursor_) + v.size
                                             : v.size - int64_t(localCursor_);
      if (reach > kMaxVariableBytes) return ErrorText(n + " " + CompilerErrorText(17));
      if (inRoutine && objectRoutine_) {
        v.storage = Storage::Object;
        v.offset = static_cast<int32_t>(objectCursor_);
        objectCursor_ += v.size;
        locals_.push_back(v);
      } else if (inRoutine) {
        v.storage = Storage::Local;
        // Locals grow downward, so a local covers the bytes from its offset up to offset plus
        // size.
        localCursor_ -= static_cast<int32_t>(v.size);
        v.offset = localCursor_;
        locals_.push_back(v);
      } else {
        v.storage = Storage::Global;
        v.offset = static_cast<int32_t>(dataCursor_);
        dataCursor_ += v.size;
        QpuVariable q;
        q.name = n;
        q.address = static_cast<uint32_t>(v.offset);
        q.size = v.size;
        q.typeCode = type;
        q.elementType = type == stArray ? el : 0;
        q.elementSize = v.elementSize;
        q.lowBound = low;
        q.highBound = high;
        q.value = initial;
        q.exported = interface_ ? 1 : 0;
        v.exported = interface_;
        if (type == stRecord) q.typeName = recName;
        // A record variable, and an array whose elements are records, both record the record's
        // name.
        if (el == stRecord) q.typeName = recName;
        if (type == stObject || el == stObject) {
          q.objectType = recName;
          // objects_ lists each global instance with its object type.
          objects_.push_back({recName, n});
        }
        AddUnitVar(q);
        AddGlobal(v);
      }
    }
    if (!Expect(tkSemicolon, 4)) return;
  }
}

// Reads sections in any order and number until a token starts none of them, or until compilation
// has failed. Types, routines and equivalences are read only at unit level.
void Compiler::Declarations(bool inRoutine) {
  while (!Failed()) {
    if (lex_.Token() == tkConst) ConstSection(inRoutine);
    else if (lex_.Token() == tkType && !inRoutine) TypeSection();
    else if (lex_.Token() == tkVar) VarSection(inRoutine);
    else if (!inRoutine && (lex_.Token() == tkProcedure || lex_.Token() == tkFunction || lex_.Token() == tkSobject))
      RoutineDeclaration();
    else if (!inRoutine && lex_.Token() == tkEquivalent) EquivalenceDeclaration();
    else break;
  }
}

}  // namespace script_compile
