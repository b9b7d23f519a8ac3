#include "platform/system/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/system/files.h"
#include "support/temp_dir.h"

using ::testing::ElementsAre;

namespace {

// When this program is started as a child by the tests below, it does its
// child's job before the tests run: "--echo-args FILE args..." writes the
// arguments it received to FILE, one per line; "--exit N" exits with N.
std::vector<std::string> OwnArgs() {
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  std::vector<std::string> a;
  std::string cur;
  for (char c : ss.str()) {
    if (c) cur += c;
    else a.push_back(cur), cur.clear();
  }
  return a;
}

const int childMode = [] {
  auto a = OwnArgs();
  // Under a user-mode emulator the emulator's own arguments may come first.
  for (size_t i = 0; i + 1 < a.size(); ++i) {
    if (a[i] == "--echo-args") {
      {
        std::ofstream out(a[i + 1], std::ios::binary);
        for (size_t k = i + 2; k < a.size(); ++k) out << a[k] << '\n';
      }
      _exit(0);
    }
    if (a[i] == "--exit") _exit(std::atoi(a[i + 1].c_str()));
  }
  return 0;
}();

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> out;
  for (std::string l; std::getline(f, l);) out.push_back(l);
  return out;
}

}  // namespace

TEST(CommandLine, SplitsLikeWindows) {
  struct { const char* line; std::vector<std::string> args; } cases[] = {
      {"prog a;b c|d $HOME", {"prog", "a;b", "c|d", "$HOME"}},
      {"  prog   \"hello world\"  x\t y  ", {"prog", "hello world", "x", "y"}},
      {"\"C:\\Program Files\\app.exe\" \"C:\\dir\\\" next", {"C:\\Program Files\\app.exe", "C:\\dir\" next"}},
      {"p a\\\\\"b c\"", {"p", "a\\b c"}},          // 2n backslashes before a quote: n, quote groups
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},            // 2n+1: n and a literal quote
      {"p a\\b\\\\c", {"p", "a\\b\\\\c"}},          // backslashes elsewhere are literal
      {"p \"\" \"a\"\"b\"", {"p", "", "a\"b"}},     // empty argument; "" inside quotes
      {"p ab\"c d\"e", {"p", "abc de"}},
      {"C:\\tools\\x.exe", {"C:\\tools\\x.exe"}},
      {"   ", {}},
  };
  for (auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(Processes, ArgumentsReachTheChildUnchangedAndNoShellRuns) {
  TempDir d;
  const std::string out = d / "args.txt";
  const std::string marker = d / "shell-ran";
  const std::string self = ProgramFileName();
  DWORD code = 99;
  ASSERT_TRUE(RunProgramAndWait(self, {"--echo-args", out, "a;b", "two words", "touch " + marker, "$(id)", "*"},
                                &code));
  EXPECT_EQ(code, 0u);
  EXPECT_THAT(Lines(out), ElementsAre("a;b", "two words", "touch " + marker, "$(id)", "*"));

  ASSERT_TRUE(ExecuteCommandLineAndWait(
      "  \"" + self + "\" --echo-args " + out + " a;touch " + marker + " \"quoted with blanks\"  ", &code));
  EXPECT_EQ(code, 0u);
  EXPECT_THAT(Lines(out), ElementsAre("a;touch", marker, "quoted with blanks"));
  EXPECT_FALSE(FileExists("C:" + marker));
}

TEST(Processes, ExitCodesAndMissingPrograms) {
  const std::string self = ProgramFileName();
  DWORD code = 0;
  ASSERT_TRUE(RunProgramAndWait(self, {"--exit", "7"}, &code));
  EXPECT_EQ(code, 7u);
  int pid = 0;
  ASSERT_TRUE(StartProgram(self, {"--exit", "3"}, &pid));
  ASSERT_TRUE(WaitForProgram(pid, &code));
  EXPECT_EQ(code, 3u);
  EXPECT_FALSE(WaitForProgram(pid, &code));  // already waited for

  EXPECT_FALSE(ExecuteCommandLine("C:\\no\\such\\program.exe arg"));
  EXPECT_FALSE(ExecuteCommandLine(""));
  EXPECT_FALSE(StartProgram("no-such-program-anywhere", {}));
  // A bare name is found in the program's folder, also with ".exe" and in another case.
  std::string host;
  EXPECT_TRUE(FindProgram(ExtractFileName(self), host));
  std::string shouted = ExtractFileName(self);
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(shouted, ExtractFileName(self));
  EXPECT_TRUE(FindProgram(shouted + ".exe", host));
  EXPECT_EQ(SystemPath(host), self);
}
