/*
 * Keeps the project's operand table, each line splitting into a name, a mnemonic and a comment
 * keyed by the upper-case name. LoadFromFolder reads the folder's file and hands its bytes to
 * Parse. Find looks names up, and TripleStr gives the one shared table.
 */
#include "objects/ladder/mnemonics.h"

#include "platform/system/encoding.h"
#include "platform/system/files.h"

namespace {
constexpr size_t kMaxLine = 255;
}

void LadderMnemonics::Parse(std::string_view text) {
  items_.clear();
  while (!text.empty()) {
    size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    // The separator found is one character, so a CR LF pair leaves an empty line before the next
    // one, which the empty-line check skips.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.size() > kMaxLine) line = line.substr(0, kMaxLine);
    if (line.empty()) continue;
    TTripleStr item;
    const size_t tab1 = line.find('\t');
    if (tab1 == std::string_view::npos) {
      // With no tab, the line holds only a mnemonic and is stored under the empty name, a key Find
      // never looks up.
      item.Mnemonic = line;
    } else {
      item.Name = line.substr(0, tab1);
      std::string_view rest = line.substr(tab1 + 1);
      const size_t tab2 = rest.find('\t');
      item.Mnemonic = rest.substr(0, tab2);
      if (tab2 != std::string_view::npos) {
        item.Comment = rest.substr(tab2 + 1);
      }
    }
    // The key is upper-cased here and in Find, so "pump" and "PUMP" meet on one item.
    std::string key = AnsiUpperCase(item.Name);
    items_[std::move(key)] = std::move(item);
  }
}

void LadderMnemonics::LoadFromFolder(std::string_view folder) {
  std::string path, data;
  // Any failure (no folder, no path, no file) leaves the data empty, so Parse empties the table
  // instead of keeping the old one.
  if (folder.empty() || !JoinPlainName(ExcludeTrailingPathDelimiter(folder), "MNEMOS", path) ||
      !LoadFileBytes(path, data))
    data.clear();
  Parse(data);
}

const TTripleStr* LadderMnemonics::Find(std::string_view name) const {
  if (name.empty()) return nullptr;
  auto it = items_.find(AnsiUpperCase(name));
  return it == items_.end() ? nullptr : &it->second;
}

LadderMnemonics& TripleStr() {
  // A function-local static, made on the first call and shared by every caller afterwards.
  static LadderMnemonics table;
  return table;
}
