// Calls per second from compiled code: a built-in through the gate, a
// run-time helper, and the guarded entry from C++ into compiled code.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "scriptlib/core/call_gate.h"

namespace {

constexpr uint32_t kCallsPerEntry = 1000;

uint32_t Addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// mov edi,N; loop: <setup>; call [slot]; <after>; dec edi; jnz loop; ret
class Loop {
 public:
  Loop(const void* slot, std::vector<uint8_t> setup, std::vector<uint8_t> after = {}) {
    std::vector<uint8_t> b = {0x57, 0xBF};  // push edi; mov edi,imm32
    Put(b, kCallsPerEntry);
    size_t top = b.size();
    b.insert(b.end(), setup.begin(), setup.end());
    b.insert(b.end(), {0xFF, 0x15});
    Put(b, Addr(slot));
    b.insert(b.end(), after.begin(), after.end());
    b.push_back(0x4F);  // dec edi
    b.insert(b.end(), {0x0F, 0x85});
    Put(b, static_cast<uint32_t>(static_cast<int32_t>(top) - static_cast<int32_t>(b.size() + 4)));
    b.insert(b.end(), {0x5F, 0xC3});  // pop edi; ret
    mem_ = mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    std::memcpy(mem_, b.data(), b.size());
    RegisterCompiledCode(mem_, 4096);
  }
  ~Loop() {
    UnregisterCompiledCode(mem_);
    munmap(mem_, 4096);
  }
  void Run(benchmark::State& state) {
    for (auto _ : state) {
      if (!CallCompiled(mem_)) state.SkipWithError("aborted");
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerEntry);
  }

 private:
  static void Put(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void* mem_ = nullptr;
};

void Sum4(BuiltinCall& call) { call.ReturnInt(call.Int(0) + call.Int(1) + call.Int(2) + call.Int(3)); }
void Half(BuiltinCall& call) { call.ReturnReal(call.Real(0) / 2); }

BuiltinRoutine Row(uint8_t result, std::initializer_list<uint8_t> types, BuiltinBody body) {
  BuiltinRoutine r;
  r.name = "BENCH";
  r.kind = kKindFunction;
  r.resultType = result;
  for (uint8_t t : types) r.params[r.paramCount++].typeCode = t;
  r.body = body;
  return r;
}

void BM_BuiltinFourIntegersThroughGate(benchmark::State& state) {
  static const BuiltinRoutine row = Row(stInteger, {stInteger, stInteger, stInteger, stInteger}, Sum4);
  static RoutineEntry slot = MakeBuiltinGate(row);
  // mov eax,1; mov edx,2; mov ecx,3; push 4
  Loop loop(&slot, {0xB8, 1, 0, 0, 0, 0xBA, 2, 0, 0, 0, 0xB9, 3, 0, 0, 0, 0x6A, 4});
  loop.Run(state);
}
BENCHMARK(BM_BuiltinFourIntegersThroughGate);

void BM_BuiltinRealThroughGateWithLiveX87(benchmark::State& state) {
  static const BuiltinRoutine row = Row(stReal, {stReal}, Half);
  static RoutineEntry slot = MakeBuiltinGate(row);
  // fld1 (a live register); add esp,-12; fld1; fstp tbyte [esp]; ... fstp st(0); fstp st(0)
  Loop loop(&slot, {0xD9, 0xE8, 0x83, 0xC4, 0xF4, 0xD9, 0xE8, 0xDB, 0x3C, 0x24},
            {0xDD, 0xD8, 0xDD, 0xD8});
  loop.Run(state);
}
BENCHMARK(BM_BuiltinRealThroughGateWithLiveX87);

void BM_HelperMod(benchmark::State& state) {
  static RoutineEntry slot = RuntimeHelperEntry("MOD");
  Loop loop(&slot, {0xB8, 100, 0, 0, 0, 0xBE, 7, 0, 0, 0});  // mov eax,100; mov esi,7
  loop.Run(state);
}
BENCHMARK(BM_HelperMod);

void BM_HelperStringCopy(benchmark::State& state) {
  static RoutineEntry slot = RuntimeHelperEntry("PSTRCPY");
  static ScriptString src, dst;
  src.Set("a String of some thirty characters");
  std::vector<uint8_t> setup = {0xB8};
  for (int i = 0; i < 4; ++i) setup.push_back(static_cast<uint8_t>(Addr(&dst) >> (8 * i)));
  setup.push_back(0xBA);
  for (int i = 0; i < 4; ++i) setup.push_back(static_cast<uint8_t>(Addr(&src) >> (8 * i)));
  Loop loop(&slot, setup);
  loop.Run(state);
}
BENCHMARK(BM_HelperStringCopy);

// The guarded entry itself: C++ into compiled code that returns at once.
void BM_GuardedEntry(benchmark::State& state) {
  void* mem = mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  static_cast<uint8_t*>(mem)[0] = 0xC3;
  for (auto _ : state) benchmark::DoNotOptimize(CallCompiled(mem));
  state.SetItemsProcessed(state.iterations());
  munmap(mem, 4096);
}
BENCHMARK(BM_GuardedEntry);

}  // namespace
