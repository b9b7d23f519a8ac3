// The fixture of the tests that run screens on a real display: screen
// files written by the screen writer and loaded from disk, compiled units
// as the screens' cycles, the run time's own loop and tick, and a person
// acting from a thread of their own. Run under xvfb-run, with and without a
// window manager (KOV_TEST_WM); skipped without a display.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "objects/registration.h"
#include "objects/shifttrend/tcshtrend.h"
#include "platform/controls/forms.h"
#include "platform/display/x11backend.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/tests/x11/person.h"
#include "platform/tests/x11/x11_probe.h"
#include "runtime/api/figureapi.h"
#include "runtime/figures/figures.h"
#include "runtime/loader/screenevents.h"
#include "runtime/loader/screenloader.h"
#include "runtime/screens/runcycle.h"
#include "runtime/screens/screenlist.h"
#include "runtime/stores/sysvars.h"
#include "runtime/tests/support/test_global_store.h"
#include "scriptlib/tests/support/compiled_script.h"
#include "tools/screenwriter/screenwriter.h"

namespace screenx11 {

inline long Rgb(TColor c) {
  const TColor v = ColorToRGB(c);
  return long(v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
}

// An int32 of the program, as another thread sees it while the program runs.
inline int32_t Read(const int32_t* p) { return __atomic_load_n(p, __ATOMIC_RELAXED); }

// A compiled program whose main block serves as a screen's cycle: it runs
// once when loaded, with the screen's form current, then at every call.
class CycleUnit {
 public:
  void Load(const std::string& name, const std::string& vars, const std::string& body, TCustomForm* form) {
    CurrentForm = form;
    std::string error;
    ASSERT_TRUE(script_.Compile("PROGRAM " + name + ";\n" + vars + "\nBEGIN\n" + body + "\nEND.\n", error, name))
        << error;
    ASSERT_TRUE(script_.Run(loader_, error, name)) << error;
  }
  void operator()() {
    std::string error;
    if (!loader_.CallEntry(script_.program->MainEntry, &error)) ADD_FAILURE() << error;
  }
  int32_t* Int(const std::string& name) { return reinterpret_cast<int32_t*>(script_.Address(name)); }
  std::string Str(const std::string& name) const { return script_.Str(name); }

 private:
  CompiledScript script_;
  ScriptLoader loader_;
};

class ScreenCyclesX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ready_ = kov::InstallDisplayBackend() && x11probe::Open() && x11probe::StartWindowManagerIfAsked();
  }
  static void TearDownTestSuite() {
    x11probe::StopWindowManager();
    x11probe::Close();
  }

  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "no display";
    saved_ = Application;
    app_ = new TScreenApplication(nullptr);
    Application = app_;
    ResetRunCycle();
    ClearScreenList();
    ClearAnimatedFigures();
    ResetSystemVariables();
    RegisterFigureFactories();
    RegisterScreenObjects();
    ASSERT_NO_FATAL_FAILURE(StartTestGlobalStore(store_, {{"LEVEL", stInteger, 4u}, {"RUNNING", stBoolean, 1u}}));
    ShiftTrendCurveFolder = curves_.path() + "/";
  }
  void TearDown() override {
    if (!ready_) return;
    ClearScreenList();
    ClearAnimatedFigures();
    ResetRunCycle();
    CurrentForm = nullptr;
    CurrentFigure = nullptr;
    ModalCycleProc = nullptr;
    MainScreenForm = nullptr;
    Application = saved_;
    delete app_;  // with its forms
    Application->ProcessMessages();
    ShiftTrendCurveFolder.clear();
    StopGlobalStore();
    ClearFigureFactories();
    ClearObjectClasses();
  }

  // Writes the screen file, loads it and registers its screen with cycle.
  TCustomForm* Screen(const std::string& name, const ScreenBuilder& b, CycleProc cycle = {}) {
    const std::string file = screens_ / (name + ".syn");
    const std::vector<uint8_t> bytes = b.Build();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    TCustomForm* form = nullptr;
    EXPECT_TRUE(LoadScreenFile(name, file, form)) << name;
    if (form) RegisterScreen(name, figures_.emplace_back(), std::move(cycle), form);
    return form;
  }

  // The main screen: white, 640 x 420 at (30, 30).
  static ScreenBuilder MainScreen() {
    ScreenBuilder b(7, "Mesures");
    b.Bounds(30, 30, 670, 450);
    b.Color(0xFFFFFF);
    return b;
  }

  // Passes of the run time's loop until done() or about seconds have passed.
  bool RunUntil(const std::function<bool()>& done, int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      app_->RunOnePass();
      if (done()) return true;
    }
    return false;
  }
  // Shown and mapped, with colour rgb at (x, y) of its window.
  bool Shows(TCustomForm* f, int x, int y, long rgb) {
    f->Show();
    return RunUntil([&] { return x11probe::Pixel(X(f), x, y) == rgb; });
  }
  static unsigned long X(TCustomForm* f) { return kov::DisplayBackend()->NativeWindow(f->Handle()); }

  // The curve files written so far.
  std::vector<std::string> CurveFiles() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(curves_.path())) out.push_back(e.path().filename());
    return out;
  }

  // Where a point of a form is on the screen.
  static TPoint At(TCustomForm* f, int x, int y) { return f->ClientToScreen(TPoint{x, y}); }
  // Cycles the person waits for, counted by the run time's ticks.
  static bool Ticks(Person& p, uint64_t n) {
    const uint64_t t0 = kov::WakeUpsDelivered();
    return p.Sees("the program's ticks", [&] { return kov::WakeUpsDelivered() - t0 >= n; });
  }

  // A pass of the screens that lasts while the person acts: what they do
  // meanwhile waits in the program's queue and reaches the next cycle whole,
  // however the display and the machine pace it. Put into a screen's cycle.
  void MaybeLongPass() {
    if (!longPassAsked_.exchange(false)) return;
    inLongPass_ = true;
    while (!longPassOver_) std::this_thread::yield();
    longPassOver_ = false;
    inLongPass_ = false;
  }
  // From the person's thread: act while a pass lasts.
  void DuringALongPass(Person& p, const std::function<void()>& act) {
    longPassAsked_ = true;
    if (p.Sees("a long pass of the screens", [&] { return inLongPass_.load(); })) act();
    longPassOver_ = true;
  }

  static inline bool ready_ = false;
  std::atomic<bool> longPassAsked_ = false, inLongPass_ = false, longPassOver_ = false;
  TApplication* saved_ = nullptr;
  TScreenApplication* app_ = nullptr;
  TempDir store_, screens_, curves_;
  std::vector<std::unique_ptr<FigureList>> figures_;
};

// The process's current folder for a while.
class InFolder {
 public:
  explicit InFolder(const std::string& to) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(to);
  }
  ~InFolder() { std::filesystem::current_path(old_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::string old_;
};

}  // namespace screenx11
