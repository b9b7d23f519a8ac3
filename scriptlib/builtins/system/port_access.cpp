#include "scriptlib/builtins/system/port_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/system/settingnotice.h"
#include "scriptlib/core/library_vars.h"

namespace {


// Whether the setting asks for the machine's own ports; a value it does not
// know is said, and the simulated ones serve.
bool MachineAsked() {
  const char* setting = std::getenv("KOV_PORTS");
  if (!setting || !*setting || std::string_view(setting) == "sim") return false;
  if (std::string_view(setting) == "machine") return true;
  SettingDropped("KOV_PORTS", setting, "the values are sim and machine",
                 "the simulated ports and memory are used instead");
  return false;
}

// Where a memory request points, or false when its word lies above 1 MiB.
bool LinearAddress(const MemoryRequest& r, uint32_t& at) {
  at = (r.segment & 0xFFFF) * 16 + (r.offset & 0xFFFF);
  return at + 2 <= kRealModeMemory;
}

// Reads and writes the request's data at an address of the driver's space;
// each backend supplies the two byte accesses.
template <class Read, class Write>
bool Serve(uint32_t code, uint8_t* buffer, uint32_t size, Read read, Write write) {
  const bool portCode = code == kIoctlReadPort || code == kIoctlWritePort;
  const bool memoryCode = code == kIoctlReadMemory || code == kIoctlWriteMemory;
  if ((portCode && size < sizeof(PortRequest)) || (memoryCode && size < sizeof(MemoryRequest)) ||
      !(portCode || memoryCode))
    return false;
  if (portCode) {
    PortRequest r;
    std::memcpy(&r, buffer, sizeof r);
    if (r.port > 0xFFFF) return false;
    bool ok = code == kIoctlReadPort ? read(false, r.port, &r.data, 1) : write(false, r.port, &r.data, 1);
    std::memcpy(buffer, &r, sizeof r);
    return ok;
  }
  MemoryRequest r;
  std::memcpy(&r, buffer, sizeof r);
  uint32_t at;
  if (!LinearAddress(r, at)) return false;
  uint16_t word = static_cast<uint16_t>(r.data);
  bool ok = code == kIoctlReadMemory ? read(true, at, &word, 2) : write(true, at, &word, 2);
  r.data = word;
  std::memcpy(buffer, &r, sizeof r);
  return ok;
}

class MachinePortDriver final : public PortDriver {
 public:
  MachinePortDriver(int port, int mem) : port_(port), mem_(mem) {}
  ~MachinePortDriver() override {
    if (port_ >= 0) ::close(port_);
    if (mem_ >= 0) ::close(mem_);
  }
  bool Control(uint32_t code, uint8_t* buffer, uint32_t size) override {
    auto fd = [&](bool memory) { return memory ? mem_ : port_; };
    return Serve(
        code, buffer, size,
        [&](bool memory, uint32_t at, void* p, size_t n) {
          return fd(memory) >= 0 && ::pread(fd(memory), p, n, at) == static_cast<ssize_t>(n);
        },
        [&](bool memory, uint32_t at, const void* p, size_t n) {
          return fd(memory) >= 0 && ::pwrite(fd(memory), p, n, at) == static_cast<ssize_t>(n);
        });
  }

 private:
  int port_;
  int mem_;
};

struct DriverState {
  bool opened = false;
  std::unique_ptr<PortDriver> driver;
};

DriverState& State() {
  static DriverState state;
  return state;
}

PortDriver* Driver() {
  DriverState& s = State();
  if (!s.opened) {
    s.driver = OpenPortDriver();
    s.opened = true;
  }
  return s.driver.get();
}

// Sends a record; a missing or failing driver leaves the data field 0, not
// whatever an earlier answer left there.
template <class Record>
bool Send(uint32_t code, Record& r) {
  PortDriver* d = Driver();
  if (d && d->Control(code, reinterpret_cast<uint8_t*>(&r), sizeof r)) return true;
  r.data = 0;
  return false;
}

PortRequest PortRecord(int32_t address, uint8_t data) {
  return {static_cast<uint32_t>(LibraryVars.NTBUSTYPE), static_cast<uint32_t>(address) & 0xFFFF, data, {}};
}

MemoryRequest MemoryRecord(int32_t segment, int32_t offset, uint16_t data) {
  return {static_cast<uint32_t>(LibraryVars.NTBUSTYPE),
          static_cast<uint16_t>(LibraryVars.NTVENDORID),
          0,
          static_cast<uint32_t>(segment) & 0xFFFF,
          static_cast<uint32_t>(offset) & 0xFFFF,
          kMemoryWindow,
          data};
}

void ReadPort(BuiltinCall& call) {
  PortRequest r = PortRecord(call.Int(0), 0);
  Send(kIoctlReadPort, r);
  call.ReturnInt(r.data);
}

void WritePort(BuiltinCall& call) {
  PortRequest r = PortRecord(call.Int(0), static_cast<uint8_t>(call.Int(1)));
  Send(kIoctlWritePort, r);
}

void ReadMem(BuiltinCall& call) {
  MemoryRequest r = MemoryRecord(call.Int(0), call.Int(1), 0);
  Send(kIoctlReadMemory, r);
  call.ReturnInt(static_cast<int32_t>(r.data & 0xFFFF));
}

void WriteMem(BuiltinCall& call) {
  MemoryRequest r = MemoryRecord(call.Int(0), call.Int(1), static_cast<uint16_t>(call.Int(2)));
  Send(kIoctlWriteMemory, r);
}

const FigureBuiltinBody kBodies[] = {
    {"READPORT", ReadPort}, {"WRITEPORT", WritePort}, {"READMEM", ReadMem}, {"WRITEMEM", WriteMem}};

}  // namespace

SimulatedPortDriver::SimulatedPortDriver() : ports(0x10000), memory(kRealModeMemory) {}

bool SimulatedPortDriver::Control(uint32_t code, uint8_t* buffer, uint32_t size) {
  // A script that polls a port for hours keeps only the recent log.
  if (requests.size() >= kKeptRequests) requests.erase(requests.begin(), requests.begin() + kKeptRequests / 2);
  requests.push_back({code, std::vector<uint8_t>(buffer, buffer + size)});
  auto space = [&](bool mem) -> std::vector<uint8_t>& { return mem ? memory : ports; };
  return Serve(
      code, buffer, size,
      [&](bool mem, uint32_t at, void* p, size_t n) {
        std::memcpy(p, space(mem).data() + at, n);
        return true;
      },
      [&](bool mem, uint32_t at, const void* p, size_t n) {
        std::memcpy(space(mem).data() + at, p, n);
        return true;
      });
}

std::unique_ptr<PortDriver> OpenMachinePortDriver() {
  // Raw ports and physical memory only when asked for, and only as root.
  if (!MachineAsked()) return nullptr;
  constexpr const char* kNoPorts = "every port and memory read gives 0";
  if (::geteuid() != 0) {
    SettingDropped("KOV_PORTS", "machine", "it takes root", kNoPorts);
    return nullptr;
  }
  int port = ::open("/dev/port", O_RDWR | O_CLOEXEC);
  const int portErrno = errno;
  int mem = ::open("/dev/mem", O_RDWR | O_SYNC | O_CLOEXEC);
  if (port < 0 || mem < 0) {
    const std::string why = port < 0 ? std::string("/dev/port: ") + std::strerror(portErrno)
                                     : std::string("/dev/mem: ") + std::strerror(errno);
    if (port >= 0) ::close(port);
    if (mem >= 0) ::close(mem);
    SettingDropped("KOV_PORTS", "machine", why, kNoPorts);
    return nullptr;
  }
  return std::make_unique<MachinePortDriver>(port, mem);
}

std::unique_ptr<PortDriver> OpenPortDriver() {
  if (MachineAsked()) return OpenMachinePortDriver();
  return std::make_unique<SimulatedPortDriver>();
}

void SetPortDriver(std::unique_ptr<PortDriver> driver) {
  State().driver = std::move(driver);
  State().opened = true;
}

void ClosePortDriver() {
  State().driver.reset();
  State().opened = false;
}

std::span<const FigureBuiltinBody> PortBuiltinBodies() { return kBodies; }
