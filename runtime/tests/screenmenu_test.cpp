#include "runtime/screens/screenmenu.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// Menu template items: flags, identifier (not for pop-ups), UTF-16 text.
struct Item {
  uint16_t flags;
  uint16_t id;
  std::u16string text;
};

Bytes Template(std::initializer_list<Item> items) {
  Bytes b = {0, 0, 0, 0};
  auto word = [&](uint16_t w) {
    b.push_back(uint8_t(w));
    b.push_back(uint8_t(w >> 8));
  };
  for (const Item& i : items) {
    word(i.flags);
    if (!(i.flags & 0x10)) word(i.id);
    for (char16_t c : i.text) word(c);
    word(0);
  }
  return b;
}

const Bytes kMenu = Template({
    {0x10, 0, u"&Fichier"},
    {0x00, 101, u"&Ouvrir\\Ctrl+O"},
    {0x00, 0, u""},
    {0x10, 0, u"R\u00e9cents"},  // a pop-up inside a pop-up, not the last one
    {0x80, 110, u"Un"},
    {0x90, 0, u"Options"},  // the last item of Fichier is itself a pop-up
    {0x80, 120, u"Langue"},
    {0x90, 0, u"&Aide"},
    {0x80, 201, u"\u0141propos"},  // only the low byte of each character is kept
});

TEST(MenuTemplate, ConvertsToAnIndentedScript) {
  Lines expected = {
      "BIDON",
      "BIDON",
      "  POPUP \"&Fichier\"",
      "  BEGIN",
      "    MENUITEM \"&Ouvrir\\Ctrl+O\",  101",
      "    MENUITEM SEPARATOR",
      "    POPUP \"R\xe9" "cents\"",
      "    BEGIN",
      "      MENUITEM \"Un\",  110",
      "    END",
      "    POPUP \"Options\"",
      "    BEGIN",
      "      MENUITEM \"Langue\",  120",
      "    END",
      "  END",  // the pending end of Options, written when the next pop-up comes
      "  POPUP \"&Aide\"",
      "  BEGIN",
      "    MENUITEM \"Apropos\",  201",
      "  END",
      "END",
  };
  EXPECT_EQ(MenuTemplateToText(kMenu), expected);
}

TEST(MenuTemplate, APlainItemAtTheTopLevelEndsTheConversion) {
  Bytes t = Template({{0x10, 0, u"A"}, {0x80, 1, u"x"}, {0x00, 0, u""}, {0x10, 0, u"B"}});
  EXPECT_EQ(MenuTemplateToText(t),
            (Lines{"BIDON", "BIDON", "  POPUP \"A\"", "  BEGIN", "    MENUITEM \"x\",  1", "  END",
                   "END"}));
}

TEST(MenuTemplate, EveryCutOfTheDataStillGivesAClosedScript) {
  for (size_t len = 0; len <= kMenu.size(); ++len) {
    Lines l = MenuTemplateToText(std::span(kMenu.data(), len));
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[0], "BIDON");
    EXPECT_EQ(l.back(), "END");
    // A cut item is never written half.
    for (const std::string& s : l) EXPECT_EQ(std::count(s.begin(), s.end(), '"') % 2, 0) << s;
  }
}

std::string Dump(const std::vector<std::unique_ptr<ScreenMenuItem>>& items, int depth = 0) {
  std::string s;
  for (const auto& i : items) {
    s += std::string(depth * 2, ' ') + i->Caption + "=" + std::to_string(i->ItemNumber) + "\n";
    s += Dump(i->Items, depth + 1);
  }
  return s;
}

TEST(MenuScript, ParsesTheConvertedTemplateIntoTheMenuTree) {
  auto menu = ParseMenuScript(MenuTemplateToText(kMenu),
                              [](const std::string& s) { return s == "&Aide" ? "&Help" : s; });
  EXPECT_EQ(Dump(menu),
            "&Fichier=1\n"
            "  &Ouvrir\tCtrl+O=101\n"
            "  -=2\n"
            "  R\xe9" "cents=1\n"
            "    Un=110\n"
            "  Options=1\n"
            "    Langue=120\n"
            "&Help=1\n"
            "  Apropos=201\n");
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0]->Items[3]->Items[0]->Parent, menu[0]->Items[3].get());
  EXPECT_EQ(menu[1]->Source, "&Aide");
  EXPECT_EQ(menu[0]->Items[0]->Source, "&Ouvrir\tCtrl+O");
}

TEST(MenuScript, LineRules) {
  struct Case {
    const char* what;
    Lines lines;
    const char* tree;
  } cases[] = {
      {"title and BEGIN as the first two lines",
       {"MAINMENU MENU", "BEGIN", "POPUP \"F\"", "BEGIN", "MENUITEM \"a\", 3", "END", "END"},
       "F=1\n  a=3\n"},
      {"an identifier that is not a number gives 0",
       {"", "", "POPUP \"F\"", "MENUITEM \"a\", x7", "MENUITEM \"b\"", "END"},
       "F=1\n  a=0\n  b=0\n"},
      {"separators, blanks around lines, unknown lines skipped",
       {"", "", "   POPUP \"F\"   ", "\tMENUITEM SEPARATOR", "MENUITEM \"a\\b\",7", "junk", "END"},
       "F=1\n  -=2\n  a\tb=7\n"},
      {"a pop-up left open is not added",
       {"", "", "POPUP \"F\"", "MENUITEM \"a\", 1"},
       ""},
      {"items outside every pop-up and extra ENDs are ignored",
       {"", "", "MENUITEM \"lost\", 1", "END", "END", "POPUP \"F\"", "END"},
       "F=1\n"},
      {"a caption without its closing quote runs to the end of the line",
       {"", "", "POPUP \"F", "MENUITEM \"a", "END"},
       "F=1\n  a=0\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Dump(ParseMenuScript(c.lines)), c.tree) << c.what;
}

}  // namespace
