// The simulated card in place of the card for one benchmark, on a virtual
// clock of its own from 1 s, and gone again when the benchmark ends.
#pragma once
#include <stdlib.h>

#include "platform/system/clock.h"
#include "profibus/bus/card.h"
#include "profibus/sim/simcard.h"

class BenchSimCard {
 public:
  BenchSimCard() : installed_(card.Clock()) {
    dpsim::InstallSimCard(&card);
    cardio::ResetCardUnit();
  }
  ~BenchSimCard() {
    dpsim::InstallSimCard(nullptr);
    cardio::ResetCardUnit();
  }
  BenchSimCard(const BenchSimCard&) = delete;
  BenchSimCard& operator=(const BenchSimCard&) = delete;

 private:
  // The driver is chosen before the card is made, as a program does at start.
  struct Driver {
    Driver() {
      setenv("KOV_CARD", "sim", 1);
      OpenCardDriver();
    }
  } driver_;

 public:
  dpsim::SimCard card{1000000000ull};

 private:
  ScopedClock installed_;
};
