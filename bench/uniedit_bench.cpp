// The wide-text editor's model: inserting a long multi-line text, and the
// column conversions of a full line with tabs (measured once, and measured
// anew each time when two lines alternate), and Replace All over a
// 10,000-line text (two matches a line, each its own undo entry) against a
// search that only finds them.
#include <benchmark/benchmark.h>

#include <memory>

#include "objects/uniedit/uniedit.h"
#include "platform/controls/forms.h"

namespace {

struct Editor {
  Editor() {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 640, 480);
    ed = new TUniEdit(form.get());
    ed->SetParent(form.get());
    ed->SetBounds(0, 0, 400, 300);
  }
  std::unique_ptr<TForm> form;
  TUniEdit* ed;
};

std::u16string TabbedLine() {
  std::u16string line;
  while (line.size() < 128) line += u"ab\tcdefg\t";
  line.resize(128);
  return line;
}

void BM_InsertTenThousandLines(benchmark::State& state) {
  Editor e;
  std::u16string text;
  for (int i = 0; i < 10000; ++i)
    text += u"line " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"\t= 42;\r\n";
  for (auto _ : state) {
    e.ed->SetText(u"");
    e.ed->InsertText(text);
    benchmark::DoNotOptimize(e.ed->Lines().Count());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_InsertTenThousandLines)->Unit(benchmark::kMillisecond);

void BM_ColumnConversions(benchmark::State& state) {
  Editor e;
  const bool alternate = state.range(0) != 0;
  e.ed->SetText(TabbedLine() + u"\r\n" + TabbedLine());
  int32_t sum = 0;
  int line = 0;
  for (auto _ : state) {
    for (int32_t x = 0; x < 300; x += 7) {
      sum += e.ed->ColumnToCharIndex(x, line);
      sum += e.ed->CharIndexToColumn(x / 2, line);
      if (alternate) line ^= 1;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 43 * 2);
}
BENCHMARK(BM_ColumnConversions)->Arg(0)->Arg(1);

std::u16string ReplaceText() {
  std::u16string text;
  for (int i = 0; i < 10000; ++i) text += u"value := value + count; { count }\r\n";
  return text;
}

void BM_ReplaceAllTenThousandLines(benchmark::State& state) {
  Editor e;
  e.ed->UndoList().MaxUndo = 100000;
  const std::u16string text = ReplaceText();
  const bool replace = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    e.ed->SetText(text);
    e.ed->SetCaretXY(TPoint{});
    state.ResumeTiming();
    const uint32_t options = replace ? soReplaceAll : soReplaceAll | soPrompt;
    if (!replace) e.ed->OnReplaceText = [](TObject*, const std::u16string&, TReplaceAction& a, TPoint, TPoint,
                                           std::u16string&) { a = raSkip; };
    benchmark::DoNotOptimize(e.ed->SearchReplace(u"count", u"total", options));
  }
  state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_ReplaceAllTenThousandLines)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
