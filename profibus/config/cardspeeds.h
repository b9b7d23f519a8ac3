// The speeds the card offers and the divisors that give them. They sit
// below the card's registers so that the table checks, which judge a
// table's bus round at its speed, reach them too.
#pragma once
#include <cstdint>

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
// What the line really runs at for a speed of the table, in bit/s (the
// 1.5 M entry runs at 500 k); 0 for a speed outside it.
constexpr double CardLineRate(int32_t speed) {
  const CardDivisor d = CardDivisorFor(speed);
  const unsigned sixteenths = d.whole * 16u + d.sixteenths;
  return sixteenths == 0 ? 0.0 : 125000000.0 / double(sixteenths);
}
