// Lines per second of the x86 line assembler on a typical mix of block lines.
#include <benchmark/benchmark.h>

#include <string>

#include "compiler/asm/asm386.h"

namespace {

// Each iteration assembles every line below once, so the rate counts lines rather than iterations;
// the mix covers scaled-index and absolute memory operands, a hex immediate, x87 stack operands
// and the REP and LOCK prefixes.
const char* const kLines[] = {
    "MOV EAX, [EBP-00000008]",
    "ADD EAX, DWORD PTR [00402000+EBX*4]",
    "CMP ECX, 10.",
    "JNZ 0X0003F0",
    "PUSH EAX",
    "CALL DWORD PTR [00000010]",
    "FLD QWORD PTR [ESI+8]",
    "FSTP ST(1)",
    "REP MOVSD",
    "MOVZX EDX, BYTE PTR [EDI]",
    "SHL EAX, 2",
    "LOCK XADD [EBX], ECX",
};

void BM_AssembleLine(benchmark::State& state) {
  AssembledCommand command;
  std::string message;
  int64_t lines = 0;
  for (auto _ : state) {
    for (const char* line : kLines) {
      // DoNotOptimize keeps the call's result alive so that the compiler cannot drop the call.
      benchmark::DoNotOptimize(AssembleLine(line, 0x400, command, message));
      ++lines;
    }
  }
  // kIsRate divides the line count by the elapsed time, giving lines per second.
  state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AssembleLine);

void BM_AssembleLineWithSymbol(benchmark::State& state) {
  // The resolver answers every symbol with the same fixed operand text and reports success, so
  // this measures symbol substitution alone, with no symbol table behind it.
  AsmSymbolResolver resolver = [](std::string_view, std::string& text) {
    text = "[00402000]";
    return true;
  };
  AssembledCommand command;
  std::string message;
  int64_t lines = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(AssembleLine("MOV EAX, Counter[EBX*4]", 0x400, command, message, resolver));
    ++lines;
  }
  state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AssembleLineWithSymbol);

}  // namespace
