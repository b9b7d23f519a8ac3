/*
 * Exercises the editor model through the EditorTest fixture, whose Load fills the editor before
 * each check. It covers the starting state, the mapping between character indexes and display
 * columns across tabs, and the limits the caret and block setters apply. It also covers whole-text
 * loading, selection text and hit tests, and the selection-replacing primitives with their
 * truncation dialogs. The remaining tests cover bookmarks, undo recording, change and command
 * notifications, and stream loading and saving. Results are read back through the editor's public
 * accessors after each setter call.
 */
#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

#include "objects/uniedit/uniedit.h"
#include "platform/controls/dialogs.h"
#include "platform/system/streams.h"
#include "support/editor_fixture.h"

namespace {

using TextLines = std::vector<std::u16string>;

TEST_F(EditorTest, StartsWithTheDocumentedState) {
  EXPECT_EQ(ed_->Options, 0x9882Fu);
  EXPECT_EQ(ed_->TabWidth, 8);
  EXPECT_EQ(ed_->MeasuredLine, -1);
  EXPECT_EQ(ed_->MaxLineWidth, 128 * ed_->CharWidth());
  EXPECT_EQ(ed_->UndoList().MaxUndo, 20);
  EXPECT_EQ(ed_->Keystrokes().Count(), 77);
  EXPECT_EQ(ed_->Bookmarks[9].Y, -1);
  EXPECT_TRUE(ed_->Lines().Unicode);
  EXPECT_EQ(ed_->Cursor, crIBeam);
  EXPECT_TRUE(ed_->TabStop);
  EXPECT_EQ(ed_->Font.Name, "Courier New");
}

TEST_F(EditorTest, ColumnsFollowTabStops) {
  Load(u"ab\tc");
  // With a tab width of 8, "a" and "b" fill columns 0 and 1, the tab runs from 2 to 8 and "c"
  // fills column 8, so the line shows 9 columns.
  EXPECT_EQ(ed_->LineDisplayColumns(0), 9);
  struct Case {
    int32_t column, index;
  };
  // Inside the tab, at its end, and three columns past the end of the line.
  for (const Case c : {Case{0, 0}, Case{2, 2}, Case{5, 2}, Case{7, 2}, Case{8, 3}, Case{9, 4}, Case{12, 7}})
    EXPECT_EQ(ed_->ColumnToCharIndex(c.column, 0), c.index) << c.column;
  // Going the other way, index 3 ("c") starts at column 8, and index 6, two past the end, lands on
  // column 9 + 2 = 11.
  for (const Case c : {Case{2, 2}, Case{8, 3}, Case{9, 4}, Case{11, 6}})
    EXPECT_EQ(ed_->CharIndexToColumn(c.index, 0), c.column) << c.index;

  // Option 2 steps through a tab column by column; without it the caret jumps the tab.
  EXPECT_EQ(ed_->NextColumn(2, 0, false), 3);
  // With the third argument true, the move jumps to the tab's end at 8 even while stepping through
  // tabs is on.
  EXPECT_EQ(ed_->NextColumn(2, 0, true), 8);
  EXPECT_EQ(ed_->PrevColumn(8, 0), 7);
  ed_->Options &= ~eoCaretThroughTabs;
  EXPECT_EQ(ed_->NextColumn(2, 0, false), 8);
  EXPECT_EQ(ed_->NextColumn(9, 0, false), 10);
  // Without the option, backing off column 8 lands on the tab's start at 2. Outside the tab each
  // step is one column, and column 0 stays at 0.
  EXPECT_EQ(ed_->PrevColumn(8, 0), 2);
  EXPECT_EQ(ed_->PrevColumn(2, 0), 1);
  EXPECT_EQ(ed_->PrevColumn(12, 0), 11);
  EXPECT_EQ(ed_->PrevColumn(0, 0), 0);
}

TEST_F(EditorTest, MeasuredLineIsDroppedWhenLinesMove) {
  Load(u"a\r\n\tb");
  EXPECT_EQ(ed_->LineDisplayColumns(1), 9);
  ed_->Lines().Insert(0, u"zz");  // "a" is now line 1
  EXPECT_EQ(ed_->LineDisplayColumns(1), 1);
  ed_->Lines().Delete(0);
  EXPECT_EQ(ed_->LineDisplayColumns(1), 9);
  ed_->Lines().Put(1, u"xyz");
  EXPECT_EQ(ed_->LineDisplayColumns(1), 3);
  // Beyond the last line the last line is measured; an empty store has no columns.
  EXPECT_EQ(ed_->LineDisplayColumns(50), 3);
  ed_->Lines().Clear();
  EXPECT_EQ(ed_->LineDisplayColumns(0), 0);
  // With no lines, columns map one-to-one onto indexes.
  EXPECT_EQ(ed_->ColumnToCharIndex(4, 0), 4);
}

TEST_F(EditorTest, CaretSettersLimit) {
  Load(u"ab\tc\r\nxy");
  ed_->SetCaretX(500);
  // With caret-anywhere on, X is capped at the 128-column limit and raised to 0 from below.
  EXPECT_EQ(ed_->CaretX(), 128);
  ed_->SetCaretX(-4);
  EXPECT_EQ(ed_->CaretX(), 0);
  ed_->Options &= ~eoCaretAnywhere;
  ed_->SetCaretX(500);
  EXPECT_EQ(ed_->CaretX(), 10);
  // Onto a shorter line the caret column follows the line's length.
  ed_->SetCaretY(1);
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{2, 1}));
  ed_->SetCaretY(99);
  // Y is held to the last existing line, 1, and to 0 from below.
  EXPECT_EQ(ed_->CaretY(), 1);
  ed_->SetCaretY(-3);
  EXPECT_EQ(ed_->CaretY(), 0);

  ed_->SetBlockBegin(TPoint{-5, 40});
  // Unlike the caret, the block may sit one line past the last, and an x below 0 becomes 0.
  EXPECT_EQ(ed_->BlockBegin(), (TPoint{0, 2}));  // the line count itself is allowed
  ed_->SetBlockEnd(TPoint{900, -1});
  // The end's x is capped at 128 and its y is raised to 0.
  EXPECT_EQ(ed_->BlockEnd(), (TPoint{128, 0}));
}

// A line wider than MaxColumns (set whole, or pasted on one line) keeps its
// end within reach of the caret, the block and the view; shorter lines keep
// the 128 columns.
TEST_F(EditorTest, ALineWiderThanTheColumnLimitIsReachableToItsEnd) {
  const std::u16string wide(150, u'w');
  Load(wide + u"\r\n" + std::u16string(59, u'\t') + u"x\r\nshort");
  struct Case {
    int32_t line, limit;
  };
  for (const Case c : {Case{0, 150}, Case{1, 59 * 8 + 1}, Case{2, 128}}) {
    ed_->SetCaretXY(TPoint{0, c.line});
    ed_->SetCaretX(5000);
    EXPECT_EQ(ed_->CaretX(), c.limit) << c.line;
    ed_->SetBlockBegin(TPoint{0, c.line});
    ed_->SetBlockEnd(TPoint{5000, c.line});
    EXPECT_EQ(ed_->BlockEnd().x, c.limit) << c.line;
  }
  // At the end of the wide line the caret is in view.
  ed_->SetCaretXY(TPoint{150, 0});
  ed_->SetBlockBegin(ed_->GetCaretXY());
  // The pixel position of column 150, shifted by the negative horizontal offset, must fall between
  // 0 and the client width.
  EXPECT_GE(150 * ed_->CharWidth() + ed_->OffsetX(), 0);
  EXPECT_LE(150 * ed_->CharWidth() + ed_->OffsetX(), ed_->ClientWidth());
  ed_->CommandProcessor(ecChar, u'Z', nullptr);
  EXPECT_EQ(ed_->Lines().Get(0), wide + u"Z");
  // Typing at the end of the wide line appends past column 150, so the caret reaches 151, above
  // the 128 default.
  EXPECT_EQ(ed_->CaretX(), 151);
}

TEST_F(EditorTest, CaretMoveEventsAreHeldWhileLocked) {
  Load(u"abc\r\ndef");
  std::vector<TPoint> moves;
  ed_->OnCaretMove = [&](TObject*, int32_t x, int32_t y) { moves.push_back(TPoint{x, y}); };
  ed_->SetCaretXY(TPoint{2, 1});
  EXPECT_EQ(moves, (std::vector<TPoint>{{2, 1}}));
  ed_->BeginUpdate();
  ed_->SetCaretX(1);
  // No OnCaretMove fires between BeginUpdate and EndUpdate; EndUpdate then reports the latest
  // position.
  EXPECT_EQ(moves.size(), 1u);
  ed_->EndUpdate();
  EXPECT_EQ(moves.back(), (TPoint{1, 1}));
}

TEST_F(EditorTest, TrailingBlanksGoWhenTheCaretLeavesTheLine) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    Load(u"one\r\ntwo");
    if (keep) ed_->Options |= eoKeepTrailingBlanks;
    ed_->SetLineText(u"abc   ");
    ed_->SetCaretY(1);
    // The option is cleared after each pass, so the next Load starts from the same options.
    EXPECT_EQ(ed_->Lines().Get(0), keep ? u"abc   " : u"abc");
    ed_->Options &= ~eoKeepTrailingBlanks;
  }
}

TEST_F(EditorTest, WholeTextSplitsTrimsAndResets) {
  ed_->UndoList().AddChange(ctInsert, u"x");
  ed_->SetCaretXY(TPoint{3, 0});
  // CR LF, a lone CR, a lone LF, VT, FF, U+2028, U+2029 and NUL each end a line, and the blanks
  // after "a" are trimmed. The s suffix keeps the embedded NUL inside the string.
  ed_->SetText(u"a \t\r\nb\rc\nd\ve\ff\u2028g\u2029h\0i\r\n"s);
  EXPECT_EQ(Lines(), (TextLines{u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i"}));
  EXPECT_EQ(ed_->GetText(), u"abcdefghi");
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{0, 0}));
  // SetText drops the undo entry added before it and resets the caret, yet it marks the editor
  // modified.
  EXPECT_EQ(ed_->UndoList().Count(), 0);
  EXPECT_TRUE(ed_->IsModified());
  ed_->SetModified(false);
  EXPECT_FALSE(ed_->IsModified());
  // The line text of an empty store adds a line without marking a change.
  ed_->Lines().Clear();
  ed_->Lines().Modified = 0;
  EXPECT_EQ(ed_->GetLineText(), u"");
  EXPECT_EQ(ed_->Lines().Count(), 1);
  EXPECT_FALSE(ed_->IsModified());
}

TEST_F(EditorTest, SelectionTestsAndText) {
  Load(u"abcd\r\nefgh\r\nijkl");
  EXPECT_FALSE(ed_->SelAvail());
  ed_->SetBlockBegin(TPoint{2, 2});
  ed_->SetBlockEnd(TPoint{1, 0});  // drawn backwards
  // SelStart is whichever end comes first, so a block drawn backwards starts at (1,0).
  EXPECT_EQ(ed_->SelStart(), (TPoint{1, 0}));
  // Selected lines are joined with CR LF.
  EXPECT_EQ(ed_->GetSelText(), u"bcd\r\nefgh\r\nij");
  struct Case {
    TPoint p;
    bool in;
  };
  const Case cases[] = {{{0, 0}, false}, {{1, 0}, true}, {{9, 1}, true}, {{2, 2}, true},
                        {{3, 2}, false}, {{0, 3}, false}};
  // A point counts as inside when it lies at or after the start and at or before the end. So
  // (2,2), the end itself, is inside while (3,2) is not, and x 9 on a middle line is inside
  // whatever that line's length.
  for (const Case& c : cases) EXPECT_EQ(ed_->PosInSelection(c.p), c.in) << c.p.x << "," << c.p.y;

  // To the line count: the start line keeps its break, even on the last line.
  ed_->SetBlockEnd(TPoint{0, 3});
  EXPECT_EQ(ed_->GetSelText(), u"kl\r\n");
  ed_->SetBlockBegin(TPoint{1, 1});
  ed_->SetBlockEnd(TPoint{7, 1});
  // An end past the line's last character is cut back to the line, giving "fgh".
  EXPECT_EQ(ed_->GetSelText(), u"fgh");
}

TEST_F(EditorTest, NoSelectionOnAnEmptyStore) {
  ed_->SetBlockBegin(TPoint{0, 0});
  ed_->SetBlockEnd(TPoint{3, 0});
  EXPECT_NE(ed_->BlockBegin(), ed_->BlockEnd());
  // Begin and end differ, yet with no lines there is nothing to select.
  EXPECT_FALSE(ed_->SelAvail());
  EXPECT_EQ(ed_->GetSelText(), u"");
  EXPECT_FALSE(ed_->PosInSelection(TPoint{1, 0}));
}

// The editing primitives, each on a small text.
struct EditCase {
  const char* name;
  std::u16string text;
  TPoint blockBegin, blockEnd, caret;
  std::u16string insert;  // replaces the selection
  TextLines expect;
  TPoint caretAfter;
  // The number of truncation message boxes the replacement must show.
  int truncationBoxes;
};

class EditCases : public EditorTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditCases, ReplaceSelection) {
  const EditCase& c = GetParam();
  // The caret is placed by Load before the block is set, so the selection comes from the case and
  // not from the caret.
  Load(c.text, c.caret);
  ed_->SetBlockBegin(c.blockBegin);
  ed_->SetBlockEnd(c.blockEnd);
  ed_->SetSelText(c.insert);
  EXPECT_EQ(Lines(), c.expect);
  EXPECT_EQ(ed_->GetCaretXY(), c.caretAfter);
  EXPECT_FALSE(ed_->SelAvail());
  const auto log = TakeDialogLog();
  EXPECT_EQ(static_cast<int>(log.size()), c.truncationBoxes);
  // Every logged dialog must be the truncation notice.
  for (const auto& line : log) EXPECT_NE(line.find("One or more lines have been truncated.!"), std::string::npos);
}

// At 200 characters, this line is over the 128-column limit, so pasting it forces truncation.
const std::u16string kLong(200, u'm');

// In "SelectionStartPastTheEndIsPadded", "ab" is padded with three blanks out to column 5 and then
// replaced through (1,1) by "-". That leaves "ab   -d" with the caret at 6. In the long-line case,
// two lines are cut to 128 but only one box is shown.
INSTANTIATE_TEST_SUITE_P(
    Primitives, EditCases,
    ::testing::Values(
        EditCase{"PasteTwoLinesBeyondTheEnd", u"ab", {}, {}, {3, 0}, u"x\r\ny", {u"ab x", u"y"}, {1, 1}, 0},
        EditCase{"OneLineInsideATab", u"a\tb", {}, {}, {4, 0}, u"XY", {u"aXY\tb"}, {3, 0}, 0},
        EditCase{"SplitsTheLineAroundTheRest", u"abcd", {}, {}, {2, 0}, u"1\r\n2\r\n", {u"ab1", u"2", u"cd"},
                 {0, 2}, 0},
        EditCase{"LongMiddleLineCutOnce", u"", {}, {}, {0, 0}, u"a\r\n" + kLong + u"\r\n" + kLong + u"\r\nz",
                 {u"a", std::u16string(128, u'm'), std::u16string(128, u'm'), u"z"}, {1, 3}, 1},
        EditCase{"SelectionWithinALine", u"abcdef", {1, 0}, {4, 0}, {0, 0}, u"", {u"aef"}, {1, 0}, 0},
        EditCase{"SelectionAcrossLines", u"L0\r\nabcd\r\nXX\r\nwxyz\r\nL4", {2, 1}, {1, 3}, {0, 0}, u"",
                 {u"L0", u"abxyz", u"L4"}, {2, 1}, 0},
        EditCase{"SelectionStartPastTheEndIsPadded", u"ab\r\ncd", {5, 0}, {1, 1}, {0, 0}, u"-",
                 {u"ab   -d"}, {6, 0}, 0},
        EditCase{"SelectionToTheLineCount", u"ab\r\ncd", {1, 0}, {0, 2}, {0, 0}, u"", {u"a"}, {1, 0}, 0}),
    [](const ::testing::TestParamInfo<EditCase>& i) { return std::string(i.param.name); });

TEST_F(EditorTest, DeletingASelectionMovesBookmarks) {
  Load(u"L0\r\nabcd\r\nXX\r\nwxyz\r\nL4\r\nL5\r\nL6");
  ed_->SetBookmark(0, 1, 5);
  ed_->SetBookmark(1, 0, 2);
  ed_->SetBookmark(2, 0, 0);
  ed_->SetBlockBegin(TPoint{2, 1});
  ed_->SetBlockEnd(TPoint{1, 3});
  ed_->DeleteSelection();
  EXPECT_EQ(Lines(), (TextLines{u"L0", u"abxyz", u"L4", u"L5", u"L6"}));
  EXPECT_EQ(ed_->Bookmarks[0].Y, 3);
  EXPECT_EQ(ed_->Bookmarks[1].Y, 1);
  EXPECT_EQ(ed_->Bookmarks[2].Y, 0);
  // A multi-line insertion moves bookmarks at or below the caret line down.
  ed_->SetCaretXY(TPoint{0, 1});
  ed_->InsertText(u"p\r\nq\r\n");
  EXPECT_EQ(ed_->Bookmarks[0].Y, 5);
  EXPECT_EQ(ed_->Bookmarks[1].Y, 3);
  EXPECT_EQ(ed_->Bookmarks[2].Y, 0);
}

TEST_F(EditorTest, BookmarksAskFirstAndIgnoreBadIndexes) {
  Load(u"a\r\nb\r\nc");
  bool allow = true;
  std::vector<int> asked;
  ed_->OnBookmark = [&](TObject*, int i, bool& a, int32_t, int32_t) {
    asked.push_back(i);
    a = allow;
  };
  ed_->SetBookmark(3, 1, 2);
  ed_->SetBookmark(10, 1, 2);
  ed_->SetBookmark(4, 0, 4);  // beyond the line count
  EXPECT_EQ(asked, (std::vector<int>{3}));
  EXPECT_EQ(ed_->Bookmarks[3].Visible, 1);
  ed_->GotoBookmark(3);
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{1, 2}));
  allow = false;
  ed_->ToggleBookmark(3);
  // When the handler refuses, the toggle leaves the bookmark set.
  EXPECT_EQ(ed_->Bookmarks[3].Visible, 1);
  allow = true;
  ed_->ToggleBookmark(3);
  EXPECT_EQ(ed_->Bookmarks[3].Visible, 0);
  EXPECT_EQ(ed_->Bookmarks[3].Y, -1);
  ed_->ToggleBookmark(-1);
  // Bad indexes passed to toggle and goto are ignored.
  ed_->GotoBookmark(12);
}

TEST_F(EditorTest, SelectAllAndClearAllRecordUndo) {
  Load(u"abc\r\nde", TPoint{1, 0});
  ed_->SelectAll();
  EXPECT_EQ(ed_->BlockBegin(), (TPoint{0, 0}));
  EXPECT_EQ(ed_->BlockEnd(), (TPoint{3, 1}));
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{3, 1}));
  ASSERT_EQ(ed_->UndoList().Count(), 1);
  // SelectAll records a single caret change that holds the caret from before, (1,0).
  EXPECT_EQ(ed_->UndoList().PeekUndoType(), ctCaret);
  EXPECT_EQ(ed_->UndoList().Items(0)->OldCaret, (TPoint{1, 0}));

  ed_->ClearAll(true, true);
  EXPECT_EQ(ed_->Lines().Count(), 0);
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{0, 0}));
  // Current() indexes the newest entry. With both flags true, ClearAll records the whole old text
  // as one delete.
  const TChange* last = ed_->UndoList().Items(ed_->UndoList().Current());
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->ChangeType, ctDelete);
  EXPECT_EQ(last->OldText, u"abc\r\nde");
  EXPECT_EQ(last->NewText, u"");

  Load(u"x");
  ed_->UndoList().AddChange(ctInsert, u"x");
  ed_->ClearAll(false, false);
  // Called with false, false, ClearAll leaves an empty undo list.
  EXPECT_EQ(ed_->UndoList().Count(), 0);
}

TEST_F(EditorTest, ChangeAndModeNotifications) {
  int changes = 0;
  ed_->OnChange = [&](TObject*) { ++changes; };
  ed_->DoChange();
  EXPECT_EQ(changes, 1);
  // DoChange both fires OnChange and sets Modified.
  EXPECT_EQ(ed_->Modified, 1);

  std::vector<TEditorCommand> seen;
  ed_->OnProcessCommand = [&](TEditorCommand& c, char16_t&, void*) { seen.push_back(c); };
  ed_->OnProcessUserCommand = [&](TEditorCommand& c, char16_t&, void*) {
    seen.push_back(c);
    c = ecNone;
  };
  TEditorCommand c = ecUserFirst;
  char16_t ch = 0;
  // ecUserFirst reaches only OnProcessUserCommand, which clears it to ecNone through the
  // reference. seen ends with one entry per call.
  ed_->DoProcessCommand(c, ch, nullptr);
  TEditorCommand plain = ecCopy;
  ed_->DoProcessCommand(plain, ch, nullptr);
  EXPECT_EQ(seen, (std::vector<TEditorCommand>{ecUserFirst, ecCopy}));
  EXPECT_EQ(c, ecNone);
}

}  // namespace

namespace {

TEST_F(EditorTest, StreamsClearTextUndoAndModifiedFlags) {
  Load(u"old text\r\nmore", TPoint{3, 1});
  ed_->UndoList().AddChange(ctInsert, u"x");
  TMemoryStream in(std::string("\xFF\xFE" "a\0\t\0b\0\r\0\n\0c\0", 14));
  // Loading from a stream replaces the lines, resets the caret, empties undo and refreshes the tab
  // measure.
  ed_->Lines().LoadFromStream(in);
  EXPECT_EQ(Lines(), (TextLines{u"a\tb", u"c"}));
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{0, 0}));
  EXPECT_EQ(ed_->UndoList().Count(), 0);
  EXPECT_EQ(ed_->LineDisplayColumns(0), 9);

  for (const bool keepUndo : {false, true}) {
    SCOPED_TRACE(keepUndo);
    ed_->Options = keepUndo ? ed_->Options | eoKeepUndoOnSave : ed_->Options & ~eoKeepUndoOnSave;
    ed_->UndoList().AddChange(ctInsert, u"x");
    ed_->SetModified(true);
    TMemoryStream out;
    ASSERT_TRUE(ed_->Lines().SaveToStream(out));
    EXPECT_EQ(out.Bytes().size(), 2u + 2 * 8);  // "a\tb\r\nc\r\n" after the mark
    // A save clears the modified flag, while the undo list survives only with eoKeepUndoOnSave.
    EXPECT_FALSE(ed_->IsModified());
    EXPECT_EQ(ed_->UndoList().Count() > 0, keepUndo);
  }
  // Without the enabling byte a save leaves the flags.
  ed_->Lines().ClearModifiedOnSave = 0;
  ed_->SetModified(true);
  TMemoryStream out;
  ed_->Lines().SaveToStream(out);
  EXPECT_TRUE(ed_->IsModified());
}

TEST_F(EditorTest, ConversionsStayInRangeForExtremePositions) {
  Load(u"a\tb");
  // Past the line end each index adds one column. The 3-character line shows 9 columns, so index
  // 2^30 maps to 9 + 2^30 - 3.
  EXPECT_EQ(ed_->CharIndexToColumn(1 << 30, 0), 9 + (1 << 30) - 3);
  EXPECT_GT(ed_->ColumnToCharIndex(1 << 30, 0), 0);
  EXPECT_EQ(ed_->ColumnToCharIndex(-40, 0), 0);
  EXPECT_EQ(ed_->CharIndexToColumn(-2, 0), 0);
  ed_->SetCaretXY(TPoint{1 << 30, 1 << 30});
  // Huge coordinates are capped to the last line and the 128-column limit.
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{128, 0}));
}

}  // namespace
