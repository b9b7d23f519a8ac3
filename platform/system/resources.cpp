/*
 * Keeps a process-wide list of installed resource tables, guarded by one mutex. A lookup walks the
 * list newest first, and each table row by row up to its type-0 end row, matching the type exactly
 * and the name without regard to case.
 */
#include "platform/system/resources.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/system/encoding.h"

namespace {

std::mutex mu;
std::vector<const KovResource*>& Tables() {
  static std::vector<const KovResource*> t;
  return t;
}

}  // namespace

void InstallResources(const KovResource* table) {
  if (!table) return;
  std::lock_guard g(mu);
  auto& t = Tables();
  // The linear search keeps a table from being listed twice, so a table's first installation fixes
  // its precedence.
  if (std::find(t.begin(), t.end(), table) == t.end()) t.push_back(table);
}

void UninstallAllResources() {
  std::lock_guard g(mu);
  Tables().clear();
}

ResourceData FindResourceData(WORD type, std::string_view name) {
  std::lock_guard g(mu);
  auto& t = Tables();
  for (auto it = t.rbegin(); it != t.rend(); ++it)
    for (const KovResource* r = *it; r->type != 0; ++r)
      if (r->type == type && AnsiSameText(r->name, name)) return {r->data, r->size};
  return {};
}
