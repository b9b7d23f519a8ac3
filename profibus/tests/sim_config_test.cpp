// The slave description text, configuration byte lengths, the program's
// default bus and the choice of the card backend.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "profibus/sim/simcard.h"
#include "platform/tests/support/temp_dir.h"

namespace {

using dpsim::Bytes;

TEST(SlaveDescription, ReadsEveryKey) {
  std::vector<dpsim::SlaveConfig> s;
  std::string error;
  // The text mixes a comment line, leading spaces, a tab, $ and 0x hexadecimal and commas between
  // bytes. Times are written in ms and stored in ns: readydelay 40 becomes 40000000, late 1.5
  // becomes 1500000, gap 2 0.25 becomes byte 2 with 250000, and reset from 1500 becomes
  // 1500000000.
  ASSERT_TRUE(dpsim::ParseSlaveConfigs(
      "# two stations\n"
      "station 3\n ident $0A55\n\tcfg 0x13, 0x23\nprmlen 3\ndiag 3 0x81 0\nrundiag 5 6\ntsdr 60\ninputs fixed 1 2 3\n"
      "baud 1500000\nreadydelay 40\nlate 1.5\ngap 2 0.25\nbadfcs\nbadsa\ntruncate 4\nlongdiag 100\nsd3\n"
      "reset from 1500\nreset after 7 frames\n"
      "station 126\nsilent\ninputs counter\n",
      s, error))
      << error;
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].station, 3);
  EXPECT_EQ(s[0].ident, 0x0A55);
  EXPECT_EQ(s[0].cfg, (Bytes{0x13, 0x23}));
  EXPECT_EQ(s[0].prmLen, 3);
  EXPECT_EQ(s[0].extDiag, (Bytes{3, 0x81, 0}));
  EXPECT_EQ(s[0].runDiag, (Bytes{5, 6}));
  EXPECT_EQ(s[0].tsdrBits, 60u);
  EXPECT_EQ(s[0].inputs, dpsim::InputMode::Fixed);
  EXPECT_EQ(s[0].fixedInputs, (Bytes{1, 2, 3}));
  EXPECT_EQ(s[0].fixedBaud, 1500000u);
  EXPECT_EQ(s[0].readyDelayNanos, 40000000u);
  EXPECT_EQ(s[0].faults.lateNanos, 1500000u);
  EXPECT_EQ(s[0].faults.gapBefore, 2);
  EXPECT_EQ(s[0].faults.gapNanos, 250000u);
  EXPECT_TRUE(s[0].faults.badFcs && s[0].faults.badSa && s[0].faults.sd3);
  EXPECT_EQ(s[0].faults.truncateTo, 4);
  EXPECT_EQ(s[0].faults.longDiag, 100);
  EXPECT_FALSE(s[0].faults.silent);
  ASSERT_EQ(s[0].faults.resets.size(), 2u);
  EXPECT_EQ(s[0].faults.resets[0].fromNanos, 1500000000u);
  EXPECT_EQ(s[0].faults.resets[1].afterFrames, 7u);
  EXPECT_EQ(s[1].station, 126);
  EXPECT_TRUE(s[1].faults.silent);
  EXPECT_EQ(s[1].inputs, dpsim::InputMode::Counter);
  // Without a prmlen line the length is -1, the "any" named in the error text below.
  EXPECT_EQ(s[1].prmLen, -1);
}

TEST(SlaveDescription, RefusesMistakesWithTheLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"ident 1\n", "line 1: \"station\" must come first"},
      {"station 127\n", "line 1: station number 0 to 126 expected"},
      {"station 3\n\nstation 3\n", "line 3: station 3 described twice"},
      {"station 3\nident 0x10000\n", "line 2: ident number 0 to 0xFFFF expected"},
      {"station 3\ncfg 0x13 0x1G\n", "line 2: configuration bytes expected"},
      {"station 3\ncfg 0x80\n", "line 2: configuration bytes expected"},
      {"station 3\ncfg 0x7F 0x7F 0x7F 0x7F 0x7F 0x7F 0x7F 0x7F 0x7F 0x7F 0x7F 0x7F 0x7F 0x7F 0x7F 0x7F\n",
       "line 2: more than 244 input or output bytes"},
      {"station 3\nprmlen 238\n", "line 2: user parameter length 0 to 237 or \"any\" expected"},
      {"station 3\ninputs mirror\n", "line 2: inputs zero, copy, invert, counter or fixed <bytes> expected"},
      {"station 3\nbaud 12000001\n", "line 2: \"auto\" or a speed of 1200 to 12000000 baud expected"},
      {"station 3\nlate -1\n", "line 2: delay in ms expected"},
      {"station 3\ngap 2\n", "line 2: byte index and pause in ms expected"},
      {"station 3\nlongdiag 239\n", "line 2: diagnosis length 1 to 238 expected"},
      {"station 3\nsilent now\n", "line 2: unknown or malformed line \"silent\""},
      {"station 3\nspeed 9600\n", "line 2: unknown or malformed line \"speed\""},
      {"station 3\nsilent from 50 until 50\n", "line 2: the fault ends before it starts"},
      {"station 3\nsilent after 4\n",
       "line 2: \"from <ms>\" or \"after <n> frames\", then \"until <ms>\" expected"},
      {"station 3\nsilent from 1 after 2 frames\n",
       "line 2: \"from <ms>\" or \"after <n> frames\", then \"until <ms>\" expected"},
      {"station 3\nlongdiag 4 from 10\n", "line 2: only a fault line other than longdiag can be timed"},
      {"station 3\nident 5 until 10\n", "line 2: only a fault line other than longdiag can be timed"},
      {"station 3\nreset\n", "line 2: \"reset from <ms>\" or \"reset after <n> frames\" expected"},
      {"station 3\nreset from 5 until 10\n", "line 2: \"reset from <ms>\" or \"reset after <n> frames\" expected"},
      {"station 3\nreset until 10\n", "line 2: \"reset from <ms>\" or \"reset after <n> frames\" expected"},
  };
  // Each text must fail with a message naming its line. The list starts with one entry and must
  // keep it, so a failed parse leaves the caller's list as it was.
  for (const auto& c : cases) {
    std::vector<dpsim::SlaveConfig> s(1);
    std::string error;
    EXPECT_FALSE(dpsim::ParseSlaveConfigs(c.text, s, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(s.size(), 1u) << "the caller's list is left alone";
  }
}

// Lengths follow the PROFIBUS DP identifier bytes. Bits 5-4 give the direction (01 input, 10
// output, 11 both), bits 3-0 the length minus one, and bit 6 counts words. So 0xD1 is two input
// words, or 4 bytes. Sixteen 0x7F bytes above ask for 32 bytes each way, well over 244.
TEST(SlaveDescription, ConfigurationBytesGiveInputAndOutputLengths) {
  const struct {
    Bytes cfg;
    int in, out;
  } cases[] = {
      {{0x13, 0x23}, 4, 4},
      {{0x31}, 2, 2},
      {{0xF1}, 4, 4},              // words, both directions
      {{0xD1}, 4, 0},              // two input words, consistent
      {{0x80, 0x03}, 0, 4},        // special format: output length byte
      {{0x40, 0x41}, 4, 0},        // special format: input length byte in words
      {{0xC0, 0x41, 0x43}, 8, 4},  // outputs first, then inputs
      {{0x82, 0x01, 0xAA, 0xBB, 0x10}, 1, 2},  // maker data is skipped
      {{0x00, 0x13}, 4, 0},        // empty slot
  };
  // In the special format (bits 5-4 zero), bits 7-6 say which length bytes follow, output first,
  // and bits 3-0 count maker bytes to skip. So 0x82 takes output length 0x01 (2 bytes), skips 0xAA
  // and 0xBB, and 0x10 adds 1 input byte.
  for (const auto& c : cases) {
    int in = -1, out = -1;
    EXPECT_TRUE(dpsim::CfgLengths(c.cfg, in, out));
    EXPECT_EQ(in, c.in) << dpsim::Hex(c.cfg);
    EXPECT_EQ(out, c.out) << dpsim::Hex(c.cfg);
  }
  int in, out;
  // 0xC0 announces an output and an input length byte, but only one follows, so the lengths are
  // refused. A lone 0x80 is refused by the parser for the same reason.
  EXPECT_FALSE(dpsim::CfgLengths({0xC0, 0x41}, in, out));
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(DefaultBusDescription, StationsAreTheGsdDevice) {
  std::vector<dpsim::SlaveConfig> s;
  std::string error;
  ASSERT_TRUE(dpsim::ParseSlaveConfigs(dpsim::DefaultBusText(), s, error)) << error;
  // The default bus has two or three stations.
  ASSERT_GE(s.size(), 2u);
  ASSERT_LE(s.size(), 3u);
  const std::string gsd = dpsim::DefaultGsdText();
  EXPECT_NE(gsd.find("Ident_Number        = 0x0A55\n"), std::string::npos);
  EXPECT_NE(gsd.find("User_Prm_Data_Len   = 3\n"), std::string::npos);
  EXPECT_NE(gsd.find("Auto_Baud_supp      = 1\n"), std::string::npos);
  for (const dpsim::SlaveConfig& c : s) {
    EXPECT_EQ(c.ident, 0x0A55);
    EXPECT_EQ(c.prmLen, 3);
    // Every configuration byte is one of the GSD's modules.
    for (uint8_t b : c.cfg) {
      char id[24];
      // Builds the end of a GSD module line: the closing quote, the byte as 0xNN, and EndModule on
      // the next line. For byte 0x13 this is `" 0x13` followed by EndModule, so each configuration
      // byte must be a module's identifier.
      std::snprintf(id, sizeof id, "\" 0x%02X\nEndModule", b);
      EXPECT_NE(gsd.find(id), std::string::npos) << "station " << c.station << " byte " << int(b);
    }
  }

  // The default card runs in real time, has one slave per station of the default text, and is the
  // same object on every call.
  dpsim::SimCard& card = dpsim::DefaultSimCard();
  EXPECT_TRUE(card.Clock().RealTime());
  EXPECT_EQ(card.Bus().Slaves().size(), s.size());
  EXPECT_EQ(&dpsim::DefaultSimCard(), &card);

  dpsim::SimCard mine;
  EXPECT_EQ(&dpsim::CurrentSimCard(), &card);
  // Installing a card makes CurrentSimCard return it, and installing null returns to the default
  // card. Merely constructing a card changes nothing.
  dpsim::InstallSimCard(&mine);
  EXPECT_EQ(&dpsim::CurrentSimCard(), &mine);
  dpsim::InstallSimCard(nullptr);
  EXPECT_EQ(&dpsim::CurrentSimCard(), &card);
}

TEST(DefaultBusDescription, GsdIsInstalledOnceIntoAFolder) {
  TempDir tmp;
  const std::string dir = tmp.path(), path = dir + "/" + dpsim::kDefaultGsdFileName;
  std::string error;
  ASSERT_TRUE(dpsim::InstallDefaultGsd(dir, error)) << error;
  EXPECT_EQ(ReadFile(path), dpsim::DefaultGsdText());
  std::ofstream(path) << "edited";
  // The second install succeeds without writing and keeps the edited file. A folder that does not
  // exist makes the install fail with a "cannot write" message.
  ASSERT_TRUE(dpsim::InstallDefaultGsd(dir, error));
  EXPECT_EQ(ReadFile(path), "edited") << "a file already there is kept";
  EXPECT_FALSE(dpsim::InstallDefaultGsd(dir + "/missing", error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
}

TEST(CardSelection, SettingAndCardPresenceChooseTheBackend) {
  using dpsim::CardBackend;
  using dpsim::CardSetting;
  // Null and empty mean Auto, the names match regardless of case, and any other word gives
  // Invalid.
  EXPECT_EQ(dpsim::ParseCardSetting(nullptr), CardSetting::Auto);
  EXPECT_EQ(dpsim::ParseCardSetting(""), CardSetting::Auto);
  EXPECT_EQ(dpsim::ParseCardSetting("AUTO"), CardSetting::Auto);
  EXPECT_EQ(dpsim::ParseCardSetting("sim"), CardSetting::Sim);
  EXPECT_EQ(dpsim::ParseCardSetting("Pci"), CardSetting::Pci);
  EXPECT_EQ(dpsim::ParseCardSetting("pcie"), CardSetting::Invalid);
  // Auto uses the PCI card when one is found and the simulator otherwise. Sim ignores whether a
  // card is present, while Pci without a card, and Invalid in every case, choose no backend.
  const struct {
    CardSetting setting;
    bool found;
    CardBackend backend;
  } cases[] = {
      {CardSetting::Auto, true, CardBackend::Pci},  {CardSetting::Auto, false, CardBackend::Sim},
      {CardSetting::Sim, true, CardBackend::Sim},   {CardSetting::Sim, false, CardBackend::Sim},
      {CardSetting::Pci, true, CardBackend::Pci},   {CardSetting::Pci, false, CardBackend::None},
      {CardSetting::Invalid, true, CardBackend::None}, {CardSetting::Invalid, false, CardBackend::None},
  };
  for (const auto& c : cases) EXPECT_EQ(dpsim::ChooseCardBackend(c.setting, c.found), c.backend);

  // KOV_CARD is read at each call, so unsetting it gives Auto again.
  setenv("KOV_CARD", "sim", 1);
  EXPECT_EQ(dpsim::CardSettingFromEnvironment(), CardSetting::Sim);
  unsetenv("KOV_CARD");
  EXPECT_EQ(dpsim::CardSettingFromEnvironment(), CardSetting::Auto);
}

}  // namespace
