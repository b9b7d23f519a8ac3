// The run time's idle step shows the pop-up hint of the control under the
// pointer after the hint pause. A program of its own: the hint window lives
// as long as the program, so it must be made under this test's queue.
#include <gtest/gtest.h>

#include "platform/controls/hintwindow.h"
#include "platform/controls/stdctrls.h"
#include "support/cycle_fixture.h"

namespace {

class IdleHint : public CycleFixture {};

TEST_F(IdleHint, TheHintOfTheControlUnderThePointerShowsAfterThePause) {
  TScreenForm* f = nullptr;
  app.CreateForm(f);
  f->SetBounds(100, 50, 300, 200);
  f->Show();
  auto* b = new TButton(f);
  b->SetParent(f);
  b->SetBounds(10, 10, 80, 24);
  b->Hint = u"x100ms";
  b->ShowHint = true;
  const TPoint at = f->ClientToScreen(TPoint{20, 20});
  SetCursorPos(at.x, at.y);
  app.Idle(true);
  ASSERT_EQ(app.MouseControl(), b);
  clock.AdvanceMillis(kov::HintTiming().Pause);
  app.ProcessMessages();
  EXPECT_TRUE(kov::HintWindow()->Active());
  EXPECT_EQ(kov::HintWindow()->Caption(), u"x100ms");
  // A control that sets its hint by where the pointer is (a grid's cells)
  // sets it in the cycle after the pointer came: shown all the same.
  auto* grid = new TButton(f);
  grid->SetParent(f);
  grid->SetBounds(10, 60, 80, 24);
  grid->ShowHint = true;
  const TPoint onGrid = f->ClientToScreen(TPoint{20, 70});
  SetCursorPos(onGrid.x, onGrid.y);
  app.Idle(true);
  clock.AdvanceMillis(kov::HintTiming().ShortPause + kov::HintTiming().Pause);
  app.ProcessMessages();
  EXPECT_FALSE(kov::HintWindow()->Active()) << "no text yet";
  grid->Hint = u"3 Params";
  clock.AdvanceMillis(kov::HintTiming().ShortPause);
  app.ProcessMessages();
  EXPECT_TRUE(kov::HintWindow()->Active());
  EXPECT_EQ(kov::HintWindow()->Caption(), u"3 Params");
  kov::HideHint();
}

}  // namespace
