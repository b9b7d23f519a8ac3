/*
 * Keeps undo entries as owned TChange objects in a vector, oldest first, with current_ indexing
 * the last change done, or -1. AddChange trims and appends, PopUndo and PopRedo move current_ back
 * or on and hand out an entry the list still owns, and the Peek methods read a type without
 * moving.
 */
#include "objects/uniedit/undolist.h"

#include <algorithm>

#include "objects/uniedit/uniedit.h"

const TChange* TUndoList::Items(int i) const {
  return i >= 0 && i < Count() ? items_[static_cast<size_t>(i)].get() : nullptr;
}

void TUndoList::AddChange(uint8_t type, const std::u16string& oldText, TPoint oldCaret, TPoint oldSelStart,
                          TPoint oldSelEnd, const std::u16string& newText, TPoint newCaret, TPoint newSelStart,
                          TPoint newSelEnd) {
  // A MaxUndo of zero or less records nothing.
  if (MaxUndo <= 0) return;
  if (Count() >= MaxUndo) {
    items_.erase(items_.begin());
    // Never below -1: with everything undone the new change must become
    // entry 0, or a redo would replay a change that is already applied.
    current_ = std::max(current_ - 1, -1);
  }
  while (Count() - 1 > current_) items_.pop_back();
  // With the redo tail gone, the new entry is appended at current_ + 1.
  auto c = std::make_unique<TChange>();
  c->ChangeType = type;
  c->OldText = oldText;
  c->OldCaret = oldCaret;
  c->OldSelStart = oldSelStart;
  c->OldSelEnd = oldSelEnd;
  c->NewText = newText;
  c->NewCaret = newCaret;
  c->NewSelStart = newSelStart;
  c->NewSelEnd = newSelEnd;
  items_.push_back(std::move(c));
  ++current_;
}

void TUndoList::AddChangeFromState(uint8_t type, const std::u16string& oldText, TPoint oldCaret,
                                   TPoint oldSelStart, TPoint oldSelEnd) {
  AddChange(type, oldText, oldCaret, oldSelStart, oldSelEnd, editor_->GetSelText(), editor_->GetCaretXY(),
            editor_->BlockBegin(), editor_->BlockEnd());
}

const TChange* TUndoList::PopUndo() {
  if (current_ < 0) return nullptr;
  // Post-decrement: the entry returned is the one at Current before the call, which a later
  // PopRedo hands back.
  return items_[static_cast<size_t>(current_--)].get();
}

const TChange* TUndoList::PopRedo() {
  if (current_ >= Count() - 1) return nullptr;
  return items_[static_cast<size_t>(++current_)].get();
}

uint8_t TUndoList::PeekUndoType() const {
  // Items gives nullptr for -1 and past the end, so no entry reads as type 0.
  const TChange* c = Items(current_);
  return c ? c->ChangeType : 0;
}

uint8_t TUndoList::PeekRedoType() const {
  const TChange* c = Items(current_ + 1);
  return c ? c->ChangeType : 0;
}

void TUndoList::Delete(int i) {
  if (i < 0 || i >= Count()) return;
  items_.erase(items_.begin() + i);
  // Deleting the entry Current points at, when it is the last, pulls Current back to the new last
  // index.
  current_ = std::min(current_, Count() - 1);
}

void TUndoList::ClearUndo() {
  // Each step clamps current_, so it ends at -1 on an empty list.
  for (int i = Count() - 1; i >= 0; --i) Delete(i);
}
