/*
 * Tests the shared link area. Its header holds two 16-bit little-endian counts, users then
 * entries. Each entry that follows is a NUL-terminated name, a 16-bit data length and the data.
 * PutEntry appends such an entry and bumps the entry count. The tests check case-blind lookup, the
 * user count seen from a second process, and that lookups stay inside the area.
 */
#include "runtime/stores/linkarea.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/tests/support/spawn_self.h"

namespace {

void PutEntry(uint8_t* d, size_t& pos, const char* name, std::initializer_list<uint8_t> data) {
  std::memcpy(d + pos, name, std::strlen(name) + 1);
  pos += std::strlen(name) + 1;
  d[pos] = static_cast<uint8_t>(data.size());
  d[pos + 1] = 0;
  pos += 2;
  for (uint8_t b : data) d[pos++] = b;
  d[2] = static_cast<uint8_t>(d[2] + 1);
}

TEST(LinkArea, FreshAreaThenTwoEntries) {
  ASSERT_TRUE(MapLinkArea());
  uint8_t* d = LinkAreaData();
  EXPECT_EQ(d[0] | d[1] << 8, 1);
  EXPECT_EQ(d[2] | d[3] << 8, 0);
  void* at = reinterpret_cast<void*>(1);
  EXPECT_FALSE(FindLinkEntry("Motor", at));
  EXPECT_EQ(at, nullptr);

  size_t pos = 4;
  PutEntry(d, pos, "Motor", {1, 2, 3});
  PutEntry(d, pos, "PUMP", {4, 5});
  EXPECT_TRUE(FindLinkEntry("motor", at));
  // Motor starts at 4: 6 name bytes and 2 length bytes put its data at 12. PUMP starts at 15, so
  // its data is at 15 + 5 + 2 = 22, and a miss leaves at just past it, 24.
  EXPECT_EQ(at, d + 12);
  EXPECT_TRUE(FindLinkEntry("pump", at));
  EXPECT_EQ(at, d + 22);
  EXPECT_FALSE(FindLinkEntry("VALVE", at));
  EXPECT_EQ(at, d + 24);

  ReleaseLinkArea();
}

// The second process of the user-count test.
TEST(LinkAreaChild, Run) {
  if (!std::getenv("KOV_LINK_CHILD")) GTEST_SKIP() << "runs only as the child of the user-count test";
  ASSERT_TRUE(MapLinkArea());
  uint8_t* d = LinkAreaData();
  EXPECT_EQ(d[0], 2);
  void* at = nullptr;
  EXPECT_TRUE(FindLinkEntry("SHARED", at));
  ReleaseLinkArea();
}

TEST(LinkArea, CountsUsersAcrossProcesses) {
  ASSERT_TRUE(MapLinkArea());
  uint8_t* d = LinkAreaData();
  size_t pos = 4;
  PutEntry(d, pos, "Shared", {9});
  EXPECT_EQ(RunSelfTest("LinkAreaChild.Run", {"KOV_LINK_CHILD=1"}), 0);
  EXPECT_EQ(d[0], 1);
  ReleaseLinkArea();
}

TEST(LinkArea, WalkNeverLeavesTheArea) {
  ASSERT_TRUE(MapLinkArea());
  uint8_t* d = LinkAreaData();
  // A lying entry count and a name without its NUL up to the end.
  d[2] = 0xFF;
  d[3] = 0xFF;
  std::memset(d + 4, 'A', kLinkAreaSize - 4);
  void* at = nullptr;
  EXPECT_FALSE(FindLinkEntry("X", at));
  // A data length that runs past the end.
  std::memset(d + 4, 0, kLinkAreaSize - 4);
  d[4] = 'N';
  d[6] = 0xFF;
  d[7] = 0xFF;
  EXPECT_FALSE(FindLinkEntry("X", at));
  // N still matches, since its name is compared before its length is used.
  EXPECT_TRUE(FindLinkEntry("N", at));
  ReleaseLinkArea();
}

}  // namespace
