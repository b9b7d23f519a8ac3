// The real-card backend against a fake tree of PCI device folders: which
// devices count as the card, how its range is mapped (a plain file stands
// for the resource file) and what is refused.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "profibus/bus/card.h"
#include "profibus/bus/devicesearch.h"
#include "profibus/bus/dpmaster.h"
#include "profibus/sim/vclock.h"
#include "profibus/bus/pcicard.h"
#include "platform/tests/support/hostile_names.h"
#include "platform/tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kBar = 0xF7E00000u;
constexpr const char* kMem = "0x0000000000000200";
constexpr const char* kNone = "0x0000000000000000 0x0000000000000000 0x0000000000000000\n";

class FakeSysfs : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path();
    cardio::ResetCardUnit();
  }
  void TearDown() override {
    cardio::ResetCardUnit();
    unsetenv("KOV_SYSFS_PCI");
    unsetenv("KOV_CARD");
    InstallReadOnlyRegistry(HKEY_LOCAL_MACHINE, std::shared_ptr<const RegTree>());
  }

  static std::string Range(uint64_t start, uint64_t end, const char* flags) {
    char b[96];
    std::snprintf(b, sizeof b, "0x%016llx 0x%016llx %s\n", (unsigned long long)start, (unsigned long long)end, flags);
    return b;
  }
  void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // A device folder; `resources` are the lines of its resource file.
  std::string Device(const std::string& name, const char* vendor, const char* device, const std::string& resources) {
    const std::string d = root_ + "/" + name;
    fs::create_directories(d);
    Put(d + "/vendor", std::string(vendor) + "\n");
    Put(d + "/device", std::string(device) + "\n");
    Put(d + "/subsystem_vendor", "0x13a8\n");
    Put(d + "/subsystem_device", "0x0000\n");
    Put(d + "/revision", "0x03\n");
    Put(d + "/resource", resources);
    return d;
  }
  // A plain file standing for the mapped range, filled with a pattern.
  void ResourceFile(const std::string& device, int bar, size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char(i * 3 + 1);
    Put(device + "/resource" + std::to_string(bar), bytes);
  }
  uint8_t FileByte(const std::string& path, size_t at) {
    std::ifstream f(path, std::ios::binary);
    f.seekg(std::streamoff(at));
    return uint8_t(f.get());
  }
  // The card at its usual place, with a 16 KiB range.
  std::string TheCard() {
    const std::string d = Device("0000:03:00.0", "0x13a8", "0x0352", Range(kBar, kBar + 0x3FFF, kMem) + kNone);
    ResourceFile(d, 0, 0x4000);
    return d;
  }

  TempDir tmp_;
  std::string root_;
};

TEST_F(FakeSysfs, OnlyTheCardWithAMemoryRangeBelow4GiBCounts) {
  TheCard();
  Device("0000:00:02.0", "0x8086", "0x0352", Range(0xE0000000, 0xE0FFFFFF, kMem));
  Device("0000:04:00.0", "0x13a8", "0x0352",
         Range(0xE000, 0xE007, "0x0000000000040101") + Range(0xF6000000, 0xF6003FFF, kMem));
  Device("0000:05:00.0", "0x13a8", "0x0352", Range(0x4000000000ull, 0x4000003FFFull, "0x0000000000140204"));
  Device("0000:06:00.0", "0x13a8", "0x0352", std::string(kNone) + kNone);
  Device("0000:07:00.0", "0x13a8", "0x0358", Range(0xF5000000, 0xF5003FFF, kMem));
  Device("0000:08:00.0", "garbage", "0x0352", Range(0xF4000000, 0xF4003FFF, kMem));

  const std::vector<cardio::PciCard> cards = cardio::FindPciCards(root_);
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].name, "0000:03:00.0");
  EXPECT_EQ(cards[0].bar, 0);
  EXPECT_EQ(cards[0].memStart, kBar);
  EXPECT_EQ(cards[0].memEnd, kBar + 0x3FFF);
  EXPECT_EQ(cards[0].revision, 3);
  EXPECT_EQ(cards[1].name, "0000:04:00.0");
  EXPECT_EQ(cards[1].bar, 1) << "the port range before it is passed over";
  EXPECT_EQ(cards[1].memStart, 0xF6000000u);
  EXPECT_TRUE(cardio::FindPciCards(root_ + "/missing").empty());
}

TEST_F(FakeSysfs, MappedWindowReachesTheRangeAndStaysInside) {
  const std::string d = TheCard();
  const cardio::PciCard card = cardio::FindPciCards(root_).at(0);
  std::unique_ptr<RegisterWindow> w = cardio::MapPciCard(card, kBar + 0x1000, 0x100);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Size(), 0x100u);
  EXPECT_EQ(w->Read8(5), uint8_t((0x1005 * 3 + 1) & 0xFF));
  w->Write8(0x88, 0x5A);
  w->Write8(0x100, 0x77);  // outside the window: dropped
  EXPECT_EQ(w->Read8(0x100), 0xFF);
  w.reset();
  EXPECT_EQ(FileByte(d + "/resource0", 0x1088), 0x5A);
  EXPECT_EQ(FileByte(d + "/resource0", 0x1100), uint8_t((0x1100 * 3 + 1) & 0xFF));

  // Outside the card's range, or a resource file that cannot back it.
  EXPECT_FALSE(cardio::MapPciCard(card, kBar - 0x100, 0x100));
  EXPECT_FALSE(cardio::MapPciCard(card, kBar + 0x3F80, 0x100));
  EXPECT_FALSE(cardio::MapPciCard(card, kBar, 0));
  ResourceFile(d, 0, 0x80);
  EXPECT_FALSE(cardio::MapPciCard(card, kBar, 0x100));
  fs::remove(d + "/resource0");
  EXPECT_FALSE(cardio::MapPciCard(card, kBar, 0x100));
}

TEST_F(FakeSysfs, CardIsFoundThroughTheDeviceListAndMapped) {
  const std::string d = TheCard();
  setenv("KOV_SYSFS_PCI", root_.c_str(), 1);
  setenv("KOV_CARD", "pci", 1);
  OpenCardDriver();
  ASSERT_EQ(DriverOpened, 1);
  EXPECT_EQ(cardio::DriverBackend(), dpsim::CardBackend::Pci);

  // Addresses that are not the card's range are refused.
  for (uint32_t bad : {0x12345678u, dpsim::kSimCardAddress, kBar + 0x3F80, kBar - 1}) {
    EXPECT_FALSE(MapCard(bad)) << std::hex << bad;
  }
  EXPECT_FALSE(CardMapped());

  uint32_t address = 0;
  ASSERT_TRUE(FindCardAddress(address));
  EXPECT_EQ(address, kBar);
  ASSERT_TRUE(MapCard(address));
  SetCardBaud(500000);
  const std::string regs = d + "/resource0";
  EXPECT_EQ(FileByte(regs, 0), 15);
  EXPECT_EQ(FileByte(regs, 1), 0);
  EXPECT_EQ(FileByte(regs, 2), 1) << "FIFO control after the line set-up";
  EXPECT_EQ(FileByte(regs, 3), 0x1B);
  EXPECT_EQ(FileByte(regs, 0x88), 0);
  EXPECT_EQ(FileByte(regs, 0x89), 0);
}

// The card is held through its device's file: while this process has it,
// another process's mapping fails and names this one.
TEST_F(FakeSysfs, TheCardIsOneProcesssAtATime) {
  TheCard();
  setenv("KOV_SYSFS_PCI", root_.c_str(), 1);
  setenv("KOV_CARD", "pci", 1);
  OpenCardDriver();
  ASSERT_TRUE(MapCard(kBar));
  // 0: refused naming this process, 1: mapped, 2: refused otherwise.
  const auto another = [] {
    const pid_t child = fork();
    if (child == 0) {
      cardio::ResetCardUnit();  // a program of its own: what this one holds is not its
      if (MapCard(kBar)) _exit(1);
      _exit(ProcessCard().ErrorText().find("(pid " + std::to_string(getppid()) + ")") != std::string::npos ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(another(), 0);
  EXPECT_TRUE(MapCard(kBar)) << "this process keeps it";
  ReleaseCard();
  EXPECT_EQ(another(), 1);
}

TEST_F(FakeSysfs, BackendFollowsTheSettingAndWhatIsFound) {
  struct Case {
    const char* setting;
    bool card;
    dpsim::CardBackend backend;
    uint32_t found;  // what the card search gives, 0 for nothing
  };
  const Case cases[] = {
      {"pci", true, dpsim::CardBackend::Pci, kBar},
      {"pci", false, dpsim::CardBackend::None, 0},
      {"auto", true, dpsim::CardBackend::Pci, kBar},
      {"auto", false, dpsim::CardBackend::Sim, dpsim::kSimCardAddress},
      {"sim", true, dpsim::CardBackend::Sim, dpsim::kSimCardAddress},
      {"bogus", true, dpsim::CardBackend::None, 0},
  };
  setenv("KOV_SYSFS_PCI", root_.c_str(), 1);
  for (const Case& c : cases) {
    fs::remove_all(root_ + "/0000:03:00.0");
    if (c.card) TheCard();
    setenv("KOV_CARD", c.setting, 1);
    cardio::ResetCardUnit();
    OpenCardDriver();
    EXPECT_EQ(cardio::DriverBackend(), c.backend) << c.setting << c.card;
    EXPECT_EQ(DriverOpened, c.backend != dpsim::CardBackend::None);
    uint32_t address = 99;
    EXPECT_EQ(FindCardAddress(address), c.found != 0) << c.setting << c.card;
    EXPECT_EQ(address, c.found);
    EXPECT_EQ(MapCard(address), c.found != 0);
  }
}

// A card whose transmitter never empties is given up at its first time-out:
// the open fails at once naming the card, and every call after it returns
// at once, until the next open tries the card again.
TEST_F(FakeSysfs, ACardThatNeverSendsIsGivenUpAtItsFirstTimeOut) {
  const std::string d = Device("0000:03:00.0", "0x13a8", "0x0352", Range(kBar, kBar + 0x3FFF, kMem) + kNone);
  Put(d + "/resource0", std::string(0x4000, '\0'));  // line status 0: never empty
  setenv("KOV_SYSFS_PCI", root_.c_str(), 1);
  setenv("KOV_CARD", "pci", 1);
  OpenCardDriver();
  dpsim::VirtualClock clock(1000000000);
  ScopedClock installed(clock);
  constexpr uint64_t kMs = 1000000;
  DpMaster master;
  std::vector<std::string> said;
  master.Report = [&](const std::string& text) { said.push_back(text); };
  ConfDp station{};
  station.TeteDeBus = 1;
  station.NumEsclave = 2;
  station.InputByte = station.OutputByte = 2;
  station.PrmInit.SetText("$31");
  station.Ident = 0x0A55;
  for (const char* open : {"first open", "next open"}) {
    SCOPED_TRACE(open);
    said.clear();
    const uint64_t t0 = clock.Now();
    EXPECT_FALSE(master.OpenDpMasterEx(500000, kBar, 1, &station));
    std::printf("%s: the open gave up after %llu ms\n", open, (unsigned long long)((clock.Now() - t0) / kMs));
    EXPECT_LT(clock.Now() - t0, (kCardTxEmptyLimitMs + 100) * kMs);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("card 0000:03:00.0 at F7E00000: ", 0), 0u) << said[0];
    EXPECT_EQ(master.StatusArray[2], 0);
    const uint64_t t1 = clock.Now();
    const uint8_t out[2] = {1, 2};
    uint8_t in[2] = {};
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(master.ExchangeSlave(2, out, in));
    EXPECT_LT(clock.Now() - t1, kMs) << "no call waits on the card";
  }
}

// A stand-in folder may hold anything where the kernel keeps a device's
// files: the search and the mapping refuse it at once, and find no card.
TEST_F(FakeSysfs, DeviceFilesThatAreNoFilesAreRefusedAtOnce) {
  const std::string top = root_;
  int n = 0;
  for (const char* file : {"vendor", "device", "resource", "resource0"}) {
    for (const HostileName& h : HostileNames()) {
      // A range's file is as large as the range: no size is too large.
      if (h.kind == HostileKind::Oversize && std::string(file) == "resource0") continue;
      SCOPED_TRACE(std::string(file) + ": " + h.label);
      root_ = top + "/" + std::to_string(++n);
      const std::string path = TheCard() + "/" + file;
      fs::remove(path);
      MakeHostileName(h.kind, path, 1u << 20);
      const PipeRelease release(path);
      const auto start = std::chrono::steady_clock::now();
      const std::vector<cardio::PciCard> cards = cardio::FindPciCards(root_);
      if (std::string(file) == "resource0") {
        ASSERT_EQ(cards.size(), 1u);
        EXPECT_FALSE(cardio::MapPciCard(cards[0], kBar, 0x100));
      } else {
        EXPECT_TRUE(cards.empty());
      }
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "the search waited";
    }
  }
}

TEST_F(FakeSysfs, UnmappableCardIsNoCard) {
  const std::string d = TheCard();
  fs::remove(d + "/resource0");  // as with missing rights or a locked-down kernel
  setenv("KOV_SYSFS_PCI", root_.c_str(), 1);
  setenv("KOV_CARD", "pci", 1);
  OpenCardDriver();
  EXPECT_EQ(DriverOpened, 0);
  uint32_t address = 1;
  EXPECT_FALSE(FindCardAddress(address));
  EXPECT_FALSE(MapCard(kBar));
  EXPECT_FALSE(ResetCardLine());
}

}  // namespace
