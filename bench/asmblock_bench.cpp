// Lines per second of whole inline assembler blocks: three passes, label
// substitution and symbol binding on a block of loops over script variables.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "compiler/codegen/asmblock.h"
#include "compiler/codegen/codebuffer.h"
#include "compiler/front/symbols.h"

namespace {

void BM_AssembleAsmBlock(benchmark::State& state) {
  CompileErrorState errors;
  SymbolTables symbols(errors);
  // Fifty variables V0 to V49: every fifth one is local, with a negative frame address (V0 at -4,
  // V5 at -24), and the rest are global at 4*i (V3 at 12).
  for (int i = 0; i < 50; ++i) {
    TVar v;
    v.name = "V" + std::to_string(i);
    v.hash = NameHash(v.name);
    v.typeCode = stInteger;
    v.address = 4 * i;
    v.local = i % 5 == 0;
    if (v.local) v.address = -4 * i - 4;
    symbols.Vars().push_back(v);
  }
  std::vector<AsmBlockLine> lines;
  const int loops = static_cast<int>(state.range(0));
  // Each loop gives ten lines. Its labels carry the loop number, so no label repeats. The variable
  // wraps at fifty (loop 53 uses V3). All ten lines of a loop share the loop number as their
  // second field.
  for (int i = 0; i < loops; ++i) {
    std::string n = std::to_string(i);
    std::string v = "V" + std::to_string(i % 50);
    for (const std::string& text : std::initializer_list<std::string>
         {"LOOP" + n + ":", "MOV EAX, " + v, "ADD EAX, " + v + "[EBX*4]", "DEC ECX",
          "JNZ LOOP" + n + " ; again", "CMP EAX, 10.", "JZ DONE" + n, "MOV " + v + ", EAX",
          "DONE" + n + ":", "; comment only"})
      lines.push_back({text, i});
  }
  CodeBuffer code(&errors);
  int64_t count = 0;
  for (auto _ : state) {
    // The buffer and the index start afresh each iteration, so every pass assembles the same block
    // into an empty buffer.
    code.Reset();
    int32_t index = 0;
    std::string error = AssembleAsmBlock(lines, symbols, code, index);
    if (!error.empty()) state.SkipWithError(error.c_str());
    count += static_cast<int64_t>(lines.size());
  }
  state.counters["lines/s"] = benchmark::Counter(double(count), benchmark::Counter::kIsRate);
}
// Four and forty loops, that is 40 and 400 lines.
BENCHMARK(BM_AssembleAsmBlock)->Arg(4)->Arg(40);

}  // namespace
