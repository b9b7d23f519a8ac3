// The card's register window: byte registers at offsets from the window's
// start. A plain pointer cannot stand for it, because reading a UART's
// receive buffer or line status changes the UART's state.
#pragma once
#include <cstdint>

class RegisterWindow {
 public:
  virtual ~RegisterWindow() = default;
  virtual uint8_t Read8(uint32_t offset) = 0;
  virtual void Write8(uint32_t offset, uint8_t value) = 0;
  // Bytes covered from offset 0; at least 0x100 (the card's global registers
  // sit at 0x80 and above).
  virtual uint32_t Size() const = 0;
  // Lets time run on to the window's next event (a received character
  // becoming ready, or a sent one leaving the line), but not past
  // `untilNanos` of the program's clock, when the window knows when that
  // will be: a simulated card in virtual time. False when it cannot tell (a
  // real card): the caller polls.
  virtual bool SkipToNextEvent(uint64_t untilNanos) {
    (void)untilNanos;
    return false;
  }
};
