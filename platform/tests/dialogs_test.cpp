/*
 * Tests the dialog layer with no display attached, driven by a per-test responder that stands in
 * for the user. The responder records each DialogRequest and returns a fixed DialogAnswer. Without
 * a responder, message boxes answer with their first button and the common dialogs report
 * cancelled. The fixture empties the dialog log and the shown-message record before each test, and
 * removes both process-wide handlers afterwards, so no answer or record leaks from one test into
 * the next. The tests check the requested button sets, icons, default index and owner, the log
 * entries, and the value each dialog hands back.
 */
#include "platform/controls/dialogs.h"

#include <gtest/gtest.h>

#include "platform/controls/forms.h"
#include "platform/controls/showmessage.h"

namespace {

// Installs a responder for one test and restores the default afterwards.
class Dialogs : public ::testing::Test {
 protected:
  // Taking both records discards whatever earlier tests left behind, so the counts and contents a
  // test compares start from empty.
  void SetUp() override {
    TakeDialogLog();
    TakeShownMessages();
  }
  // Both handlers are process-wide; leaving one set would answer or swallow the boxes of later
  // tests.
  void TearDown() override {
    SetDialogResponder(nullptr);
    SetShowMessageHandler(nullptr);
  }
  // The answer's replaceValue is value plus "!", so a test can tell the replacement from the find
  // text; Answer(IDOK, "abc") gives "abc" and "abc!".
  void Answer(int button, std::string value = {}, TColor color = 0) {
    // The lambda copies button, value and colour, so it stays valid after Answer returns; only
    // `asked` is reached through this.
    SetDialogResponder([this, button, value, color](const DialogRequest& r) {
      asked.push_back(r);
      DialogAnswer a;
      a.button = button;
      a.value = value;
      a.replaceValue = value + "!";
      a.color = color;
      return a;
    });
  }
  std::vector<DialogRequest> asked;
};

TEST_F(Dialogs, MessageBoxButtonsIconsAndDefault) {
  // def is the zero-based index of the default button within buttons; MB_RETRYCANCEL with
  // MB_DEFBUTTON3 expects 0 because the box has no third button.
  struct Case {
    UINT flags;
    std::vector<int> buttons;
    DialogIcon icon;
    int def;
  } cases[] = {
      {MB_OK, {IDOK}, DialogIcon::None, 0},
      {0x124, {IDYES, IDNO}, DialogIcon::Question, 1},  // yes/no, question, second default
      {0x40, {IDOK}, DialogIcon::Information, 0},
      {0x10, {IDOK}, DialogIcon::Error, 0},
      {MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, DialogIcon::Warning, 2},
      {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, DialogIcon::None, 0},
      {MB_RETRYCANCEL | MB_DEFBUTTON3, {IDRETRY, IDCANCEL}, DialogIcon::None, 0},  // no third button
      {MB_OKCANCEL, {IDOK, IDCANCEL}, DialogIcon::None, 0},
      {0x0F, {IDOK}, DialogIcon::None, 0},  // unknown button set
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // No responder is installed yet in each round, so this call never reaches asked; it only shows
    // the default answer.
    EXPECT_EQ(MessageBox(0, "t", "c", c.flags), c.buttons.front()) << "the default answer is the first button";
    Answer(c.buttons.back());
    // The responder answers with the last button, which differs from the default whenever the box
    // has two or more, so this proves the answer is passed through.
    EXPECT_EQ(MessageBox(7, "text", "cap", c.flags), c.buttons.back());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].buttons, c.buttons);
    EXPECT_EQ(asked[0].icon, c.icon);
    EXPECT_EQ(asked[0].defaultButton, c.def);
    EXPECT_EQ(asked[0].owner, 7u);
    // Removing the responder makes the next case's first call take the default path again.
    SetDialogResponder(nullptr);
    asked.clear();
  }
  // Both calls of every case are logged whether or not a responder answered: nine cases give 18
  // entries.
  EXPECT_EQ(TakeDialogLog().size(), 2 * std::size(cases));
}

// IDRETRY is in neither box: a box with Cancel turns it into IDCANCEL, and a box without one falls
// back to its first button, IDYES.
TEST_F(Dialogs, AnswerWithAButtonTheBoxLacksCountsAsCancel) {
  Answer(IDRETRY);
  EXPECT_EQ(MessageBox(0, "t", "c", MB_YESNOCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBox(0, "t", "c", MB_YESNO), IDYES) << "no cancel button: the first";
}

// ShowMessage takes Application->Title as its caption; ShowErrorBox takes its own caption and the
// error icon. Both log "caption: text", but only the error box's shown-message record carries the
// caption prefix.
TEST_F(Dialogs, ShowMessageAndErrorBoxAreMessageBoxes) {
  Application->Title = "Kov";
  Answer(IDOK);
  ShowMessage("Error DeleteFile x.txt");
  ShowErrorBox("Error", "MVarglob.QPU invalid Version");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].caption, "Kov");
  EXPECT_EQ(asked[0].text, "Error DeleteFile x.txt");
  EXPECT_EQ(asked[0].buttons, std::vector<int>{IDOK});
  EXPECT_EQ(asked[1].caption, "Error");
  EXPECT_EQ(asked[1].icon, DialogIcon::Error);
  EXPECT_EQ(TakeDialogLog(), (std::vector<std::string>{"Kov: Error DeleteFile x.txt", "Error: MVarglob.QPU invalid Version"}));
  EXPECT_EQ(TakeShownMessages(), (std::vector<std::string>{"Error DeleteFile x.txt", "Error: MVarglob.QPU invalid Version"}));

  std::vector<std::string> handled;  // a program's own handler replaces the box
  // With a program handler installed, ShowMessage hands the text to it and no request reaches the
  // responder, so asked stays at two.
  SetShowMessageHandler([&](std::string_view t) { handled.emplace_back(t); });
  ShowMessage("x");
  EXPECT_EQ(handled, std::vector<std::string>{"x"});
  EXPECT_EQ(asked.size(), 2u);
  // Title is global to the application and would otherwise appear as the caption in later tests.
  Application->Title.clear();
}

TEST_F(Dialogs, ColourAndFolderKeepTheirValueUnlessOk) {
  TColorDialog cd;
  cd.Color = 0x123456;
  cd.CustomColors.assign(20, 0);
  Answer(IDCANCEL, "", 0xFF);
  // A cancelled colour dialog leaves Color as it was, even though the answer carried 0xFF.
  EXPECT_FALSE(cd.Execute());
  EXPECT_EQ(cd.Color, 0x123456);
  EXPECT_EQ(asked.at(0).color, 0x123456) << "the dialog opens on the current colour";
  // The custom colours are cut to 16 entries even on cancel; 20 were set.
  EXPECT_EQ(cd.CustomColors.size(), 16u);
  Answer(IDOK, "", 0xFF);
  EXPECT_TRUE(cd.Execute());
  EXPECT_EQ(cd.Color, 0xFF);

  std::string folder = "/data";
  Answer(IDCANCEL, "/elsewhere");
  EXPECT_FALSE(SelectDirectory("Pick", folder));
  EXPECT_EQ(folder, "/data");
  Answer(IDOK, "/elsewhere");
  EXPECT_TRUE(SelectDirectory("Pick", folder));
  EXPECT_EQ(folder, "/elsewhere");
  // Nobody to choose (no display): cancelled, never OK with what it opened on.
  SetDialogResponder(nullptr);
  EXPECT_FALSE(SelectDirectory("Pick", folder));
  EXPECT_EQ(folder, "/elsewhere");
  EXPECT_FALSE(cd.Execute());
  EXPECT_EQ(cd.Color, 0xFF);

  // The picture dialog follows the same rule: with no responder Execute is false and FileName
  // stays "old".
  TOpenPictureDialog pd;
  pd.FileName = "old";
  EXPECT_FALSE(pd.Execute()) << "nobody chooses a file: cancelled";
  Answer(IDOK, "/pics/new.png");
  EXPECT_TRUE(pd.Execute());
  EXPECT_EQ(pd.FileName, "/pics/new.png");
}

// IDOK runs OnFind, IDYES replaces once and IDRETRY replaces all, both through OnReplace; IDCANCEL
// returns false and keeps the earlier FindText instead of "zzz".
TEST_F(Dialogs, FindAndReplaceRunTheHandlerOfTheButton) {
  TReplaceDialog rd;
  std::vector<std::string> calls;
  rd.OnFind = [&](TFindDialog* d) { calls.push_back("find " + d->FindText); };
  rd.OnReplace = [&](TFindDialog* d) {
    auto* r = static_cast<TReplaceDialog*>(d);
    calls.push_back(std::string(d->Options & frReplaceAll ? "all " : "one ") + r->FindText + ">" + r->ReplaceText);
  };
  Answer(IDOK, "abc");
  EXPECT_TRUE(rd.Execute());
  Answer(IDYES, "abc");
  EXPECT_TRUE(rd.Execute());
  // The replace-one answer leaves frReplace set in Options for the handler to read.
  EXPECT_TRUE(rd.Options & frReplace);
  Answer(IDRETRY, "abc");
  EXPECT_TRUE(rd.Execute());
  Answer(IDCANCEL, "zzz");
  EXPECT_FALSE(rd.Execute());
  EXPECT_EQ(rd.FindText, "abc");
  EXPECT_EQ(calls, (std::vector<std::string>{"find abc", "one abc>abc!", "all abc>abc!"}));
}

}  // namespace
