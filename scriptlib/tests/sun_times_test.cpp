// Sunrise and sunset against a table from an independent producer
// (tests/data/sun_times.py), on the fake clock and a chosen time zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/system/clock.h"
#include "platform/system/suntime.h"
#include "scriptlib/tests/support/builtin_body_call.h"
#include "scriptlib/tests/support/compiled_script.h"

namespace {

// Tests the sunrise and sunset built-ins, called directly through their bodies or from a compiled
// script. SetUp notes whether TZ was set so TearDown can restore or unset it, which keeps a test's
// zone from reaching later tests in the process. At sets the zone, then puts the fixture's clock
// within the chosen day. Event passes latitude in slot 0 and longitude in slot 1 and returns the
// long double result. Times are day counts, so one minute is 1/1440.
class SunTimes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) savedTz_ = tz, hadTz_ = true;
  }
  void TearDown() override {
    if (hadTz_) setenv("TZ", savedTz_.c_str(), 1);
    else unsetenv("TZ");
    // tzset makes the C library reread TZ; without it the earlier zone would stay in force.
    tzset();
  }
  void At(const std::string& zone, int y, int m, int d) {
    setenv("TZ", zone.c_str(), 1);
    tzset();
    clock_.SetWallOrigin(EncodeDateTime(y, m, d, 15, 30, 0, 0));
  }
  long double Event(const char* name, double latitude, double longitude) {
    // Both arguments travel as long doubles in the real part of their slots.
    return BuiltinBodyCall(name).Real(0, latitude).Real(1, longitude).Run().call.real;
  }

  FakeClock clock_;
  // Declared after clock_, so it is built after the clock and destroyed before it.
  ScopedClock scoped_{clock_};
  std::string savedTz_;
  bool hadTz_ = false;
};

TEST_F(SunTimes, AgreeWithTheReferenceTableWithinTwoMinutes) {
  std::ifstream in(std::string(KOV_TEST_DATA) + "/sun_times.csv");
  ASSERT_TRUE(in.good());
  std::string line;
  std::getline(in, line);  // header
  int rows = 0, none = 0;
  while (std::getline(in, line)) {
    std::stringstream s(line);
    std::string zone, date, lat, lon, event, value;
    std::getline(s, zone, ',');
    std::getline(s, date, ',');
    std::getline(s, lat, ',');
    std::getline(s, lon, ',');
    std::getline(s, event, ',');
    std::getline(s, value, ',');
    // The date column is read by position: characters 0–3 are the year, 5–6 the month and 8–9 the
    // day.
    At(zone, std::stoi(date.substr(0, 4)), std::stoi(date.substr(5, 2)), std::stoi(date.substr(8, 2)));
    const double expected = std::stod(value);
    // Any event other than "rise" is treated as a sunset.
    const long double got = Event(event == "rise" ? "GetSunrise" : "GetSunSet", std::stod(lat), std::stod(lon));
    // A 0 in the table marks a day without that event, and the built-in must then return exactly
    // 0.
    if (expected == 0) {
      EXPECT_EQ(got, 0) << line;
      ++none;
    } else {
      // 2.0 / 1440 of a day is two minutes.
      EXPECT_NEAR(static_cast<double>(got), expected, 2.0 / 1440) << line;
    }
    ++rows;
  }
  // These floors make an empty or truncated table fail.
  EXPECT_GT(rows, 50);
  EXPECT_GT(none, 4);
}

TEST_F(SunTimes, TheOffsetIsTodaysAtMidnight) {
  // The night the clocks go forward: midnight is still winter time.
  setenv("TZ", "Europe/Paris", 1);
  tzset();
  // The result is in hours and may be fractional, as the 5.5 below shows.
  EXPECT_EQ(LocalOffsetHoursAtMidnight(2026, 3, 29), 1);
  EXPECT_EQ(LocalOffsetHoursAtMidnight(2026, 3, 30), 2);
  setenv("TZ", "Asia/Kolkata", 1);
  tzset();
  EXPECT_EQ(LocalOffsetHoursAtMidnight(2026, 6, 1), 5.5);
}

TEST_F(SunTimes, PlacesKeepWholeArcSeconds) {
  At("UTC", 2026, 5, 10);
  // 1/7200 of a degree is half an arc-second: lost.
  EXPECT_EQ(Event("GetSunrise", 45.5, 7.25), Event("GetSunrise", 45.5 + 1.0 / 7200, 7.25 + 1.0 / 7200));
  EXPECT_NE(Event("GetSunrise", 45.5, 7.25), Event("GetSunrise", 45.5, 7.25 + 2.0 / 3600));
}

TEST_F(SunTimes, FromACompiledScript) {
  At("Europe/Paris", 2026, 4, 15);
  CompiledScript script;
  ScriptLoader loader;
  std::string error;
  ASSERT_TRUE(script.Compile("VAR EAST, WEST, SETS, POLAR : REAL; BEGIN EAST := GetSunrise(48.85, -2.35);"
                             " WEST := GetSunrise(48.85, 2.35); SETS := GetSunSet(48.85, -2.35);"
                             " POLAR := GetSunrise(89, 0); END.",
                             error))
      << error;
  ASSERT_TRUE(script.Run(loader, error)) << error;
  auto real = [&](const char* name) {
    long double v = 0;
    // A REAL takes 10 bytes; they are copied into a long double that starts at 0.
    std::memcpy(&v, script.Address(name), 10);
    return static_cast<double>(v);
  };
  const double today = EncodeDateTime(2026, 4, 15, 0, 0, 0, 0);
  EXPECT_GT(real("EAST"), today + 5.0 / 24);
  EXPECT_LT(real("EAST"), today + 9.0 / 24);
  // The places are 4.7 degrees apart and the sun takes 4 minutes per degree, so 4.7 × 4 = 18.8
  // minutes. WEST, at +2.35, rises later, so positive longitudes lie west.
  EXPECT_NEAR((real("WEST") - real("EAST")) * 1440, 18.8, 0.1);
  EXPECT_GT(real("SETS"), today + 18.0 / 24);
  EXPECT_LT(real("SETS"), today + 23.0 / 24);
  // Polar day at 89 degrees north in April.
  EXPECT_EQ(real("POLAR"), 0);
}

}  // namespace
