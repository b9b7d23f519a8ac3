/*
 * Tests line splitting of UTF-16 text and TWideStringList. It covers Text with and without line
 * breaks, change notices, index checks, and saving and loading in several encodings.
 */
#include "platform/system/widestrings.h"

#include <gtest/gtest.h>

#include "platform/system/streams.h"

namespace {

using Lines = std::vector<std::u16string>;
using namespace std::string_literals;

TEST(SplitWideLines, BreaksAtEveryLineSeparator) {
  struct Case {
    std::u16string text;
    Lines lines;
  };
  // CR LF is one break but LF CR is two. A trailing break ends the last line without adding an
  // empty one, and VT, FF, U+2028, U+2029 and NUL split too.
  const Case cases[] = {
      {u"", {}},
      {u"a", {u"a"}},
      {u"a\r\n", {u"a"}},
      {u"a\r\n\r\n", {u"a", u""}},
      {u"a\r\rb", {u"a", u"", u"b"}},
      {u"a\n\rb", {u"a", u"", u"b"}},
      {u"1\v2\f3\u20284\u20295\0" u"6"s, {u"1", u"2", u"3", u"4", u"5", u"6"}},
      {u"\n", {u""}},
  };
  for (const Case& c : cases) EXPECT_EQ(kov::SplitWideLines(c.text), c.lines);
}

TEST(WideStringList, TextWithAndWithoutBreaks) {
  TWideStringList l;
  int changes = 0;
  l.OnChange = [&](TWideStringList*) { ++changes; };
  l.SetText(u"ab\r\ncd");
  EXPECT_EQ(changes, 1);  // one notice for the whole text
  EXPECT_EQ(l.Text(), u"ab\r\ncd\r\n");
  l.RunTogether = true;
  EXPECT_EQ(l.Text(), u"abcd");
  l.Insert(2, u"ef");
  l.Put(0, u"AB");
  l.Delete(1);
  EXPECT_EQ(l.Text(), u"ABef");
  // SetText, Insert, Put and Delete each raised one notice, making 4.
  EXPECT_EQ(changes, 4);
  EXPECT_THROW(l.Get(2), EStringListError);
  EXPECT_THROW(l.Put(-1, u""), EStringListError);
  // Two items are left, so index 2 is past the end for Get and 3 is out of range for Insert.
  EXPECT_THROW(l.Insert(3, u""), EStringListError);
  EXPECT_THROW(l.Delete(5), EStringListError);
}

TEST(WideStringList, StreamsInEveryEncoding) {
  TWideStringList l;
  l.SetText(u"Ωmega\r\ncafé");
  l.Unicode = true;
  TMemoryStream unicode;
  ASSERT_TRUE(l.SaveToStream(unicode));
  const std::string bytes(unicode.Bytes().begin(), unicode.Bytes().end());
  EXPECT_EQ(bytes, "\xFF\xFE\xA9\x03m\0e\0g\0a\0\r\0\n\0c\0a\0f\0\xE9\0\r\0\n\0"s);

  l.Unicode = false;
  TMemoryStream ansi;
  l.SaveToStream(ansi);
  EXPECT_EQ(std::string(ansi.Bytes().begin(), ansi.Bytes().end()), "?mega\r\ncaf\xE9\r\n");

  struct Case {
    std::string bytes;
    Lines lines;
  };
  const Case reads[] = {
      {bytes, {u"Ωmega", u"café"}},
      {"\xFE\xFF\x03\xA9\0x"s, {u"Ωx"}},
      {"\xEF\xBB\xBFz\xC3\xA9\n", {u"zé"}},
      {"caf\xE9\x80", {u"café€"}},
      {"\xFF\xFE" "a", {}},  // a lone odd byte is dropped
  };
  for (const Case& c : reads) {
    TMemoryStream s(c.bytes);
    TWideStringList r;
    r.LoadFromStream(s);
    Lines got;
    // The loaded items are read back one by one through Get so the whole list can be compared at
    // once.
    for (int i = 0; i < r.Count(); ++i) got.push_back(r.Get(i));
    EXPECT_EQ(got, c.lines);
  }
}

}  // namespace
