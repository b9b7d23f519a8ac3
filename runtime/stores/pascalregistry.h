// Start-up reading of the product's registry section.
#pragma once

// The key under the current user whose unnamed value names the product folder.
inline constexpr const char kPascalRegistryKey[] = "\\SOFTWARE\\KOVANT\\RODAZIDEDODA";

// Sets runtime::ProgramFolder, opens kPascalRegistryKey (creating it when
// missing), reads its string values and sets runtime::PascalProductFolder
// from the unnamed one (empty when absent or not a text).
void ReadPascalRegistry();
