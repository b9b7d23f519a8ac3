// The table behind palette and bitmap handles: handles are 32-bit numbers
// checked on every use, so a stale or forged handle is refused, never followed.
#pragma once
#include <memory>

#include "platform/system/wintypes.h"

namespace kov::gdi {

enum class Kind { Palette, Bitmap, Canvas };

// Registers an object and returns its new handle (never 0, never reused soon).
DWORD AddObject(Kind kind, std::shared_ptr<void> object);
// The object behind h when h is live and of that kind, else nullptr.
std::shared_ptr<void> FindObject(DWORD h, Kind kind);
bool RemoveObject(DWORD h);

}  // namespace kov::gdi
