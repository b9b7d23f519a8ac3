// The port and memory built-ins: the request records they send, the
// simulated port and memory space, and a missing or failing driver.
#include "scriptlib/builtins/system/port_access.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/system/settingnotice.h"

#include "scriptlib/core/library_vars.h"
#include "scriptlib/tests/support/builtin_body_call.h"
#include "scriptlib/tests/support/compiled_script.h"

namespace {

// Formats bytes as uppercase hex pairs split by single spaces, so {0x78, 0x03} gives '78 03'. The
// 4-byte buffer holds two digits, a space and the terminator, and the last space is dropped.
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char b[4];
  for (uint8_t x : bytes) {
    std::snprintf(b, sizeof b, "%02X ", x);
    s += b;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

class PortAccess : public ::testing::Test {
 protected:
  // Resetting restores the bus variables, so the first records of each script carry the default
  // bus 1, not a value an earlier script set.
  void SetUp() override { ResetLibraryVariables(); }
  // Closing the driver makes the next test, or the next built-in call, open its own.
  void TearDown() override {
    ClosePortDriver();
    ResetLibraryVariables();
  }
  // The port layer takes ownership of the driver; the returned pointer stays usable until the
  // driver is closed or replaced.
  SimulatedPortDriver* InstallSimulation() {
    auto sim = std::make_unique<SimulatedPortDriver>();
    SimulatedPortDriver* p = sim.get();
    SetPortDriver(std::move(sim));
    return p;
  }
};

// Ports and segments keep their low 16 bits: $10378 reads port $378, and READMEM($1B800, $10010)
// reads the word at B800 * 16 + 10 = B8010, giving 1234 from the bytes 34 12. Written data is cut
// too: $1FF to the byte FF, and $1ABCD to the bytes CD AB. READMEM($FFFF, $FFFF) addresses FFFF0 +
// FFFF = 10FFEF.
TEST_F(PortAccess, RequestsCarryTheLow16BitsAndTheBusVariablesByteExact) {
  SimulatedPortDriver* sim = InstallSimulation();
  sim->ports[0x378] = 0x5A;
  sim->memory[0xB8010] = 0x34;
  sim->memory[0xB8011] = 0x12;
  CompiledScript script;
  ScriptLoader loader;
  std::string error;
  ASSERT_TRUE(script.Compile("VAR V1, V2, V3, V4, V5 : INTEGER;\nBEGIN\n"
                             "  V1 := READPORT($10378);\n"
                             "  WRITEPORT($378, $1FF);\n"
                             "  V2 := READPORT($378);\n"
                             "  NTBUSTYPE := 3; NTVENDORID := $12345;\n"
                             "  V3 := READMEM($1B800, $10010);\n"
                             "  WRITEMEM($B800, $10, $1ABCD);\n"
                             "  V4 := READMEM($B800, $10);\n"
                             "  V5 := READMEM($FFFF, $FFFF);\n"
                             "END.",
                             error))
      << error;
  ASSERT_TRUE(script.Run(loader, error)) << error;
  EXPECT_EQ(script.Int("V1"), 0x5A) << "$10378 addresses port $0378";
  EXPECT_EQ(sim->ports[0x378], 0xFF) << "WRITEPORT($378, $1FF) writes $FF";
  EXPECT_EQ(script.Int("V2"), 0xFF);
  EXPECT_EQ(script.Int("V3"), 0x1234);
  EXPECT_EQ(sim->memory[0xB8010], 0xCD);
  EXPECT_EQ(sim->memory[0xB8011], 0xAB);
  EXPECT_EQ(script.Int("V4"), 0xABCD);
  EXPECT_EQ(script.Int("V5"), 0) << "a word above 1 MiB is refused";

  // The records as sent, built with python3 struct from the record tables:
  // pack('<IIB3x', bus, port, data) and pack('<IH2xIIII', bus, vendor, seg, off, 1024, data).
  struct Sent {
    uint32_t code;
    const char* bytes;
  };
  // Port records are 12 bytes: bus, port and data. Memory records are 24 bytes: bus, the vendor's
  // low 16 bits (2345 from $12345) and two pad bytes, then segment, offset, 1024 and data. The
  // first three records carry bus 1 because NTBUSTYPE is set only after them.
  const Sent expected[] = {
      {0x222A88, "01 00 00 00 78 03 00 00 00 00 00 00"},
      {0x222A8C, "01 00 00 00 78 03 00 00 FF 00 00 00"},
      {0x222A88, "01 00 00 00 78 03 00 00 00 00 00 00"},
      {0x222A90, "03 00 00 00 45 23 00 00 00 B8 00 00 10 00 00 00 00 04 00 00 00 00 00 00"},
      {0x222A94, "03 00 00 00 45 23 00 00 00 B8 00 00 10 00 00 00 00 04 00 00 CD AB 00 00"},
      {0x222A90, "03 00 00 00 45 23 00 00 00 B8 00 00 10 00 00 00 00 04 00 00 00 00 00 00"},
  };
  // Seven calls send seven records; the last one, for V5, is counted but not compared.
  ASSERT_EQ(sim->requests.size(), std::size(expected) + 1);
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(sim->requests[i].code, expected[i].code) << i;
    EXPECT_EQ(Hex(sim->requests[i].bytes), expected[i].bytes) << i;
  }
}

// A driver that fails every request after scribbling on the answer.
class FailingDriver final : public PortDriver {
 public:
  // Fills the answer with 77 bytes before failing, so the test sees reads give 0 rather than what
  // the driver left behind.
  bool Control(uint32_t, uint8_t* buffer, uint32_t size) override {
    std::memset(buffer, 0x77, size);
    return false;
  }
};

TEST_F(PortAccess, AMissingOrFailingDriverReadsZero) {
  // With no driver, reads give 0 and the write has nothing to reach.
  SetPortDriver(nullptr);
  EXPECT_EQ(BuiltinBodyCall("READPORT").Int(0, 0x378).Run().call.ordinal, 0u);
  BuiltinBodyCall("WRITEPORT").Int(0, 0x378).Int(1, 1).Run();
  EXPECT_EQ(BuiltinBodyCall("READMEM").Int(0, 0xB800).Int(1, 0).Run().call.ordinal, 0u);

  SetPortDriver(std::make_unique<FailingDriver>());
  EXPECT_EQ(BuiltinBodyCall("READPORT").Int(0, 0x378).Run().call.ordinal, 0u);
  EXPECT_EQ(BuiltinBodyCall("READMEM").Int(0, 0xB800).Int(1, 0).Run().call.ordinal, 0u);
}

TEST_F(PortAccess, TheMachinesPortsOpenOnlyWhenTheSettingAsks) {
  // The setting is saved here and put back at the end, so the test leaves the environment as it
  // found it.
  const char* kept = getenv("KOV_PORTS");
  std::string keep = kept ? kept : "";
  unsetenv("KOV_PORTS");
  // Both an unset value and 'sim' give no machine driver, and OpenPortDriver then uses the
  // simulation.
  EXPECT_EQ(OpenMachinePortDriver(), nullptr);
  EXPECT_NE(dynamic_cast<SimulatedPortDriver*>(OpenPortDriver().get()), nullptr) << "the default";
  setenv("KOV_PORTS", "sim", 1);
  EXPECT_EQ(OpenMachinePortDriver(), nullptr);
  // The built-ins open the setting's driver on first use.
  ClosePortDriver();
  // WRITEPORT opens the simulated driver, and READPORT reads 42 back from that same driver, so the
  // driver opened on first use stays open.
  BuiltinBodyCall("WRITEPORT").Int(0, 0x80).Int(1, 0x42).Run();
  EXPECT_EQ(BuiltinBodyCall("READPORT").Int(0, 0x80).Run().call.ordinal, 0x42u);
  if (kept) setenv("KOV_PORTS", keep.c_str(), 1);
  else unsetenv("KOV_PORTS");
}

// A value the setting does not know, or the machine's ports where they
// cannot be opened, is said once; the built-ins still answer.
TEST_F(PortAccess, APortSettingThatCannotBeUsedIsSaid) {
  std::vector<std::string> said;
  SetSettingNoticeSink([&](const std::string& text) { said.push_back(text); });
  // Values are matched exactly, so 'Machine' with a capital and 'simulated' are both unknown. The
  // second OpenPortDriver adds no second notice.
  for (const char* value : {"Machine", "simulated"}) {
    said.clear();
    setenv("KOV_PORTS", value, 1);
    EXPECT_NE(dynamic_cast<SimulatedPortDriver*>(OpenPortDriver().get()), nullptr) << value;
    OpenPortDriver();
    EXPECT_EQ(said, std::vector<std::string>{"KOV_PORTS=\"" + std::string(value) +
                                             "\" is not used (the values are sim and machine); the simulated "
                                             "ports and memory are used instead"});
  }
  // Root and the two devices decide whether the machine's ports open here.
  said.clear();
  setenv("KOV_PORTS", "machine", 1);
  // Whether the machine's ports open depends on the host, so both outcomes pass: without them, a
  // single notice saying that reads give 0; with them, no notice.
  if (OpenPortDriver() == nullptr) {
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("KOV_PORTS=\"machine\" is not used (", 0), 0u) << said[0];
    EXPECT_NE(said[0].find("); every port and memory read gives 0"), std::string::npos) << said[0];
  } else {
    EXPECT_EQ(said, std::vector<std::string>{});
  }
  unsetenv("KOV_PORTS");
  SetSettingNoticeSink(nullptr);
}

}  // namespace
