// The program's embedded resources (screens, bitmaps, icons, menus), found by
// type and name without regard to letter case. The build embeds files with
// kov_embed_resources (cmake/KovResources.cmake), which defines one table per
// call; the program installs its tables explicitly at start:
//
//   KOV_DECLARE_RESOURCES(dpconf);
//   ...
//   InstallResources(kov_resources_dpconf);
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/system/wintypes.h"

inline constexpr WORD RT_CURSOR = 1;  // a whole .cur file
inline constexpr WORD RT_BITMAP = 2;  // a .bmp without its 14-byte file header
inline constexpr WORD RT_ICON = 3;    // a whole .ico file
inline constexpr WORD RT_MENU = 4;    // a menu template
inline constexpr WORD RT_RCDATA = 10; // raw bytes

// One row of a generated table; a row with type 0 ends the table. The layout
// is fixed: the generator writes it in assembly. A NUL byte follows each
// resource's data (not counted in size), so a text reads as a C string.
struct KovResource {
  uint32_t type;
  const char* name;
  const unsigned char* data;
  uint32_t size;
};
static_assert(sizeof(KovResource) == 16, "the generated tables use four 32-bit fields");

#define KOV_DECLARE_RESOURCES(table) extern "C" const KovResource kov_resources_##table[]

// Adds a table to the ones searched; installing the same table twice does nothing.
// Later tables are searched first, so a program can override a library's resource.
void InstallResources(const KovResource* table);
// Removes every installed table (for tests).
void UninstallAllResources();

struct ResourceData {
  const BYTE* data = nullptr;
  size_t size = 0;
  explicit operator bool() const { return data != nullptr; }
  std::string_view view() const { return {reinterpret_cast<const char*>(data), size}; }
};

// The resource of that type and name, or an empty result.
ResourceData FindResourceData(WORD type, std::string_view name);
inline bool HasResource(WORD type, std::string_view name) { return bool(FindResourceData(type, name)); }
