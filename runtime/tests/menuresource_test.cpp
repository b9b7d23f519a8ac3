/*
 * Installs a one-menu resource table and checks that MenuResourceToText finds the menu whatever
 * the letter case of the name, turns its template into resource-script lines, and gives no value
 * for an unknown name.
 */
#include <gtest/gtest.h>

#include "platform/system/resources.h"
#include "runtime/screens/screenmenu.h"

namespace {

const unsigned char kTemplate[] = {0, 0, 0, 0, 0x90, 0, 'F', 0, 0, 0, 0x80, 0, 7, 0, 'a', 0, 0, 0};
extern "C" const KovResource kTestMenus[] = {
    {RT_MENU, "DPCONFMENU", kTemplate, sizeof kTemplate},
    {0, nullptr, nullptr, 0},
};

TEST(MenuResource, FoundWithoutRegardToCaseAndConverted) {
  InstallResources(kTestMenus);
  auto lines = MenuResourceToText("DpConfMenu");
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(*lines, (std::vector<std::string>{"BIDON", "BIDON", "  POPUP \"F\"", "  BEGIN",
                                              "    MENUITEM \"a\",  7", "  END", "END"}));
  EXPECT_FALSE(MenuResourceToText("EPROJETMENU").has_value());
  UninstallAllResources();
}

}  // namespace
