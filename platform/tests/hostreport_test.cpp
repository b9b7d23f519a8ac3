// The report channel: library code hands its texts to the sink the program
// installed, which prints them as they always were; without a sink nothing
// is printed and the last report can still be asked for.
#include <gtest/gtest.h>

#include <errno.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/system/cmdline.h"
#include "platform/system/hostreport.h"
#include "platform/system/settingnotice.h"

namespace {

std::vector<std::string> g_taken;
void Take(const std::string& text) { g_taken.push_back(text); }

// Puts a sink in place for the scope and gives the program's back after.
class SinkScope {
 public:
  explicit SinkScope(HostReportSink sink) : before_(SetHostReportSink(sink)) { g_taken.clear(); }
  ~SinkScope() { SetHostReportSink(before_); }
  SinkScope(const SinkScope&) = delete;
  SinkScope& operator=(const SinkScope&) = delete;

 private:
  HostReportSink before_;
};

TEST(HostReport, LibraryTextsReachTheStandardErrorAsBefore) {
  const std::string program = program_invocation_short_name;
  struct Case {
    const char* what;
    std::function<void()> report;
    std::string printed;
  } cases[] = {
      {"a usage error", [] { UsageError("qpc", "no source given", "usage: qpc SOURCE\n  compiles\n"); },
       "qpc: no source given\nusage: qpc SOURCE\n  compiles\n"},
      {"a usage without its line end", [] { UsageError("qrun", "bad", "usage: qrun"); }, "qrun: bad\nusage: qrun\n"},
      {"no usage", [] { UsageError("qrun", "bad", ""); }, "qrun: bad\n"},
      {"a setting notice", [] { SettingNotUsed("KOV_REPORT_TEST", "x", "a number", "3"); },
       program + ": KOV_REPORT_TEST=\"x\" is not used (a number); 3 is used instead\n"},
  };
  SinkScope printing(PrintReportOnStandardError);
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    c.report();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed) << c.what;
  }
}

TEST(HostReport, TheSinkTakesEachReportAndNothingElsePrints) {
  SinkScope taking(Take);
  testing::internal::CaptureStderr();
  ReportToHost("first");
  UsageError("qpc", "no source given", "usage: qpc SOURCE\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(g_taken, (std::vector<std::string>{"first", "qpc: no source given", "usage: qpc SOURCE"}));
  EXPECT_EQ(LastHostReport(), "usage: qpc SOURCE");
}

TEST(HostReport, WithoutASinkNothingIsPrintedAndTheLastReportIsKept) {
  SinkScope none(nullptr);
  testing::internal::CaptureStderr();
  ReportToHost("one");
  ReportToHost("two");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(LastHostReport(), "two");
}

}  // namespace
