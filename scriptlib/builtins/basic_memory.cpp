#include "scriptlib/builtins/basic_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "scriptlib/core/builtin_call.h"

void GetMemBuiltin(BuiltinCall& call) {
  int32_t* variable = call.Var<int32_t>(0);
  if (!variable) return;
  int32_t count = call.Int(1);
  if (count <= 0) {
    *variable = 0;
    return;
  }
  // Zero-filled. A block beyond the bound is never asked of the allocator;
  // it and exhausted memory give nil and the run time's error.
  void* block = count <= kMaxScriptBlock ? std::calloc(1, static_cast<size_t>(count)) : nullptr;
  if (!block) {
    *variable = 0;
    throw std::runtime_error("Out of memory");
  }
  *variable = static_cast<int32_t>(reinterpret_cast<uintptr_t>(block));
}

void FreeMemBuiltin(BuiltinCall& call) {
  int32_t* variable = call.Var<int32_t>(0);
  if (!variable || *variable == 0) return;
  std::free(reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(*variable))));
}

namespace {

// Overlapping areas copy as if through a buffer.
void Move(BuiltinCall& call) {
  int32_t count = call.Int(2);
  if (count <= 0 || !call.Var<void>(0) || !call.Var<void>(1)) return;
  std::memmove(call.Var<void>(1), call.Var<void>(0), static_cast<size_t>(count));
}

void FillChar(BuiltinCall& call) {
  int32_t count = call.Int(1);
  if (count <= 0 || !call.Var<void>(0)) return;
  std::memset(call.Var<void>(0), call.Byte(2), static_cast<size_t>(count));
}

const FigureBuiltinBody kBodies[] = {
    {"GETMEM", GetMemBuiltin}, {"FREEMEM", FreeMemBuiltin}, {"MOVE", Move}, {"FILLCHAR", FillChar}};

}  // namespace

std::span<const FigureBuiltinBody> MemoryBuiltinBodies() { return kBodies; }
