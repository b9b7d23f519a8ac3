// The card settings in the registry: address, speed and configuration name,
// all as strings.
#include "profibus/card_settings_key.h"
#include "profibus/dpconfig.h"
#include "profibus/numconv.h"

void SaveCardSettings() {
  kov::CardSettingsKey key;
  if (!key.Open(true)) return;
  key.WriteString("Adresse", std::to_string(CardAddress));  // unsigned: top bit gives ten digits
  key.WriteString("Speed", std::to_string(DpSpeed));
  key.WriteString("File", ConfigName);
}

void LoadCardSettings() {
  kov::CardSettingsKey key;
  if (!key.Open(false)) return;
  // A missing value reads as "", which gives 0 and an empty name.
  CardAddress = static_cast<uint32_t>(kov::TolerantStrToInt(key.ReadString("Adresse")));
  DpSpeed = kov::TolerantStrToInt(key.ReadString("Speed"));
  ConfigName = key.ReadString("File");
}
