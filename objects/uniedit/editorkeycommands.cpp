/*
 * Maps editor command codes to their names and back, and keeps the key bindings that turn a key
 * and shift state into an editor command. One name table serves both lookups, and
 * EditorCommandToText falls back to the number for codes the table lacks. TKeyStrokes is a
 * collection of TKeyStroke items: TranslateKeyCode takes the first item with the same key and
 * shift, SetShortCut refuses a shortcut another item already holds, and KeyTableDefaults rebuilds
 * the whole table from fixed bindings plus the marker keys.
 */
#include "objects/uniedit/editorkeycommands.h"

#include "platform/system/encoding.h"

// Lookups scan this table in order and stop at the first match. Marker entries are computed from
// the first marker code, so the ten goto codes and the ten toggle codes must each be consecutive.
const EditorCommandIdent EditorCommandIdents[kEditorCommandIdentCount] = {
    {ecNone, "ecNone"},
    {ecLeft, "ecLeft"},
    {ecRight, "ecRight"},
    {ecUp, "ecUp"},
    {ecDown, "ecDown"},
    {ecWordLeft, "ecWordLeft"},
    {ecWordRight, "ecWordRight"},
    {ecLineStart, "ecLineStart"},
    {ecLineEnd, "ecLineEnd"},
    {ecPageUp, "ecPageUp"},
    {ecPageDown, "ecPageDown"},
    {ecPageLeft, "ecPageLeft"},
    {ecPageRight, "ecPageRight"},
    {ecPageTop, "ecPageTop"},
    {ecPageBottom, "ecPageBottom"},
    {ecEditorTop, "ecEditorTop"},
    {ecEditorBottom, "ecEditorBottom"},
    {ecGoto, "ecGoto"},
    {ecSelectLeft, "ecSelectLeft"},
    {ecSelectRight, "ecSelectRight"},
    {ecSelectUp, "ecSelectUp"},
    {ecSelectDown, "ecSelectDown"},
    {ecSelectWordLeft, "ecSelectWordLeft"},
    {ecSelectWordRight, "ecSelectWordRight"},
    {ecSelectLineStart, "ecSelectLineStart"},
    {ecSelectLineEnd, "ecSelectLineEnd"},
    {ecSelectPageUp, "ecSelectPageUp"},
    {ecSelectPageDown, "ecSelectPageDown"},
    {ecSelectPageLeft, "ecSelectPageLeft"},
    {ecSelectPageRight, "ecSelectPageRight"},
    {ecSelectPageTop, "ecSelectPageTop"},
    {ecSelectPageBottom, "ecSelectPageBottom"},
    {ecSelectEditorTop, "ecSelectEditorTop"},
    {ecSelectEditorBottom, "ecSelectEditorBottom"},
    {ecSelectGoto, "ecSelectGoto"},
    {ecSelectAll, "ecSelectAll"},
    {ecDeleteLastChar, "ecDeleteLastChar"},
    {ecDeleteChar, "ecDeleteChar"},
    {ecDeleteWord, "ecDeleteWord"},
    {ecDeleteLastWord, "ecDeleteLastWord"},
    {ecDeleteBOL, "ecDeleteBOL"},
    {ecDeleteEOL, "ecDeleteEOL"},
    {ecDeleteLine, "ecDeleteLine"},
    {ecClearAll, "ecClearAll"},
    {ecLineBreak, "ecLineBreak"},
    {ecInsertLine, "ecInsertLine"},
    {ecChar, "ecChar"},
    {ecUndo, "ecUndo"},
    {ecRedo, "ecRedo"},
    {ecCut, "ecCut"},
    {ecCopy, "ecCopy"},
    {ecPaste, "ecPaste"},
    {ecScrollUp, "ecScrollUp"},
    {ecScrollDown, "ecScrollDown"},
    {ecScrollLeft, "ecScrollLeft"},
    {ecScrollRight, "ecScrollRight"},
    {ecInsertMode, "ecInsertMode"},
    {ecOverwriteMode, "ecOverwriteMode"},
    {ecToggleMode, "ecToggleMode"},
    {ecBlockIndent, "ecBlockIndent"},
    {ecBlockUnindent, "ecBlockUnindent"},
    {ecDelete, "ecDelete"},
    {ecUserFirst, "ecUserFirst"},
    {ecGotoMarker0 + 0, "ecGotoMarker0"},
    {ecGotoMarker0 + 1, "ecGotoMarker1"},
    {ecGotoMarker0 + 2, "ecGotoMarker2"},
    {ecGotoMarker0 + 3, "ecGotoMarker3"},
    {ecGotoMarker0 + 4, "ecGotoMarker4"},
    {ecGotoMarker0 + 5, "ecGotoMarker5"},
    {ecGotoMarker0 + 6, "ecGotoMarker6"},
    {ecGotoMarker0 + 7, "ecGotoMarker7"},
    {ecGotoMarker0 + 8, "ecGotoMarker8"},
    {ecGotoMarker0 + 9, "ecGotoMarker9"},
    {ecToggleMarker0 + 0, "ecToggleMarker0"},
    {ecToggleMarker0 + 1, "ecToggleMarker1"},
    {ecToggleMarker0 + 2, "ecToggleMarker2"},
    {ecToggleMarker0 + 3, "ecToggleMarker3"},
    {ecToggleMarker0 + 4, "ecToggleMarker4"},
    {ecToggleMarker0 + 5, "ecToggleMarker5"},
    {ecToggleMarker0 + 6, "ecToggleMarker6"},
    {ecToggleMarker0 + 7, "ecToggleMarker7"},
    {ecToggleMarker0 + 8, "ecToggleMarker8"},
    {ecToggleMarker0 + 9, "ecToggleMarker9"},
    {ecRecherche, "ecRecherche"},
    {ecRemplace, "ecRemplace"},
    {ecRechercheSuive, "ecRechercheSuive"},
};

// On no match, ident is left untouched and false is returned.
bool EditorCommandToIdent(int code, std::string& ident) {
  for (const auto& e : EditorCommandIdents)
    if (e.code == code) {
      ident = e.name;
      return true;
    }
  return false;
}

// Names compare without regard to case, so ecundo finds ecUndo. code is unchanged when no name
// matches.
bool IdentToEditorCommand(const std::string& ident, int& code) {
  for (const auto& e : EditorCommandIdents)
    if (AnsiSameText(e.name, ident)) {
      code = e.code;
      return true;
    }
  return false;
}

// A code without a name prints as its number, so 1234 gives "1234".
std::string EditorCommandToText(int code) {
  std::string ident;
  return EditorCommandToIdent(code, ident) ? ident : std::to_string(code);
}

// ---- TKeyStroke ----------------------------------------------------------------
void TKeyStroke::SetShortCut(TShortCut value) {
  // A zero shortcut skips the check. Otherwise only a different item of the same collection with
  // this shortcut throws, so setting an item's own shortcut again passes, and an item outside any
  // collection is never checked. The throw leaves Key and Shift as they were.
  if (value != 0) {
    const auto* strokes = static_cast<const TKeyStrokes*>(Collection());
    const int at = strokes ? strokes->FindShortCut(value) : -1;
    if (at >= 0 && at != Index()) throw EKeyException("Shortcut already exists");
  }
  WORD key;
  TShiftState shift;
  ShortCutToKey(value, key, shift);
  if (key != Key) Key = key;
  if (shift != Shift) Shift = shift;
}

// An item without a shortcut shows the base collection name. Others show the command name or
// number, then " - ", then the shortcut text.
std::string TKeyStroke::DisplayName() const {
  const std::string keys = ShortCutToText(ShortCut());
  if (keys.empty()) return TCollectionItem::DisplayName();
  return EditorCommandToText(command_) + " - " + keys;
}

void TKeyStroke::Assign(const TCollectionItem& source) {
  // Only another TKeyStroke copies key, shift and command; any other source goes to the base
  // Assign.
  const auto* other = dynamic_cast<const TKeyStroke*>(&source);
  if (!other) return TCollectionItem::Assign(source);
  Key = other->Key;
  Shift = other->Shift;
  command_ = other->command_;
}

// ---- TKeyStrokes ---------------------------------------------------------------
TKeyStrokes::TKeyStrokes(TUniEdit* editor)
    : TCollection([](TCollection* c) { return new TKeyStroke(c); }), editor_(editor) {}

void TKeyStrokes::Assign(const TCollection& source) {
  if (!dynamic_cast<const TKeyStrokes*>(&source)) return TCollection::Assign(source);
  // Self-assignment must return before Clear, which would otherwise empty the source before
  // copying. Add makes each copy through the collection's factory, so each one is a TKeyStroke.
  if (&source == this) return;
  Clear();
  for (int i = 0; i < source.Count(); ++i) Add()->Assign(*source.Items(i));
}

// Returns the first item with equal key and shift, or -1. The same key with another shift is a
// separate binding.
int TKeyStrokes::FindKeystroke(WORD key, TShiftState shift) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Key == key && Items(i)->Shift == shift) return i;
  return -1;
}

int TKeyStrokes::FindShortCut(TShortCut shortcut) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->ShortCut() == shortcut) return i;
  return -1;
}

// Unbound keys give ecNone.
TEditorCommand TKeyStrokes::TranslateKeyCode(WORD key, TShiftState shift) const {
  const int i = FindKeystroke(key, shift);
  return i < 0 ? ecNone : Items(i)->Command();
}

void TKeyStrokes::KeyTableDefaults() {
  struct Binding {
    WORD key;
    TShiftState shift;
    TEditorCommand command;
  };
  constexpr TShiftState S = ssShift, C = ssCtrl, A = ssAlt;
  static const Binding kDefaults[] = {
      {VK_UP, 0, ecUp}, {VK_UP, S, ecSelectUp}, {VK_UP, C, ecScrollUp},
      {VK_DOWN, 0, ecDown}, {VK_DOWN, S, ecSelectDown}, {VK_DOWN, C, ecScrollDown},
      {VK_LEFT, 0, ecLeft}, {VK_LEFT, S, ecSelectLeft}, {VK_LEFT, C, ecWordLeft},
      {VK_LEFT, S | C, ecSelectWordLeft},
      {VK_RIGHT, 0, ecRight}, {VK_RIGHT, S, ecSelectRight}, {VK_RIGHT, C, ecWordRight},
      {VK_RIGHT, S | C, ecSelectWordRight},
      {VK_NEXT, 0, ecPageDown}, {VK_NEXT, S, ecSelectPageDown}, {VK_NEXT, C, ecPageBottom},
      {VK_NEXT, S | C, ecSelectPageBottom},
      {VK_PRIOR, 0, ecPageUp}, {VK_PRIOR, S, ecSelectPageUp}, {VK_PRIOR, C, ecPageTop},
      {VK_PRIOR, S | C, ecSelectPageTop},
      {VK_HOME, 0, ecLineStart}, {VK_HOME, S, ecSelectLineStart}, {VK_HOME, C, ecEditorTop},
      {VK_HOME, S | C, ecSelectEditorTop},
      {VK_END, 0, ecLineEnd}, {VK_END, S, ecSelectLineEnd}, {VK_END, C, ecEditorBottom},
      {VK_END, S | C, ecSelectEditorBottom},
      {VK_INSERT, 0, ecToggleMode}, {VK_INSERT, S, ecPaste}, {VK_INSERT, C, ecCopy},
      {'V', C, ecPaste},
      {VK_DELETE, 0, ecDeleteChar}, {VK_DELETE, S, ecCut}, {VK_DELETE, C, ecDelete},
      {VK_BACK, 0, ecDeleteLastChar}, {VK_BACK, C, ecDeleteLastWord}, {VK_BACK, A, ecUndo},
      {VK_BACK, S | A, ecRedo},
      {'Z', C, ecUndo}, {'Z', S | C, ecRedo},
      {VK_RETURN, 0, ecLineBreak},
      {'M', C, ecLineBreak},
      {'A', C, ecSelectAll},
      {'C', C, ecCopy},
      {'X', C, ecCut},
      {'I', S | C, ecBlockIndent},
      {'N', C, ecInsertLine},
      {'T', C, ecDeleteWord},
      {'U', S | C, ecBlockUnindent},
      {'Y', C, ecDeleteLine}, {'Y', S | C, ecDeleteEOL},
      {'F', C, ecRecherche},
      {'R', C, ecRemplace},
      {VK_F1 + 2, 0, ecRechercheSuive},
  };
  // Replaces every binding with the defaults. Key and Shift are written directly rather than
  // through SetShortCut, so no duplicate check runs and nothing throws. Some commands get two
  // keys, such as ecPaste on Shift+Insert and Ctrl+V, or ecUndo on Alt+Backspace and Ctrl+Z.
  Clear();
  for (const Binding& b : kDefaults) {
    TKeyStroke* k = Add();
    k->Key = b.key;
    k->Shift = b.shift;
    k->SetCommand(b.command);
  }
  // Each digit gets two bindings: Ctrl plus the digit goes to that marker, and Ctrl+Shift plus the
  // digit toggles it. For n 3, key '3' binds to ecGotoMarker0 + 3 and to ecToggleMarker0 + 3.
  for (WORD n = 0; n <= 9; ++n) {
    TKeyStroke* go = Add();
    go->Key = static_cast<WORD>('0' + n);
    go->Shift = ssCtrl;
    go->SetCommand(static_cast<TEditorCommand>(ecGotoMarker0 + n));
    TKeyStroke* toggle = Add();
    toggle->Key = static_cast<WORD>('0' + n);
    toggle->Shift = ssCtrl | ssShift;
    toggle->SetCommand(static_cast<TEditorCommand>(ecToggleMarker0 + n));
  }
}
