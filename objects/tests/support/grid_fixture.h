// Headless set-up for the grid tests: a fake clock, an empty queue, a shown
// form, and grids made from a placeholder figure as the screen code makes them.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "objects/grid/zkgrid.h"
#include "platform/system/clock.h"
#include "platform/controls/forms.h"
#include "platform/events/headless.h"
#include "runtime/screens/figurestate.h"

class GridTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void Pump() { Application->ProcessMessages(); }

  // A grid in place of a placeholder of that size at (left, top) on the form,
  // borderless, with the grid's start options.
  TZkGrid* MakeGrid(const GridStartValues& start, int w, int h, int left = 0, int top = 0);
  // Keys as the keyboard sends them, with Ctrl and Shift held when asked.
  void Key(WORD vk, bool ctrl = false, bool shift = false);

  FakeClock clock_{1000000000ull};
  std::unique_ptr<ScopedClock> useClock_;
  HeadlessBackend& hb_ = Headless();
  TForm* form = nullptr;
};
