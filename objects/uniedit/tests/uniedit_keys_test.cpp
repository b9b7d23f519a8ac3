/*
 * Checks the editor's command-name table and its default key bindings. The name map must hold each
 * code and each name once, in a fixed group order, and must convert both ways. A key table filled
 * by KeyTableDefaults must bind each shortcut once, translate key and shift pairs to commands,
 * refuse a shortcut another binding holds, name each binding and copy itself whole. The fixture's
 * SetUp rebuilds the default table before every key-table test.
 */
#include <gtest/gtest.h>

#include <set>

#include "objects/uniedit/editorkeycommands.h"

namespace {

TEST(EditorCommandNames, MapHoldsEveryCommandOnceInGroupOrder) {
  std::set<int> codes;
  std::set<std::string> names;
  for (const auto& e : EditorCommandIdents) {
    codes.insert(e.code);
    names.insert(e.name);
  }
  // A set drops duplicates, so both sets reaching 86 shows that no code and no name repeats.
  EXPECT_EQ(codes.size(), 86u);
  EXPECT_EQ(names.size(), 86u);
  // ecUserFirst stands between the editing group and the bookmarks.
  EXPECT_EQ(EditorCommandIdents[61].code, ecDelete);
  EXPECT_EQ(EditorCommandIdents[62].code, ecUserFirst);
  EXPECT_EQ(EditorCommandIdents[63].code, ecGotoMarker0);
  EXPECT_STREQ(EditorCommandIdents[85].name, "ecRechercheSuive");
}

TEST(EditorCommandNames, ConvertBothWays) {
  EXPECT_EQ(EditorCommandToText(1004), "ecRechercheSuive");
  // A code with no entry comes back as its decimal number, so the text conversion does not fail.
  EXPECT_EQ(EditorCommandToText(500), "500");
  EXPECT_EQ(EditorCommandToText(ecToggleMarker0 + 9), "ecToggleMarker9");
  int code = -1;
  // Lookup by name ignores case, so the upper-case spelling still finds ecSelectGoto.
  ASSERT_TRUE(IdentToEditorCommand("ECSELECTGOTO", code));
  EXPECT_EQ(code, ecSelectGoto);
  EXPECT_FALSE(IdentToEditorCommand("ecNothing", code));
  std::string name;
  // Unlike EditorCommandToText, the ident form reports failure for a code with no entry.
  EXPECT_FALSE(EditorCommandToIdent(18, name));
}

class KeyTable : public ::testing::Test {
 protected:
  void SetUp() override { keys_.KeyTableDefaults(); }
  TKeyStrokes keys_{nullptr};
};

TEST_F(KeyTable, DefaultsBindEachKeyOnce) {
  EXPECT_EQ(keys_.Count(), 77);
  std::set<TShortCut> seen;
  // Comparing the set size with the count shows that no two default bindings share a shortcut.
  for (int i = 0; i < keys_.Count(); ++i) seen.insert(keys_.Items(i)->ShortCut());
  EXPECT_EQ(seen.size(), 77u);
}

TEST_F(KeyTable, TranslatesKeys) {
  struct Case {
    WORD key;
    TShiftState shift;
    TEditorCommand command;
  };
  const Case cases[] = {
      {'5', ssCtrl | ssShift, ecToggleMarker0 + 5},
      {'5', ssCtrl, ecGotoMarker0 + 5},
      {'5', ssAlt, ecNone},
      {VK_BACK, ssShift | ssAlt, ecRedo},
      {VK_END, ssShift | ssCtrl, ecSelectEditorBottom},
      {VK_F1 + 2, 0, ecRechercheSuive},
      {'Y', ssCtrl | ssShift, ecDeleteEOL},
      {VK_INSERT, ssShift, ecPaste},
      {VK_RIGHT, ssAlt, ecNone},
  };
  // Ctrl+Shift+digit toggles a marker and Ctrl+digit goes to it, while an unbound pair such as
  // Alt+5 or Alt+Right yields ecNone.
  for (const Case& c : cases)
    EXPECT_EQ(keys_.TranslateKeyCode(c.key, c.shift), c.command) << c.key << " " << c.shift;
}

TEST_F(KeyTable, ShortCutOfAnotherBindingIsRefusedAndTheBindingKept) {
  TKeyStroke* undo = keys_.Items(keys_.FindKeystroke('Z', ssCtrl));
  ASSERT_NE(undo, nullptr);
  // Setting a binding's own shortcut again is not a clash; only a shortcut held by another binding
  // throws.
  EXPECT_NO_THROW(undo->SetShortCut(undo->ShortCut()));
  try {
    undo->SetShortCut(ShortCut('C', ssCtrl));
    FAIL() << "no exception";
  } catch (const EKeyException& e) {
    EXPECT_STREQ(e.what(), "Shortcut already exists");
  }
  // After the refused change the binding still holds Ctrl+Z.
  EXPECT_EQ(undo->Key, 'Z');
  EXPECT_EQ(undo->Shift, ssCtrl);
  // A zero shortcut is accepted on more than one binding, so clearing never counts as a clash.
  EXPECT_NO_THROW(undo->SetShortCut(0));
  EXPECT_NO_THROW(keys_.Items(0)->SetShortCut(0));
  undo->SetShortCut(ShortCut('Q', ssAlt));
  EXPECT_EQ(keys_.TranslateKeyCode('Q', ssAlt), ecUndo);
  // FindShortCut returns the binding's position in the table, the same value Index() gives.
  EXPECT_EQ(keys_.FindShortCut(ShortCut('Q', ssAlt)), undo->Index());
}

TEST_F(KeyTable, DisplayNameJoinsCommandAndShortcut) {
  EXPECT_EQ(keys_.Items(keys_.FindKeystroke('Z', ssCtrl))->DisplayName(), "ecUndo - Ctrl+Z");
  EXPECT_EQ(keys_.Items(keys_.FindKeystroke(VK_BACK, ssShift | ssAlt))->DisplayName(), "ecRedo - Shift+Alt+BkSp");
  TKeyStroke* odd = keys_.Add();
  odd->Key = 0xE5;  // a key without a name
  // A key with no printable name makes DisplayName fall back to the type name instead of "command
  // - shortcut".
  EXPECT_EQ(odd->DisplayName(), "TKeyStroke");
}

TEST_F(KeyTable, AssignCopiesEveryBindingInOrder) {
  TKeyStrokes copy(nullptr);
  // The extra item shows that Assign replaces the target's contents rather than appending, since
  // the count ends at 77, not 78.
  copy.Add();
  copy.Assign(keys_);
  ASSERT_EQ(copy.Count(), 77);
  for (int i = 0; i < 77; ++i) {
    EXPECT_EQ(copy.Items(i)->ShortCut(), keys_.Items(i)->ShortCut());
    EXPECT_EQ(copy.Items(i)->Command(), keys_.Items(i)->Command());
  }
  TCollection other([](TCollection* c) { return new TCollectionItem(c); });
  // Assigning from an item of another type raises EConvertError.
  EXPECT_THROW(copy.Items(0)->Assign(*other.Add()), EConvertError);
}

}  // namespace
