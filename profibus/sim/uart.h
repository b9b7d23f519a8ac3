// One channel of the card's 16550-type UART, behind the register window:
// 256-byte FIFOs, the divisor latch with the card's fractional divisor and
// sampling-mode registers, line control, line status driven by the virtual
// clock at the programmed speed, FIFO control and loopback. Nothing runs by
// itself: each register access first brings the UART up to the clock's time.
//
// On the real clock the line keeps a time of its own, behind the clock by
// what a slow host lost in the middle of a telegram (see Write8).
#pragma once
#include <cstdint>
#include <deque>

#include "profibus/cardregs/regwindow.h"
#include "profibus/sim/bus.h"
#include "profibus/sim/vclock.h"

namespace dpsim {

class SimUart final : public RegisterWindow {
 public:
  static constexpr uint32_t kWindowSize = 0x100;
  static constexpr uint32_t kFifoSize = 256;
  static constexpr uint32_t kClockHz = 125000000;

  // Register offsets.
  enum : uint32_t {
    kRhrThr = 0,   // receive / transmit; divisor low byte with the latch open
    kIerDlm = 1,   // divisor high byte with the latch open
    kFcrDld = 2,   // FIFO control; fractional divisor (low 4 bits) with the latch open
    kLcr = 3,
    kMcr = 4,
    kLsr = 5,
    kMode8X = 0x88,  // sampling mode registers, bit 0 = channel 0
    kMode4X = 0x89,
  };
  enum : uint8_t {
    kLsrDataReady = 0x01, kLsrOverrun = 0x02, kLsrParity = 0x04, kLsrFraming = 0x08,
    kLsrThrEmpty = 0x20, kLsrTxEmpty = 0x40, kLsrFifoError = 0x80,
    kLcrDlab = 0x80, kMcrLoopback = 0x10,
  };

  SimUart(VirtualClock& clock, SimBus& bus);

  uint8_t Read8(uint32_t offset) override;
  void Write8(uint32_t offset, uint8_t value) override;
  uint32_t Size() const override { return kWindowSize; }
  // Only in virtual time, and only while the clock is the one the program
  // reads: then a wait ends where the next character comes, at no cost.
  bool SkipToNextEvent(uint64_t untilNanos) override;

  // Divisor in sixteenths (a zero integer part counts as 65,536, as on a 16550).
  uint32_t Divisor16() const;
  int Prescaler() const;  // 16, or 8 / 4 in the card's faster sampling modes
  double Baud() const;
  // Worked out again only after a write to a register that sets it:
  // floating-point work costs much under an emulator, and every character
  // sent or received needs the line.
  const LineSetting& Line() const;
  bool Loopback() const { return mcr_ & kMcrLoopback; }

  // Brings the FIFOs and the line up to the clock's time (free of cost).
  void Sync();
  size_t RxLevel() {
    Sync();
    return rx_.size();
  }
  size_t TxLevel() {
    Sync();
    return tx_.size();
  }
  // Accesses outside the window, bytes written into a full transmit FIFO.
  uint32_t OutsideAccesses() const { return outside_; }
  uint32_t TxOverflows() const { return txOverflows_; }

 private:
  struct Tx {
    uint8_t value;
    uint64_t start, end;
    LineSetting line;
    bool loop;
  };
  struct Rx {
    uint8_t value;
    uint8_t errors;
  };
  // The line's time: the clock's, less what slow writes lost.
  uint64_t LineNow() const { return clock_.Now() - lag_; }
  void SyncTo(uint64_t now);
  void Transmit(uint8_t v, uint64_t now);
  void FifoControl(uint8_t v, uint64_t now);
  void Receive(uint8_t v, uint8_t errors);
  uint8_t LineStatus(uint64_t now);
  bool SpeedMatches(double baud);
  size_t TxWaiting(uint64_t now) const;
  size_t Capacity() const { return fifoOn_ ? kFifoSize : 1; }

  VirtualClock& clock_;
  SimBus& bus_;
  uint8_t regs_[kWindowSize] = {};
  uint8_t dll_ = 0, dlm_ = 0, dld_ = 0, ier_ = 0, lcr_ = 0, mcr_ = 0;
  bool fifoOn_ = false;
  bool overrun_ = false;
  uint8_t lastRx_ = 0;
  std::deque<Tx> tx_;
  std::deque<Rx> rx_;
  size_t rxErrors_ = 0;  // characters in the receive FIFO that came with an error
  uint64_t lastTxEnd_ = 0;
  mutable LineSetting line_;
  mutable bool lineStale_ = true;
  // The last speed of arriving characters checked against the line's, and
  // the answer; stale with the line.
  mutable uint64_t checkedBaudBits_ = 0;
  mutable bool checkedSpeedOk_ = false;
  uint64_t lag_ = 0;
  bool lastWasTransmit_ = false;  // the previous access wrote the transmit register
  uint32_t outside_ = 0, txOverflows_ = 0;
};

}  // namespace dpsim
