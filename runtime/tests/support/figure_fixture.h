// Headless set-up for the figure and control tests: fake clock, the UI
// thread, an empty queue, forms freed at the end.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "platform/system/clock.h"
#include "platform/controls/forms.h"
#include "platform/events/headless.h"

class FigureTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void Pump() { Application->ProcessMessages(); }
  // A visible form at (0, 0) with the given client size.
  TForm* MakeForm(int w, int h);

  FakeClock clock_{1000000000ull};
  std::unique_ptr<ScopedClock> useClock_;
  HeadlessBackend& hb_ = Headless();
};
