// The simulated card as one piece (clock, bus, UART), the program's default
// simulated bus, and the choice between the real card and the simulation.
#pragma once
#include <cstdint>
#include <string>

#include "profibus/sim/bus.h"
#include "profibus/sim/uart.h"
#include "profibus/sim/vclock.h"

namespace dpsim {

// Physical address under which the simulated card appears in the device list
// and can be mapped.
constexpr uint32_t kSimCardAddress = 0xF0DB0000u;

class SimCard {
 public:
  explicit SimCard(uint64_t startNanos = 0) : clock_(startNanos), uart_(clock_, bus_) {}
  SimCard(const SimCard&) = delete;
  SimCard& operator=(const SimCard&) = delete;

  VirtualClock& Clock() { return clock_; }
  SimBus& Bus() { return bus_; }
  SimUart& Uart() { return uart_; }
  RegisterWindow& Window() { return uart_; }

 private:
  VirtualClock clock_;
  SimBus bus_;
  SimUart uart_;
};

// The card the program maps when it runs on the simulation: the default bus,
// time following the machine's clock. Made on first use.
SimCard& DefaultSimCard();
// The card that mapping kSimCardAddress reaches: the default one unless a
// test installed its own (nullptr goes back to the default). The caller keeps
// the card alive while it is installed.
void InstallSimCard(SimCard* card);
SimCard& CurrentSimCard();

// The default bus description and the GSD file of its stations.
const char* DefaultBusText();
const char* DefaultGsdText();
constexpr const char* kDefaultGsdFileName = "KSIM0A55.GSD";
// Writes the GSD file into a folder unless a file of that name is there.
bool InstallDefaultGsd(const std::string& folder, std::string& error);

// The card setting KOV_CARD: "auto" (or unset: a real card when one is found,
// else the simulation), "sim" or "pci".
enum class CardSetting { Auto, Sim, Pci, Invalid };
enum class CardBackend { None, Sim, Pci };
CardSetting ParseCardSetting(const char* text);
CardSetting CardSettingFromEnvironment();
// An unknown setting gives no card rather than a silent simulation, so an
// engineer who meant the real bus is never shown simulated stations.
CardBackend ChooseCardBackend(CardSetting setting, bool pciCardFound);

}  // namespace dpsim
