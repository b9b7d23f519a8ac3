#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

#include "platform/system/clock.h"
#include "profibus/bus/busscan.h"
#include "profibus/bus/card.h"
#include "profibus/bus/dpmaster.h"
#include "tools/fuzz/fuzzdriver.h"

namespace {

// A clock that moves on a little at every reading, so that every wait of the
// master (for a byte, for the transmitter, for the start-up pauses) ends
// after a bounded number of turns without real time passing.
class SteppingClock final : public Clock {
 public:
  uint64_t MonotonicNanos() override { return nanos_ += 100000; }
  void LocalTime(SYSTEMTIME& out) override { out = SYSTEMTIME{}; }
  void SkipTo(uint64_t n) { nanos_ = std::max(nanos_, n); }
  void Advance(uint64_t n) { nanos_ += n; }

 private:
  uint64_t nanos_ = 1000000000ull;
};

// The card's register window with a slave behind it that answers each
// telegram with the input's next piece: a length byte (low seven bits; 0 is
// no answer at all; the top bit joins the next piece to the same answer
// without a pause) and that many bytes. Once the input is used up, nothing
// answers. The transmitter is always empty; the answer's bytes are ready at
// once, and its end is the pause after them.
class AnswerWindow final : public RegisterWindow {
 public:
  AnswerWindow(const uint8_t* data, size_t size, SteppingClock& clock) : at_(data), end_(data + size), clock_(clock) {}

  uint8_t Read8(uint32_t offset) override {
    if (offset == kCardLineStatus) {
      if (sent_) Answer();
      sent_ = false;
      return uint8_t(0x60 | (rx_.empty() ? 0 : 1));
    }
    if (offset == kCardData && !(regs_[kCardLineControl] & 0x80)) {
      if (rx_.empty()) return 0;
      const uint8_t v = rx_.front();
      rx_.pop_front();
      return v;
    }
    return offset < sizeof regs_ ? regs_[offset] : 0xFF;
  }
  void Write8(uint32_t offset, uint8_t value) override {
    if (offset == kCardData && !(regs_[kCardLineControl] & 0x80)) sent_ = true;
    if (offset == kCardFifoControl && !(regs_[kCardLineControl] & 0x80) && (value & 0x02)) rx_.clear();
    if (offset < sizeof regs_) regs_[offset] = value;
  }
  uint32_t Size() const override { return kCardWindowSize; }
  bool SkipToNextEvent(uint64_t untilNanos) override {
    if (untilNanos != UINT64_MAX) clock_.SkipTo(untilNanos);
    return true;
  }

 private:
  void Answer() {
    for (bool more = true; more && at_ < end_;) {
      const uint8_t head = *at_++;
      more = head & 0x80;
      const size_t n = std::min<size_t>(head & 0x7F, size_t(end_ - at_));
      rx_.insert(rx_.end(), at_, at_ + n);
      at_ += n;
    }
  }

  const uint8_t* at_;
  const uint8_t* end_;
  SteppingClock& clock_;
  uint8_t regs_[kCardWindowSize] = {};
  bool sent_ = false;
  std::deque<uint8_t> rx_;
};

constexpr int kStation = 5;

}  // namespace

// The DP master and the bus scan reading a slave's answers through the
// card's registers: start-up, data exchange with its diagnosis reads, the
// configuration read and a station probe. The input's first two bytes give
// the station's input and output byte counts, the rest its answers.
void FuzzOne(const uint8_t* data, size_t size) {
  if (size < 2) return;
  SteppingClock clock;
  ScopedClock useClock(clock);
  AnswerWindow window(data + 2, size - 2, clock);
  cardio::ResetCardUnit();
  ProcessCard().UseWindow(&window);
  SetCardBaud(1500000);

  static ConfDp record;
  std::memset(&record, 0, sizeof record);
  record.TeteDeBus = 1;
  record.NumEsclave = kStation;
  record.Ident = 0x0A55;
  record.PrmData.SetText("1,2,3");
  record.PrmDataLen = 3;
  record.PrmInit.SetText("16,32");
  record.InputByte = data[0];
  record.OutputByte = data[1];
  record.WatchDog = 10;
  // A master of its own for each input, so one input's answers never reach the next.
  const auto held = std::make_unique<DpMaster>();
  DpMaster& master = *held;
  master.LoadMasterConfigTable(1, &record);

  uint8_t outputs[256] = {1, 2, 3}, inputs[256];
  const int slot = master.FindSlaveSlot(kStation);
  master.StartSlave(kStation);
  for (int i = 0; i < 6; ++i) {
    clock.Advance(3000000000ull);  // past the ready time and the restart pause
    master.ExchangeSlave(kStation, outputs, inputs);
  }
  master.GetSlaveCfg(slot);
  master.ReadSlaveDiag(slot);
  ProbeStation(kStation);
  cardio::ResetCardUnit();
}
