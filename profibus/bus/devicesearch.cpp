/*
 * Finds Plug and Play devices in the registry's device list whose description matches a wanted
 * text, counts them and collects the memory ranges they were given. FindDevice clears the counts,
 * upper-cases the text and picks the Win9x or NT walk; each walk opens keys through
 * RegOpenQueryKey, reads values through RegFindValue, and passes resource bytes to ReadAllocation
 * or ReadResourceList, which call AddRange. BuildDeviceList writes the same layout the NT 5 walk
 * reads: HardwareID, Class, DeviceDesc and Control\AllocConfig under Enum\PCI. InstallDeviceList
 * hands that builder to the registry layer.
 */
#include "profibus/bus/devicesearch.h"

#include <cstdio>
#include <cstring>

namespace cardio {

namespace {

// Names or data longer than these buffers make RegEnumValue fail, and RegFindValue then passes
// that value over.
constexpr DWORD kNameChars = 512;
constexpr DWORD kDataBytes = 512;
constexpr DWORD kRegResourceList = 8;  // the registry's resource-list type
// The step ReadResourceList takes from one full descriptor to the next.
constexpr size_t kFullDescriptorStride = 272;

// Only ASCII letters change, so the walks ignore case for those alone.
std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return s;
}

// Stops at the first NUL, so a multi-string yields only its first string; with no NUL the whole
// buffer is taken.
std::string Text(const std::vector<BYTE>& data) {
  size_t n = 0;
  while (n < data.size() && data[n]) ++n;
  return std::string(reinterpret_cast<const char*>(data.data()), n);
}

// Little-endian read. Testing `at > size` first keeps the subtraction from wrapping: with size 6
// and at 3, 3 < 4 fails.
bool U32At(const std::vector<BYTE>& d, size_t at, uint32_t& v) {
  if (at > d.size() || d.size() - at < 4) return false;
  v = uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
  return true;
}

// Returns "" when the index cannot be read; on success cch holds the name length without its NUL.
std::string SubKeyName(HKEY key, DWORD index) {
  char name[kNameChars];
  DWORD cch = kNameChars;
  if (RegEnumKeyEx(key, index, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return "";
  return std::string(name, cch);
}

// A value read by name among the first `count` values; empty when missing.
std::vector<BYTE> Value(HKEY key, DWORD count, const std::string& name) {
  std::vector<BYTE> data;
  RegFindValue(key, count, name, data);
  return data;
}

// Resetting to an empty QueryKey zeroes the counts, so a later loop over a closed key does
// nothing.
void Close(QueryKey& k) {
  if (k.key) RegCloseKey(k.key);
  k = QueryKey();
}

}  // namespace

// When the info query fails, the key stays open with counts 0: loops skip it and Close still
// releases it.
QueryKey RegOpenQueryKey(HKEY root, const std::string& path) {
  QueryKey k;
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &k.key) != ERROR_SUCCESS) return QueryKey();
  if (RegQueryInfoKey(k.key, nullptr, nullptr, nullptr, &k.subKeys, nullptr, nullptr, &k.values, nullptr,
                      nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    k.subKeys = k.values = 0;
  }
  return k;
}

// cch and size are reset each turn because RegEnumValue overwrites them. `data` is left untouched
// when no value matches, so Value returns its fresh empty vector.
bool RegFindValue(HKEY key, DWORD valueCount, const std::string& name, std::vector<BYTE>& data) {
  if (!key) return false;
  for (DWORD i = 0; i < valueCount; ++i) {
    char valueName[kNameChars];
    DWORD cch = kNameChars;
    BYTE buffer[kDataBytes];
    DWORD size = kDataBytes;
    DWORD type = 0;
    const LONG rc = RegEnumValue(key, i, valueName, &cch, nullptr, &type, buffer, &size);
    if (rc == ERROR_NO_MORE_ITEMS) return false;
    if (rc != ERROR_SUCCESS) continue;  // too long for the buffers: passed over
    if (std::string(valueName, cch) != name) continue;
    data.assign(buffer, buffer + size);
    return true;
  }
  return false;
}

}  // namespace cardio

using namespace cardio;

TVicRes::TVicRes() : TVicRes(false, true) {}

// Win9x wins: NT 5 is set only when win9x is false.
TVicRes::TVicRes(bool win9x, bool nt5) : IsWin9x(win9x), IsNT5(!win9x && nt5) {}

// Index 0 is never filled, so valid ranges are 1..MemCount.
uint32_t TVicRes::GetMemBase(int n) const {
  if (n < 1 || n > MemCount) return 0xFFFFFFFFu;
  return MemStart[n];
}

// Only the counts are reset; MemStart and MemEnd past MemCount keep their old values.
bool TVicRes::FindDevice(const std::string& description) {
  DeviceCount = 0;
  MemCount = 0;
  const std::string wanted = Upper(description);
  if (IsWin9x) Walk9x(wanted);
  else WalkNT(wanted);
  return DeviceCount > 0;
}

void TVicRes::CountDevice() {
  // Saturates at kMaxDevices instead of wrapping the 16-bit count.
  if (DeviceCount < kMaxDevices) ++DeviceCount;
}

// The count goes up before the store, so entries fill slots 1..kMaxRanges and later ranges are
// dropped.
void TVicRes::AddRange(uint32_t first, uint32_t last) {
  if (MemCount >= kMaxRanges) return;
  ++MemCount;
  MemStart[MemCount] = first;
  MemEnd[MemCount] = last;
}

void TVicRes::Walk9x(const std::string& wanted) {
  const std::string base = "Config Manager\\Enum";
  QueryKey top = RegOpenQueryKey(HKEY_DYN_DATA, base);
  for (DWORD i = 0; i < top.subKeys; ++i) {
    QueryKey entry = RegOpenQueryKey(HKEY_DYN_DATA, base + "\\" + SubKeyName(top.key, i));
    uint32_t problem = 0;
    // A Problem value that is missing or shorter than 4 bytes leaves problem at 0, which counts as
    // no problem.
    U32At(Value(entry.key, entry.values, "Problem"), 0, problem);
    const std::string hardwareKey = Text(Value(entry.key, entry.values, "HardWareKey"));
    const std::vector<BYTE> allocation = Value(entry.key, entry.values, "Allocation");
    Close(entry);
    if (hardwareKey.empty()) continue;
    QueryKey device = RegOpenQueryKey(HKEY_LOCAL_MACHINE, "Enum\\" + hardwareKey);
    Value(device.key, device.values, "Class");
    const std::string desc = Text(Value(device.key, device.values, "DeviceDesc"));
    Close(device);
    // The Win9x walk needs an exact match, while the NT walk accepts a substring.
    if (Upper(desc) != wanted || problem != 0) continue;
    CountDevice();
    ReadAllocation(allocation);
  }
  Close(top);
}

void TVicRes::ReadAllocation(const std::vector<BYTE>& data) {
  size_t at = 8;
  uint32_t length = 0, type = 0;
  // A zero length ends the walk; without that check `at` would never advance. Example: a record at
  // 8 with length 20 and type 1 gives first from 20 and last from 24, and the next record starts
  // at 28.
  while (U32At(data, at, length) && length != 0 && U32At(data, at + 4, type)) {
    uint32_t first = 0, last = 0;
    if (type == 1 && U32At(data, at + 12, first) && U32At(data, at + 16, last)) AddRange(first, last);
    at += length;
  }
}

void TVicRes::WalkNT(const std::string& wanted) {
  const std::string base = kDeviceEnumKey;
  QueryKey buses = RegOpenQueryKey(HKEY_LOCAL_MACHINE, base);
  for (DWORD i = 0; i < buses.subKeys; ++i) {
    const std::string busPath = base + "\\" + SubKeyName(buses.key, i);
    QueryKey devices = RegOpenQueryKey(HKEY_LOCAL_MACHINE, busPath);
    for (DWORD j = 0; j < devices.subKeys; ++j) {
      const std::string devicePath = busPath + "\\" + SubKeyName(devices.key, j);
      QueryKey instances = RegOpenQueryKey(HKEY_LOCAL_MACHINE, devicePath);
      for (DWORD k = 0; k < instances.subKeys; ++k) {
        const std::string path = devicePath + "\\" + SubKeyName(instances.key, k);
        QueryKey inst = RegOpenQueryKey(HKEY_LOCAL_MACHINE, path);
        Value(inst.key, inst.values, "HardwareID");
        Value(inst.key, inst.values, "Class");
        std::vector<BYTE> name;
        // FriendlyName is preferred; DeviceDesc is read only when it is absent.
        if (!RegFindValue(inst.key, inst.values, "FriendlyName", name)) name = Value(inst.key, inst.values, "DeviceDesc");
        Close(inst);
        const std::string text = Upper(Text(name));
        // An empty wanted text matches every device that has a name.
        if (text.empty() || text.find(wanted) == std::string::npos) continue;
        CountDevice();
        // On NT 5 the ranges come from Control\AllocConfig, otherwise from LogConf\BootConfig.
        QueryKey conf = RegOpenQueryKey(HKEY_LOCAL_MACHINE, path + (IsNT5 ? "\\Control" : "\\LogConf"));
        ReadResourceList(Value(conf.key, conf.values, IsNT5 ? "AllocConfig" : "BootConfig"));
        Close(conf);
      }
      Close(instances);
    }
    Close(devices);
  }
  Close(buses);
}

void TVicRes::ReadResourceList(const std::vector<BYTE>& data) {
  if (data.empty()) return;
  // Only the low byte of each count is read. With MemoryResourceList's layout, the partial count
  // is at 16 and the partial at 20: type 3 at 20, start at 24 and length at 32 give the range
  // start..start+length-1.
  const unsigned fulls = data[0];
  size_t full = 4;
  for (unsigned f = 0; f < fulls && full + 12 < data.size(); ++f, full += kFullDescriptorStride) {
    const unsigned partials = data[full + 12];
    for (unsigned p = 0; p < partials; ++p) {
      const size_t at = full + 16 + size_t(p) * 16;
      uint32_t start = 0, length = 0;
      // A partial that runs past the data ends that descriptor; the range check also covers the
      // type byte read next.
      if (!U32At(data, at + 12, length) || !U32At(data, at + 4, start)) break;
      if (data[at] == 3) AddRange(start, start + length - 1);
    }
  }
}

namespace cardio {

namespace {

// No bounds check: the caller sizes the buffer.
void Put16(std::vector<BYTE>& b, size_t at, uint16_t v) {
  b[at] = BYTE(v);
  b[at + 1] = BYTE(v >> 8);
}
void Put32(std::vector<BYTE>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = BYTE(v >> (8 * i));
}

// A resource list with one full descriptor holding one memory range.
std::vector<BYTE> MemoryResourceList(uint32_t busNumber, uint32_t start, uint32_t length) {
  // 36 bytes: a 4-byte count, a 16-byte full header and one 16-byte partial.
  std::vector<BYTE> b(4 + 16 + 16, 0);
  Put32(b, 0, 1);           // full descriptors
  Put32(b, 4, 5);           // interface type: PCI
  Put32(b, 8, busNumber);
  Put16(b, 12, 1);          // version
  Put16(b, 14, 1);          // revision
  Put32(b, 16, 1);          // partial descriptors
  b[20] = 3;                // memory
  b[21] = 1;                // exclusive to the device
  Put32(b, 24, start);      // 64-bit start, high half 0
  Put32(b, 32, length);
  return b;
}

void AddDevice(RegTree& t, const std::string& deviceId, const std::string& instance, uint32_t bus,
               uint32_t start, uint32_t length) {
  std::string path = kDeviceEnumKey;
  path += "\\PCI\\";
  path += deviceId;
  path += '\\';
  path += instance;
  char shortId[32];
  std::snprintf(shortId, sizeof shortId, "VEN_%04X&DEV_%04X", kCardVendor, kCardDevice);
  // One NUL ends each of the two ids, and the second NUL ends the list.
  const std::string ids = "PCI\\" + deviceId + std::string(1, '\0') + "PCI\\" + shortId + std::string(2, '\0');
  t.SetValue(path, "HardwareID", REG_MULTI_SZ, std::vector<BYTE>(ids.begin(), ids.end()));
  t.SetString(path, "Class", "Ports");
  // With this description, a search for the card finds each device built here.
  t.SetString(path, "DeviceDesc", kCardDescription);
  const std::vector<BYTE> list = MemoryResourceList(bus, start, length);
  // Written under Control\AllocConfig with the resource-list type, where the NT 5 walk looks.
  t.SetValue(path + "\\Control", "AllocConfig", kRegResourceList, list);
}

}  // namespace

std::shared_ptr<RegTree> BuildDeviceList(dpsim::CardBackend backend, const std::vector<PciCard>& cards) {
  auto t = std::make_shared<RegTree>();
  t->CreateKey(kDeviceEnumKey);
  char id[80];
  if (backend == dpsim::CardBackend::Sim) {
    // Any backend other than Sim or Pci leaves only the empty enum key, so a search finds no
    // device.
    std::snprintf(id, sizeof id, "VEN_%04X&DEV_%04X&SUBSYS_00000000&REV_00", kCardVendor, kCardDevice);
    AddDevice(*t, id, "SIM0", 0, dpsim::kSimCardAddress, dpsim::SimUart::kWindowSize);
  } else if (backend == dpsim::CardBackend::Pci) {
    for (const PciCard& c : cards) {
      std::snprintf(id, sizeof id, "VEN_%04X&DEV_%04X&SUBSYS_%04X%04X&REV_%02X", c.vendor, c.device,
                    c.subDevice, c.subVendor, c.revision);
      unsigned domain = 0, bus = 0;
      // A name such as "0000:03:00.0" yields domain 0 and bus 3; if parsing fails, bus stays 0.
      std::sscanf(c.name.c_str(), "%x:%x", &domain, &bus);
      // The end address is inclusive, hence the +1; ReadResourceList turns the length back into
      // start+length-1.
      AddDevice(*t, id, c.name, bus, c.memStart, c.memEnd - c.memStart + 1);
    }
  }
  return t;
}

void InstallDeviceList(dpsim::CardBackend backend, const std::vector<PciCard>& cards) {
  // The lambda copies backend and cards, so the tree is built from their values at install time.
  InstallReadOnlyRegistry(HKEY_LOCAL_MACHINE, std::function<std::shared_ptr<const RegTree>()>(
                                                  [backend, cards] { return BuildDeviceList(backend, cards); }));
}

}  // namespace cardio
