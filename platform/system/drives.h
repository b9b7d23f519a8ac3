// Drives as the system sees them: Linux has one root, shown as the fixed
// drive "C:" standing for "/". Every other letter has no root.
#pragma once
#include <string_view>

#include "platform/system/wintypes.h"

inline constexpr UINT DRIVE_UNKNOWN = 0;
inline constexpr UINT DRIVE_NO_ROOT_DIR = 1;
inline constexpr UINT DRIVE_REMOVABLE = 2;
inline constexpr UINT DRIVE_FIXED = 3;
inline constexpr UINT DRIVE_REMOTE = 4;
inline constexpr UINT DRIVE_CDROM = 5;
inline constexpr UINT DRIVE_RAMDISK = 6;

// The type of the drive of a root ("c:\", also "c:"), letter case ignored;
// DRIVE_NO_ROOT_DIR for anything that is not a drive root.
UINT GetDriveType(std::string_view root);

// Replaces the query behind GetDriveType (tests stand in other drives);
// nullptr restores the system's own. Returns the query it replaces.
using DriveTypeQuery = UINT (*)(std::string_view root);
DriveTypeQuery SetDriveTypeQuery(DriveTypeQuery query);
