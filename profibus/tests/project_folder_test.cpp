#include "profibus/project_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/registry.h"

namespace {

class ProjectFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kov_projXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    SetRegistryFile(dir_ + "/registry");
  }
  void TearDown() override {
    SetRegistryFile("");
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
};

TEST_F(ProjectFolderTest, TheCurrentFolderAndTheLastProjectRegisteredForIt) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kProjectsKey, true));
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
