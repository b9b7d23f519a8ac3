#include "platform/system/encoding.h"

#include <gtest/gtest.h>

#include "platform/tests/support/locales.h"
#include "platform/tests/support/temp_dir.h"

TEST(Encoding, Cp1252Table) {
  struct { unsigned char b; char16_t w; } cases[] = {
      {0x41, u'A'},     {0x80, 0x20AC}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F},
      {0x90, 0x0090},   {0x9D, 0x009D}, {0x92, 0x2019}, {0x9F, 0x0178}, {0x8A, 0x0160},
      {0xA0, 0x00A0},   {0xE9, 0x00E9}, {0xFF, 0x00FF}, {0x00, 0x0000},
  };
  for (auto c : cases) {
    EXPECT_EQ(AnsiCharToWide(c.b), c.w) << int(c.b);
    EXPECT_EQ(static_cast<unsigned char>(WideCharToAnsi(c.w)), c.b) << int(c.b);
  }
}

TEST(Encoding, EveryByteRoundTripsThroughUtf16AndUtf8) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(WideToAnsi(AnsiToWide(all)), all);
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
  EXPECT_EQ(Utf8ToWide(AnsiToUtf8(all)), AnsiToWide(all));
}

TEST(Encoding, UnmappableBecomesQuestionMark) {
  EXPECT_EQ(WideToAnsi(u"a\u0100b\u4E2D"), "a?b?");
  // A pair outside the BMP is one character, hence one '?'.
  EXPECT_EQ(WideToAnsi(u"x\U0001F600y"), "x?y");
  EXPECT_EQ(Utf8ToAnsi("\xE2\x82\xAC\xF0\x9F\x98\x80"), "\x80?");
}

TEST(Encoding, Utf8KnownBytesAndMalformedInput) {
  EXPECT_EQ(AnsiToUtf8("\xE9\x80"), "\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(WideToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80"), u"\U0001F600");
  struct { const char* in; std::u16string out; } bad[] = {
      {"a\xC3", u"a\uFFFD"},              // truncated
      {"\xC0\xAF", u"\uFFFD"},            // overlong '/'
      {"\xED\xA0\x80", u"\uFFFD"},        // encoded surrogate
      {"\xFF" "b", u"\uFFFD" "b"},
  };
  for (auto& c : bad) EXPECT_EQ(Utf8ToWide(c.in), c.out) << c.in;
  EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(Encoding, CaseInsensitiveCompare) {
  EXPECT_TRUE(AnsiSameText("\\SOFTWARE\\KOVANT", "\\SOFTWARE\\Kovant"));
  EXPECT_TRUE(AnsiSameText("D\xC9" "FAUT \x8A", "d\xE9" "faut \x9A"));
  EXPECT_FALSE(AnsiSameText("abc", "abd"));
  EXPECT_LT(AnsiCompareText("abc", "ABD"), 0);
  EXPECT_LT(AnsiCompareText("ab", "AB_"), 0);
  EXPECT_EQ(AnsiUpperCase("\xF7\xFF"), "\xF7\x9F");  // ÷ has no case; ÿ -> Ÿ
}

// What goes to the terminal is written as the locale encodes it: a text
// with a Latin-1 letter and a character only the 1252 code page has.
TEST(Encoding, TerminalTextFollowsTheLocale) {
  const std::string text = "Dimension incoh\xE9rente \x80 \xA4";
  TempDir dir;
  const std::string latin1 = MakeLatin1Locale(dir.path());
  ASSERT_FALSE(latin1.empty()) << "localedef could not build a Latin-1 locale";
  struct Case {
    std::string locale, folder, expected;
  };
  const Case cases[] = {
      {"C.UTF-8", "", "Dimension incoh\xC3\xA9rente \xE2\x82\xAC \xC2\xA4"},
      {"xx_NOWHERE.utf8", "", "Dimension incoh\xC3\xA9rente \xE2\x82\xAC \xC2\xA4"},  // named, not installed
      {latin1, dir.path(), "Dimension incoh\xE9rente ? \xA4"},
      {"fr_FR.ISO-8859-15@euro", "", "Dimension incoh\xE9rente \xA4 ?"},
      {"C", "", text},  // no characters past ASCII: the bytes as they are
      {"POSIX", "", text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    ScopedLocale locale(c.locale, c.folder);
    EXPECT_EQ(AnsiToTerminal(text), c.expected);
    EXPECT_EQ(AnsiToTerminal("plain"), "plain");
  }
}

// A name from a file reaches the terminal without the controls a terminal
// would act on; letters, backslashes and the code page's own characters stay.
TEST(Encoding, ControlCharactersAreShownEscaped) {
  EXPECT_EQ(EscapeControls("A\x1B[2J\rB\tC\x7F" "D\x81\x8D\x8F\x90\x9D"),
            "A\\x1B[2J\\x0DB\\x09C\\x7FD\\x81\\x8D\\x8F\\x90\\x9D");
  const std::string kept = "d\xE9j\xE0 \x80 \x9B C:\\unit ~";
  EXPECT_EQ(EscapeControls(kept), kept);
  EXPECT_EQ(EscapeControls(std::string("a\0b", 3)), "a\\x00b");
  ScopedLocale locale("C.UTF-8", "");
  EXPECT_EQ(AnsiToSafeTerminal("\xE9\x1B"), "\xC3\xA9\\x1B");
}
