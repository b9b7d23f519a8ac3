// The display's web engine over its line protocol, against a stand-in for the
// browser program that logs what it is told and answers as the real one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/tests/support/temp_dir.h"
#include "scriptlib/builtins/services/browser_protocol.h"
#include "scriptlib/builtins/services/web_browser.h"

namespace {

// Line joins the fields with spaces and ends them with a newline. It percent-escapes space, CR,
// LF, '%' and 0x7F, and leaves other punctuation and UTF-8 bytes as they are. Split reverses this,
// and an empty last field survives the round trip.
TEST(BrowserProtocol, FieldsStayWholeAndReadBack) {
  struct Case {
    std::vector<std::string> fields;
    std::string line;
  };
  const Case cases[] = {
      {{"navigate", "http://x/a b?c=1&d='2'"}, "navigate http://x/a%20b?c=1&d='2'\n"},
      {{"navigate", "a\nb\r%;$(rm -rf)|\"\x7F"}, "navigate a%0Ab%0D%25;$(rm%20-rf)|\"%7F\n"},
      {{"navigate", ""}, "navigate \n"},
      {{"scroll", "-5", "30"}, "scroll -5 30\n"},
      {{"navigate", "http://\xC3\xA9t\xC3\xA9"}, "navigate http://\xC3\xA9t\xC3\xA9\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(browserproto::Line(c.fields), c.line);
    std::vector<std::string> back;
    // Split is given the line without its trailing newline.
    ASSERT_TRUE(browserproto::Split(c.line.substr(0, c.line.size() - 1), back)) << c.line;
    EXPECT_EQ(back, c.fields) << c.line;
  }
  std::vector<std::string> f;
  // Split refuses a lone '%', a '%' with a single hex digit, and a '%' followed by a non-hex
  // digit. Lower-case hex is accepted.
  for (const char* bad : {"navigate %", "navigate %4", "navigate %G0", "x%2"}) EXPECT_FALSE(browserproto::Split(bad, f)) << bad;
  ASSERT_TRUE(browserproto::Split("a%2fb", f));
  EXPECT_EQ(f, (std::vector<std::string>{"a/b"}));
}

// The stand-in: "back" has nowhere to go, "reload" fails with a text, "stop"
// ends the program without an answer, everything else is done.
constexpr const char* kStandIn = R"(#!/bin/sh
echo "start $*" >> "$0.log"
echo STARTUP
while IFS= read -r line; do
  printf '%s\n' "$line" >> "$0.log"
  case "$line" in
    quit|stop) exit 0 ;;
    back) echo no ;;
    reload) echo 'error No%20page%20here' ;;
    *) echo ok ;;
  esac
done
)";

class ProgramEngine : public ::testing::Test {
 protected:
  void TearDown() override { SetWebBackendFactory(nullptr); }

  // A browser whose engine is the stand-in, saying startup when it starts.
  std::unique_ptr<TWebBrowser> Browser(const std::string& startup = "ready") {
    program_ = dir_ / "kovbrowser";
    std::string source = kStandIn;
    source.replace(source.find("STARTUP"), 7, startup);
    WriteWholeFile(program_, source);
    chmod(program_.c_str(), 0755);
    // The factory is cleared in TearDown so later tests get the default engine.
    SetWebBackendFactory([this](TWebBrowser& b) { return MakeProgramWebBackend(b, program_); });
    return std::make_unique<TWebBrowser>(nullptr, nullptr);
  }
  // What the stand-in was told, a line of fields each.
  std::vector<std::vector<std::string>> Told() {
    std::vector<std::vector<std::string>> out;
    const std::string log = ReadWholeFile(program_ + ".log");
    for (size_t at = 0, nl; (nl = log.find('\n', at)) != std::string::npos; at = nl + 1) {
      std::vector<std::string> f;
      EXPECT_TRUE(browserproto::Split(std::string_view(log).substr(at, nl - at), f));
      out.push_back(f);
    }
    return out;
  }
  static std::string ErrorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(no error)";
  }

  TempDir dir_;
  std::string program_;
};

TEST_F(ProgramEngine, CommandsReachTheProgramAsData) {
  auto b = Browser();
  WebBackend& e = b->Backend();
  e.Navigate("file:///tmp/a b;$(touch x)|'q'\n%\xE9.html");
  EXPECT_FALSE(e.Back());
  EXPECT_TRUE(e.Forward());
  e.Home();
  e.Zoom(2.5);
  e.ScrollBy(-5, 30);
  // A zoom of 0 and an empty address are refused before anything is sent, so neither appears in
  // the log.
  EXPECT_EQ(ErrorOf([&] { e.Zoom(0); }), "Invalid zoom factor");
  EXPECT_EQ(ErrorOf([&] { e.Navigate(""); }), "Navigation to an empty address");
  b.reset();  // says quit
  const auto told = Told();
  // There are 8 entries: start, navigate, back, forward, Home's about:blank, zoom, scroll and
  // quit.
  ASSERT_EQ(told.size(), 8u);
  // The start line has 4 fields: "start" followed by the three arguments the program is given.
  EXPECT_EQ(told[0].size(), 4u);  // start WINDOW WIDTH HEIGHT
  EXPECT_EQ(told[1], (std::vector<std::string>{"navigate", "file:///tmp/a b;$(touch x)|'q'\n%\xC3\xA9.html"}));
  EXPECT_EQ(told[2], (std::vector<std::string>{"back"}));
  EXPECT_EQ(told[3], (std::vector<std::string>{"forward"}));
  EXPECT_EQ(told[4], (std::vector<std::string>{"navigate", "about:blank"}));
  EXPECT_EQ(told[5], (std::vector<std::string>{"zoom", "2.5"}));
  EXPECT_EQ(told[6], (std::vector<std::string>{"scroll", "-5", "30"}));
  EXPECT_EQ(told[7], (std::vector<std::string>{"quit"}));
}

// The settings are read when Home and Search are called, so changing them between calls changes
// where they go. An empty or missing setting gives about:blank.
TEST_F(ProgramEngine, HomeAndSearchGoToThePagesOfTheSettings) {
  auto b = Browser();
  WebBackend& e = b->Backend();
  ASSERT_EQ(setenv("KOV_BROWSER_HOME", "file:///srv/start page.html", 1), 0);
  ASSERT_EQ(setenv("KOV_BROWSER_SEARCH", "https://search.example/?q=", 1), 0);
  e.Home();
  e.Search();
  setenv("KOV_BROWSER_HOME", "", 1);
  unsetenv("KOV_BROWSER_SEARCH");
  e.Home();
  e.Search();
  unsetenv("KOV_BROWSER_HOME");
  b.reset();
  const auto told = Told();
  ASSERT_EQ(told.size(), 6u);
  EXPECT_EQ(told[1], (std::vector<std::string>{"navigate", "file:///srv/start page.html"}));
  EXPECT_EQ(told[2], (std::vector<std::string>{"navigate", "https://search.example/?q="}));
  EXPECT_EQ(told[3], (std::vector<std::string>{"navigate", "about:blank"})) << "an empty setting";
  EXPECT_EQ(told[4], (std::vector<std::string>{"navigate", "about:blank"})) << "no setting";
}

// An "error" answer turns into an exception carrying the decoded text.
TEST_F(ProgramEngine, FailuresAbortTheCallWithTheirText) {
  auto b = Browser();
  WebBackend& e = b->Backend();
  EXPECT_EQ(ErrorOf([&] { e.Reload(); }), "No page here");
  // The program keeps running after an error answer, so this call succeeds.
  e.Navigate("about:blank");  // still there after an error answer
  // The stand-in ends without answering.
  EXPECT_EQ(ErrorOf([&] { e.Stop(); }), "The browser program has ended");
  EXPECT_EQ(ErrorOf([&] { e.Navigate("about:blank"); }), "The browser program has ended");
  // Once the program has ended, Back and Forward return false instead of throwing.
  EXPECT_FALSE(e.Back());
  EXPECT_FALSE(e.Forward());
}

// An error line at startup fails the first call with its text. Later calls report that the program
// has ended.
TEST_F(ProgramEngine, AProgramThatCannotShowThePagesFailsEveryCall) {
  auto b = Browser("error The%20display%20is%20gone");
  WebBackend& e = b->Backend();
  EXPECT_EQ(ErrorOf([&] { e.Navigate("about:blank"); }), "The display is gone");
  EXPECT_EQ(ErrorOf([&] { e.Navigate("about:blank"); }), "The browser program has ended");
  // The log holds only the start line, so the program is not started a second time.
  EXPECT_EQ(Told().size(), 1u);  // started once only
}

// When KOV_BROWSER names a missing file, WebBrowserProgram gives an empty string.
TEST(BrowserProgram, WithoutADisplayTheModelAnswers) {
  ASSERT_EQ(setenv("KOV_BROWSER", "/nonexistent/kovbrowser", 1), 0);
  EXPECT_EQ(WebBrowserProgram(), "");
  unsetenv("KOV_BROWSER");
  TWebBrowser b(nullptr, nullptr);
  // With no program to run, the browser uses ModelWebBackend.
  EXPECT_NE(dynamic_cast<ModelWebBackend*>(&b.Backend()), nullptr);
}

}  // namespace
