#include <benchmark/benchmark.h>

#include "platform/system/resources.h"
#include "runtime/screens/component.h"
#include "runtime/screens/runcycle.h"
#include "runtime/loader/screenevents.h"
#include "runtime/screens/screenlist.h"
#include "runtime/loader/screenloader.h"
#include "runtime/stores/sysvars.h"
#include "tools/screenwriter/screenwriter.h"

namespace {

class TTickObj : public Component {
 public:
  void Cycle() override { ++Ticks; }
  int Ticks = 0;
};
const ComponentClass kTickObj{"TTickObj", &NewComponent<TTickObj>};

int g_calls = 0;
void Handler() { ++g_calls; }

// 200 figures in a configurator screen's mix; every tenth carries an object.
std::vector<uint8_t> MakeScreen() {
  ScreenBuilder b(7, "Bench");
  b.Bounds(0, 0, 1024, 768);
  const uint8_t kinds[] = {fkText, fkButton, fkEdit, fkRectangle, fkValue, fkListBox, fkCombo, fkWindow, fkLine, fkFrame};
  for (int i = 0; i < 200; ++i) {
    const uint8_t kind = kinds[i % 10];
    FigureRecord& r = b.Figure(kind, "F" + std::to_string(i), i, i, i + 80, i + 20);
    if (i % 10 == 3) SetField(r.Attr.RunClassName, "TTICKOBJ", "class");
  }
  return b.Build();
}

// One pass of the screen cycle over one visible screen of 200 figures with
// 100 bound handlers of the usual kinds (every pass, input, clocks, start).
void BM_ScreenCycle(benchmark::State& state) {
  RegisterObjectClass("TTickObj", "BENCH", fkRectangle, &kTickObj);
  static std::vector<uint8_t> bytes = MakeScreen();
  static const KovResource table[] = {
      {RT_RCDATA, "BENCHSCR", bytes.data(), static_cast<uint32_t>(bytes.size())},
      {0, nullptr, nullptr, 0},
  };
  InstallResources(table);
  CycleSeams().WaitForMessage = [] {};
  TCustomForm* form = nullptr;
  if (!LoadScreen("BENCHSCR", 0, form)) {
    state.SkipWithError("the screen did not load");
    return;
  }
  std::unique_ptr<FigureList> figures;
  std::unique_ptr<HandlerList> handlers;
  ScreenEntry& entry = RegisterScreen("BENCHSCR", figures, [&] { RunScreenFigures(form, *figures, handlers.get()); }, form);
  const int kinds[] = {3, 4, 5, 6, 1};
  for (int i = 0; i < 200; i += 2)
    BindScreenEvent(*figures, handlers, form, "F" + std::to_string(i), Handler, kinds[(i / 2) % 5]);
  form->Show();
  RunScreensCycle();

  // The benchmark calls this function again for each run; count this run's passes only.
  g_calls = 0;
  for (auto _ : state) {
    PendingLeftDown = 1;  // input every pass: the kind-4 handlers run too
    RunScreensCycle();
  }
  state.counters["handlers/pass"] = benchmark::Counter(double(g_calls) / double(state.iterations()));
  state.counters["screen_us"] = entry.LastCycleMicros;
  ClearScreenList();
  ClearAnimatedFigures();
  delete form;
  UninstallAllResources();
  ClearObjectClasses();
}
BENCHMARK(BM_ScreenCycle)->Unit(benchmark::kMicrosecond);

}  // namespace
