// What a screen cycle costs per handler: selecting a figure by name on a
// busy form, the click rule, and writing a value into an edit.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/controls/forms.h"
#include "platform/events/messages.h"
#include "platform/controls/stdctrls.h"
#include "runtime/screens/component.h"
#include "runtime/api/figureapi.h"

namespace {

struct BusyForm {
  explicit BusyForm(int figures) {
    kov::SetUiThread();
    form = new TForm(Application);
    for (int i = 0; i < figures; ++i) {
      auto* e = new TEdit(form);
      e->SetParent(form);
      e->SetName("Edit" + std::to_string(i + 1));
      e->SetObjKind(fkEdit);
      names.push_back("EDIT" + std::to_string(i + 1));
    }
    CurrentForm = form;
  }
  ~BusyForm() {
    CurrentFigure = nullptr;
    CurrentForm = nullptr;
    delete form;
  }
  TForm* form;
  std::vector<std::string> names;
};

// Every figure of the form selected once, by its name in another case.
void BM_SelectByName(benchmark::State& state) {
  FakeClock clock;
  ScopedClock use(clock);
  BusyForm f(static_cast<int>(state.range(0)));
  for (auto _ : state)
    for (const std::string& n : f.names) benchmark::DoNotOptimize(FigSelect(n));
  state.SetItemsProcessed(state.iterations() * f.names.size());
}
BENCHMARK(BM_SelectByName)->Arg(50)->Arg(500);

void BM_ButtonClickRule(benchmark::State& state) {
  FakeClock clock;
  ScopedClock use(clock);
  BusyForm f(1);
  FigSelect("Edit1");
  CurrentFigure->SetObjKind(fkButton);
  for (auto _ : state) {
    CurrentFigure->LeftDownEdge = 1;
    CurrentFigure->LeftUpEdge = 1;
    benchmark::DoNotOptimize(figapi::Button());
  }
}
BENCHMARK(BM_ButtonClickRule);

// Alternating values, so that every call writes the text.
void BM_SetValueOnEdit(benchmark::State& state) {
  FakeClock clock;
  ScopedClock use(clock);
  BusyForm f(1);
  FigSelect("Edit1");
  long double v = 0;
  for (auto _ : state) {
    v = v == 2.5L ? 1234.125L : 2.5L;
    FigSetValue(v);
  }
}
BENCHMARK(BM_SetValueOnEdit);

}  // namespace
