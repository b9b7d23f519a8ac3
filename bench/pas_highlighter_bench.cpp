// Highlighting speed over a generated 100,000-line script source, line by line
// with the end state carried into the next line, as the editor does.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "objects/scriptedit/pashighlighter.h"

namespace {

// Repeats the ten sample lines in turn; two of them open a comment that is closed on the next
// line, so the highlighting of those lines depends on the range carried over.
std::vector<std::string> MakeLines(int count) {
  static const char* const kLines[] = {
      "  Counter := Counter + 1; // next step",
      "  If (Station[I] > 12) And Not Busy Then Value := $1F Else Value := -3;",
      "  Texte := 'Station '#39'ok'#39' : ' + IntToStr(Cpt) + 'x''y';",
      "  For I := 1 To 126 Do Total := Total + Tools.Valeur * 1.5e-3; { sum",
      "    over the stations }",
      "Procedure SendStation(Station : Integer; Var Buf; Len : Word);",
      "  Case Mode Of 0..3 : Run := True; 4 : Run := False; End;",
      "  asm mov eax, [ebp+8] (* load",
      "    the address *) add eax, $10 end;",
      "  StartDPM; {$I defs.inc} EndDpm;",
  };
  std::vector<std::string> lines;
  lines.reserve(size_t(count));
  for (int i = 0; i < count; ++i) lines.emplace_back(kLines[i % 10]);
  return lines;
}

void BM_Highlight100kLines(benchmark::State& state) {
  const std::vector<std::string> lines = MakeLines(100000);
  TSynPasSyn h(nullptr);
  size_t tokens = 0;
  for (auto _ : state) {
    // Resetting at the start of every pass makes each pass begin in the same state, whatever range
    // the previous pass ended with.
    h.ResetRange();
    TSynCustomHighlighter::TRange range = h.GetRange();
    for (const std::string& line : lines) {
      // Each line starts from the range the previous line ended in, and every token up to the end
      // of the line is counted.
      for (h.SetLine(line, range); !h.GetEol(); h.Next()) {
        benchmark::DoNotOptimize(h.GetTokenAttribute());
        ++tokens;
      }
      range = h.GetRange();
    }
  }
  // Both counters are rates: lines over all iterations, and tokens summed over all iterations,
  // each divided by the run time.
  state.counters["lines"] =
      benchmark::Counter(double(state.iterations()) * double(lines.size()), benchmark::Counter::kIsRate);
  state.counters["tokens"] = benchmark::Counter(double(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Highlight100kLines)->Unit(benchmark::kMillisecond);

}  // namespace
