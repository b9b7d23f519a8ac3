// The device search over fixture device lists, and the device list the
// driver synthesises for it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "profibus/bus/devicesearch.h"
#include "profibus/sim/simcard.h"

namespace {

constexpr const char* kDesc = "Exar's 2-Port UART PCI-Express Card";
const std::string kEnum = "SYSTEM\\CurrentControlSet\\Enum\\";

// Reads pairs of hex digits, skipping spaces; "01 0A" gives {0x01, 0x0A}. The loop needs two
// characters left, so a lone last digit is dropped.
std::vector<BYTE> H(const std::string& hex) {
  std::vector<BYTE> b;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    b.push_back(BYTE(std::stoul(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return b;
}

// Writes v little-endian at `at`, growing the vector first: 0x0400 at 12 puts 00 04 00 00 in bytes
// 12 to 15.
void Put32(std::vector<BYTE>& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + i] = BYTE(v >> (8 * i));
}

struct Partial {
  BYTE type;
  uint32_t start, length;
};
// A resource list with one full descriptor.
std::vector<BYTE> ResourceList(const std::vector<Partial>& partials) {
  // A 20-byte header with the full-descriptor count 1 in byte 0 and the partial count in byte 16,
  // then 16 bytes for each partial: type at +0, start at +4, length at +12. One partial makes 36
  // bytes.
  std::vector<BYTE> b(20, 0);
  b[0] = 1;
  b[16] = BYTE(partials.size());
  for (const Partial& p : partials) {
    const size_t at = b.size();
    b.resize(at + 16, 0);
    b[at] = p.type;
    Put32(b, at + 4, p.start);
    Put32(b, at + 12, p.length);
  }
  return b;
}

void AddInstance(RegTree& t, const std::string& path, const char* nameValue, const std::string& name,
                 const std::vector<BYTE>& alloc) {
  // Each instance gets a HardwareID equal to its path, the class "Ports", its name under the given
  // value name (none when nameValue is null) and the resource list as AllocConfig of type 8 under
  // Control.
  t.SetString(kEnum + path, "HardwareID", path);
  t.SetString(kEnum + path, "Class", "Ports");
  if (nameValue) t.SetString(kEnum + path, nameValue, name);
  t.SetValue(kEnum + path + "\\Control", "AllocConfig", 8, alloc);
}

struct DeviceSearch : ::testing::Test {
  // Both registries are taken away after each test so no installed tree reaches the next one.
  void TearDown() override {
    InstallReadOnlyRegistry(HKEY_LOCAL_MACHINE, std::shared_ptr<const RegTree>());
    InstallReadOnlyRegistry(HKEY_DYN_DATA, std::shared_ptr<const RegTree>());
  }
};

TEST_F(DeviceSearch, NamesContainingTheDescriptionMatchInListOrder) {
  auto t = std::make_shared<RegTree>();
  AddInstance(*t, "ACPI\\PNP0501\\1", "FriendlyName", "Communications Port (COM1)",
              ResourceList({{3, 0xFED00000, 0x400}}));
  // Friendly name first, the description inside other words, other case.
  AddInstance(*t, "PCI\\VEN_13A8&DEV_0352&SUBSYS_A\\4&1", "FriendlyName",
              "Acme exar's 2-port uart pci-express card (rev B)",
              ResourceList({{1, 0xE000, 8}, {2, 17, 0}, {3, 0xF7E00000, 0x4000}, {3, 0xF7E10000, 0x100}}));
  // The instance still counts although its DeviceDesc does not hold the text: a matching
  // FriendlyName is enough.
  t->SetString(kEnum + "PCI\\VEN_13A8&DEV_0352&SUBSYS_A\\4&1", "DeviceDesc", "Something else");
  AddInstance(*t, "PCI\\VEN_13A8&DEV_0352&SUBSYS_B\\5&2", "DeviceDesc", kDesc, ResourceList({{3, 0xE0000000, 0x1000}}));
  // A shorter text, and a value name in the wrong case: no name at all.
  AddInstance(*t, "PCI\\VEN_13A8&DEV_0352&SUBSYS_C\\6&3", "DeviceDesc", "Exar's 2-Port UART",
              ResourceList({{3, 0xD0000000, 0x1000}}));
  // Not counted: COM1's name holds no part of the text, SUBSYS_C's text is shorter than the
  // description, and SUBSYS_D's value is named "devicedesc", which the search does not read.
  AddInstance(*t, "PCI\\VEN_13A8&DEV_0352&SUBSYS_D\\7&4", "devicedesc", kDesc, ResourceList({{3, 0xC0000000, 0x1000}}));
  InstallReadOnlyRegistry(HKEY_LOCAL_MACHINE, std::shared_ptr<const RegTree>(t));

  TVicRes res;
  EXPECT_EQ(res.IsWin9x, 0);
  EXPECT_EQ(res.IsNT5, 1);
  ASSERT_TRUE(res.FindDevice(kDesc));
  // The two matching instances give three memory ranges: the port (type 1) and interrupt (type 2)
  // partials of the second instance are passed over.
  EXPECT_EQ(res.DeviceCount, 2);
  ASSERT_EQ(res.MemCount, 3);
  EXPECT_EQ(res.GetMemBase(1), 0xF7E00000u);
  // MemEnd is start + length - 1: 0xF7E00000 + 0x4000 - 1 = 0xF7E03FFF.
  EXPECT_EQ(res.MemEnd[1], 0xF7E03FFFu);
  EXPECT_EQ(res.GetMemBase(2), 0xF7E10000u);
  EXPECT_EQ(res.GetMemBase(3), 0xE0000000u);
  EXPECT_EQ(res.MemEnd[3], 0xE0000FFFu);
  // Range numbers start at 1; 0 and any number past MemCount give 0xFFFFFFFF.
  EXPECT_EQ(res.GetMemBase(0), 0xFFFFFFFFu);
  EXPECT_EQ(res.GetMemBase(4), 0xFFFFFFFFu);

  // A new search starts from nothing.
  EXPECT_FALSE(res.FindDevice("No such card"));
  EXPECT_EQ(res.DeviceCount, 0);
  EXPECT_EQ(res.GetMemBase(1), 0xFFFFFFFFu);
}

TEST_F(DeviceSearch, ResourceListsAreReadWithinTheirBytes) {
  struct Case {
    const char* what;
    std::vector<BYTE> alloc;
    int ranges;
  };
  std::vector<Partial> many;
  // Twenty ranges are written but 16 are expected: the search keeps no more than 16.
  for (uint32_t i = 0; i < 20; ++i) many.push_back({3, 0x10000000u + i * 0x1000, 0x1000});
  std::vector<BYTE> truncated = ResourceList({{3, 0xA0000000, 0x100}, {3, 0xB0000000, 0x100}});
  truncated.resize(truncated.size() - 4);  // the second range's length is cut off
  std::vector<BYTE> overlong = ResourceList({{3, 0xA0000000, 0x100}});
  // The device is still found, but a list of this size yields no ranges at all.
  overlong.resize(600, 0);  // too long for the search's buffer: passed over
  std::vector<BYTE> lying = ResourceList({{3, 0xA0000000, 0x100}});
  // The header claims 200 full descriptors and 255 partials, yet the bytes hold one partial, so
  // exactly one range is read.
  lying[0] = 200;  // more full descriptors than bytes
  lying[16] = 255;
  const Case cases[] = {
      {"twenty ranges", ResourceList(many), 16},
      {"truncated", truncated, 1},
      {"overlong", overlong, 0},
      {"counts beyond the data", lying, 1},
      {"empty", {}, 0},
      {"count only", {1}, 0},
  };
  for (const Case& c : cases) {
    auto t = std::make_shared<RegTree>();
    AddInstance(*t, "PCI\\X\\1", "DeviceDesc", kDesc, c.alloc);
    InstallReadOnlyRegistry(HKEY_LOCAL_MACHINE, std::shared_ptr<const RegTree>(t));
    TVicRes res;
    EXPECT_TRUE(res.FindDevice(kDesc)) << c.what;
    EXPECT_EQ(res.MemCount, c.ranges) << c.what;
  }
}

TEST_F(DeviceSearch, OlderFamilyMatchesTheExactDescriptionOnly) {
  auto dyn = std::make_shared<RegTree>();
  auto hklm = std::make_shared<RegTree>();
  // Allocation: 8 header bytes, then records of length, type, ...; memory
  // records carry the first address at +12 and the last at +16.
  auto allocation = [](uint32_t first, uint32_t last) {
    // Records follow one another by their length: the interrupt record at 8 is 0x18 long, so the
    // memory record starts at 0x20, and 0x20 + 0x2C places the zero-length end record at 0x4C.
    std::vector<BYTE> b(8, 0);
    Put32(b, 8, 0x18);  // an interrupt record
    Put32(b, 12, 4);
    Put32(b, 0x20, 0x2C);  // a memory record
    Put32(b, 0x24, 1);
    Put32(b, 0x20 + 12, first);
    Put32(b, 0x20 + 16, last);
    b.resize(0x20 + 0x2C, 0);
    Put32(b, 0x4C, 0);  // the end
    return b;
  };
  struct Entry {
    const char* key;
    uint32_t problem;
    const char* hardwareKey;
    const char* desc;
    uint32_t first;
  };
  // Only the first entry counts: its upper-case text matches, so case is ignored while the whole
  // text must match. The second has Problem 22, the third has a longer text, and the fourth has an
  // empty hardware key, its description stored under Enum\NONE.
  const Entry entries[] = {
      {"C29A0E40", 0, "PCI\\VEN_13A8&DEV_0352\\BUS_03", "EXAR'S 2-PORT UART PCI-EXPRESS CARD", 0xF7E00000},
      {"C29A0E50", 22, "PCI\\VEN_13A8&DEV_0352\\BUS_04", kDesc, 0xF6000000},
      {"C29A0E60", 0, "PCI\\VEN_13A8&DEV_0352\\BUS_05", "Exar's 2-Port UART PCI-Express Card (COM3)", 0xF5000000},
      {"C29A0E70", 0, "", kDesc, 0xF4000000},
  };
  for (const Entry& e : entries) {
    const std::string k = std::string("Config Manager\\Enum\\") + e.key;
    dyn->SetDword(k, "Problem", e.problem);
    dyn->SetString(k, "HardWareKey", e.hardwareKey);
    // The last address is first + 0x3FFF, so the single range ends at 0xF7E03FFF.
    const std::vector<BYTE> a = allocation(e.first, e.first + 0x3FFF);
    dyn->SetBinary(k, "Allocation", a.data(), a.size());
    hklm->SetString(std::string("Enum\\") + (*e.hardwareKey ? e.hardwareKey : "NONE"), "DeviceDesc", e.desc);
  }
  InstallReadOnlyRegistry(HKEY_DYN_DATA, std::shared_ptr<const RegTree>(dyn));
  InstallReadOnlyRegistry(HKEY_LOCAL_MACHINE, std::shared_ptr<const RegTree>(hklm));
  // Built with these arguments, the search reads the Config Manager entries in HKEY_DYN_DATA and
  // the descriptions in HKEY_LOCAL_MACHINE.
  TVicRes res(true, false);
  ASSERT_TRUE(res.FindDevice(kDesc));
  EXPECT_EQ(res.DeviceCount, 1);
  ASSERT_EQ(res.MemCount, 1);
  EXPECT_EQ(res.GetMemBase(1), 0xF7E00000u);
  EXPECT_EQ(res.MemEnd[1], 0xF7E03FFFu);
}

TEST_F(DeviceSearch, SynthesisedListHoldsTheCardsInTheSearchedLayout) {
  std::vector<cardio::PciCard> cards(2);
  cards[0].name = "0000:03:00.0";
  cards[0].vendor = 0x13A8;
  cards[0].device = 0x0352;
  cards[0].subVendor = 0x13A8;
  cards[0].revision = 3;
  cards[0].bar = 0;
  cards[0].memStart = 0xF7E00000;
  cards[0].memEnd = 0xF7E03FFF;
  // The second card copies the first, changing only its name and range.
  cards[1] = cards[0];
  cards[1].name = "0000:0a:00.0";
  cards[1].memStart = 0xF6000000;
  cards[1].memEnd = 0xF6003FFF;
  std::shared_ptr<RegTree> t = cardio::BuildDeviceList(dpsim::CardBackend::Pci, cards);
  // The instance key is built from vendor, device, the sub-vendor padded to eight hex digits, the
  // revision in two digits, and the card's name.
  const RegTree::Key* inst = t->FindKey(kEnum + "PCI\\VEN_13A8&DEV_0352&SUBSYS_000013A8&REV_03\\0000:03:00.0");
  ASSERT_TRUE(inst);
  RegTree::Key* control = inst->Sub("Control");
  ASSERT_TRUE(control);
  RegTree::Value* alloc = control->FindValue("AllocConfig");
  ASSERT_TRUE(alloc);
  // Count; interface type 5 (PCI), bus 3, version and revision 1, one
  // partial: memory, exclusive, 64-bit start, length.
  EXPECT_EQ(alloc->data, H("01000000 05000000 03000000 0100 0100 01000000"
                           "03 01 0000 0000E0F7 00000000 00400000"));
  EXPECT_EQ(alloc->type, 8u);

  InstallReadOnlyRegistry(HKEY_LOCAL_MACHINE, std::shared_ptr<const RegTree>(t));
  TVicRes res;
  ASSERT_TRUE(res.FindDevice(kDesc));
  EXPECT_EQ(res.DeviceCount, 2);
  EXPECT_EQ(res.GetMemBase(1), 0xF7E00000u);
  EXPECT_EQ(res.GetMemBase(2), 0xF6000000u);
  EXPECT_EQ(res.MemEnd[2], 0xF6003FFFu);

  InstallReadOnlyRegistry(HKEY_LOCAL_MACHINE,
                          std::shared_ptr<const RegTree>(cardio::BuildDeviceList(dpsim::CardBackend::Sim, cards)));
  // The simulated backend lists a single device at the simulated card's address, whatever cards
  // are passed in.
  ASSERT_TRUE(res.FindDevice(kDesc));
  EXPECT_EQ(res.DeviceCount, 1);
  EXPECT_EQ(res.GetMemBase(1), dpsim::kSimCardAddress);

  InstallReadOnlyRegistry(HKEY_LOCAL_MACHINE,
                          std::shared_ptr<const RegTree>(cardio::BuildDeviceList(dpsim::CardBackend::None, cards)));
  // Without a backend, the list holds nothing that the search can match.
  EXPECT_FALSE(res.FindDevice(kDesc));
}

}  // namespace
