#include <gtest/gtest.h>

#include "profibus/card_settings_key.h"
#include "profibus/dpconfig.h"

namespace {

class CardSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kov::CardSettingsKey::DeleteKey();
    CardAddress = 0;
    DpSpeed = 1500000;
    ConfigName = "DPCONF";
  }
  void TearDown() override { kov::CardSettingsKey::DeleteKey(); }

  static std::string Value(const char* name) {
    kov::CardSettingsKey key;
    return key.Open(false) ? key.ReadString(name) : "<no key>";
  }
  static void Put(const char* name, const char* value) {
    kov::CardSettingsKey key;
    ASSERT_TRUE(key.Open(true));
    key.WriteString(name, value);
  }
};

TEST_F(CardSettingsTest, SavedAsTextsAndReadBack) {
  CardAddress = 0x80001234;  // top bit set
  DpSpeed = 187500;
  ConfigName = "Ligne \xC9st";
  SaveCardSettings();
  EXPECT_EQ(Value("Adresse"), "2147488308");
  EXPECT_EQ(Value("Speed"), "187500");
  EXPECT_EQ(Value("File"), "Ligne \xC9st");

  CardAddress = 0;
  DpSpeed = 0;
  ConfigName.clear();
  LoadCardSettings();
  EXPECT_EQ(CardAddress, 0x80001234u);
  EXPECT_EQ(DpSpeed, 187500);
  EXPECT_EQ(ConfigName, "Ligne \xC9st");
}

TEST_F(CardSettingsTest, MissingKeyChangesNothing) {
  CardAddress = 0xC000;
  LoadCardSettings();
  EXPECT_EQ(CardAddress, 0xC000u);
  EXPECT_EQ(DpSpeed, 1500000);
  EXPECT_EQ(ConfigName, "DPCONF");
}

TEST_F(CardSettingsTest, ValuesAreReadTolerantly) {
  CardAddress = 0xC000;
  Put("file", "Ligne1");  // value names ignore case
  LoadCardSettings();
  EXPECT_EQ(CardAddress, 0u) << "a missing value reads as 0";
  EXPECT_EQ(DpSpeed, 0);
  EXPECT_EQ(ConfigName, "Ligne1");

  Put("Adresse", " $D000");
  Put("Speed", "500000 baud");
  LoadCardSettings();
  EXPECT_EQ(CardAddress, 0xD000u);
  EXPECT_EQ(DpSpeed, 500000);
}

}  // namespace
