// The callback types through which the one registration table of built-in
// routines, run-time helpers and system variables feeds its two consumers:
// the compiler (names and signatures) and the loader (names and addresses).
// The table lives in the script library; each consumer supplies callbacks.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "runtime/stores/sysvars.h"

inline constexpr uint8_t kKindFunction = 11;
inline constexpr uint8_t kKindProcedure = 12;

// The code that compiled calls reach through a routine's slot.
using RoutineEntry = const void*;

// A run-time helper; paramCount is always 0.
using RegisterHelper = std::function<void(std::string_view name, uint8_t kind, RoutineEntry address,
                                          uint8_t resultType, int32_t paramCount)>;

// A built-in routine. The three arrays hold paramCount elements in parameter
// order (byValue: 1 by value, 0 by reference); flag is always 1 here.
using RegisterRoutine = std::function<void(
    std::string_view name, uint8_t kind, RoutineEntry address, uint8_t resultType,
    int32_t paramCount, const uint8_t* byValue, const uint8_t* typeCodes,
    const std::string_view* paramNames, int32_t flag)>;

// A system variable and the address of its storage.
using RegisterVariable =
    std::function<void(std::string_view name, uint8_t typeCode, void* address)>;
