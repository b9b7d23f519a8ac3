#include "platform/system/registry.h"
#include "tools/fuzz/fuzzdriver.h"

// The file is read at the first open of a key of the current user.
void FuzzOne(const uint8_t* data, size_t size) {
  SetRegistryErrorHandler([](const std::string&) {});
  SetRegistryFile(FuzzInputFile(data, size, "registry"));
  HKEY key = 0;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key) == ERROR_SUCCESS) RegCloseKey(key);
  SetRegistryFile("");
}
