// The real card on the PCI bus, found through the kernel's device folders
// (KOV_SYSFS_PCI, default /sys/bus/pci/devices) and reached by mapping its
// first memory range from the device's resourceN file. Mapping needs the
// file's rights (root, or a udev rule) and the serial driver unbound from
// the card; when anything is missing the card simply counts as absent.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "profibus/cardregs/regwindow.h"

namespace cardio {

// The two-port UART card the configurator drives.
constexpr uint16_t kCardVendor = 0x13A8;
constexpr uint16_t kCardDevice = 0x0352;
constexpr const char* kCardDescription = "Exar's 2-Port UART PCI-Express Card";

// A recognised card with a usable memory range (below 4 GiB).
struct PciCard {
  std::string name;      // folder name, e.g. "0000:03:00.0"
  std::string folder;    // full path of the device folder
  uint16_t vendor = 0, device = 0;
  uint16_t subVendor = 0, subDevice = 0;
  uint8_t revision = 0;
  int bar = -1;          // index of the resourceN file
  uint32_t memStart = 0; // first and last byte of the memory range
  uint32_t memEnd = 0;
};

// The folder the search reads: KOV_SYSFS_PCI, else the kernel's.
std::string PciDevicesFolder();
// Every recognised card under a folder, in name order. Devices of other
// makers, without a memory range or with their first one above 4 GiB are
// left out.
std::vector<PciCard> FindPciCards(const std::string& folder);
std::vector<PciCard> FindPciCards();

// A register window over a mapped memory range; accesses are bounds-checked
// against the mapped length (outside: reads give 0xFF, writes are dropped).
class MappedWindow final : public RegisterWindow {
 public:
  MappedWindow(void* mapping, size_t mapLength, uint32_t offset, uint32_t size);
  ~MappedWindow() override;
  MappedWindow(const MappedWindow&) = delete;
  MappedWindow& operator=(const MappedWindow&) = delete;
  uint8_t Read8(uint32_t offset) override;
  void Write8(uint32_t offset, uint8_t value) override;
  uint32_t Size() const override { return size_; }

 private:
  void* mapping_;
  size_t mapLength_;
  volatile uint8_t* base_;
  uint32_t size_;
};

// Maps `length` bytes at physical address `address` when they lie inside the
// card's memory range; nullptr when they do not or the mapping fails.
std::unique_ptr<RegisterWindow> MapPciCard(const PciCard& card, uint32_t address, uint32_t length);

}  // namespace cardio
