/*
 * Checks that CardAddress, DpSpeed and ConfigName are saved as text values under one registry key
 * and read back, using a registry kept in a file in a temporary folder. SetUp points the registry
 * at that file and gives the three globals known values; TearDown detaches it. Value and Put read
 * and write the key directly, so each test can prepare or check the stored text apart from the
 * code under test.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/system/registry.h"
#include "profibus/config/dpconfig.h"
#include "platform/system/messagesink.h"
#include "platform/tests/support/temp_dir.h"

namespace {

const std::string kKey = "\\SOFTWARE\\Kovant\\DPM510";

class CardSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = tmp_.path();
    SetRegistryFile(folder_ + "/registry");
    CardAddress = 0;
    DpSpeed = 1500000;
    ConfigName = "DPCONF";
  }
  void TearDown() override {
    SetRegistryFile("");
  }

  // Returns "<no key>" when the key cannot be opened, so a missing key can be told apart from an
  // empty or missing value.
  static std::string Value(const char* name) {
    TRegistry reg;
    return reg.OpenKeyReadOnly(kKey) ? reg.ReadString(name) : "<no key>";
  }
  // An ASSERT inside this void helper ends only the helper, not the calling test.
  static void Put(const char* name, const char* value) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString(name, value);
  }

  TempDir tmp_;
  std::string folder_;
};

TEST_F(CardSettingsTest, SavedAsTextsAndReadBack) {
  CardAddress = 0x80001234;  // top bit set
  DpSpeed = 187500;
  ConfigName = "Ligne \xC9st";
  SaveCardSettings();
  // Saved as unsigned decimal: 0x80000000 (2147483648) + 0x1234 (4660) = 2147488308, not a
  // negative number.
  EXPECT_EQ(Value("Adresse"), "2147488308");
  EXPECT_EQ(Value("Speed"), "187500");
  // A byte above 0x7F in the name is stored and read back unchanged.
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
  // Value opens the key read-only, so this also shows that LoadCardSettings created no key.
  EXPECT_EQ(Value("File"), "<no key>") << "reading creates nothing";
}

TEST_F(CardSettingsTest, ValuesAreReadTolerantly) {
  CardAddress = 0xC000;
  TRegistry reg;
  // The key is created in another letter case and holds only a lower-case file value; the load
  // still finds both.
  ASSERT_TRUE(reg.OpenKey("\\software\\KOVANT\\dpm510", true));  // one key, whatever the case
  reg.WriteString("file", "Ligne1");
  LoadCardSettings();
  // A value absent from a present key overwrites the global with 0, unlike a missing key.
  EXPECT_EQ(CardAddress, 0u) << "a missing value reads as 0";
  EXPECT_EQ(DpSpeed, 0);
  EXPECT_EQ(ConfigName, "Ligne1");

  // A leading space and a $ hex prefix are accepted (0xD000), as is text after the number.
  Put("Adresse", " $D000");
  Put("Speed", "500000 baud");
  reg.WriteInteger("File", 3);  // not a text: read as empty
  LoadCardSettings();
  EXPECT_EQ(CardAddress, 0xD000u);
  EXPECT_EQ(DpSpeed, 500000);
  EXPECT_EQ(ConfigName, "");
}

TEST_F(CardSettingsTest, FailedSaveIsShown) {
  // A registry file that cannot be read is never overwritten.
  {
    // Bytes that do not form a registry file make the save fail.
    FILE* f = std::fopen((folder_ + "/registry").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("\x01\x02 not a registry", f);
    std::fclose(f);
  }
  std::vector<std::string> shown;
  auto old = kov::SetMessageSink([&](kov::MessageIcon, std::string_view, std::string_view t,
                                     std::string_view) { shown.emplace_back(t); });
  // The registry's own error report is silenced so that the message sink alone records the
  // failure.
  SetRegistryErrorHandler([](const std::string&) {});
  SaveCardSettings();
  // The old sink is restored before the checks, so the lambda that captures the local shown cannot
  // outlive this test.
  kov::SetMessageSink(old);
  SetRegistryErrorHandler(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Error Registry " + kKey);
}

}  // namespace
