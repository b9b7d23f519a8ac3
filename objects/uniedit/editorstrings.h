// The editor's line store: a wide string list that trims trailing blanks
// as lines arrive (unless the editor keeps them), keeps a modified flag,
// drops the editor's measured line when that line changes, and resets the
// editor when the whole text is set.
#pragma once
#include <functional>
#include <string>

#include "platform/system/widestrings.h"

class TUniEdit;

namespace kov {
// The text without white space and control characters at its end.
std::u16string TrimTrailingBlanks(const std::u16string& s);
}  // namespace kov

class TSyntaxEditorStrings : public TWideStringList {
 public:
  explicit TSyntaxEditorStrings(TUniEdit* editor);

  TUniEdit* Editor() const { return editor_; }
  uint8_t Modified = 0;
  // Raised after the whole text was set; the editor resets itself.
  std::function<void()> OnLinesReset;
  // A save clears both modified flags.
  uint8_t ClearModifiedOnSave = 1;

  void Put(int i, const std::u16string& s) override;
  int Add(const std::u16string& s) override;
  void Insert(int i, const std::u16string& s) override;
  void Delete(int i) override;
  void Clear() override;
  void SetText(std::u16string_view text) override;
  void LoadFromStream(TStream& s) override;
  bool SaveToStream(TStream& s) override;

 private:
  // A change at line i shifts or replaces the measured line.
  void LineChanged(int i);
  TUniEdit* editor_;
};
