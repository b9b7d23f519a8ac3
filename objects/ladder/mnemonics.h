// The project's mnemonics table: one line per operand in the file "MNEMOS"
// of the project folder, "name<TAB>mnemonic<TAB>comment" in Windows-1252.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>

struct TTripleStr {
  std::string Name, Mnemonic, Comment;
};

class LadderMnemonics {
 public:
  // Replaces the table by the lines of text; a later line replaces an
  // earlier one of the same name.
  void Parse(std::string_view text);
  // Reads folder's "MNEMOS"; an empty table when there is none.
  void LoadFromFolder(std::string_view folder);
  // The item of a name, letter case ignored; null when there is none. An
  // empty name finds nothing, whatever a line without a tab stored.
  const TTripleStr* Find(std::string_view name) const;
  size_t Count() const { return items_.size(); }

 private:
  std::unordered_map<std::string, TTripleStr> items_;  // by upper-case name
};

// The one table of the program, read from the project folder at start.
LadderMnemonics& TripleStr();
