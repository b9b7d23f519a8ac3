#include "runtime/screens/runcycle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/controls/stdctrls.h"
#include "platform/system/formatsettings.h"
#include "runtime/api/figureapi.h"
#include "support/cycle_fixture.h"

namespace {

class TRunObj : public Component {
 public:
  explicit TRunObj(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  void Cycle() override { log_->push_back(name_); }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

class TFig : public TGraphicControl {
 public:
  explicit TFig(TComponent* owner) : TGraphicControl(owner) {}
};

int g_hookCalls = 0;
void CountHook() { ++g_hookCalls; }

class RunCycleTest : public CycleFixture {
 protected:
  void SetUp() override {
    CycleFixture::SetUp();
    g_hookCalls = 0;
  }

  TScreenForm* MakeForm() {
    TScreenForm* f = nullptr;
    app.CreateForm(f);
    return f;
  }

  // Registers a screen whose cycle procedure runs body.
  ScreenEntry& AddScreen(const char* name, TCustomForm* form, std::function<void()> body) {
    std::unique_ptr<FigureList>& figs = figureLists_.emplace_back();
    return RegisterScreen(name, figs, std::move(body), form);
  }

  void PostNulls(int n) {
    for (int i = 0; i < n; ++i) PostThreadMessage(WM_NULL, 0, 0);
  }

  std::vector<std::unique_ptr<FigureList>> figureLists_;
};

TEST_F(RunCycleTest, Tick100msKeepsTheRemainderOrStartsAfresh) {
  struct Step {
    int advanceMs;
    uint32_t expected;
  };
  // 150 ms: ticks and keeps 50; 60 more: 110, ticks and keeps 10; 250 ms:
  // more than a period remains, so nothing is kept; 100 exactly does not tick.
  const Step steps[] = {{150, 1}, {60, 1}, {50, 0}, {250, 1}, {100, 0}, {1, 1}};
  EXPECT_EQ(Tick100ms(), 0u);
  for (const Step& s : steps) {
    clock.AdvanceMillis(s.advanceMs);
    EXPECT_EQ(Tick100ms(), s.expected) << "after " << s.advanceMs << " ms";
  }
}

TEST_F(RunCycleTest, Tick500msTicksOnTheFirstCallThenEvery500ms) {
  EXPECT_EQ(Tick500ms(), 1u);
  clock.AdvanceMillis(499);
  EXPECT_EQ(Tick500ms(), 0u);
  clock.AdvanceMillis(1);
  EXPECT_EQ(Tick500ms(), 1u);
  EXPECT_EQ(Tick500ms(), 0u);
}

TEST_F(RunCycleTest, DateSnapshotFollowsTheLocalTime) {
  clock.SetNanos(0);
  clock.SetWallOrigin(EncodeDateTime(2026, 12, 14, 12, 0, 0, 300));
  const FormatSettings saved = CurrentFormatSettings();
  SetFormatSettings(ClassicFormatSettings());
  SnapshotDateTime();
  EXPECT_EQ(SystemVars.CYEAR, 2026);
  EXPECT_EQ(SystemVars.CMONTH, 12);
  EXPECT_EQ(SystemVars.CDAY, 14);
  EXPECT_EQ(SystemVars.CHOUR, 12);
  EXPECT_EQ(SystemVars.CHSEC, 44);  // 300 modulo 256
  EXPECT_EQ(SystemVars.SCDATE.Str(), "14/12/2026");
  EXPECT_EQ(SystemVars.SCTIME.Str(), "12:00:00");
  EXPECT_NEAR(static_cast<double>(SystemVars.CTIME.Get()), 0.5 + 0.3 / 86400, 1e-9);
  // The texts follow the program's regional settings.
  FormatSettings german = ClassicFormatSettings();
  german.DateSeparator = '.';
  german.LongTimeFormat = "h:nn ampm";
  german.TimePMString = "nachm.";
  SetFormatSettings(german);
  SnapshotDateTime();
  EXPECT_EQ(SystemVars.SCDATE.Str(), "14.12.2026");
  EXPECT_EQ(SystemVars.SCTIME.Str(), "12:00 nachm.");
  SetFormatSettings(saved);
}

TEST_F(RunCycleTest, CycleWithoutScreensStillRunsHooksLatchesClocksAndEnding) {
  AddCycleHook(CountHook);
  PendingRightUp = 1;
  PendingKey = 0xFFFF;
  PendingChar = 'a';
  RequestTerminate();
  RunScreensCycle();
  EXPECT_EQ(g_hookCalls, 1);
  EXPECT_EQ(SystemVars.RBUTTONUP, 1);
  EXPECT_EQ(SystemVars.LBUTTONDOWN, 0);
  EXPECT_EQ(LatchedKey, 0xFFFF);
  EXPECT_EQ(LatchedChar, 'a');
  EXPECT_EQ(SystemVars.EVENTAPP, 1);
  EXPECT_EQ(PendingRightUp, 0);
  EXPECT_EQ(PendingKey, 0);
  EXPECT_EQ(SystemVars.BT_500, 1u);
  // Nobody objected: the quit message is posted and the request is over.
  EXPECT_EQ(TerminateRequested, 0);
  EXPECT_EQ(SystemVars.END_SCEN, 0);
  app.ProcessMessages();
  EXPECT_TRUE(app.Terminated());
}

// A stroke that falls between two cycles (a long pass, a quick key) is not
// lost: one cycle sees the press, the next the release; a held key as before.
TEST_F(RunCycleTest, AKeyStrokeBetweenTwoCyclesIsSeenAsPressThenRelease) {
  TScreenForm* f = MakeForm();
  f->Perform(WM_KEYDOWN, VK_F1, 0);
  f->Perform(WM_KEYUP, VK_F1, 0);
  const uint16_t strokes[] = {VK_F1, 0xFFFF, 0};
  for (uint16_t k : strokes) {
    RunScreensCycle();
    EXPECT_EQ(LatchedKey, k);
    EXPECT_EQ(SystemVars.EVENTAPP, k != 0 ? 1 : 0);
  }
  f->Perform(WM_KEYDOWN, VK_DELETE, 0);
  RunScreensCycle();
  EXPECT_EQ(LatchedKey, VK_DELETE);
  f->Perform(WM_KEYUP, VK_DELETE, 0);
  RunScreensCycle();
  EXPECT_EQ(LatchedKey, 0xFFFF);
  RunScreensCycle();
  EXPECT_EQ(LatchedKey, 0);
}

// Pointer buttons are split as keys are: whatever came between two cycles,
// each cycle latches at most one edge of each button, in the order they
// came, so a click quicker than a cycle is a press in one cycle and its
// release in the next.
TEST_F(RunCycleTest, ButtonEdgesBetweenTwoCyclesAreSeenOneCycleEach) {
  TScreenForm* f = MakeForm();
  f->SetBounds(0, 0, 200, 200);
  auto* fig = new TFig(f);
  fig->SetParent(f);
  fig->SetBounds(10, 10, 50, 50);  // right releases count over a figure
  enum : int { LD = 1, LU = 2, RD = 4, RU = 8, DBL = 16 };
  struct Case {
    const char* what;
    std::vector<UINT> before;  // sent and latched first
    std::vector<UINT> between;
    std::vector<int> cycles;
  };
  const Case cases[] = {
      {"a quick click", {}, {WM_LBUTTONDOWN, WM_LBUTTONUP}, {LD, LU, 0}},
      {"a release, then a new press", {WM_LBUTTONDOWN}, {WM_LBUTTONUP, WM_LBUTTONDOWN}, {LU, LD, 0}},
      // The second press of a double click is a press too.
      {"a double click", {}, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}, {LD, LU, LD | DBL, LU, 0}},
      {"both buttons", {}, {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONUP}, {LD | RD, LU | RU, 0}},
      {"a held button", {}, {WM_LBUTTONDOWN}, {LD, 0}},
  };
  auto send = [&](UINT msg) {
    const WPARAM keys = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK ? MK_LBUTTON : msg == WM_RBUTTONDOWN ? MK_RBUTTON : 0;
    f->Perform(msg, keys, MAKELPARAM(20, 20));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (UINT m : c.before) send(m);
    if (!c.before.empty()) RunScreensCycle();
    for (UINT m : c.between) send(m);
    for (int want : c.cycles) {
      RunScreensCycle();
      const TSystemVariables& v = SystemVars;
      const int got = (v.LBUTTONDOWN ? LD : 0) | (v.LBUTTONUP ? LU : 0) | (v.RBUTTONDOWN ? RD : 0) |
                      (v.RBUTTONUP ? RU : 0) | (v.DBCLICK ? DBL : 0);
      EXPECT_EQ(got, want);
      EXPECT_EQ(v.EVENTAPP, want != 0 ? 1 : 0);
    }
    send(WM_LBUTTONUP);  // nothing held for the next case
    RunScreensCycle();
  }
}

// A key is the control's that it went down on. The Return that closed a
// message box, released once the list had the focus again, is no Return for
// the list; a form previewing keys leaves them with its control.
TEST_F(RunCycleTest, AKeyCountsOnlyForTheControlItWentDownOn) {
  TScreenForm* f = MakeForm();
  f->Show();
  auto* list = new TListBox(f);
  list->SetParent(f);
  TScreenForm* box = MakeForm();
  auto* ok = new TButton(box);
  ok->SetParent(box);
  auto keyOf = [](TControl* c) {
    CurrentFigure = c;
    return figapi::KeyHere();
  };
  list->SetFocus();
  app.ProcessMessages();

  list->Perform(WM_KEYDOWN, VK_RETURN, 0);
  RunScreensCycle();
  EXPECT_EQ(keyOf(list), VK_RETURN);
  EXPECT_EQ(keyOf(f), VK_RETURN) << "the form holds the list";
  EXPECT_EQ(keyOf(ok), 0);
  list->Perform(WM_KEYUP, VK_RETURN, 0);
  RunScreensCycle();
  EXPECT_EQ(keyOf(list), 0) << "a release";

  ok->Perform(WM_KEYDOWN, VK_RETURN, 0);
  list->Perform(WM_KEYUP, VK_RETURN, 0);
  RunScreensCycle();
  EXPECT_EQ(LatchedKey, VK_RETURN);
  EXPECT_EQ(keyOf(list), 0);
  EXPECT_EQ(keyOf(ok), VK_RETURN);
  RunScreensCycle();
  EXPECT_EQ(LatchedKey, 0xFFFF);
  RunScreensCycle();
  EXPECT_EQ(keyOf(ok), 0) << "no key";

  f->KeyPreview = true;
  list->Perform(WM_KEYDOWN, 'A', 0);
  RunScreensCycle();
  EXPECT_EQ(keyOf(list), 'A');
  CurrentFigure = nullptr;
}

TEST_F(RunCycleTest, MenuClickReachesTheScreensOnTheFourthCycleOnce) {
  RunScreensCycle();
  RunScreensCycle();
  RunScreensCycle();
  HandOverMenuClick("Ouvrir", 7);
  std::vector<int> seen;
  std::vector<std::string> captions;
  for (int i = 0; i < 6; ++i) {
    RunScreensCycle();
    seen.push_back(SystemVars.MENUID);
    captions.push_back(MenuStrValue());
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 0, 0, 7, 0, 0}));
  EXPECT_EQ(captions[3], "Ouvrir");
  EXPECT_EQ(captions[4], "");
}

TEST_F(RunCycleTest, EachScreenIsTimedAndOneMessageIsPumpedAfterIt) {
  TScreenForm* a = MakeForm();
  TScreenForm* b = MakeForm();
  TScreenForm* c = MakeForm();
  std::vector<TCustomForm*> currentSeen;
  ScreenEntry& ea = AddScreen("A", a, [&] {
    currentSeen.push_back(CurrentForm);
    clock.AdvanceMicros(1234);
  });
  ScreenEntry& eb = AddScreen("B", b, [&] { currentSeen.push_back(CurrentForm); });
  ScreenEntry& ec = AddScreen("C", c, [&] { currentSeen.push_back(CurrentForm); });
  ec.Suspended = 1;
  ec.LastCycleMicros = 99;
  PostNulls(5);
  RunScreensCycle();
  EXPECT_EQ(ea.LastCycleMicros, 1234);
  EXPECT_EQ(eb.LastCycleMicros, 0);
  // Suspended: not called, 0 recorded, and still one message after it.
  EXPECT_EQ(ec.LastCycleMicros, 0);
  EXPECT_EQ(currentSeen, (std::vector<TCustomForm*>{a, b}));
  EXPECT_EQ(kov::PendingPostedCount(), 2u);
  EXPECT_EQ(LoadStatus(), kIdleLoadStatus);
}

TEST_F(RunCycleTest, ScreenThatClearsEndScenKeepsTheProgramOneMoreCycle) {
  TScreenForm* main = MakeForm();
  main->Show();
  int vetoes = 2;
  int ran = 0;
  AddScreen("MAIN", main, [&] {
    ++ran;
    if (SystemVars.END_SCEN && vetoes > 0) {
      --vetoes;
      SystemVars.END_SCEN = 0;
    }
  });
  app.NotYetRunning = 0;
  app.Terminate();
  EXPECT_EQ(TerminateRequested, 1);
  app.RunOnePass();
  EXPECT_FALSE(app.Terminated());
  app.RunOnePass();
  EXPECT_FALSE(app.Terminated());
  EXPECT_EQ(TerminateRequested, 1);  // asked again on every cycle
  app.RunOnePass();
  EXPECT_TRUE(app.Terminated());
  EXPECT_EQ(ran, 3);
  // The tick started on the first pass is stopped once the loop ends.
  EXPECT_EQ(started, (std::vector<UINT>{10}));
  EXPECT_EQ(stopped, (std::vector<UINT>{1}));
  EXPECT_EQ(TickTimerId, 0u);
}

TEST_F(RunCycleTest, RunLoopEndsWhenTheMainScreenCloses) {
  TScreenForm* main = MakeForm();
  int cycles = 0;
  AddScreen("MAIN", main, [&] {
    if (++cycles == 3) main->Close();  // as CLOSEAPPLI on the main screen
  });
  app.Run();
  EXPECT_EQ(cycles, 4);  // the ending cycle runs the screen once more
  EXPECT_EQ(app.NotYetRunning, 0);
  EXPECT_EQ(MainScreenForm, main);
}

TEST_F(RunCycleTest, ScanFormsChangesTheTickPeriod) {
  TScreenForm* main = MakeForm();
  (void)main;
  RuntimeIdleStep();
  EXPECT_EQ(SystemVars.SCANFORMS, 10);
  EXPECT_EQ(TickPeriod, 10);
  SystemVars.SCANFORMS = 50;
  RuntimeIdleStep();
  EXPECT_EQ(started, (std::vector<UINT>{10, 50}));
  EXPECT_EQ(stopped, (std::vector<UINT>{1}));
  // 0 or below keeps the last valid period, and so does a refused period.
  SystemVars.SCANFORMS = 0;
  RuntimeIdleStep();
  refuseTimer = true;
  SystemVars.SCANFORMS = 20;
  RuntimeIdleStep();
  EXPECT_EQ(started, (std::vector<UINT>{10, 50}));
  EXPECT_EQ(TickPeriod, 50);
  EXPECT_EQ(TickTimerId, 2u);
}

TEST_F(RunCycleTest, IdleStepSetsEventAppFromInputThatArrivedDuringTheStep) {
  MakeForm();
  CycleSeams().WaitForMessage = [] { PendingLeftUp = 1; };
  RuntimeIdleStep();
  EXPECT_EQ(SystemVars.EVENTAPP, 1);
  CycleSeams().WaitForMessage = [] {};
  RuntimeIdleStep();  // latches the click and clears it
  EXPECT_EQ(SystemVars.LBUTTONUP, 1);
  EXPECT_EQ(SystemVars.EVENTAPP, 0);
}

TEST_F(RunCycleTest, UserProgramRunsAfterTheScreens) {
  std::vector<std::string> order;
  TScreenForm* f = MakeForm();
  AddScreen("S", f, [&] { order.push_back("screen"); });
  CycleSeams().CallUserProg = [&](int32_t address) { order.push_back("prog " + std::to_string(address)); };
  RunScreensCycle();
  SystemVars.RUNUSERPROG = 0x1234;
  RunScreensCycle();
  EXPECT_EQ(order, (std::vector<std::string>{"screen", "screen", "prog 4660"}));
}

TEST_F(RunCycleTest, RunObjectsGoRoundRobinWithTheDisplayedFormFirst) {
  TScreenForm* a = MakeForm();
  TScreenForm* b = MakeForm();
  std::vector<std::string> log;
  std::vector<std::unique_ptr<TRunObj>> objs;
  auto add = [&](TCustomForm* form, const char* name, bool bound) {
    auto* fig = new TFig(form);
    objs.push_back(std::make_unique<TRunObj>(&log, name));
    fig->RunObject = objs.back().get();
    if (bound) fig->EventProc = reinterpret_cast<void*>(&CountHook);
    AppendAnimatedFigure(fig, form);
  };
  add(a, "a1", false);
  add(a, "a2", false);
  add(b, "b1", true);
  add(b, "b2", false);
  CurrentForm = a;

  std::vector<std::string> passes;
  for (int i = 0; i < 3; ++i) {
    log.clear();
    RunObjectsCycle();
    std::string p;
    for (auto& s : log) p += s + " ";
    passes.push_back(p);
  }
  // One form's run per pass, plus the first entry of the next run.
  EXPECT_EQ(passes, (std::vector<std::string>{"a1 a2 b1 ", "b2 ", "a1 a2 b1 "}));
  EXPECT_EQ(CurrentForm, a);

  // The displayed form's unbound objects run first; the round robin skips it.
  DisplayedForm = b;
  RunObjectIndex = 0;
  log.clear();
  RunObjectsCycle();
  EXPECT_EQ(log, (std::vector<std::string>{"b2", "a1", "a2"}));
  for (TControl* fig : AnimatedFigures()) fig->RunObject = nullptr;
}

TEST_F(RunCycleTest, FreedFormLeavesTheCycle) {
  TScreenForm* keep = MakeForm();
  TScreenForm* gone = MakeForm();
  std::vector<std::string> log;
  TRunObj kept(&log, "kept"), lost(&log, "lost");
  auto* f1 = new TFig(keep);
  f1->RunObject = &kept;
  AppendAnimatedFigure(f1, keep);
  auto* f2 = new TFig(gone);
  f2->RunObject = &lost;
  AppendAnimatedFigure(f2, gone);
  int goneCycles = 0;
  ScreenEntry& e = AddScreen("GONE", gone, [&] { ++goneCycles; });
  DisplayedForm = gone;
  CurrentFigure = f2;
  gone->Release();  // freed once its queued messages are handled
  RunScreensCycle();
  EXPECT_EQ(goneCycles, 1);
  RunScreensCycle();
  RunObjectsCycle();
  EXPECT_EQ(goneCycles, 1);
  EXPECT_EQ(e.Form, nullptr);
  EXPECT_EQ(CurrentFigure, nullptr);
  EXPECT_EQ(DisplayedForm, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"kept"}));
  EXPECT_EQ(AnimatedFigures(), (std::vector<TControl*>{f1}));
  f1->RunObject = nullptr;
}

TEST_F(RunCycleTest, ModalTickRunsTheModalScreenOnly) {
  static int modalCalls = 0;
  modalCalls = 0;
  AddCycleHook(CountHook);
  ModalCycleProc = [] { ++modalCalls; };
  PendingDoubleClick = 1;
  ModalScreenTick();
  EXPECT_EQ(modalCalls, 1);
  EXPECT_EQ(g_hookCalls, 0);
  EXPECT_EQ(SystemVars.DBCLICK, 1);
  EXPECT_EQ(SystemVars.BT_500, 1u);
}

TEST_F(RunCycleTest, ModalLoopRunsTheReducedCycleUntilAResult) {
  MakeForm();  // the main form
  TScreenForm* dialog = MakeForm();
  static int modalCalls = 0;
  static TScreenForm* modal = nullptr;
  modalCalls = 0;
  modal = dialog;
  ModalCycleProc = [] {
    if (++modalCalls == 3) modal->ModalResult = mrOk;
  };
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_EQ(modalCalls, 3);
  EXPECT_FALSE(dialog->Visible());
}

TEST_F(RunCycleTest, ModalLoopEndsWithZeroWhenTheWatchedFormDisappears) {
  TScreenForm* main = MakeForm();
  TScreenForm* dialog = MakeForm();
  static int modalCalls = 0;
  static TScreenForm* watched = nullptr;
  modalCalls = 0;
  watched = main;
  main->Show();
  CurrentForm = main;
  ModalCycleProc = [] {
    if (++modalCalls == 2) watched->SetVisible(false);
  };
  EXPECT_EQ(dialog->ShowModal(), mrNone);
  EXPECT_EQ(modalCalls, 2);
  EXPECT_FALSE(dialog->Visible());
}

TEST_F(RunCycleTest, APlainModalBoxSleepsUntilTheNextMessageOrTick) {
  MakeForm();  // the main form
  auto* box = new TForm(&app);  // a message box or a pop-up menu
  static int waits = 0;
  static TForm* modal = nullptr;
  waits = 0;
  modal = box;
  CycleSeams().WaitForMessage = [] {
    if (++waits == 3) modal->ModalResult = mrOk;
  };
  // A loop that never waits is ended all the same after a while.
  std::promise<void> ended;
  std::thread guard([h = box->Handle(), done = ended.get_future()] {
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) PostMessage(h, WM_CLOSE, 0, 0);
  });
  const TModalResult r = box->ShowModal();
  ended.set_value();
  guard.join();
  EXPECT_EQ(r, mrOk);
  EXPECT_EQ(waits, 3);
}

// A modal screen that draws in every pass still sleeps between ticks: the
// paint of its drawing and the tick's wake-up are no reason for another pass.
TEST_F(RunCycleTest, AModalScreenThatDrawsInEveryPassRunsOnePassPerTick) {
  MakeForm();  // the main form
  TScreenForm* dialog = MakeForm();
  static int passes = 0, waits = 0;
  static TScreenForm* modal = nullptr;
  passes = waits = 0;
  modal = dialog;
  ModalCycleProc = [] {
    ++passes;
    modal->Invalidate();
    if (passes == 200) modal->ModalResult = mrCancel;  // a loop that never waits
  };
  CycleSeams().WaitForMessage = [] {
    PostThreadMessage(WM_NULL, 0, 0);  // the tick
    if (++waits == 5) modal->ModalResult = mrOk;
  };
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_EQ(waits, 5);
  EXPECT_GE(passes, waits);
  EXPECT_LE(passes, waits + 1);
}

// Under a box or menu of the platform's own the run objects keep one pass
// per tick; they see no input, and what the screens latched comes back.
TEST_F(RunCycleTest, RunObjectsKeepTheirPassesUnderABox) {
  TScreenForm* main = MakeForm();
  struct Seen {
    ScriptBool leftDown;
    uint16_t key;
  };
  static std::vector<Seen> seen;
  seen.clear();
  class TWatch : public Component {
   public:
    explicit TWatch(TControl* fig) : fig_(fig) {}
    void Cycle() override {
      seen.push_back({SystemVars.LBUTTONDOWN, LatchedKey});
      fig_->Invalidate();  // a trend draws its new point
    }

   private:
    TControl* fig_;
  };
  auto* fig = new TFig(main);
  fig->SetParent(main);
  TWatch watch(fig);
  fig->RunObject = &watch;
  AppendAnimatedFigure(fig, main);
  main->Show();
  SystemVars.LBUTTONDOWN = 1;
  LatchedKey = 13;

  auto* box = new TForm(&app);
  static TForm* modal = nullptr;
  static int waits = 0;
  modal = box;
  waits = 0;
  CycleSeams().WaitForMessage = [] {
    PostThreadMessage(WM_NULL, 0, 0);
    if (++waits == 4) modal->ModalResult = mrOk;
  };
  EXPECT_EQ(box->ShowModal(), mrOk);
  EXPECT_GE(seen.size(), 4u);
  EXPECT_LE(seen.size(), 5u);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.leftDown, 0);
    EXPECT_EQ(s.key, 0);
  }
  EXPECT_EQ(SystemVars.LBUTTONDOWN, 1);
  EXPECT_EQ(LatchedKey, 13);
  fig->RunObject = nullptr;
}

TEST_F(RunCycleTest, IdleHandlerRunsOnlyWhenTheCursorMoved) {
  int idles = 0;
  app.OnIdle = [&](TObject*, bool&) { ++idles; };
  SetCursorPos(10, 10);
  app.Idle(true);
  app.Idle(true);
  SetCursorPos(11, 10);
  app.Idle(true);
  EXPECT_EQ(idles, 2);
}

}  // namespace
