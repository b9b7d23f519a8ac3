/*
 * Builds the byte sequences of the master's telegrams and checks the answers that come back. The
 * builders in dptel return a Telegram, which is empty when its data would not fit, and
 * SendTelegram sends nothing for an empty one. SapRequest puts a five-byte header with the SAP
 * flag before a service's data, and Sd2 frames that unit. DpTelegramLayer sends through its card
 * and copies the answer into TelegramAnswer and AnswerLength. It rewrites a fixed-length SD3
 * answer into SD2 form, so AnswerFrom and AnswerCodeFrom only check two shapes.
 */
#include "profibus/bus/dptelegram.h"

#include <algorithm>
#include <cstring>

#include "profibus/bus/card.h"
#include "profibus/bus/dpmaster.h"

namespace dptel {
namespace {

constexpr uint8_t kSd1 = 0x10, kSd2 = 0x68, kSd3 = 0xA2, kEd = 0x16, kShortAck = 0xE5;
constexpr uint8_t kSapFlag = 0x80;

// The sum wraps to a byte: 0x80 + 0x90 = 0x110 gives 0x10.
uint8_t Sum(const uint8_t* p, int n) {
  unsigned s = 0;
  for (int i = 0; i < n; ++i) s += p[i];
  return uint8_t(s);
}

// The data may take at most kMaxSd2DataUnit - 5 bytes so the header fits too. The flag is added to
// the station, so station 3 becomes 0x83, and the source byte carries the flag with address 0.
Telegram SapRequest(uint8_t station, uint8_t fc, uint8_t dsap, const uint8_t* data, int count) {
  if (count < 0 || count > kMaxSd2DataUnit - 5) return {};
  uint8_t unit[kMaxSd2DataUnit];
  unit[0] = uint8_t(kSapFlag + station);
  unit[1] = kSapFlag;
  unit[2] = fc;
  unit[3] = dsap;
  unit[4] = kMasterSsap;
  if (count > 0) std::memcpy(unit + 5, data, size_t(count));
  return Sd2(unit, count + 5);
}

}  // namespace

// The check byte is da + sa + fc wrapped to a byte, the same check AnswerFrom applies to a
// six-byte answer.
Telegram Sd1(uint8_t da, uint8_t sa, uint8_t fc) {
  return {kSd1, da, sa, fc, uint8_t(da + sa + fc), kEd};
}

// The length goes out twice, and the sum covers only the unit. A 5-byte unit gives 11 bytes on the
// line, its length plus six, as AnswerComplete expects.
Telegram Sd2(const uint8_t* unit, int count) {
  if (count < 0 || count > kMaxSd2DataUnit) return {};
  Telegram t{kSd2, uint8_t(count), uint8_t(count), kSd2};
  t.insert(t.end(), unit, unit + count);
  t.push_back(Sum(unit, count));
  t.push_back(kEd);
  return t;
}

Telegram FdlStatusRequest(uint8_t station) { return Sd1(station, 0, 0x49); }
Telegram PollRequest(uint8_t station) { return Sd1(station, 0, 0x6C); }
Telegram SlaveDiagRequest(uint8_t station) { return SapRequest(station, 0x6D, 60, nullptr, 0); }
Telegram GetCfgRequest(uint8_t station) { return SapRequest(station, 0x6C, 59, nullptr, 0); }

Telegram SetPrmRequest(const DpSlaveSlot& slot) {
  // Refusing a longer parameter set keeps the copy below inside data.
  if (slot.PrmLen > kMaxPrmBytes) return {};
  uint8_t data[7 + kMaxPrmBytes];
  data[0] = slot.WatchDog != 0 ? 0x88 : 0x80;
  // The two factors together carry the whole watchdog, not its low byte.
  const WatchdogFactors wd = WatchdogFactorsFor(unsigned(std::clamp<int32_t>(slot.WatchDog, 0, 65535)));
  data[1] = wd.First;
  data[2] = wd.Second;
  data[3] = kMasterMinTsdr;
  data[4] = uint8_t(slot.Ident >> 8);
  data[5] = uint8_t(slot.Ident);
  data[6] = 0;
  std::memcpy(data + 7, slot.PrmBytes, slot.PrmLen);
  return SapRequest(slot.Station, 0x6D, 61, data, 7 + slot.PrmLen);
}

Telegram ChkCfgRequest(const DpSlaveSlot& slot) {
  if (slot.CfgLen > kMaxCfgBytes) return {};
  return SapRequest(slot.Station, 0x6D, 62, slot.CfgBytes, slot.CfgLen);
}

Telegram BroadcastTelegram() {
  const uint8_t unit[] = {0xFF, 0x80, 0x46, 0x3D, 0x3E, 0x00, 0x00};
  return Sd2(unit, int(sizeof unit));
}

// No outputs means a poll telegram instead of an SD2. Larger counts are refused so the copy fits
// the unit after its three header bytes.
Telegram DataExchangeRequest(uint8_t station, const uint8_t* outputs, int count) {
  if (count <= 0) return PollRequest(station);
  if (count > kMaxOutputBytes) return {};
  uint8_t unit[kMaxSd2DataUnit] = {station, 0x00, 0x6C};
  std::memcpy(unit + 3, outputs, size_t(count));
  return Sd2(unit, count + 3);
}

Telegram FillerTelegram() {
  Telegram t;
  for (int i = 0; i < 25; ++i) t.insert(t.end(), {0xDC, 0x00, 0x00});
  return t;
}

}  // namespace dptel

// With a negative sap, both address bytes must lack the SAP flag. With a sap, both must carry it,
// and the answer's SAPs (low six bits) must be the master's and the one asked for.
bool DpTelegramLayer::AnswerFrom(int station, int sap) const {
  const uint8_t* a = TelegramAnswer;
  int da, sa, fc;
  if (AnswerLength == 6 && a[0] == dptel::kSd1) {
    if (a[5] != dptel::kEd || uint8_t(a[1] + a[2] + a[3]) != a[4]) return false;
    da = a[1], sa = a[2], fc = a[3];
  } else if (a[0] == dptel::kSd2 && AnswerLength >= 9) {
    const int le = a[1];
    if (le < 3 || a[2] != le || a[3] != dptel::kSd2 || AnswerLength != le + 6 || a[le + 5] != dptel::kEd ||
        !CheckSd2Answer(a))
      return false;
    da = a[4], sa = a[5], fc = a[6];
    // The check le < 5 keeps bytes 7 and 8 inside the unit before they are read.
    if (sap >= 0 && (le < 5 || (a[7] & 0x3F) != kMasterSsap || (a[8] & 0x3F) != sap)) return false;
  } else {
    return false;
  }
  // Bit 6 of the function code marks a request: a station's answer has it clear.
  const bool extended = sap >= 0;
  // The answer must be addressed to station 0, the master, and come from the station asked.
  return (da & 0x7F) == 0 && (sa & 0x7F) == station && bool(da & dptel::kSapFlag) == extended &&
         bool(sa & dptel::kSapFlag) == extended && (fc & 0xC0) == 0;
}

int DpTelegramLayer::AnswerCodeFrom(int station) const {
  if (!AnswerFrom(station)) return -1;
  // The function code sits at byte 3 in SD1 and byte 6 in SD2. The result is -1 when the answer is
  // not valid.
  return TelegramAnswer[0] == dptel::kSd1 ? TelegramAnswer[3] : TelegramAnswer[6];
}

// Length byte plus six framing bytes: a length of 0x0B needs 17 bytes.
bool DpTelegramLayer::AnswerComplete() const { return AnswerLength >= 3 && AnswerLength == TelegramAnswer[1] + 6; }

bool DpTelegramLayer::DiagAnswerComplete() const { return AnswerComplete() && AnswerLength >= 17; }

bool DpTelegramLayer::NormalizeSd3Answer() {
  // A2 DA SA FC D1..D8 FCS 16 becomes 68 0B 0B 68 DA SA FC D1..D8 FCS 16: the
  // check byte covers the same bytes in both forms.
  if (AnswerLength != 14 || TelegramAnswer[0] != dptel::kSd3) return false;
  // The 13 copied bytes are DA, SA, FC, the eight data bytes, the check byte and the end byte.
  uint8_t sd2[17] = {dptel::kSd2, 11, 11, dptel::kSd2};
  std::memcpy(sd2 + 4, TelegramAnswer + 1, 13);
  std::memcpy(TelegramAnswer, sd2, sizeof sd2);
  AnswerLength = 17;
  return true;
}

DpTelegramLayer::DpTelegramLayer(Card& card) : card_(card) {}

bool DpTelegramLayer::IsShortAck() const { return AnswerLength == 1 && TelegramAnswer[0] == dptel::kShortAck; }

bool DpTelegramLayer::SendTelegram(const uint8_t* bytes, int count, bool wantAnswer) {
  uint8_t send[256] = {};
  uint8_t answer[256] = {};
  if (count < 0 || count > kCardMaxTransfer || CardFailed) {
    AnswerLength = 0;
    return false;
  }
  if (count > 0) std::memcpy(send, bytes, size_t(count));
  // What came after the master stopped listening (a late answer, the rest of
  // a long one) belongs to an earlier telegram, not to this one.
  if (wantAnswer) card_.DiscardReceived();
  const bool sent = card_.Transfer(0, count, send, wantAnswer, answer);
  // Once marked failed, the card is refused at the check above until CardFailed is cleared.
  if (!sent && card_.TransferTimedOut()) CardFailed = true;
  // The card's answer buffer holds the length in its first byte and the answer after it.
  AnswerLength = answer[0];
  if (AnswerLength > 0) std::memcpy(TelegramAnswer, answer + 1, size_t(AnswerLength));
  NormalizeSd3Answer();
  return sent;
}

bool DpTelegramLayer::SendTelegram(const dptel::Telegram& t, bool wantAnswer) {
  // An empty telegram is one the builders refused: nothing goes out.
  if (t.empty()) {
    AnswerLength = 0;
    return false;
  }
  return SendTelegram(t.data(), int(t.size()), wantAnswer);
}

bool DpTelegramLayer::RequestFdlStatus(int station) {
  if (station < 0 || station > 126) return false;
  // The FIFO is reset before the status request goes out.
  card_.ResetFifo();
  SendTelegram(dptel::FdlStatusRequest(uint8_t(station)), true);
  return AnswerFrom(station);
}

void DpTelegramLayer::PollSlaveInputs(int station) {
  if (station < 0 || station > 126) {
    AnswerLength = 0;
    return;
  }
  SendTelegram(dptel::PollRequest(uint8_t(station)), true);
}

void DpTelegramLayer::SendSd2Telegram(int le, const uint8_t* bytes, bool wantAnswer) {
  SendTelegram(dptel::Sd2(bytes, le), wantAnswer);
}

void DpTelegramLayer::SendBroadcastTelegram() { SendTelegram(dptel::BroadcastTelegram(), true); }

// Sends 75 bytes through the free CardTransfer rather than through any layer's card.
void SendFillerTelegram() {
  // No answer is awaited: no master's last answer changes.
  const dptel::Telegram t = dptel::FillerTelegram();
  uint8_t none[256];
  CardTransfer(0, int(t.size()), t.data(), false, none);
}

bool CheckSd2Answer(const uint8_t* answer) {
  // For le = 11 the sum covers bytes 4..14 and is compared with byte 15.
  if (answer[0] != 0x68) return false;
  const int le = answer[1];
  // The check byte must lie inside the 256-byte answer.
  if (4 + le > 255) return false;
  unsigned sum = 0;
  for (int i = 4; i <= 3 + le; ++i) sum += answer[i];
  return uint8_t(sum) == answer[4 + le];
}
