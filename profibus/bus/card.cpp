#include "profibus/bus/card.h"

#include <cstdio>
#include <cstdlib>

#include "platform/system/clock.h"
#include "profibus/bus/devicesearch.h"

TVicPort* CardPort = nullptr;
uint8_t DriverOpened = 0;
RegisterWindow* CardRegisters = nullptr;
uint8_t CardFound = 0;
int32_t LineResetCount = 0;
int32_t CardLineSpeed = 0;
std::string CardRefusal;

namespace cardio {

namespace {

uint32_t mappedAddress = 0;
std::unique_ptr<ProcessHold> hold;
bool transferTimedOut = false;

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

// Waits up to `micros` for a received byte. The clock is first read when
// the first look finds nothing: a byte already waiting costs no clock read,
// so reading a burst never falls behind the line and the pause that ends an
// answer is measured from (nearly) its last byte.
bool ReadByteWithin(uint32_t micros, uint8_t& value) {
  bool started = false;
  uint32_t start = 0, last = 0, still = 0;
  uint64_t endNanos = 0;
  for (;;) {
    if (CardRxReady()) break;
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
      if (CardRxReady()) break;
      return false;
    }
    // A simulated card knows when its next byte comes: time goes straight
    // there, or to the wait's end, instead of by turns of this loop. A real
    // card is polled.
    if (CardRegisters) CardRegisters->SkipToNextEvent(endNanos);
    // A clock that never moves must not hold the thread for ever.
    still = now == last ? still + 1 : 0;
    last = now;
    if (still > kStuckClockTurns) return false;
  }
  value = ReadCardReg(kCardData);
  return true;
}

// One pending window message per telegram: a wait of a few milliseconds
// keeps the window alive with that, and the dispatch costs more than the
// register reads of the whole wait.
void PumpOnce() {
  if (Pump()) Pump()();
}

}  // namespace

void SetCardMessagePump(std::function<void()> pump) { Pump() = std::move(pump); }

uint32_t CardMicros() { return uint32_t(CurrentClock().MonotonicNanos() / 1000u); }

bool TransferTimedOut() { return transferTimedOut; }

std::string MappedCardName() {
  if (!CardRegisters) return "no card";
  if (DriverBackend() == dpsim::CardBackend::Sim) return "simulated card at " + Hex32(mappedAddress);
  for (const PciCard& c : DriverCards())
    if (mappedAddress >= c.memStart && mappedAddress <= c.memEnd) return "card " + c.name + " at " + Hex32(mappedAddress);
  return "card at " + Hex32(mappedAddress);
}

std::string MapFailureText(uint32_t address) {
  if (!CardRefusal.empty()) return CardRefusal;
  if (address == 0) return "no card address";
  if (DriverBackend() == dpsim::CardBackend::None) {
    const char* setting = std::getenv("KOV_CARD");
    if (dpsim::ParseCardSetting(setting) == dpsim::CardSetting::Invalid)
      return std::string("no card (KOV_CARD=") + setting + ")";
    return "no card found";
  }
  if (CardRegisters && address != mappedAddress)
    return "no card at " + Hex32(address) + ": the card is at " + Hex32(mappedAddress);
  return "no card at " + Hex32(address);
}

void ResetCardUnit() {
  ReleaseCard();
  CardRegisters = nullptr;
  mappedAddress = 0;
  CardAddress = 0;
  CardFound = 0;
  LineResetCount = 0;
  CardLineSpeed = 0;
  CardRefusal.clear();
  transferTimedOut = false;
}

}  // namespace cardio

void OpenCardDriver() {
  ReleaseCard();
  CardRegisters = nullptr;
  if (!CardPort) CardPort = new TVicPort;  // lives as long as the process
  CardPort->Open();
  DriverOpened = CardPort->Opened;
}

void CloseCardDriver() {
  ReleaseCard();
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
  CardRefusal.clear();
  if (address == 0) return false;
  // The window is mapped once per process: another address would still
  // reach the first card, so it fails and changes nothing.
  if (CardRegisters && address != cardio::mappedAddress) return false;
  // Two masters would drive one bus: the card is one process's at a time.
  if (!cardio::hold) {
    std::string why;
    cardio::hold = cardio::HoldCardAt(address, why);
    if (!cardio::hold) {
      if (!why.empty()) CardRefusal = "card " + why;
      return false;
    }
  }
  if (!CardRegisters) {
    RegisterWindow* w = MapPhysToLinear(address, kCardWindowSize);
    if (!w || w->Size() < kCardWindowSize) {
      cardio::hold.reset();
      return false;
    }
    CardRegisters = w;
    cardio::mappedAddress = address;
  }
  CardAddress = address;
  return true;
}

bool CardMapped() { return CardRegisters != nullptr; }

void ReleaseCard() { cardio::hold.reset(); }

uint8_t ReadCardReg(uint32_t offset) { return CardRegisters ? CardRegisters->Read8(offset) : 0; }

void WriteCardReg(uint32_t offset, uint8_t value) {
  if (CardRegisters) CardRegisters->Write8(offset, value);
}

bool CardRxReady() { return (ReadCardReg(kCardLineStatus) & cardio::kLsrDataReady) != 0; }

bool WaitCardTxEmpty() {
  if (!CardRegisters) return false;
  const uint32_t start = cardio::CardMicros();
  uint32_t last = start, still = 0;
  for (uint32_t polls = 0;; ++polls) {
    if (ReadCardReg(kCardLineStatus) & cardio::kLsrTxEmpty) return true;
    // The character on the line ends first; time that jumps there is looked
    // at at once, else the clock is read now and then only: the card reports
    // within one telegram time, and a clock read costs more than a register
    // read.
    if (!CardRegisters->SkipToNextEvent(UINT64_MAX) && polls % 64 != 63) continue;
    const uint32_t now = cardio::CardMicros();
    if (uint32_t(now - start) >= kCardTxEmptyLimitMs * 1000u) return false;
    still = now == last ? still + 1 : 0;
    last = now;
    if (still > cardio::kStuckClockTurns / 64) return false;
  }
}

void ApplyCardLineSetup() {
  if (!CardRegisters) return;
  WriteCardReg(kCardReg8, uint8_t(ReadCardReg(kCardReg8) | 0x20));
  WriteCardReg(kCardReg6, uint8_t(ReadCardReg(kCardReg6) & 0x0F));
  WriteCardReg(kCardFifoControl, 1);
}

void ResetCardFifo() {
  WriteCardReg(kCardFifoControl, 7);
  WriteCardReg(kCardFifoControl, 1);
}

bool ResetCardLine() {
  if (!CardRegisters) return false;
  ++LineResetCount;
  ApplyCardLineSetup();
  return true;
}

void SetCardBaud(int32_t speed) {
  CardLineSpeed = speed;
  if (!CardRegisters) return;
  WriteCardReg(kCardLineControl, kCardLine8E1);
  WriteCardReg(kCardMode8X, 0);
  WriteCardReg(kCardMode4X, 0);
  const CardDivisor d = CardDivisorFor(speed);
  const uint8_t lcr = ReadCardReg(kCardLineControl);
  WriteCardReg(kCardLineControl, uint8_t(lcr | 0x80));
  WriteCardReg(kCardData, d.whole);
  WriteCardReg(kCardDivisorHigh, 0);
  WriteCardReg(kCardFifoControl, d.sixteenths);
  WriteCardReg(kCardLineControl, lcr);
  ApplyCardLineSetup();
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

bool ReadCardByte(uint32_t timeoutMs, uint8_t& value) {
  cardio::PumpOnce();
  const uint64_t us = uint64_t(timeoutMs) * 1000u;
  return cardio::ReadByteWithin(us > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(us), value);
}

bool CardTransfer(uint32_t offset, int count, const uint8_t* bytes, bool wantAnswer, uint8_t (&answer)[256]) {
  answer[0] = 0;
  cardio::transferTimedOut = false;
  if (!CardRegisters || offset >= CardRegisters->Size() || count < 0 || count > kCardMaxTransfer ||
      (count > 0 && !bytes)) {
    return false;
  }
  for (int i = 0; i < count; ++i) WriteCardReg(offset, bytes[i]);
  if (!wantAnswer) return true;
  if (!WaitCardTxEmpty()) {
    cardio::transferTimedOut = true;
    return false;
  }
  cardio::PumpOnce();
  uint32_t wait = CardFirstByteMicros(CardLineSpeed);
  int k = 1;
  uint8_t value = 0;
  while (cardio::ReadByteWithin(wait, value)) {
    answer[k] = value;
    answer[0] = uint8_t(k);
    wait = cardio::kGapMicros;
    if (++k > kCardMaxTransfer) {
      // A line that keeps talking: the rest is dropped, not left for the
      // next telegram to read as its answer.
      ResetCardFifo();
      break;
    }
  }
  return true;
}
