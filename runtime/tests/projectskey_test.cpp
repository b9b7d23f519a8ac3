#include "runtime/stores/projectskey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/registry.h"
#include "platform/tests/support/temp_registry.h"

namespace {

TEST(ProjectsKey, TheCurrentFolderAndEveryProjectInTheKeysOrder) {
  TempRegistry registry;
  {
    TRegistry reg;
    // The key's name in another letter case is the same key.
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\KOVANT\\ZUZIDIDUV", true));
    reg.WriteString("Alpha", "C:\\Proj\\A");
    reg.WriteString("", "C:\\Proj\\B");
    reg.WriteInteger("Odd", 3);
  }
  for (const bool create : {false, true}) {
    SCOPED_TRACE(create);
    EXPECT_EQ(ReadCurrentProject(create), "C:\\Proj\\B");
    const std::vector<RegisteredProject> projects = ReadRegisteredProjects(create);
    ASSERT_EQ(projects.size(), 3u);
    EXPECT_EQ(projects[0].name, "Alpha");
    EXPECT_EQ(projects[0].folder, "C:\\Proj\\A");
    EXPECT_EQ(projects[1].name, "");
    EXPECT_EQ(projects[1].folder, "C:\\Proj\\B");
    EXPECT_TRUE(projects[1].text);
    // Data that is no text names no folder, and the others still read.
    EXPECT_EQ(projects[2].name, "Odd");
    EXPECT_EQ(projects[2].folder, "");
    EXPECT_FALSE(projects[2].text);
  }
}

// A current folder that is no text reads as none.
TEST(ProjectsKey, ACurrentFolderThatIsNoTextIsNone) {
  TempRegistry registry;
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kProjectsKey, true));
    reg.WriteInteger("", 7);
  }
  EXPECT_EQ(ReadCurrentProject(false), "");
}

// Only the start-up readers make a missing key; the others read none and
// write nothing.
TEST(ProjectsKey, AMissingKeyIsMadeOnlyWhenAsked) {
  TempRegistry registry;
  EXPECT_EQ(ReadCurrentProject(false), "");
  EXPECT_TRUE(ReadRegisteredProjects(false).empty());
  EXPECT_FALSE(TRegistry().KeyExists(kProjectsKey));
  EXPECT_EQ(ReadCurrentProject(true), "");
  EXPECT_TRUE(TRegistry().KeyExists(kProjectsKey));
}

}  // namespace
