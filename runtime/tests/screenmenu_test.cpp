/*
 * Checks two steps: a binary menu template is turned into an indented text script, and that script
 * is parsed into a tree of ScreenMenuItem. A local builder encodes each test's menu as
 * little-endian words after a four-byte header, so every input is written out in the test. The
 * conversion tests cover nesting, stopping at a plain top-level item, and a closed script for
 * every cut of the data. The parsing tests compare a Dump of the tree and the fault list, line
 * rule by line rule.
 */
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

// Starts with four zero bytes. For each item it writes the flags word, then the id word only when
// bit 0x10 is clear, then each UTF-16 unit and a zero word. Example: {0x00, 101, u"A"} adds 00 00
// 65 00 41 00 00 00.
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

// Bit 0x10 marks a pop-up, which has no id. As the expected script's END placement shows, 0x80
// marks the last item of its level, and 0x90 is a pop-up that is also last.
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
  // Only the low byte of each character is kept. U+00E9 becomes the byte 0xE9, and U+0141 becomes
  // 0x41, the 'A' of "Apropos". The two leading lines are a header that the parser does not read
  // as items.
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
  // Pop-up A closes on its 0x80 item "x". The next top-level item is plain (flags 0), so
  // conversion stops there: "B" is never written, yet the script still ends with END.
  Bytes t = Template({{0x10, 0, u"A"}, {0x80, 1, u"x"}, {0x00, 0, u""}, {0x10, 0, u"B"}});
  EXPECT_EQ(MenuTemplateToText(t),
            (Lines{"BIDON", "BIDON", "  POPUP \"A\"", "  BEGIN", "    MENUITEM \"x\",  1", "  END",
                   "END"}));
}

TEST(MenuTemplate, EveryCutOfTheDataStillGivesAClosedScript) {
  // Tries every length from 0 to the full size, including cuts inside the header and inside a
  // character. An even count of quotes on each line shows that no caption was left open.
  for (size_t len = 0; len <= kMenu.size(); ++len) {
    Lines l = MenuTemplateToText(std::span(kMenu.data(), len));
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[0], "BIDON");
    EXPECT_EQ(l.back(), "END");
    // A cut item is never written half.
    for (const std::string& s : l) EXPECT_EQ(std::count(s.begin(), s.end(), '"') % 2, 0) << s;
  }
}

// Renders the tree as text, one "Caption=ItemNumber" line per item, indented two spaces per depth,
// with children listed right after their parent.
std::string Dump(const std::vector<std::unique_ptr<ScreenMenuItem>>& items, int depth = 0) {
  std::string s;
  for (const auto& i : items) {
    s += std::string(depth * 2, ' ') + i->Caption + "=" + std::to_string(i->ItemNumber) + "\n";
    s += Dump(i->Items, depth + 1);
  }
  return s;
}

TEST(MenuScript, ParsesTheConvertedTemplateIntoTheMenuTree) {
  // The mapping changes only "&Aide". In the expected tree a backslash in a caption becomes a tab,
  // separators get caption "-" and number 2, and pop-ups get number 1.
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
  // Items[3] of Fichier is Options; its child's Parent must point back to it.
  EXPECT_EQ(menu[0]->Items[3]->Items[0]->Parent, menu[0]->Items[3].get());
  EXPECT_EQ(menu[1]->Source, "&Aide");
  // Source keeps the caption before mapping but after the backslash-to-tab change.
  EXPECT_EQ(menu[0]->Items[0]->Source, "&Ouvrir\tCtrl+O");
}

// Each script, the tree it gives and what it holds that the menu cannot
// take whole.
TEST(MenuScript, LineRules) {
  // Each case gives the lines fed in, the expected Dump and the expected faults, which use 1-based
  // line numbers. A refused item number drops the item from the tree: 65535 and 0 are kept, while
  // 70000, -1 and 99999999999 are not.
  struct Case {
    const char* what;
    Lines lines;
    const char* tree;
    std::vector<std::string> faults;
  } cases[] = {
      {"title and BEGIN as the first two lines",
       {"MAINMENU MENU", "BEGIN", "POPUP \"F\"", "BEGIN", "MENUITEM \"a\", 3", "END", "END"},
       "F=1\n  a=3\n",
       {}},
      {"an identifier that is not a number gives 0",
       {"", "", "POPUP \"F\"", "MENUITEM \"a\", x7", "MENUITEM \"b\"", "END", "END"},
       "F=1\n  a=0\n  b=0\n",
       {}},
      {"separators, blanks around lines, unknown lines skipped",
       {"", "", "   POPUP \"F\"   ", "\tMENUITEM SEPARATOR", "MENUITEM \"a\\b\",7", "junk", "END", "END"},
       "F=1\n  -=2\n  a\tb=7\n",
       {}},
      {"a pop-up left open is not added",
       {"", "", "POPUP \"F\"", "MENUITEM \"a\", 1"},
       "",
       {"line 3: POPUP \"F\" has no END"}},
      {"items outside every pop-up and extra ENDs are ignored",
       {"", "", "MENUITEM \"lost\", 1", "END", "END", "POPUP \"F\"", "END"},
       "F=1\n",
       {"line 3: MENUITEM outside every POPUP", "line 5: END without a POPUP",
        "line 6: after the END that closes the menu (line 4)", "line 7: after the END that closes the menu (line 4)"}},
      {"a caption without its closing quote runs to the end of the line",
       {"", "", "POPUP \"F", "MENUITEM \"a", "END", "END"},
       "F=1\n  a=0\n",
       {}},
      {"one END too few nests the next pop-up in the one left open",
       {"M MENU", "BEGIN", "POPUP \"F\"", "BEGIN", "MENUITEM \"a\", 1", "POPUP \"G\"", "BEGIN", "MENUITEM \"b\", 2",
        "END", "END"},
       "F=1\n  a=1\n  G=1\n    b=2\n",
       {"line 10: no END closes the menu"}},
      {"one END too many closes the pop-up early",
       {"M MENU", "BEGIN", "POPUP \"F\"", "BEGIN", "MENUITEM \"a\", 1", "END", "MENUITEM \"b\", 2", "END", "END"},
       "F=1\n  a=1\n",
       {"line 7: MENUITEM outside every POPUP", "line 9: END without a POPUP"}},
      {"item numbers beyond 16 bits are refused, each with its line",
       {"", "", "POPUP \"F\"", "MENUITEM \"a\", 65535", "MENUITEM \"b\", 70000", "MENUITEM \"c\", -1",
        "MENUITEM \"d\", 99999999999", "MENUITEM \"e\", 0", "END", "END"},
       "F=1\n  a=65535\n  e=0\n",
       {"line 5: item number 70000 is not between 0 and 65535", "line 6: item number -1 is not between 0 and 65535",
        "line 7: item number 99999999999 is not between 0 and 65535"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> faults;
    // Passes an empty mapping and a fault vector to collect one message per rejected line.
    EXPECT_EQ(Dump(ParseMenuScript(c.lines, {}, &faults)), c.tree) << c.what;
    EXPECT_EQ(faults, c.faults) << c.what;
  }
  // What the resources give is read whole.
  std::vector<std::string> faults;
  // The converter's output for kMenu must parse with no faults at all.
  ParseMenuScript(MenuTemplateToText(kMenu), {}, &faults);
  EXPECT_EQ(faults, std::vector<std::string>{});
}

}  // namespace
