// The link area: a named shared-memory block in which programs outside the
// system publish named blocks of data. Layout: user count (2 bytes), entry
// count (2), then entries of a NUL-terminated name, a 2-byte length and data.
#pragma once
#include <cstdint>
#include <string_view>

inline constexpr char kLinkAreaName[] = "ZOZADI32";
inline constexpr uint32_t kLinkAreaSize = 50000;

// Opens or creates the area and counts this process as a user.
bool MapLinkArea();
// Counts this process out and unmaps the area.
void ReleaseLinkArea();
// The start of this process's view, nullptr when unmapped.
uint8_t* LinkAreaData();

// True and the entry's data address when an entry of that name (letters
// compared without regard to case) exists. Without a match the address is
// the first byte after the last whole entry (nullptr when there is none).
// The walk never leaves the area.
bool FindLinkEntry(std::string_view name, void*& dataAddress);
