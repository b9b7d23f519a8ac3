// Register sequences of the card's line set-up and speed changes, seen
// through a window that logs every access.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/system/clock.h"
#include "profibus/bus/card.h"
#include "profibus/sim/vclock.h"

namespace {

// Registers as plain bytes; every access is written down ("W3=1B", "R5").
class LoggingWindow final : public RegisterWindow {
 public:
  // All 256 registers start at zero. Both accessors mask the offset with 0xFF, so an offset such
  // as 0x88 (logged as W88) lands on its own byte and none falls outside the array.
  uint8_t regs[0x100] = {};
  // Holds one token per access, each ending in a space: the kind, the offset in hex without
  // leading zeros, and for a write, = and the value in two hex digits, as in "W3=1B " or "R3 ".
  std::string log;
  // Tests that poll status registers clear this, so only writes reach the log and its content
  // stays fixed.
  bool logReads = true;
  uint8_t Read8(uint32_t offset) override {
    // -1 tells Add that there is no value to print.
    if (logReads) Add("R", offset, -1);
    return regs[offset & 0xFF];
  }
  void Write8(uint32_t offset, uint8_t value) override {
    Add("W", offset, value);
    regs[offset & 0xFF] = value;
  }
  uint32_t Size() const override { return 0x100; }

 private:
  // A negative value gives a read token ("R5 "), any other a write token ("W3=1B "). 32 bytes hold
  // the longest token, which has an eight-digit offset.
  void Add(const char* kind, uint32_t offset, int value) {
    char b[32];
    if (value < 0) std::snprintf(b, sizeof b, "%s%X ", kind, offset);
    else std::snprintf(b, sizeof b, "%s%X=%02X ", kind, offset, value);
    log += b;
  }
};

// Resets the card unit and maps the process card onto w before each test, then resets again
// afterwards, since w goes out of scope with the fixture.
struct LoggedCard : ::testing::Test {
  LoggingWindow w;
  void SetUp() override {
    cardio::ResetCardUnit();
    ProcessCard().UseWindow(&w);
  }
  void TearDown() override { cardio::ResetCardUnit(); }
};
using CardLine = LoggedCard;

// The line set-up keeps the low half of register 6 and the other bits of
// register 8, whatever they held.
constexpr const char* kSetup = "R8 W8=E1 R6 W6=05 W2=01 ";

TEST_F(CardLine, SpeedChangeWritesTheDivisorBetweenLatchOpenAndClose) {
  struct Case {
    int32_t speed;
    const char* divisor;  // offsets 0, 1 and 2 with the latch open
  };
  const Case cases[] = {
      {45450, "W0=AB W1=00 W2=0E "},   {93750, "W0=53 W1=00 W2=05 "},  {187500, "W0=29 W1=00 W2=0B "},
      {500000, "W0=0F W1=00 W2=0A "},  {1500000, "W0=0F W1=00 W2=0A "}, {3000000, "W0=02 W1=00 W2=09 "},
      {19200, "W0=00 W1=00 W2=00 "},   {0, "W0=00 W1=00 W2=00 "},
  };
  for (const Case& c : cases) {
    w.log.clear();
    // Preset so the set-up's read-modify-write shows: 0xC1 becomes 0xE1 (0x20 added, the rest
    // kept) and 0xA5 becomes 0x05 (low half kept, high half cleared).
    w.regs[8] = 0xC1;
    w.regs[6] = 0xA5;
    SetCardBaud(c.speed);
    // The line control is written 0x1B, registers 0x88 and 0x89 are zeroed and the line control is
    // read back. It is then written with 0x80 added (0x1B | 0x80 = 0x9B) to open the latch,
    // followed by the divisor bytes, 0x1B to close the latch, and the set-up. 19200 and 0 are not
    // in the table and write zeros.
    EXPECT_EQ(w.log, std::string("W3=1B W88=00 W89=00 R3 W3=9B ") + c.divisor + "W3=1B " + kSetup) << c.speed;
    // The requested speed is kept even when the table has no divisor for it.
    EXPECT_EQ(ProcessCard().LineSpeed(), c.speed);
  }
}

TEST_F(CardLine, LatchIsClosedWithTheLineControlAsRead) {
  // A card that reads back something else than was written (a stuck bit)
  // gets that value back, latch bit clear.
  struct OddLcr final : public RegisterWindow {
    LoggingWindow inner;
    // Register 3 reads back with 0x40 added. The latch therefore opens with 0x1B | 0x40 | 0x80 =
    // 0xDB and closes with the value read minus 0x80, which is 0x5B.
    uint8_t Read8(uint32_t o) override { return o == 3 ? uint8_t(inner.Read8(o) | 0x40) : inner.Read8(o); }
    void Write8(uint32_t o, uint8_t v) override { inner.Write8(o, v); }
    uint32_t Size() const override { return 0x100; }
  } odd;
  ProcessCard().UseWindow(&odd);
  SetCardBaud(500000);
  // The first 52 characters run up to the closing write, without its trailing space.
  EXPECT_EQ(odd.inner.log.substr(0, 52), "W3=1B W88=00 W89=00 R3 W3=DB W0=0F W1=00 W2=0A W3=5B");
}

TEST_F(CardLine, SetupFifoAndLineReset) {
  w.regs[8] = 0xC1;
  w.regs[6] = 0xA5;
  ApplyCardLineSetup();
  EXPECT_EQ(w.log, kSetup);
  w.log.clear();
  ResetCardFifo();
  // The FIFO reset writes 0x07 to register 2, then 0x01, the value the set-up leaves there.
  EXPECT_EQ(w.log, "W2=07 W2=01 ");
  w.log.clear();
  ProcessCard().SetLineResets(4);
  // A line reset counts up (4 to 5) and replays exactly the set-up sequence.
  EXPECT_TRUE(ResetCardLine());
  EXPECT_EQ(ProcessCard().LineResets(), 5);
  EXPECT_EQ(w.log, "R8 W8=E1 R6 W6=05 W2=01 ");
}

TEST_F(CardLine, NothingTouchesAnUnmappedCard) {
  // With no window, every call below must give its neutral result (false, 0, an unchanged counter)
  // and leave w's log empty.
  ProcessCard().UseWindow(nullptr);
  ProcessCard().SetLineResets(3);
  EXPECT_FALSE(ResetCardLine());
  EXPECT_EQ(ProcessCard().LineResets(), 3);
  SetCardBaud(500000);
  ApplyCardLineSetup();
  ResetCardFifo();
  WriteCardReg(0, 1);
  EXPECT_EQ(ReadCardReg(5), 0);
  EXPECT_FALSE(CardRxReady());
  EXPECT_FALSE(WaitCardTxEmpty());
  uint8_t answer[256];
  // Preset to 9 to show that a refused transfer still writes a zero length.
  answer[0] = 9;
  const uint8_t req[] = {0x10, 0x05, 0x00, 0x49, 0x4E, 0x16};
  EXPECT_FALSE(CardTransfer(0, 6, req, true, answer));
  EXPECT_EQ(answer[0], 0);
  EXPECT_EQ(w.log, "");
}

TEST_F(CardLine, TransferRefusesWhatDoesNotFit) {
  uint8_t big[256] = {};
  uint8_t answer[256];
  // Three refusals: 256 bytes, an offset of 0x100 and a negative length. 255 bytes at offset 0 is
  // the largest telegram accepted.
  EXPECT_FALSE(CardTransfer(0, 256, big, false, answer));
  EXPECT_FALSE(CardTransfer(0x100, 1, big, false, answer));
  EXPECT_FALSE(CardTransfer(0, -1, big, false, answer));
  EXPECT_EQ(w.log, "") << "nothing goes out of a refused telegram";
  EXPECT_TRUE(CardTransfer(0, 255, big, false, answer));
  // 1530 characters, six per byte sent.
  EXPECT_EQ(w.log.size(), 255u * 6u);
}

TEST_F(CardLine, ChatteringLineEndsTheAnswerAt255Bytes) {
  // Received data is always ready: the collection must still end.
  w.logReads = false;
  struct Chatter final : public RegisterWindow {
    LoggingWindow& inner;
    uint8_t n = 0;
    explicit Chatter(LoggingWindow& i) : inner(i) {}
    // Register 5 always reads 0x61 and register 0 yields 0, 1, 2 and so on, so data never stops
    // and only the byte count can end the answer.
    uint8_t Read8(uint32_t o) override { return o == 5 ? 0x61 : o == 0 ? n++ : inner.Read8(o); }
    void Write8(uint32_t o, uint8_t v) override { inner.Write8(o, v); }
    uint32_t Size() const override { return 0x100; }
  } chatter(w);
  ProcessCard().UseWindow(&chatter);
  // The clock never advances, so no timeout can end the collection either.
  FakeClock still;  // no time passes at all
  ScopedClock c(still);
  const uint8_t req[] = {0xE5};
  uint8_t answer[256] = {};
  ASSERT_TRUE(CardTransfer(0, 1, req, true, answer));
  // answer[0] holds the length, 255; the bytes that follow are the counter values 0 to 254.
  EXPECT_EQ(answer[0], 255);
  EXPECT_EQ(answer[1], 0);
  EXPECT_EQ(answer[255], 254);
  // Reads are not logged. What remains is one write of the request byte 0xE5, then the FIFO reset.
  EXPECT_EQ(w.log, "W0=E5 W2=07 W2=01 ") << "the rest is cleared out of the FIFO";
}

TEST_F(CardLine, WaitForAByteEndsEvenWhenTheClockStands) {
  w.logReads = false;
  FakeClock still;
  ScopedClock c(still);
  uint8_t v = 0;
  // All registers are zero and the clock stands still, yet both waits return false instead of
  // looping.
  EXPECT_FALSE(ReadCardByte(2, v));
  EXPECT_FALSE(WaitCardTxEmpty()) << "the transmitter of this window never empties";
}

TEST_F(CardLine, TransmitterThatNeverEmptiesEndsTheWait) {
  dpsim::VirtualClock clock(5000000000ull);  // every clock read moves time on
  ScopedClock c(clock);
  w.logReads = false;
  const uint64_t start = clock.Now();
  const uint8_t req[] = {0x10, 0x05, 0x00, 0x49, 0x4E, 0x16};
  uint8_t answer[256];
  EXPECT_FALSE(CardTransfer(0, 6, req, true, answer));
  EXPECT_EQ(answer[0], 0);
  const uint64_t waited = clock.Now() - start;
  // Bounds are in nanoseconds: the wait lasts at least kCardTxEmptyLimitMs and ends less than 5 ms
  // after it.
  EXPECT_GE(waited, kCardTxEmptyLimitMs * 1000000ull);
  EXPECT_LT(waited, (kCardTxEmptyLimitMs + 5) * 1000000ull);
}

TEST(CardDivisors, TableFollowsTheClockFormula) {
  // baud = 125 MHz / (16 x (whole + sixteenths / 16)) within 0.1 % for the
  // first four rows; 1.5 M programs the 500 k pair.
  for (int i = 0; i < 4; ++i) {
    const CardDivisor d = kCardDivisors[i];
    // The divisor counts sixteenths, as whole × 16 + sixteenths.
    const double baud = 125e6 / (d.whole * 16.0 + d.sixteenths);
    EXPECT_NEAR(baud / d.speed, 1.0, 0.001) << d.speed;
  }
  EXPECT_EQ(CardDivisorFor(1500000).whole, CardDivisorFor(500000).whole);
  EXPECT_EQ(CardDivisorFor(1500000).sixteenths, CardDivisorFor(500000).sixteenths);
}

TEST(CardWaits, FirstByteIsAwaitedAtLeastTheSlotTime) {
  struct Case {
    int32_t speed;
    uint32_t micros;
  };
  const Case cases[] = {
      {45450, 2443},  // 111 bit times
      {93750, 2000}, {187500, 2000}, {500000, 2000}, {1500000, 2000}, {3000000, 2000}, {0, 2000}, {19200, 5782},
  };
  // The wait is 111 bit times rounded up, with 2000 µs as the minimum. 111 / 45450 s = 2442.2 µs
  // gives 2443, and 111 / 19200 s = 5781.25 µs gives 5782. 111 / 93750 s = 1184 µs falls back to
  // 2000, as does a speed of 0.
  for (const Case& c : cases) EXPECT_EQ(CardFirstByteMicros(c.speed), c.micros) << c.speed;
}

}  // namespace
