/*
 * Finds the supported PCI card through the sysfs attribute files of each device folder and maps
 * part of its memory range into a bounds-checked register window. FindPciCards keeps only devices
 * whose vendor and device numbers match and whose first memory range lies below 4 GiB. MapPciCard
 * takes one of the PciCard records it returned: the record's folder and bar pick the resourceN
 * file, and memStart and memEnd bound the addresses that may be mapped. The MappedWindow it
 * returns owns the mapping and unmaps it when destroyed.
 */
#include "profibus/bus/pcicard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/system/files.h"

namespace cardio {

namespace {

constexpr uint64_t kResourceMem = 0x200;  // the kernel's flag of a memory range
constexpr int kBars = 6;

// A device's attribute files hold a line or a few (sysfs gives them a size
// of one page); a stand-in folder may hold anything in their place.
constexpr uint64_t kMaxAttributeFileBytes = 64u << 10;

bool ReadSmallFile(const std::string& path, std::string& out) {
  return LoadHostFileBytes(path, out, kMaxAttributeFileBytes);
}

// Parses the whole file as one hexadecimal number; strtoull with base 16 also takes a leading
// "0x". Only trailing newlines, blanks and carriage returns may follow. Gives false on a failed
// read, no digits, overflow (errno set) or a value above max.
bool ReadHex(const std::string& path, uint64_t max, uint64_t& value) {
  std::string text;
  if (!ReadSmallFile(path, text)) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 16);
  if (errno || end == text.c_str() || v > max) return false;
  while (*end == '\n' || *end == ' ' || *end == '\r') ++end;
  if (*end) return false;
  value = v;
  return true;
}

// The first memory range among the base address registers: its index, or -1
// when there is none. A first memory range above 4 GiB disqualifies the card,
// since the configurator keeps the address in 32 bits.
int FirstMemoryBar(const std::string& folder, uint32_t& start, uint32_t& end) {
  std::string text;
  if (!ReadSmallFile(folder + "/resource", text)) return -1;
  size_t pos = 0;
  // Each line of the resource file is one region given as start, end and flags. Only the first six
  // lines, the base address registers, are looked at.
  for (int bar = 0; bar < kBars && pos < text.size(); ++bar) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    const std::string line = text.substr(pos, eol - pos);
    pos = eol + 1;
    unsigned long long s = 0, e = 0, flags = 0;
    // A line that does not parse ends the whole search instead of being skipped.
    if (std::sscanf(line.c_str(), "%llx %llx %llx", &s, &e, &flags) != 3) return -1;
    // Skips I/O ranges, unused slots (start and end both 0) and inverted ranges.
    if (!(flags & kResourceMem) || (s == 0 && e == 0) || e < s) continue;
    if (e > 0xFFFFFFFFull) return -1;
    start = uint32_t(s);
    end = uint32_t(e);
    return bar;
  }
  return -1;
}

}  // namespace

std::string PciDevicesFolder() {
  const char* env = std::getenv("KOV_SYSFS_PCI");
  // An empty KOV_SYSFS_PCI counts as unset.
  return env && *env ? env : "/sys/bus/pci/devices";
}

std::vector<PciCard> FindPciCards(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      // Leaves out ".", ".." and any other name starting with a dot.
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(d);
  }
  // Sorting makes the card order independent of readdir's order.
  std::sort(names.begin(), names.end());
  std::vector<PciCard> cards;
  for (const std::string& name : names) {
    PciCard c;
    c.name = name;
    c.folder = folder + "/" + name;
    uint64_t v = 0;
    if (!ReadHex(c.folder + "/vendor", 0xFFFF, v) || v != kCardVendor) continue;
    c.vendor = uint16_t(v);
    if (!ReadHex(c.folder + "/device", 0xFFFF, v) || v != kCardDevice) continue;
    c.device = uint16_t(v);
    // Subsystem numbers and revision are optional; when their file is missing they stay 0.
    if (ReadHex(c.folder + "/subsystem_vendor", 0xFFFF, v)) c.subVendor = uint16_t(v);
    if (ReadHex(c.folder + "/subsystem_device", 0xFFFF, v)) c.subDevice = uint16_t(v);
    if (ReadHex(c.folder + "/revision", 0xFF, v)) c.revision = uint8_t(v);
    c.bar = FirstMemoryBar(c.folder, c.memStart, c.memEnd);
    if (c.bar < 0) continue;
    cards.push_back(c);
  }
  return cards;
}

std::vector<PciCard> FindPciCards() { return FindPciCards(PciDevicesFolder()); }

MappedWindow::MappedWindow(void* mapping, size_t mapLength, uint32_t offset, uint32_t size)
    : mapping_(mapping), mapLength_(mapLength), base_(static_cast<volatile uint8_t*>(mapping) + offset),
      size_(size) {}

MappedWindow::~MappedWindow() { munmap(mapping_, mapLength_); }

// Reads past size_ give 0xFF without touching the mapping.
uint8_t MappedWindow::Read8(uint32_t offset) { return offset < size_ ? base_[offset] : 0xFF; }

void MappedWindow::Write8(uint32_t offset, uint8_t value) {
  if (offset < size_) base_[offset] = value;
}

std::unique_ptr<RegisterWindow> MapPciCard(const PciCard& card, uint32_t address, uint32_t length) {
  // Example: with memStart 0xF0000000 and memEnd 0xF0000FFF, address 0xF0000000 and length 0x100
  // give last 0xF00000FF, which lies inside the range, and offset 0.
  if (card.bar < 0 || length == 0 || address < card.memStart) return nullptr;
  // Computed in 64 bits so that address + length cannot wrap.
  const uint64_t last = uint64_t(address) + length - 1;
  if (last > card.memEnd) return nullptr;
  const std::string path = card.folder + "/resource" + std::to_string(card.bar);
  const int fd = OpenHostFile(path, O_RDWR | O_SYNC);
  if (fd < 0) return nullptr;
  const uint64_t offset = address - card.memStart;
  struct stat st;
  // A file shorter than the range would fault on access instead of failing here.
  if (fstat(fd, &st) != 0 || uint64_t(st.st_size) < offset + length) {
    close(fd);
    return nullptr;
  }
  // mmap needs a page-aligned file offset. Example with 4096-byte pages: offset 0x1234 maps from
  // 0x1000, the window starts 0x234 into the mapping, and mapLength rounds 0x234 + length up to
  // whole pages.
  const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
  const uint64_t pageOffset = offset - offset % page;
  const uint64_t within = offset - pageOffset;
  const uint64_t mapLength = (within + length + page - 1) / page * page;
  void* p = mmap(nullptr, size_t(mapLength), PROT_READ | PROT_WRITE, MAP_SHARED, fd, off_t(pageOffset));
  close(fd);  // the mapping keeps the device open
  if (p == MAP_FAILED) return nullptr;
  return std::make_unique<MappedWindow>(p, size_t(mapLength), uint32_t(within), length);
}

}  // namespace cardio
