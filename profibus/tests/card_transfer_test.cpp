// Telegrams through the card access against the simulated card, under
// virtual time: what is collected as the answer, where the gap rule cuts it,
// how long a missing answer is awaited, and the tick count wrapping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/system/clock.h"
#include "profibus/bus/card.h"
#include "profibus/sim/simcard.h"
#include "profibus/tests/sim_helpers.h"

namespace {

using simtest::H;

constexpr const char* kFdl5 = "10 05 00 49 4E 16";
constexpr const char* kFdlAnswer5 = "10 00 05 00 05 16";
constexpr uint64_t kMs = 1000000;
constexpr uint64_t kTickWrap = (uint64_t(1) << 32) * kMs;  // the ms and the µs counts both wrap here

class SimTransfer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("KOV_CARD", "sim", 1);
    OpenCardDriver();
  }

  void Start(uint64_t startNanos, const std::string& slaves, int32_t speed = 500000, uint32_t granularityMs = 0) {
    installed_.reset();
    card_ = std::make_unique<dpsim::SimCard>(startNanos);
    installed_ = std::make_unique<ScopedClock>(card_->Clock());
    card_->Clock().SetTickGranularityMillis(granularityMs);
    dpsim::InstallSimCard(card_.get());
    std::string error;
    ASSERT_TRUE(card_->Bus().LoadSlaves(slaves, error)) << error;
    cardio::ResetCardUnit();
    ASSERT_TRUE(MapCard(dpsim::kSimCardAddress));
    SetCardBaud(speed);
  }
  void TearDown() override {
    cardio::SetCardWaitHook(nullptr);
    dpsim::InstallSimCard(nullptr);
    installed_.reset();
    cardio::ResetCardUnit();
  }

  std::string Ask(const std::string& hex) {
    const dpsim::Bytes req = H(hex);
    uint8_t answer[256] = {};
    EXPECT_TRUE(CardTransfer(0, int(req.size()), req.data(), true, answer));
    return dpsim::Hex(dpsim::Bytes(answer + 1, answer + 1 + answer[0]));
  }

  dpsim::SimCard& Card() { return *card_; }

 private:
  std::unique_ptr<dpsim::SimCard> card_;
  std::unique_ptr<ScopedClock> installed_;
};

TEST_F(SimTransfer, AnswerEndsAtTheFirstPauseOfTwoMilliseconds) {
  struct Case {
    const char* fault;
    const char* answer;
  };
  const Case faults[] = {
      {"", kFdlAnswer5},
      {"gap 3 1.9", kFdlAnswer5},
      {"gap 5 1.9", kFdlAnswer5},
      {"gap 3 2.1", "10 00 05"},
      {"gap 5 2.1", "10 00 05 00 05"},
  };
  struct Origin {
    uint64_t nanos;
    const char* where;
  };
  const Origin starts[] = {
      {1000 * kMs, "one second in"},
      {kTickWrap - 1 * kMs, "the tick count wraps during the answer"},
      {kTickWrap - 2 * kMs - 100000, "the tick count wraps during the pause"},
      {(uint64_t(1) << 32) * 1000 - 1 * kMs, "the microsecond count wraps"},
  };
  for (const Origin& s : starts) {
    for (const Case& c : faults) {
      Start(s.nanos, std::string("station 5\nident 0x1234\ncfg 0x13\n") + c.fault + "\n");
      EXPECT_EQ(Ask(kFdl5), c.answer) << c.fault << ", " << s.where;
    }
  }
}

TEST_F(SimTransfer, CoarseTickStillCollectsWholeAnswers) {
  for (uint64_t start : {1000 * kMs, kTickWrap - 5 * kMs}) {
    Start(start, "station 5\nident 0x1234\ncfg 0x13\n", 500000, 16);
    EXPECT_EQ(Ask(kFdl5), kFdlAnswer5);
    EXPECT_EQ(Ask("68 05 05 68 85 80 6D 3C 3E EC 16"), "68 0B 0B 68 80 85 08 3E 3C 02 05 00 FF 12 34 D3 16");
  }
}

TEST_F(SimTransfer, FirstByteIsAwaitedForTheSlotTime) {
  // At 45.45 kbit/s, 95 bit times of response delay and the first character
  // take 2.33 ms: past a plain 2 ms wait, within the slot time.
  Start(1000 * kMs, "station 5\nident 0x1234\ncfg 0x13\ntsdr 95\n", 45450);
  EXPECT_EQ(Ask(kFdl5), kFdlAnswer5);
}

TEST_F(SimTransfer, MissingAnswerIsAwaitedOnlyTheFirstByteTime) {
  struct Case {
    int32_t speed;
    double txMs;  // six characters of 11 bits
  };
  for (const Case& c : {Case{500000, 0.132}, Case{45450, 1.452}}) {
    Start(1000 * kMs, "station 5\nsilent\n", c.speed);
    const uint64_t before = Card().Clock().Now();
    EXPECT_EQ(Ask(kFdl5), "");
    const double waited = double(Card().Clock().Now() - before) / kMs - c.txMs;
    const double expected = CardFirstByteMicros(c.speed) / 1000.0;
    EXPECT_GE(waited, expected) << c.speed;
    EXPECT_LT(waited, expected + 0.2) << c.speed;
  }
}

// The card's clock, read as by a thread that the system held for a while
// just before each read.
class HeldClock final : public Clock {
 public:
  explicit HeldClock(dpsim::VirtualClock& c) : clock_(c) {}
  uint64_t MonotonicNanos() override {
    clock_.Step(holdNanos);
    return clock_.MonotonicNanos();
  }
  void LocalTime(SYSTEMTIME& out) override { clock_.LocalTime(out); }
  uint64_t holdNanos = 0;

 private:
  dpsim::VirtualClock& clock_;
};

TEST_F(SimTransfer, AByteThatCameWhileTheThreadWasHeldIsNotMissed) {
  // The answer comes 3.5 ms late: held 2.5 ms before each clock read of the
  // wait, the thread finds it 1 ms after the wait's start, but only after it
  // has read a clock that says the time is up.
  Start(1000 * kMs, "station 5\nident 0x1234\ncfg 0x13\nlate 3.5\n");
  HeldClock held(Card().Clock());
  ScopedClock use(held);
  cardio::SetCardWaitHook([&] { held.holdNanos = 2500000; });
  EXPECT_EQ(Ask(kFdl5), kFdlAnswer5);
}

TEST_F(SimTransfer, WaitsGoToTheNextCharacterInVirtualTime) {
  // Reads that cost no time: only going to the card's next event moves the
  // clock, so polling alone would never see the answer or the wait's end.
  struct Case {
    const char* bus;
    const char* answer;
  };
  for (const Case& c : {Case{"station 5\nident 0x1234\ncfg 0x13\n", kFdlAnswer5}, Case{"station 5\nsilent\n", ""}}) {
    Start(1000 * kMs, c.bus);
    Card().Clock().SetAccessCostNanos(0);
    Card().Clock().SetTickReadCostNanos(0);
    const uint64_t before = Card().Clock().Now();
    EXPECT_EQ(Ask(kFdl5), c.answer) << c.bus;
    // Six characters out at 500 kbit/s, then the first-byte wait or the
    // answer and the pause that ends it.
    const double waitedMs = double(Card().Clock().Now() - before) / kMs;
    EXPECT_GE(waitedMs, 0.131 + 2.0) << c.bus;
    EXPECT_LT(waitedMs, 0.132 + 2.0 + 0.5) << c.bus;
  }
}

TEST_F(SimTransfer, WaitRunsTheHookOncePerTelegram) {
  // A silent station: the whole first-byte wait passes, and a station that
  // answers: the pause after its answer passes. Either way once.
  int turns = 0;
  cardio::SetCardWaitHook([&] { ++turns; });
  for (const char* bus : {"station 5\nsilent\n", "station 5\nident 0x1234\ncfg 0x13\n"}) {
    Start(1000 * kMs, bus);
    turns = 0;
    Ask(kFdl5);
    EXPECT_EQ(turns, 1) << bus;
  }
  uint8_t v = 0;
  turns = 0;
  EXPECT_FALSE(ReadCardByte(0, v));
  EXPECT_EQ(turns, 1);
}

TEST_F(SimTransfer, FullTelegramGoesOutAtOnceAndComesBackInLoopback) {
  Start(1000 * kMs, "");
  WriteCardReg(kCardModemControl, 0x10);
  uint8_t req[255];
  for (int i = 0; i < 255; ++i) req[i] = uint8_t(i * 7);
  uint8_t answer[256] = {};
  ASSERT_TRUE(CardTransfer(0, 255, req, true, answer));
  ASSERT_EQ(answer[0], 255);
  EXPECT_EQ(dpsim::Bytes(answer + 1, answer + 256), dpsim::Bytes(req, req + 255));
  EXPECT_EQ(Card().Uart().TxOverflows(), 0u);
}

TEST_F(SimTransfer, TelegramWithoutAnswerReturnsAtOnce) {
  Start(1000 * kMs, "station 5\nident 0x1234\ncfg 0x13\n");
  const dpsim::Bytes req = H(kFdl5);
  uint8_t answer[256] = {};
  const uint64_t before = Card().Clock().Now();
  ASSERT_TRUE(CardTransfer(0, int(req.size()), req.data(), false, answer));
  EXPECT_EQ(answer[0], 0);
  EXPECT_LT(Card().Clock().Now() - before, 100000u);
  Card().Clock().StepMillis(5);
  Card().Uart().Sync();
  ASSERT_FALSE(Card().Bus().Log().empty());
  EXPECT_EQ(dpsim::Hex(Card().Bus().Log().front().bytes), kFdl5);
}

TEST_F(SimTransfer, SimulatedCardIsFoundAndOnlyItsAddressMaps) {
  Start(1000 * kMs, "");
  cardio::ResetCardUnit();
  uint32_t address = 77;
  ASSERT_TRUE(FindCardAddress(address));
  EXPECT_EQ(address, dpsim::kSimCardAddress);
  EXPECT_EQ(CardFound, 1);
  for (uint32_t bad : {0u, 0x12345678u, dpsim::kSimCardAddress + 0x10, 0xFFFFFFFFu}) {
    EXPECT_FALSE(MapCard(bad)) << std::hex << bad;
    EXPECT_FALSE(CardMapped());
    EXPECT_EQ(CardAddress, 0u);
  }
  ASSERT_TRUE(MapCard(address));
  RegisterWindow* first = ProcessCard().Window();
  EXPECT_EQ(CardAddress, address);
  // Once mapped, another address fails and changes nothing; the same one
  // succeeds again.
  EXPECT_FALSE(MapCard(0x12345678u));
  EXPECT_EQ(ProcessCard().Window(), first);
  EXPECT_EQ(CardAddress, address);
  EXPECT_FALSE(MapCard(0));
  EXPECT_EQ(CardAddress, address);
  CardAddress = 0;  // as a settings load may leave it
  EXPECT_TRUE(MapCard(address));
  EXPECT_EQ(ProcessCard().Window(), first);
  EXPECT_EQ(CardAddress, address);
}

}  // namespace
