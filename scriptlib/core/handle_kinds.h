// Kinds of the script library's own handle tables, past the platform's, so
// that a handle of one table is never taken for another's.
#pragma once
#include "platform/system/handles.h"

inline constexpr auto kTextFileHandles = static_cast<HandleKind>(static_cast<uint32_t>(HandleKind::GlobalMemory) + 1);
inline constexpr auto kOleVariantHandles = static_cast<HandleKind>(static_cast<uint32_t>(kTextFileHandles) + 1);
inline constexpr auto kWebBrowserHandles = static_cast<HandleKind>(static_cast<uint32_t>(kOleVariantHandles) + 1);
