#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "platform/system/drives.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/events/headless.h"
#include "runtime/screens/figurestate.h"
#include "platform/controls/stdctrls.h"
#include "runtime/screens/runcycle.h"
#include "runtime/api/screenapifolders.h"
#include "runtime/figures/screencontrols.h"
#include "runtime/stores/sysvars.h"
#include "support/figureapi_fixture.h"
#include "platform/tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The raw line of a folder list: bitmap \1 text \1 colour \1 indent.
std::string Line(const char* bitmap, const std::string& text, int indent) {
  return std::string(bitmap) + "\x01" + text + "\x01" "0\x01" + std::to_string(indent);
}
std::string Open(const std::string& t, int indent) { return Line("QPOPENFOLDER", t, indent); }
std::string Cur(const std::string& t, int indent) { return Line("QPCURRENTFOLDER", t, indent); }
std::string Closed(const std::string& t, int indent) { return Line("QPCLOSEDFOLDER", t, indent); }

std::vector<std::string> Items(const TListItems& items) {
  std::vector<std::string> v;
  for (int i = 0; i < items.Count(); ++i) v.push_back(WideToAnsi(items.Strings(i)));
  return v;
}

class Folders : public FigureApiTest {
 protected:
  void SetUp() override {
    FigureApiTest::SetUp();
    ResetFolderBrowsing();
    savedCwd_ = GetCurrentDir();
    host_ = tmp_.path();
    // Prog\Sub with three sub-folders in mixed case, a file and a hidden folder.
    for (const char* d : {"Prog/Sub/Zeta", "Prog/Sub/alpha/Inner", "Prog/Sub/Beta", "Prog/Sub/.hidden", "Prog/Other"})
      fs::create_directories(host_ + "/" + d);
    FILE* f = fopen((host_ + "/Prog/Sub/file.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // The ladder down to the tree: "c:\", then each folder of the temporary
    // one's path, however deep TMPDIR puts it.
    std::string rest = SystemPath(host_).substr(3);
    for (size_t at; (at = rest.find('\\')) != std::string::npos; rest.erase(0, at + 1)) ladder_.push_back(rest.substr(0, at));
    ladder_.push_back(rest);
  }
  void TearDown() override {
    SetCurrentDir(savedCwd_);
    ResetFolderBrowsing();
    SetDriveTypeQuery(nullptr);
    FigureApiTest::TearDown();
  }

  // The open lines from c:\ down to (and including) the temporary folder.
  std::vector<std::string> LadderToTop() const {
    std::vector<std::string> lines{Open("c:\\", 0)};
    for (size_t i = 0; i < ladder_.size(); ++i) lines.push_back(Open(ladder_[i], Indent(int(i) + 1)));
    return lines;
  }
  // The line of the folder `below` levels under the temporary one (Prog is 1),
  // and a line's indent: each line sits one level deeper than the one above.
  int Below(int below) const { return int(ladder_.size()) + below; }
  static int Indent(int line) { return 5 * line; }
  static std::string Attr(const char* kind, int line) { return std::string(kind) + "\v0\v" + std::to_string(Indent(line)); }

  // A double click on line i as the cycle latches it, scrolled to first as a
  // user would: under a deep TMPDIR the ladder is longer than the list.
  void DoubleClickLine(TCustomListBox* lb, int i) {
    lb->ScrollIntoView(i);
    const TRect r = lb->ItemRect(i);
    ASSERT_GT(r.Bottom, r.Top) << i;
    ASSERT_LE(r.Bottom, lb->ClientRect().Bottom) << "line " << i << " is below the list's visible rows";
    const int x = lb->Left() + r.Left + 4, y = lb->Top() + r.Top + 2;
    Headless().Click(form->Handle(), x, y);
    Headless().Click(form->Handle(), x, y);
    // The messages, then the idle step that tells the list the mouse is in.
    while (Application->Step()) {
    }
    // The cycles take the clicks' edges one at a time, up to the double one.
    SystemVars.DBCLICK = 0;
    for (int cycle = 0; cycle < 4 && !SystemVars.DBCLICK; ++cycle) LatchInputs();
  }

  TempDir tmp_;
  std::string savedCwd_, host_;
  std::vector<std::string> ladder_;
};

TEST_F(Folders, FillFolderListLaddersOpenFoldersAboveTheCurrentOne) {
  auto* lb = Add<TListBox>("List1", fkListBox);
  CurrentFigure = lb;
  struct Case {
    const char* path;
    std::vector<std::string> lines;
  };
  // Folders that do not exist list no sub-folders.
  const Case cases[] = {
      {"C:\\NoSuchProg\\Sub", {Open("c:\\", 0), Open("NoSuchProg", 5), Cur("Sub", 10)}},
      {"C:\\NoSuchProg", {Open("c:\\", 0), Cur("NoSuchProg", 5)}},
      // A path ending with "\" is shown whole as the current folder.
      {"C:\\NoSuchProg\\", {Cur("c:\\NoSuchProg\\", 0)}},
      {"d:", {Cur("d:", 0)}},
  };
  for (const Case& c : cases) {
    lb->Items.Clear();
    FillFolderList(c.path);
    EXPECT_EQ(Items(lb->Items), c.lines) << c.path;
    EXPECT_EQ(SelectedFolder, c.path);
    std::string got;
    GetSelectedFolder(got);
    EXPECT_EQ(got, c.path);
  }
}

// Each folder under its own name, as the disk has it, whatever the letters
// of the path asked for.
TEST_F(Folders, SubFoldersAreListedUnderTheirOwnNamesAndSorted) {
  auto* lb = Add<TListBox>("List1", fkListBox);
  CurrentFigure = lb;
  const std::string path = SystemPath(host_) + "\\Prog\\Sub";
  FillFolderList(path);
  std::vector<std::string> want = LadderToTop();
  const int in = Indent(Below(2));
  want.push_back(Open("Prog", Indent(Below(1))));
  want.insert(want.end(), {Cur("Sub", in), Closed("alpha", in), Closed("Beta", in), Closed("Zeta", in)});
  EXPECT_EQ(Items(lb->Items), want);
  // The same tree named in another letter case.
  lb->Items.Clear();
  FillFolderList(AnsiUpperCase(path));
  EXPECT_EQ(Items(lb->Items), want);
}

// Two folders whose names differ in case only are two lines, and each line
// opens its own folder.
TEST_F(Folders, FoldersThatDifferInCaseOnlyAreListedAndOpenedApart) {
  for (const char* d : {"Pair/Case/Upper", "Pair/case/lower"}) fs::create_directories(host_ + "/" + d);
  auto* lb = Add<TQListBox>("List1", fkListBox, 10, 10, 300, 250);
  lb->Style = lbOwnerDrawVariable;
  CurrentFigure = lb;
  const std::string pair = SystemPath(host_) + "\\Pair";
  for (const auto& [line, name, inner] : {std::tuple{1, "Case", "Upper"}, std::tuple{2, "case", "lower"}}) {
    SCOPED_TRACE(name);
    lb->Items.Clear();
    FillFolderList(pair);
    ASSERT_EQ(lb->Items.Count(), Below(1) + 3);
    EXPECT_EQ(WideToAnsi(lb->Items.Strings(Below(1) + 1)), "Case");
    EXPECT_EQ(WideToAnsi(lb->Items.Strings(Below(1) + 2)), "case");
    DoubleClickLine(lb, Below(1) + line);
    FolderListNavigate();
    EXPECT_EQ(SelectedFolder, "c:" + pair.substr(2) + "\\" + name);
    EXPECT_EQ(WideToAnsi(lb->Items.Strings(lb->Items.Count() - 1)), inner);
  }
}

// Folders whose names differ only in case ("DUP" beside "dup") keep their own
// letters, in the ladder as among the sub-folders, as every other does, and
// each line leads to its own folder.
TEST_F(Folders, FoldersDifferingOnlyInCaseKeepTheirLettersAndLeadToThemselves) {
  for (const char* d : {"Prog/Twin/DUP/upper", "Prog/Twin/dup/lower", "Prog/Twin/Other"})
    fs::create_directories(host_ + "/" + d);
  const std::string twin = SystemPath(host_) + "\\Prog\\Twin";
  auto* raw = Add<TListBox>("List1", fkListBox);
  CurrentFigure = raw;
  std::vector<std::string> want = LadderToTop();
  want.push_back(Open("Prog", Indent(Below(1))));
  want.insert(want.end(), {Open("Twin", Indent(Below(2))), Open("DUP", Indent(Below(3))),
                           Cur("upper", Indent(Below(4)))});
  FillFolderList(twin + "\\DUP\\upper");
  EXPECT_EQ(Items(raw->Items), want);

  auto* lb = Add<TQListBox>("List2", fkListBox, 10, 10, 300, 250);
  lb->Style = lbOwnerDrawVariable;
  CurrentFigure = lb;
  ASSERT_TRUE(SetCurrentDir(twin));
  SystemVars.START_SCEN = 1;
  FolderListNavigate();
  SystemVars.START_SCEN = 0;
  ASSERT_EQ(lb->Items.Count(), Below(6));
  const std::vector<std::string> shown = {WideToAnsi(lb->Items.Strings(Below(3))),
                                          WideToAnsi(lb->Items.Strings(Below(4))),
                                          WideToAnsi(lb->Items.Strings(Below(5)))};
  EXPECT_EQ(shown, (std::vector<std::string>{"DUP", "dup", "Other"}));
  for (const auto& [line, inside] : {std::pair{Below(3), "upper"}, std::pair{Below(4), "lower"}}) {
    DoubleClickLine(lb, line);
    FolderListNavigate();
    ASSERT_EQ(lb->Items.Count(), Below(5)) << inside;
    EXPECT_EQ(WideToAnsi(lb->Items.Strings(Below(4))), inside);
    // Back up to Twin.
    DoubleClickLine(lb, Below(2));
    FolderListNavigate();
    ASSERT_EQ(lb->Items.Count(), Below(6));
  }
}

// Folders whose letters the code page cannot hold (both "??" in it) show
// under their own names, and each line opens its own folder, from the
// sub-folders and from the ladder alike.
TEST_F(Folders, FoldersTheCodePageCannotNameShowAndOpenTheirOwnLetters) {
  for (const char* d : {"Asie/\u65E5\u672C/nihon", "Asie/\u4E2D\u56FD/zhongguo", "Asie/Caf\u00E9"})
    fs::create_directories(host_ + "/" + d);
  auto* lb = Add<TQListBox>("List1", fkListBox, 10, 10, 300, 250);
  lb->Style = lbOwnerDrawVariable;
  CurrentFigure = lb;
  const std::string asie = SystemPath(host_) + "\\Asie";
  auto lines = [&] {
    std::vector<std::u16string> v;
    for (int i = Below(1); i < lb->Items.Count(); ++i) v.push_back(lb->Items.Strings(i));
    return v;
  };
  FillFolderList(asie);
  // The two sort as their 1252 names, "??", do: before "Caf\u00E9".
  EXPECT_EQ(lines(), (std::vector<std::u16string>{u"Asie", u"\u4E2D\u56FD", u"\u65E5\u672C", u"Caf\u00E9"}));
  for (const auto& [line, name, inner] : {std::tuple{Below(1) + 1, u"\u4E2D\u56FD", u"zhongguo"},
                                          std::tuple{Below(1) + 2, u"\u65E5\u672C", u"nihon"}}) {
    SCOPED_TRACE(WideToUtf8(name));
    DoubleClickLine(lb, line);
    FolderListNavigate();
    EXPECT_EQ(lines(), (std::vector<std::u16string>{u"Asie", name, inner}));
    // Into the folder inside, then back up by the ladder's line of the folder.
    DoubleClickLine(lb, Below(1) + 2);
    FolderListNavigate();
    ASSERT_EQ(lines(), (std::vector<std::u16string>{u"Asie", name, inner}));
    DoubleClickLine(lb, Below(1) + 1);
    FolderListNavigate();
    EXPECT_EQ(lines(), (std::vector<std::u16string>{u"Asie", name, inner}));
    DoubleClickLine(lb, Below(1));
    FolderListNavigate();
    ASSERT_EQ(lb->Items.Count(), Below(1) + 4);
  }
  // The list starts in such a folder as well.
  ASSERT_TRUE(SetCurrentDir(asie));
  ASSERT_EQ(chdir("\u65E5\u672C"), 0);
  lb->Items.Clear();
  SystemVars.START_SCEN = 1;
  FolderListNavigate();
  SystemVars.START_SCEN = 0;
  EXPECT_EQ(lines(), (std::vector<std::u16string>{u"Asie", u"\u65E5\u672C", u"nihon"}));
}

TEST_F(Folders, DoubleClicksMoveIntoSubFoldersUpTheLadderAndToTheRoot) {
  ASSERT_TRUE(SetCurrentDir(SystemPath(host_) + "\\Prog\\Sub"));
  auto* lb = Add<TQListBox>("List1", fkListBox, 10, 10, 300, 250);
  lb->Style = lbOwnerDrawVariable;
  CurrentFigure = lb;

  // First cycle: the list is built for the process's current folder.
  SystemVars.START_SCEN = 1;
  FolderListNavigate();
  SystemVars.START_SCEN = 0;
  EXPECT_EQ(CurrentDrive, "c:");
  EXPECT_EQ(PrevDrive, "c:");
  EXPECT_EQ(CurrentFolder, GetCurrentDir());
  EXPECT_EQ(SelectedFolder, GetCurrentDir());
  // Owner-drawn: the items are the display texts, the bitmaps sit beside them.
  ASSERT_EQ(lb->Items.Count(), Below(6));
  EXPECT_EQ(WideToAnsi(lb->Items.Strings(Below(2))), "Sub");
  EXPECT_EQ(*lb->ItemAttributes.Line(Below(2)), Attr("QPCURRENTFOLDER", Below(2)));
  EXPECT_EQ(*lb->ItemAttributes.Line(Below(3)), Attr("QPCLOSEDFOLDER", Below(2)));

  const std::string own = "c:" + SystemPath(host_).substr(2);
  // Into the sub-folder alpha.
  DoubleClickLine(lb, Below(3));
  FolderListNavigate();
  EXPECT_EQ(SelectedFolder, own + "\\Prog\\Sub\\alpha");
  ASSERT_EQ(lb->Items.Count(), Below(5));
  EXPECT_EQ(WideToAnsi(lb->Items.Strings(Below(3))), "alpha");
  EXPECT_EQ(*lb->ItemAttributes.Line(Below(3)), Attr("QPCURRENTFOLDER", Below(3)));
  EXPECT_EQ(WideToAnsi(lb->Items.Strings(Below(4))), "Inner");
  EXPECT_EQ(lb->ItemIndex(), Below(3)) << "the current folder's line is the chosen one, not the first";
  // The next cycle without input changes nothing.
  LatchInputs();
  FolderListNavigate();
  EXPECT_EQ(lb->Items.Count(), Below(5));

  // Up to prog: its sub-folders other and sub.
  DoubleClickLine(lb, Below(1));
  FolderListNavigate();
  EXPECT_EQ(SelectedFolder, own + "\\Prog");
  ASSERT_EQ(lb->Items.Count(), Below(4));
  EXPECT_EQ(*lb->ItemAttributes.Line(Below(1)), Attr("QPCURRENTFOLDER", Below(1)));
  EXPECT_EQ(lb->ItemIndex(), Below(1));
  EXPECT_EQ(WideToAnsi(lb->Items.Strings(Below(2))), "Other");
  EXPECT_EQ(WideToAnsi(lb->Items.Strings(Below(3))), "Sub");

  // The current folder itself rebuilds the same list.
  DoubleClickLine(lb, Below(1));
  FolderListNavigate();
  EXPECT_EQ(SelectedFolder, own + "\\Prog");
  EXPECT_EQ(lb->Items.Count(), Below(4));

  // Up to c:\ (line 0): the drive root c: with the root's sub-folders.
  DoubleClickLine(lb, 0);
  FolderListNavigate();
  EXPECT_EQ(SelectedFolder, "c:");
  ASSERT_GE(lb->Items.Count(), 2);
  EXPECT_EQ(WideToAnsi(lb->Items.Strings(0)), "c:");
  EXPECT_EQ(*lb->ItemAttributes.Line(0), "QPCURRENTFOLDER\v0\v0");
  const int first = lb->Items.IndexOf(AnsiToWide(ladder_[0]));
  ASSERT_NE(first, -1) << ladder_[0];
  EXPECT_EQ(*lb->ItemAttributes.Line(first), "QPCLOSEDFOLDER\v0\v0");

  // And from the root into the first folder of the temporary one's path.
  lb->SetItemIndex(first);
  SystemVars.DBCLICK = 1;
  FolderListNavigate();
  EXPECT_EQ(SelectedFolder, "c:\\" + ladder_[0]);
  EXPECT_EQ(*lb->ItemAttributes.Line(0), "QPOPENFOLDER\v0\v0");
  EXPECT_EQ(WideToAnsi(lb->Items.Strings(0)), "c:\\");
  EXPECT_EQ(*lb->ItemAttributes.Line(1), "QPCURRENTFOLDER\v0\v5");
  // The drive and the folder taken at the start stay.
  EXPECT_EQ(CurrentFolder, GetCurrentDir());
}

TEST_F(Folders, ReturnMovesLikeADoubleClickButOnlyOnASelectedLineOfTheListItWentDownOn) {
  auto* lb = Add<TListBox>("List1", fkListBox);
  auto* other = Add<TListBox>("List2", fkListBox);
  CurrentFigure = lb;
  FillFolderList(SystemPath(host_) + "\\Prog\\Sub");
  const std::vector<std::string> before = Items(lb->Items);
  const int alpha = Below(3);

  // The Return that closed a box over the list went down on the box, though
  // the list has the focus again.
  static_cast<TControl*>(lb)->Focused = 1;
  LatchedKey = VK_RETURN;
  LatchedKeyWindow = other->Handle();
  lb->SetItemIndex(alpha);
  FolderListNavigate();
  EXPECT_EQ(Items(lb->Items), before);

  LatchedKeyWindow = lb->Handle();
  lb->SetItemIndex(-1);
  FolderListNavigate();  // nothing selected
  EXPECT_EQ(Items(lb->Items), before);

  lb->SetItemIndex(alpha);
  FolderListNavigate();
  EXPECT_EQ(SelectedFolder, "c:" + SystemPath(host_).substr(2) + "\\Prog\\Sub\\alpha");
  EXPECT_EQ(Items(lb->Items).back(), Closed("Inner", Indent(Below(3))));
  LatchedKey = 0;
  LatchedKeyWindow = 0;
}

TEST_F(Folders, ADriveChangeRebuildsTheListForTheDrive) {
  auto* lb = Add<TListBox>("List1", fkListBox);
  CurrentFigure = lb;
  CurrentDrive = PrevDrive = "c:";
  lb->Items.Add(u"stale");
  // As the folder-list object sets it from the combo box's text.
  SetCurrentDrive("d:\\anything");
  EXPECT_EQ(CurrentDrive, "d:\\");
  FolderListNavigate();
  EXPECT_EQ(PrevDrive, "d:\\");
  EXPECT_EQ(CurrentFolder, "d:\\");
  EXPECT_EQ(SelectedFolder, "d:\\");
  EXPECT_EQ(Items(lb->Items), std::vector<std::string>{Cur("d:\\", 0)});

  SetCurrentDrive("c:");
  FolderListNavigate();
  EXPECT_EQ(SelectedFolder, "c:");
  ASSERT_GE(lb->Items.Count(), 2);
  EXPECT_EQ(WideToAnsi(lb->Items.Strings(0)), Cur("c:", 0));
  EXPECT_NE(lb->Items.IndexOf(AnsiToWide(Closed("tmp", 0))), -1);

  // Not a list box: nothing.
  auto* cb = Add<TComboBox>("Combo1", fkCombo);
  CurrentFigure = cb;
  SetCurrentDrive("e:");
  FolderListNavigate();
  EXPECT_EQ(PrevDrive, "c:");
  EXPECT_EQ(cb->Items.Count(), 0);
}

UINT FakeDrives(std::string_view root) {
  if (root.size() != 3 || root[1] != ':' || root[2] != '\\') return DRIVE_NO_ROOT_DIR;
  switch (root[0]) {
    case 'a': return DRIVE_REMOVABLE;
    case 'c': return DRIVE_FIXED;
    case 'd': return DRIVE_CDROM;
    case 'm': return DRIVE_REMOTE;
    case 'r': return DRIVE_RAMDISK;
    case 'u': return DRIVE_UNKNOWN;
    case 'z': return 7;  // a type of no kind
    default: return DRIVE_NO_ROOT_DIR;
  }
}

TEST_F(Folders, DriveLinesFollowTheDriveTypes) {
  auto* cb = Add<TComboBox>("Combo1", fkCombo);
  CurrentFigure = cb;
  SystemVars.START_SCEN = 1;
  FillDriveList();
  // The system's own drives: the one root.
  EXPECT_EQ(Items(cb->Items), std::vector<std::string>{"QPHard\x01" "c:\x01" "0"});
  EXPECT_EQ(cb->ItemIndex(), 0);
  EXPECT_EQ(CurrentDrive, "c:");
  EXPECT_EQ(PrevDrive, "c:");

  cb->Items.Clear();
  CurrentDrive = PrevDrive = "";
  SetDriveTypeQuery(FakeDrives);
  FillDriveList();
  const std::vector<std::string> want = {
      "QPFloppy\x01" "a:\x01" "0", "QPHard\x01" "c:\x01" "0", "QPCDROM\x01" "d:\x01" "0",
      "QPNetWork\x01" "m:\x01" "0", "QPRAM\x01" "r:\x01" "0",
  };
  EXPECT_EQ(Items(cb->Items), want);
  EXPECT_EQ(cb->ItemIndex(), 1);
  EXPECT_EQ(CurrentDrive, "c:");

  // An owner-drawn combo keeps the display texts and the pictures beside them.
  auto* q = Add<TQComboBox>("Combo2", fkCombo);
  q->SetStyle(csOwnerDrawVariable);
  CurrentFigure = q;
  FillDriveList();
  ASSERT_EQ(q->Items.Count(), 5);
  EXPECT_EQ(q->Items.Strings(3), u"m:");
  EXPECT_EQ(*q->ItemAttributes.Line(3), "QPNetWork\v\v");
  EXPECT_EQ(q->ItemIndex(), 1);
}

TEST_F(Folders, FillDriveListActsOnlyOnTheFirstCycleOnACombo) {
  auto* cb = Add<TComboBox>("Combo1", fkCombo);
  auto* lb = Add<TListBox>("List1", fkListBox);
  CurrentDrive = PrevDrive = "x:";
  CurrentFigure = cb;
  SystemVars.START_SCEN = 0;
  FillDriveList();
  EXPECT_EQ(cb->Items.Count(), 0);
  CurrentFigure = lb;
  SystemVars.START_SCEN = 1;
  FillDriveList();
  EXPECT_EQ(lb->Items.Count(), 0);
  CurrentFigure = nullptr;
  FillDriveList();
  EXPECT_EQ(CurrentDrive, "x:");
  EXPECT_EQ(PrevDrive, "x:");
}

TEST_F(Folders, NextFocusMovesTheFocusToTheNextControl) {
  auto* e1 = Add<TEdit>("Edit1", fkEdit, 10, 10);
  auto* e2 = Add<TEdit>("Edit2", fkEdit, 10, 40);
  auto* drawn = Add<FakeDrawn>("Text1", fkText, 10, 70);
  e1->TabStop = e2->TabStop = true;
  e1->SetFocus();
  Application->ProcessMessages();
  ASSERT_TRUE(e1->Focused());
  CurrentFigure = e1;
  NextFocus();
  EXPECT_TRUE(e1->Focused());  // posted, not sent
  Application->ProcessMessages();
  EXPECT_TRUE(e2->Focused());
  // A figure without a window has nothing to post to.
  CurrentFigure = drawn;
  NextFocus();
  CurrentFigure = nullptr;
  NextFocus();
  Application->ProcessMessages();
  EXPECT_TRUE(e2->Focused());
}

TEST(DriveTypes, OnlyTheRootDriveExists) {
  struct Case {
    const char* root;
    UINT type;
  };
  const Case cases[] = {{"c:\\", DRIVE_FIXED}, {"C:\\", DRIVE_FIXED}, {"c:", DRIVE_FIXED},
                        {"a:\\", DRIVE_NO_ROOT_DIR}, {"d:\\", DRIVE_NO_ROOT_DIR}, {"c:\\tmp", DRIVE_NO_ROOT_DIR},
                        {"", DRIVE_NO_ROOT_DIR}, {"c", DRIVE_NO_ROOT_DIR}};
  for (const Case& c : cases) EXPECT_EQ(GetDriveType(c.root), c.type) << c.root;
}

}  // namespace
