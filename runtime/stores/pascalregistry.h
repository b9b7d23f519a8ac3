// Start-up reading of the product's registry section.
#pragma once
#include <string>

// The key under the current user whose unnamed value names the product folder.
inline constexpr const char kPascalRegistryKey[] = "\\SOFTWARE\\KOVANT\\RODAZIDEDODA";

// Sets runtime::ProgramFolder, opens kPascalRegistryKey (creating it when
// missing), reads its string values and sets runtime::PascalProductFolder
// from the unnamed one (empty when absent or not a text).
void ReadPascalRegistry();

namespace runtime {
// The program's folder with its trailing separator, and the product folder
// read from the registry at start-up (empty when absent). Both are set by
// ReadPascalRegistry.
extern std::string ProgramFolder;
extern std::string PascalProductFolder;
}  // namespace runtime
