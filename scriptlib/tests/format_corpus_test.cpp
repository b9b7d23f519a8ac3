// FORMATDATETIME and FORMATFLOAT against a corpus of formats and values
// whose expected texts Free Pascal wrote once (data/format_corpus.pas
// generated data/format_corpus.tsv under the same settings).
//
// Where our format language and Free Pascal's differ, ours holds; the rows
// are listed in kOurs with our text. The dates agree throughout; numbers
// differ in three ways:
//  - a negative value that rounds to zero shows no sign ("0", not "-0");
//  - "#" places after the point stay empty when their digits are zeros
//    (Free Pascal writes ".00" for 0.00012 under "#.##");
//  - an empty negative section means the positive one with a minus (Free
//    Pascal writes the value in its general format).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/formatsettings.h"
#include "scriptlib/builtins/basic/dates.h"

namespace {

struct Difference {
  const char* kind;
  const char* format;
  const char* value;
  const char* ours;
};

const Difference kOurs[] = {
    {"F", "0", "-0.004", "0"},
    {"F", "0.00", "-0.004", "0.00"},
    {"F", "#,##0.00", "-0.004", "0.00"},
    {"F", "#,##0", "-0.004", "0"},
    {"F", "#", "-0.004", ""},
    {"F", "#,#", "-0.004", ""},
    {"F", "\"$\"#,##0.00", "-0.004", "$0.00"},
    {"F", "0 \"units\"", "-0.004", "0 units"},
    {"F", "00-00", "-0.004", "00-00"},
    {"F", "0%", "-0.004", "0%"},
    {"F", "0,000", "-0.004", "0,000"},
    {"F", "'x'0.0", "-0.004", "x0.0"},
    {"F", "#.##", "0.00012", ""},
    {"F", "#.##", "-0.004", ""},
    {"F", "0.0#", "0.00012", "0.0"},
    {"F", "0.0#", "-0.004", "0.0"},
    {"F", "##0.0##", "0.00012", "0.0"},
    {"F", "0.###", "0.00012", "0"},
    {"F", "0.0;;\"z\"", "-3", "-3.0"},
    {"F", "0.0;;\"z\"", "-1234.567", "-1234.6"},
    {"F", "0.0;;\"z\"", "-0.004", "0.0"},
};

TEST(FormatCorpus, AgreesWithFreePascalWhereTheFormatLanguagesAgree) {
  const FormatSettings saved = CurrentFormatSettings();
  SetFormatSettings(ClassicFormatSettings());
  std::ifstream in(std::string(KOV_TEST_DATA) + "/format_corpus.tsv");
  ASSERT_TRUE(in);
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
    if (f.size() == 3) f.push_back("");
    ASSERT_EQ(f.size(), 4u) << line;
    const long double value = std::strtold(f[2].c_str(), nullptr);
    std::string expected = f[3];
    for (const Difference& d : kOurs)
      if (f[0] == d.kind && f[1] == d.format && f[2] == d.value) expected = d.ours;
    const std::string ours = f[0] == "D" ? ScriptFormatDateTime(f[1], value) : ScriptFormatFloat(f[1], value);
    EXPECT_EQ(ours, expected) << f[0] << " '" << f[1] << "' " << f[2];
    ++rows;
  }
  EXPECT_GT(rows, 700);
  SetFormatSettings(saved);
}

}  // namespace
