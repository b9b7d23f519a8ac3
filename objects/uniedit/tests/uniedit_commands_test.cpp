/*
 * Drives the editor's command processor, key handling and undo list through table cases and
 * scenario tests. The Commands table runs one command on a small text and checks the lines, the
 * caret, the selection, how many undo entries the command added and the type now on top of the
 * undo list. The Edit tests send keys and commands and check undo grouping, bookmarks, block
 * indent and smart tabs. Replay and UndoReturn undo whole sequences back to their start text.
 * Texts are written with '|' between lines, and each '|' becomes a line break before loading.
 */
#include <gtest/gtest.h>

#include <vector>

#include "objects/uniedit/uniedit.h"
#include "platform/controls/dialogs.h"
#include "platform/events/messages.h"
#include "support/editor_fixture.h"

namespace {

// Widens each byte to one char16_t, which suits the plain ASCII texts used here.
std::u16string W(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

// The store's lines joined with '|'.
std::u16string Joined(const std::vector<std::u16string>& lines) {
  std::u16string out;
  // No separator goes before the first line, so an empty store and a store holding one empty line
  // both give an empty string.
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? u"|" : u"") + lines[i];
  return out;
}

struct Step {
  TEditorCommand command;
  // Zero for steps that are not typed characters.
  char16_t ch = 0;
};

struct CommandCase {
  const char* name;
  const char* text;  // lines joined with '|'
  TPoint caret, selFrom, selTo;  // no selection when equal
  std::vector<Step> before;      // run before the command under test
  Step step;
  const char* after;  // expected lines joined with '|'
  // For an empty selection, the caret and both block ends are the same point.
  TPoint caretAfter, beginAfter, endAfter;
  int added;          // undo entries the command added
  uint8_t undoType;   // the type of the entry now to undo
};

constexpr TPoint P(int x, int y) { return TPoint{x, y}; }

// Four lines: "ab cd", "ef", an empty line and "gh". The last line's end is (2,3), which is where
// the EditorBottom cases land.
const char* const kText = "ab cd|ef||gh";

// Each CommandCase runs as its own test, named after its name field.
class Commands : public EditorTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Commands, ChangeTextCaretSelectionAndUndo) {
  const CommandCase& c = GetParam();
  // Every dialog a command raises gets a default DialogAnswer. The Find and Replace cases then
  // expect the text and caret unchanged.
  SetDialogResponder([](const DialogRequest&) { return DialogAnswer{}; });
  ed_->VisibleLines = 2;
  ed_->VisibleColumns = 4;
  std::u16string text = W(c.text);
  for (char16_t& ch : text)
    if (ch == u'|') ch = u'\n';
  Load(text, c.caret);
  // Collapses the selection onto the caret before any range is applied.
  ed_->SetBlockBegin(c.caret);
  if (c.selFrom != c.selTo) {
    ed_->SetBlockBegin(c.selFrom);
    ed_->SetBlockEnd(c.selTo);
  }
  // The set-up steps get no data pointer.
  for (const Step& s : c.before) ed_->CommandProcessor(s.command, s.ch, nullptr);
  // Counted after the set-up steps, so added measures only the command under test.
  const int count = ed_->UndoList().Count();
  // Data for the command. The Goto and SelectGoto cases expect the caret to end at this point.
  TPoint target = P(1, 1);
  ed_->CommandProcessor(c.step.command, c.step.ch, &target);
  EXPECT_EQ(Joined(Lines()), W(c.after));
  EXPECT_EQ(ed_->GetCaretXY(), c.caretAfter);
  EXPECT_EQ(ed_->BlockBegin(), c.beginAfter);
  EXPECT_EQ(ed_->BlockEnd(), c.endAfter);
  // Undo does not shrink Count. In the Redo case, the undo and the redo together add nothing.
  EXPECT_EQ(ed_->UndoList().Count() - count, c.added);
  // The table gives 0 where nothing is left to undo. In the Undo case the typed x has been undone,
  // so Count is unchanged but the top type is 0.
  EXPECT_EQ(ed_->UndoList().PeekUndoType(), c.undoType);
}

// clang-format off
const CommandCase kCases[] = {
  {"Left", kText, P(1, 0), {}, {}, {}, {ecLeft}, kText, P(0, 0), P(0, 0), P(0, 0), 1, ctCaret},
  {"SelectLeft", kText, P(2, 0), {}, {}, {}, {ecSelectLeft}, kText, P(1, 0), P(2, 0), P(1, 0), 1, ctCaret},
  {"Right", kText, P(1, 0), {}, {}, {}, {ecRight}, kText, P(2, 0), P(2, 0), P(2, 0), 1, ctCaret},
  {"SelectRight", kText, P(1, 0), {}, {}, {}, {ecSelectRight}, kText, P(2, 0), P(1, 0), P(2, 0), 1, ctCaret},
  {"Up", kText, P(1, 1), {}, {}, {}, {ecUp}, kText, P(1, 0), P(1, 0), P(1, 0), 1, ctCaret},
  {"SelectUp", kText, P(1, 1), {}, {}, {}, {ecSelectUp}, kText, P(1, 0), P(1, 1), P(1, 0), 1, ctCaret},
  {"Down", kText, P(1, 0), {}, {}, {}, {ecDown}, kText, P(1, 1), P(1, 1), P(1, 1), 1, ctCaret},
  {"SelectDown", kText, P(1, 0), {}, {}, {}, {ecSelectDown}, kText, P(1, 1), P(1, 0), P(1, 1), 1, ctCaret},
  {"WordLeft", kText, P(4, 0), {}, {}, {}, {ecWordLeft}, kText, P(3, 0), P(3, 0), P(3, 0), 1, ctCaret},
  {"SelectWordLeft", kText, P(4, 0), {}, {}, {}, {ecSelectWordLeft}, kText, P(3, 0), P(4, 0), P(3, 0), 1, ctCaret},
  {"WordRight", kText, P(0, 0), {}, {}, {}, {ecWordRight}, kText, P(3, 0), P(3, 0), P(3, 0), 1, ctCaret},
  {"SelectWordRight", kText, P(0, 0), {}, {}, {}, {ecSelectWordRight}, kText, P(3, 0), P(0, 0), P(3, 0), 1, ctCaret},
  {"LineStart", kText, P(3, 0), {}, {}, {}, {ecLineStart}, kText, P(0, 0), P(0, 0), P(0, 0), 1, ctCaret},
  {"SelectLineStart", kText, P(3, 0), {}, {}, {}, {ecSelectLineStart}, kText, P(0, 0), P(3, 0), P(0, 0), 1, ctCaret},
  {"LineEnd", kText, P(0, 0), {}, {}, {}, {ecLineEnd}, kText, P(5, 0), P(5, 0), P(5, 0), 1, ctCaret},
  {"LineEndTrims", "ab  |x", P(0, 0), {}, {}, {}, {ecLineEnd}, "ab|x", P(2, 0), P(2, 0), P(2, 0), 1, ctCaret},
  {"SelectLineEnd", kText, P(0, 0), {}, {}, {}, {ecSelectLineEnd}, kText, P(5, 0), P(0, 0), P(5, 0), 1, ctCaret},
  {"PageUp", kText, P(1, 3), {}, {}, {}, {ecPageUp}, kText, P(1, 1), P(1, 1), P(1, 1), 1, ctCaret},
  {"SelectPageUp", kText, P(1, 3), {}, {}, {}, {ecSelectPageUp}, kText, P(1, 1), P(1, 3), P(1, 1), 1, ctCaret},
  {"PageDown", kText, P(1, 0), {}, {}, {}, {ecPageDown}, kText, P(1, 2), P(1, 2), P(1, 2), 1, ctCaret},
  {"SelectPageDown", kText, P(1, 0), {}, {}, {}, {ecSelectPageDown}, kText, P(1, 2), P(1, 0), P(1, 2), 1, ctCaret},
  {"PageLeft", kText, P(6, 0), {}, {}, {}, {ecPageLeft}, kText, P(2, 0), P(2, 0), P(2, 0), 1, ctCaret},
  {"SelectPageLeft", kText, P(6, 0), {}, {}, {}, {ecSelectPageLeft}, kText, P(2, 0), P(6, 0), P(2, 0), 1, ctCaret},
  {"PageRight", kText, P(0, 0), {}, {}, {}, {ecPageRight}, kText, P(4, 0), P(4, 0), P(4, 0), 1, ctCaret},
  {"SelectPageRight", kText, P(0, 0), {}, {}, {}, {ecSelectPageRight}, kText, P(4, 0), P(0, 0), P(4, 0), 1, ctCaret},
  {"PageTop", kText, P(0, 1), {}, {}, {}, {ecPageTop}, kText, P(0, 0), P(0, 0), P(0, 0), 1, ctCaret},
  {"SelectPageTop", kText, P(0, 1), {}, {}, {}, {ecSelectPageTop}, kText, P(0, 0), P(0, 1), P(0, 0), 1, ctCaret},
  {"PageBottom", kText, P(0, 0), {}, {}, {}, {ecPageBottom}, kText, P(0, 1), P(0, 1), P(0, 1), 1, ctCaret},
  {"SelectPageBottom", kText, P(0, 0), {}, {}, {}, {ecSelectPageBottom}, kText, P(0, 1), P(0, 0), P(0, 1), 1, ctCaret},
  {"EditorTop", kText, P(1, 3), {}, {}, {}, {ecEditorTop}, kText, P(0, 0), P(0, 0), P(0, 0), 1, ctCaret},
  {"SelectEditorTop", kText, P(1, 3), {}, {}, {}, {ecSelectEditorTop}, kText, P(0, 0), P(1, 3), P(0, 0), 1, ctCaret},
  {"EditorBottom", kText, P(0, 0), {}, {}, {}, {ecEditorBottom}, kText, P(2, 3), P(2, 3), P(2, 3), 1, ctCaret},
  {"SelectEditorBottom", kText, P(0, 0), {}, {}, {}, {ecSelectEditorBottom}, kText, P(2, 3), P(0, 0), P(2, 3), 1, ctCaret},
  {"Goto", kText, P(0, 0), {}, {}, {}, {ecGoto}, kText, P(1, 1), P(1, 1), P(1, 1), 1, ctCaret},
  {"SelectGoto", kText, P(0, 0), {}, {}, {}, {ecSelectGoto}, kText, P(1, 1), P(0, 0), P(1, 1), 1, ctCaret},
  {"SelectAll", kText, P(0, 0), {}, {}, {}, {ecSelectAll}, kText, P(3, 3), P(0, 0), P(3, 3), 1, ctCaret},
  {"Backspace", kText, P(2, 1), {}, {}, {}, {ecDeleteLastChar}, "ab cd|e||gh", P(1, 1), P(1, 1), P(1, 1), 1, ctDelete},
  {"BackspaceSelection", kText, P(2, 0), P(0, 0), P(2, 0), {}, {ecDeleteLastChar}, " cd|ef||gh", P(0, 0), P(0, 0), P(0, 0), 1, ctDelete},
  {"BackspaceBeyondEnd", kText, P(4, 1), {}, {}, {}, {ecDeleteLastChar}, kText, P(3, 1), P(3, 1), P(3, 1), 1, ctCaret},
  {"BackspaceInsideTab", "\tx", P(3, 0), {}, {}, {}, {ecDeleteLastChar}, "x", P(0, 0), P(0, 0), P(0, 0), 1, ctDelete},
  {"BackspaceUnindents", "ab cd|    x", P(4, 1), {}, {}, {}, {ecDeleteLastChar}, "ab cd|   x", P(3, 1), P(3, 1), P(3, 1), 1, ctDelete},
  {"BackspaceFirstLine", kText, P(0, 0), {}, {}, {}, {ecDeleteLastChar}, kText, P(0, 0), P(0, 0), P(0, 0), 0, 0},
  {"Delete", kText, P(0, 1), {}, {}, {}, {ecDeleteChar}, "ab cd|f||gh", P(0, 1), P(0, 1), P(0, 1), 1, ctDelete},
  {"DeleteJoinsPadded", kText, P(4, 1), {}, {}, {}, {ecDeleteChar}, "ab cd|ef  |gh", P(4, 1), P(4, 1), P(4, 1), 1, ctDelete},
  {"DeleteAtEndOfText", kText, P(2, 3), {}, {}, {}, {ecDeleteChar}, kText, P(2, 3), P(2, 3), P(2, 3), 0, 0},
  {"DeleteWord", kText, P(0, 0), {}, {}, {}, {ecDeleteWord}, "cd|ef||gh", P(0, 0), P(0, 0), P(0, 0), 1, ctDelete},
  {"DeleteLastWord", kText, P(5, 0), {}, {}, {}, {ecDeleteLastWord}, "ab |ef||gh", P(3, 0), P(3, 0), P(3, 0), 1, ctDelete},
  {"DeleteBOL", kText, P(3, 0), {}, {}, {}, {ecDeleteBOL}, "cd|ef||gh", P(0, 0), P(0, 0), P(0, 0), 1, ctDelete},
  {"DeleteEOL", kText, P(2, 0), {}, {}, {}, {ecDeleteEOL}, "ab|ef||gh", P(2, 0), P(2, 0), P(2, 0), 1, ctDelete},
  {"DeleteLine", kText, P(1, 1), {}, {}, {}, {ecDeleteLine}, "ab cd||gh", P(0, 1), P(0, 1), P(0, 1), 1, ctDelete},
  {"DeleteLastLine", kText, P(1, 3), {}, {}, {}, {ecDeleteLine}, "ab cd|ef|", P(0, 2), P(0, 2), P(0, 2), 1, ctDelete},
  {"ClearAll", kText, P(1, 1), {}, {}, {}, {ecClearAll}, "", P(0, 0), P(0, 0), P(0, 0), 2, ctDelete},
  {"LineBreak", kText, P(3, 0), P(1, 0), P(3, 0), {}, {ecLineBreak}, "a|cd|ef||gh", P(0, 1), P(0, 1), P(0, 1), 1, ctPaste},
  {"LineBreakTrims", kText, P(4, 0), P(3, 0), P(4, 0), {}, {ecLineBreak}, "ab|d|ef||gh", P(0, 1), P(0, 1), P(0, 1), 1, ctPaste},
  {"LineBreakAtCaret", kText, P(1, 0), {}, {}, {}, {ecLineBreak}, "a|b cd|ef||gh", P(0, 1), P(0, 1), P(0, 1), 1, ctPaste},
  {"LineBreakTrimsAtCaret", "ab  cd|x", P(4, 0), {}, {}, {}, {ecLineBreak}, "ab|cd|x", P(0, 1), P(0, 1), P(0, 1), 1, ctPaste},
  {"LineBreakPastLineEnd", kText, P(9, 1), {}, {}, {}, {ecLineBreak}, "ab cd|ef|||gh", P(0, 2), P(0, 2), P(0, 2), 1, ctPaste},
  {"InsertLineAtCaret", kText, P(1, 0), {}, {}, {}, {ecInsertLine}, "a|b cd|ef||gh", P(1, 0), P(1, 0), P(1, 0), 1, ctPaste},
  {"InsertLine", kText, P(3, 0), P(1, 0), P(3, 0), {}, {ecInsertLine}, "a|cd|ef||gh", P(1, 0), P(1, 0), P(1, 0), 1, ctPaste},
  {"Char", kText, P(1, 1), {}, {}, {}, {ecChar, u'x'}, "ab cd|exf||gh", P(2, 1), P(2, 1), P(2, 1), 1, ctInsert},
  {"CharPads", kText, P(4, 1), {}, {}, {}, {ecChar, u'x'}, "ab cd|ef  x||gh", P(5, 1), P(5, 1), P(5, 1), 1, ctInsert},
  {"CharOverSelection", kText, P(2, 0), P(0, 0), P(2, 0), {}, {ecChar, u'x'}, "x cd|ef||gh", P(1, 0), P(1, 0), P(1, 0), 1, ctPaste},
  {"ControlCharIgnored", kText, P(1, 1), {}, {}, {}, {ecChar, 7}, kText, P(1, 1), P(1, 1), P(1, 1), 0, 0},
  {"Overwrite", kText, P(1, 1), {}, {}, {{ecOverwriteMode}}, {ecChar, u'x'}, "ab cd|ex||gh", P(2, 1), P(2, 1), P(2, 1), 1, ctSelection},
  {"OverwriteTab", kText, P(1, 1), {}, {}, {{ecOverwriteMode}}, {ecChar, u'\t'}, kText, P(8, 1), P(8, 1), P(8, 1), 1, ctCaret},
  {"Undo", kText, P(1, 1), {}, {}, {{ecChar, u'x'}}, {ecUndo}, kText, P(1, 1), P(1, 1), P(1, 1), 0, 0},
  {"Redo", kText, P(1, 1), {}, {}, {{ecChar, u'x'}, {ecUndo}}, {ecRedo}, "ab cd|exf||gh", P(2, 1), P(2, 1), P(2, 1), 0, ctInsert},
  {"Cut", kText, P(2, 0), P(0, 0), P(2, 0), {}, {ecCut}, " cd|ef||gh", P(0, 0), P(0, 0), P(0, 0), 1, ctDelete},
  {"CutNoSelection", kText, P(2, 0), {}, {}, {}, {ecCut}, kText, P(2, 0), P(2, 0), P(2, 0), 0, 0},
  {"Copy", kText, P(2, 0), P(0, 0), P(2, 0), {}, {ecCopy}, kText, P(2, 0), P(0, 0), P(2, 0), 0, 0},
  {"Paste", kText, P(2, 0), P(0, 0), P(2, 0), {{ecCopy}, {ecLineEnd}}, {ecPaste}, "ab cdab|ef||gh", P(7, 0), P(7, 0), P(7, 0), 1, ctPaste},
  {"ScrollUp", kText, P(0, 3), {}, {}, {}, {ecScrollUp}, kText, P(0, 2), P(0, 3), P(0, 3), 0, 0},
  {"ScrollDown", kText, P(0, 0), {}, {}, {}, {ecScrollDown}, kText, P(0, 1), P(0, 0), P(0, 0), 0, 0},
  {"ScrollRight", kText, P(0, 0), {}, {}, {}, {ecScrollRight}, kText, P(1, 0), P(0, 0), P(0, 0), 0, 0},
  {"ScrollLeft", kText, P(0, 0), {}, {}, {{ecScrollRight}}, {ecScrollLeft}, kText, P(1, 0), P(0, 0), P(0, 0), 0, 0},
  {"InsertMode", kText, P(1, 0), {}, {}, {}, {ecInsertMode}, kText, P(1, 0), P(1, 0), P(1, 0), 0, 0},
  {"OverwriteMode", kText, P(1, 0), {}, {}, {}, {ecOverwriteMode}, kText, P(1, 0), P(1, 0), P(1, 0), 0, 0},
  {"ToggleMode", kText, P(1, 0), {}, {}, {}, {ecToggleMode}, kText, P(1, 0), P(1, 0), P(1, 0), 0, 0},
  {"BlockIndent", kText, P(0, 0), P(0, 0), P(0, 1), {}, {ecBlockIndent}, "  ab cd|ef||gh", P(2, 0), P(2, 0), P(0, 1), 1, ctIndent},
  {"BlockUnindent", "   ab|\tx", P(4, 1), P(1, 0), P(4, 1), {}, {ecBlockUnindent}, " ab|      x", P(6, 1), P(1, 0), P(6, 1), 1, ctIndent},
  {"BlockIndentNoSelection", kText, P(0, 0), {}, {}, {}, {ecBlockIndent}, kText, P(0, 0), P(0, 0), P(0, 0), 0, 0},
  {"DeleteDoesNothing", kText, P(1, 0), {}, {}, {}, {ecDelete}, kText, P(1, 0), P(1, 0), P(1, 0), 0, 0},
  {"GotoUnsetBookmark", kText, P(1, 1), {}, {}, {}, {ecGotoMarker0}, kText, P(1, 1), P(1, 1), P(1, 1), 0, 0},
  {"GotoBookmark", kText, P(1, 1), {}, {}, {{ecToggleMarker0 + 3}, {ecEditorTop}}, {ecGotoMarker0 + 3}, kText, P(1, 1), P(0, 0), P(0, 0), 0, ctCaret},
  {"ToggleBookmark", kText, P(1, 1), {}, {}, {}, {ecToggleMarker0}, kText, P(1, 1), P(1, 1), P(1, 1), 0, 0},
  {"Find", kText, P(1, 1), {}, {}, {}, {ecRecherche}, kText, P(1, 1), P(1, 1), P(1, 1), 0, 0},
  {"Replace", kText, P(1, 1), {}, {}, {}, {ecRemplace}, kText, P(1, 1), P(1, 1), P(1, 1), 0, 0},
  {"FindNext", kText, P(1, 1), {}, {}, {}, {ecRechercheSuive}, kText, P(1, 1), P(1, 1), P(1, 1), 0, 0},
  {"None", kText, P(1, 1), {}, {}, {}, {ecNone}, kText, P(1, 1), P(1, 1), P(1, 1), 0, 0},
  {"UserFirst", kText, P(1, 1), {}, {}, {}, {ecUserFirst}, kText, P(1, 1), P(1, 1), P(1, 1), 0, 0},
  {"Unknown", kText, P(1, 1), {}, {}, {}, {500}, kText, P(1, 1), P(1, 1), P(1, 1), 0, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, Commands, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CommandCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

class Edit : public EditorTest {
 protected:
  // Runs a command with no data, as the set-up steps do.
  void Run(TEditorCommand c, char16_t ch = 0) { ed_->CommandProcessor(c, ch, nullptr); }
  void Key(WORD key, TShiftState shift = 0) {
    // KeyDown takes the key by reference, and a zero afterwards shows the editor bound and handled
    // it. Every key sent through Key must therefore be bound.
    ed_->KeyDown(key, shift);
    EXPECT_EQ(key, 0);
    ed_->KeyUp(key, shift);
  }
  // Lines given joined with '|'.
  void LoadLines(const char* text, TPoint caret = {}) {
    std::u16string t = W(text);
    for (char16_t& ch : t)
      if (ch == u'|') ch = u'\n';
    Load(t, caret);
    // Collapses the selection onto the caret, as the table test does.
    ed_->SetBlockBegin(caret);
  }
  void Select(TPoint a, TPoint b) {
    ed_->SetBlockBegin(a);
    ed_->SetBlockEnd(b);
  }
  std::u16string Text() const { return Joined(Lines()); }
};

// A, Return, B as the keyboard sends them: the Return's character after its
// key is not typed as well.
TEST_F(Edit, ReturnWithoutASelectionStartsANewLine) {
  LoadLines("");
  // Each press is KeyDown, KeyPress and KeyUp, in the order the keyboard sends them. The key is
  // copied because KeyDown may clear it.
  auto press = [&](WORD key, char16_t ch) {
    WORD k = key;
    ed_->KeyDown(k, 0);
    ed_->KeyPress(ch);
    ed_->KeyUp(k, 0);
  };
  press('A', u'A');
  press(VK_RETURN, u'\r');
  press('B', u'B');
  EXPECT_EQ(Text(), u"A|B");
  EXPECT_EQ(ed_->GetCaretXY(), P(1, 1));
  // Two undos take back the B and then the line break, leaving only the A.
  Run(ecUndo);
  Run(ecUndo);
  EXPECT_EQ(Text(), u"A");
}

TEST_F(Edit, TypedLettersUndoAsOneGroupAndACaretMoveAsAnother) {
  LoadLines("x");
  // KeyPress inserts at the caret, so the letters land before the x and the caret ends at (3,0).
  for (char16_t ch : std::u16string(u"abc")) {
    char16_t k = ch;
    ed_->KeyPress(k);
  }
  // The caret move becomes its own undo entry, separate from the typed group.
  Key(VK_LEFT);
  EXPECT_EQ(Text(), u"abcx");
  // The first undo only puts the caret back from (2,0) to (3,0) and leaves the text alone.
  Key('Z', ssCtrl);
  EXPECT_EQ(Text(), u"abcx");
  EXPECT_EQ(ed_->GetCaretXY(), P(3, 0));
  // The second undo removes all three letters at once.
  Key('Z', ssCtrl);
  EXPECT_EQ(Text(), u"x");
  EXPECT_EQ(ed_->GetCaretXY(), P(0, 0));
  // Ctrl+Shift+Z redoes the whole group.
  Key('Z', ssCtrl | ssShift);
  EXPECT_EQ(Text(), u"abcx");
  EXPECT_EQ(ed_->GetCaretXY(), P(3, 0));
  // Without group undo one letter goes at a time.
  ed_->Options &= ~eoGroupUndo;
  // The option is read at undo time: the letters were typed with grouping on, yet this undo takes
  // back only the c.
  Run(ecUndo);
  EXPECT_EQ(Text(), u"abx");
}

TEST_F(Edit, KeyDownSwallowsTheFollowingKeyPress) {
  LoadLines("ab");
  WORD key = VK_RIGHT;
  // Right is a bound key, so the editor handles it and swallows the character that follows.
  ed_->KeyDown(key, 0);
  char16_t ch = u'z';
  ed_->KeyPress(ch);
  EXPECT_EQ(Text(), u"ab");
  ed_->KeyUp(key, 0);
  // After KeyUp the character is typed at the caret, which Right moved to (1,0), giving azb.
  ed_->KeyPress(ch);
  EXPECT_EQ(Text(), u"azb");
}

TEST_F(Edit, ProcessCommandHandlersMayChangeTheCommand) {
  LoadLines("ab");
  // The handler sees every command with its character and may rewrite either one; here q is typed
  // as Q.
  ed_->OnProcessCommand = [](TEditorCommand& c, char16_t& ch, void*) {
    if (c == ecChar) ch = u'Q';
  };
  TEditorCommand seenUser = 0;
  // ecRecherche reaches the user-command handler, which cancels it by setting ecNone.
  ed_->OnProcessUserCommand = [&](TEditorCommand& c, char16_t&, void*) {
    seenUser = c;
    c = ecNone;
  };
  Run(ecChar, u'q');
  Run(ecRecherche);
  EXPECT_EQ(Text(), u"Qab");
  EXPECT_EQ(seenUser, ecRecherche);
  // An empty dialog log shows the cancelled find opened nothing.
  EXPECT_TRUE(TakeDialogLog().empty());
}

TEST_F(Edit, BackspaceAtLineStartJoinsAndMovesBookmarks) {
  LoadLines("one|two|three|four", P(0, 2));
  // Bookmark 1 sits on the line being joined, bookmark 2 on the line below it and bookmark 3 on
  // the line above.
  ed_->SetBookmark(1, 2, 2);
  ed_->SetBookmark(2, 0, 3);
  ed_->SetBookmark(3, 0, 1);
  Key(VK_BACK);
  // The caret lands at the end of the old "two", column 3. Bookmarks on or below the removed break
  // move up one line, and the one above stays put.
  EXPECT_EQ(Text(), u"one|twothree|four");
  EXPECT_EQ(ed_->GetCaretXY(), P(3, 1));
  EXPECT_EQ(ed_->Bookmarks[1].Y, 1);
  EXPECT_EQ(ed_->Bookmarks[2].Y, 2);
  EXPECT_EQ(ed_->Bookmarks[3].Y, 1);
  // The removed text is the line break itself, in CR LF form.
  EXPECT_EQ(ed_->UndoList().Items(ed_->UndoList().Current())->OldText, u"\r\n");
  Run(ecUndo);
  EXPECT_EQ(Text(), u"one|two|three|four");
}

TEST_F(Edit, OverwriteAtLineEndAppendsAndUndoRemoves) {
  LoadLines("ab|c", P(2, 0));
  Run(ecOverwriteMode);
  EXPECT_FALSE(ed_->HasOption(eoInsertMode));
  // There is nothing under the caret at the line end, so the z is appended rather than written
  // over a character.
  Run(ecChar, u'z');
  EXPECT_EQ(Text(), u"abz|c");
  // The entry records what was overwritten, here nothing, and what replaced it.
  const TChange* c = ed_->UndoList().Items(ed_->UndoList().Current());
  EXPECT_EQ(c->ChangeType, ctSelection);
  EXPECT_EQ(c->OldText, u"");
  EXPECT_EQ(c->NewText, u"z");
  // Undo removes the appended z and returns the caret to (2,0).
  Run(ecUndo);
  EXPECT_EQ(Text(), u"ab|c");
  EXPECT_EQ(ed_->GetCaretXY(), P(2, 0));
  Run(ecRedo);
  EXPECT_EQ(Text(), u"abz|c");
  Run(ecToggleMode);
  EXPECT_TRUE(ed_->HasOption(eoInsertMode));
}

TEST_F(Edit, SmartTabReachesTheNextWordOfTheLineAbove) {
  LoadLines("one  two|x", P(0, 1));
  ASSERT_TRUE(ed_->HasOption(eoSmartTabs));
  // Tab is not bound: it arrives as a key press.
  char16_t tab = u'\t';
  // The next word on the line above starts at column 5, after "one" and two blanks, so five spaces
  // are inserted before the x.
  ed_->KeyPress(tab);
  EXPECT_EQ(Text(), u"one  two|     x");
  EXPECT_EQ(ed_->GetCaretXY(), P(5, 1));
  Run(ecUndo);
  EXPECT_EQ(Text(), u"one  two|x");
}

TEST_F(Edit, SmartTabWithASelectionShiftsTheSelection) {
  LoadLines("one  two|x yz", P(0, 1));
  Select(P(2, 1), P(4, 1));
  // The tab is inserted at the caret at column 0, not over the selection. The selected yz moves
  // right by the five inserted columns, from 2..4 to 7..9.
  Run(ecChar, u'\t');
  EXPECT_EQ(Text(), u"one  two|     x yz");
  EXPECT_EQ(ed_->GetCaretXY(), P(5, 1));
  EXPECT_EQ(ed_->BlockBegin(), P(7, 1));
  EXPECT_EQ(ed_->BlockEnd(), P(9, 1));
  EXPECT_EQ(ed_->GetSelText(), u"yz");
  Run(ecUndo);
  EXPECT_EQ(Text(), u"one  two|x yz");
}

TEST_F(Edit, CtrlRightAtLineEnds) {
  LoadLines("ab cd|ef", P(3, 1));
  // The caret starts at the beginning of "ef" for the first Ctrl+Right.
  ed_->SetCaretXY(P(0, 1));
  Key(VK_RIGHT, ssCtrl);
  EXPECT_EQ(ed_->GetCaretXY(), P(2, 1));  // no space after the caret: line end
  Key(VK_RIGHT, ssCtrl);
  EXPECT_EQ(ed_->GetCaretXY(), P(2, 1));  // last line: stays
  LoadLines("ab|   |c", P(2, 0));
  Key(VK_RIGHT, ssCtrl);
  EXPECT_EQ(ed_->GetCaretXY(), P(0, 1));
}

TEST_F(Edit, BlockIndentTouchesOnlyTheSelectedLinesAndReplays) {
  LoadLines("l0|l1|line2|\tl3|l4|l5|l6", P(0, 5));
  Select(P(3, 2), P(0, 5));
  Key('I', ssCtrl | ssShift);
  // Indenting adds two columns to each line. The tab in l3 counts as eight columns, so that line
  // gets ten spaces.
  const std::u16string indented = u"l0|l1|  line2|          l3|  l4|l5|l6";
  EXPECT_EQ(Text(), indented);
  // The block begin moves with its line's text from column 3 to column 5, while the end at column
  // 0 stays.
  EXPECT_EQ(ed_->BlockBegin(), P(5, 2));
  EXPECT_EQ(ed_->BlockEnd(), P(0, 5));
  EXPECT_EQ(ed_->UndoList().PeekUndoType(), ctIndent);
  Run(ecUndo);
  // Undo brings back both the tab and the original selection.
  EXPECT_EQ(Text(), u"l0|l1|line2|\tl3|l4|l5|l6");
  EXPECT_EQ(ed_->BlockBegin(), P(3, 2));
  EXPECT_EQ(ed_->BlockEnd(), P(0, 5));
  Run(ecRedo);
  EXPECT_EQ(Text(), indented);
  // Ctrl+Shift+U takes two columns off each selected line, so the ten spaces become eight.
  Key('U', ssCtrl | ssShift);
  EXPECT_EQ(Text(), u"l0|l1|line2|        l3|l4|l5|l6");
}

// Every change undone gives the text back, and redone gives the change again.
struct ReplayCase {
  const char* name;
  const char* text;
  TPoint caret, selFrom, selTo;
  std::vector<Step> steps;
};

class Replay : public Edit, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(Replay, UndoRestoresAndRedoRepeats) {
  const ReplayCase& c = GetParam();
  // With grouping off, each undo takes back a single entry.
  ed_->Options &= ~eoGroupUndo;
  LoadLines(c.text, c.caret);
  // The selection is set after LoadLines, because LoadLines collapsed it onto the caret.
  if (c.selFrom != c.selTo) Select(c.selFrom, c.selTo);
  const std::u16string original = Text();
  std::vector<std::u16string> states{original};
  for (const Step& s : c.steps) {
    const int count = ed_->UndoList().Count();
    Run(s.command, s.ch);
    // A state is kept only for commands that added an entry. Caret-only entries repeat the
    // previous text, which the undo and redo loops still expect.
    if (ed_->UndoList().Count() > count) states.push_back(Text());
  }
  // At least one step must have added an entry.
  ASSERT_GT(states.size(), 1u);
  // Undo walks back from the last state to the original, then redo walks forward to the last state
  // again.
  for (size_t i = states.size() - 1; i > 0; --i) {
    Run(ecUndo);
    EXPECT_EQ(Text(), states[i - 1]) << "undo to state " << i - 1;
  }
  for (size_t i = 1; i < states.size(); ++i) {
    Run(ecRedo);
    EXPECT_EQ(Text(), states[i]) << "redo to state " << i;
  }
}

// clang-format off
const ReplayCase kReplays[] = {
  {"JoinLines", "ab|cd|ef", P(0, 2), {}, {}, {{ecDeleteLastChar}, {ecDeleteLastChar}, {ecChar, u'x'}}},
  {"DeleteJoins", "ab|cd|ef", P(2, 0), {}, {}, {{ecDeleteChar}, {ecDeleteChar}, {ecChar, u'x'}}},
  {"DeleteLines", "ab|cd|ef", P(1, 1), {}, {}, {{ecDeleteLine}, {ecDeleteLine}, {ecChar, u'x'}}},
  {"Words", "ab cd ef", P(3, 0), {}, {}, {{ecDeleteWord}, {ecDeleteLastWord}, {ecDeleteEOL}}},
  {"LineBreakTrims", "ab  cd|x", P(4, 0), P(4, 0), P(5, 0), {{ecLineBreak}, {ecChar, u'y'}}},
  {"LineBreaksAtCaret", "ab  cd|x", P(4, 0), {}, {}, {{ecLineBreak}, {ecChar, u'y'}, {ecEditorBottom}, {ecLineBreak}}},
  {"TypeOverSelection", "ab|cd", P(1, 0), P(1, 0), P(1, 1), {{ecChar, u'z'}, {ecSelectLeft}, {ecChar, u'\t'}}},
  {"Overwrite", "abc", P(1, 0), {}, {}, {{ecOverwriteMode}, {ecChar, u'x'}, {ecChar, u'y'}, {ecChar, u'z'}}},
  {"SmartTab", "one  two|x yz", P(0, 1), P(2, 1), P(4, 1), {{ecChar, u'\t'}, {ecChar, u'q'}}},
  {"Indent", " a|\tb|c", P(0, 0), P(0, 0), P(1, 2), {{ecBlockIndent}, {ecBlockUnindent}, {ecBlockUnindent}}},
  {"ClearAll", "ab|cd", P(1, 1), {}, {}, {{ecClearAll}, {ecChar, u'x'}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Changes, Replay, ::testing::ValuesIn(kReplays),
                         [](const ::testing::TestParamInfo<ReplayCase>& i) { return std::string(i.param.name); });

TEST_F(Edit, ReadOnlyIgnoresEveryChangingCommand) {
  LoadLines("ab|cd", P(1, 0));
  Select(P(0, 0), P(1, 1));
  ed_->Options |= eoReadOnly;
  // Each of the 15 changing commands runs with x as its character and a selection spanning both
  // lines.
  for (TEditorCommand c : {ecDeleteLastChar, ecDeleteChar, ecDeleteWord, ecDeleteLastWord, ecDeleteBOL, ecDeleteEOL,
                           ecDeleteLine, ecClearAll, ecLineBreak, ecInsertLine, ecChar, ecCut, ecPaste, ecBlockIndent,
                           ecBlockUnindent})
    Run(c, u'x');
  EXPECT_EQ(Text(), u"ab|cd");
  EXPECT_EQ(ed_->UndoList().Count(), 0);
  // Selecting records a caret entry even in read-only mode, so the count goes to one.
  Run(ecSelectAll);  // not a change
  EXPECT_EQ(ed_->UndoList().Count(), 1);
}

TEST_F(Edit, CommandsOnAnEmptyStoreOrBeyondTheEndAreHarmless) {
  // Every code from 0 to ecRechercheSuive, whether named or not, runs on a freshly cleared store.
  for (TEditorCommand c = 0; c <= ecRechercheSuive; ++c) {
    ed_->Lines().Clear();
    ed_->CommandProcessor(c, u'x', nullptr);
    // Count is read after the command. The caret row must not pass the last line, or 0 when the
    // store is empty.
    EXPECT_LE(ed_->CaretY(), std::max(0, ed_->Lines().Count() - 1)) << c;
  }
  LoadLines("a|b|c", P(0, 2));
  ed_->Lines().Delete(2);
  ed_->Lines().Delete(1);
  for (TEditorCommand c : {ecDeleteLastChar, ecDeleteChar, ecDeleteLine, ecDown, ecChar}) Run(c, u'y');
  // None of these commands may add lines back at that caret.
  EXPECT_EQ(ed_->Lines().Count(), 1);
}

TEST_F(Edit, ToggleBookmarkSetsMovesAndClears) {
  LoadLines("a|b|c", P(0, 1));
  Key('3', ssCtrl | ssShift);
  EXPECT_EQ(ed_->Bookmarks[3].Y, 1);
  ed_->SetCaretXY(P(0, 2));
  Key('3', ssCtrl | ssShift);
  EXPECT_EQ(ed_->Bookmarks[3].Y, 2);
  Key('3', ssCtrl | ssShift);
  EXPECT_FALSE(ed_->Bookmarks[3].Visible);
  // With bookmark keys disabled, the same shortcut no longer sets the bookmark.
  ed_->BookmarkOptions.EnableKeys = false;
  Key('3', ssCtrl | ssShift);
  EXPECT_FALSE(ed_->Bookmarks[3].Visible);
}

TEST_F(Edit, WordAndTabPositions) {
  LoadLines("ab  cd|\tx|  y");
  ed_->SetCaretXY(P(5, 0));
  EXPECT_EQ(ed_->PrevWordPos(), P(4, 0));
  ed_->SetCaretXY(P(0, 1));
  // At column 0, the previous word position is the end of the line above, column 6.
  EXPECT_EQ(ed_->PrevWordPos(), P(6, 0));
  EXPECT_EQ(ed_->SmartTabColumn(0, 1, true), 4);
  EXPECT_EQ(ed_->SmartTabColumn(0, 1, false), 0);
  // Past the end of the line above's text, the column given comes back unchanged.
  EXPECT_EQ(ed_->SmartTabColumn(9, 1, true), 9);
  EXPECT_EQ(ed_->UnindentColumn(5, 1), 4);
  // The unindent column never goes below 0.
  EXPECT_EQ(ed_->UnindentColumn(2, 2), 0);
  EXPECT_EQ(ed_->UnindentColumn(0, 2), 0);
  // Tab stops fall every eight columns, each strictly after the column given: 0 gives 8 and 8
  // gives 16.
  EXPECT_EQ(ed_->NextTabStop(0), 8);
  EXPECT_EQ(ed_->NextTabStop(8), 16);
}

}  // namespace

namespace {

class UndoReturn : public Edit {};

TEST_F(UndoReturn, LeavingALineWithATrailingTabUndoesBackToTheTyping) {
  // The tab spans up to column 7, so c sits at column 8 and the caret after it at column 9.
  LoadLines("b\tc|x", {3, 0});
  ed_->SetCaretXY(TPoint{9, 0});  // after "c"
  // Backspace removes the c, leaving b and the tab.
  Run(ecDeleteLastChar);
  Run(ecDown);
  EXPECT_EQ(Text(), u"b|x") << "the tab left behind is trimmed";
  while (ed_->UndoList().CanUndo()) Run(ecUndo);
  EXPECT_EQ(Text(), u"b\tc|x");
}

// Random editing, then undo all of it: the start text comes back. The
// trace names each command with the caret and the text after it.
TEST_F(UndoReturn, AnyCommandSequenceUndoesToItsStartText) {
  const TEditorCommand moves[] = {ecLeft, ecRight, ecUp, ecDown, ecLineEnd, ecLineStart};
  const TEditorCommand edits[] = {ecDeleteLastChar, ecDeleteChar, ecLineBreak};
  // The blank and the tab are the characters that trailing-blank trimming and smart tabs act on.
  const char16_t chars[] = {u'a', u' ', u'\t', u'z'};
  // A high limit keeps every entry of a run, so the full undo can reach the start.
  ed_->UndoList().MaxUndo = 100000;
  // The fixed seed makes every test run replay the same 300 sequences.
  uint32_t state = 12345;
  auto next = [&](uint32_t n) {
    state = state * 1103515245u + 12345u;
    // Takes the upper bits of the 32-bit state, then reduces the result modulo n.
    return (state >> 16) % n;
  };
  for (int run = 0; run < 300; ++run) {
    SCOPED_TRACE(run);
    // Arguments in braces are evaluated left to right, so x is drawn from 0..3 before y is drawn
    // from 0..2.
    LoadLines("ab\tcd|\tx  y|q", TPoint{static_cast<int32_t>(next(4)), static_cast<int32_t>(next(3))});
    // Clearing here makes the loaded text the point the full undo must return to.
    ed_->UndoList().ClearUndo();
    const std::u16string start = Text();
    std::string done;
    for (int step = 0; step < 12; ++step) {
      // Each step is a move, an edit or a typed character, picked with about equal odds.
      switch (next(3)) {
        case 0: { auto m = moves[next(6)]; Run(m); done += " m" + std::to_string(m); break; }
        case 1: { auto m = edits[next(3)]; Run(m); done += " e" + std::to_string(m); break; }
        default: { auto ch = chars[next(4)]; Run(ecChar, ch); done += " c" + std::to_string(int(ch)); break; }
      }
      done += "[" + std::to_string(ed_->GetCaretXY().x) + "," + std::to_string(ed_->GetCaretXY().y) + "]";
      // Tabs show as > so the trace stays on one line. The texts here are ASCII, so the narrowing
      // to char keeps them readable.
      for (char16_t ch : Text()) done += ch == u'\t' ? '>' : char(ch);
    }
    while (ed_->UndoList().CanUndo()) Run(ecUndo);
    // The trace of the failing run's commands, carets and texts is printed with the mismatch.
    ASSERT_EQ(Text(), start) << done;
  }
}

}  // namespace
