/*
 * Tests window properties, global atoms and the pen and touch helpers on RecordingTarget windows;
 * TearDown clears RegisterTouchWindowProc so one test's routine never reaches the next.
 */
#include "platform/events/touch.h"

#include <gtest/gtest.h>

#include <string>

#include "support/ui_fixture.h"

namespace {

class TouchTest : public UiTest {
 protected:
  void TearDown() override {
    RegisterTouchWindowProc = nullptr;
    UiTest::TearDown();
  }
};

// Holds the window and flags of each call to RecordRegistration; the test clears it before
// installing the routine.
std::vector<std::pair<HWND, uint32_t>> g_registered;
BOOL RecordRegistration(HWND h, uint32_t flags) {
  g_registered.push_back({h, flags});
  return TRUE;
}

TEST_F(TouchTest, PropertiesBelongToLiveWindowsByNameWithoutCase) {
  auto* a = new RecordingTarget;
  auto* b = new RecordingTarget;
  EXPECT_TRUE(SetProp(a->h, "Colour", 5));
  EXPECT_EQ(GetProp(a->h, "COLOUR"), 5u);
  EXPECT_EQ(GetProp(b->h, "Colour"), 0u) << "another window's property";
  EXPECT_FALSE(SetProp(0, "Colour", 1));
  EXPECT_FALSE(SetProp(a->h, "", 1));
  EXPECT_EQ(RemoveProp(a->h, "colour"), 5u);
  EXPECT_EQ(GetProp(a->h, "Colour"), 0u);

  SetProp(b->h, "Colour", 9);
  const HWND gone = b->h;
  delete b;
  // The handle is copied before delete so it can still be asked about once its window is gone.
  EXPECT_EQ(GetProp(gone, "Colour"), 0u) << "a destroyed window has none";
  delete a;
}

TEST_F(TouchTest, AtomsAreFoundByNameWithoutCase) {
  const ATOM a = GlobalAddAtom("MyAtom");
  // The second add of the same name in other case returns the same atom; an empty name and a name
  // of 256 characters both give 0.
  EXPECT_GE(a, 0xC000);
  EXPECT_EQ(GlobalAddAtom("MYATOM"), a);
  EXPECT_EQ(GlobalFindAtom("myatom"), a);
  EXPECT_EQ(GlobalFindAtom("Other"), 0);
  EXPECT_EQ(GlobalAddAtom(""), 0);
  EXPECT_EQ(GlobalAddAtom(std::string(256, 'x')), 0);
}

TEST_F(TouchTest, PenPropertyIsSetAndRemovedAndTouchRegistersOnlyWithTheRoutine) {
  auto* w = new RecordingTarget;
  SetTabletPenProperty(w->h, false);
  EXPECT_EQ(GetProp(w->h, kTabletPenServiceProperty), 1u);
  EXPECT_NE(GlobalFindAtom(kTabletPenServiceProperty), 0);
  SetTabletPenProperty(w->h, true);
  EXPECT_EQ(GetProp(w->h, kTabletPenServiceProperty), 0u);

  // This platform has no touch routine: registering does nothing.
  StartTouchUnit();
  // After StartTouchUnit the routine is still null here, so RegisterTouchIfAvailable reports
  // false.
  EXPECT_EQ(RegisterTouchWindowProc, nullptr);
  EXPECT_FALSE(RegisterTouchIfAvailable(w->h));
  // With one, the window is registered with no flags.
  g_registered.clear();
  RegisterTouchWindowProc = RecordRegistration;
  EXPECT_TRUE(RegisterTouchIfAvailable(w->h));
  ASSERT_EQ(g_registered.size(), 1u);
  EXPECT_EQ(g_registered[0].first, w->h);
  EXPECT_EQ(g_registered[0].second, 0u);
  delete w;
}

}  // namespace
