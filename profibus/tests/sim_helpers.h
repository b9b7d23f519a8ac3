// Helpers shared by the simulated-card tests: a card under virtual time and
// a register-level transfer that works like the card access does (bytes out,
// wait for the transmitter, collect until a 2 ms pause).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "profibus/sim/simcard.h"

namespace simtest {

using dpsim::Bytes;

inline Bytes H(const std::string& hex) {
  Bytes b;
  for (size_t i = 0; i < hex.size(); ++i) {
    if (hex[i] == ' ') continue;
    b.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    ++i;
  }
  return b;
}

// Programs the divisor the way the card access does.
inline void SetDivisor(RegisterWindow& w, uint8_t whole, uint8_t sixteenths, uint8_t lcr = 0x1B) {
  w.Write8(3, lcr);
  w.Write8(0x88, 0);
  w.Write8(0x89, 0);
  w.Write8(3, uint8_t(w.Read8(3) | 0x80));
  w.Write8(0, whole);
  w.Write8(1, 0);
  w.Write8(2, sixteenths);
  w.Write8(3, lcr);
  w.Write8(2, 1);
}

struct SimFixture : ::testing::Test {
  dpsim::SimCard card{1000000000};
  ScopedClock installed{card.Clock()};
  RegisterWindow& w = card.Window();

  void SetUp() override { SetDivisor(w, 15, 10); }  // 500 kbit/s

  bool Load(const std::string& text) {
    std::string error;
    const bool ok = card.Bus().LoadSlaves(text, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }

  // Sends a telegram and collects the answer; the gap that ends it is
  // measured on the exact virtual time so tests can place it to the microsecond.
  Bytes Transfer(const Bytes& request, uint64_t gapNanos = 2000000) {
    for (uint8_t b : request) w.Write8(0, b);
    for (int i = 0; i < 100000 && !(w.Read8(5) & 0x40); ++i) {
    }
    Bytes answer;
    uint64_t last = card.Clock().Now();
    while (card.Clock().Now() - last < gapNanos) {
      if (w.Read8(5) & 0x01) {
        answer.push_back(w.Read8(0));
        last = card.Clock().Now();
      } else {
        card.Clock().StepMicros(10);
      }
    }
    return answer;
  }
  std::string Ask(const std::string& hex) { return dpsim::Hex(Transfer(H(hex))); }
};

}  // namespace simtest
