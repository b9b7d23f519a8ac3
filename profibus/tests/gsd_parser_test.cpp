/*
 * Exercises the GSD tokenizer TParGSD over in-memory streams. Once built on a stream it already
 * holds its first token, exposes that token's kind, text, integer value and line, and moves on
 * with NextToken until toEOF. The tests fix the kind each spelling gets and how strings join parts
 * and continue past a backslash at a line end. They also check that an open string ends the scan
 * for good, and that the buffer refills only at line starts, grows for long lines and reports a
 * line past its largest size through the message sink.
 */
#include "profibus/gsd/gsdparser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/system/messagesink.h"

namespace {

using Tok = std::pair<int, std::string>;

// Collects every token as (kind, text). buffer and maxBuffer are the first and largest buffer
// sizes, so small texts can force refills. The guard ends a scan that never reaches toEOF instead
// of hanging the test.
std::vector<Tok> Tokens(const std::string& text, size_t buffer = TParGSD::kBufferSize,
                        size_t maxBuffer = TParGSD::kMaxBufferSize) {
  TMemoryStream m(text);
  TParGSD p(m, buffer, maxBuffer);
  std::vector<Tok> out;
  for (int guard = 0; p.Token() != toEOF && guard < 1000000; ++guard) {
    out.emplace_back(p.Token(), p.TokenText());
    p.NextToken();
  }
  return out;
}

// Collects the message boxes shown while it lives.
struct Messages {
  std::vector<std::string> seen;
  kov::MessageSink old;
  Messages() {
    old = kov::SetMessageSink([this](kov::MessageIcon, std::string_view caption,
                                     std::string_view text, std::string_view) {
      seen.push_back(std::string(caption) + "|" + std::string(text));
    });
  }
  ~Messages() { kov::SetMessageSink(old); }
};

// A leading 0 or 0x makes a symbol, while plain decimals, $hex and negatives are integers. A dash
// range such as 4-7 is a float, #65 is a one-character string, and punctuation or a byte above 127
// comes back as its own value.
TEST(GsdParser, TokenKindsAndTexts) {
  struct Case {
    const char* text;
    int kind;
    const char* tokenText;
  } cases[] = {
      {"0x10", toSymbol, "0x10"},    {"0", toSymbol, "0"},          {"0ABC", toSymbol, "0ABC"},
      {"Module", toSymbol, "Module"}, {"_a_1", toSymbol, "_a_1"},   {"16", toInteger, "16"},
      {"$10", toInteger, "$10"},     {"-12", toInteger, "-12"},     {"0-255", toFloat, "0-255"},
      {"4-7", toFloat, "4-7"},       {"-5.5", toFloat, "-5.5"},     {"1.5E3", toFloat, "1.5E3"},
      {"\"ab\"", toString, "ab"},    {"#65", toString, "A"},        {"=", '=', "="},
      {",", ',', ","},               {"(", '(', "("},               {")", ')', ")"},
      {"\xE9", 0xE9, "\xE9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto t = Tokens(c.text);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].first, c.kind);
    EXPECT_EQ(t[0].second, c.tokenText);
  }
}

// TokenInt converts whatever the current token is. 0x1F and $1f give 31, the range 0-255 gives 0
// and an empty text 0. Eleven digits stop at 999999999 instead of overflowing int32_t.
TEST(GsdParser, TokenIntIsTheTolerantConversion) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"-5.5", 5}, {"0x1F", 31}, {"0-255", 0}, {"", 0}, {"$1f", 31}, {"-7", -7},
               {"99999999999", 999999999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TMemoryStream m{std::string(c.text)};
    TParGSD p(m);
    EXPECT_EQ(p.TokenInt(), c.value);
  }
}

TEST(GsdParser, SplitsAGsdLine) {
  auto t = Tokens("Module = \"8 DI\" 0x10,0x20 ; inputs\nUser_Prm_Data_Len = 3");
  std::vector<Tok> want = {{toSymbol, "Module"}, {'=', "="},      {toString, "8 DI"},
                           {toSymbol, "0x10"},   {',', ","},      {toSymbol, "0x20"},
                           {toSymbol, "User_Prm_Data_Len"}, {'=', "="}, {toInteger, "3"}};
  EXPECT_EQ(t, want);
}

// Each text must come out as one token. A doubled quote is one quote and adjacent parts and #codes
// join. A code past one byte turns the token into a toWString holding its Windows-1252 byte.
TEST(GsdParser, StringsJoinPartsAndCodes) {
  struct Case {
    const char* text;
    int kind;
    const char* decoded;
  } cases[] = {
      {R"("say ""hi""")", toString, "say \"hi\""},
      {R"("AB"#65"CD")", toString, "ABACD"},
      {R"(#72#105)", toString, "Hi"},
      {R"("Pri"#8364"s")", toWString, "Pri\x80s"},  // the euro sign is 0x80 in 1252
      {"\"Soci\xE9t\xE9\"", toString, "Soci\xE9t\xE9"},
      {R"("")", toString, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto t = Tokens(c.text);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].first, c.kind);
    EXPECT_EQ(t[0].second, c.decoded);
  }
}

TEST(GsdParser, UnterminatedStringEndsTheText) {
  // A quote still open at a bare LF, at a CRLF or at the text's end leaves nothing to read after
  // the symbol a.
  for (const char* text : {"a \"open\nb", "a \"open\r\nb", "a \"open", "a \"x\"#"}) {
    SCOPED_TRACE(text);
    TMemoryStream m{std::string(text)};
    TParGSD p(m);
    EXPECT_EQ(p.Token(), toSymbol);
    const uint8_t k = p.NextToken();
    if (std::string(text).find('#') == std::string::npos) {
      EXPECT_EQ(k, toEOF);
      EXPECT_EQ(p.TokenText(), "");
    } else {
      EXPECT_EQ(k, toString);  // "#" without digits closes the string and is a token
      EXPECT_EQ(p.NextToken(), '#');
    }
  }
}

// Makers continue long texts over lines with a backslash at the line's end
// (after it, blanks at most): the string goes on, without the backslash and
// the line break, and what follows is read as the file means it. Elsewhere
// a backslash is a character of the string.
TEST(GsdParser, AStringGoesOnAfterABackslashAtItsLineEnd) {
  const struct {
    const char* text;
    const char* decoded;
    int lineAfter;
  } cases[] = {
      {"\"long \\\r\ntext\" = 5", "long text", 2},
      {"\"long \\\ntext\" = 5", "long text", 2},
      {"\"a\\ \t\r\nb\\\n\\\nc\" = 5", "abc", 4},
      {"\"C:\\dir\\f.gsd\" = 5", "C:\\dir\\f.gsd", 1},
      {"\"x\\\" = 5", "x\\", 1},
      {"\"a\"#66\"c\\\nd\" = 5", "aBcd", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TMemoryStream m{std::string(c.text)};
    TParGSD p(m);
    EXPECT_EQ(p.Token(), toString);
    EXPECT_EQ(p.TokenText(), c.decoded);
    EXPECT_EQ(p.NextToken(), '=');
    EXPECT_EQ(p.NextToken(), toInteger);
    EXPECT_EQ(p.TokenText(), "5");
    EXPECT_EQ(p.Line(), c.lineAfter);
    EXPECT_FALSE(p.Unterminated());
  }
}

// A refill never splits a continued string: the buffer is cut at a line
// start that no string goes on to.
TEST(GsdParser, AContinuedStringIsReadWholeWhateverTheBufferSize) {
  // About 440 characters of one string, longer than each of the three small buffers, must still
  // come out as a single token followed by B = 7.
  std::string text = "A = \"";
  std::string want;
  for (int i = 0; i < 40; ++i) {
    text += "part " + std::to_string(i) + " \\\r\n";
    want += "part " + std::to_string(i) + " ";
  }
  text += "end\"\r\nB = 7\r\n";
  want += "end";
  const std::vector<Tok> expected = {{toSymbol, "A"}, {'=', "="}, {toString, want},
                                     {toSymbol, "B"}, {'=', "="}, {toInteger, "7"}};
  for (size_t buffer : {size_t(16), size_t(40), size_t(97), TParGSD::kBufferSize}) {
    SCOPED_TRACE(buffer);
    EXPECT_EQ(Tokens(text, buffer), expected);
  }
}

// A string that truly ends without its quote ends the text for good: the
// rest is not read as if it were the file's, and the scan says where.
TEST(GsdParser, AnUnterminatedStringEndsTheScanForGood) {
  // UnterminatedLine is the line on which the string finally runs out after its continuations, 2
  // in the last two texts. The quoted "c" that follows the open string in the first text is never
  // read.
  const struct {
    const char* text;
    int line;
  } cases[] = {{"a \"open\nb = 1\n\"c\" d", 1}, {"a \"open \\\nmore\nb = 1", 2}, {"a \"open \\\n", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TMemoryStream m{std::string(c.text)};
    TParGSD p(m);
    EXPECT_FALSE(p.Unterminated());
    EXPECT_EQ(p.NextToken(), toEOF);
    EXPECT_TRUE(p.Unterminated());
    EXPECT_EQ(p.UnterminatedLine(), c.line);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.NextToken(), toEOF);
  }
}

// The #Profibus_DP header gives '#' and then a symbol, since no digits follow the hash.
TEST(GsdParser, HashWithoutDigitsIsAToken) {
  auto t = Tokens("#Profibus_DP\nGSD_Revision = 1");
  ASSERT_GE(t.size(), 2u);
  EXPECT_EQ(t[0], Tok('#', "#"));
  EXPECT_EQ(t[1], Tok(toSymbol, "Profibus_DP"));
}

TEST(GsdParser, CommentsContinuationsAndLines) {
  TMemoryStream m(std::string("a ; first\r\nb \\\n c\n\n; only a comment\nd ; last line"));
  TParGSD p(m);
  std::vector<std::pair<std::string, int>> seen;
  for (; p.Token() != toEOF; p.NextToken()) seen.emplace_back(p.TokenText(), p.Line());
  // The backslash counts a line of its own, so c and d run one line ahead.
  std::vector<std::pair<std::string, int>> want = {{"a", 1}, {"b", 2}, {"c", 4}, {"d", 7}};
  EXPECT_EQ(seen, want);
}

// Destroying the parser puts the stream back at the start of the current token. After two steps
// that token is the string, whose quote sits at offset 14: eleven characters of key, a blank, '='
// and a blank.
TEST(GsdParser, LeavesTheStreamAtTheCurrentToken) {
  TMemoryStream m(std::string("Vendor_Name = \"X\" rest"));
  {
    TParGSD p(m);
    p.NextToken();
    p.NextToken();
  }
  EXPECT_EQ(m.Position(), 14);
}

// Each line gives four tokens (key, '=', hex symbol, string t<i>) plus a comment that gives none,
// so n lines make 4n tokens.
std::string ManyLines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += "Key_" + std::to_string(i) + " = 0x" + std::to_string(i % 100) + " \"t" +
         std::to_string(i) + "\" ; c\n";
  return s;
}

// Odd sizes put the refill points at different offsets within the lines; the tokens must match a
// read with the default buffer.
TEST(GsdParser, RefillsAtLineStartsWhateverTheBufferSize) {
  const std::string text = ManyLines(300);
  const auto whole = Tokens(text);
  ASSERT_EQ(whole.size(), 1200u);
  for (size_t size : {40u, 41u, 64u, 100u, 257u}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(Tokens(text, size), whole);
  }
}

TEST(GsdParser, ReadsAFileLargerThanItsBuffer) {
  const std::string text = ManyLines(20000);
  ASSERT_GT(text.size(), TParGSD::kBufferSize);
  TMemoryStream m(text);
  TParGSD p(m);
  int n = 0, lastLine = 0;
  std::string last;
  for (; p.Token() != toEOF; p.NextToken(), ++n) {
    last = p.TokenText();
    lastLine = p.Line();
  }
  EXPECT_EQ(n, 80000);
  EXPECT_EQ(last, "t19999");
  EXPECT_EQ(lastLine, 20000);
}

// The first line gives 2 + 201 values + 200 commas, and the next line adds 3 more: 406 tokens in
// all. That line is far past 64 bytes, so the buffer grows to hold it, and no message is shown.
TEST(GsdParser, ALineLongerThanTheBufferIsReadWhole) {
  Messages msgs;
  std::string line = "User_Prm_Data = ";
  for (int i = 0; i < 200; ++i) line += "0x" + std::to_string(10 + i % 90) + ",";
  line += "0x00\nNext = 1\n";
  auto t = Tokens(line, 64);
  ASSERT_EQ(t.size(), 2u + 201 * 2 - 1 + 3);
  EXPECT_EQ(t[2], Tok(toSymbol, "0x10"));
  EXPECT_EQ(t[t.size() - 3], Tok(toSymbol, "Next"));
  EXPECT_TRUE(msgs.seen.empty());

  // The real buffer grows the same way for a line of more than its size.
  std::string huge = "A =";
  while (huge.size() <= TParGSD::kBufferSize + 1000) huge += " 0x12,";
  huge += " 0x34\nB = 2";
  const auto ht = Tokens(huge);
  EXPECT_EQ(ht[ht.size() - 4], Tok(toSymbol, "0x34"));
  EXPECT_EQ(ht.back(), Tok(toInteger, "2"));
  EXPECT_TRUE(msgs.seen.empty());
}

// A 200-character line cannot fit the largest buffer of 64. It is reported with its line number,
// and the scan goes on to the integer 1 of the next line.
TEST(GsdParser, ALineBeyondTheLargestBufferIsReportedAndReadOn) {
  Messages msgs;
  std::string text(200, 'a');
  text += "\nB = 1";
  auto t = Tokens(text, 32, 64);
  ASSERT_FALSE(msgs.seen.empty());
  EXPECT_EQ(msgs.seen[0], "Ligne trop longue|Line : 1");
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(t.back(), Tok(toInteger, "1"));
}

// Fixed-seed pseudo-random bytes, so a failure reproduces. Even rounds turn zero bytes into
// quotes, so the scan is not cut at the first zero and meets many open strings. A largest buffer
// of 256 sends long-line reports into the quiet sink. Fewer than 10000 tokens shows that each scan
// ends.
TEST(GsdParser, BinaryGarbageEnds) {
  uint32_t seed = 12345;
  for (int round = 0; round < 50; ++round) {
    std::string g;
    for (int i = 0; i < 3000; ++i) {
      seed = seed * 1103515245 + 12345;
      char c = static_cast<char>(seed >> 16);
      if (round % 2 == 0 && c == 0) c = '"';  // half the inputs without 0 bytes
      g += c;
    }
    for (size_t size : {size_t{16}, size_t{1000}, TParGSD::kBufferSize}) {
      Messages quiet;
      TMemoryStream m(g);
      TParGSD p(m, size, 256);
      int n = 0;
      while (p.NextToken() != toEOF && n < 10000) {
        (void)p.TokenText();
        (void)p.TokenInt();
        ++n;
      }
      EXPECT_LT(n, 10000);
    }
  }
}

TEST(GsdParser, ZeroByteEndsTheText) {
  // The length 7 keeps the zero byte inside the string, and the scan stops there.
  auto t = Tokens(std::string("a b\0c d", 7));
  EXPECT_EQ(t, (std::vector<Tok>{{toSymbol, "a"}, {toSymbol, "b"}}));
}

}  // namespace
