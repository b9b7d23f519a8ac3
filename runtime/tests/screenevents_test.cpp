/*
 * Checks when screen code runs in the cycle loop: RunScreensCycle calls each registered screen's
 * cycle, and that cycle fires the handlers bound to its figures according to each binding's event
 * kind. Handlers here record (handler, cycle number) into g_fired, and the fixture's Cycle bumps
 * g_cycle before each run, so each record shows in which pass a handler fired. Other tests cover
 * hidden, dialog and never-cycled screens, and cycles forced by name. They also cover the forced
 * cycles that hiding and closing a form run, in which Guard can refuse the close.
 */
#include "runtime/loader/screenevents.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "support/cycle_fixture.h"

namespace {

class TFig : public TGraphicControl {
 public:
  explicit TFig(TComponent* owner) : TGraphicControl(owner) {}
};

// Counts its Cycle calls, to show that a figure's object is cycled.
class TCountObj : public Component {
 public:
  void Cycle() override { ++Cycles; }
  int Cycles = 0;
};

int g_cycle = 0;
std::vector<std::pair<int, int>> g_fired;  // (handler, cycle)
// One function per handler number K, so each binding can be told apart in g_fired.
template <int K>
void Fire() {
  g_fired.push_back({K, g_cycle});
}

// A screen's code for these tests: refuses closing while Refuse is set.
bool g_refuse = false;
std::vector<bool> g_forcedSeen;  // InForcedCycle of the form at each kind-3 call
TCustomForm* g_form = nullptr;
// Kind-3 handler: records whether g_form is in a forced cycle, and clears CanClose on CurrentForm
// while g_refuse is set; g_form must be set by the test before any call.
void Guard() {
  g_forcedSeen.push_back(g_form->InForcedCycle == 1);
  if (g_refuse) CurrentForm->CanClose = 0;
}

class ScreenEventsTest : public CycleFixture {
 protected:
  void SetUp() override {
    // The globals are reset because every test adds to them.
    CycleFixture::SetUp();
    g_cycle = 0;
    g_fired.clear();
    g_refuse = false;
    g_forcedSeen.clear();
  }

  // Figures are named children of the form, so BindScreenEvent can find them by name.
  TScreenForm* MakeForm(const char* name, std::initializer_list<const char*> figures) {
    TScreenForm* f = nullptr;
    app.CreateForm(f);
    f->SetName(name);
    for (const char* n : figures) {
      auto* c = new TFig(f);
      c->SetName(n);
      c->SetParent(f);
    }
    return f;
  }

  void Register(ScreenUnit& unit, TCustomForm* form, std::initializer_list<ScreenUnit::Binding> bindings) {
    unit.Form = form;
    unit.Name = form->Name();
    // The lambda keeps a reference to unit, so the ScreenUnit must outlive every cycle that may
    // run it.
    RegisterScreen(form->Name(), unit.Figures, [&unit] { unit.Cycle(); }, form);
    for (const auto& b : bindings)
      BindScreenEvent(*unit.Figures, unit.Handlers, form, b.FigureName, b.Handler, b.EventKind);
  }

  void Cycle() {
    // g_cycle goes up before the run, so handlers fired in this pass record its new number,
    // starting at 1.
    ++g_cycle;
    RunScreensCycle();
  }

  std::set<int> CyclesOf(int handler) const {
    std::set<int> s;
    for (auto [h, c] : g_fired)
      if (h == handler) s.insert(c);
    return s;
  }
};

TEST_F(ScreenEventsTest, HandlersFireByEventKind) {
  TScreenForm* f = MakeForm("EVENTS", {"K0", "K1", "K2", "K3", "K4", "K5", "K6", "K7"});
  f->Show();
  TCountObj obj;
  ScreenUnit unit;
  Register(unit, f,
           {{"K0", Fire<0>, 0}, {"K1", Fire<1>, 1}, {"K2", Fire<2>, 2}, {"K3", Fire<3>, 3},
            {"K4", Fire<4>, 4}, {"K5", Fire<5>, 5}, {"K6", Fire<6>, 6}, {"K7", Fire<7>, 7}});
  FindFigureByName(f, "K7")->RunObject = &obj;

  Cycle();                    // 1: the first cycle (START_SCEN); the 500 ms clock's first call ticks
  Cycle();                    // 2: nothing happened
  PendingLeftDown = 1;        // 3: input
  Cycle();
  clock.AdvanceMillis(101);   // 4: 100 ms
  Cycle();
  clock.AdvanceMillis(500);   // 5: 100 ms and 500 ms
  Cycle();
  RequestTerminate();         // 6: ending
  Cycle();

  // Read with the comments above: kinds 0 and 7 never fire, 1 only in the first cycle, 2 only
  // while ending, 3 in every cycle, 4 on the first cycle, input and ending, 5 on the 100 ms ticks,
  // and 6 on the 500 ms ticks, its first call included.
  const std::map<int, std::set<int>> expected = {
      {0, {}}, {1, {1}}, {2, {6}}, {3, {1, 2, 3, 4, 5, 6}}, {4, {1, 3, 6}}, {5, {4, 5}}, {6, {1, 5}}, {7, {}},
  };
  for (const auto& [kind, cycles] : expected) EXPECT_EQ(CyclesOf(kind), cycles) << "event kind " << kind;
  // A figure whose handler never runs still has its object cycled, once a pass.
  EXPECT_EQ(obj.Cycles, 6);
  // Detached before obj, a local, is destroyed.
  FindFigureByName(f, "K7")->RunObject = nullptr;
}

TEST_F(ScreenEventsTest, HiddenScreenRunsOnlyWhileEndingAndNeverBeforeItsFirstCycle) {
  TScreenForm* shown = MakeForm("SHOWN", {"A"});
  TScreenForm* hidden = MakeForm("HIDDEN", {"B"});
  TScreenForm* never = MakeForm("NEVER", {"C"});
  shown->Show();
  ScreenUnit u1, u2, u3;
  Register(u1, shown, {{"A", Fire<1>, 3}});
  Register(u2, hidden, {{"B", Fire<2>, 3}});
  Register(u3, never, {{"C", Fire<3>, 3}});
  hidden->StartPending = 0;  // it ran its first cycle while shown earlier

  Cycle();
  Cycle();
  EXPECT_EQ(CyclesOf(1), (std::set<int>{1, 2}));
  EXPECT_TRUE(CyclesOf(2).empty());

  RequestTerminate();
  // With termination requested and END_SCEN set, the hidden screen runs once; the never-cycled one
  // still does not.
  SystemVars.END_SCEN = 1;
  Cycle();
  EXPECT_EQ(CyclesOf(2), (std::set<int>{3}));
  // A form that never cycled is not cycled while ending.
  EXPECT_TRUE(CyclesOf(3).empty());
}

TEST_F(ScreenEventsTest, StartScenIsTrueInTheFirstCycleOnly) {
  TScreenForm* f = MakeForm("FIRST", {"A"});
  f->Show();
  ScreenUnit unit;
  Register(unit, f, {{"A", Fire<1>, 1}});
  // A new form starts with StartPending set; the first cycle clears it and DisplayPending.
  EXPECT_EQ(f->StartPending, 1);
  Cycle();
  EXPECT_EQ(f->StartPending, 0);
  EXPECT_EQ(f->DisplayPending, 0);
  Cycle();
  // A forced cycle of a form that has cycled: START_SCEN stays false, and the
  // saved variables are back afterwards.
  SystemVars.START_SCEN = 1;
  CurrentForm = nullptr;
  // Name matching ignores case. The forced cycle fires no kind-1 handler, so CyclesOf(1) stays
  // {1}, and START_SCEN, CurrentForm and InForcedCycle come back as they were.
  RunScreenCycleByName("first");
  EXPECT_EQ(CyclesOf(1), (std::set<int>{1}));
  EXPECT_EQ(SystemVars.START_SCEN, 1);
  EXPECT_EQ(CurrentForm, nullptr);
  EXPECT_EQ(f->InForcedCycle, 0);
}

TEST_F(ScreenEventsTest, ForcedCycleByNameSkipsNeverCycledAndUnknownScreens) {
  TScreenForm* f = MakeForm("FORCED", {"A"});
  ScreenUnit unit;
  Register(unit, f, {{"A", Fire<1>, 3}});
  // StartPending is still 1 here, so this cycle is skipped; unknown and empty names are skipped
  // too.
  RunScreenCycleByName("FORCED");
  RunScreenCycleByName("NOSUCH");
  RunScreenCycleByName("");
  EXPECT_TRUE(g_fired.empty());
  f->StartPending = 0;
  RunScreenCycleByName("Forced");  // hidden, but forced
  EXPECT_EQ(g_fired.size(), 1u);
}

TEST_F(ScreenEventsTest, DialogScreenCyclesOnlyWhileActive) {
  TScreenForm* dialog = MakeForm("DIALOG", {"A"});
  TScreenForm* other = MakeForm("OTHER", {});
  // Set before any cycle: the screen cycles only while it is the active form.
  dialog->CycleOnlyWhenActive = 1;
  ScreenUnit unit;
  Register(unit, dialog, {{"A", Fire<1>, 3}});
  dialog->Show();
  ASSERT_TRUE(dialog->Active());
  Cycle();
  other->Show();
  ASSERT_FALSE(dialog->Active());
  Cycle();
  EXPECT_EQ(CyclesOf(1), (std::set<int>{1}));
}

TEST_F(ScreenEventsTest, UnknownFigureNameBindsNothing) {
  TScreenForm* f = MakeForm("BIND", {"BUTTON6"});
  std::unique_ptr<FigureList> figures = std::make_unique<FigureList>();
  std::unique_ptr<HandlerList> handlers;
  // Unknown name: false, nothing added, and handlers is left unallocated.
  EXPECT_FALSE(BindScreenEvent(*figures, handlers, f, "BUTTON7", Fire<1>, 3));
  EXPECT_TRUE(figures->empty());
  EXPECT_EQ(handlers, nullptr);
  // Names match whatever their case; the entry takes the event kind, and binding leaves
  // CurrentForm on the form and CurrentFigure on the new entry.
  EXPECT_TRUE(BindScreenEvent(*figures, handlers, f, "button6", Fire<1>, 3));
  ASSERT_EQ(figures->size(), 1u);
  EXPECT_EQ((*figures)[0]->EventKind, 3);
  EXPECT_EQ(CurrentForm, f);
  EXPECT_EQ(CurrentFigure, (*figures)[0]);
}

TEST_F(ScreenEventsTest, ScreenThatRefusesClosingStaysVisible) {
  // Created first, so MAIN and not CLOSABLE is the main form, whose close behaves differently.
  MakeForm("MAIN", {});
  TScreenForm* f = MakeForm("CLOSABLE", {"A"});
  g_form = f;
  ScreenUnit unit;
  Register(unit, f, {{"A", Guard, 3}});
  f->Show();
  Cycle();
  // With NotYetRunning 0, a hide also runs a forced cycle before the form disappears, as the next
  // test contrasts.
  app.NotYetRunning = 0;
  g_forcedSeen.clear();

  g_refuse = true;
  f->Hide();
  EXPECT_TRUE(f->Visible());
  g_refuse = false;
  // Guard left CanClose at 0 after the refused hide, so it is set back by hand.
  f->CanClose = 1;
  g_forcedSeen.clear();
  f->Hide();
  EXPECT_FALSE(f->Visible());
  // Twice: once before the form disappears, once after.
  EXPECT_EQ(g_forcedSeen, (std::vector<bool>{true, true}));

  // A close allows closing again when it ends, and runs one forced cycle.
  f->Show();
  g_forcedSeen.clear();
  g_refuse = true;
  f->Close();
  EXPECT_TRUE(f->Visible());
  // Unlike Hide, Close puts CanClose back to 1 when it ends.
  EXPECT_EQ(f->CanClose, 1);
  g_refuse = false;
  f->Closing = 0;
  g_forcedSeen.clear();
  f->Close();
  EXPECT_FALSE(f->Visible());
  EXPECT_EQ(g_forcedSeen.size(), 1u);
}

TEST_F(ScreenEventsTest, HidingBeforeTheLoopStartsRunsNoForcedCycle) {
  TScreenForm* f = MakeForm("EARLY", {"A"});
  g_form = f;
  ScreenUnit unit;
  Register(unit, f, {{"A", Guard, 3}});
  f->Show();
  Cycle();
  g_forcedSeen.clear();
  g_refuse = true;
  f->Hide();  // NotYetRunning is still 1
  // No forced cycle runs before the hide, so Guard cannot refuse and the form is hidden.
  EXPECT_FALSE(f->Visible());
  // The second forced cycle after the hide still runs (Hide's own).
  EXPECT_EQ(g_forcedSeen, (std::vector<bool>{true}));
}

TEST_F(ScreenEventsTest, ClosingTheMainFormRequestsTheEnd) {
  TScreenForm* f = MakeForm("MAIN", {});
  // The first form created is the main form.
  ASSERT_EQ(app.MainForm(), f);
  f->Show();
  app.NotYetRunning = 0;
  // Closing the main form requests the end instead of hiding it.
  f->Close();
  EXPECT_EQ(TerminateRequested, 1);
  EXPECT_TRUE(f->Visible());
  // Refused: nothing is requested.
  TerminateRequested = 0;
  f->CanClose = 0;
  EXPECT_FALSE(f->CloseQuery());
  f->Close();
  EXPECT_EQ(TerminateRequested, 0);
}

}  // namespace
