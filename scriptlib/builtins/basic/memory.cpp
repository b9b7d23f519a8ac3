#include "scriptlib/builtins/basic/memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "scriptlib/core/builtin_call.h"
#include "scriptlib/core/call_gate.h"

namespace {

// The blocks GETMEM handed out and FREEMEM has not taken back, by address,
// with their sizes.
struct LiveBlocks {
  std::mutex mutex;
  std::map<uint32_t, uint32_t> sizes;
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
    live.sizes.emplace(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block)), static_cast<uint32_t>(count));
  }
  store(block);
  if (!block) throw std::runtime_error("Out of memory");
}

bool FreeScriptBlock(uint32_t address) {
  {
    LiveBlocks& live = Blocks();
    std::lock_guard<std::mutex> lock(live.mutex);
    if (live.sizes.erase(address) == 0) return false;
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

// The end of the live block that holds address, or 0.
uint64_t BlockEnd(uintptr_t address) {
  LiveBlocks& live = Blocks();
  std::lock_guard<std::mutex> lock(live.mutex);
  auto it = live.sizes.upper_bound(static_cast<uint32_t>(address));
  if (it == live.sizes.begin()) return 0;
  --it;
  const uint64_t end = uint64_t{it->first} + it->second;
  return address < end ? end : 0;
}

// A count of bytes written for a script stays in memory the script owns: a
// unit's data, its call's frames, a system variable or one GETMEM block.
// Anything else (a count past its variable and the memory around it, a
// made-up address) would reach the host's own memory, where no fault stops
// it: the call ends with the error a fault would have given, and nothing is
// written. The leaf's own frame, below the compiled caller's, counts as
// the caller's: no variable lies there.
bool MayWrite(void* destination, int32_t count, const void* returnAddress) {
  uintptr_t outside = 0;
  if (ScriptOwnsMemory(destination, static_cast<uint32_t>(count), __builtin_frame_address(0), &outside))
    return true;
  const auto at = reinterpret_cast<uintptr_t>(destination);
  const uint64_t block = BlockEnd(at);
  if (block && at + static_cast<uint64_t>(count) <= block) return true;
  if (block) outside = static_cast<uintptr_t>(block);
  char text[96];
  std::snprintf(text, sizeof text, "Access violation at address %08X, accessing address %08X",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(returnAddress)), static_cast<unsigned>(outside));
  FailCompiledCall(text);
  return false;
}

// Overlapping areas copy as if through a buffer. A source that runs into
// memory nobody has faults, and the guard reports it; nil is such memory,
// as any other address outside the script's.
KOV_LEAF void MoveLeaf(const void* source, void* destination, int32_t count) {
  if (count <= 0) return;
  if (!MayWrite(destination, count, __builtin_return_address(0))) return;
  std::memmove(destination, source, static_cast<size_t>(count));
}

KOV_LEAF void FillCharLeaf(void* variable, int32_t count, uint32_t value) {
  if (count <= 0) return;
  if (!MayWrite(variable, count, __builtin_return_address(0))) return;
  std::memset(variable, static_cast<uint8_t>(value), static_cast<size_t>(count));
}

const FigureBuiltinBody kBodies[] = {{"GETMEM", GetMemBuiltin}, {"FREEMEM", FreeMemBuiltin}};
const BuiltinLeaf kLeaves[] = {KOV_LEAF_ROW("MOVE", MoveLeaf, 0), KOV_LEAF_ROW("FILLCHAR", FillCharLeaf, 0)};

}  // namespace

std::span<const FigureBuiltinBody> MemoryBuiltinBodies() { return kBodies; }
std::span<const BuiltinLeaf> MemoryBuiltinLeaves() { return kLeaves; }
