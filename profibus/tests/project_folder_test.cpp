#include "profibus/config/projectfolder.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/system/files.h"
#include "platform/system/registry.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/tests/support/temp_registry.h"

namespace {

class ProjectFolderTest : public ::testing::Test {
 protected:
  void TearDown() override { ProjectFolder.clear(); }
  TempRegistry registry_;
};

TEST_F(ProjectFolderTest, TheCurrentFolderAndTheLastProjectRegisteredForIt) {
  {
    TRegistry reg;
    // The key's name in another letter case is the same key.
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\KOVANT\\ZUZIDIDUV", true));
    reg.WriteString("Alpha", "C:\\Proj\\A");
    reg.WriteString("", "C:\\Proj\\A");
    reg.WriteString("Beta", "C:\\Proj\\B");
    reg.WriteInteger("Odd", 3);  // no text: names no folder
    reg.WriteString("Gamma", "C:\\Proj\\A");
  }
  ProjectName = "stale";
  ReadProjectFolder();
  EXPECT_EQ(ProjectFolder, "C:\\Proj\\A");
  EXPECT_EQ(ProjectName, "Gamma");
}

TEST_F(ProjectFolderTest, AMissingKeyIsCreatedAndGivesNothing) {
  ProjectFolder = "old";
  ReadProjectFolder();
  EXPECT_EQ(ProjectFolder, "");
  EXPECT_EQ(ProjectName, "");
  TRegistry reg;
  EXPECT_TRUE(reg.KeyExists(kProjectsKey));
}

// The configuration's files are named in the system's form for the file
// layer, and in the host's for the compiler and the readers of compiled units.
TEST_F(ProjectFolderTest, AProjectFileInTheSystemsFormAndInTheHosts) {
  TempDir dir;
  WriteWholeFile(dir / "PcKovdp.QPU", "");
  ProjectFolder = SystemPath(dir.path());
  EXPECT_EQ(ProjectFileSystemPath("PCKOVDP.qpu"), ProjectFolder + "\\PCKOVDP.qpu");
  EXPECT_EQ(ProjectFileHostPath("PCKOVDP.qpu"), dir / "PcKovdp.QPU");  // the letters on the disk
  EXPECT_EQ(ProjectFileSystemPath("..\\x"), "..\\x");  // no plain name: as it stands
  // A drive the host does not have gives no host name, not the system's.
  ProjectFolder = "D:\\Proj";
  EXPECT_EQ(ProjectFileSystemPath("X.DP"), "D:\\Proj\\X.DP");
  EXPECT_EQ(ProjectFileHostPath("X.DP"), "");
  ProjectFolder.clear();
  EXPECT_EQ(ProjectFileSystemPath("Serveur.cfg"), "Serveur.cfg");
}

}  // namespace
