/*
 * Tests the object-stream helpers: length-prefixed strings, fixed-capacity short buffers, and the
 * setting records read and written against byte fixtures. It also checks the fixed sizes of
 * records that have no read or write code, and the rules of the shared script line list. Written
 * runs a writer on a fresh stream and returns its bytes. Same compares two records by the bytes
 * they write.
 */
#include "objects/common/records.h"

#include <gtest/gtest.h>

#include "objects/common/objstream.h"
#include "objects/common/scriptlines.h"
#include "support/fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

template <class Write>
Bytes Written(Write write) {
  ScreenStream s("test");
  write(s);
  return s.Data();
}

// 255 characters, the longest string WriteObjString accepts. The loop stops at 64 repeats (256
// characters) and the cut drops one, so the last character is '\xE9' minus nothing, i.e. the text
// ends in "Abc".
const std::string kLong = [] {
  std::string s;
  while (s.size() < 255) s += "Abc\xE9";
  return s.substr(0, 255);
}();

// Every flag is on and every text filled, so the full fixture covers each field of the record.
ButtonRec FullButton() {
  ButtonRec r;
  r.Variable = "BP_MARCHE";
  r.ActionOn = true;
  r.Action = "Flip/Flop";
  r.ToggleButton = true;
  r.ConditionOn = true;
  r.Condition = "NIVEAU > 3";
  r.KeyOn = true;
  r.Key = "F5";
  r.DisplayOn = true;
  r.Screen = "Reglages";
  r.Bitmap = "Marche";
  r.Layout = "Left";
  r.Caption = "D\xE9marrer";
  return r;
}

TrendRec FullTrend() {
  TrendRec r;
  r.ShowGrid = true;
  r.Spare = 0x5A;
  r.TimeOutOn = true;
  r.TimeVariable = "HEURE";
  r.ValueOutOn = true;
  r.ValueVariable = "VALEUR";
  r.SampleOn = true;
  r.SampleVariable = "ECHANT";
  r.Period = "500";
  // Empty pen names between filled ones, and colours including 0 and -1, check that each slot is
  // written in place.
  r.Pens = {"T1", "T2", "", "P4", "", "", "", "P8"};
  r.PenColors = {0xFF, 0xFF00, 0xFF0000, 0, 0x808080, 0x123456, -1, 7};
  r.HighOn = true;
  r.HighVariable = "HAUT";
  r.LowVariable = "BAS";
  r.ReportForm = "RAPPORT";
  r.ReportControl = "CADRE1";
  return r;
}

bool Same(const ButtonRec& a, const ButtonRec& b) {
  return Written([&](ScreenStream& s) { WriteButtonRec(s, a); }) ==
         Written([&](ScreenStream& s) { WriteButtonRec(s, b); });
}
bool Same(const TrendRec& a, const TrendRec& b) {
  return Written([&](ScreenStream& s) { WriteTrendRec(s, a); }) ==
         Written([&](ScreenStream& s) { WriteTrendRec(s, b); });
}

TEST(StreamStrings, WrittenAndReadAsTheFixtures) {
  const struct {
    const char* file;
    std::string text;
  } cases[] = {{"string_empty.bin", ""}, {"string_255.bin", kLong}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes expected = Fixture(c.file);
    EXPECT_EQ(Written([&](ScreenStream& s) { WriteObjString(s, c.text); }), expected);
    ScreenStream in("in", expected);
    // Starting from "old" shows the read replaces the previous content, so the empty fixture
    // yields "".
    std::string read = "old";
    ReadObjString(in, read);
    EXPECT_EQ(read, c.text);
    EXPECT_EQ(in.Remaining(), 0);
  }
  ScreenStream out("out");
  // One character over 255 must throw rather than write a truncated length.
  EXPECT_THROW(WriteObjString(out, kLong + "x"), ScreenFileError);
}

// A short buffer is written at its full capacity of 6 whatever the text length. On reading, the
// first byte gives the length and the bytes past it are ignored. A length above the capacity, or a
// text longer than 6, throws.
TEST(StreamStrings, ShortBufferKeepsItsWholeCapacity) {
  const Bytes expected = Fixture("buffer6.bin");
  EXPECT_EQ(Written([](ScreenStream& s) { WriteShortBuffer(s, "Left", 6); }), expected);
  Bytes padded = expected;
  padded.back() = 'Z';  // padding is ignored
  ScreenStream in("in", padded);
  EXPECT_EQ(ReadShortBuffer(in, 6), "Left");
  EXPECT_EQ(in.Remaining(), 0);

  ScreenStream tooLong("long", Bytes{7, 'a', 'b', 'c', 'd', 'e', 'f', 'g'});
  EXPECT_THROW(ReadShortBuffer(tooLong, 6), ScreenFileError);
  ScreenStream out("out");
  EXPECT_THROW(WriteShortBuffer(out, "Bottom!", 6), ScreenFileError);
}

TEST(SettingRecords, WrittenAndReadAsTheFixtures) {
  EXPECT_EQ(Written([](ScreenStream& s) { WriteButtonRec(s, ButtonRec{}); }), Fixture("button_empty.bin"));
  EXPECT_EQ(Written([](ScreenStream& s) { WriteTrendRec(s, TrendRec{}); }), Fixture("trend_empty.bin"));
  EXPECT_EQ(Written([](ScreenStream& s) { WriteButtonRec(s, FullButton()); }), Fixture("button_full.bin"));
  EXPECT_EQ(Written([](ScreenStream& s) { WriteTrendRec(s, FullTrend()); }), Fixture("trend_full.bin"));
  const CaseRec c{"CONSIGNE", true, "MODE = 2"};
  const TrackRec t{"CONSIGNE", true, "MODE = 2"};
  EXPECT_EQ(Written([&](ScreenStream& s) { WriteCaseRec(s, c); }), Fixture("case_full.bin"));
  // A case record and a track record with the same fields write identical bytes.
  EXPECT_EQ(Written([&](ScreenStream& s) { WriteTrackRec(s, t); }), Fixture("case_full.bin"));

  ButtonRec button;
  ScreenStream b("b", Fixture("button_full.bin"));
  ReadButtonRec(b, button);
  EXPECT_TRUE(Same(button, FullButton()));
  TrendRec trend;
  ScreenStream tr("t", Fixture("trend_full.bin"));
  ReadTrendRec(tr, trend);
  EXPECT_TRUE(Same(trend, FullTrend()));
  TrackRec track;
  ScreenStream k("k", Fixture("case_full.bin"));
  ReadTrackRec(k, track);
  EXPECT_EQ(track.Variable, "CONSIGNE");
  EXPECT_TRUE(track.ConditionOn);
  EXPECT_EQ(track.Condition, "MODE = 2");
}

TEST(SettingRecords, AnyNonZeroFlagIsOnAndIsWrittenBackAsOne) {
  Bytes data = Fixture("case_full.bin");
  // The length byte at 0 and the eight letters at 1 to 8 put the flag at offset 9.
  data[9] = 0x7F;  // the flag after "CONSIGNE"
  CaseRec c;
  ScreenStream in("in", data);
  ReadCaseRec(in, c);
  EXPECT_TRUE(c.ConditionOn);
  EXPECT_EQ(Written([&](ScreenStream& s) { WriteCaseRec(s, c); }), Fixture("case_full.bin"));
}

// Cuts at 0 bytes, 5 bytes and one byte short all throw. Each leaves the record exactly as it was,
// so a caller never sees a half-read record.
TEST(SettingRecords, AShortStreamThrowsAndLeavesTheRecordAsItWas) {
  const Bytes full = Fixture("trend_full.bin");
  for (size_t cut : {size_t{0}, size_t{5}, full.size() - 1}) {
    SCOPED_TRACE(cut);
    TrendRec rec;
    rec.Period = "keep";
    ScreenStream in("short", Bytes(full.begin(), full.begin() + cut));
    EXPECT_THROW(ReadTrendRec(in, rec), ScreenFileError);
    EXPECT_EQ(rec.Period, "keep");
    EXPECT_FALSE(rec.ShowGrid);
  }
}

TEST(SettingRecords, RecordsWithoutCodeKeepTheirDeclaredWidths) {
  // These sizes must stay fixed for files that store the records raw. The exchange menu record's
  // last byte, at index 6143, starts at zero.
  static_assert(sizeof(LigneRec) == 4399 && sizeof(TexteRec) == 5422 && sizeof(EditRec) == 1800);
  static_assert(sizeof(ListRec) == 1542 && sizeof(BmpRec) == 5903 && sizeof(ValueRec) == 1283);
  static_assert(sizeof(DDERec) == 1538 && sizeof(MenuRec) == 6144 && sizeof(HistoRec) == 4647);
  static_assert(sizeof(FormuleRec) == 768);
  EXPECT_EQ(ExchangeMenuRec.Data[6143], 0);
}

// A selection line (Commut_Fig in any case) replaces the selection line directly before it. Any
// line in between keeps both, and the truncated "Commut_Fi" is not a selection line.
// AddScriptLineIf adds only when its condition is true.
TEST(ScriptLines, ASelectionLineReplacesOnlyTheSelectionLineBeforeIt) {
  const struct {
    std::vector<std::string> added;
    std::vector<std::string> kept;
  } cases[] = {
      {{"Commut_Fig('A');", "COMMUT_FIG('B');"}, {"COMMUT_FIG('B');"}},
      {{"commut_fig('A');", "Commut_Fig('B');"}, {"Commut_Fig('B');"}},
      {{"Commut_Fig('A');", "ShowControl;", "Commut_Fig('B');"},
       {"Commut_Fig('A');", "ShowControl;", "Commut_Fig('B');"}},
      {{"ShowControl;", "Commut_Fig('B');"}, {"ShowControl;", "Commut_Fig('B');"}},
      {{"Commut_Fig('A');", "If X Then ShowControl"}, {"Commut_Fig('A');", "If X Then ShowControl"}},
      {{"Commut_Fi", "Commut_Fi"}, {"Commut_Fi", "Commut_Fi"}},
  };
  for (const auto& c : cases) {
    ScriptLineList().clear();
    for (const std::string& line : c.added) AddScriptLine(line);
    EXPECT_EQ(ScriptLineList(), c.kept) << c.added.front();
  }
  ScriptLineList().clear();
  AddScriptLineIf(false, "Else HideControl;");
  AddScriptLineIf(true, "Else HideControl;");
  EXPECT_EQ(ScriptLineList(), std::vector<std::string>{"Else HideControl;"});
  // The list is shared, so it is left empty for the next test.
  ScriptLineList().clear();
}

}  // namespace
