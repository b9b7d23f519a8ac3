/*
 * These tests cover ReadCommandLine, which checks argv against CommandLineRules: the program name
 * and usage text, the known options, the operand count bounds and the operand noun. It returns
 * nullopt when the program should go on. Asking for help prints the usage to stdout with status 0.
 * Every refusal prints a "prog:" message and then the usage to stderr with kUsageExitStatus.
 */
#include "platform/system/cmdline.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = "usage: prog [--flag] SOURCE\n";

struct Case {
  std::vector<const char*> words;  // after the program's name
  // nullopt means the read succeeded and the program goes on.
  std::optional<int> status;
  const char* out;
  const char* err;  // before the usage, which follows every refusal
};

// The one reading every program starts with: asking for the usage answers
// first, then the options, then the number of operands.
TEST(ReadCommandLine, AnswersHelpThenRefusesOptionsThenTheOperandCount) {
  // Help wins even over an unknown option, and an unknown option is reported before the operand
  // count is checked.
  const Case cases[] = {
      {{"a.pas"}, std::nullopt, "", ""},
      {{"--help", "a", "b"}, 0, kUsage, ""},
      {{"-h", "--no-such"}, 0, kUsage, ""},
      {{"--no-such", "a", "b"}, kUsageExitStatus, "", "prog: unknown option --no-such\n"},
      {{"--flag=1", "a"}, kUsageExitStatus, "", "prog: --flag takes no value\n"},
      {{}, kUsageExitStatus, "", "prog: no source file given\n"},
      {{"a", "b"}, kUsageExitStatus, "", "prog: takes one source file, not 2\n"},
  };
  // The option entry's false marks --flag as taking no value, and exactly one operand is allowed.
  const CommandLineRules rules{{"prog", kUsage}, {{"--flag", false}}, 1, 1, "source file"};
  for (const Case& c : cases) {
    std::vector<const char*> argv{"prog"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    CommandLine cl;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::optional<int> status = ReadCommandLine(int(argv.size()), argv.data(), rules, cl);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = argv.size() > 1 ? argv[1] : "(none)";
    EXPECT_EQ(status, c.status) << line;
    EXPECT_EQ(out, c.out) << line;
    // The usage is expected after the error only when the case has an error text.
    EXPECT_EQ(err, *c.err ? std::string(c.err) + kUsage : "") << line;
  }
}

TEST(ReadCommandLine, GoesOnWithOptionsOnEitherSideOfTheOperands) {
  // The "--" ends options, so "-a.pas" is read as an operand.
  const char* argv[] = {"prog", "--flag", "--", "-a.pas"};
  CommandLine cl;
  EXPECT_EQ(ReadCommandLine(4, argv, {{"prog", kUsage}, {{"--flag", false}}, 0, 1, "source file"}, cl), std::nullopt);
  EXPECT_TRUE(cl.Has("--flag"));
  EXPECT_EQ(cl.operands, std::vector<std::string>{"-a.pas"});
}

}  // namespace
