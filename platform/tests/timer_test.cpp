/*
 * Checks TTimer against the fixture's fake clock: Advance moves time and pumps once, so a tick
 * fires only when the whole interval has passed.
 */
#include "platform/controls/timer.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/ui_fixture.h"

namespace {

class Timer : public UiTest {
 protected:
  void Advance(int ms) {
    clock_.AdvanceMillis(ms);
    Pump();
  }
};

TEST_F(Timer, TicksAtItsIntervalOnlyWhileEnabledWithAHandler) {
  TTimer t(nullptr);
  int ticks = 0;
  EXPECT_FALSE(t.Running()) << "no handler yet";
  t.SetInterval(250);
  t.SetOnTimer([&] { ++ticks; });
  EXPECT_TRUE(t.Running());
  Advance(249);
  EXPECT_EQ(ticks, 0);
  Advance(1);
  EXPECT_EQ(ticks, 1);
  t.SetEnabled(false);
  Advance(1000);
  EXPECT_EQ(ticks, 1);
  t.SetEnabled(true);
  t.SetInterval(0);
  EXPECT_FALSE(t.Running());
}

TEST_F(Timer, AHandlerMayFreeItsTimer) {
  auto t = std::make_unique<TTimer>(nullptr);
  int ticks = 0;
  t->SetInterval(100);
  t->SetOnTimer([&] {
    ++ticks;
    // The timer is destroyed inside its own handler; the later 500 ms shows that no further tick
    // follows.
    t.reset();
  });
  Advance(100);
  EXPECT_EQ(t, nullptr);
  Advance(500);
  EXPECT_EQ(ticks, 1);
}

}  // namespace
