// The device search: finds a Plug and Play device by its description in the
// machine's device list kept in the registry, and collects the memory ranges
// it was given. On this platform the device list is synthesised read-only
// from the kernel's PCI folders and the simulated card, in the layout the
// search reads, so the search runs unchanged.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/registry.h"
#include "profibus/bus/pcicard.h"
#include "profibus/sim/simcard.h"

class TVicRes {
 public:
  static constexpr int kMaxRanges = 16;
  static constexpr int kMaxDevices = 1023;

  // Tells the system family apart; this platform reports NT 5 or later.
  TVicRes();
  // A given family (tests of the walk of the other family).
  TVicRes(bool win9x, bool nt5);

  bool FindDevice(const std::string& description);
  // Start of the n-th memory range (1..MemCount), all bits set otherwise.
  uint32_t GetMemBase(int n) const;

  uint8_t IsWin9x = 0;
  uint8_t IsNT5 = 0;
  uint16_t DeviceCount = 0;
  uint16_t MemCount = 0;
  uint32_t MemStart[kMaxRanges + 1] = {};  // numbered from 1
  uint32_t MemEnd[kMaxRanges + 1] = {};

 private:
  void Walk9x(const std::string& wanted);
  void WalkNT(const std::string& wanted);
  void AddRange(uint32_t first, uint32_t last);
  void CountDevice();
  void ReadResourceList(const std::vector<BYTE>& data);
  void ReadAllocation(const std::vector<BYTE>& data);
};

namespace cardio {

// A key opened for reading with its numbers of sub-keys and values; no key
// (0, counts 0) when it cannot be opened.
struct QueryKey {
  HKEY key = 0;
  DWORD subKeys = 0;
  DWORD values = 0;
};
QueryKey RegOpenQueryKey(HKEY root, const std::string& path);
// The data of the first of the key's first `valueCount` values whose name is
// `name` exactly (case counts); values over 512 bytes are passed over.
bool RegFindValue(HKEY key, DWORD valueCount, const std::string& name, std::vector<BYTE>& data);

// Where the device list lives under HKEY_LOCAL_MACHINE.
constexpr const char* kDeviceEnumKey = "SYSTEM\\CurrentControlSet\\Enum";

// The device list of the cards the driver may map: the real ones, or the
// simulated card at its fixed address.
std::shared_ptr<RegTree> BuildDeviceList(dpsim::CardBackend backend, const std::vector<PciCard>& cards);
// Installs it as HKEY_LOCAL_MACHINE, built at its first opening.
void InstallDeviceList(dpsim::CardBackend backend, const std::vector<PciCard>& cards);

}  // namespace cardio
