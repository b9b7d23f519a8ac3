// Faults injected into a simulated slave's answers, as the master sees them
// through the card.
#include <gtest/gtest.h>

#include "profibus/tests/sim_helpers.h"

namespace {

using dpsim::Hex;
using simtest::SimFixture;

constexpr const char* kFdl5 = "10 05 00 49 4E 16";
constexpr const char* kDiag5 = "68 05 05 68 85 80 6D 3C 3E EC 16";

struct FaultCase {
  const char* fault;
  const char* request;
  const char* answer;
};

using InjectedFaults = SimFixture;

TEST_F(InjectedFaults, ChangeTheAnswerBytes) {
  const FaultCase cases[] = {
      {"", kFdl5, "10 00 05 00 05 16"},
      {"silent", kFdl5, ""},
      {"silent", kDiag5, ""},
      {"badfcs", kFdl5, "10 00 05 00 06 16"},
      {"badsa", kFdl5, "10 00 06 00 06 16"},
      {"badsa", kDiag5, "68 0B 0B 68 80 86 08 3E 3C 02 05 00 FF 12 34 D4 16"},
      {"truncate 3", kFdl5, "10 00 05"},
      {"truncate 10", kDiag5, "68 0B 0B 68 80 85 08 3E 3C 02"},
      // Six diagnosis bytes and two SAPs make an 8-byte data unit.
      {"sd3", kDiag5, "A2 80 85 08 3E 3C 02 05 00 FF 12 34 D3 16"},
      {"sd3", kFdl5, "10 00 05 00 05 16"},
      {"late 5", kFdl5, ""},
      {"gap 3 1.9", kFdl5, "10 00 05 00 05 16"},
      {"gap 3 2.1", kFdl5, "10 00 05"},
  };
  for (const FaultCase& c : cases) {
    card.Bus().ClearSlaves();
    ASSERT_TRUE(Load(std::string("station 5\nident 0x1234\ncfg 0x13\n") + c.fault + "\n"));
    card.Clock().StepMillis(20);  // a late answer of the last case is in by now
    w.Write8(2, 7);  // and cleared, as before every status request
    w.Write8(2, 1);
    EXPECT_EQ(Ask(c.request), c.answer) << c.fault;
  }
}

// Asked every 10 ms from the bus's first frame: which of six requests a
// timed fault lets through unchanged.
TEST_F(InjectedFaults, TimedFaultsHoldFromATimeOrAFrameCountUntilATime) {
  const struct {
    const char* fault;
    const char* answered;
  } cases[] = {
      {"silent from 15 until 35", "++--++"},
      {"silent after 2 frames until 35", "++--++"},
      {"silent after 3 frames", "+++---"},
      {"silent until 25", "---+++"},
      {"badfcs from 40", "++++--"},
      {"truncate 3 after 1 frames until 25", "+--+++"},
      {"silent after 4 frames until 15", "++++++"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Load(std::string("station 5\nident 0x1234\ncfg 0x13\n") + c.fault + "\n"));
    const uint64_t t0 = card.Clock().Now();
    std::string seen;
    for (int i = 0; i < 6; ++i) {
      card.Clock().SetNow(t0 + uint64_t(i) * 10000000u);
      seen += Ask(kFdl5) == "10 00 05 00 05 16" ? '+' : '-';
    }
    EXPECT_EQ(seen, c.answered) << c.fault;
    card.Clock().StepMillis(20);
  }
}

// Diagnosis requests go unanswered; everything else is answered.
TEST_F(InjectedFaults, NoDiagLeavesOnlyTheDiagnosisUnanswered) {
  ASSERT_TRUE(Load("station 5\nident 0x1234\ncfg 0x13\nnodiag\n"));
  EXPECT_EQ(Ask(kDiag5), "");
  EXPECT_EQ(Ask(kFdl5), "10 00 05 00 05 16");
  EXPECT_EQ(Ask("68 05 05 68 85 80 6D 3B 3E EB 16"), "68 06 06 68 80 85 08 3E 3B 13 99 16") << "Get_Cfg";
}

// A station that resets loses its parameters at that moment, once: it
// answers its data exchange with "no service" and its diagnosis asks for
// parameters until the master parameterises it again.
TEST_F(InjectedFaults, AResetStationAnswersNoServiceUntilParameterisedAgain) {
  constexpr const char* kSetPrm5 = "68 0C 0C 68 85 80 6D 3D 3E 80 01 01 0B 12 34 00 C0 16";
  constexpr const char* kChkCfg5 = "68 06 06 68 85 80 6D 3E 3E 13 01 16";
  constexpr const char* kPoll5 = "10 05 00 6C 71 16";
  constexpr const char* kData = "68 07 07 68 00 05 08 00 00 00 00 0D 16";
  constexpr const char* kNoService = "10 00 05 03 08 16";
  constexpr const char* kWaitsForPrm = "68 0B 0B 68 80 85 08 3E 3C 02 05 00 FF 12 34 D3 16";
  // The reset comes with the fifth frame, the third exchange.
  for (const char* reset : {"reset after 4 frames", "reset from 25"}) {
    SCOPED_TRACE(reset);
    card.Bus().ClearSlaves();
    ASSERT_TRUE(Load(std::string("station 5\nident 0x1234\ncfg 0x13\n") + reset + "\n"));
    const uint64_t t0 = card.Clock().Now();
    const auto at = [&](uint64_t ms) { card.Clock().SetNow(t0 + ms * 1000000); };
    EXPECT_EQ(Ask(kSetPrm5), "E5");
    EXPECT_EQ(Ask(kChkCfg5), "E5");
    at(10);
    EXPECT_EQ(Ask(kPoll5), kData);
    at(20);
    EXPECT_EQ(Ask(kPoll5), kData);
    at(30);
    EXPECT_EQ(Ask(kPoll5), kNoService);
    EXPECT_EQ(Ask(kDiag5), kWaitsForPrm);
    EXPECT_EQ(Ask(kPoll5), kNoService);
    EXPECT_EQ(Ask(kSetPrm5), "E5");
    EXPECT_EQ(Ask(kChkCfg5), "E5");
    for (uint64_t ms : {40, 100, 1000}) {
      at(ms);
      EXPECT_EQ(Ask(kPoll5), kData) << ms << " ms: one reset a line";
    }
    card.Clock().StepMillis(20);
  }
}

TEST_F(InjectedFaults, GapIsPlacedExactlyBeforeTheByte) {
  ASSERT_TRUE(Load("station 5\nident 0x1234\ncfg 0x13\ngap 3 2.1\n"));
  Ask(kFdl5);
  const dpsim::BusFrame& answer = card.Bus().Log().back();
  ASSERT_EQ(answer.origin, dpsim::BusFrame::kSlave);
  EXPECT_EQ(Hex(answer.bytes), "10 00 05 00 05 16");
  EXPECT_EQ(answer.ends[2] - answer.ends[1], 22000u);
  EXPECT_EQ(answer.ends[3] - answer.ends[2], 2100000u + 22000u);
}

TEST_F(InjectedFaults, LateAnswerWaitsInTheFifoUntilItIsCleared) {
  ASSERT_TRUE(Load("station 5\nident 0x1234\ncfg 0x13\nlate 5\n"));
  EXPECT_EQ(Ask(kFdl5), "");
  card.Clock().StepMillis(10);
  EXPECT_EQ(card.Uart().RxLevel(), 6u);
  EXPECT_EQ(Ask(kDiag5).substr(0, 17), "10 00 05 00 05 16") << "the next telegram reads the stale answer first";
  w.Write8(2, 7);
  EXPECT_EQ(card.Uart().RxLevel(), 0u);
}

TEST_F(InjectedFaults, OverlongDiagnosisIsAWellFormedFrame) {
  ASSERT_TRUE(Load("station 5\nident 0x1234\ncfg 0x13\nlongdiag 120\n"));
  const dpsim::Bytes a = Transfer(simtest::H(kDiag5));
  ASSERT_EQ(a.size(), 137u);  // LE = DA, SA, FC, 2 SAPs, 6 + 120 diagnosis bytes
  EXPECT_EQ(a[1], 131);
  EXPECT_EQ(a[9], 0x0A) << "not ready, extended diagnosis";
  unsigned sum = 0;
  for (size_t i = 4; i < 135; ++i) sum += a[i];
  EXPECT_EQ(a[135], uint8_t(sum));
  EXPECT_EQ(a[136], 0x16);

  // The most an answer can carry: the rest is cut and flagged as overflow.
  card.Bus().ClearSlaves();
  ASSERT_TRUE(Load("station 5\nident 0x1234\ncfg 0x13\nlongdiag 238\n"));
  const dpsim::Bytes full = Transfer(simtest::H(kDiag5));
  ASSERT_EQ(full.size(), 255u);
  EXPECT_EQ(full[11], 0x00);
}

}  // namespace
