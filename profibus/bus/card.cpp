#include "profibus/bus/card.h"

#include <cstdio>
#include <cstdlib>

#include "platform/system/clock.h"
#include "profibus/bus/devicesearch.h"

TVicPort* CardPort = nullptr;
uint8_t DriverOpened = 0;
uint8_t CardFound = 0;

namespace cardio {

namespace {

std::string Hex32(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

std::function<void()>& Pump() {
  static std::function<void()> pump;
  return pump;
}

constexpr uint32_t kGapMicros = 2000;
// Turns of a wait without the clock moving after which the clock counts as
// stopped (a working clock moves within a few hundred turns).
constexpr uint32_t kStuckClockTurns = 1000000;
constexpr uint8_t kLsrDataReady = 0x01;
constexpr uint8_t kLsrTxEmpty = 0x40;

// One pending window message per telegram: a wait of a few milliseconds
// keeps the window alive with that, and the dispatch costs more than the
// register reads of the whole wait.
void PumpOnce() {
  if (Pump()) Pump()();
}

}  // namespace

void SetCardMessagePump(std::function<void()> pump) { Pump() = std::move(pump); }

uint32_t CardMicros() { return uint32_t(CurrentClock().MonotonicNanos() / 1000u); }

void ResetCardUnit() {
  ProcessCard().Reset();
  CardAddress = 0;
  CardFound = 0;
}

}  // namespace cardio

using cardio::Hex32;

Card& ProcessCard() {
  static Card* card = new Card;  // lives as long as the process, like its mapping
  return *card;
}

void Card::Fail(CardError error, std::string text) {
  error_ = error;
  errorText_ = std::move(text);
}

std::string Card::Name() const {
  if (!window_) return "no card";
  if (cardio::DriverBackend() == dpsim::CardBackend::Sim) return "simulated card at " + Hex32(address_);
  for (const cardio::PciCard& c : cardio::DriverCards())
    if (address_ >= c.memStart && address_ <= c.memEnd) return "card " + c.name + " at " + Hex32(address_);
  return "card at " + Hex32(address_);
}

std::string Card::MapFailureText(uint32_t address) const {
  if (address == 0) return "no card address";
  if (cardio::DriverBackend() == dpsim::CardBackend::None) {
    const char* setting = std::getenv("KOV_CARD");
    if (dpsim::ParseCardSetting(setting) == dpsim::CardSetting::Invalid)
      return std::string("no card (KOV_CARD=") + setting + ")";
    return "no card found";
  }
  if (window_ && address != address_) return "no card at " + Hex32(address) + ": the card is at " + Hex32(address_);
  return "no card at " + Hex32(address);
}

bool Card::Map(uint32_t address) {
  Fail(CardError::None, "");
  if (address == 0) {
    Fail(CardError::NoAddress, MapFailureText(address));
    return false;
  }
  // The window is mapped once: another address would still reach the first
  // card, so it fails and changes nothing.
  if (window_ && address != address_) {
    Fail(CardError::NoCard, MapFailureText(address));
    return false;
  }
  // Two masters would drive one bus: the card is one process's at a time.
  if (!hold_ && !ownWindow_) {
    std::string why;
    hold_ = cardio::HoldCardAt(address, why);
    if (!hold_) {
      if (!why.empty()) Fail(CardError::InUse, "card " + why);
      else Fail(CardError::NoCard, MapFailureText(address));
      return false;
    }
  }
  if (!window_) {
    RegisterWindow* w = MapPhysToLinear(address, kCardWindowSize);
    if (!w || w->Size() < kCardWindowSize) {
      hold_.reset();
      Fail(CardError::NoCard, MapFailureText(address));
      return false;
    }
    window_ = w;
    address_ = address;
  }
  return true;
}

void Card::Release() { hold_.reset(); }

void Card::UseWindow(RegisterWindow* window, uint32_t address) {
  hold_.reset();
  window_ = window;
  address_ = window ? address : 0;
  ownWindow_ = window != nullptr;
}

void Card::Reset() {
  Release();
  window_ = nullptr;
  address_ = 0;
  ownWindow_ = false;
  lineSpeed_ = 0;
  lineResets_ = 0;
  Fail(CardError::None, "");
}

bool Card::RxReady() { return (Read(kCardLineStatus) & cardio::kLsrDataReady) != 0; }

bool Card::WaitTxEmpty() {
  if (!window_) return false;
  const uint32_t start = cardio::CardMicros();
  uint32_t last = start, still = 0;
  for (uint32_t polls = 0;; ++polls) {
    if (Read(kCardLineStatus) & cardio::kLsrTxEmpty) return true;
    // The character on the line ends first; time that jumps there is looked
    // at at once, else the clock is read now and then only: the card reports
    // within one telegram time, and a clock read costs more than a register
    // read.
    if (!window_->SkipToNextEvent(UINT64_MAX) && polls % 64 != 63) continue;
    const uint32_t now = cardio::CardMicros();
    if (uint32_t(now - start) >= kCardTxEmptyLimitMs * 1000u) return false;
    still = now == last ? still + 1 : 0;
    last = now;
    if (still > cardio::kStuckClockTurns / 64) return false;
  }
}

void Card::ApplyLineSetup() {
  if (!window_) return;
  Write(kCardReg8, uint8_t(Read(kCardReg8) | 0x20));
  Write(kCardReg6, uint8_t(Read(kCardReg6) & 0x0F));
  Write(kCardFifoControl, 1);
}

void Card::ResetFifo() {
  Write(kCardFifoControl, 7);
  Write(kCardFifoControl, 1);
}

void Card::DiscardReceived() { Write(kCardFifoControl, 0x03); }

bool Card::ResetLine() {
  if (!window_) return false;
  ++lineResets_;
  ApplyLineSetup();
  return true;
}

void Card::SetBaud(int32_t speed) {
  lineSpeed_ = speed;
  if (!window_) return;
  Write(kCardLineControl, kCardLine8E1);
  Write(kCardMode8X, 0);
  Write(kCardMode4X, 0);
  const CardDivisor d = CardDivisorFor(speed);
  const uint8_t lcr = Read(kCardLineControl);
  Write(kCardLineControl, uint8_t(lcr | 0x80));
  Write(kCardData, d.whole);
  Write(kCardDivisorHigh, 0);
  Write(kCardFifoControl, d.sixteenths);
  Write(kCardLineControl, lcr);
  ApplyLineSetup();
}

// Waits up to `micros` for a received byte. The clock is first read when
// the first look finds nothing: a byte already waiting costs no clock read,
// so reading a burst never falls behind the line and the pause that ends an
// answer is measured from (nearly) its last byte.
bool Card::ReadByteWithin(uint32_t micros, uint8_t& value) {
  bool started = false;
  uint32_t start = 0, last = 0, still = 0;
  uint64_t endNanos = 0;
  for (;;) {
    if (RxReady()) break;
    const uint64_t nanos = CurrentClock().MonotonicNanos();
    const uint32_t now = uint32_t(nanos / 1000u);
    if (!started) {
      started = true;
      start = last = now;
      endNanos = nanos - nanos % 1000u + uint64_t(micros) * 1000u;
    }
    // The thread may have been held between the look and the clock read:
    // one more look, so that a byte that came meanwhile is not taken for
    // the end of the answer.
    if (uint32_t(now - start) >= micros) {
      if (RxReady()) break;
      return false;
    }
    // A simulated card knows when its next byte comes: time goes straight
    // there, or to the wait's end, instead of by turns of this loop. A real
    // card is polled.
    if (window_) window_->SkipToNextEvent(endNanos);
    // A clock that never moves must not hold the thread for ever.
    still = now == last ? still + 1 : 0;
    last = now;
    if (still > cardio::kStuckClockTurns) return false;
  }
  value = Read(kCardData);
  return true;
}

bool Card::ReadByte(uint32_t timeoutMs, uint8_t& value) {
  cardio::PumpOnce();
  const uint64_t us = uint64_t(timeoutMs) * 1000u;
  return ReadByteWithin(us > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(us), value);
}

bool Card::Transfer(uint32_t offset, int count, const uint8_t* bytes, bool wantAnswer, uint8_t (&answer)[256]) {
  answer[0] = 0;
  Fail(CardError::None, "");
  if (!window_ || offset >= window_->Size() || count < 0 || count > kCardMaxTransfer || (count > 0 && !bytes)) {
    return false;
  }
  for (int i = 0; i < count; ++i) Write(offset, bytes[i]);
  if (!wantAnswer) return true;
  if (!WaitTxEmpty()) {
    Fail(CardError::TxTimedOut, Name() + ": a telegram did not leave the card within " +
                                    std::to_string(kCardTxEmptyLimitMs) +
                                    " ms; the card is faulty, or its line has no speed set");
    return false;
  }
  cardio::PumpOnce();
  uint32_t wait = CardFirstByteMicros(lineSpeed_);
  int k = 1;
  uint8_t value = 0;
  while (ReadByteWithin(wait, value)) {
    answer[k] = value;
    answer[0] = uint8_t(k);
    wait = cardio::kGapMicros;
    if (++k > kCardMaxTransfer) {
      // A line that keeps talking: the rest is dropped, not left for the
      // next telegram to read as its answer.
      ResetFifo();
      break;
    }
  }
  return true;
}

void OpenCardDriver() {
  ProcessCard().Release();
  ProcessCard().UseWindow(nullptr);
  if (!CardPort) CardPort = new TVicPort;  // lives as long as the process
  CardPort->Open();
  DriverOpened = CardPort->Opened;
}

void CloseCardDriver() {
  ProcessCard().Release();
  if (DriverOpened && CardPort) CardPort->Close();
  DriverOpened = 0;
}

bool FindCardAddress(uint32_t& address) {
  address = 0;
  TVicRes res;
  if (!res.FindDevice(cardio::kCardDescription)) return false;
  // A device listed without a memory range is no card: its "first range"
  // would read as all bits set.
  if (res.MemCount == 0) return false;
  address = res.GetMemBase(1);
  CardFound = 1;
  return true;
}

bool MapCard(uint32_t address) {
  if (!ProcessCard().Map(address)) return false;
  CardAddress = address;
  return true;
}

bool CardMapped() { return ProcessCard().Mapped(); }
void ReleaseCard() { ProcessCard().Release(); }
uint8_t ReadCardReg(uint32_t offset) { return ProcessCard().Read(offset); }
void WriteCardReg(uint32_t offset, uint8_t value) { ProcessCard().Write(offset, value); }
bool CardRxReady() { return ProcessCard().RxReady(); }
bool WaitCardTxEmpty() { return ProcessCard().WaitTxEmpty(); }
void ApplyCardLineSetup() { ProcessCard().ApplyLineSetup(); }
void ResetCardFifo() { ProcessCard().ResetFifo(); }
bool ResetCardLine() { return ProcessCard().ResetLine(); }
void SetCardBaud(int32_t speed) { ProcessCard().SetBaud(speed); }
bool ReadCardByte(uint32_t timeoutMs, uint8_t& value) { return ProcessCard().ReadByte(timeoutMs, value); }

bool CardTransfer(uint32_t offset, int count, const uint8_t* bytes, bool wantAnswer, uint8_t (&answer)[256]) {
  return ProcessCard().Transfer(offset, count, bytes, wantAnswer, answer);
}

uint32_t CardFirstByteMicros(int32_t speed) {
  // Standard slot times in bit times.
  uint32_t slotBits = 0;
  if (speed > 0 && speed <= 187500) slotBits = 100;
  else if (speed == 500000) slotBits = 200;
  else if (speed == 1500000) slotBits = 300;
  else if (speed == 3000000) slotBits = 400;
  if (!slotBits) return cardio::kGapMicros;
  const uint64_t bits = slotBits + 11;  // and the first character itself
  const uint64_t us = (bits * 1000000u + uint64_t(speed) - 1) / uint64_t(speed);
  return us > cardio::kGapMicros ? uint32_t(us) : cardio::kGapMicros;
}
