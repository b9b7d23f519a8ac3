// The command vocabulary of the wide-text editor and its key table: command
// codes with their names, key bindings, and the default bindings every
// editor starts with.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/system/collection.h"
#include "platform/controls/controls.h"
#include "platform/controls/menus.h"

class TUniEdit;

using TEditorCommand = uint16_t;

constexpr TEditorCommand ecNone = 0;
// Caret movement; the same plus ecSelection extends the selection.
constexpr TEditorCommand ecLeft = 1, ecRight = 2, ecUp = 3, ecDown = 4, ecWordLeft = 5, ecWordRight = 6,
                         ecLineStart = 7, ecLineEnd = 8, ecPageUp = 9, ecPageDown = 10, ecPageLeft = 11,
                         ecPageRight = 12, ecPageTop = 13, ecPageBottom = 14, ecEditorTop = 15,
                         ecEditorBottom = 16, ecGoto = 17;
constexpr TEditorCommand ecSelection = 100;
constexpr TEditorCommand ecSelectLeft = 101, ecSelectRight = 102, ecSelectUp = 103, ecSelectDown = 104,
                         ecSelectWordLeft = 105, ecSelectWordRight = 106, ecSelectLineStart = 107,
                         ecSelectLineEnd = 108, ecSelectPageUp = 109, ecSelectPageDown = 110,
                         ecSelectPageLeft = 111, ecSelectPageRight = 112, ecSelectPageTop = 113,
                         ecSelectPageBottom = 114, ecSelectEditorTop = 115, ecSelectEditorBottom = 116,
                         ecSelectGoto = 117;
constexpr TEditorCommand ecSelectAll = 199;
constexpr TEditorCommand ecDeleteLastChar = 401, ecDeleteChar = 402, ecDeleteWord = 403, ecDeleteLastWord = 404,
                         ecDeleteBOL = 405, ecDeleteEOL = 406, ecDeleteLine = 407, ecClearAll = 408,
                         ecLineBreak = 409, ecInsertLine = 410, ecChar = 411;
constexpr TEditorCommand ecUndo = 601, ecRedo = 602, ecCut = 603, ecCopy = 604, ecPaste = 605,
                         ecScrollUp = 606, ecScrollDown = 607, ecScrollLeft = 608, ecScrollRight = 609,
                         ecInsertMode = 610, ecOverwriteMode = 611, ecToggleMode = 612, ecBlockIndent = 613,
                         ecBlockUnindent = 614, ecDelete = 615;
constexpr TEditorCommand ecUserFirst = 1001;
// Bookmark n (0..9): ecGotoMarker0 + n, ecToggleMarker0 + n.
constexpr TEditorCommand ecGotoMarker0 = 701;
constexpr TEditorCommand ecToggleMarker0 = 751;
constexpr TEditorCommand ecRecherche = 1002, ecRemplace = 1003, ecRechercheSuive = 1004;

// The names of the commands, in the order of the command groups.
struct EditorCommandIdent {
  TEditorCommand code;
  const char* name;
};
constexpr int kEditorCommandIdentCount = 86;
extern const EditorCommandIdent EditorCommandIdents[kEditorCommandIdentCount];

// False when the map has no such code (name) or name (code); names compare
// without regard to case.
bool EditorCommandToIdent(int code, std::string& ident);
bool IdentToEditorCommand(const std::string& ident, int& code);
// The name, or the code in decimal.
std::string EditorCommandToText(int code);

// Setting a shortcut that another binding of the table holds.
class EKeyException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TKeyStroke : public TCollectionItem {
 public:
  explicit TKeyStroke(TCollection* collection) : TCollectionItem(collection) {}
  std::string ClassName() const override { return "TKeyStroke"; }

  WORD Key = 0;
  TShiftState Shift = 0;  // ssShift, ssAlt, ssCtrl only

  TShortCut ShortCut() const { return ::ShortCut(Key, Shift); }
  // Raises EKeyException "Shortcut already exists" when another binding of
  // the table holds a non-zero value; the binding then stays as it was.
  void SetShortCut(TShortCut value);
  TEditorCommand Command() const { return command_; }
  void SetCommand(TEditorCommand c) {
    if (c != command_) command_ = c;
  }

  // "name - shortcut", or the default name for a key without a text.
  std::string DisplayName() const override;
  void Assign(const TCollectionItem& source) override;

 private:
  TEditorCommand command_ = ecNone;
};

class TKeyStrokes : public TCollection {
 public:
  explicit TKeyStrokes(TUniEdit* editor);
  std::string ClassName() const override { return "TKeyStrokes"; }
  void* Owner() const override { return editor_; }
  TUniEdit* Editor() const { return editor_; }

  TKeyStroke* Add() { return static_cast<TKeyStroke*>(TCollection::Add()); }
  // nullptr out of range.
  TKeyStroke* Items(int i) const { return static_cast<TKeyStroke*>(TCollection::Items(i)); }
  void Assign(const TCollection& source) override;

  // Index of the first binding of that key and shift state (or shortcut); -1 when none.
  int FindKeystroke(WORD key, TShiftState shift) const;
  int FindShortCut(TShortCut shortcut) const;
  // Clears the table and adds the 77 default bindings.
  void KeyTableDefaults();
  // The command bound to the key, ecNone when none.
  TEditorCommand TranslateKeyCode(WORD key, TShiftState shift) const;

 private:
  TUniEdit* editor_;
};
