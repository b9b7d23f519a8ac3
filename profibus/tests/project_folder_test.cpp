#include "profibus/config/projectfolder.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/system/registry.h"
#include "platform/tests/support/temp_registry.h"

namespace {

class ProjectFolderTest : public ::testing::Test {
 protected:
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

}  // namespace
