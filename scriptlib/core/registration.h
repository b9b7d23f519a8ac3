// The one registration table of built-in routines, run-time helpers and
// system variables, and the registrars that feed it to a consumer's
// callbacks. Each routine row keeps its whole signature and its C++ body (or
// leaf), so the compiler, the loader and the call gate all read the same row.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "compiler/front/registration.h"
#include "scriptlib/core/builtin_call.h"

struct BuiltinParam {
  uint8_t byValue = 1;  // 1 by value, 0 by reference
  uint8_t typeCode = stNone;
  std::string_view name;
};

struct BuiltinRoutine {
  std::string_view name;
  uint8_t kind = kKindProcedure;
  uint8_t resultType = stNone;
  int32_t paramCount = 0;
  BuiltinParam params[kMaxBuiltinParams];
  // Parallel arrays in the callback's shape.
  uint8_t byValue[kMaxBuiltinParams] = {};
  uint8_t typeCodes[kMaxBuiltinParams] = {};
  std::string_view paramNames[kMaxBuiltinParams];
  // The C++ body; an unbuilt routine runs a stub that gives the "not found"
  // value of its result type (empty text, False, 0, or notFound).
  BuiltinBody body = nullptr;
  bool built = false;
  int32_t notFound = 0;
  // What a compiled call reaches through the slot: the gate once one is
  // attached, the body's address until then.
  RoutineEntry entry = nullptr;
  // A leaf's code, reached without the gate (see builtin_call.h); the
  // routine then has no body.
  const void* leaf = nullptr;
  uint32_t leafPopBytes = 0;
};

struct BuiltinHelper {
  std::string_view name;
  uint8_t kind;
  uint8_t resultType;
  RoutineEntry entry;  // null until the helper's code is attached
};

struct BuiltinVariable {
  std::string_view name;
  uint8_t typeCode;
  void* address;
  uint32_t size;
};

inline constexpr size_t kBasicRoutineCount = 63;
inline constexpr size_t kIoRoutineCount = 462;
inline constexpr size_t kHelperCount = 24;
inline constexpr size_t kBasicVariableCount = 15;
inline constexpr size_t kIoVariableCount = 85;

// Rows in registration order: the basic routines, then the others.
const std::vector<BuiltinRoutine>& BuiltinRoutines();
const std::vector<BuiltinHelper>& BuiltinHelpers();
const std::vector<BuiltinVariable>& BuiltinVariables();
// The row of that name (upper case as registered, or "@", "GetSunSet", "GetSunrise").
const BuiltinRoutine* FindBuiltinRoutine(std::string_view name);
// Routine names with a body in more than one table (empty when each is bound once).
const std::vector<std::string>& BuiltinsBoundTwice();

// The gate or helper code replaces a row's entry; later registrations hand it out.
void AttachRoutineEntry(size_t row, RoutineEntry entry);
void AttachHelperEntry(size_t row, RoutineEntry entry);

// The stub that every unbuilt row runs.
void UnbuiltBuiltin(BuiltinCall& call);

// The registrars, each one callback call per row, in this order for both consumers.
void RegisterCompilerHelpers(const RegisterHelper& callback);
void RegisterSystemRoutines(const RegisterRoutine& callback);
void RegisterIoRoutines(const RegisterRoutine& callback);
void RegisterSystemVariables(const RegisterVariable& callback);
void RegisterIoVariables(const RegisterVariable& callback);

// Every family's bodies and leaves, in binding order, and what the
// families need done when a loader starts the library. All are the
// built-ins' own list (builtins/body_tables.cpp), so this table names no
// family.
std::vector<std::span<const FigureBuiltinBody>> BuiltinBodyTables();
std::vector<std::span<const BuiltinLeaf>> BuiltinLeafTables();
void StartBuiltinLibrary();
