// DP slave services on the wire: each request as the master sends it, the
// answer the slave must give, byte for byte.
#include <gtest/gtest.h>

#include "profibus/tests/sim_helpers.h"

namespace {

using simtest::SimFixture;

// A slave with four input bytes (0x13) and four output bytes (0x23), and two user parameter bytes,
// which kSetPrm5 supplies as its last two data bytes after the seven standard ones.
constexpr const char* kStation5 =
    "station 5\n"
    "ident 0x1234\n"
    "cfg 0x13 0x23\n"
    "prmlen 2\n"
    "inputs copy\n";

// The requests below in bytes (FCS and lengths worked out by hand).
constexpr const char* kFdl5 = "10 05 00 49 4E 16";
// DA 0x85 and SA 0x80 carry the address extension bit, so two SAP bytes follow: 0x3C as the
// destination and 0x3E as the source. The check sum is 0x85+0x80+0x6D+0x3C+0x3E = 0x1EC, kept as
// EC.
constexpr const char* kDiag5 = "68 05 05 68 85 80 6D 3C 3E EC 16";
// Status 0x88 asks for the lock and the watchdog. Dropping the trailing 00 01 user bytes makes the
// "one user parameter byte short" request.
constexpr const char* kSetPrm5 = "68 0E 0E 68 85 80 6D 3D 3E 88 0A 0A 25 12 34 00 00 01 F5 16";  // WD 10 x 10 x 10 ms
// Data 13 23 must equal the slave's cfg bytes, or the next diagnosis shows a configuration fault.
constexpr const char* kChkCfg5 = "68 07 07 68 85 80 6D 3E 3E 13 23 24 16";
// No extension bits, so this goes to the default data exchange service with the four output bytes;
// 05+00+6C+01+02+03+04 gives the check sum 7B.
constexpr const char* kData5 = "68 07 07 68 05 00 6C 01 02 03 04 7B 16";
// Short SD1 answer from station 5 with FC 03, the code the steps label "SAP not active" or "no
// service"; its check sum is 00+05+03 = 08.
constexpr const char* kRs5 = "10 00 05 03 08 16";

// One request and the answer expected for it, both as spaced hex. The label is printed when they
// differ.
struct Step {
  const char* what;
  const char* request;
  const char* answer;  // "" = no answer at all
};

using SlaveServices = SimFixture;

// The steps run on one slave in order, and each depends on the state the earlier ones left. For
// example, Rd_Outp reads zeros only after the clear-data broadcast.
TEST_F(SlaveServices, AnswerEachServiceAsTheStandardDefines) {
  ASSERT_TRUE(Load(kStation5));
  // Slave answers swap the addresses and SAPs (80 85 … 3E 3C). In the diagnosis bytes 02 05 00 FF,
  // FF means no master, and Set_Prm replaces it with master 0.
  const Step steps[] = {
      {"FDL status: passive station", kFdl5, "10 00 05 00 05 16"},
      {"data exchange before parameters: SAP not active", kData5, kRs5},
      {"diagnosis at power on: not ready, parameters wanted, no master",
       kDiag5, "68 0B 0B 68 80 85 08 3E 3C 02 05 00 FF 12 34 D3 16"},
      {"Get_Cfg", "68 05 05 68 85 80 6C 3B 3E EA 16", "68 07 07 68 80 85 08 3E 3B 13 23 BC 16"},
      {"Set_Prm with lock and watchdog", kSetPrm5, "E5"},
      {"diagnosis: waiting for configuration, watchdog on, locked to master 0",
       kDiag5, "68 0B 0B 68 80 85 08 3E 3C 02 0C 00 00 12 34 DB 16"},
      {"Chk_Cfg", kChkCfg5, "E5"},
      {"diagnosis in data exchange", kDiag5, "68 0B 0B 68 80 85 08 3E 3C 00 0C 00 00 12 34 D9 16"},
      {"data exchange: inputs copy the outputs", kData5, "68 07 07 68 00 05 08 01 02 03 04 17 16"},
      {"Rd_Outp", "68 05 05 68 85 80 6C 39 3E E8 16", "68 09 09 68 80 85 08 3E 39 01 02 03 04 8E 16"},
      {"broadcast to the parameter SAP is passed over", "68 07 07 68 FF 80 46 3D 3E 00 00 40 16", ""},
      {"still in data exchange", kDiag5, "68 0B 0B 68 80 85 08 3E 3C 00 0C 00 00 12 34 D9 16"},
      {"Global_Control clear data (broadcast)", "68 07 07 68 FF 80 46 3A 3E 02 00 3F 16", ""},
      {"Rd_Outp after clear data", "68 05 05 68 85 80 6C 39 3E E8 16", "68 09 09 68 80 85 08 3E 39 00 00 00 00 84 16"},
      {"Rd_Inp", "68 05 05 68 85 80 6C 38 3E E7 16", "68 09 09 68 80 85 08 3E 38 00 00 00 00 83 16"},
      {"a SAP the slave does not serve", "68 05 05 68 85 80 6C 36 3E E5 16", kRs5},
      {"Set_Slave_Add outside waiting for parameters changes nothing",
       "68 09 09 68 85 80 6D 37 3E 09 12 34 00 36 16", "E5"},
      {"no station 9", "10 09 00 49 52 16", ""},
      {"another station's request", "10 06 00 49 4F 16", ""},
      {"request with a wrong check sum", "10 05 00 49 4F 16", ""},
      {"request without end delimiter", "10 05 00 49 4E 17", ""},
      {"Unlock", "68 0E 0E 68 85 80 6D 3D 3E 40 0A 0A 25 12 34 00 00 01 AD 16", "E5"},
      {"diagnosis after unlock", kDiag5, "68 0B 0B 68 80 85 08 3E 3C 02 05 00 FF 12 34 D3 16"},
      {"Set_Slave_Add to 9 while waiting for parameters", "68 09 09 68 85 80 6D 37 3E 09 12 34 00 36 16", "E5"},
      {"answers as station 9", "10 09 00 49 52 16", "10 00 09 00 09 16"},
      {"no longer station 5", kFdl5, ""},
  };
  // An empty answer means no byte came before the 2 ms pause that ends Transfer.
  for (const Step& s : steps) EXPECT_EQ(Ask(s.request), s.answer) << s.what;
}

// Station 5 has only outputs (cfg 0x23), so its exchange is acknowledged with the single byte E5
// and no data frame.
TEST_F(SlaveServices, StationWithoutInputsAcknowledgesDataShortAndFlagsDiagnosisHigh) {
  ASSERT_TRUE(Load("station 5\nident 0x1234\ncfg 0x23\nprmlen 2\n"
                   "station 6\nident 0x1234\ncfg 0x13 0x23\nprmlen 2\ndiag 0x03 0x81 0x00\ninputs copy\n"));
  EXPECT_EQ(Ask(kSetPrm5), "E5");
  // Chk_Cfg carrying only 0x23: 85+80+6D+3E+3E+23 = 0x211, kept as check sum 11.
  EXPECT_EQ(Ask("68 06 06 68 85 80 6D 3E 3E 23 11 16"), "E5");
  EXPECT_EQ(Ask(kData5), "E5");

  // Station 6 reports extended diagnosis: data come back high priority until
  // the diagnosis is read.
  EXPECT_EQ(Ask("68 0E 0E 68 86 80 6D 3D 3E 88 0A 0A 25 12 34 00 00 01 F6 16"), "E5");
  EXPECT_EQ(Ask("68 07 07 68 86 80 6D 3E 3E 13 23 25 16"), "E5");
  // FC 0A instead of 08 marks the answer high priority while the extended diagnosis is unread.
  EXPECT_EQ(Ask("68 07 07 68 06 00 6C 01 02 03 04 7C 16"), "68 07 07 68 00 06 0A 01 02 03 04 1A 16");
  // LE grows from 0x0B to 0x0E for the three extra bytes, and status byte 1 becomes 08.
  EXPECT_EQ(Ask("68 05 05 68 86 80 6D 3C 3E ED 16"),
            "68 0E 0E 68 80 86 08 3E 3C 08 0C 00 00 12 34 03 81 00 66 16");
  // Reading the diagnosis above cleared the flag, so FC returns to 08.
  EXPECT_EQ(Ask("68 07 07 68 06 00 6C 01 02 03 04 7C 16"), "68 07 07 68 00 06 08 01 02 03 04 18 16");
}

// A diagnosis that arises while the station runs: its first data answer asks
// for it (FC 0A), and once read the data go low priority again.
TEST_F(SlaveServices, DiagnosisRaisedInDataExchangeIsFlaggedOnce) {
  // The rundiag bytes appear only once the slave is in data exchange, unlike the diag setting,
  // which station 6 reports at once.
  ASSERT_TRUE(Load(std::string(kStation5) + "rundiag 0x03 0x81 0x00\n"));
  const Step steps[] = {
      {"Set_Prm", kSetPrm5, "E5"},
      {"Chk_Cfg", kChkCfg5, "E5"},
      {"no diagnosis before data exchange", kDiag5, "68 0B 0B 68 80 85 08 3E 3C 00 0C 00 00 12 34 D9 16"},
      {"first data answer: diagnosis waiting", kData5, "68 07 07 68 00 05 0A 01 02 03 04 19 16"},
      {"extended diagnosis", kDiag5, "68 0E 0E 68 80 85 08 3E 3C 08 0C 00 00 12 34 03 81 00 65 16"},
      {"read: low priority again", kData5, "68 07 07 68 00 05 08 01 02 03 04 17 16"},
  };
  for (const Step& s : steps) EXPECT_EQ(Ask(s.request), s.answer) << s.what;
}

// Parameter and configuration faults show in the next diagnosis, and the
// station stays out of data exchange.
TEST_F(SlaveServices, FaultyParametersAndConfigurationShowInDiagnosis) {
  // Status byte 1 becomes 0x42 on a parameter fault and 0x06 on a configuration fault, against
  // 0x02 when the slave is only not ready. The check sum moves with it, from D3 to 13.
  ASSERT_TRUE(Load(kStation5));
  const Step steps[] = {
      {"wrong ident", "68 0E 0E 68 85 80 6D 3D 3E 88 0A 0A 25 43 21 00 00 01 13 16", "E5"},
      {"parameter fault", kDiag5, "68 0B 0B 68 80 85 08 3E 3C 42 05 00 FF 12 34 13 16"},
      {"configuration is refused while parameters are missing", kChkCfg5, "E5"},
      {"still waiting for parameters", kData5, kRs5},
      {"one user parameter byte short", "68 0D 0D 68 85 80 6D 3D 3E 88 0A 0A 25 12 34 00 00 F4 16", "E5"},
      {"parameter fault again", kDiag5, "68 0B 0B 68 80 85 08 3E 3C 42 05 00 FF 12 34 13 16"},
      {"good parameters clear the fault", kSetPrm5, "E5"},
      {"waiting for configuration", kDiag5, "68 0B 0B 68 80 85 08 3E 3C 02 0C 00 00 12 34 DB 16"},
      {"configuration that does not match", "68 06 06 68 85 80 6D 3E 3E 13 01 16", "E5"},
      {"configuration fault, back to waiting for parameters", kDiag5,
       "68 0B 0B 68 80 85 08 3E 3C 06 05 00 FF 12 34 D7 16"},
      {"no data exchange", kData5, kRs5},
  };
  for (const Step& s : steps) EXPECT_EQ(Ask(s.request), s.answer) << s.what;
}

// With WD factors 0A and 01 the watchdog is 10 × 1 × 10 ms.
TEST_F(SlaveServices, WatchdogDropsStationBackToWaitingForParameters) {
  ASSERT_TRUE(Load(kStation5));
  // Watchdog 10 x 1 x 10 ms = 100 ms.
  EXPECT_EQ(Ask("68 0E 0E 68 85 80 6D 3D 3E 88 0A 01 25 12 34 00 00 01 EC 16"), "E5");
  EXPECT_EQ(Ask(kChkCfg5), "E5");
  dpsim::SimSlave& slave = *card.Bus().Slave(5);
  // 100 ms in nanoseconds. Slave(5) is dereferenced unchecked because Load just created station 5.
  EXPECT_EQ(slave.WatchdogNanos(), 100000000u);
  for (int i = 0; i < 5; ++i) {  // each telegram restarts the watchdog
    // 95 ms stays under the 100 ms limit, so the slave is still in data exchange after 475 ms in
    // all.
    card.Clock().StepMillis(95);
    EXPECT_EQ(Ask(kData5), "68 07 07 68 00 05 08 01 02 03 04 17 16") << i;
  }
  // 101 ms without a telegram exceeds the 100 ms watchdog.
  card.Clock().StepMillis(101);
  // The state is evaluated at a given time, so the drop shows before any telegram arrives.
  EXPECT_EQ(slave.StateAt(card.Clock().Now()), dpsim::DpState::WaitPrm);
  EXPECT_EQ(Ask(kDiag5), "68 0B 0B 68 80 85 08 3E 3C 02 05 00 FF 12 34 D3 16");
  // Leaving data exchange zeroes the outputs the master last wrote.
  EXPECT_EQ(slave.Outputs(), (dpsim::Bytes{0, 0, 0, 0}));
  EXPECT_EQ(Ask(kData5), kRs5);

  // Without the watchdog the station keeps its state however long the master is away.
  EXPECT_EQ(Ask("68 0E 0E 68 85 80 6D 3D 3E 80 0A 00 25 12 34 00 00 01 E3 16"), "E5");
  EXPECT_EQ(Ask(kChkCfg5), "E5");
  // One minute of silence, far beyond any watchdog.
  card.Clock().StepMillis(60000);
  // Status byte 2 is 04 instead of 0C because the watchdog bit is off, and status byte 1 is 00
  // because the slave is still in data exchange.
  EXPECT_EQ(Ask(kDiag5), "68 0B 0B 68 80 85 08 3E 3C 00 04 00 00 12 34 D1 16");
}

// The second Set_Prm at about 30 ms does not restart the 50 ms delay. The slave is ready about 25
// ms later, which is sooner than a restart would allow.
TEST_F(SlaveServices, ReadyDelayKeepsReportingNotReadyAcrossNewParameters) {
  ASSERT_TRUE(Load(std::string(kStation5) + "readydelay 50\n"));
  // Differs from the ready diagnosis by bit 0x02 in both status bytes 1 and 2.
  const char* settling = "68 0B 0B 68 80 85 08 3E 3C 02 0E 00 00 12 34 DD 16";
  EXPECT_EQ(Ask(kSetPrm5), "E5");
  EXPECT_EQ(Ask(kChkCfg5), "E5");
  EXPECT_EQ(Ask(kDiag5), settling);
  card.Clock().StepMillis(30);
  EXPECT_EQ(Ask(kSetPrm5), "E5");
  EXPECT_EQ(Ask(kChkCfg5), "E5");
  EXPECT_EQ(Ask(kDiag5), settling);
  card.Clock().StepMillis(25);
  EXPECT_EQ(Ask(kDiag5), "68 0B 0B 68 80 85 08 3E 3C 00 0C 00 00 12 34 D9 16");
}

TEST_F(SlaveServices, SapAnswerWithoutSourceSapCarriesOnlyOneExtension) {
  ASSERT_TRUE(Load(kStation5));
  // Only DA has the extension bit, so the request has just DSAP 3B (LE 4, check sum 85+00+6C+3B =
  // 0x12C, kept as 2C). The answer carries that one SAP byte before the cfg bytes.
  EXPECT_EQ(Ask("68 04 04 68 85 00 6C 3B 2C 16"), "68 06 06 68 00 85 08 3B 13 23 FE 16");
}

TEST_F(SlaveServices, FreezeNeedsToBeAllowedInParameters) {
  ASSERT_TRUE(Load(kStation5));
  EXPECT_EQ(Ask(kSetPrm5), "E5");
  EXPECT_EQ(Ask(kChkCfg5), "E5");
  // Control byte 0x08 asks for freeze, but status 0x88 in kSetPrm5 did not allow it.
  EXPECT_EQ(Ask("68 07 07 68 FF 80 46 3A 3E 08 00 45 16"), "");
  // Status byte 1 shows 0x10 once. Reading it clears the flag, as the next diagnosis shows.
  EXPECT_EQ(Ask(kDiag5), "68 0B 0B 68 80 85 08 3E 3C 10 0C 00 00 12 34 E9 16");
  EXPECT_EQ(Ask(kDiag5), "68 0B 0B 68 80 85 08 3E 3C 00 0C 00 00 12 34 D9 16");
}

// Drives two SimSlave objects directly, without card or bus, at time 0.
TEST(SlaveCounter, CounterAndInvertFollowTheExchange) {
  dpsim::SlaveConfig c;
  c.station = 3;
  c.ident = 1;
  c.cfg = {0x31};
  c.inputs = dpsim::InputMode::Invert;
  dpsim::SimSlave inv(c);
  c.inputs = dpsim::InputMode::Counter;
  dpsim::SimSlave cnt(c);
  dpsim::Frame prm;
  prm.da = 0x83;
  prm.sa = 0x80;
  prm.fc = 0x6D;
  // Status 0x80, WD factors 1 and 1, TSDR 11, ident 00 01 to match c.ident, and group 0.
  prm.data = {0x3D, 0x3E, 0x80, 1, 1, 11, 0, 1, 0};
  dpsim::Frame chk = prm;
  // 0x31 matches the slave's single cfg byte, giving two bytes each way.
  chk.data = {0x3E, 0x3E, 0x31};
  dpsim::Frame dx;
  dx.da = 3;
  dx.sa = 0;
  dx.fc = 0x6C;
  dx.data = {0x0F, 0xF0};
  for (dpsim::SimSlave* s : {&inv, &cnt}) {
    EXPECT_TRUE(s->Receive(prm, 0).present);
    EXPECT_TRUE(s->Receive(chk, 0).present);
  }
  // Each output byte comes back complemented: 0F 0xF0 becomes F0 0F.
  EXPECT_EQ(inv.Receive(dx, 0).frame.data, (dpsim::Bytes{0xF0, 0x0F}));
  // The counter ignores the outputs and moves up by one with each exchange, so the identical
  // request gives 1 2 and then 2 3.
  EXPECT_EQ(cnt.Receive(dx, 0).frame.data, (dpsim::Bytes{1, 2}));
  EXPECT_EQ(cnt.Receive(dx, 0).frame.data, (dpsim::Bytes{2, 3}));
}

}  // namespace
