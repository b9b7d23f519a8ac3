#include "objects/uniedit/editorstrings.h"

#include "objects/uniedit/uniedit.h"

namespace kov {
std::u16string TrimTrailingBlanks(const std::u16string& s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] <= u' ') --n;
  return s.substr(0, n);
}
}  // namespace kov

TSyntaxEditorStrings::TSyntaxEditorStrings(TUniEdit* editor) : editor_(editor) {
  Unicode = true;
  RunTogether = true;
  OnChange = [this](TWideStringList*) { editor_->UpdateScrollState(); };
}

void TSyntaxEditorStrings::LineChanged(int i) {
  // Inserting or deleting above the measured line moves its text to another
  // index, so the measurement is dropped for those too.
  if (i <= editor_->MeasuredLine) editor_->MeasuredLine = -1;
}

void TSyntaxEditorStrings::Put(int i, const std::u16string& s) {
  // Writing the same text back leaves Modified alone, repaints nothing and reports no change.
  if (Get(i) == s) return;
  TWideStringList::Put(i, s);
  Modified = 1;
  editor_->InvalidateLine(i);
  // Put replaces the line in place without shifting other lines, so only the measured line itself
  // loses its measurement.
  if (i == editor_->MeasuredLine) editor_->MeasuredLine = -1;
  editor_->LineStoreChanged(i, TLineChange::Put);
}

int TSyntaxEditorStrings::Add(const std::u16string& s) {
  // Only appended lines are trimmed here. An append shifts no existing line, so the measured line
  // is kept.
  const int i = TWideStringList::Add(editor_->HasOption(eoKeepTrailingBlanks) ? s : kov::TrimTrailingBlanks(s));
  Modified = 1;
  // Lines added by a program after the editor was shown must show too.
  editor_->InvalidateLine(i);
  editor_->LineStoreChanged(i, TLineChange::Insert);
  return i;
}

void TSyntaxEditorStrings::Insert(int i, const std::u16string& s) {
  TWideStringList::Insert(i, s);
  Modified = 1;
  LineChanged(i);
  // Every line from i down moves by one, so all of them are repainted.
  editor_->InvalidateFromLine(i);
  editor_->LineStoreChanged(i, TLineChange::Insert);
}

void TSyntaxEditorStrings::Delete(int i) {
  TWideStringList::Delete(i);
  Modified = 1;
  LineChanged(i);
  editor_->InvalidateFromLine(i);
  editor_->LineStoreChanged(i, TLineChange::Delete);
}

void TSyntaxEditorStrings::Clear() {
  TWideStringList::Clear();
  editor_->MeasuredLine = -1;
  editor_->Invalidate();
  editor_->LineStoreChanged(0, TLineChange::Reset);
}

void TSyntaxEditorStrings::SetText(std::u16string_view text) {
  TWideStringList::SetText(text);
  editor_->MeasuredLine = -1;
  editor_->LineStoreChanged(0, TLineChange::Reset);
  editor_->Invalidate();
  Modified = 1;
  // Raised last, after the editor's measured line, change report and repaint have been reset.
  if (OnLinesReset) OnLinesReset();
}

void TSyntaxEditorStrings::LoadFromStream(TStream& s) {
  editor_->ClearAll(false, false);
  TWideStringList::LoadFromStream(s);
  editor_->MeasuredLine = -1;
  editor_->LineStoreChanged(0, TLineChange::Reset);
  // The loaded text becomes the start of the undo history, so nothing before the load can be
  // undone.
  editor_->UndoList().ClearUndo();
}

bool TSyntaxEditorStrings::SaveToStream(TStream& s) {
  const bool done = TWideStringList::SaveToStream(s);
  // Both the store's and the editor's flags are cleared only when the save succeeded and
  // ClearModifiedOnSave is non-zero.
  if (done && ClearModifiedOnSave) {
    Modified = 0;
    editor_->Modified = 0;
  }
  // The undo list is cleared whatever the save returned, unless eoKeepUndoOnSave is set.
  if (!editor_->HasOption(eoKeepUndoOnSave)) editor_->UndoList().ClearUndo();
  return done;
}
