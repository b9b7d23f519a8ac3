#include "runtime/stores/numconv.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Case {
  const char* text;
  int64_t expected;  // compared as the 32 bits the conversion returns
};

TEST(TolerantStrToInt, ReadsWhatTheScreensAndFilesHold) {
  const Case cases[] = {
      {"", 0},
      {"   ", 0},
      {"42", 42},
      {"  42", 42},
      {"+7", 7},
      {"-5", -5},
      {"$10", 16},
      {"$ff", 255},
      {"0x1F", 31},
      {"0X1f", 31},
      {"x1F", 31},  // the GSD files' bare prefix
      {"X10", 16},
      {"-$10", -16},
      {"+0x10", 16},
      // Reading stops at the first unfit character; what was read counts,
      // without its sign.
      {" 12abc", 12},
      {"-5.5", 5},
      {"-12 ", 12},
      {"1F", 1},
      {"12,13", 12},
      {"$1G", 1},
      // No digits at all.
      {"-", 0},
      {"$", 0},
      {"0x", 0},
      {"abc", 0},
      {"\t5", 0},  // only spaces are leading blanks
      {"0", 0},
      {"007", 7},
      // Unsigned 32-bit values keep their bits.
      {"2147483648", INT32_MIN},
      {"4294967295", -1},
      {"$FFFFFFFF", -1},
      {"-2147483648", INT32_MIN},
      // A digit past 32 bits ends the reading.
      {"4294967296", 429496729},
      {"$123456789", 0x12345678},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kov::TolerantStrToInt(c.text), static_cast<int32_t>(c.expected)) << '"' << c.text << '"';
}

TEST(TolerantStrToInt, TopBitAddressRoundTripsAsTenDigits) {
  for (uint32_t address : {0x80000000u, 0x80001234u, 0xFEDC0000u, 0xFFFFFFFFu}) {
    const std::string text = std::to_string(address);
    EXPECT_EQ(text.size(), 10u);
    EXPECT_EQ(static_cast<uint32_t>(kov::TolerantStrToInt(text)), address) << text;
  }
}

TEST(WholeStrToInt, TakesOnlyAWholeNumberAndKeepsItsSign) {
  const Case whole[] = {{"42", 42},  {"  -5", -5},           {"$FF", 255},         {"0x10", 16},
                        {"+7", 7},   {"4294967295", 4294967295}, {"-4294967295", -4294967295}};
  for (const Case& c : whole) EXPECT_EQ(kov::WholeStrToInt(c.text), c.expected) << '"' << c.text << '"';
  for (const char* text : {"", " ", "-", "$", "12abc", "1.5", "12 ", "4294967296", "abc"})
    EXPECT_EQ(kov::WholeStrToInt(text), std::nullopt) << '"' << text << '"';
}

// The card address of the exchange library and the global variables set
// from text take whole 64-bit numbers and keep the low bits they have room for.
TEST(WholeStrToInt64, TakesAWholeNumberOfSixtyFourBitsAndKeepsItsBits) {
  const Case whole[] = {
      {"0", 0},
      {"-123", -123},
      {"  7", 7},
      {"$1F", 31},
      {"$ff", 255},
      {"0x10", 16},
      {"x10", 16},
      {"-$10", -16},
      {"+0X7fffffff", INT32_MAX},
      {"4294967296", 4294967296},
      {"$123456789", 0x123456789},
      {"9223372036854775807", INT64_MAX},
      {"18446744073709551615", -1},  // the bits of 2^64 - 1
      {"$FFFFFFFFFFFFFFFF", -1},
      {"-18446744073709551615", 1},
  };
  for (const Case& c : whole) EXPECT_EQ(kov::WholeStrToInt64(c.text), c.expected) << '"' << c.text << '"';
  for (const char* text : {"", " ", "+", "-", "$", "0x", "12abc", "1.5", "7 ", "- 5", "$ 5", "\t5", "1e3",
                           "18446744073709551616", "$10000000000000000"})
    EXPECT_EQ(kov::WholeStrToInt64(text), std::nullopt) << '"' << text << '"';
}

}  // namespace
