// The simulated UART at register level: timing of the line at the programmed
// speed, divisors and sampling modes, line control, FIFOs and loopback, and
// how the bus cuts what the master sends into frames.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/system/signals.h"
#include "platform/tests/support/temp_dir.h"
#include "profibus/tests/sim_helpers.h"

namespace {

using dpsim::Hex;
using simtest::H;
using simtest::SimFixture;

constexpr const char* kStation5 = "station 5\nident 0x1234\ncfg 0x13 0x23\n";

struct ExactTime : SimFixture {
  void SetUp() override {
    SimFixture::SetUp();
    card.Clock().SetAccessCostNanos(0);
    card.Clock().SetTickReadCostNanos(0);
  }
  uint8_t Lsr() { return w.Read8(5); }
};

TEST_F(ExactTime, FdlStatusAnswerArrivesAtTheExpectedVirtualTime) {
  ASSERT_TRUE(Load(kStation5));
  const uint64_t t0 = 2000000000;
  card.Clock().SetNow(t0);
  for (uint8_t b : H("10 05 00 49 4E 16")) w.Write8(0, b);

  // 500 kbit/s, 11 bits a character: 22 us each, sent back to back.
  EXPECT_FALSE(Lsr() & 0x20) << "five bytes wait in the FIFO";
  card.Clock().SetNow(t0 + 5 * 22000 - 1);
  EXPECT_FALSE(Lsr() & 0x20);
  card.Clock().SetNow(t0 + 5 * 22000);
  EXPECT_TRUE(Lsr() & 0x20) << "the last byte has moved into the shift register";
  EXPECT_FALSE(Lsr() & 0x40);
  card.Clock().SetNow(t0 + 6 * 22000);
  EXPECT_TRUE(Lsr() & 0x40) << "transmitter empty once the last bit is out";

  // The slave waits 11 bit times (22 us), then its first character takes 22 us.
  const uint64_t first = t0 + 6 * 22000 + 22000 + 22000;
  card.Clock().SetNow(first - 1);
  EXPECT_FALSE(Lsr() & 0x01);
  card.Clock().SetNow(first);
  EXPECT_EQ(Lsr() & 0x01, 0x01);
  EXPECT_EQ(w.Read8(0), 0x10);
  EXPECT_FALSE(Lsr() & 0x01) << "the next character is still on the line";
  card.Clock().SetNow(first + 5 * 22000);
  dpsim::Bytes rest;
  while (Lsr() & 0x01) rest.push_back(w.Read8(0));
  EXPECT_EQ(Hex(rest), "00 05 00 05 16");

  const auto& log = card.Bus().Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].origin, dpsim::BusFrame::kMaster);
  EXPECT_EQ(Hex(log[0].bytes), "10 05 00 49 4E 16");
  EXPECT_EQ(log[0].start, t0);
  for (size_t k = 0; k < 6; ++k) EXPECT_EQ(log[0].ends[k], t0 + 22000 * (k + 1));
  EXPECT_EQ(log[1].origin, dpsim::BusFrame::kSlave);
  EXPECT_EQ(log[1].station, 5);
  EXPECT_EQ(log[1].start, first - 22000);
  EXPECT_EQ(log[1].End(), first + 5 * 22000);
}

struct SpeedRow {
  uint8_t whole, sixteenths, mode8x, mode4x;
  double baud;
  uint64_t charNanos;  // 8E1
};

TEST_F(ExactTime, EffectiveSpeedFollowsDivisorFractionAndSamplingMode) {
  const SpeedRow rows[] = {
      {171, 14, 0, 0, 45454.545, 242000}, {83, 5, 0, 0, 93773.443, 117304},
      {41, 11, 0, 0, 187406.297, 58696},  {15, 10, 0, 0, 500000, 22000},
      {2, 9, 0, 0, 3048780.488, 3608},    {15, 10, 1, 0, 1000000, 11000},
      {15, 10, 0, 1, 2000000, 5500},      {15, 10, 1, 1, 2000000, 5500},
      {0, 0, 0, 0, 119.209, 92274688},  // a zero divisor counts as 65,536
  };
  for (const SpeedRow& r : rows) {
    simtest::SetDivisor(w, r.whole, r.sixteenths);
    w.Write8(0x88, r.mode8x);
    w.Write8(0x89, r.mode4x);
    EXPECT_NEAR(card.Uart().Baud(), r.baud, 0.001) << int(r.whole) << "/" << int(r.sixteenths);
    EXPECT_EQ(card.Uart().Line().charNanos, r.charNanos) << int(r.whole) << "/" << int(r.sixteenths);
  }
  // Registers read back as written, with the latch open and closed.
  simtest::SetDivisor(w, 83, 5);
  w.Write8(3, 0x9B);
  EXPECT_EQ(w.Read8(0), 83);
  EXPECT_EQ(w.Read8(1), 0);
  EXPECT_EQ(w.Read8(2), 5);
  w.Write8(3, 0x1B);
  EXPECT_EQ(w.Read8(2), 0xC1) << "interrupt identification with FIFOs on";
}

TEST_F(SimFixture, SlavesUnderstandOnlyTheirSpeedAndEvenParity) {
  ASSERT_TRUE(Load("station 5\nident 0x1234\ncfg 0x13\n"
                   "station 6\nident 0x1234\ncfg 0x13\nbaud 1500000\n"));
  const char* fdl5 = "10 05 00 49 4E 16";
  const char* fdl6 = "10 06 00 49 4F 16";
  EXPECT_EQ(Ask(fdl5), "10 00 05 00 05 16");
  EXPECT_EQ(Ask(fdl6), "") << "the 1.5 M table row runs at 500 kbit/s";

  simtest::SetDivisor(w, 10, 7);
  w.Write8(0x88, 1);  // 8X sampling: 1,497,006 baud
  EXPECT_EQ(Ask(fdl6), "10 00 06 00 06 16");
  EXPECT_EQ(Ask(fdl5), "10 00 05 00 05 16") << "finds the new speed by itself";

  simtest::SetDivisor(w, 2, 9);  // 3 M row: 1.6 % fast, still read
  EXPECT_EQ(Ask(fdl5), "10 00 05 00 05 16");
  simtest::SetDivisor(w, 3, 0);  // 2.6 Mbit/s is no Profibus speed
  EXPECT_EQ(Ask(fdl5), "");

  simtest::SetDivisor(w, 15, 10, 0x03);  // 8 data bits, no parity
  EXPECT_EQ(Ask(fdl5), "");
  simtest::SetDivisor(w, 15, 10, 0x1B);
  EXPECT_EQ(Ask(fdl5), "10 00 05 00 05 16");
}

TEST_F(SimFixture, SlaveAddedBetweenFramesAnswersAtTheSpeedInForce) {
  ASSERT_TRUE(Load("station 5\nident 0x1234\ncfg 0x13\n"));
  EXPECT_EQ(Ask("10 05 00 49 4E 16"), "10 00 05 00 05 16");
  std::vector<dpsim::SlaveConfig> more;
  std::string error;
  ASSERT_TRUE(dpsim::ParseSlaveConfigs("station 6\nident 0x1234\ncfg 0x13\nbaud 500000\n", more, error)) << error;
  card.Bus().AddSlave(more[0]);
  EXPECT_EQ(Ask("10 06 00 49 4F 16"), "10 00 06 00 06 16");
  EXPECT_EQ(Ask("10 05 00 49 4E 16"), "10 00 05 00 05 16");
  card.Bus().ClearSlaves();
  EXPECT_EQ(Ask("10 05 00 49 4E 16"), "");
}

TEST_F(SimFixture, LoopbackReturnsTheTransmitterAndKeepsTheBusQuiet) {
  ASSERT_TRUE(Load(kStation5));
  w.Write8(4, 0x10);
  EXPECT_EQ(w.Read8(4), 0x10);
  EXPECT_EQ(Ask("10 05 00 49 4E 16"), "10 05 00 49 4E 16");
  EXPECT_TRUE(card.Bus().Log().empty());
  w.Write8(4, 0);
  EXPECT_EQ(Ask("10 05 00 49 4E 16"), "10 00 05 00 05 16");
}

TEST_F(ExactTime, FifosHold256BytesAndControlEmptiesThem) {
  // A whole telegram goes in at once: one character shifting, 256 waiting.
  for (int i = 0; i < 258; ++i) w.Write8(0, 0x55);  // noise: logged byte by byte
  EXPECT_EQ(card.Uart().TxOverflows(), 1u);
  card.Clock().StepMillis(10);
  card.Uart().Sync();
  size_t onBus = 0;
  for (const auto& f : card.Bus().Log()) onBus += f.bytes.size();
  EXPECT_EQ(onBus, 257u);

  // Transmit FIFO reset: the character in the shift register still goes out.
  card.Bus().ClearLog();
  for (uint8_t b : H("10 05 00 49 4E 16")) w.Write8(0, b);
  w.Write8(2, 0x05);
  card.Clock().StepMillis(1);
  EXPECT_TRUE(w.Read8(5) & 0x40);  // the line catches up with the clock at each access
  ASSERT_EQ(card.Bus().Log().size(), 0u) << "a lone SD1 start waits for more bytes";
  for (uint8_t b : H("10 05 00 49 4E 16")) w.Write8(0, b);
  card.Clock().StepMillis(1);
  card.Uart().Sync();
  ASSERT_EQ(card.Bus().Log().size(), 2u);
  EXPECT_FALSE(card.Bus().Log()[0].complete) << "the lone 10 was cut by the idle line";
  EXPECT_EQ(Hex(card.Bus().Log()[1].bytes), "10 05 00 49 4E 16");

  // Receive overrun: 300 bytes looped back without reading keep 256.
  w.Write8(4, 0x10);
  for (int i = 0; i < 200; ++i) w.Write8(0, uint8_t(i));
  card.Clock().StepMillis(10);
  for (int i = 0; i < 100; ++i) w.Write8(0, uint8_t(i));
  card.Clock().StepMillis(10);
  EXPECT_EQ(card.Uart().RxLevel(), 256u);
  EXPECT_EQ(w.Read8(5) & 0x03, 0x03) << "data ready and overrun";
  EXPECT_EQ(w.Read8(5) & 0x03, 0x01) << "overrun is cleared by reading";
  EXPECT_EQ(w.Read8(0), 0);
  w.Write8(2, 0x07);
  EXPECT_EQ(card.Uart().RxLevel(), 0u);
  EXPECT_EQ(w.Read8(5) & 0x01, 0);
}

TEST_F(SimFixture, OtherRegistersAndAccessesOutsideTheWindow) {
  EXPECT_GE(w.Size(), 0x100u);
  w.Write8(6, 0xA5);
  w.Write8(8, 0x20);
  EXPECT_EQ(w.Read8(6), 0xA5);
  EXPECT_EQ(w.Read8(8), 0x20);
  EXPECT_EQ(w.Read8(0x100), 0xFF);
  w.Write8(0x1000, 1);
  EXPECT_EQ(card.Uart().OutsideAccesses(), 2u);
}

TEST_F(SimFixture, OnTheRealClockASlowWriterStillSendsWholeFrames) {
  ASSERT_TRUE(Load(kStation5));
  card.Clock().SetRealTime(true);
  // The host stalls after every byte for longer than the 33 bit times of
  // idle line that end a frame; a real card's FIFO would not run dry.
  auto writeSlowly = [&](const char* hex) {
    for (uint8_t b : H(hex)) {
      w.Write8(0, b);
      card.Clock().StepMillis(1);
    }
  };
  writeSlowly("10 05 00 49 4E 16");
  // The stall after the last byte outlasts the answer (176 us).
  dpsim::Bytes answer;
  while (w.Read8(5) & 0x01) answer.push_back(w.Read8(0));
  EXPECT_EQ(Hex(answer), "10 00 05 00 05 16");
  const auto& log = card.Bus().Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].complete);
  for (size_t k = 1; k < 6; ++k) EXPECT_EQ(log[0].ends[k] - log[0].ends[k - 1], 22000u) << "back to back";
  EXPECT_EQ(log[1].origin, dpsim::BusFrame::kSlave);

  // A stall between two whole frames stays on the line.
  card.Bus().ClearLog();
  writeSlowly("10 09 00 49 52 16 10 09 00 49 52 16");
  card.Clock().StepMillis(1);
  card.Uart().Sync();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].complete && log[1].complete);
  EXPECT_GT(log[1].start - log[0].End(), 900000u);
}

TEST_F(ExactTime, BusCutsTheStreamIntoFramesByDelimiterAndIdleLine) {
  auto send = [&](const char* hex) {
    for (uint8_t b : H(hex)) w.Write8(0, b);
    card.Clock().StepMillis(1);
    card.Uart().Sync();
  };
  const uint64_t t0 = card.Clock().Now();
  for (uint8_t b : H("DC 00 00 DC 00 00 55 55 10 07 00 49 50 16 68 07 07 68 FF 80")) w.Write8(0, b);
  card.Clock().StepMillis(1);  // idle: the SD2 is cut short when the next byte comes
  send("A2 01 00 6C 01 02 03 04 05 06 07 08 83 16 E5 68 03 04 68");
  const auto& log = card.Bus().Log();
  ASSERT_EQ(log.size(), 8u);
  std::vector<std::string> seen;
  for (const auto& f : log)
    seen.push_back(std::string(f.origin == dpsim::BusFrame::kNoise ? "? " : f.complete ? "M " : "cut ") + Hex(f.bytes));
  EXPECT_EQ(seen, (std::vector<std::string>{"M DC 00 00", "M DC 00 00", "? 55 55", "M 10 07 00 49 50 16",
                                            "cut 68 07 07 68 FF 80", "M A2 01 00 6C 01 02 03 04 05 06 07 08 83 16",
                                            "M E5", "? 68 03 04"}));
  // 11 bits per character at 500 kbit/s, back to back.
  EXPECT_EQ(log[2].start, t0 + 6 * 22000u);
  EXPECT_EQ(log[2].ends[1], t0 + 8 * 22000u);
  EXPECT_EQ(log[3].start, t0 + 8 * 22000u);
}

}  // namespace

// The log file follows the bus frame by frame, as LogText gives it, so that
// another process can read it while this one runs; noise is written once it
// has ended.
TEST_F(ExactTime, TheLogFileHoldsEveryFinishedFrameAtOnce) {
  TempDir tmp;
  const std::string path = tmp / "bus.log";
  WriteWholeFile(path, "old\n");
  ASSERT_TRUE(Load(kStation5));
  ASSERT_TRUE(card.Bus().SetLogFile(path));
  EXPECT_EQ(ReadWholeFile(path), "") << "emptied";
  EXPECT_EQ(Ask("10 05 00 49 4E 16"), "10 00 05 00 05 16");
  EXPECT_EQ(ReadWholeFile(path), card.Bus().LogText());
  for (uint8_t b : H("55 55")) w.Write8(0, b);  // noise
  EXPECT_EQ(Ask("10 05 00 49 4E 16"), "10 00 05 00 05 16");
  EXPECT_EQ(ReadWholeFile(path), card.Bus().LogText());
  EXPECT_NE(card.Bus().LogText().find("? 55 55"), std::string::npos);

  ASSERT_TRUE(card.Bus().SetLogFile(""));
  const std::string before = ReadWholeFile(path);
  Ask("10 05 00 49 4E 16");
  EXPECT_EQ(ReadWholeFile(path), before) << "stopped";
  EXPECT_FALSE(card.Bus().SetLogFile(tmp / "missing/bus.log"));
}

// A line the file cannot take whole (the file-size limit here, a full disk
// alike) is taken back out: a reader never sees half a frame; the log
// stops, and says why once.
TEST_F(ExactTime, TheLogStopsWholeAtTheFileSizeLimitAndSaysSo) {
  TempDir tmp;
  const std::string path = tmp / "bus.log";
  ASSERT_TRUE(Load(kStation5));
  std::vector<std::string> stops;
  ASSERT_TRUE(card.Bus().SetLogFile(path, nullptr, [&](const std::string& why) { stops.push_back(why); }));
  FailWritesPastFileSizeLimit();
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  limited.rlim_cur = std::min<rlim_t>(50, saved.rlim_max);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Ask("10 05 00 49 4E 16"), "10 00 05 00 05 16");
  setrlimit(RLIMIT_FSIZE, &saved);
  const std::string written = ReadWholeFile(path);
  EXPECT_LE(written.size(), 50u);
  EXPECT_FALSE(written.empty());
  EXPECT_EQ(written.back(), '\n') << "no half line";
  EXPECT_EQ(card.Bus().LogText().find(written), 0u) << "the lines it holds are the bus's first";
  EXPECT_EQ(stops, (std::vector<std::string>{std::strerror(EFBIG)}));
  Ask("10 05 00 49 4E 16");
  EXPECT_EQ(ReadWholeFile(path), written) << "stopped";
}
