/*
 * Tests path-identity and deletion helpers against a temporary folder. SetUp builds a demo folder,
 * twin folders Vend and vend that differ only in letter case, and a links folder with an absolute
 * and a relative link to demo, then writes demo/DPCONF.DP. SameDiskEntry must agree in both
 * argument orders. RealHostPath must resolve links and letter case to the real path.
 * DeleteRegularFile may remove plain files and links only.
 */
#include "platform/system/fileidentity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/system/files.h"
#include "support/temp_dir.h"

namespace {

class FileIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir((dir_ / "demo").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((dir_ / "Vend").c_str(), 0777), 0);
    // Creating vend next to Vend needs a case-sensitive file system; otherwise mkdir fails and the
    // fixture stops.
    ASSERT_EQ(mkdir((dir_ / "vend").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((dir_ / "links").c_str(), 0777), 0);
    ASSERT_EQ(symlink((dir_ / "demo").c_str(), (dir_ / "links/demolink").c_str()), 0);
    // The relative target ../demo is resolved from the links folder, so it also reaches demo.
    ASSERT_EQ(symlink("../demo", (dir_ / "links/relative").c_str()), 0);
    WriteWholeFile(dir_ / "demo/DPCONF.DP", "x");
  }
  TempDir dir_;
};

TEST_F(FileIdentity, NamesOfOneFolderAreOneWhateverTheirLetters) {
  const std::string demo = dir_ / "demo";
  // The Windows form adds a drive prefix, backslashes, upper case and a trailing separator, yet
  // must name demo.
  const std::string windows = "C:" + dir_.path() + "\\DEMO\\";
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {demo, dir_ / "links/demolink", true},  // through a link
      {demo, dir_ / "links/relative/", true},
      {demo, windows, true},                  // drive, separators, letter case
      {demo, dir_ / "Vend/../demo", true},
      {dir_ / "links/demolink/DPCONF.DP", demo + "/dpconf.dp", true},
      {dir_ / "Vend", dir_ / "vend", false},  // twins in letter case are two folders
      {demo, dir_ / "Vend", false},
      {demo, dir_ / "missing", false},        // one there, one not
      // Neither there yet: where each would be made.
      {dir_ / "links/demolink/New/Sub", demo + "/new/sub/", true},
      {dir_ / "new", dir_ / "other", false},
      {demo, "", false},
  };
  // Checking both orders shows the answer does not depend on which path comes first.
  for (const Case& c : cases) {
    EXPECT_EQ(SameDiskEntry(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(SameDiskEntry(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
  // demo's realpath is the expected answer. DemoLink, in the wrong case, resolves to it, and a
  // tail that does not exist (New/x) is appended as written.
  char real[PATH_MAX];
  ASSERT_NE(realpath(demo.c_str(), real), nullptr);
  EXPECT_EQ(RealHostPath(dir_ / "links/DemoLink"), real);
  EXPECT_EQ(RealHostPath(dir_ / "links/demolink/New/x"), std::string(real) + "/New/x");
}

// Only what the system makes goes: never a pipe or a folder (nor what a
// link leads to), and of a link only the link.
TEST_F(FileIdentity, OnlyFilesAndLinksAreDeleted) {
  WriteWholeFile(dir_ / "unit.QPU", "x");
  ASSERT_EQ(mkfifo((dir_ / "pipe.QPU").c_str(), 0600), 0);
  ASSERT_EQ(symlink((dir_ / "demo/DPCONF.DP").c_str(), (dir_ / "linked.QPU").c_str()), 0);
  ASSERT_EQ(symlink((dir_ / "gone").c_str(), (dir_ / "dangling.QPU").c_str()), 0);
  ASSERT_EQ(symlink((dir_ / "pipe.QPU").c_str(), (dir_ / "topipe.QPU").c_str()), 0);
  // The lower-case name still finds dangling.QPU.
  EXPECT_TRUE(IsDanglingLink(dir_ / "dangling.qpu"));
  EXPECT_FALSE(IsDanglingLink(dir_ / "linked.QPU"));
  EXPECT_FALSE(IsDanglingLink(dir_ / "unit.QPU"));

  struct Case {
    const char* name;
    bool deleted;
  } cases[] = {{"UNIT.qpu", true},    {"linked.QPU", true}, {"dangling.QPU", true},
               {"pipe.QPU", false},   {"topipe.QPU", false}, {"demo", false}, {"none.QPU", false}};
  // UNIT.qpu deletes unit.QPU through letter case. The pipe, the link to it and the folder are
  // refused, and a missing name gives false.
  for (const Case& c : cases) EXPECT_EQ(DeleteRegularFile(dir_ / c.name), c.deleted) << c.name;
  struct stat st;
  // lstat shows unit.QPU gone, while the pipe and the link to it remain.
  EXPECT_NE(lstat((dir_ / "unit.QPU").c_str(), &st), 0);
  EXPECT_EQ(lstat((dir_ / "pipe.QPU").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(lstat((dir_ / "topipe.QPU").c_str(), &st), 0);
  EXPECT_TRUE(DirectoryExists(dir_ / "demo"));
  // Deleting linked.QPU removed only the link, so DPCONF.DP stays.
  EXPECT_TRUE(FileExists(dir_ / "demo/DPCONF.DP")) << "a link's file stays";
}

}  // namespace
