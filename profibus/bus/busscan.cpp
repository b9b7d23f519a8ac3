/*
 * Switches the card's loopback and line speed and probes single stations for the card test and the
 * bus scan, all through the free card calls on the process's card. Each probe resets the FIFO,
 * sends an FDL status request and collects the reply in ScanAnswer.
 */
#include "profibus/bus/busscan.h"

#include "profibus/bus/card.h"
#include "profibus/bus/dptelegram.h"

uint8_t ScanAnswer[256];

namespace {
constexpr uint8_t kLoopbackBit = 0x10;
constexpr uint8_t kModemHighBits = 0xE0;
constexpr int kLastProbedStation = 126;
}  // namespace

void SetCardLoopback(uint32_t channelOffset, bool on) {
  if (!CardMapped()) return;
  const uint32_t reg = channelOffset + kCardModemControl;
  const uint8_t mcr = ReadCardReg(reg);
  WriteCardReg(reg, on ? uint8_t(mcr | kLoopbackBit) : uint8_t(mcr & kModemHighBits));
}

void SetCardBaudLocal(int32_t speed) { SetCardBaud(speed); }

bool ProbeStation(int station) {
  // Cleared before any check, so a refused probe leaves an empty answer rather than the previous
  // station's.
  ScanAnswer[0] = 0;
  if (!CardMapped() || station < 0 || station > kLastProbedStation) return false;
  ResetCardFifo();
  const dptel::Telegram t = dptel::FdlStatusRequest(uint8_t(station));
  CardTransfer(kCardData, int(t.size()), t.data(), true, ScanAnswer);
  // Answer byte 2 (after the start delimiter and the destination) names the
  // station that answered.
  return ScanAnswer[0] >= 3 && ScanAnswer[3] == station;
}
