// The DP telegrams the software master sends as station 0, the answer they
// get back and how it is judged. Every request waits for its answer; the
// callers decide what a missing or bad answer means.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/system/wintypes.h"
#include "profibus/config/stationlimits.h"

#pragma pack(push, 1)
// A station's diagnosis as handed to the caller: ident low, ident high,
// station, then the extended diagnosis bytes. Length 0 = no diagnosis.
struct ProBDiag {
  BYTE Length;
  BYTE Value[100];  // Value[0] is value 1
};
#pragma pack(pop)
static_assert(sizeof(ProBDiag) == 101);

constexpr int kProBDiagValues = 100;
constexpr uint8_t kMasterSsap = 62;
// Function codes of a station's answer: data of low priority, data of high
// priority (the station has a diagnosis to read), and "no service" (the
// service asked is not open: a station out of data exchange answers its
// data exchange so).
constexpr uint8_t kFcDataLow = 0x08;
constexpr uint8_t kFcDataHigh = 0x0A;
constexpr uint8_t kFcNoService = 0x03;

struct DpSlaveSlot;
class Card;

namespace dptel {

using Telegram = std::vector<uint8_t>;

// Builders: the bytes on the wire. An SD2 whose data unit exceeds 249 bytes
// (the telegram would pass 255) gives an empty telegram.
Telegram Sd1(uint8_t da, uint8_t sa, uint8_t fc);
Telegram Sd2(const uint8_t* unit, int count);
Telegram FdlStatusRequest(uint8_t station);
Telegram PollRequest(uint8_t station);
Telegram SlaveDiagRequest(uint8_t station);
Telegram GetCfgRequest(uint8_t station);
Telegram SetPrmRequest(const DpSlaveSlot& slot);
Telegram ChkCfgRequest(const DpSlaveSlot& slot);
Telegram BroadcastTelegram();
Telegram DataExchangeRequest(uint8_t station, const uint8_t* outputs, int count);
Telegram FillerTelegram();

}  // namespace dptel

// 25 token frames of station 0 to itself; auto-baud stations lock on them.
// No answer is awaited.
void SendFillerTelegram();
// The answer's FCS matches the bytes it covers.
bool CheckSd2Answer(const uint8_t* answer);

// One master's line: the telegrams it sends and the last answer they got.
// The master holds it (DpMaster derives from it); the bus scan keeps an
// answer of its own, so a scan never changes what the master last saw.
class DpTelegramLayer {
 public:
  // The line runs on `card`; the caller keeps it alive.
  explicit DpTelegramLayer(Card& card);
  Card& LineCard() const { return card_; }

  // The last answer from its start delimiter on. A missing answer sets
  // AnswerLength to 0 and leaves the previous bytes in place.
  uint8_t TelegramAnswer[256] = {};
  int32_t AnswerLength = 0;
  // Set when a telegram timed out on the card itself (its transmitter never
  // emptied): from then on nothing is sent, until the owner clears it.
  bool CardFailed = false;

  // Sends raw bytes and keeps the answer; false when the card refused them
  // or has failed.
  bool SendTelegram(const uint8_t* bytes, int count, bool wantAnswer);
  bool SendTelegram(const dptel::Telegram& t, bool wantAnswer);
  bool RequestFdlStatus(int station);
  void PollSlaveInputs(int station);
  void SendSd2Telegram(int le, const uint8_t* bytes, bool wantAnswer);
  void SendBroadcastTelegram();

  // The answer is one sound frame from `station` to the master, and nothing
  // else: an SD1 or SD2 frame whose lengths, check byte and end delimiter
  // are right, addressed from the station to station 0, with a response's
  // function code. With `sap` (the service access point asked) the frame
  // carries the address extensions and that SAP as its source.
  bool AnswerFrom(int station, int sap = -1) const;
  // The function code of an answer that AnswerFrom(station) takes (an SD1
  // frame's or an SD2 frame's, each from its own place), else -1.
  int AnswerCodeFrom(int station) const;
  // An SD2 answer whose length matches its LE byte.
  bool AnswerComplete() const;
  // A diagnosis answer long enough to carry the six standard bytes.
  bool DiagAnswerComplete() const;
  // Rewrites an SD3 answer (fixed eight data bytes) in the SD2 layout, so the
  // data and function code sit where an SD2 answer has them.
  bool NormalizeSd3Answer();
  // A single-byte short acknowledgement (E5) came, and nothing else.
  bool IsShortAck() const;

 private:
  Card& card_;
};
