/*
 * Keeps the compiler's symbol tables: variables and constants, routines, declared types,
 * read/write equivalences, used units and object instances, and answers the lexer's lookups. Names
 * are stored upper case (string constants quoted, case kept) with a 16-bit hash that each hashed
 * search compares before the full name. Storage is handed out by three cursors: the unit's data
 * area and the object area grow up from 0, and the routine frame grows down into negative offsets.
 * A variable may be entered as stPending and completed later by SetDeclaredType, SetDeclaredArray
 * or the object-instance setters, which type, size and place it. ApplyTypeCast retypes a variable
 * for one use, and RestoreTypeCast must follow to undo it.
 */
#include "compiler/front/symbols.h"

#include <algorithm>

// Case-insensitive hash: each byte, with ASCII a-z folded to upper case, is XORed into the value
// after a 5-bit left rotation of its 16 bits. For "ab": 0 ^ 65 = 65, then (65 rotated by 5 = 2080)
// ^ 66 = 2146, the same as for "AB".
uint16_t NameHash(std::string_view name) {
  uint16_t h = 0;
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    h = static_cast<uint16_t>(((h << 5) | (h >> 11)) ^ c);
  }
  return h;
}

// Storage bytes of a simple type code; records, arrays, constants and other codes give 0, so their
// callers must set the size themselves.
uint32_t TypeSize(uint8_t typeCode) {
  switch (typeCode) {
    case stBoolean:
    case stChar:
    case stByte:
      return 1;
    case stInteger:
    case stColor:
    case stSingle:
      return 4;
    case stReal:
      return 10;
    case stString:
      return 256;
    case stWord:
      return 2;
    case stDouble:
      return 8;
    default:
      return 0;
  }
}

// Folds only ASCII a-z; bytes above 127 (Windows-1252 letters) are kept as they are.
std::string UpperName(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

namespace {

// String constants and literals are stored under quoted names, so they cannot collide with an
// upper-cased identifier of the same spelling.
std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }
bool IsStringConstantName(const std::string& name) { return !name.empty() && name[0] == '\''; }

// Bytes a unit-level declaration of that code takes.
uint32_t DeclaredSize(uint8_t typeCode) {
  switch (typeCode) {
    case stRealConst:
      return 10;
    // The size is recorded, but DeclareEntry does not move the data cursor for integer constants.
    case stIntConst:
      return 4;
    case stStringConst:
      return 256;
    default:
      return TypeSize(typeCode);
  }
}

// Type codes a one-field type may alias directly; which codes the two ranges take in depends on
// the numbering of the st constants.
bool IsSimpleAliasCode(uint8_t c) {
  return (c >= stBoolean && c <= stByte) || c == stString || c == stWord ||
         (c >= stColor && c <= stOpenParams);
}

// Lexer token of a simple type code, or -1, in which case DeclaredTypeToken falls back to
// tkNamedType.
int TokenOfSimpleType(uint8_t code) {
  switch (code) {
    case stBoolean: return tkBoolean;
    case stInteger: return tkIntegerType;
    case stReal: return tkRealType;
    case stChar: return tkChar;
    case stByte: return tkByte;
    case stString: return tkStringType;
    case stWord: return tkWord;
    case stColor: return tkTColor;
    case stSingle: return tkSingle;
    case stDouble: return tkDouble;
    default: return -1;
  }
}

}  // namespace

// Forgets every declaration and restarts all three storage cursors and the section flags.
void SymbolTables::Clear() {
  vars_.clear();
  funcs_.clear();
  types_.clear();
  equivs_.clear();
  usedUnits_.clear();
  objectInstances_.clear();
  castSnapshots_.clear();
  currentUnit_.clear();
  interface_ = inRoutineBody_ = inObject_ = false;
  dataCursor_ = 0;
  frameCursor_ = 0;
  objectCursor_ = 0;
}

// Runs each registrar that is set, in the order helpers, routines, system variables, with the
// current unit set to SYSTEM so built-in routines are recorded under that unit.
void SymbolTables::RegisterBuiltins(const BuiltinRegistrars& r) {
  std::string unit = std::move(currentUnit_);
  currentUnit_ = "SYSTEM";
  if (r.helpers)
    r.helpers([this](std::string_view n, uint8_t kind, RoutineEntry a, uint8_t res, int32_t count) {
      CompilerRegisterHelper(n, kind, a, res, count);
    });
  if (r.routines)
    r.routines([this](std::string_view n, uint8_t kind, RoutineEntry a, uint8_t res, int32_t count,
                      const uint8_t* byValue, const uint8_t* types, const std::string_view* names,
                      int32_t flag) {
      CompilerRegisterRoutine(n, kind, a, res, count, byValue, types, names, flag);
    });
  if (r.variables)
    r.variables([this](std::string_view n, uint8_t type, void* a) { CompilerRegisterVariable(n, type, a); });
  // The unit name is restored and the data cursor restarts at 0 for the unit's own declarations.
  currentUnit_ = std::move(unit);
  dataCursor_ = 0;
}

// A system variable lives outside the script's data area; its host address is kept in the 32-bit
// address field.
void SymbolTables::CompilerRegisterVariable(std::string_view name, uint8_t typeCode, void* address) {
  TVar v;
  v.name = typeCode == stStringConst ? std::string(name) : UpperName(name);
  v.hash = NameHash(v.name);
  v.typeCode = typeCode;
  v.size = TypeSize(typeCode);
  v.address = static_cast<int32_t>(reinterpret_cast<uintptr_t>(address));
  v.secondAddress = v.address + 4;
  v.outside = true;
  vars_.push_back(std::move(v));
}

// Registers a run-time helper once; a second registration with the same name is ignored and keeps
// the first entry.
void SymbolTables::CompilerRegisterHelper(std::string_view name, uint8_t kind, RoutineEntry address,
                                          uint8_t resultType, int32_t paramCount) {
  std::string upper = UpperName(name);
  uint16_t h = NameHash(upper);
  for (const TFunc& f : funcs_)
    if (f.hash == h && f.name == upper) return;
  TFunc f;
  f.name = std::move(upper);
  f.hash = h;
  f.kind = kind;
  f.resultType = resultType;
  // Gives the entry paramCount empty parameters, clamped to 0..kMaxRoutineParams.
  f.params.resize(static_cast<size_t>(std::clamp(paramCount, 0, kMaxRoutineParams)));
  f.helper = true;
  f.outside = true;
  f.exported = true;
  f.entry = address;
  // A helper is called through a slot of the unit's own data area.
  f.address = dataCursor_;
  dataCursor_ += 4;
  funcs_.push_back(std::move(f));
}

// Enters or redefines a built-in or declared routine and returns its index, or -1 when the
// parameter count is out of range.
int32_t SymbolTables::CompilerRegisterRoutine(std::string_view name, uint8_t kind, RoutineEntry address,
                                              uint8_t resultType, int32_t paramCount,
                                              const uint8_t* byValue, const uint8_t* typeCodes,
                                              const std::string_view* paramNames, int32_t flag) {
  std::string upper = UpperName(name);
  if (paramCount > kMaxRoutineParams || paramCount < 0) {
    errors_.Report(upper + " " + CompilerErrorText(kErrCompilation), 0, 0);
    return -1;
  }
  int32_t index = -1;
  // The lookup ignores any pending UNIT. qualifier so it finds the newest routine of that name in
  // any unit; the qualifier is put back afterwards.
  const std::string* saved = qualifier_;
  qualifier_ = nullptr;
  int32_t found = FindRoutine(upper);
  qualifier_ = saved;
  // Only a same-named routine of the current unit is overwritten, keeping its exported flag; a
  // newer same-named one from another unit makes a new entry.
  if (found >= 0 && funcs_[found].unitName == currentUnit_) {
    index = found;
  } else {
    funcs_.emplace_back();
    index = static_cast<int32_t>(funcs_.size() - 1);
    funcs_[index].exported = interface_;
  }
  TFunc& f = funcs_[index];
  f.name = upper;
  f.hash = NameHash(upper);
  f.entryName = std::string(name);
  f.kind = kind;
  f.entry = address;
  f.address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
  f.resultType = resultType;
  f.helper = false;
  f.objectFlag = false;
  f.outside = flag != 0;
  f.external = false;
  f.stdcall = false;
  f.libraryName.clear();
  f.unitName = currentUnit_;
  f.params.clear();
  // byValue, typeCodes and paramNames must each hold paramCount elements.
  for (int32_t i = 0; i < paramCount; ++i)
    f.params.push_back({std::string(paramNames[i]), byValue[i], typeCodes[i]});
  return index;
}

// Appends one parameter to an existing routine; fails on a bad index or when the routine already
// has kMaxRoutineParams parameters.
bool SymbolTables::AddRoutineParam(int32_t routine, std::string_view name, uint8_t byValue,
                                   uint8_t typeCode) {
  if (routine < 0 || static_cast<size_t>(routine) >= funcs_.size()) return false;
  TFunc& f = funcs_[routine];
  if (f.params.size() >= static_cast<size_t>(kMaxRoutineParams)) {
    errors_.Report(f.name + " " + CompilerErrorText(kErrCompilation), 0, 0);
    return false;
  }
  f.params.push_back({std::string(name), byValue, typeCode});
  return true;
}

// Declares a unit-level variable or constant and returns its index; codes above stStringConst
// inside a routine body become locals instead.
int32_t SymbolTables::DeclareEntry(std::string_view name, uint8_t typeCode, std::string_view valueText) {
  if (typeCode > stStringConst && inRoutineBody_) return DeclareLocal(name, typeCode, false);
  TVar v;
  // A string constant is stored under its quoted name, case kept, which is how FindLiteral and
  // LookupVariableToken find it.
  v.name = typeCode == stStringConst ? Quoted(name) : UpperName(name);
  v.hash = NameHash(v.name);
  v.typeCode = typeCode;
  v.valueText = std::string(valueText.substr(0, 255));
  v.size = DeclaredSize(typeCode);
  v.secondAddress = 4;
  // Fields of an object declaration take offsets in the object area; everything else goes to the
  // data area and is exported when declared in the interface.
  if (typeCode > stStringConst && inObject_) {
    v.objectField = true;
    v.address = static_cast<int32_t>(objectCursor_);
    objectCursor_ += v.size;
  } else {
    v.exported = interface_;
    v.address = static_cast<int32_t>(dataCursor_);
    if (typeCode != stIntConst) dataCursor_ += v.size;  // an integer constant has no storage
  }
  v.secondAddress = v.address + 4;
  vars_.push_back(std::move(v));
  return static_cast<int32_t>(vars_.size() - 1);
}

// Allocates a frame slot below the previous one: from a frame cursor of 0 an integer gets -4, then
// a string gets -260.
int32_t SymbolTables::DeclareLocal(std::string_view name, uint8_t typeCode, bool byRef) {
  TVar v;
  v.name = UpperName(name);
  v.hash = NameHash(v.name);
  v.typeCode = typeCode;
  v.local = true;
  // Untyped parameters are always by reference; by-reference entries under 4 bytes, untyped ones
  // and records take 4 bytes, other by-reference types keep their type's size.
  v.byRef = byRef || typeCode == stUntyped;
  uint32_t size = TypeSize(typeCode);
  if (typeCode == stIntBool)
    size = 8;  // the address and the bit number
  else if (v.byRef && (size < 4 || typeCode == stUntyped || typeCode == stRecord))
    size = 4;
  v.size = size;
  frameCursor_ -= static_cast<int32_t>(size);
  v.address = frameCursor_;
  v.secondAddress = v.address + 4;
  vars_.push_back(std::move(v));
  return static_cast<int32_t>(vars_.size() - 1);
}

// Gives a sized entry its offset: locals below unit level in the frame, object fields in the
// object area, anything else in the data area; secondAddress is always four bytes past the
// address.
void SymbolTables::PlaceEntry(TVar& v, bool inObject, bool atUnitLevel) {
  if (v.local && !atUnitLevel) {
    frameCursor_ -= static_cast<int32_t>(v.size);
    v.address = frameCursor_;
  } else if (inObject || v.objectField) {
    v.objectField = true;
    v.address = static_cast<int32_t>(objectCursor_);
    objectCursor_ += v.size;
  } else {
    v.address = static_cast<int32_t>(dataCursor_);
    dataCursor_ += v.size;
  }
  v.secondAddress = v.address + 4;
}

// Completes a stPending entry; a call on an entry that is already typed does nothing.
void SymbolTables::SetDeclaredType(int32_t entry, uint8_t typeCode, std::string_view valueText,
                                   std::string_view typeName, bool inObject, bool atUnitLevel) {
  if (entry < 0 || static_cast<size_t>(entry) >= vars_.size()) return;
  TVar& v = vars_[entry];
  if (v.typeCode != stPending) return;
  v.valueText = std::string(valueText.substr(0, 255));
  if (!typeName.empty()) {
    ApplyNamedType(typeName, v);
  } else {
    // Without a named type, real and string constants take their variable types and TColor becomes
    // integer; any other code is kept.
    switch (typeCode) {
      case stRealConst:
      case stReal:
        v.typeCode = stReal;
        break;
      case stStringConst:
      case stString:
        v.typeCode = stString;
        break;
      case stInteger:
      case stColor:
        v.typeCode = stInteger;
        break;
      default:
        v.typeCode = typeCode;
    }
    if (v.typeCode == stUntyped) v.byRef = true;
    v.size = TypeSize(v.typeCode);
  }
  PlaceEntry(v, inObject, atUnitLevel);
}

// Completes a stPending entry as an array; bounds 1..10 of integers give 10 * 4 = 40 bytes, and
// high below low gives 0.
void SymbolTables::SetDeclaredArray(int32_t entry, uint8_t elementType, int32_t low, int32_t high,
                                    std::string_view typeName) {
  if (entry < 0 || static_cast<size_t>(entry) >= vars_.size()) return;
  TVar& v = vars_[entry];
  if (v.typeCode != stPending) return;
  v.typeCode = stArray;
  v.lowBound = low;
  v.highBound = high;
  if (!typeName.empty()) {
    const TTypeDef* t = FindType(typeName);
    v.elementType = stRecord;
    v.elementTypeName = UpperName(typeName);
    // An unknown named element type gives element size 0 here, and thus a 0-byte array.
    v.elementSize = t ? t->size : 0;
  } else {
    v.elementType = elementType;
    v.elementSize = TypeSize(elementType);
  }
  int64_t count = static_cast<int64_t>(high) - low + 1;
  v.size = count > 0 ? static_cast<uint32_t>(count * v.elementSize) : 0;
  // Array fields go to the object area only outside routine bodies; non-local arrays are placed at
  // unit level.
  PlaceEntry(v, inObject_ && !inRoutineBody_, !v.local);
}

// An object instance is a 4-byte data-area entry even if declared in a routine, and its (object
// type, name) pair is recorded in objectInstances_.
void SymbolTables::SetObjectInstance(int32_t entry, std::string_view objectName) {
  if (entry < 0 || static_cast<size_t>(entry) >= vars_.size()) return;
  TVar& v = vars_[entry];
  if (v.typeCode != stPending) return;
  v.typeCode = stObject;
  v.objectType = UpperName(objectName);
  v.size = 4;
  v.local = v.objectField = false;
  objectInstances_.emplace_back(v.objectType, v.name);
  PlaceEntry(v, false, true);
}

void SymbolTables::SetObjectInstanceArray(int32_t entry, std::string_view objectName, int32_t low,
                                          int32_t high) {
  if (entry < 0 || static_cast<size_t>(entry) >= vars_.size()) return;
  TVar& v = vars_[entry];
  if (v.typeCode != stPending) return;
  v.typeCode = stArray;
  v.elementType = stObject;
  v.objectType = UpperName(objectName);
  v.lowBound = low;
  v.highBound = high;
  v.elementSize = 4;
  int64_t count = static_cast<int64_t>(high) - low + 1;
  // Each element is 4 bytes, so bounds 0..4 take 20 bytes.
  v.size = count > 0 ? static_cast<uint32_t>(count * 4) : 0;
  v.local = v.objectField = false;
  objectInstances_.emplace_back(v.objectType, v.name);
  PlaceEntry(v, false, true);
}

void SymbolTables::DropLocals() {
  // Erasing entries shifts the indices the snapshots hold, so the snapshots go first.
  castSnapshots_.clear();
  std::erase_if(vars_, [](const TVar& v) { return v.local || v.objectField; });
}

// Duplicate type names are not checked; FindTypeIndex searches from the front, so the first one
// wins.
int32_t SymbolTables::AddType(TTypeDef type) {
  type.name = UpperName(type.name);
  type.hash = NameHash(type.name);
  types_.push_back(std::move(type));
  return static_cast<int32_t>(types_.size() - 1);
}

// Retypes v as the named type and returns its new size, or 0 with an error when the name is
// unknown; the previous type is first kept in the saved fields.
uint32_t SymbolTables::ApplyNamedType(std::string_view typeName, TVar& v) {
  v.savedTypeCode = v.typeCode;
  v.savedElementType = v.elementType;
  v.savedTypeName = v.typeName;
  const TTypeDef* t = FindType(typeName);
  if (!t) {
    errors_.Report(UpperName(typeName) + " " + CompilerErrorText(kErrUnknownIdentifier), 0, 0);
    return 0;
  }
  // A one-field array type makes v that array; a field element type of stArray marks record
  // elements, and the size is count times the field's size.
  if (t->fields.size() == 1 && t->fields[0].typeCode == stArray) {
    const TTypeField& f = t->fields[0];
    v.typeCode = stArray;
    v.lowBound = f.lowBound;
    v.highBound = f.highBound;
    v.elementSize = f.size;
    if (f.elementType == stArray) {  // elements are records
      v.elementType = stRecord;
      v.elementTypeName = f.typeName;
    } else {
      v.elementType = f.elementType;
    }
    int64_t count = static_cast<int64_t>(f.highBound) - f.lowBound + 1;
    v.size = count > 0 ? static_cast<uint32_t>(count * f.size) : 0;
  } else if (t->fields.size() == 1 && IsSimpleAliasCode(t->fields[0].typeCode)) {
    v.typeCode = t->fields[0].typeCode;
    v.size = TypeSize(v.typeCode);
  } else {
    v.typeCode = stRecord;
    v.typeName = t->name;
    v.size = t->size;
  }
  return v.size;
}

// Adds a read/write routine pair for a name; an existing entry of the unit's own is an error,
// while an imported one is overwritten in place.
void SymbolTables::AddEquivalence(std::string_view name, std::string_view readRoutine,
                                  std::string_view writeRoutine, bool imported) {
  std::string upper = UpperName(name);
  TEquivalent* target = nullptr;
  for (TEquivalent& e : equivs_) {
    if (e.name != upper) continue;
    if (!e.imported) {
      errors_.Report(upper + CompilerErrorText(20), 0, 0);
      return;
    }
    target = &e;
    break;
  }
  if (!target) target = &equivs_.emplace_back();
  target->imported = imported;
  target->name = upper;
  target->hash = NameHash(upper);
  target->readRoutine = UpperName(readRoutine);
  target->writeRoutine = UpperName(writeRoutine);
  // Imported equivalences are never exported; the unit's own follow the interface flag.
  target->exported = imported ? false : interface_;
}

// Quoted names are matched with their case kept; the search runs newest first, so a later
// declaration hides an earlier one of the same name.
int32_t SymbolTables::FindVariable(std::string_view name) const {
  std::string key = (!name.empty() && name[0] == '\'') ? std::string(name) : UpperName(name);
  uint16_t h = NameHash(key);
  for (size_t i = vars_.size(); i-- > 0;)
    if (vars_[i].hash == h && vars_[i].name == key) return static_cast<int32_t>(i);
  return -1;
}

// Finds a string constant by its exact, case-sensitive name.
int32_t SymbolTables::FindLiteral(std::string_view text) const {
  std::string key = Quoted(text);
  uint16_t h = NameHash(key);
  for (size_t i = vars_.size(); i-- > 0;)
    if (vars_[i].hash == h && vars_[i].name == key) return static_cast<int32_t>(i);
  return -1;
}

bool SymbolTables::IsLocalName(std::string_view name) const {
  std::string key = UpperName(name);
  for (const TVar& v : vars_)
    if (v.local && v.name == key) return true;
  return false;
}

// Inside a routine body only a local of the same name clashes, so globals may be hidden; elsewhere
// any variable or constant does.
bool SymbolTables::IsRedeclaredName(std::string_view name) const {
  if (inRoutineBody_) return IsLocalName(name);
  return FindVariable(name) >= 0;
}

// Newest-first; while a UNIT. qualifier is pending, only routines of that unit match.
int32_t SymbolTables::FindRoutine(std::string_view name) const {
  std::string key = UpperName(name);
  uint16_t h = NameHash(key);
  std::string_view unit = PendingQualifier();
  for (size_t i = funcs_.size(); i-- > 0;) {
    const TFunc& f = funcs_[i];
    if (f.hash == h && f.name == key && (unit.empty() || f.unitName == unit)) return static_cast<int32_t>(i);
  }
  return -1;
}

// A name that is an object instance resolves to the routine entry of its object type.
int32_t SymbolTables::IsRoutineName(std::string_view name) const {
  int32_t r = FindRoutine(name);
  if (r >= 0) return r;
  int32_t v = FindVariable(name);
  if (v >= 0 && !vars_[v].objectType.empty()) return FindObjectRoutine(vars_[v].objectType);
  return -1;
}

bool SymbolTables::IsRoutineOrEquivalence(std::string_view name) const {
  return IsRoutineName(name) >= 0 || FindEquivalence(name) != nullptr;
}

bool SymbolTables::IsFunctionName(std::string_view name) const {
  int32_t r = IsRoutineName(name);
  return r >= 0 && funcs_[r].kind == kKindFunction;
}

// Readable means a function, or an equivalence that has a read routine.
bool SymbolTables::IsReadableName(std::string_view name) const {
  if (IsFunctionName(name)) return true;
  const TEquivalent* e = FindEquivalence(name);
  return e && !e->readRoutine.empty();
}

bool SymbolTables::IsHelperProcedure(std::string_view name) const {
  int32_t r = FindRoutine(name);
  return r >= 0 && funcs_[r].helper && funcs_[r].kind == kKindProcedure;
}

// Matches by object type name among object entries, without the hash; honours a pending unit
// qualifier.
int32_t SymbolTables::FindObjectRoutine(std::string_view name) const {
  std::string key = UpperName(name);
  std::string_view unit = PendingQualifier();
  for (size_t i = funcs_.size(); i-- > 0;) {
    const TFunc& f = funcs_[i];
    if (f.objectFlag && f.name == key && (unit.empty() || f.unitName == unit)) return static_cast<int32_t>(i);
  }
  return -1;
}

bool SymbolTables::IsObjectInstance(std::string_view name) const {
  int32_t v = FindVariable(name);
  return v >= 0 && !vars_[v].objectType.empty();
}

// True for an identifier token whose variable index is valid and is not an object instance.
bool SymbolTables::IsPlainVariableToken(const LexToken& token) const {
  if (token.code != tkIdentifier || token.varIndex < 0) return false;
  if (static_cast<size_t>(token.varIndex) >= vars_.size()) return false;
  return vars_[token.varIndex].objectType.empty();
}

// Parses TYPE(variable[^]) from the type token up to the variable or its caret and returns the
// variable's index; the closing parenthesis is left for the caller. Returns -1 with an error when
// '(' is missing, and silently when no known variable follows, with tokens already consumed.
int32_t SymbolTables::ApplyTypeCast(TParser& parser) {
  uint8_t typeToken = parser.Token();
  std::string typeName = UpperName(parser.TokenText());
  parser.NextToken();
  if (parser.Token() != tkLeftParen) {
    parser.ReportCompileError(CompilerErrorText(24));
    return -1;
  }
  parser.NextToken();
  int32_t index = parser.VariableIndex();
  if (parser.Token() != tkIdentifier || index < 0 || static_cast<size_t>(index) >= vars_.size())
    return -1;
  TVar& v = vars_[index];
  // The cast retypes the variable only; a snapshot brings back its whole
  // layout (bounds, sizes) afterwards.
  castSnapshots_.emplace_back(index, v);
  v.savedTypeCode = v.typeCode;
  v.savedElementType = v.elementType;
  v.savedTypeName = v.typeName;
  v.cast = true;
  if (typeToken == tkNamedType) {
    ApplyNamedType(typeName, v);
  } else {
    // A simple cast of an array retypes its elements, not the array.
    uint8_t code = TokenToTypeCode(typeToken);
    if (v.typeCode == stArray)
      v.elementType = code;
    else
      v.typeCode = code;
  }
  parser.NextToken();
  if (parser.Token() == tkCaret) {
    v.dereference = true;
    parser.NextToken();
  }
  return index;
}

// Undoes the newest cast of the entry from its snapshot, so nested casts unwind innermost first.
void SymbolTables::RestoreTypeCast(int32_t entry) {
  if (entry < 0 || static_cast<size_t>(entry) >= vars_.size()) return;
  TVar& v = vars_[entry];
  if (!v.cast) return;
  for (size_t i = castSnapshots_.size(); i-- > 0;) {
    if (castSnapshots_[i].first != entry) continue;
    // The referenced flag set during the cast survives the restore.
    bool referenced = v.referenced;
    v = castSnapshots_[i].second;
    v.referenced = referenced;
    castSnapshots_.erase(castSnapshots_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
  // With no snapshot left (after DropLocals), only the type, element type and type name come back,
  // not bounds or sizes.
  v.typeCode = v.savedTypeCode;
  v.elementType = v.savedElementType;
  v.typeName = v.savedTypeName;
  v.cast = false;
  v.dereference = false;
}

// Front-first search, unlike variables and routines.
int32_t SymbolTables::FindTypeIndex(std::string_view name) const {
  std::string key = UpperName(name);
  uint16_t h = NameHash(key);
  for (size_t i = 0; i < types_.size(); ++i)
    if (types_[i].hash == h && types_[i].name == key) return static_cast<int32_t>(i);
  return -1;
}

const TTypeDef* SymbolTables::FindType(std::string_view name) const {
  int32_t i = FindTypeIndex(name);
  if (i < 0) return nullptr;
  const TTypeDef* t = &types_[i];
  // A one-field type naming a record stands for that record; bounded so a
  // hand-made cycle of such types cannot loop.
  for (size_t hops = 0; hops < types_.size() && t->fields.size() == 1 &&
                        t->fields[0].typeCode == stRecord && !t->fields[0].typeName.empty();
       ++hops) {
    int32_t j = FindTypeIndex(t->fields[0].typeName);
    if (j < 0 || &types_[j] == t) break;
    t = &types_[j];
  }
  return t;
}

// Any one-field type counts, whatever the field's code.
bool SymbolTables::IsAliasType(std::string_view name) const {
  int32_t i = FindTypeIndex(name);
  return i >= 0 && types_[i].fields.size() == 1;
}

// Unknown names and types that are not simple aliases both give stRecord.
uint8_t SymbolTables::TypeCodeOfType(std::string_view name) const {
  int32_t i = FindTypeIndex(name);
  if (i >= 0 && types_[i].fields.size() == 1 && IsSimpleAliasCode(types_[i].fields[0].typeCode))
    return types_[i].fields[0].typeCode;
  return stRecord;
}

// Linear search on the full name, first match.
const TEquivalent* SymbolTables::FindEquivalence(std::string_view name) const {
  std::string key = UpperName(name);
  for (const TEquivalent& e : equivs_)
    if (e.name == key) return &e;
  return nullptr;
}

// A one-field alias of a simple type yields that type's keyword token, so the lexer treats it like
// the built-in type; every other declared type is tkNamedType.
int SymbolTables::DeclaredTypeToken(std::string_view upperName) {
  int32_t i = FindTypeIndex(upperName);
  if (i < 0) return -1;
  const TTypeDef& t = types_[i];
  if (t.fields.size() == 1) {
    int tok = TokenOfSimpleType(t.fields[0].typeCode);
    if (tok >= 0) return tok;
  }
  return tkNamedType;
}

bool SymbolTables::LookupVariableToken(std::string_view name, LexVariable& out) {
  std::string key = UpperName(name);
  uint16_t h = NameHash(key);
  int32_t found = -1;
  for (size_t i = vars_.size(); i-- > 0;) {
    const TVar& v = vars_[i];
    // Quoted string-constant names are skipped in this pass.
    if (v.hash == h && v.name == key && !IsStringConstantName(v.name)) {
      found = static_cast<int32_t>(i);
      break;
    }
  }
  // Falls back to a string constant declared under exactly this spelling.
  if (found < 0) found = FindLiteral(name);
  if (found < 0) return false;
  const TVar& v = vars_[found];
  out.index = found;
  out.typeCode = v.typeCode;
  out.local = v.local;
  out.byRef = v.byRef;
  out.objectField = v.objectField;
  out.valueText = v.valueText;
  return true;
}

// Exact match; the caller passes the name in upper case.
bool SymbolTables::IsUsedUnit(std::string_view upperName) {
  return std::find(usedUnits_.begin(), usedUnits_.end(), upperName) != usedUnits_.end();
}
