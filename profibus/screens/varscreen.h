// The global-variables editor's handlers (screen EVARGLOB): the source of
// the project's unit MVARGLOB in two editors, its declarations (Window4)
// and its initialisation (Window3), saved and compiled when the screen
// closes after a change. Each handler runs in the screen's cycle with its
// figure current.
#pragma once
#include <cstdint>
#include <string>

#include "compiler/front/compileerrors.h"
#include "platform/controls/forms.h"

namespace evarglob {

// What the editor keeps between passes of its cycle, apart from the change
// flags and the declaration line count below.
struct GlobalsEditorState {
  // Set when the declarations editor is created: the next pass loads the file.
  uint8_t ReloadRequest = 0;
  // The initialisation lines of the last save.
  int32_t InitialisationLineCount = 0;
  // The last save could not write the source, or refused a character the
  // source cannot hold (told, nothing written).
  bool WriteFailed = false;
  // The source was there but could not be read: the editors do not hold it,
  // so a save asks before replacing it.
  bool SourceUnreadable = false;
  // The first error of the last compile (empty text: none).
  CompileErrorState CompileErrors;
};

// The editor's state, shared by its handlers.
GlobalsEditorState& ScreenState();

void DeclarationsMemo();
void InitialisationMemo();
void Splitter();
void ErrorText();
void PrintButton();

// The editors were changed since the source was loaded.
extern uint8_t DeclarationsChanged;
extern uint8_t InitialisationChanged;
// 2 plus the declaration lines of the last save.
extern int32_t DeclarationsLineCount;

// Reads "MVARGLOB.Pas" of the project folder into the two editors, past its
// first three lines: the declarations up to "BEGIN", the initialisation up
// to "END." (both exactly), or to the end of the file.
void LoadGlobalsSource();
// Compiles the editors' text and, when it compiles, writes it as the source
// (after a ".Bak" copy of the old one) with its unit, and reloads the
// store's variables. False when no declaration is left (source and unit are
// then deleted, the ".Bak" copy kept), when the text does not compile (the
// error in the state; source, backup and unit stay as they were), or when
// the source cannot be written or an editor holds a character Windows-1252
// cannot (an error box naming it, the character selected, the old files kept).
bool SaveGlobalsSource();
// Beeps, marks the first compile error's line from its column in the editor
// that holds it, and shows its text in Text2.
void ShowGlobalsCompileError();
// The close procedure: after a change saves and compiles, and refuses to
// close on a compile error or a source that could not be written.
void GlobalsCloseCheck(TCloseAction& action);
// Saves and compiles after a change, then prints the source.
void PrintGlobals();
// Appends text to the caret's line of the current editor, caret after it.
void AppendToCaretLine(const std::string& text);

}  // namespace evarglob
