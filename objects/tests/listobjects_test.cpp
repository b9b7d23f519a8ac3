/*
 * Exercises three screen objects: a list view, a check list and a tree (Sout), each built from the
 * object data of a figure on a loaded screen, replacing that figure with its control and writing
 * the same data back on save. The fixture builds one screen for each object and makes it current,
 * because the figapi calls act on CurrentFigure. List views in report style count the header as
 * row 0. Trees number their nodes from 1 in tree order, while the view's Node() index starts at 0.
 * The check list and the tree also read and write their items as text files in the temporary
 * directory.
 */
#include <gtest/gtest.h>

#include "objects/lists/checklist.h"
#include "objects/lists/listview.h"
#include "objects/lists/sout.h"
#include "objects/registration.h"
#include "platform/controls/dialogs.h"
#include "platform/events/headless.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/controls/imagelist.h"
#include "runtime/api/figureapi.h"
#include "support/fixtures.h"
#include "support/screen_fixture.h"
#include "platform/tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

class ListObjects : public ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    RegisterScreenObjects();
    UseRealFigures();
  }

  // A screen with one object of the class on a figure of the kind; the
  // control that took the figure's place.
  TControl* LoadObject(const char* runClass, uint8_t kind, const Bytes& data) {
    // Each call loads a screen under a new name (LISTS1, LISTS2, and so on), so one test can load
    // several objects; on a failed load it returns null but still sets the current form and
    // figure.
    ScreenBuilder b(4, "Lists");
    b.Bounds(0, 0, 400, 300);
    auto& fig = b.Figure(kind, "Liste", 10, 20, 260, 170);
    SetField(fig.Attr.RunClassName, runClass, "class");
    fig.Attr.FillColor = 0x00E0F0FF;
    fig.ObjectData = data;
    form = Load("LISTS" + std::to_string(++screens), b.Build());
    TControl* c = form ? FindFigureByName(form, "LISTE") : nullptr;
    CurrentForm = form;
    CurrentFigure = c;
    return c;
  }

  template <class T>
  T* ObjectOf(TControl* c) {
    // Null when there is no control, or when its run object is of another class.
    return c ? dynamic_cast<T*>(c->RunObject) : nullptr;
  }

  // A report list view with the given column captions and nothing else.
  ListView* Report(std::initializer_list<const char*> captions) {
    Bytes data;
    ObjectDataWriter w(data);
    // Style byte 3 gives the report style, followed by a zero byte, the caption count and the
    // captions; the 16 bytes of 50 are where the column widths come from, which is why the header
    // clicks in the sort test at x = 5, 55 and 105 land in columns 0, 1 and 2.
    w.Byte(3).Byte(0).Int16(static_cast<int16_t>(captions.size()));
    for (const char* c : captions) w.Str(c);
    w.Raw(Bytes(16, 50));
    return ObjectOf<ListView>(LoadObject("ListView", fkWindow, data));
  }

  // form is the most recently loaded screen, and screens counts the loads that name them.
  TCustomForm* form = nullptr;
  int screens = 0;
  TempDir dir;
};

// ---- list view --------------------------------------------------------------------

TEST_F(ListObjects, ListViewIsBuiltFromItsStreamAndSavesItBack) {
  TControl* c = LoadObject("ListView", fkWindow, Fixture("listview_report.bin"));
  auto* view = dynamic_cast<TListView*>(c);
  ASSERT_NE(view, nullptr);
  auto* object = ObjectOf<ListView>(view);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->View(), view);
  EXPECT_EQ(view->ViewStyle(), vsReport);
  EXPECT_TRUE(view->GridLines);
  ASSERT_EQ(view->ColumnCount(), 3);
  EXPECT_EQ(view->Column(2)->Caption, u"Unit\u00e9");
  EXPECT_EQ(view->Column(0)->Width, 80);
  EXPECT_EQ(view->Column(2)->Width, 40);
  EXPECT_EQ(view->Count(), 0);
  EXPECT_EQ(view->BoundsRect(), (TRect{10, 20, 260, 170}));
  EXPECT_EQ(view->TextBackground, 0x00E0F0FFu);
  EXPECT_EQ(view->ObjKind, fkWindow);

  ScreenStream out("out");
  // Saving an unchanged view must reproduce the fixture byte for byte.
  object->Save(out);
  EXPECT_EQ(out.Data(), Fixture("listview_report.bin"));
  // Widths the user gave the columns are what the next save keeps.
  view->Column(1)->Width = 300;  // stored as its low byte
  ScreenStream again("again");
  object->Save(again);
  // The offset skips the fixture's leading fields and captions to reach the width of column 1; 300
  // & 0xFF keeps only 44.
  EXPECT_EQ(again.Data()[2 + 2 + 4 + 7 + 6 + 1], 300 & 0xFF);
}

TEST_F(ListObjects, OtherStylesShowTheCaptionsAsItems) {
  Bytes data;
  // Style 2 is not the report style, so the two captions become items and no columns are made.
  ObjectDataWriter(data).Byte(2).Byte(0).Int16(2).Str("Un").Str("Deux").Raw(Bytes(16, 50));
  auto* object = ObjectOf<ListView>(LoadObject("ListView", fkWindow, data));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetCount(), 2);
  EXPECT_EQ(object->View()->ColumnCount(), 0);
  EXPECT_EQ(object->GetCell(1, 0), "") << "cells are report style only";
  object->View()->SetItemIndex(0);
  EXPECT_EQ(object->GetSelectedIndex(), 0);
}

TEST_F(ListObjects, AStyleByteBeyondTheFourShowsIconsAndIsSavedAsRead) {
  Bytes data;
  // Style byte 245 is shown as icons, but the byte is kept, so saving gives back exactly the data
  // that was read.
  ObjectDataWriter(data).Byte(245).Byte(0).Int16(1).Str("Un").Raw(Bytes(16, 50));
  auto* object = ObjectOf<ListView>(LoadObject("ListView", fkWindow, data));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->View()->ViewStyle(), vsIcon);
  ScreenStream out("out");
  object->Save(out);
  EXPECT_EQ(out.Data(), data);
}

TEST_F(ListObjects, SetCellGrowsItemsAndSubItemsInReportStyle) {
  ListView* object = Report({"A", "B", "C"});
  ASSERT_NE(object, nullptr);
  // Row 3 is the third item, so three items are created; in column 2 the caption counts as column
  // 0, so item 2's sub-items become {"", "x"}.
  object->SetCell(3, 2, "x");
  TListView* view = object->View();
  ASSERT_EQ(view->Count(), 3);
  EXPECT_EQ(view->Item(2)->SubItems, (std::vector<std::u16string>{u"", u"x"}));
  EXPECT_TRUE(view->Item(0)->SubItems.empty());
  EXPECT_EQ(object->GetCell(3, 2), "x");
  // Reading a cell that was never set, or a row past the end, gives an empty string.
  EXPECT_EQ(object->GetCell(3, 1), "");
  EXPECT_EQ(object->GetCell(9, 0), "");
  object->SetCell(1, 3, "beyond");  // no column 3
  EXPECT_TRUE(view->Item(0)->SubItems.empty());
  // A column past the last one adds columns up to it, five here, and the new column is as wide as
  // its text plus "WW".
  object->SetCell(0, 4, "Cinq");
  ASSERT_EQ(view->ColumnCount(), 5);
  EXPECT_EQ(object->GetCell(0, 4), "Cinq");
  EXPECT_EQ(view->Column(4)->Width, view->StringWidth(u"CinqWW"));
  EXPECT_EQ(object->GetColumnCaption(7), "");

  // The list operations count the header as row 0.
  view->SetItemIndex(0);
  EXPECT_EQ(object->GetSelectedIndex(), 1);
  object->SetSelectedIndex(3);
  EXPECT_EQ(view->ItemIndex(), 2);
  // An index past the last row is ignored, and the selection stays on item 2.
  object->SetSelectedIndex(9);
  EXPECT_EQ(view->ItemIndex(), 2);
  object->SetSelectedIndex(0);  // -1 after the shift: nothing selected
  EXPECT_EQ(object->GetSelectedIndex(), -1);
  object->InsertItem(0, "header");  // refused in report style
  object->InsertItem(1, "first");
  EXPECT_EQ(view->Item(0)->Caption, u"first");
  std::string text = "kept";
  // A row that does not exist leaves the caller's string untouched.
  object->GetItemCaption(9, text);
  EXPECT_EQ(text, "kept");
  object->GetItemCaption(1, text);
  EXPECT_EQ(text, "first");
  object->DeleteItem(1);
  // The insert brought the count to four, and deleting row 1 removes the first item again.
  EXPECT_EQ(view->Count(), 3);
}

TEST_F(ListObjects, HeaderClicksSortUpThenDownAndAnotherColumnKeepsTheDirection) {
  ListView* object = Report({"Nom", "Lieu", "Code"});
  ASSERT_NE(object, nullptr);
  const char* rows[][3] = {{"b", "Nord", "2"}, {"C", "sud", ""}, {"a", "Est", "1"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (*rows[r][c]) object->SetCell(r + 1, c, rows[r][c]);
  auto column = [&](int c) {
    std::string s;
    for (int r = 1; r <= object->GetCount(); ++r) s += object->GetCell(r, c) + ",";
    return s;
  };
  TListView* view = object->View();
  // Half the header height puts each click inside the header rather than on an item.
  const int y = view->HeaderHeight() / 2;
  auto clickHeader = [&](int x) {
    view->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    view->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  };
  clickHeader(5);  // Nom
  EXPECT_EQ(column(0), "a,b,C,") << "without regard to case";
  clickHeader(5);
  EXPECT_EQ(column(0), "C,b,a,");
  clickHeader(50 + 50 + 5);  // Code: still descending; the item without it counts as empty
  EXPECT_EQ(column(2), "2,1,,");
  // The Code sort runs descending, so b (2) comes before a (1), and C with no code comes last.
  EXPECT_EQ(column(0), "b,a,C,");
  clickHeader(50 + 5);  // Lieu
  EXPECT_EQ(column(1), "sud,Nord,Est,");
  object->AlphaSort();
  // AlphaSort orders by caption in ascending order, whatever the header clicks left behind.
  EXPECT_EQ(column(0), "a,b,C,");
}

TEST_F(ListObjects, ImagesGoToTheListOfTheStyleAndNotToAReport) {
  ListView* report = Report({"A"});
  ASSERT_NE(report, nullptr);
  TBitmap red(16, 12);
  // A report view refuses images and creates neither image list.
  EXPECT_FALSE(report->AddImage(red, clWhite));
  EXPECT_EQ(report->View()->SmallImages(), nullptr);
  EXPECT_EQ(report->View()->LargeImages(), nullptr);

  Bytes data;
  // Style 0 shows icons, so an image goes to the large image list.
  ObjectDataWriter(data).Byte(0).Byte(0).Int16(2).Str("Un").Str("Deux").Raw(Bytes(16, 50));
  auto* icons = ObjectOf<ListView>(LoadObject("ListView", fkWindow, data));
  ASSERT_NE(icons, nullptr);
  EXPECT_TRUE(icons->AddImage(red, clWhite));
  ASSERT_NE(icons->View()->LargeImages(), nullptr);
  EXPECT_EQ(icons->View()->LargeImages()->Width(), 16);
  EXPECT_EQ(icons->View()->Item(0)->ImageIndex, 0);
  // Here an index of 1 reaches Item(1), the second caption.
  icons->SetItemImage(1, 0);
  EXPECT_EQ(icons->View()->Item(1)->ImageIndex, 0);
}

TEST_F(ListObjects, RunTimeListOperationsReachTheListView) {
  ListView* object = Report({"A", "B"});
  ASSERT_NE(object, nullptr);
  CurrentFigure = object->View();
  // On a list view FigAddString gives -1 while the check list's gives 0; GetCount reports the
  // items without the header.
  EXPECT_EQ(FigAddString("un"), -1);
  EXPECT_EQ(FigAddString("deux"), -1);
  EXPECT_EQ(figapi::GetCount(), 2);
  EXPECT_EQ(FigGetString(1), "un");  // row 1 is the first item
  // Inserting at row 1 puts the new text before the first item.
  EXPECT_EQ(FigInsertString("z\xe9ro", 1), -1);
  EXPECT_EQ(FigGetString(1), "z\xe9ro");
  // ClearList empties the items through the figure API.
  figapi::ClearList();
  EXPECT_EQ(object->GetCount(), 0);
}

// ---- check list -------------------------------------------------------------------

TEST_F(ListObjects, CheckListSavesTextAndTicksAndReplacesTheFile) {
  auto* list = dynamic_cast<TSCheckList*>(LoadObject("CheckListB", fkListBox, {}));
  ASSERT_NE(list, nullptr);
  auto* object = ObjectOf<CheckListBox>(list);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(list->ObjKind, fkListBox);
  EXPECT_EQ(FigAddString("Un"), 0);
  EXPECT_EQ(FigAddString("Deux"), 0);
  object->SetChecked(0, true);
  // A negative index is ignored, and GetChecked then returns the default it was given.
  object->SetChecked(-1, true);  // nothing
  EXPECT_TRUE(object->GetChecked(0, false));
  EXPECT_FALSE(object->GetChecked(1, true));
  EXPECT_TRUE(object->GetChecked(-1, true));
  EXPECT_FALSE(object->GetChecked(-1, false));

  const std::string file = dir / "coches.txt";
  // The file holds each item's text on one line and its tick as T or F on the next, every line
  // ending in CR LF.
  object->SaveToFile(file);
  EXPECT_EQ(ReadWholeFile(file), FixtureText("checklist.txt"));
  object->SetChecked(1, true);
  // Deleting an item also drops its tick, so only "Deux", now ticked, is saved.
  list->Items.Delete(0);
  object->SaveToFile(file);
  EXPECT_EQ(ReadWholeFile(file), "Deux\r\nT\r\n");

  TakeDialogLog();
  const std::string bad = dir / "absent/coches.txt";
  // A file in a missing directory first shows one error dialog naming the path, and then the call
  // throws EInOutError.
  EXPECT_THROW(object->SaveToFile(bad), EInOutError) << "the call fails after its message";
  const std::vector<std::string> log = TakeDialogLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Error OpenTextFile " + bad), std::string::npos) << log[0];
}

// A long file loads as one change of the list: the items and ticks are all
// there and the list is invalidated once, not once per item and tick.
TEST_F(ListObjects, CheckListLoadsALongFileAsOneChange) {
  auto* list = dynamic_cast<TSCheckList*>(LoadObject("CheckListB", fkListBox, {}));
  ASSERT_NE(list, nullptr);
  auto* object = ObjectOf<CheckListBox>(list);
  ASSERT_NE(object, nullptr);
  for (const int n : {50, 200}) {
    std::string text;
    // Every third item is ticked and ends with a bare LF, which the loader must accept as well;
    // the last line has no state and is not counted as an item.
    for (int i = 0; i < n; ++i) text += "Item " + std::to_string(i) + (i % 3 ? "\r\nF\r\n" : "\r\nT\n");
    text += "no state line";
    const std::string file = dir / "long.txt";
    ASSERT_TRUE(SaveFileAtomic(file, text));
    // The invalidation count is read before and after the load, and the difference must be 1
    // whatever n is.
    const int before = Headless().InvalidateCount();
    ASSERT_TRUE(object->LoadFromFile(file));
    EXPECT_EQ(Headless().InvalidateCount() - before, 1) << n;
    ASSERT_EQ(list->Items.Count(), n);
    EXPECT_EQ(list->Items.Strings(n - 1), AnsiToWide("Item " + std::to_string(n - 1)));
    int ticked = 0;
    for (int i = 0; i < n; ++i) ticked += list->Checked(i) == (i % 3 == 0);
    EXPECT_EQ(ticked, n) << n;
  }
}

TEST_F(ListObjects, CheckListOutlineIsDrawnAndAppliedOnlyWhenAsked) {
  auto* list = dynamic_cast<TSCheckList*>(LoadObject("CheckListB", fkListBox, {}));
  ASSERT_NE(list, nullptr);
  // The outline starts from the bounds 10, 20, 260, 170 and is offset by 5 each way.
  list->DrawMoveOutline(5, 5, 0);
  EXPECT_EQ(list->MoveOutlineState().Rect(), (TRect{15, 25, 265, 175}));
  // Ending with false discards the move, and Left stays at 10.
  list->EndMoveOutline(false);
  EXPECT_EQ(list->Left(), 10);
  list->DrawMoveOutline(-4, 0, 0);
  // Ending with true applies the offset of -4, so Left becomes 6 and the outline is released.
  list->EndMoveOutline(true);
  EXPECT_EQ(list->Left(), 6);
  EXPECT_FALSE(list->MoveOutlineState().InUse());
}

// ---- tree -------------------------------------------------------------------------

TEST_F(ListObjects, TreeIsBuiltFromItsLinesAndSavesThemBack) {
  auto* tree = dynamic_cast<TTreeView*>(LoadObject("Sout", fkWindow, Fixture("sout_tree.bin")));
  ASSERT_NE(tree, nullptr);
  auto* object = ObjectOf<Sout>(tree);
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(tree->ReadOnly);
  EXPECT_TRUE(tree->ShowButtons);
  ASSERT_EQ(object->GetCount(), 2);
  EXPECT_EQ(object->GetItemText(1), "Racine");
  EXPECT_EQ(object->GetItemText(2), "Enfant");
  EXPECT_TRUE(object->HasChildren(1));
  // Once the tree is built, the lines read from the stream are no longer held.
  EXPECT_FALSE(object->LoadedLines.has_value());
  ScreenStream out("out");
  object->Save(out);
  EXPECT_EQ(out.Data(), Fixture("sout_tree.bin"));

  // Saved before it is built, the object writes the lines it was given.
  Sout unbuilt;
  ScreenStream in("tree", Fixture("sout_tree.bin"));
  unbuilt.Load(in);
  ScreenStream out2("out2");
  unbuilt.Save(out2);
  EXPECT_EQ(out2.Data(), Fixture("sout_tree.bin"));
}

TEST_F(ListObjects, ATreeStreamCountingMoreLinesThanItHoldsIsRefused) {
  Sout object;
  ScreenStream in("short", Fixture("sout_short.bin"));
  // A line count larger than the stream holds throws ScreenFileError and leaves no partly loaded
  // lines behind.
  EXPECT_THROW(object.Load(in), ScreenFileError);
  EXPECT_FALSE(object.LoadedLines.has_value());
}

TEST_F(ListObjects, TreeOperationsNumberNodesInTreeOrder) {
  auto* object = ObjectOf<Sout>(LoadObject("Sout", fkWindow, Bytes{0, 0, 1}));
  ASSERT_NE(object, nullptr);
  object->AddItem(0, "Usine");  // an empty tree takes a root
  object->AddChildItem(1, "Ligne 1");
  object->AddChildItem(2, "Poste A");
  ASSERT_EQ(object->GetCount(), 3);
  // Node 5 does not exist, so nothing is added.
  object->AddItem(5, "refused");
  EXPECT_EQ(object->GetCount(), 3);
  EXPECT_EQ(object->GetFullPath(3, '\\'), "Usine\\Ligne 1\\Poste A");
  // A node number past the last one gives an empty path.
  EXPECT_EQ(object->GetFullPath(4, '\\'), "");
  object->AddItem(2, "Ligne 2");   // last sibling of node 2
  // InsertItem places the new node before node 2 as its sibling, which shifts the later nodes up
  // by one.
  object->InsertItem(2, "Ligne 0");
  std::string order;
  for (int n = 1; n <= object->GetCount(); ++n) order += object->GetItemText(n) + "|";
  EXPECT_EQ(order, "Usine|Ligne 0|Ligne 1|Poste A|Ligne 2|");
  object->SelectItem(4);
  EXPECT_EQ(object->GetSelectedIndex(), 4);
  object->DeleteItem(3);  // Ligne 1 with Poste A
  EXPECT_EQ(object->GetCount(), 3);
  // Deleting a branch that contains the selected node leaves no node selected.
  EXPECT_EQ(object->GetSelectedIndex(), 0);
  object->SetItemText(3, "Ligne B");
  EXPECT_EQ(object->GetItemText(3), "Ligne B");
  object->DeleteItem(0);
  object->InsertItem(9, "x");
  // Node 0 and a node past the end are ignored by both the delete and the insert.
  EXPECT_EQ(object->GetCount(), 3);

  // Images only once the tree has a list.
  object->SetItemImage(1, 2);
  // Until an image list exists, SetItemImage changes nothing, and tree node 1 is Node(0).
  EXPECT_EQ(object->View()->Node(0)->ImageIndex, -1);
  EXPECT_TRUE(object->AddImage(TBitmap(8, 8), clWhite));
  object->SetItemImage(1, 0);
  object->SetSelectedImage(2, 0);
  EXPECT_EQ(object->View()->Node(0)->SelectedIndex, 0);
  EXPECT_EQ(object->View()->Node(1)->SelectedIndex, 0);
  EXPECT_EQ(object->View()->Node(1)->ImageIndex, -1);
  // Setting the size gives a new, empty list at 24 wide.
  object->SetImageSize(24, 16);
  EXPECT_EQ(object->View()->Images()->Width(), 24);
  EXPECT_EQ(object->View()->Images()->Count(), 0);
}

TEST_F(ListObjects, TreeFilesLoadAsFarAsTheyAreSoundAndEmptyTreesDeleteTheFile) {
  auto* object = ObjectOf<Sout>(LoadObject("Sout", fkWindow, Bytes{0, 0, 1}));
  ASSERT_NE(object, nullptr);
  const std::string jump = dir / "jump.txt";
  WriteWholeFile(jump, FixtureText("tree_jump.txt"));
  ASSERT_TRUE(object->LoadFromFile(jump));
  // B, three TABs under A, becomes A's child; C is its sibling; D a root.
  EXPECT_EQ(object->GetFullPath(2, '/'), "A/B");
  EXPECT_EQ(object->GetFullPath(3, '/'), "A/C");
  EXPECT_EQ(object->GetFullPath(4, '/'), "D");

  const std::string ragged = dir / "ragged.txt";
  WriteWholeFile(ragged, FixtureText("tree_ragged.txt"));
  // A 300-character line is kept whole, and the accented text comes through unchanged.
  ASSERT_TRUE(object->LoadFromFile(ragged));
  ASSERT_EQ(object->GetCount(), 4);
  EXPECT_EQ(object->GetFullPath(2, '/'), "Haut/Sous");
  EXPECT_EQ(object->GetItemText(3), std::string(300, 'L'));
  EXPECT_EQ(object->GetItemText(4), "\xc9t\xe9");

  // Saved and loaded again, the tree is the same.
  const std::string saved = dir / "saved.txt";
  object->SaveToFile(saved);
  // The tree is saved one node per line with one TAB per level of depth, each line ending in CR
  // LF.
  EXPECT_EQ(ReadWholeFile(saved), "Haut\r\n\tSous\r\n" + std::string(300, 'L') + "\r\n\xc9t\xe9\r\n");

  // A missing file returns false and leaves the tree empty.
  EXPECT_FALSE(object->LoadFromFile(dir / "absent.txt"));
  EXPECT_EQ(object->GetCount(), 0);
  // Saving an empty tree deletes the file instead of writing an empty one.
  object->SaveToFile(saved);
  EXPECT_FALSE(FileExists(saved));
}

}  // namespace
