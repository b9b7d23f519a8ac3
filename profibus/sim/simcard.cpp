#include "profibus/sim/simcard.h"

#include "platform/system/files.h"
#include "platform/system/registry.h"
#include "platform/system/settingnotice.h"
#include "profibus/cardregs/cardregs.h"
#include "profibus/config/dpfileio.h"
#include "runtime/stores/numconv.h"

#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace dpsim {

namespace {

// A description of a whole bus with its fault lines is a few kilobytes.
constexpr size_t kMaxBusFileSize = 1 << 20;

// KOV_SIM_BUS names a file of slave descriptions that replaces the default
// bus. One that cannot be read gives a bus without stations, never the
// default one in its place. Only a regular file of a bounded size is read:
// a FIFO would block the open for ever, a device would fill the memory.
void LoadBus(SimBus& bus) {
  const char* file = std::getenv("KOV_SIM_BUS");
  std::string error;
  if (!file || !*file) {
    bus.LoadSlaves(DefaultBusText(), error);
    return;
  }
  std::string text;
  if (kov::dpfile::ReadFileBounded(file, kMaxBusFileSize, text, error)) {
    if (text.size() > kMaxBusFileSize) error = "larger than " + std::to_string(kMaxBusFileSize >> 20) + " MB";
    else if (bus.LoadSlaves(text, error)) return;
  }
  bus.ClearSlaves();
  SettingNotUsed("KOV_SIM_BUS", file, error, "a bus without stations");
}

// A real card keeps the line the configurator last programmed, whichever
// process maps it next. Each process makes its simulated card anew, so it
// starts at the speed the configurator last saved for the card.
void ProgramSavedSpeed(RegisterWindow& w) {
  int32_t speed = 0;
  try {
    TRegistry reg(KEY_READ);
    if (!reg.OpenKeyReadOnly(kCardSettingsKey)) return;
    speed = kov::TolerantStrToInt(reg.ReadString("Speed"));
  } catch (const ERegistryException&) {
    return;
  }
  const CardDivisor d = CardDivisorFor(speed);
  if (d.whole == 0 && d.sixteenths == 0) return;
  w.Write8(kCardLineControl, kCardLine8E1 | 0x80);
  w.Write8(kCardData, d.whole);
  w.Write8(kCardDivisorHigh, 0);
  w.Write8(kCardFifoControl, d.sixteenths);
  w.Write8(kCardLineControl, kCardLine8E1);
}

}  // namespace

SimCard& DefaultSimCard() {
  static SimCard* card = [] {
    auto* c = new SimCard;  // lives as long as the process, like a mapping
    c->Clock().SetRealTime(true);
    c->Bus().SetLogLimit(1000);
    LoadBus(c->Bus());
    ProgramSavedSpeed(c->Window());
    std::string why;
    if (const char* log = std::getenv("KOV_SIM_LOG"); log && *log) {
      const auto stopped = [name = std::string(log)](const std::string& failure) {
        SettingStopped("KOV_SIM_LOG", name, "a frame could not be written: " + failure,
                       "the frames after it are logged nowhere");
      };
      if (!c->Bus().SetLogFile(log, &why, stopped)) SettingDropped("KOV_SIM_LOG", log, why, "the bus is logged nowhere");
    }
    return c;
  }();
  return *card;
}

namespace {
std::atomic<SimCard*> g_installed{nullptr};
}  // namespace

void InstallSimCard(SimCard* card) { g_installed.store(card); }

SimCard& CurrentSimCard() {
  SimCard* c = g_installed.load();
  return c ? *c : DefaultSimCard();
}

bool InstallDefaultGsd(const std::string& folder, std::string& error) {
  const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + kDefaultGsdFileName;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return true;
  if (!SaveHostFileAtomic(path, DefaultGsdText())) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

CardSetting ParseCardSetting(const char* text) {
  if (!text || !*text || !strcasecmp(text, "auto")) return CardSetting::Auto;
  if (!strcasecmp(text, "sim")) return CardSetting::Sim;
  if (!strcasecmp(text, "pci")) return CardSetting::Pci;
  return CardSetting::Invalid;
}

CardSetting CardSettingFromEnvironment() { return ParseCardSetting(std::getenv("KOV_CARD")); }

CardBackend ChooseCardBackend(CardSetting setting, bool pciCardFound) {
  switch (setting) {
    case CardSetting::Auto: return pciCardFound ? CardBackend::Pci : CardBackend::Sim;
    case CardSetting::Sim: return CardBackend::Sim;
    case CardSetting::Pci: return pciCardFound ? CardBackend::Pci : CardBackend::None;
    case CardSetting::Invalid: break;
  }
  return CardBackend::None;
}

}  // namespace dpsim
