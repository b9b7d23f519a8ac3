/*
 * Tests resource lookup by type and name. SetUp installs the platformtest table before each test
 * and TearDown removes every installed table, so each test starts from that one table. Found data
 * is compared byte for byte with the fixture files under KOV_TEST_DATA.
 */
#include "platform/system/resources.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/temp_dir.h"

KOV_DECLARE_RESOURCES(platformtest);

namespace {

std::string Fixture(const char* name) { return ReadWholeFile(std::string(KOV_TEST_DATA) + "/" + name); }

class Resources : public ::testing::Test {
 protected:
  void SetUp() override { InstallResources(kov_resources_platformtest); }
  void TearDown() override { UninstallAllResources(); }
};

}  // namespace

TEST_F(Resources, FoundByTypeAndNameWithoutRegardToCase) {
  const ResourceData r = FindResourceData(RT_RCDATA, "Filesauv");
  ASSERT_TRUE(r);
  EXPECT_EQ(r.view(), Fixture("Filesauv.Syn"));
  EXPECT_EQ(r.data[r.size], 0) << "a text resource reads as a C string";
  // The name matches in any letter case, but only as a whole name: a shorter or a longer name is
  // not found.
  EXPECT_TRUE(HasResource(RT_RCDATA, "FILESAUV"));
  EXPECT_FALSE(HasResource(RT_BITMAP, "FILESAUV"));  // the type counts
  EXPECT_FALSE(HasResource(RT_RCDATA, "FILESAU"));
  EXPECT_FALSE(HasResource(RT_RCDATA, "FILESAUVX"));

  const ResourceData icon = FindResourceData(RT_ICON, "filesauvico");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon.view(), Fixture("tiny.ico"));
  const ResourceData menu = FindResourceData(RT_MENU, "FilesauvMenu");
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu.view(), Fixture("menu.bin"));
}

TEST_F(Resources, BitmapStartsAtItsInfoHeader) {
  const ResourceData r = FindResourceData(RT_BITMAP, "LOGO");
  ASSERT_TRUE(r);
  const std::string file = Fixture("tiny.bmp");
  ASSERT_EQ(file.substr(0, 2), "BM");
  // The resource holds the file minus its 14-byte file header, the one that starts with "BM". It
  // therefore begins at the info header, whose first four bytes hold that header's own size, 40.
  EXPECT_EQ(r.size, file.size() - 14);
  EXPECT_EQ(r.view(), file.substr(14));
  uint32_t infoSize = 0;
  std::memcpy(&infoSize, r.data, 4);
  EXPECT_EQ(infoSize, 40u);
}

TEST_F(Resources, NothingIsFoundWithoutAnInstalledTable) {
  UninstallAllResources();
  EXPECT_FALSE(HasResource(RT_RCDATA, "FILESAUV"));
  // Installing the same table twice leaves lookups working and finds the name in any letter case.
  InstallResources(kov_resources_platformtest);
  InstallResources(kov_resources_platformtest);
  EXPECT_TRUE(HasResource(RT_RCDATA, "filesauv"));
}
