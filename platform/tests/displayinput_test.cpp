// Keyboard translation of the display backend: key symbols to virtual keys and
// to the characters WM_CHAR carries, and the layout's character reaching a
// control through the queue.
#include <gtest/gtest.h>

#include "platform/display/x11keys.h"
#include "support/ui_fixture.h"

namespace {

TEST(KeysymToVirtualKey, Table) {
  struct Case {
    unsigned long keysym;
    WORD vk;
  };
  const Case cases[] = {
      {'a', 'A'},           {'Z', 'Z'},          {'7', '7'},          {0xffbe, VK_F1},      // F1
      {0xffc9, VK_F12},     {0xffd5, 0x87},      /* F24 */            {0xffb3, VK_NUMPAD0 + 3},
      {0xff95, VK_HOME},    /* KP_Home */        {0xff9f, VK_DELETE}, /* KP_Delete */
      {0xff8d, VK_RETURN},  /* KP_Enter */       {0xffab, VK_ADD},    {0xff0d, VK_RETURN},
      {0xff08, VK_BACK},    {0xff09, VK_TAB},    {0xfe20, VK_TAB},    /* ISO_Left_Tab */
      {0xff1b, VK_ESCAPE},  {0xff51, VK_LEFT},   {0xff54, VK_DOWN},   {0xff55, VK_PRIOR},
      {0xff57, VK_END},     {0xff63, VK_INSERT}, {0xffff, VK_DELETE}, {0xffe1, VK_SHIFT},
      {0xffe2, VK_SHIFT},   {0xffe4, VK_CONTROL}, {0xffe9, VK_MENU},  {0xffe5, VK_CAPITAL},
      {0xff7f, VK_NUMLOCK}, {' ', VK_SPACE},     {';', VK_OEM_1},     {'=', VK_OEM_PLUS},
      {',', VK_OEM_COMMA},  {'-', VK_OEM_MINUS}, {'.', VK_OEM_PERIOD}, {'/', VK_OEM_2},
      {'`', VK_OEM_3},      {'[', VK_OEM_4},     {'\\', VK_OEM_5},    {']', VK_OEM_6},
      {'\'', VK_OEM_7},
      // Keys of other layouts have no key of their own: their characters are typed alone.
      {0xe4, 0},            /* adiaeresis */     {0x6c1, 0},          /* Cyrillic_a */
      {0x1000430, 0},       {0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(kov::VirtualKeyOfKeysym(c.keysym), c.vk) << std::hex << c.keysym;
}

TEST(KeysymToChar, Windows1252Characters) {
  struct Case {
    unsigned long keysym;
    bool ctrl;
    char16_t ch;
  };
  const Case cases[] = {
      {'a', false, u'a'},       {'A', false, u'A'},       {'~', false, u'~'},
      {0xe4, false, u'\u00e4'}, /* a-umlaut, Latin-1 */   {0xdf, false, u'\u00df'},
      {0x20ac, false, u'\u20ac'}, /* euro sign: 1252 has it at 0x80 */
      {0x10020ac, false, u'\u20ac'}, /* the same as a Unicode key symbol */
      {0x1a9, false, u'\u0160'}, /* S-caron of the Latin-2 set, in 1252 */
      {0xad2, false, u'\u201c'}, /* left double quote */
      {0x6c1, false, u'?'},     /* Cyrillic a: not in 1252 */
      {0x1000430, false, u'?'}, {0x10003b1, false, u'?'},  // Cyrillic a, Greek alpha as Unicode
      {0xff0d, false, u'\r'},   {0xff8d, false, u'\r'},   {0xff08, false, u'\b'},
      {0xff09, false, u'\t'},   {0xff1b, false, 0x1B},    {0xffb5, false, u'5'},  // KP_5
      {0xffab, false, u'+'},    {0xffae, false, u'.'},
      {'c', true, 3},           {'C', true, 3},           {'1', true, 0},          {0xff0d, true, u'\r'},
      {0xffe1, false, 0},       {0xffbe, false, 0},       {0xff51, false, 0},      {0xfe03, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<int>(kov::CharOfKeysym(c.keysym, c.ctrl)), static_cast<int>(c.ch))
        << std::hex << c.keysym << (c.ctrl ? " with Ctrl" : "");
}

// What an input method commits (a letter composed from a dead key, a word)
// reaches WM_CHAR through the code page as a typed key's character does.
TEST(InputMethodText, Windows1252Characters) {
  struct Case {
    const char* utf8;
    std::u16string chars;
  } cases[] = {
      {"\xC3\xA9", u"\u00e9"},                  // e-acute, composed
      {"\xE2\x82\xAC", u"\u20ac"},              // euro sign
      {"\xC5\xA0x", u"\u0160x"},                 // S-caron
      {"\xD0\xB0\xF0\x9F\x98\x80", u"??"},       // Cyrillic a, an emoji: not in 1252
      {"a\r\x7F\x1B", u"a"},                     // control codes come from the keys
      {"\xC3", u""},                              // cut short
      {"\x80z\xE2\x82", u"z"},                   // stray and unfinished bytes
  };
  for (const Case& c : cases) EXPECT_EQ(kov::CharsOfText(c.utf8), c.chars) << c.utf8;
}

// As a composition result the same text keeps every character.
TEST(InputMethodText, UnicodeKeepsWhatTheCodePageLacks) {
  struct Case {
    const char* utf8;
    std::u16string wide;
  } cases[] = {
      {"\xE2\x82\xAC\xCE\xA9", u"\u20ac\u03a9"},           // euro sign, omega
      {"\xD0\xB0\xF0\x9F\x98\x80", u"\u0430\U0001F600"},  // Cyrillic a, an emoji as a surrogate pair
      {"a\r\x7F", u"a"},                                // control codes left out
      {"\x80z\xE2\x82", u"z"},                           // stray and unfinished bytes
  };
  for (const Case& c : cases) EXPECT_EQ(kov::UnicodeOfText(c.utf8), c.wide) << c.utf8;
}

// The character the native layout gives replaces the built-in US layout's.
class LayoutChar : public UiTest {};

TEST_F(LayoutChar, ReachesTheFocusedControlInsteadOfTheUsLayoutsChar) {
  TForm* f = MakeForm(0, 0, 100, 100);
  std::u16string typed;
  f->KeyPreview = true;
  f->OnKeyPress = [&](TObject*, char16_t& k) { typed += k; };
  Pump();

  kov::QueueKeyInput(VK_OEM_7, true, u'\u00e4');  // a German layout's a-umlaut key
  kov::QueueKeyInput(VK_OEM_7, false, 0);
  kov::QueueKeyInput('A', true);  // no layout character: the built-in one
  kov::QueueKeyInput('A', false);
  kov::QueueKeyInput(VK_OEM_7, true);  // the same key on the US layout
  kov::QueueKeyInput(VK_OEM_7, false);
  kov::QueueKeyInput(VK_SHIFT, true, 0);  // a key that types nothing
  kov::QueueKeyInput(VK_SHIFT, false, 0);
  kov::QueueKeyInput(VK_OEM_PERIOD, true, 0);  // a layout saying "nothing" wins over the table
  kov::QueueKeyInput(VK_OEM_PERIOD, false, 0);
  Pump();
  EXPECT_EQ(typed, u"\u00e4a'");
}

}  // namespace
