/*
 * Checks LineSearch matching against a table of flag combinations, then the editor's
 * SearchReplace, its find and replace commands and ReplaceFound, with every dialog answered by a
 * responder instead of shown. Table tests compare each match FindAll reports; editor tests load
 * text through the Search fixture, search or replace, and compare the whole text as one string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/uniedit/uniedit.h"
#include "objects/uniedit/unieditsearch.h"
#include "platform/controls/dialogs.h"
#include "support/editor_fixture.h"

namespace {

// Matches are start and end offsets into line, end exclusive: "ab" at the start of "Ab xaB ab" is
// {0, 2}. name becomes the test's suffix through the name generator.
struct FlagCase {
  const char* name;
  std::u16string pattern, line;
  uint32_t flags;
  std::vector<std::pair<int, int>> matches;
};

class SearchFlags : public ::testing::TestWithParam<FlagCase> {};

// With soIgnoreNonSpacing a match takes in the marks after its letters: in MarkIgnored the mark at
// offset 1 sits between e and a, so "ea" spans {0, 3}, and MarkIgnoredAtEnd draws the trailing
// mark into {1, 3}.
TEST_P(SearchFlags, FindEveryMatchWithItsOffsets) {
  const FlagCase& c = GetParam();
  std::vector<std::pair<int, int>> got;
  for (const kov::LineMatch& m : kov::LineSearch(c.pattern, c.flags).FindAll(c.line)) got.emplace_back(m.start, m.end);
  EXPECT_EQ(got, c.matches);
}

using M = std::vector<std::pair<int, int>>;
// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, SearchFlags, ::testing::Values(
  FlagCase{"IgnoreCase", u"ab", u"Ab xaB ab", 0, M{{0, 2}, {4, 6}, {7, 9}}},
  FlagCase{"IgnoreCaseBeyondAscii", u"\u00e4\u0444", u"x\u00c4\u0424", 0, M{{1, 3}}},
  FlagCase{"MatchCase", u"ab", u"Ab xaB ab", soMatchCase, M{{7, 9}}},
  FlagCase{"WholeWord", u"ab", u"ab xab ab_ (ab)", soWholeWord, M{{0, 2}, {12, 14}}},
  FlagCase{"NonOverlapping", u"aa", u"aaaa", 0, M{{0, 2}, {2, 4}}},
  FlagCase{"SpacesExact", u"a b", u"a  b a b", 0, M{{5, 8}}},
  FlagCase{"SpacesCompressed", u"a b", u"a  b a\tb", soSpaceCompress, M{{0, 4}, {5, 8}}},
  FlagCase{"MarkKept", u"ea", u"e\u0301a ea", 0, M{{4, 6}}},
  FlagCase{"MarkIgnored", u"ea", u"e\u0301a ea", soIgnoreNonSpacing, M{{0, 3}, {4, 6}}},
  FlagCase{"MarkIgnoredAtEnd", u"e", u"xe\u0301", soIgnoreNonSpacing, M{{1, 3}}},
  FlagCase{"RegEx", u"a[0-9]+", u"a1 A22 b3", soRegEx, M{{0, 2}, {3, 6}}},
  FlagCase{"RegExMatchCase", u"a[0-9]+", u"a1 A22", soRegEx | soMatchCase, M{{0, 2}}},
  FlagCase{"RegExBroken", u"a[", u"a[ a", soRegEx, M{}},
  FlagCase{"Empty", u"", u"abc", 0, M{}}),
  [](const ::testing::TestParamInfo<FlagCase>& i) { return std::string(i.param.name); });
// clang-format on

class Search : public EditorTest {
 protected:
  // Collapses the block at the caret, so a search starts there with no selection to keep to.
  void LoadLines(const std::u16string& text, TPoint caret = {}) {
    Load(text, caret);
    ed_->SetBlockBegin(caret);
  }
  // A bar after each line lets one compare check the line count and every line.
  std::u16string Text() const {
    std::u16string out;
    for (const auto& l : Lines()) out += l + u"|";
    return out;
  }
};

TEST_F(Search, ReplaceAllChangesOnlyFromTheCaretOn) {
  LoadLines(u"cat cat\ncat dog cat\ncat", TPoint{4, 1});
  EXPECT_EQ(ed_->SearchReplace(u"cat", u"tiger", soReplaceAll), 2);
  EXPECT_EQ(Text(), u"cat cat|cat dog tiger|tiger|");
  // Each replacement is its own undo entry.
  ed_->Options &= ~eoGroupUndo;
  ed_->Undo();
  ed_->Undo();
  EXPECT_EQ(Text(), u"cat cat|cat dog cat|cat|");
  ed_->SetCaretXY(TPoint{});
  // From the start of the text all five cats are found: two on each of the first two lines and one
  // on the last.
  EXPECT_EQ(ed_->SearchReplace(u"cat", u"a", soReplaceAll | soEntireScope), 5);
  EXPECT_EQ(Text(), u"a a|a dog a|a|");
}

TEST_F(Search, LongerAndShorterReplacementsShiftLaterMatchesOnTheLine) {
  LoadLines(u"x.x.x");
  EXPECT_EQ(ed_->SearchReplace(u"x", u"yyy", soReplaceAll), 3);
  EXPECT_EQ(Text(), u"yyy.yyy.yyy|");
  EXPECT_EQ(ed_->SearchReplace(u"yyy", u"", soReplaceAll | soEntireScope), 3);
  EXPECT_EQ(Text(), u"..|");
}

TEST_F(Search, FindSelectsTheNextMatchForwardOrBackward) {
  LoadLines(u"one two\ntwo one", TPoint{1, 0});
  EXPECT_EQ(ed_->SearchReplace(u"TWO", u"", 0), 1);
  EXPECT_EQ(ed_->BlockBegin(), (TPoint{4, 0}));
  EXPECT_EQ(ed_->BlockEnd(), (TPoint{7, 0}));
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{7, 0}));
  EXPECT_EQ(ed_->SearchReplace(u"two", u"", 0), 1);
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{3, 1}));
  EXPECT_EQ(ed_->SearchReplace(u"one", u"", soBackward), 1);
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{0, 0}));
  // An unmatched case, an empty pattern and a broken expression all report zero.
  EXPECT_EQ(ed_->SearchReplace(u"TWO", u"", soMatchCase), 0);
  EXPECT_EQ(ed_->SearchReplace(u"", u"", 0), 0);
  EXPECT_EQ(ed_->SearchReplace(u"o[", u"", soRegEx | soEntireScope), 0);
}

TEST_F(Search, SelectedOnlyKeepsToTheSelection) {
  LoadLines(u"ab ab ab ab");
  // Columns 2 to 8 hold the ab at 3 and the ab at 6; those at 0 and 9 lie outside.
  ed_->SetBlockBegin(TPoint{2, 0});
  ed_->SetBlockEnd(TPoint{8, 0});
  EXPECT_EQ(ed_->SearchReplace(u"ab", u"X", soReplaceAll | soSelectedOnly), 2);
  EXPECT_EQ(Text(), u"ab X X ab|");
}

TEST_F(Search, PromptAnswersSkipReplaceAllAndCancel) {
  LoadLines(u"a a a a a");
  std::vector<TReplaceAction> answers{raSkip, raReplace, raCancel};
  size_t asked = 0;
  // Each prompt takes the next answer: skip the first a, replace the second, then cancel, which
  // leaves the rest untouched.
  ed_->OnReplaceText = [&](TObject*, const std::u16string& s, TReplaceAction& a, TPoint, TPoint, std::u16string&) {
    EXPECT_EQ(s, u"a");
    a = answers[asked++];
  };
  ed_->SearchReplace(u"a", u"b", soReplaceAll | soPrompt);
  EXPECT_EQ(Text(), u"a b a a a|");
  answers = {raReplaceAll};
  asked = 0;
  // raReplaceAll at the first prompt replaces that a and every later one without asking again, so
  // the handler runs once.
  ed_->SearchReplace(u"a", u"c", soReplaceAll | soPrompt | soEntireScope);
  EXPECT_EQ(asked, 1u);
  EXPECT_EQ(Text(), u"c b c c c|");
}

TEST_F(Search, FindNextWithAnEmptyTextOpensTheFindDialog) {
  LoadLines(u"find me\nme", TPoint{0, 1});
  std::vector<DialogKind> asked;
  SetDialogResponder([&](const DialogRequest& r) {
    asked.push_back(r.kind);
    return DialogAnswer{};
  });
  // With no find text the command opens the Find dialog once; the test expects its FindText to
  // come back as "find me".
  ed_->CommandProcessor(ecRechercheSuive, 0, nullptr);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], DialogKind::Find);
  EXPECT_EQ(ed_->FindDialog()->FindText, "find me");
  // With a text the command searches instead of asking.
  ed_->FindDialog()->FindText = "me";
  ed_->SetCaretXY(TPoint{});
  ed_->CommandProcessor(ecRechercheSuive, 0, nullptr);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(ed_->GetSelText(), u"me");
  EXPECT_EQ(ed_->BlockBegin(), (TPoint{5, 0}));
}

TEST_F(Search, ReplaceDialogReplacesTheFoundWordAndRecordsIt) {
  LoadLines(u"red car, red\nred");
  int press = 0;
  SetDialogResponder([&](const DialogRequest& r) {
    DialogAnswer a;
    a.value = "red";
    a.replaceValue = "blue";
    // Only the first Replace request gets IDOK; every later one gets IDYES.
    a.button = r.kind == DialogKind::Replace && press++ == 0 ? IDOK : IDYES;
    return a;
  });
  ed_->CommandProcessor(ecRemplace, 0, nullptr);  // Find Next selects the first "red"
  EXPECT_EQ(ed_->GetSelText(), u"red");
  ed_->ReplaceDialog()->Options = 0;
  // With no option flags ReplaceFound replaces the selected red and selects the next one, at
  // column 10 of the changed line.
  ed_->ReplaceFound(ed_->ReplaceDialog());  // Replace: this one, then the next is selected
  EXPECT_EQ(Text(), u"blue car, red|red|");
  EXPECT_EQ(ed_->BlockBegin(), (TPoint{10, 0}));
  ed_->Options &= ~eoGroupUndo;
  ed_->Undo();
  EXPECT_EQ(Text(), u"red car, red|red|");
  ed_->ReplaceDialog()->Options = frReplaceAll;
  ed_->SetCaretXY(TPoint{});
  ed_->ReplaceFound(ed_->ReplaceDialog());
  EXPECT_EQ(Text(), u"blue car, blue|blue|");
}

// Replace puts the replacement only in place of a selection the dialog
// finds: a selection of something else keeps its text.
TEST_F(Search, ReplaceLeavesASelectionThatIsNotTheFoundText) {
  LoadLines(u"abc def");
  SetDialogResponder([](const DialogRequest&) { return DialogAnswer{}; });
  ed_->SetCaretXY(TPoint{});
  ed_->SetBlockBegin(TPoint{0, 0});
  ed_->SetBlockEnd(TPoint{3, 0});
  ed_->ReplaceDialog()->Options = 0;
  ed_->ReplaceDialog()->FindText = "zzz";
  ed_->ReplaceDialog()->ReplaceText = "Q";
  // The selected abc is not zzz, so nothing is replaced.
  ed_->ReplaceFound(ed_->ReplaceDialog());
  EXPECT_EQ(Text(), u"abc def|");
  // The found text, in other letters, is replaced.
  ed_->SetBlockBegin(TPoint{4, 0});
  ed_->SetBlockEnd(TPoint{7, 0});
  ed_->ReplaceDialog()->FindText = "DEF";
  // DEF matches the selected def since case is ignored, so Q replaces it.
  ed_->ReplaceFound(ed_->ReplaceDialog());
  EXPECT_EQ(Text(), u"abc Q|");
}

}  // namespace
