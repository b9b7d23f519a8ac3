// The port-I/O driver of the card: the three calls the card unit relies on,
// answered by our own backends. Opening the driver picks the backend from
// KOV_CARD (auto: the real card when one is found and can be mapped, else the
// simulated card) and publishes the machine's device list in which the card
// search looks. Only a recognised card's memory range, or the simulated
// card's address, can be mapped.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/processhold.h"
#include "platform/system/wintypes.h"
#include "profibus/bus/pcicard.h"
#include "profibus/cardregs/regwindow.h"
#include "profibus/sim/simcard.h"

// Non-zero when a backend is available.
BOOL OpenTVicPort();
void CloseTVicPort();
// A window over the card's registers, valid for the rest of the process;
// nullptr when the driver is closed or the range is no card's.
RegisterWindow* MapPhysToLinear(uint32_t address, uint32_t length);

class TVicPort {
 public:
  TVicPort() = default;
  ~TVicPort() { CloseTVicPort(); }
  TVicPort(const TVicPort&) = delete;
  TVicPort& operator=(const TVicPort&) = delete;

  void Open() { Opened = OpenTVicPort() != 0; }
  void Close() {
    if (!Opened) return;
    CloseTVicPort();
    Opened = false;
  }
  RegisterWindow* MapPhysToLinear(uint32_t address, uint32_t length) { return ::MapPhysToLinear(address, length); }

  bool Opened = false;
};

namespace cardio {

// The backend the driver chose at its last opening, and the cards it found.
dpsim::CardBackend DriverBackend();
const std::vector<PciCard>& DriverCards();

// Holds the card at `address` for this process: a real card by its device's
// file, the simulated one by a name among the shared areas (each set of
// programs that shares them has its own simulated card). nullptr when the
// address is no card's (`refusal` empty) or another process holds the card
// (`refusal` "in use by <program> (pid <n>)").
std::unique_ptr<ProcessHold> HoldCardAt(uint32_t address, std::string& refusal);

}  // namespace cardio
