// The card's registers as both the card access and the simulated card see
// them: offsets in the window, the line set-up and where the configurator
// keeps the card's settings (the speeds' divisors: config/cardspeeds.h).
#pragma once
#include <cstdint>

#include "profibus/config/cardspeeds.h"

// Register offsets in the window (channel 0, then the card's global registers).
enum : uint32_t {
  kCardData = 0,          // transmit / receive; divisor low byte with the latch open
  kCardDivisorHigh = 1,
  kCardFifoControl = 2,   // fractional divisor with the latch open
  kCardLineControl = 3,
  kCardModemControl = 4,
  kCardLineStatus = 5,
  kCardReg6 = 6,
  kCardReg8 = 8,
  kCardMode8X = 0x88,
  kCardMode4X = 0x89,
};
// Bytes mapped: the registers up to the global ones at 0x88 and 0x89.
constexpr uint32_t kCardWindowSize = 0x100;
constexpr uint8_t kCardLine8E1 = 0x1B;

// Where the configurator keeps the card's address, speed and configuration.
inline constexpr char kCardSettingsKey[] = "\\SOFTWARE\\Kovant\\DPM510";
