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
};
