// Shared set-up for tests of the message queue, controls and forms: a fake
// clock, an empty queue and a fresh application state for each test.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "platform/system/clock.h"
#include "platform/controls/forms.h"
#include "platform/events/headless.h"
#include "platform/events/messages.h"

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Handles everything queued, without waiting.
  void Pump() { Application->ProcessMessages(); }
  // A visible form at (left, top) with the given client size.
  TForm* MakeForm(int left, int top, int w, int h);

  FakeClock clock_{1000000000ull};
  std::unique_ptr<ScopedClock> useClock_;
  HeadlessBackend& hb_ = Headless();
};

// Records the messages a window target receives.
class RecordingTarget : public MessageTarget {
 public:
  RecordingTarget();
  ~RecordingTarget() override;
  void WindowProcedure(TMessage& m) override;
  HWND h = 0;
  std::vector<TMessage> got;
  std::function<void(TMessage&)> onMessage;
};
