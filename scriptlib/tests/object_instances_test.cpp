// Data blocks of object instances: what the init block allocates, how the
// elements of an array of instances share one block, and that the exit
// block gives it back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "scriptlib/builtins/basic/memory.h"
#include "scriptlib/core/call_gate.h"
#include "scriptlib/core/registration.h"
#include "scriptlib/tests/support/compiled_script.h"

namespace {

// One logged GETMEM: the address written into the pointer variable and the size asked for.
struct Block {
  uint32_t address;
  int32_t size;
};
// Filled by the tracked bodies in call order and emptied by TrackMemory.
std::vector<Block> allocated;
std::vector<uint32_t> freed;

// The pointer variable may be unaligned.
uint32_t PointerIn(BuiltinCall& call) {
  uint32_t p = 0;
  // Script pointers are 4-byte values, read from the first argument's variable.
  std::memcpy(&p, call.Var<void>(0), sizeof p);
  return p;
}

void TrackedGetMem(BuiltinCall& call) {
  // The address is read after the real body has stored it in the variable.
  GetMemBuiltin(call);
  allocated.push_back({PointerIn(call), call.Int(1)});
}

void TrackedFreeMem(BuiltinCall& call) {
  // Logged before the real body runs.
  freed.push_back(PointerIn(call));
  FreeMemBuiltin(call);
}

// GETMEM and FREEMEM as registered, with bodies that also keep a log.
void TrackMemory(ScriptLoader& loader) {
  // Each copy keeps the registered routine's entry and swaps only its body; being static, the
  // copies are built once and outlive every loader they are given to.
  static const BuiltinRoutine getMem = [] {
    BuiltinRoutine r = *FindBuiltinRoutine("GETMEM");
    r.body = TrackedGetMem;
    return r;
  }();
  static const BuiltinRoutine freeMem = [] {
    BuiltinRoutine r = *FindBuiltinRoutine("FREEMEM");
    r.body = TrackedFreeMem;
    return r;
  }();
  // Added under the builtin names so the script's GETMEM and FREEMEM calls reach the logging
  // bodies.
  loader.AddSystemRoutine("GETMEM", MakeBuiltinGate(getMem));
  loader.AddSystemRoutine("FREEMEM", MakeBuiltinGate(freeMem));
  allocated.clear();
  freed.clear();
}

// Reads a 4-byte cell that may be unaligned.
uint32_t Cell(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

TEST(ObjectInstances, AnArrayOfInstancesSharesOneBlockThatTheExitBlockFrees) {
  CompiledScript script;
  std::string error;
  // ACC's block: TOTAL (4 bytes), then TAG (256).
  ASSERT_TRUE(script.Compile("VAR A2, A3, A4, S : INTEGER; I : INTEGER;\n"
                             "SOBJECT ACC(STEP : INTEGER) : INTEGER;\n"
                             "VAR TOTAL : INTEGER; TAG : STRING;\n"
                             "BEGIN TOTAL := TOTAL + STEP; TAG := TAG + 'x'; RESULT := TOTAL; EXIT; END;\n"
                             "VAR ONE : ACC; CS : ARRAY[2..4] OF ACC;\n"
                             "BEGIN\n"
                             "  FOR I := 2 TO 4 DO CS[I](I * 10);\n"
                             "  A2 := CS[2](1); A3 := CS[3](2); A4 := CS[4](3);\n"
                             "  S := ONE(5) + CS[I - 1](100);\n"
                             "END.",
                             error))
      << error;
  {
    ScriptLoader loader;
    TrackMemory(loader);
    ASSERT_TRUE(script.Run(loader, error)) << error;
    EXPECT_EQ(script.Int("A2"), 21);
    EXPECT_EQ(script.Int("A3"), 32);
    EXPECT_EQ(script.Int("A4"), 43);
    EXPECT_EQ(script.Int("S"), 5 + 143);

    // One block for the single instance, one for the whole array, held in
    // its first element; the others address their parts of it.
    ASSERT_EQ(allocated.size(), 2u);
    // 260 bytes per instance is TOTAL's 4 plus TAG's 256; the array's block holds three of those,
    // 780.
    EXPECT_EQ(allocated[0].size, 260);
    EXPECT_EQ(allocated[0].address, Cell(script.Address("ONE")));
    EXPECT_EQ(allocated[1].size, 3 * 260);
    for (const LoadedVariable& v : script.program->Variables)
      if (v.entry.name == "CS") {
        EXPECT_EQ(v.entry.typeCode, stArray);
        EXPECT_EQ(v.entry.elementType, stObject);
        EXPECT_EQ(v.entry.objectType, "ACC");
        // The array variable itself holds three 4-byte pointers, 12 bytes.
        EXPECT_EQ(v.entry.size, 12u);
      }
    const uint8_t* cs = script.Address("CS");
    uint32_t block = allocated[1].address;
    ASSERT_EQ(Cell(cs), block);
    EXPECT_EQ(Cell(cs + 4), block + 260);
    EXPECT_EQ(Cell(cs + 8), block + 520);
    // Each element's variables in its own part: TOTAL, then TAG.
    const uint8_t* parts = reinterpret_cast<const uint8_t*>(uintptr_t(block));
    EXPECT_EQ(Cell(parts), 21u);
    EXPECT_EQ(Cell(parts + 260), 32u);
    EXPECT_EQ(Cell(parts + 520), 143u);
    // The byte after TOTAL counts TAG's appended 'x's: CS[2] ran twice, CS[4] three times.
    EXPECT_EQ(parts[4], 2);
    EXPECT_EQ(parts[520 + 4], 3);

    // Nothing is freed while the program runs; unloading frees ONE's block, then the array's, each
    // once.
    EXPECT_TRUE(freed.empty());
    loader.UnloadAllUnits();
    EXPECT_EQ(freed, (std::vector<uint32_t>{allocated[0].address, block}));
  }
}

TEST(ObjectInstances, AUsedUnitsArrayIsAllocatedByThatUnitAlone) {
  CompiledScript script;
  std::string error;
  ASSERT_TRUE(script.Compile("UNIT U; INTERFACE\n"
                             "SOBJECT CNT(N : INTEGER) : INTEGER;\n"
                             "VAR CS : ARRAY[0..1] OF CNT;\n"
                             "IMPLEMENTATION\n"
                             "SOBJECT CNT(N : INTEGER) : INTEGER; VAR K : INTEGER;\n"
                             "BEGIN K := K + N; RESULT := K; EXIT; END;\n"
                             "END.",
                             error, "U"))
      << error;
  // Only the unit allocates: CS[0] and CS[1] each hold one 4-byte K, making one 8-byte block, and
  // the program's plain and qualified references both reach it.
  ASSERT_TRUE(script.Compile("PROGRAM P; USES U; VAR A, B, I : INTEGER;\n"
                             "BEGIN I := 1; CS[0](4); A := CS[0](1); B := U.CS[I](7) * 2; END.",
                             error))
      << error;
  ScriptLoader loader;
  TrackMemory(loader);
  ASSERT_TRUE(script.Run(loader, error)) << error;
  // CS[0] adds 4 and then 1, giving 5; CS[1] keeps its own K and returns 7, doubled to 14.
  EXPECT_EQ(script.Int("A"), 5);
  EXPECT_EQ(script.Int("B"), 14);
  ASSERT_EQ(allocated.size(), 1u);
  EXPECT_EQ(allocated[0].size, 8);
  loader.UnloadAllUnits();
  EXPECT_EQ(freed, (std::vector<uint32_t>{allocated[0].address}));
}

}  // namespace
