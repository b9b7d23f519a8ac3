/*
 * Tests ReadPascalRegistry against a scratch registry. The unnamed string value of the product key
 * sets PascalProductFolder and other values are ignored. ProgramFolder ends with a backslash, and
 * a missing key is created.
 */
#include "runtime/stores/pascalregistry.h"

#include <gtest/gtest.h>

#include "platform/system/registry.h"
#include "platform/tests/support/temp_registry.h"
#include "runtime/screens/screenlist.h"

namespace {

class PascalRegistryTest : public ::testing::Test {
 protected:
  TempRegistry registry_;
};

TEST_F(PascalRegistryTest, TheUnnamedValueIsTheProductFolder) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Kovant\\RodaZidedoda", true));
    reg.WriteString("Other", "x");
    reg.WriteString("", "C:\\Kovant\\Pascal");
  }
  // The stale value shows the read overwrites what was there.
  runtime::PascalProductFolder = "stale";
  ReadPascalRegistry();
  EXPECT_EQ(runtime::PascalProductFolder, "C:\\Kovant\\Pascal");
  ASSERT_FALSE(runtime::ProgramFolder.empty());
  EXPECT_EQ(runtime::ProgramFolder.back(), '\\');
}

TEST_F(PascalRegistryTest, AMissingKeyIsCreatedAndOtherTypesAreIgnored) {
  ReadPascalRegistry();
  EXPECT_EQ(runtime::PascalProductFolder, "");
  TRegistry reg;
  EXPECT_TRUE(reg.KeyExists(kPascalRegistryKey));
  ASSERT_TRUE(reg.OpenKey(kPascalRegistryKey, false));
  // An integer in the unnamed value is no text, so the folder reads empty.
  reg.WriteInteger("", 5);
  reg.CloseKey();
  ReadPascalRegistry();
  EXPECT_EQ(runtime::PascalProductFolder, "");
}

}  // namespace
