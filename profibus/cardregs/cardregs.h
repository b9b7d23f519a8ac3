// The card's registers as both the card access and the simulated card see
// them: offsets in the window, the line set-up, the speeds' divisors and
// where the configurator keeps the card's settings.
#pragma once
#include <cstdint>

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

struct CardDivisor {
  int32_t speed;
  uint8_t whole;
  uint8_t sixteenths;
};
// The speeds offered, with their divisors (125 MHz / 16 / divisor; the
// 1.5 M row keeps the 500 k pair).
inline constexpr CardDivisor kCardDivisors[6] = {
    {45450, 171, 14}, {93750, 83, 5},    {187500, 41, 11},
    {500000, 15, 10}, {1500000, 15, 10}, {3000000, 2, 9},
};
// The pair for a speed; 0 and 0 for a speed outside the table.
constexpr CardDivisor CardDivisorFor(int32_t speed) {
  for (const CardDivisor& d : kCardDivisors) {
    if (d.speed == speed) return d;
  }
  return {speed, 0, 0};
}
// Where the configurator keeps the card's address, speed and configuration.
inline constexpr char kCardSettingsKey[] = "\\SOFTWARE\\Kovant\\DPM510";
