// The DP master against simulated stations in virtual time: slots from a
// table, start-up with its attempts and waits, cyclic exchange, drop and
// restart, and what reaches the caller's arrays.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/files.h"
#include "platform/events/messages.h"
#include "profibus/bus/card.h"
#include "profibus/bus/dpmaster.h"
#include "profibus/config/stationlimits.h"
#include "profibus/sim/simcard.h"
#include "profibus/tests/card_fixture.h"
#include "profibus/tests/sim_helpers.h"
#include "platform/system/encoding.h"
#include "platform/tests/support/locales.h"
#include "platform/tests/support/temp_dir.h"

namespace {

constexpr uint64_t kMs = 1000000;

ConfDp Record(int station, bool head, int in, int out, const std::string& prm, int prmLen, const std::string& cfg,
              uint16_t ident = 0x0A55, int wd = 0) {
  ConfDp r{};
  r.TeteDeBus = head;
  r.NumEsclave = WORD(station);
  r.InputByte = WORD(in);
  r.OutputByte = WORD(out);
  r.PrmData.SetText(prm);
  r.PrmDataLen = WORD(prmLen);
  r.PrmInit.SetText(cfg);
  r.Ident = ident;
  r.WatchDog = WORD(wd);
  return r;
}

class DpMasterSim : public SimCardTest {
 protected:
  void SetUp() override {
    SimCardTest::SetUp();
    master_.SetStatusArray(status_);
    master_.SetDiagFlagArray(flags_);
    master_.SetDiagRecordArray(diag_);
  }
  bool Open(const std::vector<ConfDp>& table, int32_t speed = 500000) {
    return master_.OpenDpMasterEx(speed, dpsim::kSimCardAddress, int32_t(table.size()), table.data());
  }
  void Wait(uint64_t ms) { card_.Clock().StepMillis(ms); }

  // How the caller goes round its stations: the generated exchange unit
  // passes the turn on after every call, whatever the answer; a caller that
  // waits on each station (the live page) passes it on only after a success.
  enum class Rotation { Script, UntilSuccess };
  // The caller as the engine runs it: a run every `periodMs`, or at once
  // after a run that took longer; each run calls the station whose turn it is.
  void RunLikeTheEngine(const std::vector<int>& stations, uint64_t ms, uint64_t periodMs = 10,
                        Rotation rotation = Rotation::UntilSuccess) {
    dpsim::VirtualClock& clock = card_.Clock();
    const uint64_t end = clock.Now() + ms * kMs;
    size_t turn = 0;
    for (uint8_t n = 0; clock.Now() < end; ++n) {
      const uint64_t next = clock.Now() + periodMs * kMs;
      const uint8_t out[4] = {n, uint8_t(n + 1), uint8_t(n + 2), uint8_t(n + 3)};
      uint8_t in[8] = {};
      const bool ok = master_.ExchangeSlave(uint16_t(stations[turn]), out, in);
      if (ok || rotation == Rotation::Script) turn = (turn + 1) % stations.size();
      if (clock.Now() < next) clock.SetNow(next);
    }
  }
  static const char* Named(Rotation r) { return r == Rotation::Script ? "the script's rotation" : "until success"; }

  // One call of the script's rotation as the caller saw it.
  struct Call {
    int station;
    bool good;        // true, with the station's answer to this call's outputs
    uint64_t start;   // bus time
    uint64_t tookNs;
  };
  // The exchange script's rotation as the engine runs it (one call every
  // `periodMs`, or at once after a longer one, each to the next station
  // whatever the answer) against stations that copy their outputs to their
  // inputs. `beforeCall` runs before each call (a caller that stalls),
  // `afterCall` after it.
  void RunTheScript(const std::vector<int>& stations, uint64_t ms, uint64_t periodMs,
                    const std::function<void()>& beforeCall, const std::function<void(const Call&)>& afterCall) {
    dpsim::VirtualClock& clock = card_.Clock();
    const uint64_t end = clock.Now() + ms * kMs;
    for (size_t n = 0; clock.Now() < end; ++n) {
      const uint64_t next = clock.Now() + periodMs * kMs;
      const int st = stations[n % stations.size()];
      const uint8_t out[2] = {uint8_t(n), uint8_t(n >> 8 | 0x80)};
      uint8_t in[8] = {};
      if (beforeCall) beforeCall();
      const uint64_t start = clock.Now();
      const bool ok = master_.ExchangeSlave(uint16_t(st), out, in);
      if (afterCall) afterCall({st, ok && in[0] == out[0] && in[1] == out[1], start, clock.Now() - start});
      if (clock.Now() < next) clock.SetNow(next);
    }
  }

  // What a station saw of the master in the bus log, from its first Set_Prm
  // to now: its Set_Prm telegrams, and the longest time without any telegram
  // (what its watchdog measures) and without a data exchange (from the
  // first on).
  struct Seen {
    int setPrm = 0;
    int exchanges = 0;
    uint64_t silenceMs = 0;
    uint64_t exchangeGapMs = 0;
    uint64_t firstExchange = 0;  // bus time of the first data exchange
  };
  Seen SeenBy(int station) {
    Seen seen;
    uint64_t lastContact = 0, lastExchange = 0;
    for (const dpsim::BusFrame& f : card_.Bus().Log()) {
      const dpsim::Bytes& b = f.bytes;
      if (f.origin != dpsim::BusFrame::kMaster || b.size() < 6) continue;
      const int to = b[0] == 0x10 ? b[1] & 0x7F : b[0] == 0x68 && b.size() > 8 ? b[4] & 0x7F : -1;
      if (to != station) continue;
      const bool setPrm = b[0] == 0x68 && (b[4] & 0x80) && b[7] == 0x3D;
      const bool exchange = b[0] == 0x68 ? !(b[4] & 0x80) : (b[3] & 0x0F) == 0x0C;
      seen.setPrm += setPrm;
      if (!seen.setPrm) continue;
      if (lastContact) seen.silenceMs = std::max(seen.silenceMs, (f.start - lastContact) / kMs);
      lastContact = f.start;
      if (!exchange) continue;
      ++seen.exchanges;
      if (!seen.firstExchange) seen.firstExchange = f.start;
      if (lastExchange) seen.exchangeGapMs = std::max(seen.exchangeGapMs, (f.start - lastExchange) / kMs);
      lastExchange = f.start;
    }
    const uint64_t now = card_.Clock().Now();
    if (lastContact) seen.silenceMs = std::max(seen.silenceMs, (now - lastContact) / kMs);
    if (lastExchange) seen.exchangeGapMs = std::max(seen.exchangeGapMs, (now - lastExchange) / kMs);
    return seen;
  }
  // The number of Set_Prm telegrams of each start-up of a station: a new
  // start-up opens with its FDL status request, one going on does not.
  std::vector<int> StartupAttempts(int station) {
    std::vector<int> startups;
    const std::string fdl = dpsim::Hex(dptel::FdlStatusRequest(uint8_t(station)));
    for (const dpsim::BusFrame& f : card_.Bus().Log()) {
      if (f.origin != dpsim::BusFrame::kMaster) continue;
      if (dpsim::Hex(f.bytes) == fdl && (startups.empty() || startups.back() > 0)) startups.push_back(0);
      const dpsim::Bytes& b = f.bytes;
      if (!startups.empty() && b.size() > 8 && b[0] == 0x68 && b[4] == (0x80 | station) && b[7] == 0x3D)
        ++startups.back();
    }
    if (!startups.empty() && startups.back() == 0) startups.pop_back();
    return startups;
  }

  std::unique_ptr<DpMaster> held_ = std::make_unique<DpMaster>();
  DpMaster& master_ = *held_;
  BYTE status_[129] = {};
  BYTE flags_[129] = {};
  ProBDiag diag_[129] = {};
};

TEST_F(DpMasterSim, SlotsFromATable) {
  const std::vector<ConfDp> table = {
      Record(5, true, 2, 0, "1,$10", 2, "$13", 0x1234, 10),
      Record(5, false, 4, 1, "7,,9", 3, "$23,,$21"),
      Record(0, true, 9, 9, "", 0, ""),
      Record(127, true, 1, 1, "", 0, "$10"),
      Record(300, true, 1, 1, "", 0, "$10"),
      Record(9, true, 0, 0, "", 0, "", 0x0A55, 300),
  };
  master_.LoadMasterConfigTable(int32_t(table.size()), table.data());
  const int slot = master_.FindSlaveSlot(5);
  ASSERT_GT(slot, 0);
  const DpSlaveSlot& s = master_.SlaveSlots[slot];
  EXPECT_EQ(s.InputLen, 6);
  EXPECT_EQ(s.OutputLen, 1);
  EXPECT_EQ(s.Ident, 0x1234);
  EXPECT_EQ(s.WatchDog, 10);
  EXPECT_EQ(s.PrmLen, 5);
  EXPECT_EQ(dpsim::Hex(dpsim::Bytes(s.PrmBytes, s.PrmBytes + 5)), "01 10 07 00 09");
  // Empty items advance the position but do not count.
  EXPECT_EQ(s.CfgLen, 3);
  EXPECT_EQ(dpsim::Hex(dpsim::Bytes(s.CfgBytes, s.CfgBytes + 4)), "13 23 00 21");
  ASSERT_GT(master_.FindSlaveSlot(9), 0);
  EXPECT_EQ(master_.SlaveSlots[master_.FindSlaveSlot(9)].WatchDog, 300)
      << "the whole watchdog, for Set_Prm's two factors";
  for (int st : {0, 127, 300 & 0xFFFF, 65535}) EXPECT_EQ(master_.FindSlaveSlot(st), -1) << st;
  int used = 0;
  for (int i = 1; i <= kSlaveSlotCount; ++i) used += master_.SlaveSlots[i].Station != kFreeSlot;
  EXPECT_EQ(used, 2);

  // Lengths beyond the slot's buffers are capped, and such a station is not started.
  std::vector<ConfDp> big(3, Record(7, false, 100, 200, "", 250, ""));
  master_.LoadMasterConfigTable(int32_t(big.size()), big.data());
  const DpSlaveSlot& b = master_.SlaveSlots[master_.FindSlaveSlot(7)];
  EXPECT_LE(b.PrmLen, kSlotPrmBytes);
  EXPECT_FALSE(dpmaster::SlotStartable(b));
  // A count beyond the buffer is clamped.
  master_.LoadMasterConfigTable(100000, std::vector<ConfDp>(128).data());
  EXPECT_EQ(master_.FindSlaveSlot(7), -1);
}

TEST_F(DpMasterSim, StartUpThenReadyThenExchange) {
  Slaves("station 2\nident 0x0A55\ncfg 0x31\nprmlen 3\ninputs copy\n"
         "station 4\nident 0x0A55\ncfg 0x13\nprmlen 3\ninputs zero\n");
  ASSERT_TRUE(Open({Record(2, true, 2, 2, "0,0,0", 3, "$31"), Record(4, true, 4, 0, "0,0,0", 3, "$13")}));
  EXPECT_EQ(status_[2], 1);
  EXPECT_EQ(status_[4], 1);
  EXPECT_EQ(status_[3], 0);

  const uint8_t out[2] = {0x12, 0x34};
  uint8_t in[4] = {9, 9, 9, 9};
  size_t before = Frames();
  EXPECT_FALSE(master_.ExchangeSlave(2, out, in)) << "not ready before 80 ms";
  EXPECT_EQ(Frames(), before);
  Wait(80);
  EXPECT_FALSE(master_.ExchangeSlave(2, out, in)) << "the call that finds it ready sends nothing";
  EXPECT_EQ(Frames(), before);
  EXPECT_TRUE(master_.ExchangeSlave(2, out, in));
  EXPECT_EQ(Frames(), before + 2);
  EXPECT_EQ(dpsim::Hex(card_.Bus().Log()[before].bytes), "68 05 05 68 02 00 6C 12 34 B4 16");
  EXPECT_EQ(in[0], 0x12);
  EXPECT_EQ(in[1], 0x34);

  // Not configured, or outside the station numbers: false and silent.
  before = Frames();
  EXPECT_FALSE(master_.ExchangeSlave(3, out, in));
  EXPECT_FALSE(master_.ExchangeSlave(0, out, in));
  EXPECT_FALSE(master_.ExchangeSlave(127, out, in));
  EXPECT_FALSE(master_.ExchangeSlave(65535, out, in));
  EXPECT_EQ(Frames(), before);
}

TEST_F(DpMasterSim, ThirtyAttemptsWithLateWaits) {
  Slaves("station 6\nident 0x0A55\ncfg 0x13\nprmlen 3\nreadydelay 100000\n");
  ASSERT_TRUE(Open({Record(6, true, 4, 0, "0,0,0", 3, "$13")}));
  EXPECT_EQ(status_[6], 0);
  // Set_Prm (DSAP 61) then Chk_Cfg (DSAP 62) per attempt.
  std::vector<uint64_t> prmEnd, cfgStart;
  for (const dpsim::BusFrame& f : card_.Bus().Log()) {
    if (f.origin != dpsim::BusFrame::kMaster || f.bytes.size() < 9 || f.bytes[4] != 0x86) continue;
    if (f.bytes[7] == 0x3D) prmEnd.push_back(f.End());
    if (f.bytes[7] == 0x3E) cfgStart.push_back(f.start);
  }
  ASSERT_EQ(prmEnd.size(), 30u);
  ASSERT_EQ(cfgStart.size(), 30u);
  for (int a = 0; a < 30; ++a) {
    const uint64_t gap = cfgStart[size_t(a)] - prmEnd[size_t(a)];
    if (a < 20) {
      EXPECT_LT(gap, 10 * kMs) << a;
    } else {
      EXPECT_GE(gap, uint64_t(2 * a) * kMs) << a;
      EXPECT_LT(gap, uint64_t(2 * a + 10) * kMs) << a;
    }
  }
  // Each attempt waits its 20 ms before Set_Prm.
  for (size_t a = 1; a < prmEnd.size(); ++a) EXPECT_GE(prmEnd[a] - prmEnd[a - 1], 20 * kMs);
  EXPECT_EQ(flags_[6], 1) << "the not-ready diagnosis is stored";
  EXPECT_EQ(diag_[6].Length, 3);
}

// A station that will not start gets its 30 attempts per start-up, in turns
// short enough for the watchdogs (1 s) of the stations already running: over
// 30 s of bus time they never miss an exchange.
TEST_F(DpMasterSim, AStationThatWillNotStartLeavesTheRunningOnesExchanging) {
  const std::pair<const char*, const char*> stations3[] = {
      {"a configuration the station refuses", "station 3\nident 0x0A55\ncfg 0x23\nprmlen 3\n"},
      {"a station that gives no diagnosis", "station 3\nident 0x0A55\ncfg 0x13\nprmlen 3\nnodiag\n"},
  };
  for (const auto& [what, station3] : stations3) {
    SCOPED_TRACE(what);
    Slaves(std::string(station3) +
           "station 2\nident 0x0A55\ncfg 0x31\nprmlen 3\ninputs copy\n"
           "station 4\nident 0x0A55\ncfg 0x31\nprmlen 3\ninputs invert\n");
    const size_t opened = Frames();
    ASSERT_TRUE(Open({Record(2, true, 2, 2, "0,0,0", 3, "$31", 0x0A55, 10),
                      Record(3, true, 4, 0, "0,0,0", 3, "$13", 0x0A55, 10),
                      Record(4, true, 2, 2, "0,0,0", 3, "$31", 0x0A55, 10)}));
    const uint64_t end = card_.Clock().Now() + 30000 * kMs;
    int exchanges = 0, lost = 0;
    for (uint8_t n = 0; card_.Clock().Now() < end; ++n) {
      for (int st : {2, 3, 4}) {
        const uint8_t out[2] = {n, uint8_t(n + 1)};
        uint8_t in[4] = {};
        const bool ready = master_.SlaveSlots[master_.FindSlaveSlot(st)].Ready;
        const bool ok = master_.ExchangeSlave(uint16_t(st), out, in);
        if (st != 3 && ready) {
          ++exchanges;
          const uint8_t want = st == 2 ? n : uint8_t(~n);
          if (!ok || in[0] != want || status_[st] != 1) ++lost;
        }
        Wait(10);
      }
    }
    EXPECT_GT(exchanges, 500);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(card_.Bus().Slave(2)->StateAt(card_.Clock().Now()), dpsim::DpState::DataExch);
    EXPECT_EQ(card_.Bus().Slave(4)->StateAt(card_.Clock().Now()), dpsim::DpState::DataExch);
    EXPECT_EQ(status_[3], 0);
    // Station 3's Set_Prm telegrams, in start-ups 2.5 s apart: every one
    // that ended within the run made all its attempts.
    std::vector<std::vector<uint64_t>> startups;
    const auto& log = card_.Bus().Log();
    for (size_t i = opened; i < log.size(); ++i) {
      const dpsim::BusFrame& f = log[i];
      if (f.origin != dpsim::BusFrame::kMaster || f.bytes.size() < 9 || f.bytes[4] != 0x83 || f.bytes[7] != 0x3D)
        continue;
      if (startups.empty() || f.start - startups.back().back() > 1000 * kMs) startups.emplace_back();
      startups.back().push_back(f.start);
    }
    ASSERT_GE(startups.size(), 6u);
    for (size_t k = 0; k + 1 < startups.size(); ++k) EXPECT_EQ(startups[k].size(), 30u) << "start-up " << k;
    master_.CloseDpMaster();
  }
}

// A station that raises an extended diagnosis while it runs keeps running
// with its diagnosis shown, and starts again on the next open with it. A
// station with outputs only tells it by the function code of a frame
// without data (an SD1 frame, whose code is its fourth byte).
TEST_F(DpMasterSim, AStationWithADiagnosisExchangesAndKeepsItShown) {
  const struct {
    const char* what;
    int inputs, outputs;
    const char* cfg;
  } kinds[] = {{"inputs", 4, 0, "$13"}, {"outputs only", 0, 4, "$23"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.what);
    Slaves(std::string("station 4\nident 0x0A55\ncfg 0x") + (k.cfg + 1) +
           "\nprmlen 3\ninputs counter\nrundiag 0x03 0x81 0x00\n");
    const std::vector<ConfDp> table = {Record(4, true, 0, 0, "0,0,0", 3, ""),
                                       Record(4, false, k.inputs, k.outputs, "", 0, k.cfg)};
    const uint8_t out[4] = {1, 2, 3, 4};
    uint8_t in[4] = {};
    const auto shown = [&](const char* when) {
      EXPECT_EQ(flags_[4], 1) << when;
      ASSERT_EQ(diag_[4].Length, 6) << when;
      EXPECT_EQ(dpsim::Hex(dpsim::Bytes(diag_[4].Value, diag_[4].Value + 6)), "55 0A 04 03 81 00") << when;
    };
    for (const char* open : {"first open", "second open"}) {
      ASSERT_TRUE(Open(table)) << open;
      EXPECT_EQ(status_[4], 1) << open;
      Wait(80);
      master_.ExchangeSlave(4, out, in);
      for (int pass = 0; pass < 5; ++pass) {
        in[0] = 0;
        EXPECT_TRUE(master_.ExchangeSlave(4, out, in)) << open << pass;
        EXPECT_EQ(status_[4], 1) << open << pass;
        if (k.inputs) {
          EXPECT_NE(in[0], 0) << open << pass;
        }
        shown(open);
      }
      master_.CloseDpMaster();
    }
    flags_[4] = 0;
    diag_[4].Length = 0;
  }
}

// The answer before a missing one asked for a diagnosis whose read went
// unanswered; the missing answer itself asks for nothing.
TEST_F(DpMasterSim, AMissingAnswerAsksForNoDiagnosis) {
  // Its start-up takes 7 frames; the first exchange raises a diagnosis, the
  // read of it (frame 9) goes unanswered, and from frame 10 it is silent.
  Slaves("station 4\nident 0x0A55\ncfg 0x13\nprmlen 3\ninputs counter\nrundiag 0x03 0x81 0x00\n"
         "nodiag after 7 frames\nsilent after 9 frames\n");
  ASSERT_TRUE(Open({Record(4, true, 4, 0, "0,0,0", 3, "$13")}));
  const auto toStation4 = [&] {
    size_t n = 0;
    for (const dpsim::BusFrame& f : card_.Bus().Log())
      n += f.origin == dpsim::BusFrame::kMaster && f.bytes.size() > 4 &&
           ((f.bytes[0] == 0x10 && f.bytes[1] == 4) || (f.bytes[0] == 0x68 && (f.bytes[4] & 0x7F) == 4));
    return n;
  };
  ASSERT_EQ(toStation4(), 7u);
  Wait(80);
  uint8_t in[4] = {};
  master_.ExchangeSlave(4, nullptr, in);
  EXPECT_TRUE(master_.ExchangeSlave(4, nullptr, in));
  ASSERT_EQ(toStation4(), 9u) << "the exchange and the diagnosis read it asked for";
  EXPECT_FALSE(master_.ExchangeSlave(4, nullptr, in));
  EXPECT_EQ(toStation4(), 10u) << "only the exchange went out";
  EXPECT_EQ(master_.SlaveSlots[master_.FindSlaveSlot(4)].FailCount, 1);
}

TEST_F(DpMasterSim, SilentStationIsDroppedAndRestartedAfterTheRetryDelay) {
  Slaves("station 2\nident 0x0A55\ncfg 0x31\nprmlen 3\ninputs copy\n");
  ASSERT_TRUE(Open({Record(2, true, 2, 2, "0,0,0", 3, "$31")}));
  const uint8_t out[2] = {1, 2};
  uint8_t in[2] = {};
  Wait(80);
  master_.ExchangeSlave(2, out, in);
  ASSERT_TRUE(master_.ExchangeSlave(2, out, in));
  Slaves("station 2\nident 0x0A55\ncfg 0x31\nprmlen 3\nsilent\n");
  for (int i = 0; i < 7; ++i) {
    in[0] = 0x55;
    EXPECT_FALSE(master_.ExchangeSlave(2, out, in)) << i;
    if (i < 6) {
      EXPECT_EQ(in[0], 1) << "the last good inputs stand in";
    }
    EXPECT_EQ(status_[2], i < 6 ? 1 : 0) << i;
  }
  const size_t before = Frames();
  const uint64_t droppedAt = card_.Clock().Now();
  in[0] = 0x55;
  EXPECT_TRUE(master_.ExchangeSlave(2, out, in));
  EXPECT_EQ(in[0], 0) << "zeroed inputs while waiting";
  Wait(2400);
  EXPECT_TRUE(master_.ExchangeSlave(2, out, in));
  EXPECT_EQ(Frames(), before) << "no telegram before 2,500 ms";
  Wait(150);
  EXPECT_TRUE(master_.ExchangeSlave(2, out, in));
  // One restart: FDL status (unanswered) then the broadcast twice.
  ASSERT_GT(Frames(), before);
  const dpsim::BusFrame& first = card_.Bus().Log()[before];
  EXPECT_EQ(dpsim::Hex(first.bytes), "10 02 00 49 4B 16");
  EXPECT_GE(first.start - droppedAt, 2500 * kMs);
  const size_t restart = Frames();
  EXPECT_TRUE(master_.ExchangeSlave(2, out, in));
  EXPECT_EQ(Frames(), restart) << "the next try waits again";
}

// A station away for seconds (switched off and on again) is tried every
// 2.5 s for as long as it is away, and started again once it answers, while
// the others go on. With a watchdog it comes back waiting for its
// parameters, as after a power cycle; without one it kept its data exchange.
TEST_F(DpMasterSim, AStationAwayForSecondsIsStartedAgainWhenItAnswers) {
  for (int silentUntilMs : {6000, 10000}) {
    for (int watchdog : {0, 10}) {
      SCOPED_TRACE("silent until " + std::to_string(silentUntilMs) + " ms, watchdog " + std::to_string(watchdog));
      std::string bus = dpsim::DefaultBusText();
      bus.insert(bus.find("inputs invert\n"), "silent after 20 frames until " + std::to_string(silentUntilMs) + "\n");
      Slaves(bus);
      const uint64_t t0 = card_.Clock().Now();
      ASSERT_TRUE(Open({Record(2, true, 2, 2, "0,0,0", 3, "$31", 0x0A55, watchdog),
                        Record(3, true, 4, 4, "0,0,0", 3, "$13,$23", 0x0A55, watchdog),
                        Record(4, true, 4, 0, "0,0,0", 3, "$13", 0x0A55, watchdog)}));
      const auto sinceOpen = [&] { return (card_.Clock().Now() - t0) / kMs; };
      uint64_t droppedAt = 0, backAt = 0;
      int lost = 0, exchangedAfter = 0;
      // One station a turn, every 10 ms, as the engine runs the exchange unit.
      for (int n = 0; !backAt || sinceOpen() < backAt + 500; ++n) {
        ASSERT_LT(sinceOpen(), uint64_t(silentUntilMs + 5000)) << "station 3 not back";
        const int st = 2 + n % 3;
        const uint8_t out[4] = {uint8_t(n), 2, 3, 4};
        uint8_t in[4] = {};
        const bool ready = master_.SlaveSlots[master_.FindSlaveSlot(st)].Ready;
        const bool ok = master_.ExchangeSlave(uint16_t(st), out, in);
        if (st == 2 && ready && (!ok || in[0] != out[0])) ++lost;
        if (st == 3 && !droppedAt && status_[3] == 0) droppedAt = sinceOpen();
        if (st == 3 && droppedAt && !backAt && status_[3] == 1) backAt = sinceOpen();
        if (st == 3 && backAt && ready) {
          ++exchangedAfter;
          EXPECT_EQ(in[0], uint8_t(~n)) << "inverted outputs after the new start";
        }
        Wait(10);
      }
      EXPECT_EQ(lost, 0) << "station 2 exchanged throughout";
      ASSERT_GT(droppedAt, 0u);
      EXPECT_LT(droppedAt, 2000u);
      EXPECT_GE(backAt, uint64_t(silentUntilMs));
      EXPECT_LE(backAt, uint64_t(silentUntilMs + 2600)) << "tried at least every 2.5 s";
      EXPECT_GT(exchangedAfter, 5);
      // The tries while it was away: an unanswered FDL status request each.
      int tries = 0;
      for (const dpsim::BusFrame& f : card_.Bus().Log())
        tries += f.origin == dpsim::BusFrame::kMaster && dpsim::Hex(f.bytes) == "10 03 00 49 4C 16";
      EXPECT_GE(tries, 2 + (silentUntilMs - int(droppedAt)) / 2500) << "two at the open, then one a retry";
      master_.CloseDpMaster();
      card_.Bus().ClearLog();
    }
  }
}

// Only one sound frame from the station asked is its answer. Once station 3
// runs, its answers come too late (after the master stopped listening, into
// the next station's turn), name another station, or fail their check byte:
// its calls fail and after the retry limit its status says it is not
// exchanging, while station 2, polled between them, only ever returns the
// bytes its own answer carried on the bus.
TEST_F(DpMasterSim, OnlyASoundFrameFromTheStationAskedIsItsAnswer) {
  for (const char* fault : {"late 5", "badsa", "badfcs"}) {
    SCOPED_TRACE(fault);
    // Station 3's start-up takes 7 frames: the faults hold from its first exchange.
    Slaves("station 2\nident 0x0A55\ncfg 0x31\nprmlen 3\ninputs copy\n"
           "station 3\nident 0x0A55\ncfg 0x13\nprmlen 3\ninputs fixed 0xA1 0xA2 0xA3 0xA4\n" +
           std::string(fault) + " after 7 frames\n");
    ASSERT_TRUE(Open({Record(2, true, 2, 2, "0,0,0", 3, "$31"), Record(3, true, 4, 0, "0,0,0", 3, "$13")}));
    int good = 0, foreign = 0, notOnTheBus = 0, station3 = 0;
    const uint64_t end = card_.Clock().Now() + 2000 * kMs;
    for (uint8_t n = 0; card_.Clock().Now() < end; ++n) {
      const int st = 2 + n % 2;
      const uint8_t out[2] = {n, uint8_t(~n)};
      uint8_t in[4] = {};
      const bool ok = master_.ExchangeSlave(uint16_t(st), out, in);
      if (st == 3) {
        station3 += ok && in[0] == 0xA1;
      } else if (ok) {
        ++good;
        foreign += in[0] == 0xA1;
        // The inputs are the data of station 2's last answer on the bus.
        const auto& log = card_.Bus().Log();
        auto answer = std::find_if(log.rbegin(), log.rend(), [](const dpsim::BusFrame& f) {
          return f.origin == dpsim::BusFrame::kSlave && f.station == 2;
        });
        notOnTheBus += answer == log.rend() || answer->bytes.size() < 9 ||
                       !std::equal(in, in + 2, answer->bytes.begin() + 7);
      }
      card_.Clock().StepMillis(5);
    }
    EXPECT_GT(good, 100);
    EXPECT_EQ(foreign, 0) << "station 3's bytes taken for station 2's";
    EXPECT_EQ(notOnTheBus, 0);
    EXPECT_EQ(station3, 0) << "an answer that is none taken as station 3's";
    EXPECT_EQ(status_[2], 1);
    EXPECT_EQ(status_[3], 0) << "station 3 shown running";
    EXPECT_EQ(master_.SlaveSlots[master_.FindSlaveSlot(3)].InDataExchange, 0);
    master_.CloseDpMaster();
  }
}

TEST_F(DpMasterSim, Sd3AnswerIsDecoded) {
  Slaves("station 8\nident 0x0A55\ncfg 0x17\nprmlen 0\ninputs fixed 1 2 3 4 5 6 7 8\nsd3\n");
  ASSERT_TRUE(Open({Record(8, true, 8, 0, "", 0, "$17")}));
  ASSERT_EQ(status_[8], 1);
  Wait(80);
  uint8_t in[8] = {};
  master_.ExchangeSlave(8, nullptr, in);
  EXPECT_TRUE(master_.ExchangeSlave(8, nullptr, in));
  EXPECT_EQ(card_.Bus().Log().back().bytes.at(0), 0xA2) << "the answer came as SD3";
  EXPECT_EQ(dpsim::Hex(dpsim::Bytes(in, in + 8)), "01 02 03 04 05 06 07 08");
}

TEST_F(DpMasterSim, OutputsOnlyAndEmptyStations) {
  Slaves("station 10\nident 0x0A55\ncfg 0x23\nprmlen 0\nstation 11\nident 0x0A55\ncfg 0x00\nprmlen 0\n");
  ASSERT_TRUE(Open({Record(10, true, 0, 4, "", 0, "$23"), Record(11, true, 0, 0, "", 0, "$00")}));
  Wait(80);
  const uint8_t out[4] = {1, 2, 3, 4};
  master_.ExchangeSlave(10, out, nullptr);
  master_.ExchangeSlave(11, out, nullptr);
  EXPECT_TRUE(master_.ExchangeSlave(10, out, nullptr));
  EXPECT_FALSE(master_.ExchangeSlave(11, out, nullptr));
  Slaves("station 10\nident 0x0A55\ncfg 0x23\nsilent\n");
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(master_.ExchangeSlave(10, out, nullptr));
  EXPECT_EQ(status_[10], 0);
}

// The master's waits let the time pass on its card, running the caller's
// hook now and then; the master itself dispatches no window message, in its
// waits or in a telegram's answer wait.
TEST_F(DpMasterSim, WaitsRunTheCallersHookAndDispatchNothing) {
  ASSERT_TRUE(MapCard(dpsim::kSimCardAddress));
  PostThreadMessage(WM_USER, 0, 0);
  int turns = 0;
  master_.WaitHook = [&] { ++turns; };
  master_.Wait(9);
  EXPECT_EQ(turns, 0) << "below 10 ms nothing runs";
  const uint64_t t0 = card_.Clock().Now();
  master_.Wait(20);
  EXPECT_GE(card_.Clock().Now() - t0, 19 * kMs) << "20 ticks of the millisecond count";
  EXPECT_GT(turns, 0);
  EXPECT_LE(turns, 200) << "the wait rests between its looks";
  // A start-up waits between its telegrams.
  Slaves("station 2\nident 0x0A55\ncfg 0x31\nprmlen 3\n");
  turns = 0;
  ASSERT_TRUE(Open({Record(2, true, 2, 2, "0,0,0", 3, "$31")}));
  EXPECT_GT(turns, 0);
  master_.RequestFdlStatus(2);
  MSG m;
  EXPECT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE)) << "the thread's message is left to its program";
}

// A folder of its own for the master's configuration file, for one test.
class ConfigFolder {
 public:
  std::string File() const { return dir_ / "DPCONF.DP"; }
  // The file as the exchange library reads it for the master.
  MasterTableFile Read() const { return ReadMasterTableFile(SystemPath(dir_.path()), "DPCONF"); }
  // The first `bytes` bytes of a table of 128 records.
  void Write(const std::vector<ConfDp>& records, size_t bytes) const {
    std::vector<ConfDp> table(kConfigRecordCount);
    std::copy(records.begin(), records.end(), table.begin());
    FILE* f = fopen(File().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(table.data(), 1, bytes, f);
    fclose(f);
  }

 private:
  TempDir dir_;
};

// Stations of the default bus's kind (2 bytes each way, inputs copied from
// the outputs) numbered from `first`, each with the watchdog given and the
// lines of `faults` in its description.
std::string HealthyStations(int first, int count, std::vector<ConfDp>& table, std::vector<int>& stations,
                            int watchdog, const std::string& faults = "") {
  std::string bus;
  for (int st = first; st < first + count; ++st) {
    bus += "station " + std::to_string(st) + "\nident 0x0A55\ncfg 0x31\nprmlen 3\ninputs copy\n" + faults;
    table.push_back(Record(st, true, 2, 2, "0,0,0", 3, "$31", 0x0A55, watchdog));
    stations.push_back(st);
  }
  return bus;
}

// Every watchdog the build accepts holds on a healthy bus, whichever way the
// caller goes round and however often it calls: a station started first is
// kept while the others start and while it waits to be ready, and then
// between the caller's exchanges, also where the caller's round is longer
// than the watchdog.
TEST_F(DpMasterSim, EveryWatchdogHoldsOnAHealthyBus) {
  struct Case {
    int stations;
    int watchdog;  // units of 100 ms
    uint64_t periodMs;
    Rotation rotation;
  };
  const Case cases[] = {
      {3, 1, 10, Rotation::UntilSuccess}, {3, 2, 10, Rotation::UntilSuccess}, {8, 1, 10, Rotation::UntilSuccess},
      {8, 2, 10, Rotation::UntilSuccess}, {8, 1, 10, Rotation::Script},       {8, 1, 5, Rotation::Script},
      {8, 1, 50, Rotation::Script},       {20, 1, 10, Rotation::Script},      {20, 1, 50, Rotation::Script},
      {20, 1, 10, Rotation::UntilSuccess},
  };
  for (const Case& c : cases) {
    const uint64_t watchdogMs = uint64_t(c.watchdog) * 100;
    SCOPED_TRACE(std::to_string(c.stations) + " stations, watchdog " + std::to_string(watchdogMs) + " ms, a call every " +
                 std::to_string(c.periodMs) + " ms, " + Named(c.rotation));
    std::vector<ConfDp> table;
    std::vector<int> stations;
    Slaves(HealthyStations(2, c.stations, table, stations, c.watchdog));
    card_.Bus().ClearLog();
    ASSERT_EQ(CheckWatchdogRound(table.data(), int(table.size()), 500000), "") << "a table the build accepts";
    ASSERT_TRUE(Open(table));
    // Each station is called once a round: it is found ready on one call and
    // exchanged on the next. The calls carry the keep-alives as well: where
    // the table's round takes half the watchdog they lengthen the caller's.
    const uint64_t opened = card_.Clock().Now();
    const uint64_t round = c.periodMs * uint64_t(c.stations);
    RunLikeTheEngine(stations, 5000, c.periodMs, c.rotation);
    uint64_t longest = 0;
    for (int st : stations) {
      const Seen seen = SeenBy(st);
      longest = std::max(longest, seen.silenceMs);
      EXPECT_EQ(seen.setPrm, 1) << "station " << st << " was started again";
      EXPECT_LT(seen.silenceMs, watchdogMs) << "station " << st;
      const uint64_t rounds = 5000 / (c.periodMs * uint64_t(c.stations));
      EXPECT_GT(uint64_t(seen.exchanges), rounds / 2) << "station " << st;
      EXPECT_LT(seen.firstExchange - opened, (2 * round + 150) * kMs) << "station " << st;
      EXPECT_EQ(status_[st], 1) << st;
      EXPECT_EQ(card_.Bus().Slave(st)->StateAt(card_.Clock().Now()), dpsim::DpState::DataExch) << st;
    }
    std::printf("%d stations, watchdog %llu ms, a call every %llu ms, %s: longest silence %llu ms\n", c.stations,
                (unsigned long long)watchdogMs, (unsigned long long)c.periodMs, Named(c.rotation),
                (unsigned long long)longest);
    master_.CloseDpMaster();
  }
}

// A table whose bus round takes longer than its watchdog is refused at the
// open with the build's message, which names the smallest that holds; at
// that watchdog the open starts every station.
TEST_F(DpMasterSim, AWatchdogTheRoundCannotHoldIsRefused) {
  const ScopedLocale locale("C.UTF-8");
  std::vector<std::string> said;
  // The master says system text; the expectations are written in UTF-8.
  master_.Report = [&](const std::string& text) { said.push_back(AnsiToUtf8(text)); };
  std::vector<ConfDp> table;
  std::vector<int> stations;
  Slaves(HealthyStations(1, 60, table, stations, 1));
  EXPECT_FALSE(Open(table));
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "Chien de garde trop court, ligne 1, station 1 : 100 ms ; 60 stations \xC3\xA0 500000 bauds "
                     "demandent au moins 300 ms; no station is opened");
  EXPECT_EQ(Frames(), 0u);
  // The slower line needs more; a watchdog that is off needs nothing.
  EXPECT_EQ(SmallestWatchdog(table.data(), int(table.size()), 500000), 3u);
  EXPECT_EQ(SmallestWatchdog(table.data(), int(table.size()), 1500000), 3u) << "the 1.5 M entry runs at 500 k";
  EXPECT_GT(SmallestWatchdog(table.data(), int(table.size()), 93750), 3u);
  EXPECT_EQ(SmallestWatchdog(table.data(), int(table.size()), 100), 0u);
  for (ConfDp& r : table) r.WatchDog = 0;
  EXPECT_EQ(CheckWatchdogRound(table.data(), int(table.size()), 500000), "");
  for (ConfDp& r : table) r.WatchDog = 3;
  said.clear();
  ASSERT_TRUE(Open(table));
  EXPECT_TRUE(said.empty());
  for (int st : stations) EXPECT_EQ(status_[st], 1) << st;
}

// 125 stations at the smallest watchdog the build accepts: every one holds
// with the script's rotation, whatever the caller's pace.
TEST_F(DpMasterSim, AFullBusHoldsTheSmallestWatchdogTheBuildAccepts) {
  std::vector<ConfDp> table;
  std::vector<int> stations;
  const std::string bus = HealthyStations(1, 125, table, stations, 0);
  const unsigned smallest = SmallestWatchdog(table.data(), int(table.size()), 500000);
  ASSERT_GT(smallest, 1u);
  for (ConfDp& r : table) r.WatchDog = WORD(smallest);
  Slaves(bus);
  for (const uint64_t periodMs : {10, 50}) {
    SCOPED_TRACE("a call every " + std::to_string(periodMs) + " ms");
    card_.Bus().ClearLog();
    ASSERT_TRUE(Open(table));
    // Three rounds of the caller: each station is found ready, then exchanged.
    RunLikeTheEngine(stations, std::max<uint64_t>(5000, 3 * 125 * periodMs), periodMs, Rotation::Script);
    uint64_t longest = 0;
    for (int st : stations) {
      const Seen seen = SeenBy(st);
      longest = std::max(longest, seen.silenceMs);
      EXPECT_EQ(seen.setPrm, 1) << "station " << st << " was started again";
      EXPECT_LT(seen.silenceMs, smallest * 100u) << "station " << st;
      EXPECT_GT(seen.exchanges, 0) << "station " << st;
    }
    std::printf("125 stations, watchdog %u ms, a call every %llu ms: longest silence %llu ms\n", smallest * 100,
                (unsigned long long)periodMs, (unsigned long long)longest);
    master_.CloseDpMaster();
  }
}

// Stations that will not start (a configuration they refuse, no diagnosis,
// another ident) each get their 30 attempts per start-up, spread over as
// many calls as it takes: together they never hold the bus so long that a
// running station's watchdog is missed, whichever way the caller goes round,
// also while nothing runs yet at the open. A caller that waits on each
// station also never misses an exchange within the watchdog.
TEST_F(DpMasterSim, StationsThatWillNotStartNeverCostTheRunningOnesTheirWatchdog) {
  const char* const failing[] = {
      "ident 0x0A55\ncfg 0x23\nprmlen 3\n",
      "ident 0x0A55\ncfg 0x13\nprmlen 3\nnodiag\n",
      "ident 0x0B66\ncfg 0x13\nprmlen 3\n",
  };
  struct Case {
    int healthy;
    int failing;
    int watchdog;
    Rotation rotation;
    uint64_t ms;
  };
  const Case cases[] = {
      {2, 3, 3, Rotation::UntilSuccess, 60000}, {2, 7, 10, Rotation::UntilSuccess, 60000},
      {2, 3, 3, Rotation::Script, 30000},       {3, 10, 1, Rotation::Script, 60000},
  };
  for (const Case& c : cases) {
    const uint64_t watchdogMs = uint64_t(c.watchdog) * 100;
    SCOPED_TRACE(std::to_string(c.healthy) + " healthy and " + std::to_string(c.failing) +
                 " failing stations, watchdog " + std::to_string(watchdogMs) + " ms, " + Named(c.rotation));
    std::vector<ConfDp> table;
    std::vector<int> stations;
    std::string bus = HealthyStations(2, c.healthy, table, stations, c.watchdog);
    for (int k = 0; k < c.failing; ++k) {
      const int st = 2 + c.healthy + k;
      bus += "station " + std::to_string(st) + "\n" + failing[k % 3];
      table.push_back(Record(st, true, 4, 0, "0,0,0", 3, "$13", 0x0A55, c.watchdog));
      stations.push_back(st);
    }
    Slaves(bus);
    card_.Bus().ClearLog();
    ASSERT_TRUE(Open(table));
    const uint64_t opened = card_.Clock().Now();
    RunLikeTheEngine(stations, c.ms, 10, c.rotation);
    for (int k = 0; k < c.healthy; ++k) {
      const int st = 2 + k;
      const Seen seen = SeenBy(st);
      std::printf("watchdog %llu ms, %d failing stations, %s: station %d longest silence %llu ms, longest gap between "
                  "exchanges %llu ms, first exchange %llu ms after the open, %d exchanges, %d Set_Prm\n",
                  (unsigned long long)watchdogMs, c.failing, Named(c.rotation), st, (unsigned long long)seen.silenceMs,
                  (unsigned long long)seen.exchangeGapMs, (unsigned long long)((seen.firstExchange - opened) / kMs),
                  seen.exchanges, seen.setPrm);
      EXPECT_EQ(seen.setPrm, 1) << "station " << st << " was started again";
      EXPECT_LT(seen.silenceMs, watchdogMs) << "station " << st;
      if (c.rotation == Rotation::UntilSuccess) {
        EXPECT_LT(seen.exchangeGapMs, watchdogMs) << "station " << st;
      }
      EXPECT_LT(seen.firstExchange - opened, 2000 * kMs) << "station " << st << " waited for the others' start-ups";
      EXPECT_EQ(status_[st], 1) << st;
    }
    for (int k = 0; k < c.failing; ++k) {
      const int st = 2 + c.healthy + k;
      // The last start-up may be going on still.
      const std::vector<int> startups = StartupAttempts(st);
      ASSERT_FALSE(startups.empty()) << "station " << st;
      EXPECT_EQ(startups[0], 30) << "station " << st << " never finished a start-up";
      for (size_t i = 0; i + 1 < startups.size(); ++i) EXPECT_EQ(startups[i], 30) << "station " << st << ", start-up " << i;
      EXPECT_LE(startups.back(), 30) << "station " << st;
      EXPECT_EQ(status_[st], 0) << st;
    }
    master_.CloseDpMaster();
  }
}

// Healthy stations that fall silent for a second (a plug pulled and put
// back) exchange again within the same time whatever else the table holds:
// stations that never start (a configuration they refuse) take their
// start-ups a step per call like any other exchange, so no call holds the
// caller for longer than its round and the healthy stations' turns come as
// often as with healthy stations in their place.
TEST_F(DpMasterSim, HealthyStationsComeBackAfterAnOutageWhateverFailsBesideThem) {
  struct Case {
    const char* what;
    int others;
    bool othersFail;
  };
  const Case cases[] = {
      {"alone", 0, false}, {"beside 8 stations that never start", 8, true}, {"beside 8 healthy stations", 8, false}};
  uint64_t backBesideHealthy = 0, backBesideFailing = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ConfDp> table;
    std::vector<int> stations;
    std::string bus = HealthyStations(2, 5, table, stations, 3, "silent from 6000 until 7000\n");
    if (c.othersFail) {
      for (int st = 7; st < 7 + c.others; ++st) {
        bus += "station " + std::to_string(st) + "\nident 0x0A55\ncfg 0x23\nprmlen 3\n";
        table.push_back(Record(st, true, 4, 0, "0,0,0", 3, "$13", 0x0A55, 3));
        stations.push_back(st);
      }
    } else {
      bus += HealthyStations(7, c.others, table, stations, 3);
    }
    Slaves(bus);
    ASSERT_TRUE(Open(table));
    const uint64_t round = 10 * kMs * stations.size();
    uint64_t longestCall = 0;
    std::map<int, uint64_t> lastGood, withoutGood;
    RunTheScript(stations, 14000, 10, nullptr, [&](const Call& call) {
      longestCall = std::max(longestCall, call.tookNs);
      if (!call.good) return;
      if (lastGood.count(call.station))
        withoutGood[call.station] = std::max(withoutGood[call.station], call.start - lastGood[call.station]);
      lastGood[call.station] = call.start;
    });
    uint64_t back = 0;
    for (int st = 2; st <= 6; ++st) {
      ASSERT_TRUE(lastGood.count(st)) << "station " << st << " never exchanged";
      back = std::max({back, withoutGood[st], card_.Clock().Now() - lastGood[st]});
      EXPECT_EQ(status_[st], 1) << st;
    }
    std::printf("5 stations silent for 1 s %s, a call every 10 ms: without good data for %llu ms at most, longest "
                "call %llu us\n",
                c.what, (unsigned long long)(back / kMs), (unsigned long long)(longestCall / 1000));
    EXPECT_GE(back, 1000 * kMs) << "the outage went unseen";
    // The retry delay, and a dozen of the caller's rounds: seven failed
    // exchanges, the wait for its turn, its start, ready wait and exchange.
    EXPECT_LE(back, c.others ? 4000 * kMs : 3500 * kMs);
    EXPECT_LE(longestCall, round);
    if (c.others) (c.othersFail ? backBesideFailing : backBesideHealthy) = back;
    master_.CloseDpMaster();
  }
  EXPECT_LE(backBesideFailing, backBesideHealthy + 130 * kMs);
}

// A busy machine stalls the master now and then, between the caller's calls
// and in the middle of one, for a tenth to three tenths of the watchdog: the
// keep-alives come due early enough that no station's watchdog runs out,
// also where the caller's round is longer than the watchdog, and also beside
// stations that never start (a configuration they refuse): their attempts
// take the line, but nothing of its room for the stalls is planned for them.
TEST_F(DpMasterSim, WatchdogsHoldThroughStallsOfTheMaster) {
  struct Case {
    int stations;
    int watchdog;  // units of 100 ms
    int longestStall;  // % of the watchdog
    int failing;   // stations beside them that never start
  };
  const Case cases[] = {{8, 1, 30, 0}, {20, 1, 20, 0}, {20, 3, 30, 0}, {60, 3, 30, 0}, {20, 1, 20, 3}, {60, 3, 30, 8}};
  for (const Case& c : cases) {
    const uint64_t watchdogMs = uint64_t(c.watchdog) * 100;
    SCOPED_TRACE(std::to_string(c.stations) + " stations, watchdog " + std::to_string(watchdogMs) + " ms, " +
                 std::to_string(c.failing) + " that never start");
    std::vector<ConfDp> table;
    std::vector<int> stations;
    std::string bus = HealthyStations(2, c.stations, table, stations, c.watchdog);
    std::vector<int> all = stations;
    for (int st = 2 + c.stations; st < 2 + c.stations + c.failing; ++st) {
      bus += "station " + std::to_string(st) + "\nident 0x0A55\ncfg 0x23\nprmlen 3\n";
      table.push_back(Record(st, true, 4, 0, "0,0,0", 3, "$13", 0x0A55, c.watchdog));
      all.push_back(st);
    }
    Slaves(bus);
    card_.Bus().ClearLog();
    ASSERT_TRUE(Open(table));
    std::mt19937 random(uint32_t(c.stations * 1000 + c.watchdog));
    // A stall every one to three seconds, between two calls or in the
    // middle of one (while a telegram's answer is awaited).
    int stalls = 0;
    uint64_t nextStall = 0;
    bool inACall = false;
    const auto plan = [&] {
      nextStall = card_.Clock().Now() + (1000 + random() % 2000) * kMs;
      inACall = random() % 2;
    };
    const auto stall = [&](bool place) {
      if (place != inACall || card_.Clock().Now() < nextStall) return;
      card_.Clock().Step(watchdogMs * kMs * (10 + random() % uint32_t(c.longestStall - 9)) / 100);
      ++stalls;
      plan();
    };
    plan();
    cardio::SetCardWaitHook([&] { stall(true); });
    // A minute beside stations that never start: each start-up of theirs
    // takes a few seconds, and the stalls find them at every step of it.
    RunTheScript(all, c.failing ? 60000 : 20000, 10, [&] { stall(false); }, nullptr);
    cardio::SetCardWaitHook(nullptr);
    uint64_t longest = 0;
    for (int st : stations) {
      const Seen seen = SeenBy(st);
      longest = std::max(longest, seen.silenceMs);
      EXPECT_EQ(seen.setPrm, 1) << "station " << st << " was started again";
      EXPECT_LT(seen.silenceMs, watchdogMs) << "station " << st;
      EXPECT_EQ(status_[st], 1) << st;
    }
    for (size_t k = stations.size(); k < all.size(); ++k) EXPECT_EQ(status_[all[k]], 0) << all[k];
    std::printf("%d stations beside %d that never start, watchdog %llu ms, %d stalls of %llu to %llu ms: longest "
                "silence %llu ms\n",
                c.stations, c.failing, (unsigned long long)watchdogMs, stalls, (unsigned long long)(watchdogMs / 10),
                (unsigned long long)(watchdogMs * c.longestStall / 100), (unsigned long long)longest);
    master_.CloseDpMaster();
  }
}

// A station whose watchdog ran out all the same (the master stalled for
// longer than it) waits for its parameters again: the first diagnosis that
// says so shows it stopped, and it is started again at its next turn, not
// after seven failed exchanges and the retry delay. A station with outputs
// only is no different.
TEST_F(DpMasterSim, AStationWhoseWatchdogRanOutIsShownStoppedAndStartedAgainAtOnce) {
  for (const bool inACall : {false, true}) {
    SCOPED_TRACE(inACall ? "the master stalled in a call" : "the caller stalled between calls");
    std::vector<ConfDp> table;
    std::vector<int> stations;
    std::string bus = HealthyStations(2, 7, table, stations, 1);
    bus += "station 9\nident 0x0A55\ncfg 0x23\nprmlen 3\n";
    table.push_back(Record(9, true, 0, 4, "0,0,0", 3, "$23", 0x0A55, 1));
    stations.push_back(9);
    Slaves(bus);
    ASSERT_TRUE(Open(table));
    RunTheScript(stations, 1000, 10, nullptr, nullptr);
    for (int st : stations) ASSERT_EQ(status_[st], 1) << st;
    card_.Bus().ClearLog();
    uint64_t stallEnd = 0;
    const auto stall = [&] {
      if (stallEnd) return;
      card_.Clock().StepMillis(250);
      stallEnd = card_.Clock().Now();
    };
    if (inACall) cardio::SetCardWaitHook(stall);
    std::map<int, uint64_t> backAt;
    int shownRunning = 0;
    RunTheScript(stations, 2000, 10, inACall ? std::function<void()>() : std::function<void()>(stall),
                 [&](const Call& call) {
                   // Whether each station's last word since the stall was a
                   // diagnosis asking for its parameters, with none sent since,
                   // and whether it was sent them since.
                   std::map<int, bool> waitsForPrm, started;
                   for (const dpsim::BusFrame& f : card_.Bus().Log()) {
                     const dpsim::Bytes& b = f.bytes;
                     if (f.origin == dpsim::BusFrame::kSlave && b.size() > 10 && b[0] == 0x68 && b[8] == 0x3C)
                       waitsForPrm[f.station] = b[10] & 0x01;
                     if (f.origin == dpsim::BusFrame::kMaster && b.size() > 8 && b[0] == 0x68 && (b[4] & 0x80) &&
                         b[7] == 0x3D)
                       waitsForPrm[b[4] & 0x7F] = false, started[b[4] & 0x7F] = true;
                   }
                   for (const auto& [st, waits] : waitsForPrm)
                     if (waits && status_[st] != 0) ++shownRunning;
                   // Back: exchanging again once started anew (a station
                   // with outputs only shows it by its status).
                   const bool back = call.station == 9 ? status_[9] == 1 : call.good;
                   if (started[call.station] && back && !backAt.count(call.station))
                     backAt[call.station] = call.start;
                 });
    cardio::SetCardWaitHook(nullptr);
    ASSERT_NE(stallEnd, 0u);
    EXPECT_EQ(shownRunning, 0) << "a station whose diagnosis asked for its parameters was shown running";
    uint64_t longest = 0;
    for (int st : stations) {
      ASSERT_TRUE(backAt.count(st)) << "station " << st << " is not back";
      longest = std::max(longest, backAt[st] - stallEnd);
      EXPECT_LT(backAt[st] - stallEnd, 1000 * kMs) << "station " << st;
      EXPECT_EQ(SeenBy(st).setPrm, 1) << "station " << st << " started more than once";
      EXPECT_EQ(card_.Bus().Slave(st)->StateAt(card_.Clock().Now()), dpsim::DpState::DataExch) << st;
    }
    std::printf("%s for 250 ms, watchdog 100 ms: every station back %llu ms after it\n",
                inACall ? "the master stalled in a call" : "the caller stalled between calls",
                (unsigned long long)(longest / kMs));
    master_.CloseDpMaster();
  }
}

// A station that answers its data exchange with "no service" has lost its
// parameters (it reset, or its watchdog ran out while it was silent): it is
// not in data exchange. Its diagnosis is read at once, it is shown stopped
// from that answer on and started again at its next turn: back within one
// watchdog of its first "no service", not after seven failed exchanges and
// the retry delay. A station with outputs only is no different.
TEST_F(DpMasterSim, AStationThatAnswersNoServiceIsShownStoppedAndBackWithinItsWatchdog) {
  const struct {
    const char* fault;
    bool outputsOnly;
  } cases[] = {{"reset from 2000", false},
               {"silent from 2000 until 2150", false},
               {"reset after 40 frames", true},
               {"silent from 2000 until 2150", true}};
  constexpr int kFaulty = 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + (c.outputsOnly ? ", outputs only" : ", inputs and outputs"));
    std::vector<ConfDp> table;
    std::vector<int> stations;
    // A round short enough that no keep-alive reads the station's diagnosis
    // before its own exchange does.
    std::string bus = HealthyStations(2, 2, table, stations, 1);
    if (c.outputsOnly) {
      bus += "station " + std::to_string(kFaulty) + "\nident 0x0A55\ncfg 0x23\nprmlen 3\n" + c.fault + "\n";
      table.push_back(Record(kFaulty, true, 0, 4, "0,0,0", 3, "$23", 0x0A55, 1));
      stations.push_back(kFaulty);
    } else {
      bus += HealthyStations(kFaulty, 1, table, stations, 1, std::string(c.fault) + "\n");
    }
    Slaves(bus);
    card_.Bus().ClearLog();
    ASSERT_TRUE(Open(table));
    uint64_t firstNoService = 0, backAt = 0;
    int shownRunning = 0, startedSince = 0;
    RunTheScript(stations, 6000, 10, nullptr, [&](const Call& call) {
      if (call.station != kFaulty) return;
      bool refused = false;
      const auto& log = card_.Bus().Log();
      for (auto f = log.rbegin(); f != log.rend() && f->start >= call.start; ++f) {
        const dpsim::Bytes& b = f->bytes;
        if (f->origin == dpsim::BusFrame::kSlave && f->station == kFaulty && dpsim::Hex(b) == "10 00 04 03 07 16") {
          refused = true;
          if (!firstNoService || f->start < firstNoService) firstNoService = f->start;
        }
        if (firstNoService && f->origin == dpsim::BusFrame::kMaster && b.size() > 8 && b[0] == 0x68 &&
            b[4] == (0x80 | kFaulty) && b[7] == 0x3D)
          ++startedSince;
      }
      if (refused && status_[kFaulty] != 0) ++shownRunning;
      if (firstNoService && !backAt && startedSince && status_[kFaulty] == 1) backAt = call.start + call.tookNs;
    });
    ASSERT_NE(firstNoService, 0u) << "the station never answered \"no service\"";
    EXPECT_EQ(shownRunning, 0) << "shown running on a \"no service\" answer";
    ASSERT_NE(backAt, 0u) << "not started again within the run";
    std::printf("%s, %s: back %llu ms after its first \"no service\" (watchdog 100 ms)\n", c.fault,
                c.outputsOnly ? "outputs only" : "inputs and outputs",
                (unsigned long long)((backAt - firstNoService) / kMs));
    EXPECT_LT(backAt - firstNoService, 100 * kMs);
    EXPECT_EQ(SeenBy(kFaulty).setPrm, 2) << "started again once";
    EXPECT_EQ(status_[kFaulty], 1);
    EXPECT_EQ(card_.Bus().Slave(kFaulty)->StateAt(card_.Clock().Now()), dpsim::DpState::DataExch);
    for (int st = 2; st < kFaulty; ++st) {
      EXPECT_EQ(SeenBy(st).setPrm, 1) << "station " << st << " was started again";
      EXPECT_EQ(status_[st], 1) << st;
    }
    master_.CloseDpMaster();
  }
}

// Stations whose start-up fails (a configuration they refuse, another
// ident, no diagnosis) wait for their parameters between their attempts:
// they have no watchdog running for the master to keep. They are asked
// again only by their start-up attempts, never by a keep-alive, so the line
// stays with the stations that exchange.
TEST_F(DpMasterSim, StationsWhoseStartUpFailedAreAskedOnlyByTheirAttempts) {
  const char* const failing[] = {
      "ident 0x0A55\ncfg 0x23\nprmlen 3\n",
      "ident 0x0B66\ncfg 0x13\nprmlen 3\n",
      "ident 0x0A55\ncfg 0x13\nprmlen 3\nnodiag\n",
  };
  std::vector<ConfDp> table;
  std::vector<int> stations;
  std::string bus = HealthyStations(2, 5, table, stations, 3);
  for (int st = 7; st < 15; ++st) {
    bus += "station " + std::to_string(st) + "\n" + failing[st % 3];
    table.push_back(Record(st, true, 4, 0, "0,0,0", 3, "$13", 0x0A55, 3));
    stations.push_back(st);
  }
  Slaves(bus);
  card_.Bus().ClearLog();
  ASSERT_TRUE(Open(table));
  RunTheScript(stations, 15000, 10, nullptr, nullptr);
  // Per station: its diagnosis requests, its attempts (each opens with
  // Get_Cfg), and the diagnosis requests that came other than right after
  // its own Get_Cfg or Chk_Cfg, or while it held the parameters an attempt
  // gave it (between its Set_Prm and its Chk_Cfg, its watchdog runs).
  std::map<int, int> diags, attempts, outside;
  std::map<int, int> lastSap;
  std::map<int, bool> held;
  for (const dpsim::BusFrame& f : card_.Bus().Log()) {
    const dpsim::Bytes& b = f.bytes;
    if (f.origin != dpsim::BusFrame::kMaster || b.size() < 6) continue;
    const int to = b[0] == 0x10 ? b[1] & 0x7F : b[0] == 0x68 && b.size() > 8 ? b[4] & 0x7F : -1;
    const int sap = b[0] == 0x68 && b.size() > 8 && (b[4] & 0x80) ? b[7] : -1;
    if (sap == 0x3C) {
      ++diags[to];
      outside[to] += lastSap[to] != 0x3B && lastSap[to] != 0x3E && !held[to];
    }
    attempts[to] += sap == 0x3B;
    if (sap == 0x3D || sap == 0x3E || sap == 0x3B) held[to] = sap == 0x3D;
    lastSap[to] = sap;
  }
  int healthyDiags = 0;
  for (int st = 2; st < 7; ++st) {
    healthyDiags += diags[st];
    EXPECT_EQ(SeenBy(st).setPrm, 1) << "station " << st << " was started again";
    EXPECT_EQ(status_[st], 1) << st;
  }
  int failingDiags = 0;
  for (int st = 7; st < 15; ++st) {
    SCOPED_TRACE("station " + std::to_string(st) + ": " + failing[st % 3]);
    failingDiags += diags[st];
    EXPECT_GT(attempts[st], 30);
    EXPECT_EQ(outside[st], 0) << "keep-alives";
    EXPECT_LE(diags[st], 2 * attempts[st]);
    EXPECT_EQ(status_[st], 0);
  }
  std::printf("15 s: %d diagnosis requests to the 8 stations that never start, %d to the 5 running ones\n",
              failingDiags, healthyDiags);
}

// A table rebuilt without some stations (a new table, or a .DP file that
// lost them) leaves them shown neither running nor with a diagnosis.
TEST_F(DpMasterSim, StationsARebuildLeavesOutAreNoLongerShown) {
  const std::vector<ConfDp> three = {Record(2, true, 2, 2, "0,0,0", 3, "$31"),
                                     Record(3, true, 4, 4, "0,0,0", 3, "$13,$23"),
                                     Record(4, true, 4, 0, "0,0,0", 3, "$13")};
  const std::vector<ConfDp> one = {three[0]};
  std::unique_ptr<ConfigFolder> folder;
  for (const bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile ? "from the file" : "from a table");
    std::string bus = dpsim::DefaultBusText();
    bus += "diag 0x03 0x81 0x00\n";  // station 4 runs with a diagnosis to show
    Slaves(bus);
    ASSERT_TRUE(Open(three));
    RunLikeTheEngine({2, 3, 4}, 500);
    ASSERT_EQ(status_[3], 1);
    ASSERT_EQ(status_[4], 1);
    ASSERT_EQ(flags_[4], 1);
    master_.CloseDpMaster();
    if (fromFile) {
      folder = std::make_unique<ConfigFolder>();
      folder->Write(one, sizeof(ConfTable));
      const MasterTableFile file = folder->Read();
      ASSERT_TRUE(master_.StartDpMaster(&file));
    } else {
      ASSERT_TRUE(Open(one));
    }
    for (int st : {3, 4}) {
      EXPECT_EQ(status_[st], 0) << st;
      EXPECT_EQ(flags_[st], 0) << st;
      EXPECT_EQ(diag_[st].Length, 0) << st;
      uint8_t in[8] = {};
      EXPECT_FALSE(master_.ExchangeSlave(uint16_t(st), nullptr, in)) << st;
    }
    EXPECT_EQ(status_[2], 1);
    master_.CloseDpMaster();
  }
}

// A table no configurator build would take (a station past the master's
// own bounds) opens nothing: refused with the build's message, before the
// card is touched, whether handed over or read from the file.
TEST_F(DpMasterSim, AStationPastTheMastersBoundsIsRefusedAtTheOpen) {
  const ScopedLocale locale("C.UTF-8");
  std::vector<std::string> said;
  // The master says system text; the expectations are written in UTF-8.
  master_.Report = [&](const std::string& text) { said.push_back(AnsiToUtf8(text)); };
  Slaves(dpsim::DefaultBusText());
  for (const int inputs : {129, 300}) {
    SCOPED_TRACE(inputs);
    const std::string message = "Limite d\xC3\xA9pass\xC3\xA9" "e, ligne 2, station 3 : Entr\xC3\xA9" "es par station = "
                                "128 (ma\xC3\xAEtre) : " + std::to_string(inputs) + " octets en entr\xC3\xA9" "e";
    const std::vector<ConfDp> table = {Record(2, true, 2, 2, "0,0,0", 3, "$31"),
                                       Record(3, true, inputs, 4, "0,0,0", 3, "$13,$23")};
    EXPECT_EQ(AnsiToTerminal(CheckStationLimits(table.data(), 2)), message) << "the build's own message";
    said.clear();
    EXPECT_FALSE(Open(table));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], message + "; no station is opened");
    EXPECT_EQ(Frames(), 0u);
    uint8_t in[301] = {};
    EXPECT_FALSE(master_.ExchangeSlave(3, nullptr, in));

    ConfigFolder folder;
    folder.Write(table, sizeof(ConfTable));
    ASSERT_TRUE(MapCard(dpsim::kSimCardAddress));
    master_.CloseDpMaster();
    said.clear();
    const MasterTableFile file = folder.Read();
    EXPECT_FALSE(master_.StartDpMaster(&file));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("DPCONF.DP: " + message + "; no station is opened"), std::string::npos) << said[0];
    EXPECT_EQ(Frames(), 0u);
    EXPECT_FALSE(master_.ExchangeSlave(3, nullptr, in));
    EXPECT_FALSE(master_.ExchangeSlave(2, nullptr, in));
    cardio::ResetCardUnit();
  }
}

// The master keeps watchdogs only for the time it holds the bus itself: a
// station the caller stops exchanging is let go, and its watchdog stops it
// as the caller meant, while another station's start-ups go on.
TEST_F(DpMasterSim, AStationTheCallerLeavesIsLetGoByItsWatchdog) {
  for (const Rotation rotation : {Rotation::UntilSuccess, Rotation::Script}) {
    SCOPED_TRACE(Named(rotation));
    Slaves("station 2\nident 0x0A55\ncfg 0x31\nprmlen 3\ninputs copy\n"
           "station 3\nident 0x0A55\ncfg 0x31\nprmlen 3\ninputs copy\n"
           "station 4\nident 0x0A55\ncfg 0x23\nprmlen 3\n");
    card_.Bus().ClearLog();
    ASSERT_TRUE(Open({Record(2, true, 2, 2, "0,0,0", 3, "$31", 0x0A55, 3),
                      Record(3, true, 2, 2, "0,0,0", 3, "$31", 0x0A55, 3),
                      Record(4, true, 4, 0, "0,0,0", 3, "$13", 0x0A55, 3)}));
    RunLikeTheEngine({2, 3, 4}, 3000, 10, rotation);
    ASSERT_EQ(card_.Bus().Slave(3)->StateAt(card_.Clock().Now()), dpsim::DpState::DataExch);
    RunLikeTheEngine({2, 4}, 6000, 10, rotation);
    EXPECT_EQ(card_.Bus().Slave(3)->StateAt(card_.Clock().Now()), dpsim::DpState::WaitPrm);
    EXPECT_EQ(card_.Bus().Slave(2)->StateAt(card_.Clock().Now()), dpsim::DpState::DataExch);
    EXPECT_EQ(SeenBy(2).setPrm, 1);
    master_.CloseDpMaster();
  }
}

// A line the card was never given a speed for sends each telegram for
// longer than the card's bound: the master gives the card up at once.
TEST_F(DpMasterSim, ALineWithoutASpeedIsGivenUpAtTheFirstTimeOut) {
  Slaves(dpsim::DefaultBusText());
  std::vector<std::string> said;
  master_.Report = [&](const std::string& text) { said.push_back(text); };
  ASSERT_TRUE(MapCard(dpsim::kSimCardAddress));  // the divisor the card came with: none
  ResetCardLine();
  ProcessCard().AssumeLineSpeed(500000);
  const std::vector<ConfDp> table = {Record(2, true, 2, 2, "0,0,0", 3, "$31")};
  master_.LoadMasterConfigTable(1, table.data());
  master_.Settings.ConfigLoaded = 1;
  const uint64_t t0 = card_.Clock().Now();
  EXPECT_FALSE(master_.StartDpMaster());
  EXPECT_LT(card_.Clock().Now() - t0, (kCardTxEmptyLimitMs + 100) * kMs);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].rfind("simulated card at F0DB0000: ", 0), 0u) << said[0];
  uint8_t in[2] = {};
  const uint64_t t1 = card_.Clock().Now();
  EXPECT_FALSE(master_.ExchangeSlave(2, nullptr, in));
  EXPECT_EQ(card_.Clock().Now(), t1);
}

TEST_F(DpMasterSim, SlotsFromTheConfigurationFile) {
  ConfigFolder folder;
  folder.Write({Record(12, true, 1, 1, "", 0, "$30")}, sizeof(ConfTable));
  EXPECT_TRUE(master_.LoadMasterTableFile(folder.Read()));
  EXPECT_GT(master_.FindSlaveSlot(12), 0);
  // A short file is refused: the buffer is kept, and no slot stays behind.
  folder.Write({Record(13, true, 1, 1, "", 0, "$30")}, sizeof(ConfTable) - 1);
  status_[12] = 1;
  EXPECT_FALSE(master_.LoadMasterTableFile(folder.Read()));
  EXPECT_EQ(master_.FindSlaveSlot(12), -1);
  EXPECT_EQ(master_.FindSlaveSlot(13), -1);
  EXPECT_EQ(status_[12], 0);
  // A missing file builds the slots from the buffer as it was.
  std::remove(folder.File().c_str());
  EXPECT_TRUE(master_.LoadMasterTableFile(folder.Read()));
  EXPECT_GT(master_.FindSlaveSlot(12), 0);
}

TEST_F(DpMasterSim, RefusedOpensSendNothing) {
  Slaves(dpsim::DefaultBusText());
  // Records that are not there, or more than the buffer holds.
  const std::vector<ConfDp> table(kConfigRecordCount + 1, Record(2, true, 2, 2, "0,0,0", 3, "$31"));
  EXPECT_FALSE(master_.OpenDpMasterEx(500000, dpsim::kSimCardAddress, 1, nullptr));
  EXPECT_FALSE(master_.OpenDpMasterEx(500000, dpsim::kSimCardAddress, kConfigRecordCount + 1, table.data()));
  EXPECT_FALSE(CardMapped());
  // A configuration file that cannot be read whole.
  ConfigFolder folder;
  folder.Write({table[0]}, sizeof(ConfTable) - 1);
  ASSERT_TRUE(MapCard(dpsim::kSimCardAddress));
  master_.CloseDpMaster();
  const MasterTableFile file = folder.Read();
  EXPECT_FALSE(master_.StartDpMaster(&file));
  EXPECT_EQ(master_.Settings.ConfigLoaded, 0);
  EXPECT_EQ(Frames(), 0u);
}

// An open that is refused says why, and sends nothing: records that were
// not handed over, a count the table cannot hold, a station the master does
// not serve, a speed the card does not run.
TEST_F(DpMasterSim, ARefusedOpenSaysWhy) {
  const ScopedLocale locale("C.UTF-8");
  std::vector<std::string> said;
  // The master says system text; the expectations are written in UTF-8.
  master_.Report = [&](const std::string& text) { said.push_back(AnsiToUtf8(text)); };
  Slaves(dpsim::DefaultBusText());
  const ConfDp good = Record(2, true, 2, 2, "0,0,0", 3, "$31");
  const std::vector<ConfDp> many(kConfigRecordCount + 1, good);
  struct Case {
    int32_t speed;
    int32_t count;
    const ConfDp* records;
    std::string message;
  };
  std::vector<Case> cases = {
      {500000, 5, nullptr, "no records, where 5 were announced"},
      {500000, -1, many.data(), "-1 records, where the table holds 0 to 128"},
      {500000, 129, many.data(), "129 records, where the table holds 0 to 128"},
      {500000, INT32_MAX, many.data(), "2147483647 records, where the table holds 0 to 128"},
      {500000, INT32_MIN, many.data(), "-2147483648 records, where the table holds 0 to 128"},
  };
  std::vector<std::vector<ConfDp>> tables;
  for (const int station : {127, 128, 255, 1000}) {
    tables.push_back({good, Record(station, true, 2, 2, "0,0,0", 3, "$31")});
    cases.push_back({500000, 2, tables.back().data(),
                     "Num\xC3\xA9ro de station invalide, ligne 2 : " + std::to_string(station)});
  }
  for (const int32_t speed : {100, 6, 0, -500000, 12000000})
    cases.push_back({speed, 1, &good,
                     "speed " + std::to_string(speed) +
                         " baud: the card runs at 45450, 93750, 187500, 500000, 1500000 or 3000000 baud"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    said.clear();
    EXPECT_FALSE(master_.OpenDpMasterEx(c.speed, dpsim::kSimCardAddress, c.count, c.records));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], c.message + "; no station is opened");
    EXPECT_EQ(Frames(), 0u);
  }
}

// The open from the file keeps the line as the card has it and awaits the
// answers as for the speed it is given: a speed the card does not run is
// refused at once, where each unanswered request would have been awaited
// for seconds.
TEST_F(DpMasterSim, AnOpenAtASpeedTheCardDoesNotRunEndsAtOnce) {
  Slaves(dpsim::DefaultBusText());
  ConfigFolder folder;
  folder.Write({Record(2, true, 2, 2, "0,0,0", 3, "$31")}, sizeof(ConfTable));
  ASSERT_TRUE(Open({Record(2, true, 2, 2, "0,0,0", 3, "$31")})) << "the line runs at 500 kbit/s";
  std::vector<std::string> said;
  master_.Report = [&](const std::string& text) { said.push_back(text); };
  for (const int32_t speed : {100, 6}) {
    SCOPED_TRACE(speed);
    master_.CloseDpMaster();
    cardio::ResetCardUnit();  // as a program that starts anew finds the card
    said.clear();
    const uint64_t t0 = card_.Clock().Now();
    EXPECT_FALSE(master_.OpenDpMaster(speed, dpsim::kSimCardAddress, folder.Read()));
    EXPECT_LT(card_.Clock().Now() - t0, 100 * kMs);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("speed " + std::to_string(speed) + " baud: ", 0), 0u) << said[0];
  }
}

TEST_F(DpMasterSim, UnmappedCardSendsNothing) {
  EXPECT_FALSE(master_.OpenDpMasterEx(500000, 0x1000, 0, nullptr));
  uint8_t in[4] = {};
  EXPECT_FALSE(master_.ExchangeSlave(2, nullptr, in));
  EXPECT_EQ(Frames(), 0u);
}

}  // namespace

// Two masters in one process, each on a card of its own: what one counts
// and why one failed are its own and its card's, never the other's.
TEST_F(DpMasterSim, TwoMastersOnTwoCardsShareNoCountAndNoError) {
  Slaves("");  // station 2 never answers: each exchange call starts it anew
  ASSERT_TRUE(Open({Record(2, true, 2, 2, "0,0,0", 3, "$31")}));
  uint8_t in[8] = {};
  Wait(3000);
  master_.ExchangeSlave(2, nullptr, in);
  ASSERT_EQ(master_.LineResetCount, 1);

  const size_t framesBefore = Frames();
  dpsim::SimCard other{1000000000};
  Card otherCard(other.Window(), dpsim::kSimCardAddress);
  DpMaster second(otherCard);
  const std::vector<ConfDp> table = {Record(3, true, 2, 2, "0,0,0", 3, "$31")};
  SetClock(&other.Clock());
  EXPECT_TRUE(second.OpenDpMasterEx(500000, dpsim::kSimCardAddress, 1, table.data()));
  other.Clock().StepMillis(3000);
  second.ExchangeSlave(3, nullptr, in);
  second.ExchangeSlave(3, nullptr, in);
  std::vector<std::string> said;
  second.Report = [&](const std::string& text) { said.push_back(text); };
  EXPECT_FALSE(second.OpenDpMasterEx(500000, 0x12345678, 1, table.data()));
  SetClock(&card_.Clock());

  EXPECT_EQ(master_.LineResetCount, 1);
  EXPECT_EQ(second.LineResetCount, 1);
  EXPECT_EQ(ProcessCard().LineResets(), 2);  // the open's own reset, and the exchange's
  EXPECT_EQ(otherCard.LineResets(), 2);
  EXPECT_EQ(ProcessCard().LastError(), CardError::None);
  EXPECT_EQ(master_.LastError(), "");
  EXPECT_EQ(otherCard.LastError(), CardError::NoCard);
  EXPECT_EQ(otherCard.ErrorText(), "no card at 12345678: the card is at F0DB0000");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(second.LastError(), said[0]);
  EXPECT_EQ(said[0], "no card at 12345678: the card is at F0DB0000; no station is opened");
  // The second master's telegrams went to its own card's bus.
  EXPECT_EQ(Frames(), framesBefore);
  EXPECT_GT(other.Bus().Log().size(), 0u);
}
