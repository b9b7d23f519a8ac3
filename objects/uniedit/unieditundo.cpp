// Undo and redo replay the recorded changes; block indent and unindent.
#include <algorithm>

#include "objects/uniedit/uniedit.h"
#include "platform/system/widestrings.h"

namespace {
// Returns whichever point comes first in the text. On a tie it returns a.
TPoint Earlier(TPoint a, TPoint b) { return a.y < b.y || (a.y == b.y && a.x <= b.x) ? a : b; }
// The point one column to the right.
TPoint RightOf(TPoint p) { return TPoint{p.x + 1, p.y}; }
}  // namespace

// With eoGroupUndo, changes keep being popped while the next one has the same type, so a run of
// typing is undone in one step. BeginUpdate makes the whole group repaint once.
void TUniEdit::Undo() {
  if (!undo_->CanUndo()) return;
  BeginUpdate();
  trimRecorded_ = true;
  uint8_t type;
  do {
    const TChange* c = undo_->PopUndo();
    type = c->ChangeType;
    ReplayUndo(*c);
  } while (HasOption(eoGroupUndo) && undo_->CanUndo() && undo_->PeekUndoType() == type);
  trimRecorded_ = false;
  EndUpdate();
  // A group holds changes of one type: caret moves leave the text as it was.
  if (type != ctCaret) DoChange();
}

void TUniEdit::Redo() {
  if (!undo_->CanRedo()) return;
  BeginUpdate();
  trimRecorded_ = true;
  uint8_t type;
  do {
    const TChange* c = undo_->PopRedo();
    type = c->ChangeType;
    ReplayRedo(*c);
  } while (HasOption(eoGroupUndo) && undo_->CanRedo() && undo_->PeekRedoType() == type);
  trimRecorded_ = false;
  EndUpdate();
  // A group holds changes of one type: caret moves leave the text as it was.
  if (type != ctCaret) DoChange();
}

namespace {
// The lines of a text in which every line ends with CR LF.
std::vector<std::u16string> EndedLines(const std::u16string& text) {
  // Splits the text at each CR LF. Text after the last CR LF is dropped: "a\r\nb\r\n" gives
  // {"a","b"}, while "a\r\nb" gives {"a"}.
  std::vector<std::u16string> out;
  size_t from = 0;
  for (size_t at; (at = text.find(u"\r\n", from)) != std::u16string::npos; from = at + 2)
    out.push_back(text.substr(from, at - from));
  return out;
}
}  // namespace

// Overwrites existing lines from first on. It never adds or removes lines, and it stops at the
// last one, so it only suits changes that keep the line count.
void TUniEdit::PutLines(int32_t first, const std::u16string& text) {
  const std::vector<std::u16string> lines = EndedLines(text);
  for (size_t j = 0; j < lines.size() && first + static_cast<int32_t>(j) < lines_->Count(); ++j)
    lines_->Put(first + static_cast<int32_t>(j), lines[j]);
}

void TUniEdit::ReplayUndo(const TChange& c) {
  switch (c.ChangeType) {
    // Selects the inserted span and deletes it.
    case ctInsert:
      SetBlockBegin(c.NewSelStart);
      SetBlockEnd(c.NewSelEnd);
      PutSelText(u"");
      SetCaretXY(c.OldCaret);
      break;
    case ctDelete:
      // Puts the deleted text back at the earlier end of the old selection, then selects it again.
      SetCaretXY(Earlier(c.OldSelStart, c.OldSelEnd));
      SetBlockBegin(GetCaretXY());
      SetSelText(c.OldText);
      SetBlockBegin(c.OldSelStart);
      SetBlockEnd(c.OldSelEnd);
      break;
    case ctPaste:
      SetCaretXY(c.OldCaret);
      // Selects what the paste left, then puts the old text back in its place.
      SetBlockBegin(c.NewSelStart);
      SetBlockEnd(c.NewSelEnd);
      PutSelText(c.OldText);
      SetCaretXY(c.OldCaret);
      SetBlockBegin(c.OldSelStart);
      SetBlockEnd(c.OldSelEnd);
      break;
    case ctDragMove:
    case ctDragCopy:
      SetBlockBegin(c.NewSelStart);
      SetBlockEnd(c.NewSelEnd);
      PutSelText(u"");
      // A copy only removes the dropped text. A move also puts the text back where it came from.
      if (c.ChangeType == ctDragMove) {
        SetCaretXY(Earlier(c.OldSelStart, c.OldSelEnd));
        SetBlockBegin(GetCaretXY());
        SetSelText(c.OldText);
      }
      SetCaretXY(c.OldCaret);
      SetBlockBegin(c.OldSelStart);
      SetBlockEnd(c.OldSelEnd);
      break;
    case ctCaret:
      SetCaretXY(c.OldCaret);
      SetBlockBegin(c.OldSelStart);
      SetBlockEnd(c.OldSelEnd);
      break;
    // The one column right of OldCaret is replaced by OldText.
    case ctSelection:
      SetCaretXY(c.OldCaret);
      SetBlockBegin(c.OldCaret);
      SetBlockEnd(RightOf(c.OldCaret));
      PutSelText(c.OldText);
      SetCaretXY(c.OldCaret);
      SetBlockBegin(c.OldCaret);
      break;
    case ctIndent:
    default:
      // Whole lines are rewritten from the first line of the selection.
      PutLines(Earlier(c.NewSelStart, c.NewSelEnd).y, c.OldText);
      SetCaretXY(c.OldCaret);
      SetBlockBegin(c.OldSelStart);
      SetBlockEnd(c.OldSelEnd);
      break;
  }
}

void TUniEdit::ReplayRedo(const TChange& c) {
  switch (c.ChangeType) {
    case ctInsert:
      // Inserts NewText again at the original caret.
      SetCaretXY(c.OldCaret);
      SetBlockBegin(c.NewSelStart);
      SetSelText(c.NewText);
      SetCaretXY(c.NewCaret);
      SetBlockBegin(c.NewCaret);
      break;
    case ctDelete:
      // Deletes the old selection again.
      SetBlockBegin(c.OldSelStart);
      SetBlockEnd(c.OldSelEnd);
      PutSelText(u"");
      SetCaretXY(c.NewCaret);
      SetBlockBegin(c.NewCaret);
      break;
    case ctPaste:
      SetCaretXY(c.OldCaret);
      SetBlockBegin(c.OldSelStart);
      SetBlockEnd(c.OldSelEnd);
      PutSelText(c.NewText);
      SetCaretXY(c.NewCaret);
      SetBlockBegin(c.NewSelStart);
      SetBlockEnd(c.NewSelEnd);
      break;
    case ctDragMove:
    case ctDragCopy:
      if (c.ChangeType == ctDragMove) {
        SetBlockBegin(c.OldSelStart);
        SetBlockEnd(c.OldSelEnd);
        PutSelText(u"");
      }
      SetCaretXY(Earlier(c.NewSelStart, c.NewSelEnd));
      SetBlockBegin(GetCaretXY());
      SetSelText(c.NewText);
      SetCaretXY(c.NewCaret);
      SetBlockBegin(c.NewSelStart);
      SetBlockEnd(c.NewSelEnd);
      break;
    case ctCaret:
      SetBlockBegin(c.NewSelStart);
      SetBlockEnd(c.NewSelEnd);
      SetCaretXY(c.NewCaret);
      break;
    case ctSelection:
      SetCaretXY(c.OldCaret);
      SetBlockBegin(c.OldCaret);
      SetBlockEnd(RightOf(c.OldCaret));
      PutSelText(c.NewText);
      SetBlockBegin(c.NewCaret);
      SetCaretXY(c.NewCaret);
      break;
    case ctIndent:
    default:
      // The changed lines are put back one by one, as undo does.
      PutLines(Earlier(c.OldSelStart, c.OldSelEnd).y, c.NewText);
      SetCaretXY(c.NewCaret);
      SetBlockBegin(c.NewSelStart);
      SetBlockEnd(c.NewSelEnd);
      break;
  }
}

// ---- block indent ---------------------------------------------------------------------
void TUniEdit::BlockIndent() { ShiftBlock(BlockIndentSize); }
void TUniEdit::BlockUnindent() { ShiftBlock(-BlockIndentSize); }

// Changes the indent of every line the selection touches, by adding spaces when by is positive or
// removing them when it is negative. Leading tabs become TabWidth spaces either way. With TabWidth
// 4, "\tx" by 2 gives six spaces and "x".
void TUniEdit::ShiftBlock(int32_t by) {
  if (!SelAvail()) return;
  const TEditState old = GetEditState(false);
  const TPoint s = SelStart(), e = SelEnd();
  // Keeps the direction of the selection through the shift.
  const bool beginIsStart = s == blockBegin_;
  const int32_t last = std::min(e.x == 0 ? e.y - 1 : e.y, lines_->Count() - 1);
  if (last < s.y) return;
  BeginUpdate();
  TPoint ns = s, ne = e;
  int32_t caretX = caretX_;
  std::u16string oldText, newText;
  for (int32_t y = s.y; y <= last; ++y) {
    const std::u16string line = lines_->Get(y);
    const int32_t oldWidth = LineDisplayColumns(y);
    // Each line is ended with CR LF so that EndedLines can split the text again for undo.
    oldText += line + u"\r\n";
    size_t lead = 0;
    std::u16string indent;
    for (; lead < line.size() && (line[lead] == u' ' || line[lead] == u'\t'); ++lead)
      indent.append(line[lead] == u'\t' ? static_cast<size_t>(std::max(TabWidth, 0)) : 1, u' ');
    if (by > 0) indent.append(static_cast<size_t>(by), u' ');
    else indent.erase(0, std::min(indent.size(), static_cast<size_t>(-by)));
    const std::u16string changed = indent + line.substr(lead);
    newText += changed + u"\r\n";
    lines_->Put(y, changed);
    const auto white = static_cast<int32_t>(indent.size());
    const int32_t width = LineDisplayColumns(y);
    // Moves a selection edge by by, but not into the new indent or past the line end. For example,
    // with white 6 and width 10, x 1 moved by 2 gives 6.
    auto place = [&](int32_t x) { return std::min(std::max(x + by, white), width); };
    // A caret inside the text shifts with it. A caret beyond the old line end goes to the new end.
    if (y == caretY_) caretX = caretX_ <= oldWidth ? std::max(white, caretX_ + by) : width;
    if (y == s.y) ns.x = place(s.x);
    if (y == e.y) ne.x = place(e.x);
  }
  caretX_ = caretX;
  blockBegin_ = beginIsStart ? ns : ne;
  blockEnd_ = beginIsStart ? ne : ns;
  // Stores whole lines before and after, which ReplayUndo and ReplayRedo write back with PutLines.
  undo_->AddChange(ctIndent, oldText, old.Caret, old.BlockBegin, old.BlockEnd, newText, GetCaretXY(), blockBegin_,
                   blockEnd_);
  EndUpdate();
  DoChange();
}
