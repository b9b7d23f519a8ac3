// The editor's undo list: the changes, oldest first, and the index of the
// last one done; entries after it are the changes that can be redone.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/wintypes.h"

class TUniEdit;

// The editor before a change.
struct TEditState {
  std::u16string Text;  // the selected text, when asked for
  TPoint Caret, BlockBegin, BlockEnd;
};

// One undo entry; points a caller does not give stay (0, 0).
struct TChange {
  uint8_t ChangeType = 0;
  std::u16string OldText;
  TPoint OldCaret, OldSelStart, OldSelEnd;
  std::u16string NewText;
  TPoint NewCaret, NewSelStart, NewSelEnd;
};

class TUndoList {
 public:
  explicit TUndoList(TUniEdit* editor) : editor_(editor) {}

  int Count() const { return static_cast<int>(items_.size()); }
  // nullptr out of range.
  const TChange* Items(int i) const;
  int Current() const { return current_; }
  int32_t MaxUndo = 20;

  // Drops the oldest entry when the list is full and the redo tail, then
  // appends the change as the last one done. With every entry undone, the
  // new change is then the only one.
  void AddChange(uint8_t type, const std::u16string& oldText, TPoint oldCaret = {}, TPoint oldSelStart = {},
                 TPoint oldSelEnd = {}, const std::u16string& newText = {}, TPoint newCaret = {},
                 TPoint newSelStart = {}, TPoint newSelEnd = {});
  // The new side is the editor now: its selected text, caret and block.
  void AddChangeFromState(uint8_t type, const std::u16string& oldText, TPoint oldCaret, TPoint oldSelStart,
                          TPoint oldSelEnd);
  void AddChangeFromState(uint8_t type, const TEditState& old) {
    AddChangeFromState(type, old.Text, old.Caret, old.BlockBegin, old.BlockEnd);
  }

  // The change to undo (Current moves back) or redo (Current moves on);
  // nullptr when none. The list keeps the entry.
  const TChange* PopUndo();
  const TChange* PopRedo();
  bool CanUndo() const { return current_ >= 0; }
  bool CanRedo() const { return current_ < Count() - 1; }
  uint8_t PeekUndoType() const;
  uint8_t PeekRedoType() const;

  // Out-of-range indexes do nothing; Current stays within the list.
  void Delete(int i);
  void ClearUndo();

 private:
  TUniEdit* editor_;
  std::vector<std::unique_ptr<TChange>> items_;
  int current_ = -1;
};
