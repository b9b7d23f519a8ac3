// Compiled units fill and read trees, check lists and list views, and give
// trees, list views and page controls their images.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "objects/lists/checklist.h"
#include "objects/lists/listview.h"
#include "objects/lists/sout.h"
#include "objects/pages/pagecontrol.h"
#include "objects/tests/support/merged_archive.h"
#include "platform/controls/imagelist.h"
#include "platform/tests/support/hostile_names.h"
#include "platform/tests/support/temp_dir.h"
#include "scriptlib/tests/support/object_script_fixture.h"

namespace {

namespace fs = std::filesystem;

// Each test places an object, compiles and runs a script against it, then checks the object and
// the script's variables. Relative file names in the scripts resolve in a fresh temporary folder.
class ListBuiltins : public ObjectScriptTest {
 protected:
  void SetUp() override {
    ObjectScriptTest::SetUp();
    // The old folder is saved before switching, and TearDown restores it before the base class
    // tears down.
    oldCwd_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  void TearDown() override {
    fs::current_path(oldCwd_);
    ObjectScriptTest::TearDown();
  }
  // Takes the 0-based view index, while the scripts number tree nodes from 1.
  std::u16string NodeText(Sout& tree, int n) { return tree.View()->Node(n)->Text; }

  TempDir dir_;
  fs::path oldCwd_;
};

TEST_F(ListBuiltins, TreeNodesAreNumberedFromOneInTreeOrder) {
  Sout* tree = Place<Sout>(kSoutClass);
  ASSERT_TRUE(tree && tree->View());
  std::string error;
  // In the script, 1 = Root, 2 = Parent and 3 = Leaf. TREEADD(5) and TREEADDCHILD(4) name nodes
  // that do not exist and add nothing, so the count stays 3 until Zulu becomes node 4.
  ASSERT_TRUE(Run("VAR SEL0, SEL3, N3, N4, PARENTS : INTEGER; PATH, SLASHED, TOP, NONE : STRING;\n"
                  "BEGIN\n"
                  "  TREEADD(0, 'Root');\n"
                  "  TREEADDCHILD(1, 'Parent');\n"
                  "  TREEADDCHILD(2, 'Leaf');\n"
                  "  SEL0 := TREEGETSELECTEDITEM;\n"
                  "  TREEADD(5, 'Never');\n"
                  "  TREEADDCHILD(4, 'Never');\n"
                  "  N3 := TREEGETCOUNT;\n"
                  "  TREEADD(0, 'Zulu');\n"
                  "  N4 := TREEGETCOUNT;\n"
                  "  PATH := TREEGETFULLPATH(3, '');\n"
                  "  SLASHED := TREEGETFULLPATH(3, '/-');\n"
                  "  NONE := TREEGETFULLPATH(9, '/');\n"
                  "  PARENTS := TREEISPARENT(2) * 10 + TREEISPARENT(3);\n"
                  "  TREESETSELECTEDITEM(3);\n"
                  "  SEL3 := TREEGETSELECTEDITEM;\n"
                  "  TREEINSERTADD(4, 'Alpha');\n"
                  "  TREEINSERTADD(0, 'Never');\n"
                  "  TREESETITEM(1, 'Top');\n"
                  "  TREESETITEM(99, 'Never');\n"
                  "  TOP := TREEGETITEM(1);\n"
                  "  TREEDELETE(99);\n"
                  "END.\n",
                  error))
      << error;
  // 0 means no node is selected.
  EXPECT_EQ(Int("SEL0"), 0);
  EXPECT_EQ(Int("N3"), 3);
  EXPECT_EQ(Int("N4"), 4);
  // An empty separator joins the texts with a backslash; of '/-', only the slash appears between
  // them.
  EXPECT_EQ(Str("PATH"), "Root\\Parent\\Leaf");
  EXPECT_EQ(Str("SLASHED"), "Root/Parent/Leaf");
  EXPECT_EQ(Str("NONE"), "");
  // 10 = 1 for node 2, which has a child, times 10, plus 0 for node 3, a leaf.
  EXPECT_EQ(Int("PARENTS"), 10);
  EXPECT_EQ(Int("SEL3"), 3);
  EXPECT_EQ(Str("TOP"), "Top");
  // The view holds Top, Parent, Leaf, Alpha and Zulu. TREEINSERTADD(4) put Alpha before Zulu at
  // top level, while TREEINSERTADD(0) and the calls on node 99 changed nothing.
  TTreeView* view = tree->View();
  ASSERT_EQ(view->Count(), 5);
  EXPECT_EQ(NodeText(*tree, 3), u"Alpha");
  EXPECT_EQ(view->Node(3)->Parent(), nullptr);
  EXPECT_EQ(NodeText(*tree, 4), u"Zulu");
  // A node added without an image keeps -1 for both of its indexes.
  EXPECT_EQ(view->Node(4)->ImageIndex, -1);
  EXPECT_EQ(view->Node(4)->SelectedIndex, -1);

  // Deleting node 2 removes its child Leaf as well, leaving three top-level nodes that the sort
  // orders by text.
  ASSERT_TRUE(Run("BEGIN TREEFULLCOLLAPSE; TREEDELETE(2); XALPHASORT; END.", error)) << error;
  ASSERT_EQ(view->Count(), 3);
  EXPECT_EQ(NodeText(*tree, 0), u"Alpha");
  EXPECT_EQ(NodeText(*tree, 1), u"Top");
  EXPECT_EQ(NodeText(*tree, 2), u"Zulu");
}

TEST_F(ListBuiltins, TreeFilesKeepOneTabPerLevel) {
  Sout* tree = Place<Sout>(kSoutClass);
  std::string error;
  // The file exists beforehand so that the empty tree's save can be seen to delete it.
  WriteWholeFile(dir_ / "Empty.txt", "old");
  // TREEDELETE(1) removes Plant with its subtree, leaving Office; the load then replaces the whole
  // tree with the file's four nodes.
  ASSERT_TRUE(Run("VAR BACK, MISSING : BOOLEAN; N : INTEGER;\n"
                  "BEGIN\n"
                  "  TREESAVETOFILE('Empty.txt');\n"
                  "  TREEADD(0, 'Plant');\n"
                  "  TREEADDCHILD(1, 'Line');\n"
                  "  TREEADDCHILD(2, 'Motor');\n"
                  "  TREEADD(0, 'Office');\n"
                  "  TREESAVETOFILE('Tree.txt');\n"
                  "  TREEDELETE(1);\n"
                  "  BACK := TREELOADFROMFILE('Tree.txt');\n"
                  "  N := TREEGETCOUNT;\n"
                  "  MISSING := TREELOADFROMFILE('Nowhere.txt');\n"
                  "END.\n",
                  error))
      << error;
  EXPECT_FALSE(fs::exists(dir_ / "Empty.txt")) << "an empty tree deletes the file";
  // One tab per level below the top, CR LF line ends, nodes in tree order.
  EXPECT_EQ(ReadWholeFile(dir_ / "Tree.txt"), "Plant\r\n\tLine\r\n\t\tMotor\r\nOffice\r\n");
  EXPECT_TRUE(Bool("BACK"));
  EXPECT_EQ(Int("N"), 4);
  EXPECT_FALSE(Bool("MISSING"));
  EXPECT_EQ(tree->GetCount(), 0) << "a missing file empties the tree";
}

TEST_F(ListBuiltins, RoutinesOfOneClassLeaveOtherObjectsAlone) {
  // Only a check list is placed, so each tree, image and list view routine in the script finds no
  // object of its own class.
  CheckListBox* list = Place<CheckListBox>(kCheckListBoxClass, fkListBox);
  ASSERT_TRUE(list && list->List());
  list->List()->Items.Add(u"Kept");
  WriteWholeFile(dir_ / "Tree.txt", "A\r\n");
  std::string error;
  ASSERT_TRUE(Run("VAR SEL, N, P, H : INTEGER; T, CELL, FULL : STRING; LOADED, IMAGE : BOOLEAN;\n"
                  "BEGIN\n"
                  "  SEL := TREEGETSELECTEDITEM;\n"
                  "  N := TREEGETCOUNT;\n"
                  "  P := TREEISPARENT(1);\n"
                  "  T := TREEGETITEM(1);\n"
                  "  FULL := TREEGETFULLPATH(1, '');\n"
                  "  LOADED := TREELOADFROMFILE('Tree.txt');\n"
                  "  TREEADD(0, 'X'); TREESAVETOFILE('Tree.txt'); XALPHASORT; XSETIMAGE(0, 0);\n"
                  "  H := XGETHIMAGELIST;\n"
                  "  IMAGE := XADDIMAGE('Arrow');\n"
                  "  CELL := LVGETITEM(0, 0);\n"
                  "  LVADDITEM(0, 1, 'X'); LVSETCOLAUTOSIZE(TRUE);\n"
                  "END.\n",
                  error))
      << error;
  // Without their object, these routines give neutral answers: -1 for the selection, 0 or empty
  // for the rest, and false for the load and the image.
  EXPECT_EQ(Int("SEL"), -1);
  EXPECT_EQ(Int("N"), 0);
  EXPECT_EQ(Int("P"), 0);
  EXPECT_EQ(Str("T"), "");
  EXPECT_EQ(Str("FULL"), "");
  EXPECT_FALSE(Bool("LOADED"));
  EXPECT_EQ(Int("H"), 0);
  EXPECT_FALSE(Bool("IMAGE"));
  EXPECT_EQ(Str("CELL"), "");
  // Tree.txt is unchanged, so neither the save nor the load touched it.
  EXPECT_EQ(ReadWholeFile(dir_ / "Tree.txt"), "A\r\n");
  EXPECT_EQ(list->List()->Items.Count(), 1);

  // With a tree placed next, the check list routines find no check list: no tick is read back, no
  // List.txt is written, and Tree.txt does not load.
  Place<Sout>(kSoutClass);
  ASSERT_TRUE(Run("VAR G : BOOLEAN; BEGIN CHECKLISTSETSTATE(0, TRUE); G := CHECKLISTGETSTATE(0);"
                  " CHECKLISTSAVETOFILE('List.txt'); G := G OR CHECKLISTLOADFROMFILE('Tree.txt'); END.",
                  error))
      << error;
  EXPECT_FALSE(Bool("G"));
  EXPECT_FALSE(fs::exists(dir_ / "List.txt"));
}

TEST_F(ListBuiltins, CheckListFilesRoundTrip) {
  CheckListBox* list = Place<CheckListBox>(kCheckListBoxClass, fkListBox);
  ASSERT_TRUE(list && list->List());
  for (const char16_t* item : {u"Pump", u"Valve", u"Fan"}) list->List()->Items.Add(item);
  // The old file has more lines than the save writes, so any leftover tail would show.
  WriteWholeFile(dir_ / "List.txt", "an older and much longer content\r\nT\r\nthat must go\r\nF\r\n");
  std::string error;
  // The states set at 7 and -1 are ignored, because only indexes 0 to 2 exist.
  ASSERT_TRUE(Run("VAR G1, G0, G7, GN, BACK, MISSING : BOOLEAN;\n"
                  "BEGIN\n"
                  "  CHECKLISTSETSTATE(1, TRUE);\n"
                  "  CHECKLISTSETSTATE(7, TRUE);\n"
                  "  CHECKLISTSETSTATE(-1, TRUE);\n"
                  "  G1 := CHECKLISTGETSTATE(1); G0 := CHECKLISTGETSTATE(0);\n"
                  "  G7 := CHECKLISTGETSTATE(7); GN := CHECKLISTGETSTATE(-1);\n"
                  "  CHECKLISTSAVETOFILE('List.txt');\n"
                  "  CHECKLISTSETSTATE(1, FALSE);\n"
                  "  BACK := CHECKLISTLOADFROMFILE('List.txt');\n"
                  "  MISSING := CHECKLISTLOADFROMFILE('Nowhere.txt');\n"
                  "END.\n",
                  error))
      << error;
  EXPECT_TRUE(Bool("G1"));
  EXPECT_FALSE(Bool("G0") || Bool("G7") || Bool("GN"));
  // Each item takes two lines: its text, then T or F for its tick.
  const std::string saved = "Pump\r\nF\r\nValve\r\nT\r\nFan\r\nF\r\n";
  EXPECT_EQ(ReadWholeFile(dir_ / "List.txt"), saved);
  // Loading brings back the tick on item 1 that was cleared just before.
  EXPECT_TRUE(Bool("BACK"));
  EXPECT_FALSE(Bool("MISSING"));
  EXPECT_EQ(ReadWholeFile(dir_ / "List.txt"), saved) << "reading never writes";
  TSCheckList* box = list->List();
  ASSERT_EQ(box->Items.Count(), 3) << "a missing file leaves the list";
  EXPECT_EQ(box->Items.Strings(1), u"Valve");
  EXPECT_TRUE(box->Checked(1));
  EXPECT_FALSE(box->Checked(0) || box->Checked(2));

  // A last text line without its state is dropped; LF alone ends lines too.
  WriteWholeFile(dir_ / "Odd.txt", "A\nT\r\nB\nF\nC\r\n");
  ASSERT_TRUE(Run("VAR OK : BOOLEAN; BEGIN OK := CHECKLISTLOADFROMFILE('Odd.txt'); END.", error)) << error;
  EXPECT_TRUE(Bool("OK"));
  // A pairs with T and B with F; C has no state line and is dropped.
  ASSERT_EQ(box->Items.Count(), 2);
  EXPECT_EQ(box->Items.Strings(0), u"A");
  EXPECT_EQ(box->Items.Strings(1), u"B");
  EXPECT_TRUE(box->Checked(0));
  EXPECT_FALSE(box->Checked(1));
}

// The files hold one item a line (a tree node's level in its leading tabs),
// with no way to write a line break: a text they cannot hold, or a file that
// cannot be written, fails the save with the reason and leaves the old file,
// never a file that reads back as other items with the ticks on others.
TEST_F(ListBuiltins, TextsTheFilesCannotHoldAndUnwritableFilesFailTheSave) {
  // Every failed save must leave this file exactly as it was.
  const std::string old = "Old\r\nT\r\n";
  struct Case {
    bool tree;
    const char* fill;
    const char* save;
    const char* error;
  };
  // Check list items count from 0, so 'Va'#13#10'lve' is item 1; tree nodes count from 1, so
  // Plant's child is node 2. A text starting with a tab would read back one level deeper.
  const Case cases[] = {
      {false, "ADDSTRING('Pump'); ADDSTRING('Va'#13#10'lve'); ADDSTRING('Fan'); CHECKLISTSETSTATE(2, TRUE);",
       "CHECKLISTSAVETOFILE('List.txt')", "Cannot write List.txt: item 1 holds a line break"},
      {false, "ADDSTRING('One'#10'Two');", "CHECKLISTSAVETOFILE('List.txt')",
       "Cannot write List.txt: item 0 holds a line break"},
      {false, "ADDSTRING('Pump');", "CHECKLISTSAVETOFILE('absent/List.txt')", "Cannot write absent/List.txt"},
      {true, "TREEADD(0, 'Plant'); TREEADDCHILD(1, 'Li'#13#10'ne'); TREEADD(0, 'Office');",
       "TREESAVETOFILE('List.txt')", "Cannot write List.txt: node 2 holds a line break"},
      {true, "TREEADD(0, 'Plant'); TREEADD(0, #9'Office');", "TREESAVETOFILE('List.txt')",
       "Cannot write List.txt: node 2 starts with a tab"},
      {true, "TREEADD(0, 'Plant'); TREEADDCHILD(1, '  ');", "TREESAVETOFILE('List.txt')",
       "Cannot write List.txt: node 2 is blank"},
      {true, "TREEADD(0, 'Plant');", "TREESAVETOFILE('absent/List.txt')", "Cannot write absent/List.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.save + std::string(" after ") + c.fill);
    // Each case places a new object of its kind.
    if (c.tree) Place<Sout>(kSoutClass);
    else Place<CheckListBox>(kCheckListBoxClass, fkListBox);
    WriteWholeFile(dir_ / "List.txt", old);
    // Clears the dialogs logged so far, so the count below covers this save alone.
    TakeDialogLog();
    std::string error;
    EXPECT_FALSE(Run("BEGIN " + std::string(c.fill) + " " + c.save + "; END.", error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(ReadWholeFile(dir_ / "List.txt"), old);
    // A failed save into a missing folder does not create that folder.
    EXPECT_FALSE(fs::exists(dir_ / "absent"));
    // The check list tells the person as well.
    EXPECT_EQ(TakeDialogLog().size(), c.tree ? 0u : 1u);
  }
}

// A 4 x 2 picture, red but for its bottom-left pixel.
void WriteArrow(const std::string& path) {
  // The lime pixel becomes the image's transparent colour, as a later check shows.
  TBitmap bmp(4, 2);
  bmp.Canvas().Brush.Color = clRed;
  bmp.Canvas().FillRect(TRect{0, 0, 4, 2});
  bmp.Canvas().SetPixel(0, 1, clLime);
  bmp.SaveToFile(path);
}

TEST_F(ListBuiltins, TreeImagesComeFromTheBaseNameWithBmp) {
  // The file on disk is Arrow.Bmp, in mixed case.
  WriteArrow(dir_ / "Arrow.Bmp");
  Sout* tree = Place<Sout>(kSoutClass);
  std::string error;
  // XSETIMAGE before any image creates no list, so NONE is 0. Folder and extension are dropped:
  // 'C:\Pictures\Arrow.gif' and 'Arrow' both load Arrow.Bmp from the current folder, while base
  // name Target has no file.
  ASSERT_TRUE(Run("VAR NONE, H : INTEGER; A1, A2, MISSING : BOOLEAN;\n"
                  "BEGIN\n"
                  "  TREEADD(0, 'One'); TREEADD(0, 'Two');\n"
                  "  XSETIMAGE(1, 0);\n"
                  "  NONE := XGETHIMAGELIST;\n"
                  "  A1 := XADDIMAGE('C:\\Pictures\\Arrow.gif');\n"
                  "  A2 := XADDIMAGE('Arrow');\n"
                  "  MISSING := XADDIMAGE('C:\\Arrow.d\\Target.Bmp');\n"
                  "  H := XGETHIMAGELIST;\n"
                  "  XSETIMAGE(1, 1);\n"
                  "  XSETIMAGE(2, 2);\n"
                  "  XSETIMAGE(9, 0);\n"
                  "  TREESETSELECTEDIMAGE(2, 0);\n"
                  "  TREESETSELECTEDIMAGE(1, -2);\n"
                  "END.\n",
                  error))
      << error;
  EXPECT_EQ(Int("NONE"), 0);
  EXPECT_TRUE(Bool("A1"));
  EXPECT_TRUE(Bool("A2"));
  EXPECT_FALSE(Bool("MISSING"));
  TImageList* images = tree->View()->Images();
  ASSERT_NE(images, nullptr);
  // H is the handle of the tree's own image list.
  EXPECT_EQ(ImageListFromHandle(static_cast<HIMAGELIST>(Int("H"))), images);
  // The two successful loads give two images, sized by the 4 x 2 bitmap.
  EXPECT_EQ(images->Count(), 2);
  EXPECT_EQ(images->Width(), 4);
  EXPECT_EQ(images->Height(), 2);
  EXPECT_EQ(images->Image(0)->TransparentColorValue, clLime);
  const TTreeNode* one = tree->View()->Node(0);
  const TTreeNode* two = tree->View()->Node(1);
  // XSETIMAGE sets both indexes of node 1. TREESETSELECTEDIMAGE(2, 0) works although node 2's
  // image index stays -1, while -2 for node 1 is refused and leaves 1.
  EXPECT_EQ(one->ImageIndex, 1);
  EXPECT_EQ(one->SelectedIndex, 1);
  EXPECT_EQ(two->ImageIndex, -1) << "image 2 does not exist";
  EXPECT_EQ(two->SelectedIndex, 0);

  // Setting a new size empties the list and gives it the new dimensions.
  ASSERT_TRUE(Run("BEGIN TREESETIMAGESIZE(8, 6); END.", error)) << error;
  ASSERT_NE(tree->View()->Images(), nullptr);
  EXPECT_EQ(tree->View()->Images()->Count(), 0);
  EXPECT_EQ(tree->View()->Images()->Width(), 8);
  EXPECT_EQ(tree->View()->Images()->Height(), 6);
}

// An image file that is no regular file of a bitmap's size is refused at
// once, as a missing one is: the screen never waits on a pipe or reads a
// device without end.
TEST_F(ListBuiltins, ImagesThatAreNoFilesAreRefusedAtOnce) {
  Sout* tree = Place<Sout>(kSoutClass);
  for (const HostileName& h : HostileNames()) {
    SCOPED_TRACE(h.label);
    fs::remove_all(dir_ / "Arrow.Bmp");
    // Puts each hostile kind at the path the script will try, passing 3 << 30, which is 3 GiB, as
    // the size.
    MakeHostileName(h.kind, dir_ / "Arrow.Bmp", uint64_t{3} << 30);
    // Kept alive for the whole iteration.
    const PipeRelease release(dir_ / "Arrow.Bmp");
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    // ADDED is set TRUE first, so a FALSE afterwards can only come from XADDIMAGE.
    ASSERT_TRUE(Run("VAR ADDED : BOOLEAN; BEGIN ADDED := TRUE; ADDED := XADDIMAGE('Arrow'); END.", error)) << error;
    // A call that blocked, or read without end, would take more than 3 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "the call waited";
    EXPECT_FALSE(Bool("ADDED"));
    EXPECT_EQ(tree->View()->Images(), nullptr);
  }
}

TEST_F(ListBuiltins, TheArchiveGoesBeforeTheDisk) {
  WriteArrow(dir_ / "Arrow.Bmp");
  TBitmap wide(8, 2);
  wide.SaveToFile(dir_ / "Wide.bmp");
  // The archive holds an 8-wide bitmap under the upper-case name ARROW.BMP, while the disk file of
  // the same name is 4 wide.
  MergedPictures archive({{"ARROW.BMP", ReadWholeFile(dir_ / "Wide.bmp")}});
  Sout* tree = Place<Sout>(kSoutClass);
  std::string error;
  ASSERT_TRUE(Run("VAR ADDED : BOOLEAN; BEGIN ADDED := XADDIMAGE('Arrow'); END.", error)) << error;
  EXPECT_TRUE(Bool("ADDED"));
  ASSERT_NE(tree->View()->Images(), nullptr);
  // A width of 8 shows the archive copy was used.
  EXPECT_EQ(tree->View()->Images()->Width(), 8);
}

TEST_F(ListBuiltins, ListViewImagesFollowTheirStyle) {
  WriteArrow(dir_ / "Arrow.Bmp");
  // With no ViewStyle set, the image goes to LargeImages.
  ListView* icons = Place<ListView>(kListViewClass, fkWindow, [](ListView& v) { v.Captions = {"Zeta", "Alpha"}; });
  std::string error;
  // XSETIMAGE(0, 3) names an image that does not exist, so Zeta keeps image 0.
  const char* source =
      "VAR H : INTEGER; ADDED : BOOLEAN;\n"
      "BEGIN\n"
      "  ADDED := XADDIMAGE('Arrow.gif');\n"
      "  H := XGETHIMAGELIST;\n"
      "  XSETIMAGE(1, 0);\n"
      "  XSETIMAGE(0, 3);\n"
      "  XALPHASORT;\n"
      "END.\n";
  ASSERT_TRUE(Run(source, error)) << error;
  TListView* view = icons->View();
  EXPECT_TRUE(Bool("ADDED"));
  ASSERT_NE(view->LargeImages(), nullptr);
  EXPECT_EQ(ImageListFromHandle(static_cast<HIMAGELIST>(Int("H"))), view->LargeImages());
  EXPECT_EQ(view->SmallImages(), nullptr);
  // The new image went to item 0 (Zeta), and XSETIMAGE gave it to Alpha too.
  EXPECT_EQ(view->Item(0)->Caption, u"Alpha");
  EXPECT_EQ(view->Item(0)->ImageIndex, 0);
  EXPECT_EQ(view->Item(1)->ImageIndex, 0);

  // List style takes its images into SmallImages.
  ListView* list = Place<ListView>(kListViewClass, fkWindow, [](ListView& v) { v.ViewStyle = vsList; });
  ASSERT_TRUE(Run(source, error)) << error;
  EXPECT_TRUE(Bool("ADDED"));
  EXPECT_EQ(ImageListFromHandle(static_cast<HIMAGELIST>(Int("H"))), list->View()->SmallImages());

  // Report style takes no images: XADDIMAGE fails and neither list is created.
  ListView* report = Place<ListView>(kListViewClass, fkWindow, [](ListView& v) {
    v.ViewStyle = vsReport;
    v.Captions = {"Tag"};
  });
  ASSERT_TRUE(Run(source, error)) << error;
  EXPECT_FALSE(Bool("ADDED"));
  EXPECT_EQ(Int("H"), 0);
  EXPECT_EQ(report->View()->LargeImages(), nullptr);
  EXPECT_EQ(report->View()->SmallImages(), nullptr);
}

TEST_F(ListBuiltins, PageControlsTakeTabImages) {
  WriteArrow(dir_ / "Arrow.Bmp");
  PageControl* pages = Place<PageControl>(kPageControlClass);
  ASSERT_TRUE(pages && pages->Pages());
  std::string error;
  // H0 is 0 before any image is added, and the lower-case 'arrow' still finds Arrow.Bmp.
  ASSERT_TRUE(Run("VAR H0, H : INTEGER; ADDED : BOOLEAN;\n"
                  "BEGIN H0 := XGETHIMAGELIST; ADDED := XADDIMAGE('arrow'); H := XGETHIMAGELIST; END.",
                  error))
      << error;
  EXPECT_EQ(Int("H0"), 0);
  EXPECT_TRUE(Bool("ADDED"));
  ASSERT_NE(pages->Pages()->Images(), nullptr);
  EXPECT_EQ(pages->Pages()->Images()->Count(), 1);
  EXPECT_EQ(ImageListFromHandle(static_cast<HIMAGELIST>(Int("H"))), pages->Pages()->Images());
}

TEST_F(ListBuiltins, ListViewCellsInReportStyle) {
  ListView* report = Place<ListView>(kListViewClass, fkWindow, [](ListView& v) {
    v.ViewStyle = vsReport;
    v.Captions = {"Tag", "Value", "Unit"};
  });
  std::string error;
  // LVGETITEM(1, 0) returns column 1's caption, so row 0 is the header and items count from 1.
  // LVADDITEM(2, 3) therefore creates three items to fill column 2 of the third; column 5 does not
  // exist, so that call adds nothing.
  ASSERT_TRUE(Run("VAR HEAD, X, EMPTY, OUTSIDE : STRING;\n"
                  "BEGIN\n"
                  "  LVADDITEM(2, 3, 'a rather long cell text');\n"
                  "  LVADDITEM(5, 1, 'Never');\n"
                  "  HEAD := LVGETITEM(1, 0);\n"
                  "  X := LVGETITEM(2, 3);\n"
                  "  EMPTY := LVGETITEM(1, 3);\n"
                  "  OUTSIDE := LVGETITEM(0, 9);\n"
                  "  LVSETCOLAUTOSIZE(TRUE);\n"
                  "END.\n",
                  error))
      << error;
  EXPECT_EQ(Str("HEAD"), "Value");
  EXPECT_EQ(Str("X"), "a rather long cell text");
  EXPECT_EQ(Str("EMPTY"), "");
  EXPECT_EQ(Str("OUTSIDE"), "");
  TListView* view = report->View();
  EXPECT_EQ(view->Count(), 3);
  EXPECT_TRUE(view->ColumnsAutoSize());
  // Auto size has widened column 2 beyond the width of its longest text.
  EXPECT_GT(view->Column(2)->Width, view->StringWidth(u"a rather long cell text"));
  ASSERT_TRUE(Run("BEGIN LVSETCOLAUTOSIZE(FALSE); END.", error)) << error;
  EXPECT_FALSE(view->ColumnsAutoSize());
}

}  // namespace
