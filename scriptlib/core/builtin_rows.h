// Source form of the registration table's routine rows.
#pragma once
#include <cstdint>
#include <span>

#include "compiler/registration.h"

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
