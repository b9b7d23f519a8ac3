/*
 * Backs the port-driver calls with either the simulated card or real PCI cards, chosen when the
 * driver opens. OpenTVicPort records the backend and the usable cards in one process-wide Driver
 * under its mutex; MapPhysToLinear and HoldCardAt then accept only addresses inside a recorded
 * card's memory range, or the simulated card's fixed address. Windows handed out are never freed,
 * so callers may keep the pointers after the driver closes.
 */
#include "profibus/bus/cardport.h"

#include <memory>
#include <mutex>

#include "profibus/bus/devicesearch.h"

namespace cardio {

namespace {

// Follows whichever simulated card is current, so a mapping made once per
// process keeps reaching the card a test installs later.
class SimWindow final : public RegisterWindow {
 public:
  // Each access looks up the current simulated card at that moment; an offset past the window
  // reads 0xFF and a write there is dropped.
  uint8_t Read8(uint32_t offset) override {
    return offset < Size() ? dpsim::CurrentSimCard().Window().Read8(offset) : 0xFF;
  }
  void Write8(uint32_t offset, uint8_t value) override {
    if (offset < Size()) dpsim::CurrentSimCard().Window().Write8(offset, value);
  }
  uint32_t Size() const override { return dpsim::SimUart::kWindowSize; }
  bool SkipToNextEvent(uint64_t untilNanos) override {
    return dpsim::CurrentSimCard().Window().SkipToNextEvent(untilNanos);
  }
};

// State shared by all driver calls; open, backend and cards change only in OpenTVicPort and
// CloseTVicPort, under mu.
struct Driver {
  std::mutex mu;
  bool open = false;
  dpsim::CardBackend backend = dpsim::CardBackend::None;
  std::vector<PciCard> cards;
  // Mappings live as long as the process: callers keep the pointers.
  std::vector<std::unique_ptr<RegisterWindow>> windows;
  SimWindow sim;
};

Driver& D() {
  // Never deleted, so windows and the simulated window stay valid until the process ends.
  static Driver* d = new Driver;
  return *d;
}

}  // namespace

dpsim::CardBackend DriverBackend() { return D().backend; }
const std::vector<PciCard>& DriverCards() { return D().cards; }

std::unique_ptr<ProcessHold> HoldCardAt(uint32_t address, std::string& refusal) {
  refusal.clear();
  Driver& d = D();
  std::string file;
  {
    std::lock_guard<std::mutex> lock(d.mu);
    if (!d.open) return nullptr;
    if (d.backend == dpsim::CardBackend::Sim) {
      if (address != dpsim::kSimCardAddress) return nullptr;
    } else {
      for (const PciCard& c : d.cards)
        if (address >= c.memStart && address <= c.memEnd) file = c.folder + "/resource" + std::to_string(c.bar);
      if (file.empty()) return nullptr;
    }
  }
  // The lock is released first; with the Sim backend the file stays empty, so the simulated card
  // is held by a shared name instead.
  return file.empty() ? ProcessHold::OnSharedName("SIMCARD", refusal) : ProcessHold::OnFile(file, refusal);
}

}  // namespace cardio

using namespace cardio;

BOOL OpenTVicPort() {
  Driver& d = D();
  std::vector<PciCard> usable;
  for (const PciCard& c : FindPciCards()) {
    // A card whose registers cannot be mapped (rights, kernel lockdown) is no card.
    if (MapPciCard(c, c.memStart, 1)) usable.push_back(c);
  }
  const dpsim::CardBackend backend = dpsim::ChooseCardBackend(dpsim::CardSettingFromEnvironment(), !usable.empty());
  {
    std::lock_guard<std::mutex> lock(d.mu);
    d.backend = backend;
    // Only the PCI backend keeps a card list; with Sim or None it is empty, so address lookups
    // find no real card.
    d.cards = backend == dpsim::CardBackend::Pci ? usable : std::vector<PciCard>();
    d.open = backend != dpsim::CardBackend::None;
  }
  InstallDeviceList(backend, backend == dpsim::CardBackend::Pci ? usable : std::vector<PciCard>());
  return d.open ? 1 : 0;
}

void CloseTVicPort() {
  Driver& d = D();
  std::lock_guard<std::mutex> lock(d.mu);
  // Later mappings and holds fail until the driver opens again.
  d.open = false;  // windows already handed out stay mapped
}

RegisterWindow* MapPhysToLinear(uint32_t address, uint32_t length) {
  Driver& d = D();
  std::lock_guard<std::mutex> lock(d.mu);
  if (!d.open || length == 0) return nullptr;
  if (d.backend == dpsim::CardBackend::Sim) {
    if (address != dpsim::kSimCardAddress || length > d.sim.Size()) return nullptr;
    // The same simulated window object is returned on every call.
    return &d.sim;
  }
  for (const PciCard& c : d.cards) {
    if (address < c.memStart || address > c.memEnd) continue;
    // Every call maps afresh and keeps the new window, even for an address mapped before.
    std::unique_ptr<RegisterWindow> w = MapPciCard(c, address, length);
    if (!w) return nullptr;
    d.windows.push_back(std::move(w));
    return d.windows.back().get();
  }
  return nullptr;
}
