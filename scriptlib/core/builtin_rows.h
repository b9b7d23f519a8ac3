// Source form of the registration table's rows, and the compiler's view of
// the table: every run-time helper, built-in routine and system variable
// with what a compile needs (names, kinds, result and parameter types; the
// order gives the slots), and none of their code or storage. The loader's
// table is built from these rows and adds the bodies and addresses, so a
// program that only compiles links none of the libraries the bodies need.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "compiler/front/registration.h"
#include "scriptlib/core/registration.h"

namespace builtin_rows {

struct RowSource {
  const char* name;
  uint8_t kind;
  const char* result;  // type name, null for none
  const char* params;  // "var A: Integer; B, C: String"; empty for none
};

std::span<const RowSource> BasicRows();
std::span<const RowSource> IoRows();

}  // namespace builtin_rows

struct BuiltinHelperRow {
  std::string_view name;
  uint8_t kind;
  uint8_t resultType;
};

struct BuiltinVariableRow {
  std::string_view name;
  uint8_t typeCode;
};

// The routines in registration order (the basic ones first), without body or entry.
const std::vector<BuiltinRoutine>& BuiltinRoutineSignatures();
std::span<const BuiltinHelperRow> BuiltinHelperRows();
// The basic library's first, then the screen run time's.
std::span<const BuiltinVariableRow> BuiltinVariableRows();

// The registrars a compiler alone uses: the same rows in the same order as
// the loader's, every address null.
void RegisterHelperSignatures(const RegisterHelper& callback);
void RegisterRoutineSignatures(const RegisterRoutine& callback);
void RegisterVariableSignatures(const RegisterVariable& callback);
