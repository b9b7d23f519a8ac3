#include "profibus/sim/uart.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dpsim {

SimUart::SimUart(VirtualClock& clock, SimBus& bus) : clock_(clock), bus_(bus) {}

uint32_t SimUart::Divisor16() const {
  uint32_t whole = uint32_t(dlm_) << 8 | dll_;
  if (whole == 0) whole = 65536;
  return whole * 16 + (dld_ & 0x0F);
}

int SimUart::Prescaler() const {
  if (regs_[kMode4X] & 1) return 4;
  if (regs_[kMode8X] & 1) return 8;
  return 16;
}

double SimUart::Baud() const { return double(kClockHz) * 16.0 / (double(Prescaler()) * Divisor16()); }

const LineSetting& SimUart::Line() const {
  if (!lineStale_) return line_;
  LineSetting l;
  l.baud = Baud();
  l.lcr = lcr_;
  // One bit lasts prescaler x divisor cycles of 8 ns; counted in half bits
  // so that 1.5 stop bits stay exact.
  const uint64_t halfBits = uint64_t(std::llround(l.Bits() * 2));
  l.charNanos = halfBits * uint64_t(Prescaler()) * Divisor16() / 4;
  l.idleNanos = l.IdleNanos();
  line_ = l;
  lineStale_ = false;
  checkedBaudBits_ = 0;
  return line_;
}

bool SimUart::SpeedMatches(double baud) {
  const LineSetting& mine = Line();
  uint64_t bits;
  std::memcpy(&bits, &baud, sizeof bits);
  if (bits != checkedBaudBits_ || bits == 0) {
    checkedSpeedOk_ = std::fabs(baud - mine.baud) <= baud * SimBus::kBaudTolerance;
    checkedBaudBits_ = bits;
  }
  return checkedSpeedOk_;
}

void SimUart::Sync() { SyncTo(LineNow()); }

bool SimUart::SkipToNextEvent(uint64_t untilNanos) {
  if (clock_.RealTime() || &CurrentClock() != &clock_) return false;
  const uint64_t now = clock_.Now();
  SyncTo(now);
  if (!rx_.empty()) return true;  // a character is already waiting
  uint64_t next = untilNanos;
  // A sent character reaches the bus when it ends, and may make a slave answer.
  if (!tx_.empty()) next = std::min(next, tx_.front().end);
  if (bus_.ArrivalPending()) next = std::min(next, bus_.NextArrivalEnd());
  if (next > now && next != UINT64_MAX) clock_.Step(next - now);
  return true;
}

void SimUart::SyncTo(uint64_t now) {
  while (!tx_.empty() && tx_.front().end <= now) {
    const Tx t = tx_.front();
    tx_.pop_front();
    if (t.loop) Receive(t.value, 0);
    else bus_.MasterChar(t.value, t.end, t.line);
  }
  if (!bus_.ArrivalPending()) return;
  for (Arrival a; bus_.NextArrival(now, a);) {
    if (Loopback()) continue;  // the receiver listens to the transmitter only
    const LineSetting& mine = Line();
    if (!SpeedMatches(a.line.baud)) Receive(uint8_t(a.value * 37 + 11), kLsrFraming);  // sampled at the wrong instants
    else if ((a.line.lcr & 0x7F) != (mine.lcr & 0x7F)) Receive(a.value, kLsrFraming | kLsrParity);
    else Receive(a.value, 0);
  }
}

void SimUart::Receive(uint8_t v, uint8_t errors) {
  if (rx_.size() >= Capacity()) {
    overrun_ = true;
    return;
  }
  rx_.push_back({v, errors});
  rxErrors_ += errors != 0;
}

size_t SimUart::TxWaiting(uint64_t now) const {
  // In time order, and only the first character can be on the line.
  return tx_.size() - (!tx_.empty() && tx_.front().start <= now ? 1 : 0);
}

void SimUart::Transmit(uint8_t v, uint64_t now) {
  if (TxWaiting(now) >= Capacity()) {
    ++txOverflows_;
    return;
  }
  const LineSetting& line = Line();
  const uint64_t start = lastTxEnd_ > now ? lastTxEnd_ : now;
  lastTxEnd_ = start + line.charNanos;
  tx_.push_back({v, start, lastTxEnd_, line, Loopback()});
}

void SimUart::FifoControl(uint8_t v, uint64_t now) {
  const bool on = v & 1;
  const bool reset = on != fifoOn_;  // switching the FIFOs on or off empties them
  fifoOn_ = on;
  if (reset || (v & 2)) {
    rx_.clear();
    rxErrors_ = 0;
    overrun_ = false;
  }
  if (reset || (v & 4)) {
    // The character in the shift register still goes out.
    while (!tx_.empty() && tx_.back().start > now) tx_.pop_back();
    lastTxEnd_ = tx_.empty() ? std::min(lastTxEnd_, now) : tx_.back().end;
  }
}

uint8_t SimUart::LineStatus(uint64_t now) {
  uint8_t s = 0;
  if (!rx_.empty()) s |= kLsrDataReady | (rx_.front().errors & (kLsrParity | kLsrFraming));
  if (overrun_) s |= kLsrOverrun;
  if (rxErrors_) s |= kLsrFifoError;
  if (!TxWaiting(now)) s |= kLsrThrEmpty;
  if (tx_.empty()) s |= kLsrTxEmpty;
  overrun_ = false;
  return s;
}

uint8_t SimUart::Read8(uint32_t offset) {
  const uint64_t now = LineNow();
  lastWasTransmit_ = false;
  uint8_t v = 0xFF;
  if (offset >= kWindowSize) {
    ++outside_;
  } else {
    SyncTo(now);
    const bool dlab = lcr_ & kLcrDlab;
    switch (offset) {
      case kRhrThr:
        if (dlab) {
          v = dll_;
        } else {
          if (!rx_.empty()) {
            lastRx_ = rx_.front().value;
            rxErrors_ -= rx_.front().errors != 0;
            rx_.pop_front();
          }
          v = lastRx_;
        }
        break;
      case kIerDlm: v = dlab ? dlm_ : ier_; break;
      case kFcrDld: v = dlab ? dld_ : (fifoOn_ ? 0xC1 : 0x01); break;  // no interrupt pending
      case kLcr: v = lcr_; break;
      case kMcr: v = mcr_; break;
      case kLsr: v = LineStatus(now); break;
      default: v = regs_[offset]; break;
    }
  }
  clock_.ChargeAccess();
  return v;
}

void SimUart::Write8(uint32_t offset, uint8_t value) {
  uint64_t now = LineNow();
  const bool transmit = offset == kRhrThr && !(lcr_ & kLcrDlab);
  const bool follows = transmit && lastWasTransmit_;
  lastWasTransmit_ = transmit;
  if (offset >= kWindowSize) {
    ++outside_;
  } else {
    // A program that writes a telegram byte after byte fills a real card's
    // FIFO far faster than the line empties it. On the real clock a slow or
    // interrupted host would leave the line idle in mid-frame, and the
    // stations would drop the frame: a write that follows the previous one
    // while the frame is still open goes out where the line ran dry, and the
    // line's time from then on leaves out what the host lost.
    if (follows && clock_.RealTime() && now > lastTxEnd_) {
      SyncTo(lastTxEnd_);
      if (bus_.MasterFrameOpen()) {
        lag_ += now - lastTxEnd_;
        now = lastTxEnd_;
      }
    }
    SyncTo(now);
    const bool dlab = lcr_ & kLcrDlab;
    if (!transmit && offset != kMcr && !(offset == kFcrDld && !dlab)) lineStale_ = true;
    switch (offset) {
      case kRhrThr:
        if (dlab) dll_ = value;
        else Transmit(value, now);
        break;
      case kIerDlm:
        if (dlab) dlm_ = value;
        else ier_ = value;
        break;
      case kFcrDld:
        if (dlab) dld_ = value;
        else FifoControl(value, now);
        break;
      case kLcr: lcr_ = value; break;
      case kMcr: mcr_ = value; break;
      case kLsr: break;  // read only
      default: regs_[offset] = value; break;
    }
  }
  clock_.ChargeAccess();
}

}  // namespace dpsim
