/*
 * Checks the run time's system variable table. After ResetSystemVariables, each named variable
 * must have the expected type code, slot size and start value. The INT_SYS, REAL_SYS, BOOL_SYS and
 * STR_SYS groups must exist, from 1 to 10, and no other name may be present. No two slots may
 * overlap, and typed writes through SystemVars must land in the slot bytes the way scripts read
 * them.
 */
#include "runtime/stores/sysvars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

struct Expected {
  const char* name;
  uint8_t type;
  uint32_t size;
  int64_t start;  // the start value; texts and reals start empty and 0
};

// Every variable the run time stores, with its type, slot size and start value.
const Expected kExpected[] = {
    {"START_SCEN", 3, 1, 0},   {"END_SCEN", 3, 1, 0},     {"EVENTAPP", 3, 1, 1},
    {"BT100", 7, 4, 1},        {"BT_500", 7, 4, 1},       {"SCANFORMS", 4, 4, 0},
    {"RUNUSERPROG", 4, 4, 0},  {"MENUID", 20, 2, 0},      {"WINMENU", 9, 256, 0},
    {"XMOUSE", 4, 4, 0},       {"YMOUSE", 4, 4, 0},       {"XMOUSEGRID", 4, 4, 8},
    {"YMOUSEGRID", 4, 4, 8},   {"LBUTTONDOWN", 3, 1, 0},  {"LBUTTONUP", 3, 1, 0},
    {"RBUTTONDOWN", 3, 1, 0},  {"RBUTTONUP", 3, 1, 0},    {"DBCLICK", 3, 1, 0},
    {"SHIFTACTIVED", 3, 1, 0}, {"CTRLACTIVED", 3, 1, 0},  {"ALTACTIVED", 3, 1, 0},
    {"DRAGFROM", 9, 256, 0},   {"CDATE", 5, 10, 0},       {"CTIME", 5, 10, 0},
    {"SCDATE", 9, 256, 0},     {"SCTIME", 9, 256, 0},     {"CYEAR", 20, 2, 0},
    {"CMONTH", 7, 1, 0},       {"CDAY", 7, 1, 0},         {"CHOUR", 7, 1, 0},
    {"CMIN", 7, 1, 0},         {"CSEC", 7, 1, 0},         {"CHSEC", 7, 1, 0},
    {"WINAPPARITION", 3, 1, 0}, {"WINDISPARITION", 3, 1, 0}, {"PAINTSTRUCT", 4, 4, 0},
    {"DOTRANSLATE", 3, 1, 1},  {"NUMLANG", 4, 4, 1},      {"GLOBVARSIZE", 4, 4, 0},
    {"BASEGLOBVARS", 4, 4, 0}, {"USBCHANGE", 4, 4, 0},    {"DRIVECHANGE", 9, 256, 0},
};

// Copies size bytes into a zeroed 64-bit value, with no sign extension, so a slot compares equal
// only to a non-negative start.
int64_t ReadLittleEndian(const void* p, uint32_t size) {
  uint64_t v = 0;
  std::memcpy(&v, p, size);
  return static_cast<int64_t>(v);
}

// Reals are read through LoadScriptReal, and texts through their first (length) byte, which must
// be 0. Every other type is read as little-endian integer bytes.
void ExpectStart(const SystemVariableInfo& v, int64_t start) {
  switch (v.typeCode) {
    case stReal:
      EXPECT_EQ(LoadScriptReal(v.address), static_cast<long double>(start)) << v.name;
      break;
    case stString:
      EXPECT_EQ(static_cast<const uint8_t*>(v.address)[0], 0) << v.name << " starts empty";
      break;
    default:
      EXPECT_EQ(ReadLittleEndian(v.address, v.size), start) << v.name;
  }
}

TEST(SystemVariables, EveryVariableHasItsTypeSizeAndStartValue) {
  ResetSystemVariables();
  std::set<std::string> expected;
  for (const Expected& e : kExpected) {
    expected.insert(e.name);
    const SystemVariableInfo* v = FindRuntimeSystemVariable(e.name);
    ASSERT_NE(v, nullptr) << e.name;
    EXPECT_EQ(v->typeCode, e.type) << e.name;
    EXPECT_EQ(v->size, e.size) << e.name;
    ExpectStart(*v, e.start);
  }
  // Names run from prefix1 to prefix10, while the SystemVars arrays are indexed 0 to 9: INT_SYS[9]
  // is INT_SYS10.
  struct Group { const char* prefix; uint8_t type; uint32_t size; };
  for (Group g : {Group{"INT_SYS", 4, 4}, Group{"REAL_SYS", 5, 10}, Group{"BOOL_SYS", 3, 1},
                  Group{"STR_SYS", 9, 256}}) {
    for (int i = 1; i <= 10; ++i) {
      std::string name = g.prefix + std::to_string(i);
      expected.insert(name);
      const SystemVariableInfo* v = FindRuntimeSystemVariable(name);
      ASSERT_NE(v, nullptr) << name;
      EXPECT_EQ(v->typeCode, g.type) << name;
      EXPECT_EQ(v->size, g.size) << name;
      ExpectStart(*v, 0);
    }
  }
  // 42 listed names plus 40 group names, so the table must hold 82 entries.
  EXPECT_EQ(RuntimeSystemVariables().size(), expected.size()) << "no variable beyond the list";
}

TEST(SystemVariables, SlotsDoNotOverlap) {
  // Compiled code writes whole slots: a String write must not reach its neighbour.
  const auto& t = RuntimeSystemVariables();
  // Checks every pair: one slot must end at or before the other begins, so a 256-byte text slot
  // needs 256 free bytes.
  for (size_t i = 0; i < t.size(); ++i)
    for (size_t j = i + 1; j < t.size(); ++j) {
      auto a = reinterpret_cast<uintptr_t>(t[i].address), b = reinterpret_cast<uintptr_t>(t[j].address);
      EXPECT_TRUE(a + t[i].size <= b || b + t[j].size <= a) << t[i].name << " / " << t[j].name;
    }
}

TEST(SystemVariables, ScriptsSeeTheStorageTheRunTimeWrites) {
  ResetSystemVariables();
  // A byte read of the 4-byte tick slot sees the low byte.
  SystemVars.BT100 = 0;
  // A one-byte read sees the low byte of the 4-byte value.
  EXPECT_EQ(*static_cast<uint8_t*>(FindRuntimeSystemVariable("BT100")->address), 0);
  SystemVars.BT100 = 1;
  EXPECT_EQ(*static_cast<uint8_t*>(FindRuntimeSystemVariable("BT100")->address), 1);

  // A Real is the 10-byte extended value; 1.5 is 3FFF C000000000000000.
  SystemVars.REAL_SYS[2] = 1.5L;
  // The eight mantissa bytes come low first, with the top one 0xC0 (integer bit plus one half),
  // then the exponent 0x3FFF as FF 3F. REAL_SYS[2] is REAL_SYS3.
  const uint8_t want[10] = {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F};
  EXPECT_EQ(std::memcmp(FindRuntimeSystemVariable("REAL_SYS3")->address, want, 10), 0);

  // Texts are cut to 255 characters, length byte first.
  SystemVars.STR_SYS[9] = std::string(300, 'x');
  auto* s = static_cast<uint8_t*>(FindRuntimeSystemVariable("STR_SYS10")->address);
  // The 300 characters are cut to 255, the largest a one-byte length can hold.
  EXPECT_EQ(s[0], 255);
  EXPECT_EQ(SystemVars.STR_SYS[9].View(), std::string(255, 'x'));

  SystemVars.INT_SYS[9] = kIntSys10WidePrint;
  EXPECT_EQ(*static_cast<int32_t*>(FindRuntimeSystemVariable("INT_SYS10")->address), 43588);
  // A reset clears the group slots as well as the named variables.
  ResetSystemVariables();
  EXPECT_EQ(SystemVars.INT_SYS[9], 0);
  EXPECT_EQ(SystemVars.STR_SYS[9].View(), "");
}

}  // namespace
