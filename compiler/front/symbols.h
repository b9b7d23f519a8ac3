// The compiler's four symbol tables (variables, routines, types,
// equivalences), their declarations and lookups, and the compiler's side of
// the registration of built-ins.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/compileerrors.h"
#include "compiler/front/lexer.h"
#include "compiler/front/registration.h"

inline constexpr int32_t kMaxRoutineParams = 100;
inline constexpr int32_t kMaxTypeFields = 100;

// 16-bit hash of an upper-cased name: rotate left by 5, xor the character.
uint16_t NameHash(std::string_view name);
// Bytes one value of a simple type takes; 0 for every other code.
uint32_t TypeSize(uint8_t typeCode);
// Upper case, letters a to z only.
std::string UpperName(std::string_view name);

struct TVar {
  bool objectField = false;
  bool local = false;
  bool byRef = false;
  std::string name;  // upper case; a string constant's text in quotes
  uint16_t hash = 0;
  uint8_t typeCode = stPending;
  std::string objectType;
  uint32_t size = 0;
  int32_t address = 0;
  int32_t secondAddress = 0;
  std::string valueText;
  uint8_t elementType = stNone;
  int32_t lowBound = 0;
  int32_t highBound = 0;
  uint32_t elementSize = 0;
  std::string elementTypeName;
  bool exported = false;
  bool outside = false;
  std::string typeName;
  bool cast = false;
  uint8_t savedTypeCode = 0;
  uint8_t savedElementType = 0;
  std::string savedTypeName;
  bool dereference = false;
  bool referenced = false;
};

struct TFuncParam {
  std::string name;  // as written
  uint8_t byValue = 1;
  uint8_t typeCode = stNone;
};

struct TFunc {
  bool objectFlag = false;
  uint32_t objectDataSize = 0;
  bool helper = false;
  bool outside = false;
  std::string name;  // upper case
  uint16_t hash = 0;
  uint8_t kind = kKindProcedure;
  uint32_t address = 0;
  RoutineEntry entry = nullptr;  // a built-in's entry as registered
  uint8_t resultType = stNone;
  std::vector<TFuncParam> params;  // at most 100
  bool exported = false;
  bool external = false;
  bool stdcall = false;
  std::string libraryName;
  std::string entryName;
  std::string unitName;
};

struct TTypeField {
  std::string name;
  uint8_t typeCode = stNone;
  std::string typeName;
  uint32_t size = 0;
  uint8_t elementType = stNone;
  int32_t lowBound = 0;
  int32_t highBound = 0;
};

struct TTypeDef {
  std::string name;
  uint16_t hash = 0;
  bool exported = false;
  uint32_t size = 0;
  std::vector<TTypeField> fields;  // 1 to 100
};

struct TEquivalent {
  bool imported = false;
  std::string name;
  uint16_t hash = 0;
  std::string readRoutine;
  std::string writeRoutine;
  bool exported = false;
};

// The script library's three registrars, handed to the compiler so that it
// need not know where the table lives.
struct BuiltinRegistrars {
  void (*helpers)(const RegisterHelper&) = nullptr;
  void (*routines)(const RegisterRoutine&) = nullptr;
  void (*variables)(const RegisterVariable&) = nullptr;
};

class SymbolTables : public LexerSymbols {
 public:
  explicit SymbolTables(CompileErrorState& errors) : errors_(errors) {}

  // Empties every table and cursor for a new compile.
  void Clear();
  // Enters the built-ins under the unit "SYSTEM", then resets the data cursor.
  void RegisterBuiltins(const BuiltinRegistrars& registrars);

  // The compiler's registration callbacks.
  void CompilerRegisterVariable(std::string_view name, uint8_t typeCode, void* address);
  void CompilerRegisterHelper(std::string_view name, uint8_t kind, RoutineEntry address,
                              uint8_t resultType, int32_t paramCount);
  // Also declares the source's own routines (flag 0) and imported ones (flag 1).
  // Refuses a 101st parameter with an error and returns -1.
  int32_t CompilerRegisterRoutine(std::string_view name, uint8_t kind, RoutineEntry address,
                                  uint8_t resultType, int32_t paramCount, const uint8_t* byValue,
                                  const uint8_t* typeCodes, const std::string_view* paramNames,
                                  int32_t flag);
  // Appends one parameter to a declared routine; false (and an error) past 100.
  bool AddRoutineParam(int32_t routine, std::string_view name, uint8_t byValue, uint8_t typeCode);

  // Where declarations go.
  void SetCurrentUnit(std::string name) { currentUnit_ = std::move(name); }
  const std::string& CurrentUnit() const { return currentUnit_; }
  void SetInterface(bool on) { interface_ = on; }
  void SetInRoutineBody(bool on) { inRoutineBody_ = on; }
  void SetInObject(bool on) { inObject_ = on; }
  bool InRoutineBody() const { return inRoutineBody_; }
  // The unit qualifier that routine lookups obey (the lexer's, once wired).
  void SetQualifierSource(const std::string* qualifier) { qualifier_ = qualifier; }

  int32_t DeclareEntry(std::string_view name, uint8_t typeCode, std::string_view valueText);
  int32_t DeclareLocal(std::string_view name, uint8_t typeCode, bool byRef);
  void SetDeclaredType(int32_t entry, uint8_t typeCode, std::string_view valueText,
                       std::string_view typeName, bool inObject, bool atUnitLevel);
  void SetDeclaredArray(int32_t entry, uint8_t elementType, int32_t low, int32_t high,
                        std::string_view typeName);
  void SetObjectInstance(int32_t entry, std::string_view objectName);
  void SetObjectInstanceArray(int32_t entry, std::string_view objectName, int32_t low, int32_t high);
  void DropLocals();
  // Appends a type (name upper-cased, hash set); returns its index.
  int32_t AddType(TTypeDef type);
  // Gives a variable a declared type; returns its size (0 and an error when unknown).
  uint32_t ApplyNamedType(std::string_view typeName, TVar& var);
  void AddEquivalence(std::string_view name, std::string_view readRoutine,
                      std::string_view writeRoutine, bool imported);

  // Lookups: variables and routines newest first, types and equivalences oldest first.
  int32_t FindVariable(std::string_view name) const;
  int32_t FindLiteral(std::string_view text) const;
  bool IsLocalName(std::string_view name) const;
  bool IsRedeclaredName(std::string_view name) const;
  int32_t FindRoutine(std::string_view name) const;
  int32_t IsRoutineName(std::string_view name) const;
  bool IsRoutineOrEquivalence(std::string_view name) const;
  bool IsFunctionName(std::string_view name) const;
  bool IsReadableName(std::string_view name) const;
  bool IsHelperProcedure(std::string_view name) const;
  int32_t FindObjectRoutine(std::string_view name) const;
  bool IsObjectInstance(std::string_view name) const;
  // The token names a variable that is not an object instance.
  bool IsPlainVariableToken(const LexToken& token) const;
  // At a type keyword or named type followed by "(": retypes the variable
  // inside the brackets, keeping what it replaced, and reads past it and a
  // following "^". Returns the variable's index, or -1 (text 24 when the
  // "(" is missing). The parser stands after the variable.
  int32_t ApplyTypeCast(TParser& parser);
  // Gives a cast variable back what the cast replaced.
  void RestoreTypeCast(int32_t entry);
  bool TypeExists(std::string_view name) const { return FindTypeIndex(name) >= 0; }
  const TTypeDef* FindType(std::string_view name) const;
  bool IsAliasType(std::string_view name) const;
  uint8_t TypeCodeOfType(std::string_view name) const;
  const TEquivalent* FindEquivalence(std::string_view name) const;

  // What the lexer asks.
  int DeclaredTypeToken(std::string_view upperName) override;
  bool LookupVariableToken(std::string_view name, LexVariable& out) override;
  bool IsUsedUnit(std::string_view upperName) override;
  void AddUsedUnit(std::string_view name) { usedUnits_.push_back(UpperName(name)); }

  std::vector<TVar>& Vars() { return vars_; }
  std::vector<TFunc>& Funcs() { return funcs_; }
  std::vector<TTypeDef>& Types() { return types_; }
  std::vector<TEquivalent>& Equivalences() { return equivs_; }
  const std::vector<TVar>& Vars() const { return vars_; }
  const std::vector<TFunc>& Funcs() const { return funcs_; }

  uint32_t DataCursor() const { return dataCursor_; }
  void SetDataCursor(uint32_t c) { dataCursor_ = c; }
  int32_t FrameCursor() const { return frameCursor_; }
  void SetFrameCursor(int32_t c) { frameCursor_ = c; }
  uint32_t ObjectCursor() const { return objectCursor_; }
  void SetObjectCursor(uint32_t c) { objectCursor_ = c; }
  // (object routine, instance variable) pairs of the object lists.
  const std::vector<std::pair<std::string, std::string>>& ObjectInstances() const {
    return objectInstances_;
  }

 private:
  int32_t FindTypeIndex(std::string_view name) const;
  std::string_view PendingQualifier() const { return qualifier_ ? *qualifier_ : std::string_view{}; }
  void PlaceEntry(TVar& v, bool inObject, bool atUnitLevel);

  CompileErrorState& errors_;
  std::vector<TVar> vars_;
  std::vector<TFunc> funcs_;
  std::vector<TTypeDef> types_;
  std::vector<TEquivalent> equivs_;
  std::vector<std::string> usedUnits_;
  std::vector<std::pair<std::string, std::string>> objectInstances_;
  std::vector<std::pair<int32_t, TVar>> castSnapshots_;
  std::string currentUnit_;
  const std::string* qualifier_ = nullptr;
  bool interface_ = false;
  bool inRoutineBody_ = false;
  bool inObject_ = false;
  uint32_t dataCursor_ = 0;
  int32_t frameCursor_ = 0;
  uint32_t objectCursor_ = 0;
};
