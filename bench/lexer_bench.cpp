// Lexing speed over a generated 100,000-line script source.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "compiler/front/lexer.h"

namespace {

// Cycles through eight sample lines between a fixed header and the closing End., so 100,000 lines
// hold 12,500 copies of each.
std::string MakeSource(int lines) {
  static const char* const kLines[] = {
      "  Counter := Counter + 1; // next step\r\n",
      "  If (Station[I] > 12) And Not Busy Then Value := $1F Else Value := -3;\r\n",
      "  Texte := 'Station '#39'ok'#39' : ' + IntToStr(Cpt) + 'x''y';\r\n",
      "  For I := 1 To 126 Do Total := Total + Tools.Valeur * 1.5; { sum }\r\n",
      "  Move(TabloE[0], ApDiag[Index], 20);\r\n",
      "  { a longer comment { nested } that spans the rest of the line }\r\n",
      "Procedure SendStation(Station : Integer; Var Buf; Len : Word);\r\n",
      "  Case Mode Of 0..3 : Run := True; 4 : Run := False; End;\r\n",
  };
  std::string s = "Program Bench;\r\nVar Counter : Integer;\r\nBegin\r\n";
  for (int i = 0; i < lines; ++i) s += kLines[i % 8];
  s += "End.\r\n";
  return s;
}

class BenchSymbols : public LexerSymbols {
 public:
  BenchSymbols() {
    // The keys are in upper case, and each maps to its position in this list.
    const char* names[] = {"COUNTER", "STATION", "I", "BUSY", "VALUE", "TEXTE", "CPT",
                           "TOTAL", "TABLOE", "APDIAG", "INDEX", "MODE", "RUN", "LEN"};
    int i = 0;
    for (const char* n : names) vars_[n] = i++;
  }
  // No name is a declared type: every name returns -1.
  int DeclaredTypeToken(std::string_view) override { return -1; }
  bool LookupVariableToken(std::string_view name, LexVariable& out) override {
    // The name is copied into a member buffer that is reused across lookups, then upper-cased for
    // ASCII letters only, so "Counter" finds COUNTER.
    key_.assign(name);
    for (char& c : key_)
      if (c >= 'a' && c <= 'z') c = char(c - 32);
    auto it = vars_.find(key_);
    if (it == vars_.end()) return false;
    out.index = it->second;
    // Every known name reports type code 4, and unknown names return false.
    out.typeCode = 4;
    return true;
  }
  // The comparison is exact, so only the upper-case spelling TOOLS counts as a used unit.
  bool IsUsedUnit(std::string_view name) override { return name == "TOOLS"; }

 private:
  std::unordered_map<std::string, int> vars_;
  std::string key_;
};

void LexAll(benchmark::State& state, LexerSymbols* symbols) {
  const std::string src = MakeSource(100000);
  // Counts tokens across every iteration; the rate counter below divides that total by the elapsed
  // time.
  size_t tokens = 0;
  for (auto _ : state) {
    CompileErrorState errors;
    TParser p(src, errors, symbols);
    while (p.Token() != tkEndOfText) {
      ++tokens;
      p.NextToken();
    }
    // A lexer error skips the run and reports the error's text.
    if (errors.HasError()) state.SkipWithError(errors.Text().c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
  state.counters["tokens"] = benchmark::Counter(double(tokens), benchmark::Counter::kIsRate);
}

// Runs without a symbol table, for comparison with the run below, which supplies one.
void BM_Lex100kLines(benchmark::State& state) { LexAll(state, nullptr); }
BENCHMARK(BM_Lex100kLines)->Unit(benchmark::kMillisecond);

void BM_Lex100kLinesWithSymbols(benchmark::State& state) {
  BenchSymbols symbols;
  LexAll(state, &symbols);
}
BENCHMARK(BM_Lex100kLinesWithSymbols)->Unit(benchmark::kMillisecond);

}  // namespace
