// DP telegrams byte for byte, the answer checks, and Slave_Diag into the
// diagnosis record, against the simulated card in virtual time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/system/clock.h"
#include "profibus/bus/card.h"
#include "profibus/bus/dpmaster.h"
#include "profibus/bus/dptelegram.h"
#include "profibus/sim/simcard.h"
#include "profibus/tests/sim_helpers.h"

namespace {

using simtest::H;

std::string Hex(const dptel::Telegram& t) { return dpsim::Hex(t); }

DpSlaveSlot Slot(uint8_t station, uint16_t ident, int32_t wd, const std::string& prm, const std::string& cfg) {
  DpSlaveSlot s;
  s.Station = station;
  s.Ident = ident;
  s.WatchDog = wd;
  const dpsim::Bytes p = H(prm), c = H(cfg);
  s.PrmLen = uint16_t(p.size());
  std::memcpy(s.PrmBytes, p.data(), p.size());
  s.CfgLen = uint16_t(c.size());
  std::memcpy(s.CfgBytes, c.data(), c.size());
  return s;
}

TEST(DpTelegram, BytesOnTheWire) {
  const uint8_t out2[] = {0x01, 0x02};
  const uint8_t out1[] = {0xFF};
  struct Case {
    dptel::Telegram t;
    const char* wire;
  };
  const Case cases[] = {
      {dptel::FdlStatusRequest(5), "10 05 00 49 4E 16"},
      {dptel::FdlStatusRequest(126), "10 7E 00 49 C7 16"},
      {dptel::PollRequest(5), "10 05 00 6C 71 16"},
      {dptel::PollRequest(1), "10 01 00 6C 6D 16"},
      {dptel::BroadcastTelegram(), "68 07 07 68 FF 80 46 3D 3E 00 00 40 16"},
      {dptel::SlaveDiagRequest(5), "68 05 05 68 85 80 6D 3C 3E EC 16"},
      {dptel::SlaveDiagRequest(126), "68 05 05 68 FE 80 6D 3C 3E 65 16"},
      {dptel::GetCfgRequest(5), "68 05 05 68 85 80 6C 3B 3E EA 16"},
      {dptel::SetPrmRequest(Slot(5, 0x1234, 10, "00 01", "")),
       "68 0E 0E 68 85 80 6D 3D 3E 88 0A 0A 25 12 34 00 00 01 F5 16"},
      // watchdog off: status 80, factor 0; no user parameters
      {dptel::SetPrmRequest(Slot(2, 0x0A55, 0, "", "")), "68 0C 0C 68 82 80 6D 3D 3E 80 0A 00 25 0A 55 00 F8 16"},
      {dptel::ChkCfgRequest(Slot(5, 0, 0, "", "13 23")), "68 07 07 68 85 80 6D 3E 3E 13 23 24 16"},
      {dptel::DataExchangeRequest(5, out2, 2), "68 05 05 68 05 00 6C 01 02 74 16"},
      {dptel::DataExchangeRequest(3, out1, 1), "68 04 04 68 03 00 6C FF 6E 16"},
      {dptel::DataExchangeRequest(5, nullptr, 0), "10 05 00 6C 71 16"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(c.t), c.wire);
  const dptel::Telegram filler = dptel::FillerTelegram();
  ASSERT_EQ(filler.size(), 75u);
  for (size_t i = 0; i < filler.size(); i += 3) EXPECT_EQ(Hex({filler[i], filler[i + 1], filler[i + 2]}), "DC 00 00");
}

// Set_Prm's two watchdog factors (1..255 each, their product in 10 ms)
// carry the whole watchdog of the table (in 100 ms): 10 and the watchdog up
// to 255, beyond it a pair whose product is ten times the watchdog, and for
// a watchdog no pair carries, the shortest longer one.
TEST(DpTelegram, TheWatchdogFactorsCarryTheWholeWatchdog) {
  struct Case {
    int32_t watchdog;
    const char* wire;
  };
  const Case cases[] = {
      {255, "68 0C 0C 68 85 80 6D 3D 3E 88 0A FF 25 12 34 00 E9 16"},
      {256, "68 0C 0C 68 85 80 6D 3D 3E 88 10 A0 25 12 34 00 90 16"},    // 16 x 160 = 2560
      {300, "68 0C 0C 68 85 80 6D 3D 3E 88 0C FA 25 12 34 00 E6 16"},    // 12 x 250 = 3000
      {6477, "68 0C 0C 68 85 80 6D 3D 3E 88 FE FF 25 12 34 00 DD 16"},   // 254 x 255 = 64770
      {257, "68 0C 0C 68 85 80 6D 3D 3E 88 1F 53 25 12 34 00 52 16"},    // 2570 has none: 31 x 83 = 2573
      {65535, "68 0C 0C 68 85 80 6D 3D 3E 88 FF FF 25 12 34 00 DE 16"},  // the longest, 650.25 s
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(dptel::SetPrmRequest(Slot(5, 0x1234, c.watchdog, "", ""))), c.wire) << c.watchdog;

  // What the configurator's cell takes: every watchdog up to 6477 x 100 ms
  // that a pair carries exactly, and only those.
  for (unsigned units = 0; units <= 7000; ++units) {
    bool carried = units == 0;
    for (unsigned a = 1; a <= 255 && !carried; ++a) carried = units * 10 % a == 0 && units * 10 / a <= 255;
    const auto exact = ExactWatchdogFactors(units);
    ASSERT_EQ(exact.has_value(), carried) << units;
    if (exact && units != 0) {
      EXPECT_EQ(unsigned(exact->First) * exact->Second, units * 10) << units;
    }
  }
  unsigned below = 0, above = 0;
  NearestExactWatchdogs(257, below, above);
  EXPECT_EQ(below, 256u);
  EXPECT_EQ(above, 258u);
  NearestExactWatchdogs(65535, below, above);
  EXPECT_EQ(below, kMaxExactWatchdog);
  EXPECT_EQ(above, 0u);
}

TEST(DpTelegram, TelegramsPastTwoHundredFiftyFiveBytesAreNotBuilt) {
  uint8_t big[300] = {};
  DpSlaveSlot s = Slot(5, 1, 0, "", "");
  s.PrmLen = kMaxPrmBytes;
  EXPECT_EQ(dptel::SetPrmRequest(s).size(), 255u);
  s.PrmLen = kMaxPrmBytes + 1;
  EXPECT_TRUE(dptel::SetPrmRequest(s).empty());
  s.CfgLen = kMaxCfgBytes;
  EXPECT_EQ(dptel::ChkCfgRequest(s).size(), 255u);
  s.CfgLen = kMaxCfgBytes + 1;
  EXPECT_TRUE(dptel::ChkCfgRequest(s).empty());
  EXPECT_EQ(dptel::DataExchangeRequest(5, big, kMaxOutputBytes).size(), 255u);
  EXPECT_TRUE(dptel::DataExchangeRequest(5, big, kMaxOutputBytes + 1).empty());
  EXPECT_TRUE(dptel::Sd2(big, 250).empty());
}

TEST(DpTelegram, CheckSd2Answer) {
  struct Case {
    const char* answer;
    bool sound;
  };
  const Case cases[] = {
      {"68 07 07 68 00 05 08 AA 55 01 02 0F 16", true},
      {"68 07 07 68 00 05 08 AA 55 01 02 10 16", false},  // check byte off by one
      {"10 00 05 00 05 16", false},                       // not SD2
      {"E5", false},
  };
  for (const Case& c : cases) {
    uint8_t a[256] = {};
    const dpsim::Bytes b = H(c.answer);
    std::memcpy(a, b.data(), b.size());
    EXPECT_EQ(CheckSd2Answer(a), c.sound) << c.answer;
  }
  // LE 255 puts the check byte past the buffer: refused, never read.
  uint8_t a[256] = {0x68, 0xFF, 0xFF, 0x68};
  EXPECT_FALSE(CheckSd2Answer(a));
}

// An answer counts only when it is one sound frame, from the station asked
// to the master, with a response's function code; an answer to a service
// access point carries the address extensions and that service as its source.
TEST(DpTelegram, AnAnswerIsOneSoundFrameFromTheStationAsked) {
  struct Case {
    const char* answer;
    int sap;
    bool fromStation5;
  };
  const char* const data = "68 07 07 68 00 05 08 AA 55 01 02 0F 16";
  const char* const diag = "68 0B 0B 68 80 85 08 3E 3C 00 0C 00 00 12 34 D9 16";
  const Case cases[] = {
      {data, -1, true},
      {"68 07 07 68 00 06 08 AA 55 01 02 10 16", -1, false},     // from station 6
      {"68 07 07 68 03 05 08 AA 55 01 02 12 16", -1, false},     // to station 3
      {"68 07 07 68 00 05 6C AA 55 01 02 73 16", -1, false},     // a request's function code
      {"68 07 07 68 00 05 08 AA 55 01 02 10 16", -1, false},     // check byte off
      {"68 07 07 68 00 05 08 AA 55 01 02 0F 17", -1, false},     // no end delimiter
      {"68 07 07 68 00 05 08 AA 55 01 02 0F 16 E5", -1, false},  // more after the frame
      {"68 07 07 68 00 05 08 AA 55 01 02 0F", -1, false},        // cut short
      {"68 07 06 68 00 05 08 AA 55 01 02 0F 16", -1, false},     // length bytes differ
      {"10 00 05 00 05 16", -1, true},                           // FDL status
      {"10 00 05 00 06 16", -1, false},                          // its check byte off
      {"10 00 05 00 05 16 10", -1, false},
      {"E5", -1, false},                                         // names nobody
      {diag, 60, true},
      {diag, 59, false},                                         // another service's answer
      {diag, -1, false},                                         // extensions where none belong
      {data, 60, false},
      {"68 06 06 68 80 85 08 3E 3B 31 B7 16", 59, true},         // Get_Cfg
  };
  DpTelegramLayer layer(ProcessCard());
  for (const Case& c : cases) {
    const dpsim::Bytes b = H(c.answer);
    std::memset(layer.TelegramAnswer, 0, sizeof layer.TelegramAnswer);
    std::memcpy(layer.TelegramAnswer, b.data(), b.size());
    layer.AnswerLength = int32_t(b.size());
    EXPECT_EQ(layer.AnswerFrom(5, c.sap), c.fromStation5) << c.answer << ", SAP " << c.sap;
  }
  layer.AnswerLength = 0;
  EXPECT_FALSE(layer.AnswerFrom(5)) << "the bytes of an earlier answer";
}

// The function code of a station's answer sits in its own place for each
// frame form: an SD1 frame's fourth byte, an SD2 frame's seventh. Bytes an
// earlier, longer answer left behind an SD1 frame are not read.
TEST(DpTelegram, AnAnswersFunctionCodeIsReadFromItsOwnFrame) {
  const struct {
    const char* answer;
    int code;
  } cases[] = {
      {"10 00 05 03 08 16", 0x03},                        // no service
      {"10 00 05 0A 0F 16", 0x0A},                        // no data, a diagnosis to read
      {"68 07 07 68 00 05 08 AA 55 01 02 0F 16", 0x08},   // data
      {"68 07 07 68 00 05 0A AA 55 01 02 11 16", 0x0A},   // data, a diagnosis to read
      {"10 00 06 03 09 16", -1},                          // another station's
      {"10 00 05 03 09 16", -1},                          // its check byte off
      {"E5", -1},
  };
  DpTelegramLayer layer(ProcessCard());
  for (const auto& c : cases) {
    // What an earlier data answer left: function code 08 at byte 6.
    const dpsim::Bytes earlier = H("68 07 07 68 00 05 08 AA 55 01 02 0F 16");
    std::memcpy(layer.TelegramAnswer, earlier.data(), earlier.size());
    const dpsim::Bytes b = H(c.answer);
    std::memcpy(layer.TelegramAnswer, b.data(), b.size());
    layer.AnswerLength = int32_t(b.size());
    EXPECT_EQ(layer.AnswerCodeFrom(5), c.code) << c.answer;
  }
}

class DpTelegramSim : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("KOV_CARD", "sim", 1);
    OpenCardDriver();
  }
  void Start(const std::string& slaves) {
    std::string error;
    ASSERT_TRUE(card_.Bus().LoadSlaves(slaves, error)) << error;
    dpsim::InstallSimCard(&card_);
    cardio::ResetCardUnit();
    ASSERT_TRUE(MapCard(dpsim::kSimCardAddress));
    SetCardBaud(500000);
    master_ = std::make_unique<DpMaster>();
    master_->SetStatusArray(status_);
    master_->SetDiagFlagArray(flags_);
    master_->SetDiagRecordArray(diag_);
    master_->LoadMasterConfigTable(0, nullptr);
    master_->AllocSlaveSlot(5);
    slot_ = master_->FindSlaveSlot(5);
    master_->SlaveSlots[slot_].Ident = 0x1234;
  }
  void TearDown() override {
    dpsim::InstallSimCard(nullptr);
    cardio::ResetCardUnit();
  }
  dpsim::SimCard card_{1000000000};
  ScopedClock clock_{card_.Clock()};
  std::unique_ptr<DpMaster> master_;
  BYTE status_[129] = {};
  BYTE flags_[129] = {};
  ProBDiag diag_[129] = {};
  int slot_ = -1;
};

TEST_F(DpTelegramSim, FdlStatusJudgedByTheAnsweringStation) {
  Start("station 5\nident 0x1234\ncfg 0x13\n");
  EXPECT_TRUE(master_->RequestFdlStatus(5));
  const uint8_t* answer = master_->TelegramAnswer;
  EXPECT_EQ(dpsim::Hex(dpsim::Bytes(answer, answer + master_->AnswerLength)), "10 00 05 00 05 16");
  EXPECT_FALSE(master_->RequestFdlStatus(6));
  EXPECT_EQ(master_->AnswerLength, 0);
  // The missing answer leaves the previous bytes for a later look.
  EXPECT_EQ(master_->TelegramAnswer[2], 5);
  EXPECT_FALSE(master_->RequestFdlStatus(127));
  EXPECT_FALSE(master_->RequestFdlStatus(-1));
}

TEST_F(DpTelegramSim, SlaveDiagIntoTheRecord) {
  struct Case {
    const char* faults;
    bool result;
    int length;   // record length, -1: nothing stored
    int flag;
  };
  // Before parameters the station reports "not ready": six standard bytes only.
  const Case cases[] = {
      {"", false, 3, 1},
      {"longdiag 5\n", false, 8, 1},
      {"longdiag 200\n", false, 100, 1},  // capped at the record's 100 values
      {"truncate 12\n", false, -1, 7},    // shorter than its header: nothing stored
      {"silent\n", false, -1, 7},
  };
  for (const Case& c : cases) {
    Start(std::string("station 5\nident 0x1234\ncfg 0x13\n") + c.faults);
    flags_[5] = 7;
    diag_[5].Length = 77;
    std::memset(diag_[6].Value, 0xAB, sizeof diag_[6].Value);
    EXPECT_EQ(master_->ReadSlaveDiag(slot_), c.result) << c.faults;
    if (c.length < 0) {
      EXPECT_EQ(diag_[5].Length, 77) << c.faults;
    } else {
      EXPECT_EQ(diag_[5].Length, c.length) << c.faults;
      EXPECT_EQ(diag_[5].Value[0], 0x34);
      EXPECT_EQ(diag_[5].Value[1], 0x12);
      EXPECT_EQ(diag_[5].Value[2], 5);
    }
    EXPECT_EQ(flags_[5], c.flag) << c.faults;
    EXPECT_EQ(diag_[6].Value[0], 0xAB) << "the next station's record is untouched";
  }
}

TEST_F(DpTelegramSim, StartUpTelegramsAgainstAStation) {
  Start("station 5\nident 0x1234\ncfg 0x13 0x23\nprmlen 2\n");
  DpSlaveSlot& s = master_->SlaveSlots[slot_];
  s.PrmLen = 2;
  s.CfgLen = 2;
  s.CfgBytes[0] = 0x13;
  s.CfgBytes[1] = 0x23;
  EXPECT_TRUE(master_->GetSlaveCfg(slot_));
  EXPECT_TRUE(master_->SetSlavePrm(slot_));
  EXPECT_TRUE(master_->CheckSlaveCfg(slot_));
  EXPECT_TRUE(master_->ReadSlaveDiag(slot_));
  EXPECT_EQ(flags_[5], 0);
  EXPECT_EQ(diag_[5].Length, 0);
  // A slot without a valid station sends nothing.
  const size_t frames = card_.Bus().Log().size();
  EXPECT_FALSE(master_->GetSlaveCfg(0));
  EXPECT_FALSE(master_->SetSlavePrm(129));
  EXPECT_EQ(card_.Bus().Log().size(), frames);
}

}  // namespace
