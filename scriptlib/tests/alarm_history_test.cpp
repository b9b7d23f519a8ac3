// The alarm history's built-ins and its file at the program's end.
#include "scriptlib/builtins/program/alarm_history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/tests/support/temp_dir.h"
#include "runtime/stores/dictionary.h"
#include "runtime/stores/globalvars.h"
#include "scriptlib/tests/support/case_table.h"

namespace {

// Points the project folder at a fresh temporary directory and empties the shared alarm history
// and folder before and after each test, so no test sees another's lines or files.
class AlarmHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // StoreProjectFolder returns shared storage, so the real value is kept here and written back
    // in TearDown.
    savedProject_ = StoreProjectFolder();
    StoreProjectFolder() = dir_.path();
    AlarmHistory().clear();
    AlarmFolder().clear();
  }
  void TearDown() override {
    AlarmHistory().clear();
    AlarmFolder().clear();
    StoreProjectFolder() = savedProject_;
  }
  void Fill(int lines) {
    // Appends "alarm 0", "alarm 1" and so on; the digit is a single character, so only counts up
    // to 10 give distinct digits.
    for (int i = 0; i < lines; ++i) AlarmHistory().push_back(u"alarm " + std::u16string(1, u'0' + i));
  }
  TempDir dir_;
  std::string savedProject_;
};

TEST_F(AlarmHistoryTest, CountReadAndTrim) {
  ExpectCaseTable(
      {
          {"", "TASK_NB_HISTOALARMS", "0"},
          {"", "TASK_KEEPHISTOALA(5)", "0"},
      },
      true, "");
  Fill(10);
  // Keeping more lines than exist changes nothing; keeping 3 of 10 trims the history and returns
  // the count left, which the next row reads back.
  ExpectCaseTable(
      {
          {"", "TASK_NB_HISTOALARMS", "10"},
          {"", "TASK_KEEPHISTOALA(20)", "10"},
          {"", "TASK_KEEPHISTOALA(10)", "10"},
          {"", "TASK_KEEPHISTOALA(3)", "3"},
          {"", "TASK_NB_HISTOALARMS", "3"},
      },
      true, "");
  // The trim kept the first three lines, so index 2 is "alarm 2"; an index past the end or below
  // zero reads as an empty string.
  ExpectCaseTable(
      {
          {"", "TASK_GETHISTOALA(0) + '/' + TASK_GETHISTOALA(2)", "alarm 0/alarm 2"},
          {"", "TASK_GETHISTOALA(3)", ""},
          {"", "TASK_GETHISTOALA(-1)", ""},
      },
      false, "");
  // A keep count of zero or below empties the history and returns 0.
  for (int keep : {0, -4}) {
    Fill(2);
    ExpectCaseTable({{"", "TASK_KEEPHISTOALA(" + std::to_string(keep) + ")", "0"}}, true, "");
    EXPECT_TRUE(AlarmHistory().empty());
  }
}

TEST_F(AlarmHistoryTest, LinesAreReadAsWindows1252AndCutTo255) {
  AlarmHistory().push_back(u"D\u00e9faut \u20ac " + std::u16string(300, u'x'));
  // The expected bytes are Windows-1252 (é is 0xE9, € is 0x80), and the 309-character text is cut
  // to its first 255; the literal is split so "f" is not read as part of the \xE9 escape.
  ExpectCaseTable({{"", "TASK_GETHISTOALA(0)", ("D\xE9" "faut \x80 " + std::string(300, 'x')).substr(0, 255)}}, false,
                  "");
}

// TASK_DB_ALARM stores the opposite of its argument: TRUE gives StoreAlarmsInDb 0 and FALSE gives
// 1.
TEST_F(AlarmHistoryTest, StoreInDbKeepsTheOpposite) {
  ExpectCaseTable({{"TASK_DB_ALARM(TRUE)", "0", "0"}}, true, "");
  EXPECT_EQ(StoreAlarmsInDb, 0);
  ExpectCaseTable({{"TASK_DB_ALARM(FALSE)", "0", "0"}}, true, "");
  EXPECT_EQ(StoreAlarmsInDb, 1);
}

TEST_F(AlarmHistoryTest, TheFileAtTheEnd) {
  // Nothing to save: no file.
  EXPECT_TRUE(EndAlarmHistory());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "HistAl"));

  // Without a folder of its own the file goes to the project folder, whole,
  // replacing an old one.
  WriteWholeFile(dir_ / "HistAl", "old contents that are longer\r\n");
  AlarmHistory() = {u"12:00 D\u00e9faut pompe \u20ac", u"", u"end"};
  EXPECT_TRUE(EndAlarmHistory());
  // Each line is written in Windows-1252 followed by CR LF, the empty line as a bare CR LF, and
  // the longer old contents leave nothing behind.
  EXPECT_EQ(ReadWholeFile(dir_ / "HistAl"), "12:00 D\xE9" "faut pompe \x80\r\n\r\nend\r\n");
  EXPECT_TRUE(AlarmHistory().empty());

  std::filesystem::create_directories(dir_ / "alarms");
  AlarmFolder() = dir_ / "alarms";
  AlarmHistory() = {u"a"};
  EXPECT_TRUE(EndAlarmHistory());
  EXPECT_EQ(ReadWholeFile(dir_ / "alarms/HistAl"), "a\r\n");

  // A folder that does not exist: reported, the end goes on.
  AlarmFolder() = dir_ / "missing";
  AlarmHistory() = {u"b"};
  // A missing folder makes EndAlarmHistory return false, yet the history is still emptied.
  EXPECT_FALSE(EndAlarmHistory());
  EXPECT_TRUE(AlarmHistory().empty());
}

TEST_F(AlarmHistoryTest, ALanguageChangeTranslatesTheControlsTexts) {
  RefreshAlarmTexts();  // no list: nothing happens
  AlarmControls() = std::make_unique<std::vector<TAlarmControl>>(1, TAlarmControl{u"Pompe", u"stale"});
  const int32_t lang = LanguageNumber();
  ExpectCaseTable({{"SETLANGUAGE(" + std::to_string(lang) + ")", "0", "0"}}, true, "");
  // Setting the language already in use leaves the stale text alone.
  EXPECT_EQ((*AlarmControls())[0].Text, u"stale");
  ExpectCaseTable({{"SETLANGUAGE(" + std::to_string(lang + 1) + ")", "0", "0"}}, true, "");
  // Put the language number back so later tests start from the one this test found.
  SetLanguageNumber(lang);
  // After the change Text is rebuilt from the control's first field.
  EXPECT_EQ((*AlarmControls())[0].Text, u"Pompe");
  EndAlarmHistory();
  // EndAlarmHistory also releases the controls list.
  EXPECT_FALSE(AlarmControls());
}

}  // namespace
