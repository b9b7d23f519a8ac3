/*
 * Fills the two runtime folder strings at start-up: the program folder from the platform, and the
 * product folder from the unnamed string value of the registry key. The key is opened with full
 * access so that a missing one is created.
 */
#include "runtime/stores/pascalregistry.h"

#include "platform/system/files.h"
#include "platform/system/registry.h"

namespace runtime {
std::string ProgramFolder;
std::string PascalProductFolder;
}  // namespace runtime

void ReadPascalRegistry() {
  runtime::ProgramFolder = ::ProgramFolder();
  runtime::PascalProductFolder.clear();
  TRegistry reg(KEY_ALL_ACCESS);
  reg.RootKey = HKEY_CURRENT_USER;
  if (!reg.OpenKey(kPascalRegistryKey, true)) return;
  for (const std::string& name : reg.GetValueNames()) {
    // Values of other types are left alone rather than raising at start-up.
    DWORD type = reg.GetDataType(name);
    if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
    std::string value = reg.ReadString(name);
    // Only the unnamed value is kept; every other string value is read and dropped.
    if (name.empty()) runtime::PascalProductFolder = value;
  }
  reg.CloseKey();
}
