/*
 * Keeps the card settings in one process-wide map guarded by a mutex; an empty optional stands for
 * a missing key. Open creates the map only when asked, WriteString always creates it, and
 * DeleteKey drops it together with all its values.
 */
#include "profibus/card_settings_key.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

namespace kov {

namespace {
// Kept in memory until the registry store is wired in. Value names compare
// without regard to case, as the registry's do.
struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    // Only ASCII letters are folded, so accented Windows-1252 letters still compare by their
    // bytes.
    const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return up(x) < up(y); });
  }
};
std::mutex g_mutex;
std::optional<std::map<std::string, std::string, NoCaseLess>> g_key;
}  // namespace

bool CardSettingsKey::Open(bool create) {
  std::lock_guard lock(g_mutex);
  if (!g_key && create) g_key.emplace();
  return g_key.has_value();
}

std::string CardSettingsKey::ReadString(const std::string& name) {
  std::lock_guard lock(g_mutex);
  // Without a key the read gives "", the same as a missing value.
  if (!g_key) return {};
  auto it = g_key->find(name);
  return it == g_key->end() ? std::string() : it->second;
}

void CardSettingsKey::WriteString(const std::string& name, const std::string& value) {
  std::lock_guard lock(g_mutex);
  if (!g_key) g_key.emplace();
  (*g_key)[name] = value;
}

void CardSettingsKey::DeleteKey() {
  std::lock_guard lock(g_mutex);
  g_key.reset();
}

}  // namespace kov
