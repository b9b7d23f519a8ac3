// The configurator on the demo project, headless: its start-up up to the
// first paint of the main screen, and one cycle of the main screen with the
// demo table (every handler of the screen, the grid's included).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "apps/dpconf/configurator.h"
#include "apps/dpconf/tests/program_reset.h"
#include "bench/support/bench_dir.h"
#include "platform/draw/bitmap.h"
#include "platform/controls/ctrlpaint.h"
#include "platform/controls/forms.h"
#include "platform/events/messages.h"
#include "platform/system/registry.h"
#include "platform/system/resources.h"
#include "profibus/screens/demoproject.h"
#include "profibus/screens/screenunits.h"
#include "runtime/stores/globalvars.h"
#include "runtime/stores/linkarea.h"
#include "runtime/screens/runcycle.h"

namespace {

// A registry of its own naming the demo project, the simulated card, and
// shared areas no other process uses.
struct DemoMachine {
  DemoMachine() {
    dir = folder.path();
    setenv("KOV_CARD", "sim", 1);
    setenv("KOV_SHM_PREFIX", ("kovbench." + std::to_string(getpid()) + ".").c_str(), 1);
    SetRegistryFile(dir + "/registry");
    std::string error;
    ok = !dir.empty() && BuildDemoProject(dir + "/Demo", true, error);
    kov::SetUiThread();
    InstallResources(kov_resources_dpconf);
    EndLoopAtOnce();
  }
  // The loop's timer is not needed: the loop ends after its first pass.
  static void EndLoopAtOnce() {
    CycleSeams().StartTimer = [](UINT, void (*)()) -> UINT { return 1; };
    CycleSeams().StopTimer = [](UINT) { return true; };
    CycleSeams().WaitForMessage = [] { Application->Terminate(); };
  }
  ~DemoMachine() {
    UninstallAllResources();
    SetRegistryFile("");
  }
  // The forms and screens of one run gone, as for a new process.
  static void Forget() {
    ForgetProgramRun();
    EndLoopAtOnce();
  }
  BenchDir folder{"kov_dpconfbench"};
  std::string dir;
  bool ok = false;
};

void PaintMainScreen() {
  TBitmap picture(MainScreenForm->Width(), MainScreenForm->Height());
  kov::PaintControlTree(MainScreenForm, picture.Canvas());
  benchmark::DoNotOptimize(picture.Pixels().At(1, 1));
}

void BM_StartToFirstPaint(benchmark::State& state) {
  DemoMachine machine;
  if (!machine.ok) return state.SkipWithError("no demo project");
  using Clock = std::chrono::steady_clock;
  Clock::time_point started, painted;
  StartupPlan plan = ConfiguratorPlan({});
  plan.Trace = [&](std::string_view step) {
    if (step != "loop") return;
    PaintMainScreen();
    painted = Clock::now();
  };
  for (auto _ : state) {
    started = Clock::now();
    RunProgram(plan);
    state.SetIterationTime(std::chrono::duration<double>(painted - started).count());
    DemoMachine::Forget();
  }
}
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MainScreenCycle(benchmark::State& state) {
  DemoMachine machine;
  if (!machine.ok) return state.SkipWithError("no demo project");
  StartupPlan plan = ConfiguratorPlan({});
  RunStartup(plan);
  if (!MainScreenForm) return state.SkipWithError("no main screen");
  // Screens cycle while shown, as the loop's start shows the main one.
  MainScreenForm->Show();
  for (auto _ : state) RunScreensCycle();
  plan.EndLayers();
  ReleaseLinkArea();
  StopGlobalStore();
  DemoMachine::Forget();
}
BENCHMARK(BM_MainScreenCycle)->Unit(benchmark::kMicrosecond);

}  // namespace
