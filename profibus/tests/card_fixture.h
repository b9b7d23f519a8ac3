// The card unit on a simulated card of the test's own, under the card's
// virtual clock: what the master, the scan and the live exchange run on.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/system/clock.h"
#include "profibus/bus/card.h"
#include "profibus/sim/simcard.h"

class SimCardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("KOV_CARD", "sim", 1);
    OpenCardDriver();
  }
  void SetUp() override {
    dpsim::InstallSimCard(&card_);
    cardio::ResetCardUnit();
  }
  void TearDown() override {
    dpsim::InstallSimCard(nullptr);
    cardio::ResetCardUnit();
    cardio::SetCardWaitHook(nullptr);
  }
  void Slaves(const std::string& text) {
    std::string error;
    ASSERT_TRUE(card_.Bus().LoadSlaves(text, error)) << error;
  }
  size_t Frames() { return card_.Bus().Log().size(); }

  dpsim::SimCard card_{1000000000};
  ScopedClock clock_{card_.Clock()};
};

// The same card mapped, as the card test and the scan find it.
class MappedSimCard : public SimCardTest {
 protected:
  void SetUp() override {
    SimCardTest::SetUp();
    ASSERT_TRUE(MapCard(dpsim::kSimCardAddress));
  }
};
