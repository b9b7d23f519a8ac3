// The click generator's runs. Clicks.Generated plays generated sequences:
// in the suite a short pass from seed 1; "kov.sh fuzz clicks" sets
//   KOV_CLICKS_SEED       the first seed (each sequence is one seed: N, N+1, ...)
//   KOV_CLICKS_SECONDS    how long to go on (else KOV_CLICKS_SEQUENCES sequences)
//   KOV_CLICKS_KEEP       a folder for the sequences the program differed on,
//                         each a fixture to be, named after its seed.
// Clicks.Fixtures plays every sequence of the fixtures folder, which all
// must pass, or of the folder or the one file KOV_CLICKS_PLAY names (a
// finding played again). Skipped without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/system/terminal.h"
#include "platform/tests/support/temp_dir.h"
#include "tools/clicks/clickbench.h"

namespace {

using namespace clicks;

long Setting(const char* name, long fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  return *end == '\0' && n >= 0 ? n : fallback;
}

// The suite's pass: enough sequences to meet every seam of the rule.
constexpr long kSuiteSequences = 12;

class Clicks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Bench::DisplayReady()) GTEST_SKIP() << "no display";
  }
  // Plays s on a fresh bench; the report of what differed, empty when nothing did.
  std::string PlayOnce(const Sequence& s) {
    Bench bench;
    std::string error;
    if (!bench.Start(error)) return "the bench did not start: " + error;
    const Outcome o = bench.Play(s);
    return o.Differed() ? o.Report(s) : std::string();
  }
};

TEST_F(Clicks, GeneratedSequences) {
  const uint32_t first = static_cast<uint32_t>(Setting("KOV_CLICKS_SEED", 1));
  const long seconds = Setting("KOV_CLICKS_SECONDS", 0);
  const long count = Setting("KOV_CLICKS_SEQUENCES", kSuiteSequences);
  const char* keep = std::getenv("KOV_CLICKS_KEEP");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int played = 0, failed = 0;
  for (uint32_t seed = first;; ++seed) {
    if (seconds > 0 ? std::chrono::steady_clock::now() >= end : played >= count) break;
    const Sequence s = Generate(seed);
    const std::string report = PlayOnce(s);
    ++played;
    if (report.empty()) continue;
    ++failed;
    ADD_FAILURE() << report;
    if (keep && *keep) {
      std::filesystem::create_directories(keep);
      WriteWholeFile(std::filesystem::path(keep) / ("seed-" + std::to_string(seed) + ".txt"), report);
    }
  }
  WriteOutputLine(std::to_string(played) + " sequences from seed " + std::to_string(first) + ", " +
                  std::to_string(failed) + " differed");
  RecordProperty("sequences", played);
}

TEST_F(Clicks, Fixtures) {
  const char* asked = std::getenv("KOV_CLICKS_PLAY");
  const std::filesystem::path where = asked && *asked ? asked : KOV_CLICKS_FIXTURES;
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(where)) {
    for (const auto& e : std::filesystem::directory_iterator(where))
      if (e.path().extension() == ".txt") files.push_back(e.path());
  } else {
    files.push_back(where);
  }
  std::sort(files.begin(), files.end());
  int played = 0;
  for (const std::filesystem::path& file : files) {
    std::string error;
    const std::optional<Sequence> s = FromText(ReadWholeFile(file), error);
    ASSERT_TRUE(s) << file.filename() << ": " << error;
    const std::string report = PlayOnce(*s);
    EXPECT_EQ(report, "") << file.filename();
    ++played;
  }
  EXPECT_GT(played, 0);
}

}  // namespace
