#include "profibus/projectscreen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/tests/support/temp_registry.h"
#include "profibus/project_folder.h"
#include "runtime/filehelpers.h"
#include "objects/registration.h"
#include "profibus/screenunits.h"
#include "runtime/figureapi.h"
#include "runtime/figures.h"
#include "runtime/globalvars.h"
#include "runtime/pictures.h"
#include "runtime/tests/support/cycle_fixture.h"

namespace {

using namespace eprojet;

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
  static std::string Folder(const std::string& name) {
    TRegistry reg;
    reg.OpenKey(kProjectsKey, true);
    return reg.ValueExists(name) ? reg.ReadString(name) : "(none)";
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
  ReadProjects();
  RenameCurrentProject("Fresh");
  EXPECT_EQ(Folder("Fresh"), dir_ / "a");
  EXPECT_EQ(Folder("Old"), "(none)");
}

class ProjectScreen : public CycleFixture {
 protected:
  void SetUp() override {
    CycleFixture::SetUp();
    RegisterFigureFactories();
    RegisterScreenObjects();
    InstallResources(kov_resources_dpconf);
  }
  void TearDown() override {
    ClearFigureFactories();
    UninstallAllResources();
    CycleFixture::TearDown();
  }
  TempRegistry registry_;
  TempDir dir_;
};

TEST_F(ProjectScreen, ShowingItDropsProjectsWhoseFolderIsGoneAndListsTheRest) {
  ForceFolder(dir_ / "here");
  WriteProjectValue("Here", dir_ / "here");
  WriteProjectValue("Gone", dir_ / "gone");
  WriteProjectValue("", dir_ / "here");
  ScreenUnit main, unit;
  ASSERT_TRUE(main.Start(ConfiguratorScreens()[0].Name, ConfiguratorScreens()[0].Bindings));
  ASSERT_TRUE(unit.Start("EPROJET", ConfiguratorScreens()[2].Bindings, eprojet::StartUnit));
  ForcedCycle = 1;  // as when the screen is shown
  unit.Form->DisplayPending = 1;
  CurrentForm = unit.Form;
  unit.Cycle();
  ForcedCycle = 0;
  TRegistry reg;
  reg.OpenKey(kProjectsKey, true);
  EXPECT_FALSE(reg.ValueExists("Gone"));
  EXPECT_EQ(ProjectName, "Here");
  CurrentForm = unit.Form;
  ASSERT_TRUE(FigSelect("ListBox1"));
  EXPECT_EQ(figapi::GetCount(), 1);
  EXPECT_EQ(FigGetSelString(), "Here");
  // The current folder's edit comes before the list in the cycle: it shows
  // the folder the list read from the next pass on.
  ForcedCycle = 1;
  unit.Cycle();
  ForcedCycle = 0;
  CurrentForm = unit.Form;
  ASSERT_TRUE(FigSelect("Edit4"));
  EXPECT_EQ(FigGetText(), dir_ / "here");
}

}  // namespace
