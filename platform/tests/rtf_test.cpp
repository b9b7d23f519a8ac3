#include "platform/draw/rtf.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <string>

#include "platform/system/encoding.h"
#include "platform/tests/support/temp_dir.h"

extern char** environ;

namespace {

// A document as a word processor writes it: font and colour tables, an
// ignorable destination, hex escapes, \uN with one and two fallbacks,
// escaped braces and backslashes, tabs, and a line end inside a word run.
const char kDocument[] =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}"
    "{\\f1\\fswiss Arial;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
    "{\\*\\generator Writer 10;}\\viewkind4\\uc1 \r\n"
    "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang12 Caf\\'e9 cr\\'e8me\\par\r\n"
    "{\\b Prix\\b0 :\\tab 5\\u8364?}\\par\r\n"
    "\\uc2 \\u20013\\'3f\\'3fX \\{x\\} a\\\\b\\par\r\n"
    "fin}\r\n";

TEST(Rtf, ReadsTheTextOfADocumentAndSkipsItsTables) {
  EXPECT_TRUE(IsRtf(kDocument));
  EXPECT_EQ(RtfToText(kDocument), u"Caf\u00e9 cr\u00e8me\r\nPrix:\t5\u20ac\r\n\u4e2dX {x} a\\b\r\nfin");
}

TEST(Rtf, BrokenInputGivesTheTextSoFar) {
  const struct {
    const char* in;
    const char16_t* text;
  } cases[] = {
      {"{\\rtf1 abc\\par de", u"abc\r\nde"},           // no closing brace
      {"{\\rtf1 ab}}} cd}", u"ab cd"},                  // too many closing braces
      {"{\\rtf1 x\\'e", u"x"},                          // hex escape cut short
      {"{\\rtf1 x\\", u"x"},                            // lone backslash at the end
      {"{\\rtf1 {\\fonttbl{\\f0 Arial;}", u""},         // cut inside a table
      {"{\\rtf1 a\\u99999999999999999999? b}", u"a b"},  // number out of range
  };
  for (const auto& c : cases) EXPECT_EQ(RtfToText(c.in), c.text) << c.in;
}

TEST(Rtf, WrittenDocumentsReadBackToTheSameText) {
  const std::u16string texts[] = {
      u"",
      u"Ligne un\r\nLigne deux\r\n\r\nApr\u00e8s un vide",
      u"Tab\there {brace} back\\slash \u20ac \u4e2d\u6587 \U0001F600",
  };
  for (const std::u16string& t : texts) EXPECT_EQ(RtfToText(TextToRtf(t)), t);
}

// The outside reader sees the text we wrote.
TEST(Rtf, UnrtfReadsOurDocuments) {
  TempDir tmp;
  const std::u16string text = u"Premi\u00e8re ligne\r\nSeconde {ligne} \u00e0 lire";
  WriteWholeFile(tmp / "doc.rtf", TextToRtf(text));
  const std::string doc = tmp / "doc.rtf", txt = tmp / "doc.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, txt.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char* argv[] = {const_cast<char*>("unrtf"), const_cast<char*>("--text"), const_cast<char*>(doc.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "unrtf", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 127)
    GTEST_SKIP() << "unrtf cannot run";
  const std::string out = ReadWholeFile(txt);
  // After its comment lines and a rule comes the text, in Latin-1.
  const size_t rule = out.find("-----------------\n");
  ASSERT_NE(rule, std::string::npos) << out;
  std::string body = out.substr(rule + 18);
  while (!body.empty() && (body.back() == '\n' || body.back() == ' ')) body.pop_back();
  EXPECT_EQ(AnsiToWide(body), u"Premi\u00e8re ligne\nSeconde {ligne} \u00e0 lire");
}

}  // namespace
