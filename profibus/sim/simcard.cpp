#include "profibus/sim/simcard.h"

#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace dpsim {

SimCard& DefaultSimCard() {
  static SimCard* card = [] {
    auto* c = new SimCard;  // lives as long as the process, like a mapping
    c->Clock().SetRealTime(true);
    c->Bus().SetLogLimit(1000);
    std::string error;
    c->Bus().LoadSlaves(DefaultBusText(), error);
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
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    error = "cannot write " + tmp;
    return false;
  }
  const std::string text = DefaultGsdText();
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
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
