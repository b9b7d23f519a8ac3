// The scan's own card helpers against the simulated bus: the loopback
// switch, the local speed and the station probe with its own answer.
#include "profibus/bus/busscan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "profibus/screens/livepage.h"
#include "profibus/tests/card_fixture.h"

namespace {

// Each test starts with the default stations loaded, the card at 500000 baud and loopback off on
// channel 0, so probes reach the bus.
class BusScan : public MappedSimCard {
 protected:
  void SetUp() override {
    MappedSimCard::SetUp();
    Slaves(dpsim::DefaultBusText());
    SetCardBaudLocal(500000);
    SetCardLoopback(0, false);
  }
  // The scan of the main screen: fillers, then up to five probes a station.
  std::vector<int> Scan() {
    for (int i = 0; i < 40; ++i) SendFillerTelegram();
    std::vector<int> found;
    // Stations 1 to 126 each get up to five probes; the first answer ends that station's retries,
    // so no number is listed twice.
    for (int st = 1; st <= 126; ++st)
      for (int k = 0; k < 5; ++k)
        if (ProbeStation(st)) {
          found.push_back(st);
          break;
        }
    return found;
  }
};

TEST_F(BusScan, AProbeFindsEachDefaultStationAndNoOther) {
  DpMaster& master = LiveMaster();
  // The master's answer buffer is filled with a known pattern so the checks below can show that
  // the probes wrote only into ScanAnswer.
  std::memset(master.TelegramAnswer, 0x5A, sizeof master.TelegramAnswer);
  master.AnswerLength = 17;
  EXPECT_EQ(Scan(), (std::vector<int>{2, 3, 4}));
  // ScanAnswer[0] holds the length of the last probe's answer, so 0 means station 126 was silent.
  EXPECT_EQ(ScanAnswer[0], 0) << "the last probe (126) got no answer";
  // The master's last answer is not the scan's.
  EXPECT_EQ(master.AnswerLength, 17);
  EXPECT_EQ(master.TelegramAnswer[0], 0x5A);
  EXPECT_EQ(master.TelegramAnswer[255], 0x5A);

  ASSERT_TRUE(ProbeStation(3));
  // The answer's bytes follow its length byte; here the length is 6.
  EXPECT_EQ(dpsim::Hex(dpsim::Bytes(ScanAnswer + 1, ScanAnswer + 1 + ScanAnswer[0])), "10 00 03 00 03 16");
  EXPECT_FALSE(ProbeStation(127)) << "no station number";
  EXPECT_FALSE(ProbeStation(-1));
}

TEST_F(BusScan, LoopbackKeepsTheProbeOffTheBus) {
  RegisterWindow& w = card_.Window();
  // With modem control at 0x0B, switching loopback on adds bit 4 (0x10), so the read gives 0x1B.
  w.Write8(kCardModemControl, 0x0B);
  SetCardLoopback(0, true);
  EXPECT_EQ(w.Read8(kCardModemControl), 0x1B);
  const size_t before = Frames();
  EXPECT_FALSE(ProbeStation(2)) << "its own request comes back, from no station";
  EXPECT_EQ(Frames(), before);
  SetCardLoopback(0, false);
  EXPECT_EQ(w.Read8(kCardModemControl) & 0x1F, 0) << "only bits 5 to 7 stay";
  EXPECT_TRUE(ProbeStation(2));
}

TEST_F(BusScan, TheLocalSpeedLeavesTheMastersAlone) {
  DpMaster& master = LiveMaster();
  master.Settings.Speed = 93750;
  SetCardBaudLocal(187500);
  EXPECT_EQ(master.Settings.Speed, 93750);
  EXPECT_NEAR(card_.Uart().Baud(), 187500, 187500 * 0.01);
  EXPECT_EQ(Scan(), (std::vector<int>{2, 3, 4})) << "the stations follow the new speed";
  master.Settings.Speed = 0;
}

TEST_F(BusScan, NothingTouchesAnUnmappedCard) {
  // After the reset the card is unmapped, so none of the calls below may reach the window: no
  // frame is logged, loopback stays off, and the clock, which is charged for every register access
  // in virtual mode, does not move.
  cardio::ResetCardUnit();
  card_.Bus().ClearLog();
  const uint64_t t0 = card_.Clock().Now();
  SetCardLoopback(0, true);
  SetCardBaudLocal(500000);
  for (int i = 0; i < 3; ++i) SendFillerTelegram();
  EXPECT_FALSE(ProbeStation(2));
  EXPECT_EQ(Frames(), 0u);
  EXPECT_FALSE(card_.Uart().Loopback());
  EXPECT_EQ(card_.Clock().Now(), t0) << "not one register access";
}

}  // namespace
