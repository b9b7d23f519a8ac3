#include "runtime/stores/qpuformat.h"
#include "platform/tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<uint8_t> Hex(const char* text) {
  std::vector<uint8_t> out;
  std::string digits;
  for (const char* p = text; *p; ++p)
    if (*p != ' ') digits.push_back(*p);
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// A unit holding every table, assembled field by field (offset, meaning).
const char* const kFixtureHex =
    "5150553032"  // 0 magic "QPU02"
    "0000000010f9e540"  // 5 stamp 45000.5
    "00 00"  // 13 debug flag, embedded-files flag
    "20010000"  // 15 data size 288 = 280 variable bytes + 2 slots
    "27000000"  // 19 code size 39
    "02000000"  // 23 type table: 2
    "03 524543 06000000 02000000"  // 27 REC, size 6, 2 fields
    "01 41 04 00 04000000 12 00000000 00000000"  // 39   A: Integer
    "01 42 14 00 02000000 12 00000000 00000000"  // 56   B: Word
    "03 564543 08000000 01000000"  // 73 VEC, size 8, 1 field
    "03 564543 0a 00 02000000 14 00000000 03000000"  // 85   VEC: array[0..3] of Word
    "05000000"  // 104 variable table: 5
    "05 434f554e54 00000000 04000000 04 00 00000000 00000000"  // 108 COUNT: Integer = 7, exported
    "00000000 01 00 01 37 00"
    "04 4d41584e 04000000 04000000 01 00 00000000 00000000 00000000"  // 141 MAXN: integer constant 100
    "00 00 03 313030 00"
    "04 27486927 04000000 00010000 02 00 00000000 00000000 00000000"  // 175 'Hi': string literal
    "00 00 02 4869 00"
    "03 544142 04010000 0c000000 0a 16 06000000 01000000 02000000"  // 208 TAB: array[1..2] of REC, exported
    "01 00 00 03 524543"
    "03 4f424a 10010000 04000000 10 00 00000000 00000000 00000000"  // 241 OBJ: instance of TIMER
    "00 05 54494d4552 00 00"
    "02000000"  // 276 routine table: 2
    "05 54494d4552 00000000 01 08000000 0c 12 00 00 00 00"  // 280 TIMER: SOBJECT procedure, data block 8
    "05 54696d6572 00000000"
    "09 53454e4456414c5545 00000000 00 00000000 0b 03 01 01 01"  // 311 SENDVALUE: exported, stdcall, external Boolean function
    "0b 4b6f76647031302e646c6c 09 53656e6456616c7565 02000000"
    "01 04 07 53746174696f6e"  // 361   Station: Integer by value
    "00 13 03 427566"  // 371   VAR Buf, untyped
    "01000000"  // 377 equivalence table: 1
    "05 5350454544 08 4745545350454544 00 01"  // 381 SPEED, read GETSPEED
    "00 0a000000 00"  // 398 task block: reserved, period 10, program
    "02000000 08 4d564152474c4f42 05 546f6f6c73"  // 404 used units
    "00000000 01000000 26000000"  // 423 entries: init 0, main 1, exit 38
    "c3 a1 00000000 a3 00000000 b8 00000000"  // 435 code 0..15
    "a1 00000000 a1 00000000 ff15 00000000 ff15 00000000 c3"  // 451 code 16..38
    "05 434f554e54 02000000 00000000"  // 474 variable fix-ups: COUNT at 2
    "00 07000000 00000000"  // 488   the same name at 7
    "04 27486927 0c000000 00000000"  // 497   'Hi' at 12
    "03 544142 11000000 06000000"  // 510   TAB + 6 at 17
    "0c 56414c45555220544f4f4c53 16000000 00000000"  // 522   VALEUR of unit TOOLS at 22
    "ff"  // 543   end
    "09 53454e4456414c5545 1c000000"  // 544 routine fix-ups: SENDVALUE at 28
    "00 22000000"  // 558   the same name at 34
    "ff"  // 563   end
    ;

// Offsets in the fixture.
constexpr size_t kDataSizeAt = 15;
constexpr size_t kCodeSizeAt = 19;
constexpr size_t kTypeCountAt = 23;
constexpr size_t kRecFieldCountAt = 35;
constexpr size_t kVariableCountAt = 104;
constexpr size_t kCountNameLengthAt = 108;
constexpr size_t kTabHighBoundAt = 230;
constexpr size_t kRoutineCountAt = 276;
constexpr size_t kSendValueParamCountAt = 357;
constexpr size_t kTaskBlockAt = 398;
constexpr size_t kUsedUnitCountAt = 404;
constexpr size_t kMainEntryAt = 427;
constexpr size_t kFirstVarFixupAt = 474;

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> n;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) n.push_back(e.path().filename().string());
  return n;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& b) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> b;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return b;
  int c;
  while ((c = std::fgetc(f)) != EOF) b.push_back(uint8_t(c));
  std::fclose(f);
  return b;
}

TEST(QpuFormat, FixtureReadsIntoTheModelAndWritesBackByteForByte) {
  const std::vector<uint8_t> bytes = Hex(kFixtureHex);
  ASSERT_EQ(bytes.size(), 564u);
  QpuUnit u;
  QpuReadResult r = ReadQpuUnit(bytes, u);
  ASSERT_TRUE(r.ok()) << r.error;

  EXPECT_EQ(u.stamp, 45000.5);
  EXPECT_EQ(u.dataSize, 288u);
  EXPECT_EQ(QpuDataSize(u), 288u);
  EXPECT_EQ(QpuLayoutSize(u), 284u);  // the integer constant takes no room
  ASSERT_EQ(u.types.size(), 2u);
  EXPECT_EQ(u.types[0].fields[1].name, "B");
  EXPECT_EQ(u.types[0].fields[1].typeCode, 20);
  EXPECT_EQ(u.types[1].fields[0].highBound, 3);
  ASSERT_EQ(u.variables.size(), 5u);
  EXPECT_EQ(u.variables[1].typeCode, 1);
  EXPECT_EQ(u.variables[1].value, "100");
  EXPECT_EQ(u.variables[2].name, "'Hi'");
  EXPECT_EQ(u.variables[3].elementType, 22);
  EXPECT_EQ(u.variables[3].lowBound, 1);
  EXPECT_EQ(u.variables[3].typeName, "REC");
  EXPECT_EQ(u.variables[4].objectType, "TIMER");
  ASSERT_EQ(u.routines.size(), 2u);
  EXPECT_EQ(u.routines[0].objectDataSize, 8u);
  const QpuRoutine& send = u.routines[1];
  EXPECT_EQ(send.kind, 11);
  EXPECT_EQ(send.resultType, 3);
  EXPECT_TRUE(send.exported && send.stdcallFlag && send.IsExternal());
  EXPECT_EQ(send.libraryName, "Kovdp10.dll");
  EXPECT_EQ(send.entryName, "SendValue");
  ASSERT_EQ(send.params.size(), 2u);
  EXPECT_EQ(send.params[1].byValue, 0);
  EXPECT_EQ(send.params[1].typeCode, 19);
  EXPECT_EQ(send.params[1].name, "Buf");
  ASSERT_EQ(u.equivalences.size(), 1u);
  EXPECT_EQ(u.equivalences[0].readRoutine, "GETSPEED");
  EXPECT_EQ(u.period, 10);
  EXPECT_EQ(u.unitFlag, 0);
  EXPECT_EQ(r.taskBlockOffset, kTaskBlockAt);
  EXPECT_EQ(u.usedUnits, (std::vector<std::string>{"MVARGLOB", "Tools"}));
  EXPECT_EQ(u.initEntry, 0);
  EXPECT_EQ(u.mainEntry, 1);
  EXPECT_EQ(u.exitEntry, 38);
  EXPECT_EQ(u.code.size(), 39u);
  // Repeated fix-up names come back whole.
  ASSERT_EQ(u.varFixups.size(), 5u);
  EXPECT_EQ(u.varFixups[1].name, "COUNT");
  EXPECT_EQ(u.varFixups[1].codeOffset, 7u);
  EXPECT_EQ(u.varFixups[3].addend, 6u);
  EXPECT_EQ(u.varFixups[4].name, "VALEUR TOOLS");
  ASSERT_EQ(u.routineFixups.size(), 2u);
  EXPECT_EQ(u.routineFixups[1].name, "SENDVALUE");
  EXPECT_EQ(u.routineFixups[1].codeOffset, 34u);

  std::vector<uint8_t> again;
  std::string error;
  ASSERT_TRUE(EncodeQpuUnit(u, again, error)) << error;
  EXPECT_EQ(again, bytes);
}

TEST(QpuFormat, PartialReadsStopAtTheirTable) {
  // A file cut right after the task block still gives its variables and period.
  std::vector<uint8_t> bytes = Hex(kFixtureHex);
  bytes.resize(kTaskBlockAt + 6);
  QpuUnit u;
  EXPECT_TRUE(ReadQpuUnit(bytes, u, QpuReadStage::Variables).ok());
  EXPECT_EQ(u.variables.size(), 5u);
  EXPECT_TRUE(u.routines.empty());
  QpuReadResult r = ReadQpuUnit(bytes, u, QpuReadStage::TaskBlock);
  EXPECT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(u.period, 10);
  EXPECT_EQ(ReadQpuUnit(bytes, u, QpuReadStage::UsedUnits).status, QpuReadStatus::Corrupt);
}

TEST(QpuFormat, EveryTruncationIsRefusedWithAText) {
  const std::vector<uint8_t> bytes = Hex(kFixtureHex);
  for (size_t n = 0; n < bytes.size(); ++n) {
    // An exact-size copy, so a read past the end is caught by the sanitizer.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
    QpuUnit u;
    QpuReadResult r = ReadQpuUnit(cut.data(), cut.size(), u);
    EXPECT_FALSE(r.ok()) << "length " << n;
    EXPECT_EQ(r.status, n < 5 ? QpuReadStatus::BadMagic : QpuReadStatus::Corrupt) << n;
    EXPECT_FALSE(r.error.empty()) << n;
  }
}

TEST(QpuFormat, LyingCountsAndOffsetsAreRefused) {
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    bool oneByte;
  };
  const Case cases[] = {
      {"type count", kTypeCountAt, 0x40000000, false},
      {"field count over 100", kRecFieldCountAt, 101, false},
      {"field count past the end", kRecFieldCountAt, 0x00FFFFFF, false},
      {"variable count", kVariableCountAt, 0xFFFFFFFF, false},
      {"name runs past the end", kCountNameLengthAt, 0xFF, true},
      {"array bounds beyond its size", kTabHighBoundAt, 3, false},
      {"routine count", kRoutineCountAt, 1000, false},
      {"parameter count over 100", kSendValueParamCountAt, 101, false},
      {"used-unit count", kUsedUnitCountAt, 500, false},
      {"code size past the end", kCodeSizeAt, 0x7FFFFFFF, false},
      {"data size below the layout", kDataSizeAt, 283, false},
      {"main entry outside the code", kMainEntryAt, 39, false},
      {"fix-up outside the code", kFirstVarFixupAt + 6, 36, false},
      {"first fix-up without a name", kFirstVarFixupAt, 0, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Hex(kFixtureHex);
    if (c.oneByte)
      bytes[c.at] = uint8_t(c.value);
    else
      PutU32(bytes, c.at, c.value);
    QpuUnit u;
    QpuReadResult r = ReadQpuUnit(bytes, u);
    EXPECT_EQ(r.status, QpuReadStatus::Corrupt) << c.what;
    EXPECT_FALSE(r.error.empty()) << c.what;
  }
  // The entries before a corrupt one stay usable (a layout stops there).
  std::vector<uint8_t> bytes = Hex(kFixtureHex);
  PutU32(bytes, kTabHighBoundAt, 3);
  QpuUnit partial;
  EXPECT_FALSE(ReadQpuUnit(bytes, partial, QpuReadStage::Variables).ok());
  ASSERT_EQ(partial.variables.size(), 3u);
  EXPECT_EQ(partial.variables[2].name, "'Hi'");

  bytes = Hex(kFixtureHex);
  bytes[2] = 'X';
  QpuUnit u;
  EXPECT_EQ(ReadQpuUnit(bytes, u).status, QpuReadStatus::BadMagic);
}

TEST(QpuFormat, AbsentEntriesAreMinusOneAndAnyNegativeReadsAbsent) {
  std::vector<uint8_t> bytes = Hex(kFixtureHex);
  PutU32(bytes, kMainEntryAt, uint32_t(-137748464));  // what "0 minus the buffer" might give
  QpuUnit u;
  ASSERT_TRUE(ReadQpuUnit(bytes, u).ok());
  EXPECT_EQ(u.mainEntry, kQpuAbsentEntry);
  EXPECT_FALSE(QpuHasEntry(u.mainEntry));

  u.initEntry = -7;
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(EncodeQpuUnit(u, out, error)) << error;
  for (size_t i = kMainEntryAt - 4; i < kMainEntryAt + 4; ++i) EXPECT_EQ(out[i], 0xFF) << i;
}

TEST(QpuFormat, LongLiteralNamesGetUniqueShortNames) {
  QpuUnit u;
  const std::string a = "'" + std::string(300, 'a') + "'";
  const std::string b = "'" + std::string(300, 'a') + "b'";  // same long prefix
  for (const std::string& name : {a, b}) {
    QpuVariable v;
    v.name = name;
    v.size = 256;
    v.typeCode = 2;
    v.value = name.substr(1, 255);
    u.variables.push_back(v);
  }
  u.dataSize = QpuDataSize(u);
  u.code.assign(16, 0x90);
  u.varFixups = {{a, 0, 0}, {b, 4, 0}, {a, 8, 0}};
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(EncodeQpuUnit(u, out, error)) << error;

  QpuUnit back;
  QpuReadResult r = ReadQpuUnit(out, back);
  ASSERT_TRUE(r.ok()) << r.error;
  const std::string& na = back.variables[0].name;
  const std::string& nb = back.variables[1].name;
  EXPECT_LE(na.size(), kQpuMaxNameLength);
  EXPECT_LE(nb.size(), kQpuMaxNameLength);
  EXPECT_NE(na, nb);
  EXPECT_EQ(back.varFixups[0].name, na);
  EXPECT_EQ(back.varFixups[1].name, nb);
  EXPECT_EQ(back.varFixups[2].name, na);

  // Names that have no short form are refused, never cut.
  QpuUnit bad = u;
  bad.routineFixups = {{std::string(255, 'R'), 0}};
  EXPECT_FALSE(EncodeQpuUnit(bad, out, error));
  EXPECT_FALSE(error.empty());
  bad = u;
  bad.varFixups.push_back({std::string(255, 'V'), 12, 0});  // no such variable here
  EXPECT_FALSE(EncodeQpuUnit(bad, out, error));
}

TEST(QpuFormat, EmbeddedFilesTrailerRoundTrips) {
  std::vector<uint8_t> bytes = Hex(kFixtureHex);
  bytes[14] = 1;
  const std::vector<uint8_t> trailer = Hex(
      "06 4249544d4150 02000000 424d"   // BITMAP, 2 bytes "BM"
      "04 44415441 00000000"             // DATA, empty
      "05 4445534352 03000000 616263"    // DESCR, "abc"
      "0a 46494c4520612e747874 02000000 6869"  // "FILE a.txt", "hi"
      "00");                             // empty name ends the list
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  QpuUnit u;
  ASSERT_TRUE(ReadQpuUnit(bytes, u).ok());
  EXPECT_EQ(u.trailer, trailer);
  QpuEmbeddedFiles files;
  std::string error;
  ASSERT_TRUE(ParseQpuEmbeddedFiles(u.trailer, files, error)) << error;
  EXPECT_EQ(files.picture, Hex("424d"));
  EXPECT_EQ(files.description, Hex("616263"));
  ASSERT_EQ(files.files.size(), 1u);
  EXPECT_EQ(files.files[0].FileName(), "a.txt");
  EXPECT_TRUE(files.emptyNameEnd);
  std::vector<uint8_t> out;
  ASSERT_TRUE(EncodeQpuEmbeddedFiles(files, out, error));
  EXPECT_EQ(out, trailer);
  ASSERT_TRUE(EncodeQpuUnit(u, out, error));
  EXPECT_EQ(out, bytes);

  // Lengths past the end are refused.
  // Only cuts at an entry's end are sound: after the description (35) or a file (52).
  for (size_t n = 0; n <= trailer.size(); ++n) {
    std::vector<uint8_t> cut(trailer.begin(), trailer.begin() + n);
    EXPECT_EQ(ParseQpuEmbeddedFiles(cut, files, error), n == 35 || n >= 52) << n;
  }
  // A block under another tag ends the trailer without files.
  for (size_t at : {1u, 14u, 23u}) {  // in BITMAP, DATA, DESCR
    std::vector<uint8_t> wrongTag = trailer;
    wrongTag[at] = 'X';
    EXPECT_TRUE(ParseQpuEmbeddedFiles(wrongTag, files, error)) << at << ": " << error;
    EXPECT_TRUE(files.files.empty()) << at;
  }
}

// The entries of used units a unit was compiled against follow the routine
// fix-ups; a list of another kind there (an earlier compiler's) is no such
// list, and a cut one is refused like any cut table.
TEST(QpuFormat, UsedEntriesFollowTheFixUpsWithoutEmbeddedFiles) {
  const std::vector<uint8_t> fixture = Hex(kFixtureHex);
  const std::vector<uint8_t> list = Hex(
      "0b 55534544454e5452494553 02000000"  // USEDENTRIES, 2 units
      "08 4d564152474c4f42 01000000 56 05 434f554e54 78563412"  // MVARGLOB: V COUNT
      "05 544f4f4c53 02000000 52 03 414444 01000000 54 03 524543 02000000");  // TOOLS: R ADD, T REC
  std::vector<uint8_t> bytes = fixture;
  bytes.insert(bytes.end(), list.begin(), list.end());
  QpuUnit u;
  QpuReadResult r = ReadQpuUnit(bytes, u);
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(u.usedInterfaces.size(), 2u);
  EXPECT_EQ(u.usedInterfaces[0].unit, "MVARGLOB");
  EXPECT_EQ(u.usedInterfaces[0].entries, (std::vector<QpuUsedEntry>{{kQpuVariableEntry, "COUNT", 0x12345678}}));
  EXPECT_EQ(u.usedInterfaces[1].entries,
            (std::vector<QpuUsedEntry>{{kQpuRoutineEntry, "ADD", 1}, {kQpuTypeEntry, "REC", 2}}));
  std::vector<uint8_t> again;
  std::string error;
  ASSERT_TRUE(EncodeQpuUnit(u, again, error)) << error;
  EXPECT_EQ(again, bytes);

  for (size_t n = 1; n < list.size(); ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(fixture.size() + n));
    // Shorter than its tag, it is no list.
    EXPECT_EQ(ReadQpuUnit(cut, u).ok(), n < 12) << n;
  }
  std::vector<uint8_t> lying = bytes;
  PutU32(lying, fixture.size() + 12 + 4 + 9, 0x01000000);  // MVARGLOB's entry count
  EXPECT_EQ(ReadQpuUnit(lying, u).status, QpuReadStatus::Corrupt);

  // An earlier compiler's list of whole interfaces is left unread.
  bytes = fixture;
  const std::vector<uint8_t> earlier = Hex("0a 494e5445524641434553 01000000 05 544f4f4c53 78563412");
  bytes.insert(bytes.end(), earlier.begin(), earlier.end());
  ASSERT_TRUE(ReadQpuUnit(bytes, u).ok());
  EXPECT_TRUE(u.usedInterfaces.empty());
  // Behind embedded files, the trailer runs to the end: no list is written.
  ASSERT_TRUE(ReadQpuUnit(fixture, u).ok());
  u.embeddedFlag = 1;
  u.usedInterfaces = {{"TOOLS", {{kQpuRoutineEntry, "ADD", 1}}}};
  ASSERT_TRUE(EncodeQpuUnit(u, again, error)) << error;
  EXPECT_EQ(again.size(), fixture.size());
}

// An entry's digest follows what code compiled against it takes from it:
// types, passing and layout, a constant's value; not where it lies, its
// initial value or its parameters' names.
TEST(QpuFormat, EntryDigestsChangeWithWhatCompiledCodeTakes) {
  QpuUnit fixture;
  ASSERT_TRUE(ReadQpuUnit(Hex(kFixtureHex), fixture).ok());
  // COUNT, MAXN and TAB (an array of REC) of the variable table; SENDVALUE; REC; SPEED.
  const auto digests = [](const QpuUnit& u) {
    return std::vector<uint32_t>{QpuVariableDigest(u.variables[0], u.types), QpuVariableDigest(u.variables[1], u.types),
                                 QpuVariableDigest(u.variables[3], u.types), QpuRoutineDigest(u.routines[1]),
                                 QpuTypeDigest(u.types[0]), QpuEquivalenceDigest(u.equivalences[0])};
  };
  enum { kCount = 1, kMaxn = 2, kTab = 4, kSend = 8, kRec = 16, kSpeed = 32 };
  const struct {
    const char* what;
    void (*change)(QpuUnit&);
    int changed;  // the digests that change
  } cases[] = {
      {"addresses and code offsets",
       [](QpuUnit& u) {
         u.variables[0].address = 99;
         u.routines[1].codeOffset = 5;
       },
       0},
      {"a variable's initial value", [](QpuUnit& u) { u.variables[0].value = "8"; }, 0},
      {"a parameter's name", [](QpuUnit& u) { u.routines[1].params[0].name = "Slave"; }, 0},
      {"the library", [](QpuUnit& u) { u.routines[1].libraryName = "Kovdp11.dll"; }, 0},
      {"another type", [](QpuUnit& u) { u.types[1].fields[0].highBound = 9; }, 0},
      {"a variable's type", [](QpuUnit& u) { u.variables[0].typeCode = 20; }, kCount},
      {"a constant's value", [](QpuUnit& u) { u.variables[1].value = "101"; }, kMaxn},
      {"an array's bounds", [](QpuUnit& u) { u.variables[3].highBound = 1; }, kTab},
      {"its records' field type", [](QpuUnit& u) { u.types[0].fields[1].typeCode = 4; }, kTab | kRec},
      {"its records' fields' order", [](QpuUnit& u) { std::swap(u.types[0].fields[0], u.types[0].fields[1]); },
       kTab | kRec},
      {"a parameter's type", [](QpuUnit& u) { u.routines[1].params[0].typeCode = 20; }, kSend},
      {"a parameter passed by reference", [](QpuUnit& u) { u.routines[1].params[0].byValue = 0; }, kSend},
      {"a parameter more", [](QpuUnit& u) { u.routines[1].params.push_back({1, 4, "More"}); }, kSend},
      {"the calling convention", [](QpuUnit& u) { u.routines[1].stdcallFlag = 0; }, kSend},
      {"the result type", [](QpuUnit& u) { u.routines[1].resultType = 4; }, kSend},
      {"an equivalence's routine", [](QpuUnit& u) { u.equivalences[0].writeRoutine = "SETSPEED"; }, kSpeed},
  };
  const std::vector<uint32_t> before = digests(fixture);
  for (const auto& c : cases) {
    QpuUnit u = fixture;
    c.change(u);
    const std::vector<uint32_t> after = digests(u);
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_EQ(before[i] != after[i], (c.changed >> i & 1) != 0) << c.what << ", digest " << i;
  }
}

TEST(QpuFormat, PeriodRewriteChangesExactlyItsBytes) {
  TempDir dir;
  const std::string path = dir / "PCKOVDP.QPU";
  const std::vector<uint8_t> bytes = Hex(kFixtureHex);
  WriteBytes(path, bytes);
  EXPECT_EQ(ReadUnitPeriod(path), 10);

  std::string error;
  ASSERT_TRUE(WriteUnitPeriod(path, 0x01020304, 0, &error)) << error;
  std::vector<uint8_t> expected = bytes;
  PutU32(expected, kTaskBlockAt + 1, 0x01020304);
  EXPECT_EQ(ReadBytes(path), expected);
  EXPECT_EQ(ReadUnitPeriod(path), 0x01020304);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"PCKOVDP.QPU"});  // no temporary left

  // Missing file: -1, and the rewrite creates nothing.
  const std::string missing = dir / "NONE.QPU";
  EXPECT_EQ(ReadUnitPeriod(missing), -1);
  EXPECT_TRUE(WriteUnitPeriod(missing, 20, 0));
  EXPECT_EQ(Names(dir).size(), 1u);

  // Wrong magic: 1, and the file is left alone.
  std::vector<uint8_t> other = bytes;
  other[4] = '1';
  WriteBytes(path, other);
  EXPECT_EQ(ReadUnitPeriod(path), 1);
  EXPECT_FALSE(WriteUnitPeriod(path, 20, 0, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadBytes(path), other);

  // Cut before its task block: no period, no rewrite.
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + kTaskBlockAt + 3);
  WriteBytes(path, cut);
  EXPECT_EQ(ReadUnitPeriod(path, &error), -1);
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(WriteUnitPeriod(path, 20, 0));
  EXPECT_EQ(ReadBytes(path), cut);
}

TEST(QpuFormat, FileWriteReplacesWholeOrNotAtAll) {
  TempDir dir;
  const std::string path = dir / "UNIT.QPU";
  QpuUnit u;
  ASSERT_TRUE(ReadQpuUnit(Hex(kFixtureHex), u).ok());
  WriteBytes(path, Hex("00112233"));
  std::string error;
  ASSERT_TRUE(WriteQpuUnitFile(path, u, error)) << error;
  EXPECT_EQ(ReadBytes(path), Hex(kFixtureHex));
  EXPECT_EQ(Names(dir), std::vector<std::string>{"UNIT.QPU"});
  QpuUnit back;
  EXPECT_TRUE(ReadQpuFile(path, back).ok());

  // A unit the format cannot hold leaves the old file as it was.
  QpuUnit bad = u;
  bad.dataSize = 0;
  EXPECT_FALSE(WriteQpuUnitFile(path, bad, error));
  bad = u;
  bad.routineFixups[0].codeOffset = 36;  // the operand would end past the code
  EXPECT_FALSE(WriteQpuUnitFile(path, bad, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadBytes(path), Hex(kFixtureHex));
  EXPECT_FALSE(WriteQpuUnitFile(dir / "missing/UNIT.QPU", u, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadQpuFile(dir / "none.QPU", back).status, QpuReadStatus::Corrupt);
}

TEST(QpuFormat, UnitFileNameCutsTheFileNameOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/a.b/proj/PCKOVDP.pas", "/home/a.b/proj/PCKOVDP.QPU"},
      {"C:\\Pro.jets\\MVarGlob.old.pas", "C:\\Pro.jets\\MVarGlob.QPU"},
      {"Script", "Script.QPU"},
      {"./x/Unit1.PAS", "./x/Unit1.QPU"},
  };
  for (const auto& [source, want] : cases) EXPECT_EQ(UnitFileName(source, ".QPU"), want);
  EXPECT_EQ(UnitFileName("/p/A.pas", ".REF"), "/p/A.REF");
}

}  // namespace
