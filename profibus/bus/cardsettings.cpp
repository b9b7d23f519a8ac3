// The card settings in the registry: address, speed and configuration name,
// all as strings.
#include "platform/system/messagesink.h"
#include "platform/system/registry.h"
#include "profibus/bus/card.h"
#include "profibus/config/dpconfig.h"
#include "runtime/stores/numconv.h"

namespace {
const std::string kCardKey = kCardSettingsKey;
}

void SaveCardSettings() {
  try {
    TRegistry reg;
    if (!reg.OpenKey(kCardKey, true)) throw ERegistryException("cannot open or create the key");
    reg.WriteString("Adresse", std::to_string(CardAddress));  // unsigned: top bit gives ten digits
    reg.WriteString("Speed", std::to_string(DpSpeed));
    reg.WriteString("File", ConfigName);
  } catch (const ERegistryException& e) {
    kov::ShowMessage(kov::MessageIcon::Error, "Registre", "Error Registry " + kCardKey,
                     std::string(e.what()) + "; " + RegistryError());
  }
}

void LoadCardSettings() {
  TRegistry reg(KEY_READ);
  if (!reg.OpenKeyReadOnly(kCardKey)) return;
  // A missing value, or one that holds no text, reads as "": 0 for the
  // numbers and an empty name.
  const auto read = [&reg](const char* name) {
    try {
      return reg.ReadString(name);
    } catch (const ERegistryException&) {
      return std::string();
    }
  };
  CardAddress = static_cast<uint32_t>(kov::TolerantStrToInt(read("Adresse")));
  DpSpeed = kov::TolerantStrToInt(read("Speed"));
  ConfigName = read("File");
}
