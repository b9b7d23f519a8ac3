// Keys and editor commands: movement, deletion, typing, modes and bookmarks.
#include <algorithm>

#include "objects/uniedit/uniedit.h"

namespace {
bool IsWhite(char16_t c) { return c == u' ' || c == u'\t'; }

bool Changes(TEditorCommand c) {
  return (c >= ecDeleteLastChar && c <= ecChar) || c == ecUndo || c == ecRedo || c == ecCut || c == ecPaste ||
         c == ecBlockIndent || c == ecBlockUnindent;
}
}  // namespace

// The base handler runs first. A key that the keystroke table maps to a command is zeroed so
// nothing else handles it. IgnoreKeyPress is then set so the character message that follows the
// same key does not also type. KeyUp clears that flag.
void TUniEdit::KeyDown(WORD& key, TShiftState shift) {
  TWinControl::KeyDown(key, shift);
  const TEditorCommand command = keystrokes_->TranslateKeyCode(key, shift);
  if (command == ecNone) return;
  key = 0;
  IgnoreKeyPress = 1;
  CommandProcessor(command, 0, nullptr);
}

// Types the character only when the matching KeyDown did not already run a command for the key.
void TUniEdit::KeyPress(char16_t& key) {
  TWinControl::KeyPress(key);
  if (IgnoreKeyPress != 1) CommandProcessor(ecChar, key, nullptr);
}

// Clearing the flag on release lets the next key that has no command type its character again.
void TUniEdit::KeyUp(WORD& key, TShiftState shift) {
  TWinControl::KeyUp(key, shift);
  IgnoreKeyPress = 0;
}

// Adds a ctCaret undo entry only when the caret really moved. The entry holds the old caret and
// block and the new ones, so undo can put the position back.
void TUniEdit::RecordCaretMove(const TEditState& old) {
  if (GetCaretXY() != old.Caret)
    undo_->AddChange(ctCaret, u"", old.Caret, old.BlockBegin, old.BlockEnd, u"", GetCaretXY(), blockBegin_,
                     blockEnd_);
}

// The caret goes to the selection's start before the text is replaced, whichever end of the
// selection it stood at.
void TUniEdit::PutSelText(const std::u16string& text) {
  SetCaretXY(SelStart());
  SetSelText(text);
}

// DoProcessCommand sees every command first. Commands past ecRechercheSuive are left to it alone
// and never handled below.
void TUniEdit::CommandProcessor(TEditorCommand command, char16_t ch, void* data) {
  DoProcessCommand(command, ch, data);
  if (command == ecNone || command > ecRechercheSuive) return;
  EnsureOneLine();
  // The store may have shrunk under the caret.
  caretY_ = std::clamp(caretY_, 0, lines_->Count() - 1);
  // In read-only mode only the commands listed in Changes are dropped. Movement, copy, search and
  // bookmarks still run.
  if (HasOption(eoReadOnly) && Changes(command)) return;
  if ((command >= ecLeft && command <= ecGoto) || (command >= ecSelectLeft && command <= ecSelectGoto)) {
    MoveCaret(command, data);
    return;
  }
  // Jumping to a bookmark needs bookmark keys enabled and the bookmark visible. A hidden bookmark
  // is ignored.
  if (command >= ecGotoMarker0 && command < ecGotoMarker0 + kBookmarkCount) {
    const int i = command - ecGotoMarker0;
    if (BookmarkOptions.EnableKeys && Bookmarks[static_cast<size_t>(i)].Visible) GotoBookmark(i);
    return;
  }
  if (command >= ecToggleMarker0 && command < ecToggleMarker0 + kBookmarkCount) {
    if (!BookmarkOptions.EnableKeys) return;
    const int i = command - ecToggleMarker0;
    const TBookmark& m = Bookmarks[static_cast<size_t>(i)];
    const bool onCaretLine = m.Visible && m.Y == caretY_;
    ToggleBookmark(i);
    if (!onCaretLine) SetBookmark(i, caretX_, caretY_);
    return;
  }
  switch (command) {
    case ecSelectAll: SelectAll(); break;
    case ecDeleteLastChar: DeleteLastChar(); break;
    case ecDeleteChar: DeleteChar(); break;
    // Deletes from the caret to the next or previous word start. Nothing is recorded when that
    // position is the caret itself.
    case ecDeleteWord:
    case ecDeleteLastWord: {
      const TPoint p = command == ecDeleteWord ? NextWordPos() : PrevWordPos();
      if (p != GetCaretXY()) DeleteRange(GetCaretXY(), p, GetEditState(false));
      break;
    }
    case ecDeleteBOL: DeleteRange(TPoint{0, caretY_}, GetCaretXY(), GetEditState(false)); break;
    case ecDeleteEOL: {
      // The line end is measured in display columns. With the caret at or beyond it, for example
      // when the caret may stand past the text, nothing is deleted.
      const int32_t end = LineDisplayColumns(caretY_);
      if (caretX_ < end) DeleteRange(GetCaretXY(), TPoint{end, caretY_}, GetEditState(false));
      break;
    }
    case ecDeleteLine: DeleteLine(); break;
    case ecClearAll: ClearAll(true, true); DoChange(); break;
    case ecLineBreak: LineBreak(false); break;
    // The same break as ecLineBreak, but with the caret put back at the break's start, so a new
    // line opens below without the caret moving.
    case ecInsertLine: LineBreak(true); break;
    case ecChar: TypeChar(ch); break;
    case ecUndo: Undo(); break;
    case ecRedo: Redo(); break;
    // Without a selection, cut does nothing and no change is reported.
    case ecCut:
      if (SelAvail()) {
        CutToClipboard();
        DoChange();
      }
      break;
    case ecCopy: CopyToClipboard(); break;
    case ecPaste: PasteFromClipboard(); DoChange(); break;
    // Since ecPageTop treats TopLine() - 1 as the first visible row, TopLine() + VisibleLines - 2
    // is the last one. With TopLine() 5 and 20 visible lines, the caret is pulled up to row 23 at
    // most.
    case ecScrollUp:
      SetTopLine(TopLine() - 1);
      if (caretY_ > TopLine() + VisibleLines - 2) SetCaretY(TopLine() + VisibleLines - 2);
      break;
    // Scrolling down leaves the caret above the first visible row (TopLine() - 1), so it is pulled
    // down to that row.
    case ecScrollDown:
      SetTopLine(TopLine() + 1);
      if (caretY_ < TopLine() - 1) SetCaretY(TopLine() - 1);
      break;
    case ecScrollLeft: ScrollColumns(-1); break;
    case ecScrollRight: ScrollColumns(1); break;
    // Insert sets the eoInsertMode bit, overwrite clears it and toggle flips it. The caret shape
    // is rebuilt after the bit changes, and listeners are told.
    case ecInsertMode:
    case ecOverwriteMode:
    case ecToggleMode:
      if (command == ecInsertMode) Options |= eoInsertMode;
      else if (command == ecOverwriteMode) Options &= ~eoInsertMode;
      else Options ^= eoInsertMode;
      CreateCaretShape();
      DoModeChange();
      break;
    case ecBlockIndent: BlockIndent(); break;
    case ecBlockUnindent: BlockUnindent(); break;
    case ecRecherche: OpenFindDialog(); break;
    case ecRemplace: OpenReplaceDialog(); break;
    // With no search text yet, find-next opens the find dialog instead of searching.
    case ecRechercheSuive:
      if (findDialog_->FindText.empty()) OpenFindDialog();
      else FindNext(findDialog_.get());
      break;
    default: break;
  }
}

// One column of horizontal scroll (left shows earlier columns); the caret
// is kept within the visible columns so that the view does not jump back.
void TUniEdit::ScrollColumns(int32_t columns) {
  // offsetX_ is in pixels and decreases as the view moves right. The first visible column is
  // -offsetX_ / charWidth_. For example, charWidth_ 8 and offsetX_ -80 give first column 10, and
  // with 40 visible columns the last is 49. A caret at column 5 is then moved to 10. The max keeps
  // last at or after first.
  SetOffsetX(offsetX_ - columns * charWidth_);
  const int32_t first = -offsetX_ / charWidth_;
  const int32_t last = first + std::max(VisibleColumns, 1) - 1;
  if (caretX_ < first) SetCaretX(first);
  else if (caretX_ > last) SetCaretX(last);
}

// Selecting commands sit ecSelection above their plain commands, so subtracting gives one movement
// switch for both. A selecting move with no selection anchors the block at the old caret.
// Afterwards, selecting extends the block end to the caret; a plain move collapses the block onto
// the caret. Every move ends with a caret undo entry.
void TUniEdit::MoveCaret(TEditorCommand command, void* data) {
  const bool select = command > ecSelection;
  const TEditorCommand base = select ? static_cast<TEditorCommand>(command - ecSelection) : command;
  const TEditState old = GetEditState(false);
  if (select && !SelAvail()) SetBlockBegin(old.Caret);
  const int32_t y = caretY_, last = lines_->Count() - 1;
  switch (base) {
    // A selection grows by whole characters, a tab at once.
    case ecLeft:
      // Without eoCaretAnywhere, Left at column 0 wraps to the end of the previous line. On the
      // first line it simply asks for the previous column.
      if (!HasOption(eoCaretAnywhere) && caretX_ == 0 && y > 0)
        SetCaretXY(TPoint{LineDisplayColumns(y - 1), y - 1});
      else
        SetCaretX(select ? PrevCharColumn(caretX_, y) : PrevColumn(caretX_, y));
      break;
    case ecRight: {
      // Past the line's end without eoCaretAnywhere, the caret goes to column 0 of the next line.
      // On the last line the min keeps the row, so only the column becomes 0.
      const int32_t f = NextColumn(caretX_, y, select);
      if (HasOption(eoCaretAnywhere) || f <= LineDisplayColumns(y)) SetCaretX(f);
      else SetCaretXY(TPoint{0, std::min(y + 1, last)});
      break;
    }
    case ecUp: SetCaretY(y - 1); break;
    case ecDown: SetCaretY(y + 1); break;
    case ecWordLeft: SetCaretXY(PrevWordPos()); break;
    case ecWordRight: SetCaretXY(NextWordPos()); break;
    case ecLineStart: SetCaretX(0); break;
    case ecLineEnd:
      // Trailing blanks are trimmed first unless kept, so End lands after the last non-blank
      // character.
      if (!HasOption(eoKeepTrailingBlanks)) TrimTrailingBlanksOf(y);
      SetCaretX(LineDisplayColumns(y));
      break;
    case ecPageUp:
    case ecPageDown: {
      // The top line and the caret move by the same number of lines, so the caret keeps its row on
      // screen.
      const int32_t step = base == ecPageUp ? -VisibleLines : VisibleLines;
      SetTopLine(TopLine() + step);
      SetCaretXY(TPoint{caretX_, y + step});
      break;
    }
    case ecPageLeft:
    case ecPageRight: {
      // The horizontal offset moves by VisibleColumns columns' worth of pixels, and the caret
      // moves by the same number of columns.
      const int32_t step = base == ecPageLeft ? -VisibleColumns : VisibleColumns;
      SetOffsetX(offsetX_ - step * charWidth_);
      SetCaretX(caretX_ + step);
      break;
    }
    case ecPageTop: SetCaretY(TopLine() - 1); break;
    case ecPageBottom: SetCaretY(TopLine() + VisibleLines - 2); break;
    case ecEditorTop: SetCaretXY(TPoint{}); break;
    case ecEditorBottom:
      SetCaretY(last);
      // topOffset_ counts lines and is negative when scrolled. With 100 lines and 20 visible it
      // becomes -80, which puts the last line on the bottom row.
      SetTopOffset(VisibleLines - lines_->Count());
      SetCaretX(LineDisplayColumns(last));
      SetOffsetX(0);
      break;
    case ecGoto:
      // For ecGoto, data points to the target TPoint. A null pointer leaves the caret where it is.
      if (data) SetCaretXY(*static_cast<const TPoint*>(data));
      break;
    default: break;
  }
  if (select) SetBlockEnd(GetCaretXY());
  else SetBlockBegin(GetCaretXY());
  RecordCaretMove(old);
}

// ---- word and tab positions -------------------------------------------------------
TPoint TUniEdit::NextWordPos() {
  const int32_t y = caretY_;
  int32_t k = ColumnToCharIndex(caretX_, y) + 1;
  int32_t line = y;
  if (k >= static_cast<int32_t>(lines_->Get(y).size())) {
    if (y + 1 >= lines_->Count()) return GetCaretXY();
    line = y + 1;
    if (kov::TrimTrailingBlanks(lines_->Get(line)).empty()) return TPoint{0, line};
    k = 1;
  }
  const std::u16string& t = lines_->Get(line);
  const size_t space = t.find(u' ', static_cast<size_t>(k - 1));
  const auto index = space == std::u16string::npos ? static_cast<int32_t>(t.size()) : static_cast<int32_t>(space) + 1;
  return TPoint{CharIndexToColumn(index, line), line};
}

// At a line's start the previous line's end is returned, or the origin on the first line. The
// backward scan starts at k - 2, skipping the character just before the caret, so a caret right
// after a space goes back to the previous word. In "foo bar" with the caret at the end (k 7), the
// space at 3 gives index 4. With the caret at index 4, no space is found and the result is 0.
TPoint TUniEdit::PrevWordPos() {
  const int32_t y = caretY_;
  const std::u16string& t = lines_->Get(y);
  const int32_t k = std::min(ColumnToCharIndex(caretX_, y), static_cast<int32_t>(t.size()));
  if (k < 1) return y > 0 ? TPoint{LineDisplayColumns(y - 1), y - 1} : TPoint{};
  int32_t index = 0;
  for (int32_t j = k - 2; j >= 0; --j)
    if (t[static_cast<size_t>(j)] == u' ') {
      index = j + 1;
      break;
    }
  return TPoint{CharIndexToColumn(index, y), y};
}

// Takes the nearest line above y that reaches past column x. From the character at x it optionally
// skips the rest of a word, then skips blanks, and returns the column it reaches. Above "int
// value" (no tabs) with x 0 and skipWord, the result is column 5. With no such line, x is returned
// unchanged.
int32_t TUniEdit::SmartTabColumn(int32_t x, int32_t y, bool skipWord) {
  for (int32_t above = std::min(y, lines_->Count()) - 1; above >= 0; --above) {
    if (LineDisplayColumns(above) <= x) continue;
    const std::u16string& t = lines_->Get(above);
    auto k = static_cast<size_t>(ColumnToCharIndex(x, above));
    if (skipWord)
      while (k < t.size() && !IsWhite(t[k])) ++k;
    while (k < t.size() && IsWhite(t[k])) ++k;
    return CharIndexToColumn(static_cast<int32_t>(k), above);
  }
  return x;
}

int32_t TUniEdit::UnindentColumn(int32_t x, int32_t y) {
  if (x <= 0 || y <= 0) return 0;
  for (int32_t above = std::min(y, lines_->Count()) - 1; above >= 0; --above) {
    const std::u16string& t = lines_->Get(above);
    const int32_t below = std::min(ColumnToCharIndex(x, above), static_cast<int32_t>(t.size()));
    // The last non-white character before column x decides.
    int32_t j = below - 1;
    while (j >= 0 && IsWhite(t[static_cast<size_t>(j)])) --j;
    if (j < 0) continue;
    while (j >= 0 && !IsWhite(t[static_cast<size_t>(j)])) --j;
    return j < 0 ? 0 : CharIndexToColumn(j + 1, above);
  }
  return 0;
}

// Rounds up to the next multiple of TabWidth: with TabWidth 4, 5 gives 8 and 8 gives 12. A
// non-positive TabWidth moves one column.
int32_t TUniEdit::NextTabStop(int32_t x) const { return TabWidth > 0 ? TabWidth * (x / TabWidth + 1) : x + 1; }

// ---- deletion ---------------------------------------------------------------------
void TUniEdit::DeleteRange(TPoint a, TPoint b, const TEditState& old) {
  if (a == b) return;
  SetBlockBegin(a);
  SetBlockEnd(b);
  const TPoint s = SelStart(), e = SelEnd();
  const std::u16string removed = GetSelText();
  PutSelText(u"");
  SetCaretXY(s);
  SetBlockBegin(s);
  undo_->AddChange(ctDelete, removed, old.Caret, s, e, u"", s, s, s);
  DoChange();
}

// Returns true only when a selection existed and was deleted, so the caller skips its own
// deletion.
bool TUniEdit::DeleteSelected(const TEditState& old) {
  if (!SelAvail()) return false;
  DeleteRange(blockBegin_, blockEnd_, old);
  return true;
}

// Backspace by cases. Past the line's end the caret only steps left and the move is recorded. At
// column 0 the previous line is joined. With the caret inside the line's first character (k 0 but
// column not 0) that character goes. With eoBackspaceUnindents and only blanks before the caret,
// the text back to UnindentColumn goes. Otherwise the character before the caret goes.
void TUniEdit::DeleteLastChar() {
  const TEditState old = GetEditState(false);
  if (DeleteSelected(old)) return;
  const int32_t y = caretY_;
  const std::u16string& t = lines_->Get(y);
  const int32_t k = ColumnToCharIndex(caretX_, y), n = static_cast<int32_t>(t.size());
  if (k > n) {
    SetCaretX(CharIndexToColumn(k - 1, y));
    SetBlockBegin(GetCaretXY());
    RecordCaretMove(old);
  } else if (k == 0 && caretX_ == 0) {
    if (y > 0) DeleteRange(TPoint{LineDisplayColumns(y - 1), y - 1}, TPoint{0, y}, old);
  } else if (k == 0) {
    DeleteRange(TPoint{0, y}, TPoint{CharIndexToColumn(1, y), y}, old);
  } else if (HasOption(eoBackspaceUnindents) &&
             std::all_of(t.begin(), t.begin() + k, [](char16_t c) { return IsWhite(c); })) {
    DeleteRange(TPoint{UnindentColumn(caretX_, y), y}, TPoint{CharIndexToColumn(k, y), y}, old);
  } else if (CharIndexToColumn(k, y) == caretX_) {
    DeleteRange(TPoint{CharIndexToColumn(k - 1, y), y}, GetCaretXY(), old);
  } else {
    // Inside a tab: the tab goes.
    DeleteRange(TPoint{CharIndexToColumn(k, y), y}, TPoint{CharIndexToColumn(k + 1, y), y}, old);
  }
}

// Deletes the character the caret stands in. At or past the line's end it joins the next line,
// deleting from the caret to that line's start. At the end of the last line nothing happens.
void TUniEdit::DeleteChar() {
  const TEditState old = GetEditState(false);
  if (DeleteSelected(old)) return;
  const int32_t y = caretY_;
  const int32_t k = ColumnToCharIndex(caretX_, y), n = static_cast<int32_t>(lines_->Get(y).size());
  if (k < n)
    DeleteRange(TPoint{CharIndexToColumn(k, y), y}, TPoint{CharIndexToColumn(k + 1, y), y}, old);
  else if (y + 1 < lines_->Count())
    DeleteRange(GetCaretXY(), TPoint{0, y + 1}, old);
}

// The caret goes to column 0 before the state is taken, so undo brings it back to the line's
// start. A line with lines below is removed with its own break. The last line takes the break
// before it instead. A single line only loses its text. The caret then stays at the same index,
// clamped to the store.
void TUniEdit::DeleteLine() {
  SetCaretX(0);
  SetBlockBegin(GetCaretXY());
  const TEditState old = GetEditState(false);
  const int32_t y = caretY_, last = lines_->Count() - 1;
  if (y < last)
    DeleteRange(TPoint{0, y}, TPoint{0, y + 1}, old);
  else if (y > 0)
    DeleteRange(TPoint{LineDisplayColumns(y - 1), y - 1}, TPoint{LineDisplayColumns(y), y}, old);
  else
    DeleteRange(TPoint{}, TPoint{LineDisplayColumns(0), 0}, old);
  SetCaretXY(TPoint{0, std::min(y, lines_->Count() - 1)});
  SetBlockBegin(GetCaretXY());
  Invalidate();
}

// ---- insertion ------------------------------------------------------------------------
void TUniEdit::LineBreak(bool returnToStart) {
  // The state taken with true holds the selected text (old.Text), which undo records as replaced
  // by the break.
  const TEditState old = GetEditState(true);
  // Without a selection the line breaks at the caret's character (before a
  // tab the caret stands in, at the end of a line it stands beyond): the
  // empty block is brought there, wherever it stood.
  if (!SelAvail() && caretY_ < lines_->Count()) {
    const auto length = static_cast<int32_t>(lines_->Get(caretY_).size());
    // The index is capped at the line's length, so a caret past the end breaks at the end.
    const int32_t k = std::min(ColumnToCharIndex(caretX_, caretY_), length);
    SetBlockBegin(TPoint{CharIndexToColumn(k, caretY_), caretY_});
  }
  const TPoint s = SelStart();
  // The blanks before s are trimmed when the caret leaves the line.
  std::u16string blanks;
  TPoint newStart = s;
  // blanks is the blank run that ends at s. newStart moves to where the kept text ends, so undo's
  // range covers those blanks too. For example, "ab   cd" with s at index 5 gives blanks of three
  // spaces and newStart column 2.
  if (!HasOption(eoKeepTrailingBlanks) && s.y < lines_->Count()) {
    const std::u16string& t = lines_->Get(s.y);
    const std::u16string before = t.substr(0, std::min(t.size(), static_cast<size_t>(ColumnToCharIndex(s.x, s.y))));
    const std::u16string kept = kov::TrimTrailingBlanks(before);
    blanks = before.substr(kept.size());
    if (!blanks.empty()) newStart.x = CharIndexToColumn(static_cast<int32_t>(kept.size()), s.y);
  }
  trimRecorded_ = true;
  PutSelText(u"\r\n");
  trimRecorded_ = false;
  // Trailing blanks on the line that was broken are removed after the break unless they are kept.
  if (!HasOption(eoKeepTrailingBlanks)) lines_->Put(s.y, kov::TrimTrailingBlanks(lines_->Get(s.y)));
  const TPoint after = GetCaretXY();
  // Recorded as a paste that replaced the trimmed blanks and the old selection with "\r\n",
  // spanning from newStart to the caret after the break.
  undo_->AddChange(ctPaste, blanks + old.Text, old.Caret, old.BlockBegin, old.BlockEnd, u"\r\n", after, newStart,
                   after);
  if (returnToStart) {
    SetCaretXY(s);
    SetBlockBegin(s);
  }
  DoChange();
}

// Typing with a selection. With eoSmartTabs, a tab inserts spaces at the caret up to the next word
// column and keeps the selection. Anything else replaces the selection.
void TUniEdit::TypeWithSelection(char16_t ch, const TEditState& old) {
  const int32_t y = caretY_;
  if (ch == u'\t' && HasOption(eoSmartTabs)) {
    // The selection stays; spaces move the caret to the next word column.
    const int32_t c = SmartTabColumn(caretX_, y, true);
    // A smart-tab column at or before the caret inserts nothing and records nothing.
    if (c <= caretX_) return;
    const int32_t d = c - caretX_;
    std::u16string line = lines_->Get(y);
    const auto k = static_cast<size_t>(ColumnToCharIndex(caretX_, y));
    if (line.size() < k) line.resize(k, u' ');
    line.insert(k, static_cast<size_t>(d), u' ');
    lines_->Put(y, line);
    TPoint b = blockBegin_, e = blockEnd_;
    const TPoint s = SelStart(), en = SelEnd();
    const TPoint from = old.Caret;
    // A selection starting on this line at or after the caret shifts right by the inserted spaces.
    // One ending on this line at or before the caret has that end moved to the new caret column c.
    // Other selections stay as they are.
    if (s.y == y && s.x >= from.x) {
      if (b.y == y) b.x += d;
      if (e.y == y) e.x += d;
    } else if (en.y == y && en.x <= from.x) {
      (b == en ? b : e).x = c;
    }
    SetCaretX(c);
    blockBegin_ = LimitBlockPoint(b);
    blockEnd_ = LimitBlockPoint(e);
    InvalidateLine(y);
    // Recorded as the insertion it is, so that undo takes the spaces out.
    undo_->AddChange(ctInsert, u"", old.Caret, old.BlockBegin, old.BlockEnd, std::u16string(static_cast<size_t>(d), u' '),
                     GetCaretXY(), from, TPoint{c, y});
    DoChange();
    return;
  }
  // A tab without eoTabCharacter becomes TabWidth spaces, and a negative TabWidth gives none. Any
  // other character goes in as itself.
  const std::u16string t = ch == u'\t' && !HasOption(eoTabCharacter)
                               ? std::u16string(static_cast<size_t>(std::max(TabWidth, 0)), u' ')
                               : std::u16string(1, ch);
  const TPoint s = SelStart();
  PutSelText(t);
  SetBlockBegin(GetCaretXY());
  // Recorded as a paste of t over the old selection text, from the selection start to the caret.
  undo_->AddChange(ctPaste, old.Text, old.Caret, old.BlockBegin, old.BlockEnd, t, GetCaretXY(), s, GetCaretXY());
  DoChange();
}

void TUniEdit::TypeChar(char16_t ch) {
  // Control characters other than tab, and DEL, are not typed.
  if ((ch < 32 && ch != u'\t') || ch == 127) return;
  const TEditState old = GetEditState(true);
  if (SelAvail()) {
    TypeWithSelection(ch, old);
    return;
  }
  const int32_t y = caretY_, x = caretX_;
  std::u16string line = lines_->Get(y);
  const int32_t k = ColumnToCharIndex(x, y);
  // Typed past the line's end, the gap is filled with spaces that belong to the insertion.
  const int32_t k0 = std::min(k, static_cast<int32_t>(line.size()));
  // Padding here keeps k a valid insertion index, and k0 remembers where the real text ended.
  if (static_cast<int32_t>(line.size()) < k) line.resize(static_cast<size_t>(k), u' ');
  const uint32_t keep = Options;
  // eoCaretAnywhere is forced on while the caret is placed, so it may stand past the line's end.
  // The options are restored at the end; no path returns before that.
  Options |= eoCaretAnywhere;
  if (HasOption(eoInsertMode)) {
    std::u16string ins;
    TPoint from = old.Caret;
    int32_t newX = x + 1;
    if (ch == u'\t' && HasOption(eoTabCharacter)) {
      ins = u"\t";
    } else if (ch == u'\t') {
      // A space-filled tab reaches the smart-tab column, or TabWidth columns further. A column not
      // past x inserts nothing.
      const int32_t c = HasOption(eoSmartTabs) ? SmartTabColumn(x, y, true) : x + TabWidth;
      if (c > x) ins.assign(static_cast<size_t>(c - x), u' ');
      newX = c;
    } else {
      // Inside a tab the character goes before it, the gap filled with spaces.
      from.x = CharIndexToColumn(k, y);
      // For example, a tab at index k covering columns 4 to 7 with the caret at 6 gives from.x 4:
      // two spaces and the character go in before the tab.
      ins.assign(static_cast<size_t>(x - from.x), u' ');
      ins.push_back(ch);
    }
    if (!ins.empty()) {
      line.insert(static_cast<size_t>(k), ins);
      lines_->Put(y, line);
      // After a literal tab is inserted, the caret goes to the end of that tab's columns.
      if (ch == u'\t' && HasOption(eoTabCharacter)) newX = NextColumn(x, y, true);
      SetCaretX(newX);
      SetBlockBegin(GetCaretXY());
      // Undo takes out what went in, from where it went: inside a tab that is
      // before the tab, whatever column the caret was at.
      from.x = CharIndexToColumn(k0, y);
      const auto end = k + static_cast<int32_t>(ins.size());
      const TPoint insEnd{CharIndexToColumn(end, y), y};
      // The recorded text starts at k0, so padding added past the line's end is part of it. For
      // example, "ab" with the caret at column 5 and 'x' typed records three spaces and "x" from
      // column 2.
      undo_->AddChange(ctInsert, u"", old.Caret, old.BlockBegin, old.BlockEnd,
                       line.substr(static_cast<size_t>(k0), static_cast<size_t>(end - k0)), GetCaretXY(), from, insEnd);
      DoChange();
    }
  } else if (ch == u'\t') {
    // In overwrite mode a tab only moves the caret to the next tab stop; the text does not change.
    SetCaretX(NextTabStop(x));
    SetBlockBegin(GetCaretXY());
    RecordCaretMove(old);
  } else {
    // Overwrite replaces the character at k, kept in was for undo, or appends at the line's end.
    // It is recorded as ctSelection from the old caret to the new one.
    std::u16string was;
    if (k < static_cast<int32_t>(line.size())) {
      was.assign(1, line[static_cast<size_t>(k)]);
      line[static_cast<size_t>(k)] = ch;
    } else {
      line.push_back(ch);
    }
    lines_->Put(y, line);
    SetCaretX(NextColumn(x, y, false));
    SetBlockBegin(GetCaretXY());
    undo_->AddChange(ctSelection, was, old.Caret, old.BlockBegin, old.BlockEnd, std::u16string(1, ch), GetCaretXY(),
                     old.Caret, GetCaretXY());
    DoChange();
  }
  Options = keep;
}
