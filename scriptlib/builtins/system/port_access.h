// READPORT, WRITEPORT, READMEM and WRITEMEM. Every access is a request
// record sent to a port driver, as the card maker's kernel driver receives
// it; NTBUSTYPE and NTVENDORID travel in every record. The driver is the
// simulated port and memory space unless the setting KOV_PORTS=machine asks
// for the machine's own (/dev/port, /dev/mem; root only).
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "scriptlib/core/builtin_call.h"

// Device-control codes: device type 0x22, buffered, any access, functions 0xAA2 to 0xAA5.
inline constexpr uint32_t kIoctlReadPort = 0x222A88;
inline constexpr uint32_t kIoctlWritePort = 0x222A8C;
inline constexpr uint32_t kIoctlReadMemory = 0x222A90;
inline constexpr uint32_t kIoctlWriteMemory = 0x222A94;

#pragma pack(push, 1)
struct PortRequest {
  uint32_t busType;
  uint32_t port;  // the low 16 bits of the address
  uint8_t data;   // the byte written, or the byte read
  uint8_t unused[3];
};
struct MemoryRequest {
  uint32_t busType;
  uint16_t vendorId;
  uint16_t unused;
  uint32_t segment;  // low 16 bits
  uint32_t offset;   // low 16 bits
  uint32_t window;   // always kMemoryWindow
  uint32_t data;     // the word written, or the word read
};
#pragma pack(pop)
static_assert(sizeof(PortRequest) == 12 && sizeof(MemoryRequest) == 24);
inline constexpr uint32_t kMemoryWindow = 1024;
// Memory is reached below 1 MiB, at segment * 16 + offset.
inline constexpr uint32_t kRealModeMemory = 0x100000;

class PortDriver {
 public:
  virtual ~PortDriver() = default;
  // One request: the buffer holds the record and receives the answer. False
  // when the driver refused or failed it.
  virtual bool Control(uint32_t code, uint8_t* buffer, uint32_t size) = 0;
};

// 64 KiB of ports and 1 MiB of memory, and the requests as they arrived
// (the most recent kKeptRequests at least).
class SimulatedPortDriver final : public PortDriver {
 public:
  SimulatedPortDriver();
  bool Control(uint32_t code, uint8_t* buffer, uint32_t size) override;

  struct Request {
    uint32_t code;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> ports;
  std::vector<uint8_t> memory;
  std::vector<Request> requests;
  static constexpr size_t kKeptRequests = 1024;
};

// The machine's ports and memory; null unless KOV_PORTS=machine and both
// devices open (which takes root).
std::unique_ptr<PortDriver> OpenMachinePortDriver();
// The driver the setting chooses.
std::unique_ptr<PortDriver> OpenPortDriver();

// The built-ins open the driver on first use; a test may install its own
// (null stands for a driver that could not be opened). Closing lets the
// next use open it again.
void SetPortDriver(std::unique_ptr<PortDriver> driver);
void ClosePortDriver();

std::span<const FigureBuiltinBody> PortBuiltinBodies();
