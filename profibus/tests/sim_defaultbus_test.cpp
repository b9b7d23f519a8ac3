// The program's default simulated bus driven with the telegrams the DP
// master sends: the scan finds its stations, and each one starts up and
// exchanges data with the parameters and configuration its GSD gives.
#include <gtest/gtest.h>

#include "profibus/tests/sim_helpers.h"

namespace {

using dpsim::Bytes;
using simtest::SimFixture;

// An SD2 telegram from its LE bytes (check sum added here, independently of
// the simulation's own frame code).
Bytes Sd2(const Bytes& body) {
  Bytes b = {0x68, uint8_t(body.size()), uint8_t(body.size()), 0x68};
  unsigned sum = 0;
  for (uint8_t v : body) sum += v, b.push_back(v);
  b.push_back(uint8_t(sum));
  b.push_back(0x16);
  return b;
}

struct DefaultBus : SimFixture {
  void SetUp() override {
    SimFixture::SetUp();
    ASSERT_TRUE(Load(dpsim::DefaultBusText()));
  }
};

TEST_F(DefaultBus, ScanFindsItsStations) {
  std::vector<int> found;
  for (int s = 1; s <= 126; ++s) {
    w.Write8(2, 7);
    w.Write8(2, 1);
    const Bytes a = Transfer({0x10, uint8_t(s), 0x00, 0x49, uint8_t(s + 0x49), 0x16});
    if (a.size() > 2 && a[2] == s) found.push_back(s);
  }
  EXPECT_EQ(found, (std::vector<int>{2, 3, 4}));
}

TEST_F(DefaultBus, StationsStartUpAndExchangeAsTheMasterDrivesThem) {
  const struct {
    uint8_t station;
    Bytes cfg;
    Bytes outputs, inputs;  // inputs expected for these outputs
  } stations[] = {
      {2, {0x31}, {0x11, 0x22}, {0x11, 0x22}},
      {3, {0x13, 0x23}, {0x0F, 0x00, 0xFF, 0x80}, {0xF0, 0xFF, 0x00, 0x7F}},
      {4, {0x13}, {}, {1, 2, 3, 4}},
  };
  for (const auto& st : stations) {
    SCOPED_TRACE(int(st.station));
    const uint8_t da = uint8_t(0x80 + st.station);
    Bytes getCfg = Transfer(Sd2({da, 0x80, 0x6C, 0x3B, 0x3E}));
    ASSERT_EQ(getCfg.size(), 11u + st.cfg.size());
    EXPECT_EQ(Bytes(getCfg.begin() + 9, getCfg.end() - 2), st.cfg);
    const Bytes diag = Sd2({da, 0x80, 0x6D, 0x3C, 0x3E});
    EXPECT_EQ(dpsim::Hex(Transfer(diag)).substr(27, 17), "02 05 00 FF 0A 55");
    // Watchdog off: status 0x80, factors 10 and 0; three user parameter bytes.
    EXPECT_EQ(Transfer(Sd2({da, 0x80, 0x6D, 0x3D, 0x3E, 0x80, 0x0A, 0x00, 0x25, 0x0A, 0x55, 0x00, 0, 0, 0})),
              Bytes{0xE5});
    Bytes chk = {da, 0x80, 0x6D, 0x3E, 0x3E};
    chk.insert(chk.end(), st.cfg.begin(), st.cfg.end());
    EXPECT_EQ(Transfer(Sd2(chk)), Bytes{0xE5});
    EXPECT_EQ(dpsim::Hex(Transfer(diag)).substr(27, 17), "00 04 00 00 0A 55");
    EXPECT_TRUE(Transfer({0x68, 0x07, 0x07, 0x68, 0xFF, 0x80, 0x46, 0x3D, 0x3E, 0x00, 0x00, 0x40, 0x16}).empty());

    card.Clock().StepMillis(80);
    Bytes request = {0x10, st.station, 0x00, 0x6C, uint8_t(st.station + 0x6C), 0x16};
    if (!st.outputs.empty()) {
      Bytes body = {st.station, 0x00, 0x6C};
      body.insert(body.end(), st.outputs.begin(), st.outputs.end());
      request = Sd2(body);
    }
    Bytes expect = {0x00, st.station, 0x08};
    expect.insert(expect.end(), st.inputs.begin(), st.inputs.end());
    EXPECT_EQ(Transfer(request), Sd2(expect));
  }
}

}  // namespace
