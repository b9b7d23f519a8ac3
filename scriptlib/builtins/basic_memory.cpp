#include "scriptlib/builtins/basic_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

#include "scriptlib/core/builtin_call.h"

namespace {

// The blocks GETMEM handed out and FREEMEM has not taken back.
struct LiveBlocks {
  std::mutex mutex;
  std::unordered_set<uint32_t> addresses;
};

LiveBlocks& Blocks() {
  static LiveBlocks* blocks = new LiveBlocks;  // outlives every unit's exit block
  return *blocks;
}

}  // namespace

// A pointer variable may sit at any address of a packed record: it is
// read and written bytewise.
void GetMemBuiltin(BuiltinCall& call) {
  void* variable = call.Var<void>(0);
  if (!variable) return;
  const auto store = [variable](void* p) {
    const auto v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    std::memcpy(variable, &v, sizeof v);
  };
  int32_t count = call.Int(1);
  if (count <= 0) {
    store(nullptr);
    return;
  }
  // Zero-filled. A block beyond the bound is never asked of the allocator;
  // it and exhausted memory give nil and the run time's error.
  void* block = count <= kMaxScriptBlock ? std::calloc(1, static_cast<size_t>(count)) : nullptr;
  if (block) {
    LiveBlocks& live = Blocks();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.addresses.insert(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block)));
  }
  store(block);
  if (!block) throw std::runtime_error("Out of memory");
}

bool FreeScriptBlock(uint32_t address) {
  {
    LiveBlocks& live = Blocks();
    std::lock_guard<std::mutex> lock(live.mutex);
    if (live.addresses.erase(address) == 0) return false;
  }
  std::free(reinterpret_cast<void*>(static_cast<uintptr_t>(address)));
  return true;
}

void FreeMemBuiltin(BuiltinCall& call) {
  const void* variable = call.Var<void>(0);
  if (!variable) return;
  uint32_t p = 0;
  std::memcpy(&p, variable, sizeof p);
  // Nil is no block: nothing to give back.
  if (p != 0 && !FreeScriptBlock(p)) throw std::runtime_error("Invalid pointer operation");
}

namespace {

// Overlapping areas copy as if through a buffer.
KOV_LEAF void MoveLeaf(const void* source, void* destination, int32_t count) {
  if (count <= 0 || !source || !destination) return;
  std::memmove(destination, source, static_cast<size_t>(count));
}

KOV_LEAF void FillCharLeaf(void* variable, int32_t count, uint32_t value) {
  if (count <= 0 || !variable) return;
  std::memset(variable, static_cast<uint8_t>(value), static_cast<size_t>(count));
}

const FigureBuiltinBody kBodies[] = {{"GETMEM", GetMemBuiltin}, {"FREEMEM", FreeMemBuiltin}};
const BuiltinLeaf kLeaves[] = {KOV_LEAF_ROW("MOVE", MoveLeaf, 0), KOV_LEAF_ROW("FILLCHAR", FillCharLeaf, 0)};

}  // namespace

std::span<const FigureBuiltinBody> MemoryBuiltinBodies() { return kBodies; }
std::span<const BuiltinLeaf> MemoryBuiltinLeaves() { return kLeaves; }
