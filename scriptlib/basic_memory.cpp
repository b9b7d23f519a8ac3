/*
 * GetMemBuiltin stores in the script's integer variable the address of a zero-filled block of the
 * given size, or 0 when the size is zero or negative. FreeMemBuiltin frees the block whose address
 * the variable holds and ignores 0.
 */
#include "scriptlib/basic_memory.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "scriptlib/builtin_call.h"

void GetMemBuiltin(BuiltinCall& call) {
  int32_t* variable = call.Var<int32_t>(0);
  if (!variable) return;
  int32_t count = call.Int(1);
  if (count <= 0) {
    *variable = 0;
    return;
  }
  // Zero-filled; exhausted memory is the run time's error, not a null block.
  void* block = std::calloc(1, static_cast<size_t>(count));
  if (!block) throw std::bad_alloc();
  *variable = static_cast<int32_t>(reinterpret_cast<uintptr_t>(block));
}

void FreeMemBuiltin(BuiltinCall& call) {
  int32_t* variable = call.Var<int32_t>(0);
  if (!variable || *variable == 0) return;
  std::free(reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(*variable))));
}
