/*
 * Tests TTimerex against the fixture's clock, so timers fire only when a test calls Advance, which
 * moves the clock and then pumps messages. Record saves each callback's arguments in g_ticks and
 * throws when g_throw is set. SetUp clears both, so each test starts with no ticks and no
 * throwing. The tests cover the defaults, stopping and restarting on interval and enabled changes,
 * error reporting, destruction, and the out-of-resources error.
 */
#include "runtime/stores/timerex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "support/figure_fixture.h"

namespace {

// One call of the timer procedure, with its arguments as the timer passed them; the first test
// expects the second one to be 0.
struct Tick {
  HWND h;
  UINT zero;
  UINT_PTR event;
  DWORD interval;
};
std::vector<Tick> g_ticks;
bool g_throw = false;

// The tick is appended before the throw, so a failing procedure still counts as a tick.
void Record(HWND h, UINT zero, UINT_PTR event, DWORD interval) {
  g_ticks.push_back({h, zero, event, interval});
  if (g_throw) throw std::runtime_error("tick failed");
}

class Timerex : public FigureTest {
 protected:
  void SetUp() override {
    FigureTest::SetUp();
    g_ticks.clear();
    g_throw = false;
  }
  // Moving the clock alone delivers nothing; the Pump after it dispatches the timer messages that
  // are now due.
  void Advance(int ms) {
    clock_.AdvanceMillis(ms);
    Pump();
  }
};

}  // namespace

// A timer with no procedure is enabled but not running, so 5000 ms pass with no tick. Once a
// procedure is set, the first tick comes at exactly 1000 ms: 999 ms is not enough.
TEST_F(Timerex, CreatedEnabledAtOneSecondButIdleWithoutProcedure) {
  TTimerex t(nullptr);
  EXPECT_TRUE(t.Enabled());
  EXPECT_EQ(t.Interval(), 1000);
  EXPECT_NE(t.WindowHandle(), 0u);
  EXPECT_FALSE(t.Running());
  Advance(5000);
  EXPECT_TRUE(g_ticks.empty());

  t.EventNumber = 7;
  t.SetTimerProc(Record);
  EXPECT_TRUE(t.Running());
  Advance(999);
  EXPECT_TRUE(g_ticks.empty());
  Advance(1);
  ASSERT_EQ(g_ticks.size(), 1u);
  EXPECT_EQ(g_ticks[0].h, t.WindowHandle());
  EXPECT_EQ(g_ticks[0].zero, 0u);
  EXPECT_EQ(g_ticks[0].event, 7u);
  EXPECT_EQ(g_ticks[0].interval, 1000u);
}

// Interval 0 stops the timer. A new interval, or enabling it again after a disable, starts a fresh
// 50 ms count.
TEST_F(Timerex, IntervalZeroOrDisabledStopsAndChangesRestart) {
  TTimerex t(nullptr);
  t.SetTimerProc(Record);
  t.SetInterval(0);
  EXPECT_FALSE(t.Running());
  Advance(3000);
  EXPECT_TRUE(g_ticks.empty());
  t.SetInterval(50);
  Advance(50);
  EXPECT_EQ(g_ticks.size(), 1u);
  t.SetEnabled(false);
  Advance(500);
  EXPECT_EQ(g_ticks.size(), 1u);
  t.SetEnabled(true);
  Advance(50);
  EXPECT_EQ(g_ticks.size(), 2u);
}

// Each exception goes to Application->OnException and the timer keeps running: two 20 ms advances
// give two ticks and two reports.
TEST_F(Timerex, ErrorInProcedureIsReportedAndTicksGoOn) {
  std::vector<std::string> reported;
  Application->OnException = [&](TObject*, const std::string& what) { reported.push_back(what); };
  TTimerex t(nullptr);
  t.SetInterval(20);
  t.SetTimerProc(Record);
  g_throw = true;
  Advance(20);
  Advance(20);
  EXPECT_EQ(g_ticks.size(), 2u);
  EXPECT_EQ(reported.size(), 2u);
}

TEST_F(Timerex, DestroyedTimerNeverTicks) {
  HWND h;
  {
    TTimerex t(nullptr);
    t.SetInterval(20);
    t.SetTimerProc(Record);
    h = t.WindowHandle();
  }
  EXPECT_FALSE(IsWindow(h));
  Advance(100);
  EXPECT_TRUE(g_ticks.empty());
}

// An interval of -1 is expected to get no timer, so it raises EOutOfResources and leaves the timer
// stopped.
TEST_F(Timerex, NoTimerToBeHadIsAnOutOfResourcesError) {
  TTimerex t(nullptr);
  t.SetTimerProc(Record);
  try {
    t.SetInterval(-1);
    FAIL() << "no error";
  } catch (const EOutOfResources& e) {
    EXPECT_STREQ(e.what(), "Pas assez de timers disponibles");
  }
  EXPECT_FALSE(t.Running());
}
