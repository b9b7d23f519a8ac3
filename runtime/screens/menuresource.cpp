/*
 * Finds a named RT_MENU resource and converts its template bytes to text, or gives nullopt.
 */
#include "platform/system/resources.h"
#include "runtime/screens/screenmenu.h"

std::optional<std::vector<std::string>> MenuResourceToText(std::string_view resourceName) {
  ResourceData r = FindResourceData(RT_MENU, resourceName);
  if (!r) return std::nullopt;
  return MenuTemplateToText(std::span<const uint8_t>(r.data, r.size));
}
