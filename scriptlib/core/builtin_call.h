// What a built-in routine's C++ body sees: its arguments decoded from the
// compiled call (by the gate that the routine's registration row drives) and
// a place for its result. Bodies are plain C++ and never see registers.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/stores/sysvars.h"

inline constexpr int kMaxBuiltinParams = 16;

struct BuiltinRoutine;

struct BuiltinArg {
  // By value: the 32-bit slot (ordinal, Boolean in the low byte, Single bit
  // pattern, or a value String's address). By reference: the variable's address.
  uint32_t value = 0;
  // VAR String: 255; VAR IntBool: the bit number; open list: the highest index.
  uint32_t extra = 0;
  // A value Real or Double.
  long double real = 0;
};

class BuiltinCall {
 public:
  const BuiltinRoutine* row = nullptr;
  BuiltinArg args[kMaxBuiltinParams];

  // Arguments, by parameter index from 0.
  int32_t Int(int i) const { return static_cast<int32_t>(args[i].value); }
  // The rest of a Boolean, Byte or Word slot is garbage.
  bool Bool(int i) const { return (args[i].value & 0xFF) != 0; }
  uint8_t Byte(int i) const { return static_cast<uint8_t>(args[i].value); }
  uint16_t Word(int i) const { return static_cast<uint16_t>(args[i].value); }
  float Single(int i) const {
    float f;
    std::memcpy(&f, &args[i].value, 4);
    return f;
  }
  long double Real(int i) const { return args[i].real; }
  std::string_view Str(int i) const {
    return reinterpret_cast<const ScriptString*>(args[i].value)->View();
  }
  template <class T>
  T* Var(int i) const {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(args[i].value));
  }
  ScriptString* VarStr(int i) const { return Var<ScriptString>(i); }
  uint32_t Extra(int i) const { return args[i].extra; }

  // Results: an ordinal (Boolean, Byte, Word, Integer) travels in EAX, a
  // Real, Single or Double on the x87 stack, a String in the caller's buffer.
  uint32_t ordinal = 0;
  long double real = 0;
  ScriptString* stringResult = nullptr;

  void ReturnInt(int32_t v) { ordinal = static_cast<uint32_t>(v); }
  void ReturnBool(bool v) { ordinal = v ? 1 : 0; }
  void ReturnReal(long double v) { real = v; }
  void ReturnString(std::string_view s) {
    if (stringResult) stringResult->Set(s);
  }
};

using BuiltinBody = void (*)(BuiltinCall&);

// A body bound to its registered name; each family of built-ins lists its own.
struct FigureBuiltinBody {
  std::string_view name;
  BuiltinBody body;
};

// A leaf: a built-in whose C++ function compiled code calls without the
// gate, through a thunk that only clears DF. It takes the compiled call as
// it stands: slots 1 to 3 in EAX, EDX and ECX, later ones on the stack,
// removed by the callee (regparm(3) and stdcall), an ordinal result in EAX,
// a String result through the buffer's address in the slot after the
// parameters; the stack may be aligned to 4 only. A leaf touches no x87
// register, calls no compiled code, allocates nothing and throws nothing,
// so it needs nothing the gate saves or catches; a fault in it is the
// compiled call's, as in any body. Its row must plan the slots it takes:
// the loader checks the bytes it removes.
#define KOV_LEAF __attribute__((regparm(3), stdcall, force_align_arg_pointer))

struct BuiltinLeaf {
  std::string_view name;
  const void* code;
  uint32_t popBytes;  // the pushed slots it removes
};

#define KOV_LEAF_ROW(name, function, popBytes) \
  BuiltinLeaf { name, reinterpret_cast<const void*>(&function), popBytes }
