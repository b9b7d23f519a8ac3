// The positions of a table's entries by upper-case name, each name's in the
// order the entries were added. A lookup visits only the entries of its name,
// oldest or newest first as the table's linear scan did, so the compiler's
// lookups keep their order while their cost no longer grows with the table.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class NameIndex {
 public:
  using Positions = std::vector<uint32_t>;

  void Add(std::string_view name, size_t position) {
    auto it = map_.find(name);
    if (it == map_.end()) it = map_.emplace(std::string(name), Positions{}).first;
    it->second.push_back(static_cast<uint32_t>(position));
  }
  // Positions of the entries named so, oldest first.
  const Positions& Of(std::string_view name) const {
    auto it = map_.find(name);
    return it == map_.end() ? None() : it->second;
  }
  void Clear() { map_.clear(); }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  static const Positions& None() {
    static const Positions none;
    return none;
  }
  std::unordered_map<std::string, Positions, Hash, std::equal_to<>> map_;
};
