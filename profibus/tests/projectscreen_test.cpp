#include "profibus/screens/projectscreen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "objects/edits/richedit.h"
#include "objects/registration.h"
#include "platform/controls/dialogs.h"
#include "platform/events/messages.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/system/registry.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/tests/support/temp_registry.h"
#include "profibus/screens/livepage.h"
#include "profibus/config/projectfolder.h"
#include "profibus/screens/screenunits.h"
#include "runtime/api/figureapi.h"
#include "runtime/figures/figures.h"
#include "runtime/stores/filehelpers.h"
#include "runtime/stores/globalvars.h"
#include "runtime/figures/pictures.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/loader/screenevents.h"
#include "profibus/tests/screen_fixture.h"

namespace {

using namespace eprojet;

const std::string kNameTaken =
    WideToAnsi(u"Nom de Projet déjà utilisé: ") + WideToAnsi(u"Un projet porte déjà le nom : ");

// The folder registered for a project; "(none)" when it is not registered.
std::string Folder(const std::string& name) {
  TRegistry reg;
  reg.OpenKey(kProjectsKey, true);
  return reg.ValueExists(name) ? reg.ReadString(name) : "(none)";
}

class ProjectsTest : public ::testing::Test {
 protected:
  void SetUp() override { TakeDialogLog(); }
  void TearDown() override { TakeDialogLog(); }

  static void Register(const std::string& name, const std::string& folder) { WriteProjectValue(name, folder); }
  static std::vector<std::string> Registered() {
    TRegistry reg;
    reg.OpenKey(kProjectsKey, true);
    return reg.GetValueNames();
  }

  TempRegistry registry_;
  TempDir dir_;
};

TEST_F(ProjectsTest, ReadingSetsTheRunTimeFolderAndTheLastNameForIt) {
  Register("A", dir_ / "a");
  Register("", dir_ / "a");
  Register("B", dir_ / "b");
  Register("C", dir_ / "a");
  ReadProjects();
  EXPECT_EQ(ProjectNames, (std::vector<std::string>{"A", "", "B", "C"}));
  EXPECT_EQ(StoreProjectFolder(), dir_ / "a");
  EXPECT_EQ(ProjectName, "C");

  EXPECT_TRUE(SelectCurrentProject("B"));
  ReadProjects();
  EXPECT_EQ(StoreProjectFolder(), dir_ / "b");
  EXPECT_EQ(ProjectName, "B");
  EXPECT_FALSE(SelectCurrentProject("nobody"));
}

TEST_F(ProjectsTest, CreatingMakesTheFolderAndRegistersIt) {
  ReadProjects();
  std::string folder = dir_ / "new/deep";
  ProjectsChanged = false;
  CreateProject("P1", folder);
  EXPECT_TRUE(FolderExists(folder));
  EXPECT_EQ(Folder("P1"), folder);
  EXPECT_TRUE(ProjectsChanged);
  EXPECT_TRUE(TakeDialogLog().empty());
}

TEST_F(ProjectsTest, AFolderTakenOrTheProgramsOwnIsRefused) {
  Register("Old", dir_ / "taken");
  Register("", dir_ / "current");
  ReadProjects();
  const std::string refused = WideToAnsi(u"Directorie déjà assignée à un Projet: ") +
                              WideToAnsi(u"Un nom de projet est déjà assigné à la Directorie : ");
  for (const std::string& folder : {dir_ / "TAKEN", ProgramFolder(), std::string()}) {
    CreateProject("New", folder);
    EXPECT_EQ(TakeDialogLog(), (std::vector<std::string>{refused + folder})) << folder;
    EXPECT_EQ(Folder("New"), "(none)");
  }
  // The current folder's own entry is no other project.
  CreateProject("New", dir_ / "current");
  EXPECT_TRUE(TakeDialogLog().empty());
  EXPECT_EQ(Folder("New"), dir_ / "current");
}

// The register may list the current folder's unnamed value before the
// current project's own name: the folder is still that project's, in any
// spelling of it.
TEST_F(ProjectsTest, AFolderAnyOtherNameHoldsIsRefusedWhereverTheRegisterListsIt) {
  ForceFolder(dir_ / "cur");
  Register("", dir_ / "cur");
  Register("Cur", dir_ / "cur");
  Register("Other", dir_ / "other");
  ReadProjects();
  const std::string refused = WideToAnsi(u"Directorie déjà assignée à un Projet: ") +
                              WideToAnsi(u"Un nom de projet est déjà assigné à la Directorie : ");
  for (const std::string& folder : {dir_ / "cur", dir_ / "CUR/", dir_ / "other"}) {
    CreateProject("New", folder);
    EXPECT_EQ(TakeDialogLog(), (std::vector<std::string>{refused + folder})) << folder;
    EXPECT_EQ(Folder("New"), "(none)") << folder;
  }
  // A name the register holds is refused too, the project's own on its own
  // folder included.
  CreateProject("Cur", dir_ / "cur");
  EXPECT_EQ(TakeDialogLog(), (std::vector<std::string>{kNameTaken + "Cur"}));
  EXPECT_EQ(Folder("Cur"), dir_ / "cur");
}

// Two names are one folder when they lead to one, through a link, another
// spelling or a relative path; and one project's name is never another's.
TEST_F(ProjectsTest, FoldersAreKnownByWhatTheyAreAndNamesStayTheirProjects) {
  const std::string demo = dir_ / "demo";
  ForceFolder(demo);
  WriteWholeFile(demo + "/DPCONF.DP", "x");
  WriteWholeFile(demo + "/MVarGlob.pas", "x");
  ForceFolder(dir_ / "links");
  ASSERT_EQ(symlink(demo.c_str(), (dir_ / "links/demolink").c_str()), 0);
  Register("demo", demo);
  Register("", demo);
  ReadProjects();
  const std::string cwd = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(dir_.path()));
  const std::string folderTaken = WideToAnsi(u"Directorie déjà assignée à un Projet: ") +
                                  WideToAnsi(u"Un nom de projet est déjà assigné à la Directorie : ");
  const struct {
    std::string name, folder, box;
  } refused[] = {
      {"Linked", dir_ / "links/demolink", folderTaken + (dir_ / "links/demolink")},
      {"Linked", dir_ / "links/DEMOLINK/", folderTaken + (dir_ / "links/DEMOLINK/")},
      {"Up", dir_ / "links/../demo", folderTaken + (dir_ / "links/../demo")},
      {"Relative", "demo", folderTaken + "demo"},
      {"demo", dir_ / "fresh", kNameTaken + "demo"},
      {"DEMO", dir_ / "fresh", kNameTaken + "DEMO"},
  };
  for (const auto& c : refused) {
    CreateProject(c.name, c.folder);
    EXPECT_EQ(TakeDialogLog(), std::vector<std::string>{c.box}) << c.name << " " << c.folder;
    EXPECT_EQ(Registered(), (std::vector<std::string>{"demo", ""})) << c.name << " " << c.folder;
    EXPECT_EQ(Folder("demo"), demo);
  }
  SetCurrentDir(cwd);
  EXPECT_FALSE(FolderExists(dir_ / "fresh")) << "a refused project makes no folder";

  // Registered by hand: deleting the name that reaches demo's folder through
  // the link takes demo's files with it no more.
  Register("Linked", dir_ / "links/demolink");
  ReadProjects();
  DeleteProject("Linked");
  EXPECT_EQ(Folder("Linked"), "(none)");
  EXPECT_TRUE(FileExists(demo + "/DPCONF.DP"));
  Register("Linked", dir_ / "links/demolink");
  Register("Again", dir_ / "links/../DEMO");
  ReadProjects();
  EXPECT_EQ(ProjectName, "Again") << "the last name of the current folder, however written";
  DeleteProject("demo");
  DeleteProject("Linked");
  EXPECT_TRUE(FileExists(demo + "/MVarGlob.pas")) << "the current folder's and Again's";
  EXPECT_TRUE(FileExists(demo + "/DPCONF.DP"));
  EXPECT_EQ(Folder(""), demo);
}

// A project whose folder is a link nobody else's name reaches goes whole:
// the folder it leads to, then the link.
TEST_F(ProjectsTest, DeletingAProjectNamedThroughALinkDeletesItsFolderAndTheLink) {
  const std::string real = dir_ / "real";
  ForceFolder(real + "/Prints");
  WriteWholeFile(real + "/DPCONF.DP", "x");
  WriteWholeFile(real + "/Prints/p.pdf", "x");
  ForceFolder(dir_ / "links");
  ASSERT_EQ(symlink(real.c_str(), (dir_ / "links/p").c_str()), 0);
  Register("P", dir_ / "links/p");
  ReadProjects();
  DeleteProject("P");
  EXPECT_FALSE(FolderExists(real));
  struct stat st;
  EXPECT_NE(lstat((dir_ / "links/p").c_str(), &st), 0) << "the link that led to it";
  EXPECT_TRUE(FolderExists(dir_ / "links"));
}

// A project's folder stays, with its files, while another value of the
// register names it, the current folder's unnamed one included.
TEST_F(ProjectsTest, DeletingNeverTakesAFolderAnotherNameHolds) {
  const std::string cur = dir_ / "cur";
  ForceFolder(cur);
  WriteWholeFile(cur + "/DPCONF.DP", "x");
  WriteWholeFile(cur + "/MVarGlob.pas", "x");
  Register("", cur);
  Register("Cur", cur);
  Register("Twin", cur);
  ReadProjects();
  DeleteProject("Twin");
  EXPECT_EQ(Folder("Twin"), "(none)");
  EXPECT_TRUE(FileExists(cur + "/DPCONF.DP"));
  DeleteProject("Cur");
  EXPECT_EQ(Folder("Cur"), "(none)");
  EXPECT_TRUE(FileExists(cur + "/DPCONF.DP"));
  EXPECT_TRUE(FileExists(cur + "/MVarGlob.pas"));
  EXPECT_EQ(Folder(""), cur);
}

TEST_F(ProjectsTest, AFolderThatCannotBeCreatedIsReported) {
  WriteWholeFile(dir_ / "file", "x");
  ReadProjects();
  std::string folder = dir_ / "file/sub";
  CreateProject("P", folder);
  EXPECT_EQ(TakeDialogLog(), (std::vector<std::string>{WideToAnsi(u"Erreur de Création de Directorie: ") +
                                                       WideToAnsi(u"Impossible de Créer ") + folder}));
  EXPECT_EQ(Folder("P"), "(none)");
}

TEST_F(ProjectsTest, DeletingRemovesTheFilesAndEmptyFolders) {
  std::string p = dir_ / "proj";
  for (const char* sub : {"/Install", "/Prints", "/Emb"}) {
    ForceFolder(p + sub);
    WriteWholeFile(p + sub + "/f.txt", "x");
  }
  WriteWholeFile(p + "/DPCONF.DP", "x");
  ForceFolder(dir_ / "keep/Other");
  WriteWholeFile(dir_ / "keep/Other/f.txt", "x");
  Register("P", p);
  Register("K", dir_ / "keep");
  ReadProjects();
  DeleteProject("P");
  DeleteProject("K");
  EXPECT_FALSE(FolderExists(p));
  // A folder of its own that is not the project's keeps it, and so its parent.
  EXPECT_TRUE(FileExists(dir_ / "keep/Other/f.txt"));
  EXPECT_EQ(Registered(), std::vector<std::string>{});
}

TEST_F(ProjectsTest, TheRootHomeAndProgramFoldersAreOnlyUnregistered) {
  std::string program = ExcludeTrailingPathDelimiter(ProgramFolder());
  std::vector<std::string> guarded = {"/", "C:\\", program, ExtractFileDir(program)};
  if (const char* home = std::getenv("HOME")) guarded.push_back(home);
  for (const std::string& folder : guarded) EXPECT_TRUE(ProtectedFolder(folder)) << folder;
  EXPECT_FALSE(ProtectedFolder(dir_ / "proj"));

  std::string programFile = ProgramFileName();
  Register("Prog", program);
  ReadProjects();
  DeleteProject("Prog");
  EXPECT_TRUE(FileExists(programFile));
  EXPECT_EQ(Folder("Prog"), "(none)");
}

TEST_F(ProjectsTest, RenamingTheCurrentProject) {
  Register("Old", dir_ / "a");
  Register("", dir_ / "a");
  Register("Other", dir_ / "b");
  ReadProjects();
  EXPECT_TRUE(RenameCurrentProject("Fresh"));
  EXPECT_EQ(Folder("Fresh"), dir_ / "a");
  EXPECT_EQ(Folder("Old"), "(none)");
  ReadProjects();
  // Another project's name, in any letters, is refused with a box.
  for (const char* taken : {"Other", "OTHER"}) {
    EXPECT_FALSE(RenameCurrentProject(taken));
    EXPECT_EQ(TakeDialogLog(), std::vector<std::string>{kNameTaken + taken});
    EXPECT_EQ(Folder("Other"), dir_ / "b");
    EXPECT_EQ(Folder("Fresh"), dir_ / "a");
  }
  // Its own in other letters is its own.
  EXPECT_TRUE(RenameCurrentProject("FRESH"));
  EXPECT_EQ(Registered(), (std::vector<std::string>{"", "Other", "FRESH"}));
  // A current folder without a name gets one; it stays the current folder.
  TRegistry reg;
  reg.OpenKey(kProjectsKey, true);
  reg.DeleteValue("FRESH");
  ReadProjects();
  ASSERT_EQ(ProjectName, "");
  EXPECT_TRUE(RenameCurrentProject("Named"));
  EXPECT_EQ(Folder("Named"), dir_ / "a");
  EXPECT_EQ(Folder(""), dir_ / "a");
  EXPECT_TRUE(TakeDialogLog().empty());
}

class ProjectScreen : public ConfiguratorScreenFixture {
 protected:
  void SetUp() override {
    ConfiguratorScreenFixture::SetUp();
    ForceFolder(dir_ / "a");
    ForceFolder(dir_ / "b");
  }
  void TearDown() override {
    SetDialogResponder({});
    unit_.reset();
    main_.reset();
    ConfiguratorScreenFixture::TearDown();
  }

  // Starts the configurator's main screen and this one, then shows this one
  // as the main screen's button does.
  void Open() {
    main_ = std::make_unique<ScreenUnit>();
    unit_ = std::make_unique<ScreenUnit>();
    ASSERT_TRUE(main_->Start(ConfiguratorScreens()[0].Name, ConfiguratorScreens()[0].Bindings));
    ASSERT_TRUE(unit_->Start("EPROJET", ConfiguratorScreens()[2].Bindings, eprojet::StartUnit));
    DisplayScreen("EPROJET");
    ASSERT_TRUE(unit_->Form->Visible());
  }
  TControl* Fig(const char* name) { return FindFigureByName(unit_->Form, name); }
  // Selects the figure on this screen for the figure calls of a test.
  void Select(const char* name) {
    CurrentForm = unit_->Form;
    ASSERT_TRUE(FigSelect(name)) << name;
  }
  void Pass() { RunScreensCycle(); }
  void Click(const char* name) {
    TControl* f = Fig(name);
    f->LeftDownEdge = f->LeftUpEdge = f->MouseInside = 1;
    Pass();
  }
  void Key(uint16_t key) {
    PendingKey = key;
    Pass();
  }
  void SelectLine(int index) {
    Select("ListBox1");
    figapi::SetSelIndex(index);
    Pass();
  }
  std::string Text(const char* name) {
    Select(name);
    return FigGetText();
  }

  TempRegistry registry_;
  TempDir dir_;
  std::unique_ptr<ScreenUnit> main_, unit_;
};

TEST_F(ProjectScreen, ShowingItDropsProjectsWhoseFolderIsGoneAndListsTheRest) {
  WriteProjectValue("Here", dir_ / "a");
  WriteProjectValue("Gone", dir_ / "gone");
  WriteProjectValue("", dir_ / "a");
  Open();
  EXPECT_EQ(Folder("Gone"), "(none)");
  EXPECT_EQ(ProjectName, "Here");
  Select("ListBox1");
  EXPECT_EQ(figapi::GetCount(), 1);
  EXPECT_EQ(FigGetSelString(), "Here");
  // The current folder's edit comes before the list in the cycle: it shows
  // the folder the list read from the next pass on.
  Pass();
  EXPECT_EQ(Text("Edit4"), dir_ / "a");
}

TEST_F(ProjectScreen, CreatingWithoutANameGivesNewProjAndATakenFolderIsRefused) {
  WriteProjectValue("Old", dir_ / "a");
  Open();
  Select("Edit3");
  FigSetText(dir_ / "fresh");
  Click("Button3");
  EXPECT_EQ(Text("Edit1"), "NewProj");
  EXPECT_EQ(Folder("NewProj"), dir_ / "fresh");
  EXPECT_TRUE(FolderExists(dir_ / "fresh"));
  Select("ListBox1");
  EXPECT_EQ(figapi::GetCount(), 2);

  Select("Edit1");
  FigSetText("  Other\t");
  Select("Edit3");
  FigSetText(dir_ / "a");
  Click("Button3");
  EXPECT_EQ(Folder("Other"), "(none)");
  EXPECT_EQ(TakeDialogLog(),
            (std::vector<std::string>{WideToAnsi(u"Directorie déjà assignée à un Projet: ") +
                                      WideToAnsi(u"Un nom de projet est déjà assigné à la Directorie : ") +
                                      (dir_ / "a")}));
}

TEST_F(ProjectScreen, LeavingAProjectWithoutDescriptionWritesAnEmptyOneAndLoadsTheNext) {
  WriteProjectValue("A", dir_ / "a");
  WriteProjectValue("B", dir_ / "b");
  WriteProjectValue("", dir_ / "a");
  WriteWholeFile(dir_ / "b/Description.txt", "Pumps\r\n");
  Open();
  Pass();
  EXPECT_FALSE(FileExists(dir_ / "a/Description.rtf"));
  SelectLine(1);
  EXPECT_TRUE(FileExists(dir_ / "a/Description.rtf"));
  Select("Window1");
  auto* edit = dynamic_cast<RichEdit*>(FigGetObject().object);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetLines()->Count(), 1);
  EXPECT_EQ(WideToAnsi(edit->GetLines()->Strings(0)), "Pumps");
  // Back again: what was loaded, unchanged, is not written back.
  SelectLine(0);
  EXPECT_EQ(ReadWholeFile(dir_ / "b/Description.txt"), "Pumps\r\n");
  EXPECT_EQ(edit->GetLines()->Count(), 0);
}

TEST_F(ProjectScreen, EscapeHidesItEvenWithoutAValidProject) {
  Open();
  Click("Button2");
  EXPECT_TRUE(unit_->Form->Visible());
  const std::string invalid = WideToAnsi(u"Vous devez désigner une directorie et un nom de projet ");
  EXPECT_EQ(TakeDialogLog(), (std::vector<std::string>{"Projet en Cours Non Valide: " + invalid}));
  Key(27);
  EXPECT_FALSE(unit_->Form->Visible());
}

TEST_F(ProjectScreen, DeleteAsksAndDeletesOnYesOnly) {
  WriteProjectValue("A", dir_ / "a");
  WriteProjectValue("B", dir_ / "b");
  WriteWholeFile(dir_ / "b/DPCONF.DP", "x");
  Open();
  SelectLine(1);
  Fig("ListBox1")->Focused = 1;
  std::vector<std::string> asked;
  int answer = IDNO;
  SetDialogResponder([&](const DialogRequest& r) {
    asked.push_back(r.caption + ": " + r.text);
    DialogAnswer a;
    a.button = answer;
    return a;
  });
  Key(46);
  EXPECT_EQ(asked, (std::vector<std::string>{"Effacement Complet d'un Projet: Confirmez l'effacement !"}));
  EXPECT_TRUE(FileExists(dir_ / "b/DPCONF.DP"));
  answer = IDYES;
  Key(46);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_FALSE(FolderExists(dir_ / "b"));
  EXPECT_EQ(Folder("B"), "(none)");
  Pass();
  Select("ListBox1");
  EXPECT_EQ(figapi::GetCount(), 1);
}

// The configurator keeps the folder it started with: a project chosen here
// is the run time's at once and the configurator's at the next start.
TEST_F(ProjectScreen, ADoubleClickChangesTheRunTimesFolderOnly) {
  WriteProjectValue("A", dir_ / "a");
  WriteProjectValue("B", dir_ / "b");
  WriteProjectValue("", dir_ / "a");
  ReadProjectFolder();
  Open();
  SelectLine(1);
  PendingDoubleClick = 1;
  Fig("ListBox1")->MouseInside = 1;
  Pass();
  Pass();
  EXPECT_EQ(StoreProjectFolder(), dir_ / "b");
  EXPECT_EQ(ProjectName, "B");
  Select("ListBox1");
  EXPECT_EQ(FigGetSelString(), "B");
  EXPECT_EQ(ProjectFolder, dir_ / "a");
  ReadProjectFolder();
  EXPECT_EQ(ProjectFolder, dir_ / "b");
}

// Typed into "Projet En Cours", another project's name is refused and the
// field shows the current name again: screen, program and register agree,
// and the next name renames the current project, not the other one.
TEST_F(ProjectScreen, TheCurrentNameFieldNeverTakesAnotherProjectsName) {
  WriteProjectValue("demo", dir_ / "a");
  WriteProjectValue("Other", dir_ / "b");
  WriteProjectValue("", dir_ / "a");
  Open();
  Pass();
  EXPECT_EQ(Text("Edit2"), "demo");
  auto enter = [&](const std::string& name) {
    Select("Edit2");
    FigSetText(name);
    Fig("Edit2")->Focused = 1;
    PendingChar = 13;
    Pass();
  };
  enter("Other");
  EXPECT_EQ(TakeDialogLog(), std::vector<std::string>{kNameTaken + "Other"});
  EXPECT_EQ(Text("Edit2"), "demo");
  EXPECT_EQ(ProjectName, "demo");
  EXPECT_EQ(Folder("Other"), dir_ / "b");
  EXPECT_EQ(Folder("demo"), dir_ / "a");
  enter("Third");
  EXPECT_EQ(ProjectName, "Third");
  EXPECT_EQ(Folder("Third"), dir_ / "a");
  EXPECT_EQ(Folder("Other"), dir_ / "b");
  EXPECT_EQ(Folder("demo"), "(none)");
  EXPECT_TRUE(TakeDialogLog().empty());
}

// The keyboard alone: Return on a line of the list makes that project
// current; Tab reaches "...", "Créer le Projet" and OK, each showing the
// focus, and Space or Return there presses it.
TEST_F(ProjectScreen, ReturnChoosesTheProjectAndTabReachesTheButtons) {
  WriteProjectValue("A", dir_ / "a");
  WriteProjectValue("B", dir_ / "b");
  WriteProjectValue("", dir_ / "a");
  Open();
  SelectLine(1);
  auto* list = dynamic_cast<TWinControl*>(Fig("ListBox1"));
  ASSERT_NE(list, nullptr);
  list->SetFocus();
  list->Perform(WM_KEYDOWN, VK_RETURN, 0);
  Pass();
  list->Perform(WM_KEYUP, VK_RETURN, 0);
  Pass();
  EXPECT_EQ(StoreProjectFolder(), dir_ / "b");
  EXPECT_EQ(ProjectName, "B");
  EXPECT_EQ(Folder(""), dir_ / "b");

  // Tabs from the list: every button is reached.
  TWinControl* at = list;
  auto tab = [&] {
    at->Perform(WM_KEYDOWN, VK_TAB, 0);
    Pass();
    at = unit_->Form->ActiveControl();
    ASSERT_NE(at, nullptr);
  };
  std::vector<std::string> reached;
  for (int i = 0; i < 12; ++i) {
    tab();
    for (const char* b : {"Button1", "Button2", "Button3"})
      if (Fig(b)->Focused) reached.push_back(b);
  }
  std::sort(reached.begin(), reached.end());
  reached.erase(std::unique(reached.begin(), reached.end()), reached.end());
  ASSERT_EQ(reached, (std::vector<std::string>{"Button1", "Button2", "Button3"}));
  // (The description takes Tab itself: each way starts from the list.)
  auto tabTo = [&](const char* button) {
    list->SetFocus();
    at = list;
    for (int i = 0; i < 12 && !Fig(button)->Focused; ++i) tab();
    ASSERT_TRUE(Fig(button)->Focused) << button;
  };

  // Space on "Créer le Projet" creates the project named with the folder typed.
  Select("Edit1");
  FigSetText("Keyed");
  Select("Edit3");
  FigSetText(dir_ / "keyed");
  tabTo("Button3");
  at->Perform(WM_KEYDOWN, VK_SPACE, 0);
  Pass();
  EXPECT_EQ(Folder("Keyed"), "(none)") << "pressed, not yet released";
  at->Perform(WM_KEYUP, VK_SPACE, 0);
  Pass();
  EXPECT_EQ(Folder("Keyed"), dir_ / "keyed");
  // Return on OK closes the screen, the current project being valid.
  tabTo("Button2");
  at->Perform(WM_KEYDOWN, VK_RETURN, 0);
  Pass();
  at->Perform(WM_KEYUP, VK_RETURN, 0);
  Pass();
  EXPECT_FALSE(unit_->Form->Visible());
  EXPECT_TRUE(ScreenState().ProjectConfirmed);
}

}  // namespace
