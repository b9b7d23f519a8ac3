/*
 * Tests the global variable store. A unit file describing the variables is written into a
 * temporary current folder and the store is started from it. Variables are then looked up by name,
 * read and written as typed values, bits and text, and shared with a second process. WriteUnit
 * lays the variables out with LayoutUnitVariables before writing the unit, and Start restarts the
 * store so that each test reads its own table. Lookups go through GlobalVarTable, whose last entry
 * is an unnamed end marker at the total size.
 */
#include "runtime/stores/globalvars.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/system/files.h"
#include "platform/system/sharedmem.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/showmessage.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/stores/archive.h"
#include "runtime/stores/realtext.h"
#include "platform/tests/support/spawn_self.h"

namespace {

// Builds one scalar variable; an unexported variable gets no table entry and cannot be found by
// name.
QpuVariable Var(const char* name, uint8_t type, uint32_t size, bool exported = true) {
  QpuVariable v;
  v.name = name;
  v.typeCode = type;
  v.size = size;
  v.exported = exported ? 1 : 0;
  return v;
}

// Type code 10 marks an array, and its size is the element size times the element count, so
// elements 2..4 of 2 bytes take 6 bytes.
QpuVariable Array(const char* name, uint8_t elemType, uint32_t elemSize, int32_t lo, int32_t hi) {
  QpuVariable v = Var(name, 10, elemSize * static_cast<uint32_t>(hi - lo + 1));
  v.elementType = elemType;
  v.elementSize = elemSize;
  v.lowBound = lo;
  v.highBound = hi;
  return v;
}

class GlobalStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    // The unit files are written into this folder and the store is started from it; TearDown stops
    // the store before restoring the old folder.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // Points the merged archive at a path that does not exist, then drains messages so each test
    // counts only its own.
    InitMergedArchive("/nonexistent");
    TakeShownMessages();
  }
  void TearDown() override {
    StopGlobalStore();
    ASSERT_EQ(chdir(cwd_), 0);
  }
  void WriteUnit(std::vector<QpuVariable> vars, const char* file = "MVarGlob.qpu") {
    QpuUnit u;
    std::vector<uint32_t> offs;
    u.variables = std::move(vars);
    u.dataSize = static_cast<uint32_t>(LayoutUnitVariables(u, offs));
    // Each variable's address is its laid-out offset, and the returned total becomes the unit's
    // data size.
    for (size_t i = 0; i < u.variables.size(); ++i) u.variables[i].address = offs[i];
    std::string err;
    ASSERT_TRUE(WriteQpuUnitFile(dir_ + "/" + file, u, err)) << err;
  }
  void Start(std::vector<QpuVariable> vars) {
    WriteUnit(std::move(vars));
    // Stopping first releases any store still running, so the new unit is read on start.
    StopGlobalStore();
    StartGlobalStore();
    ASSERT_NE(GlobalVarsBase(), nullptr);
  }
  TempDir tmp_;
  // dir_ is initialised from tmp_, so tmp_ must stay declared before it.
  std::string dir_ = tmp_.path();
  char cwd_[4096];
};

TEST_F(GlobalStore, LayoutAndLookup) {
  // A takes byte 0, and B takes bytes 1..6 with two-byte elements at 1, 3 and 5. C starts at 11,
  // and neither Hidden nor K gets an entry. The last entry is the unnamed end marker at the total
  // size 15, with type 18.
  Start({Var("A", 3, 1), Array("B", 20, 2, 2, 4), Var("Hidden", 4, 4, false), Var("K", 1, 4), Var("C", 4, 4)});
  struct Row {
    const char* name;
    uint32_t off;
  } rows[] = {{"A", 0}, {"B", 1}, {"B[2]", 1}, {"B[3]", 3}, {"B[4]", 5}, {"C", 11}, {"", 15}};
  const auto& t = GlobalVarTable();
  ASSERT_EQ(t.size(), std::size(rows));
  for (size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t[i].name, rows[i].name);
    EXPECT_EQ(t[i].offset, rows[i].off) << rows[i].name;
  }
  EXPECT_EQ(t.back().type, 18);
  uint8_t* base = GlobalVarsBase();
  // Names match case-insensitively, but an index must be plain digits with no leading zero or
  // blank.
  EXPECT_EQ(GetVarAddress("b[3]"), base + 3);
  EXPECT_EQ(GetVarAddress("B[03]"), nullptr);
  EXPECT_EQ(GetVarAddress("B[ 3]"), nullptr);
  EXPECT_EQ(GetVarAddress(""), base + 15);
  EXPECT_EQ(GetVarAddress("Hidden"), nullptr);
  EXPECT_EQ(GlobalVarSize(), 15);
}

TEST_F(GlobalStore, ElementSizesByType) {
  // D starts after R's 30 bytes, so D[2] is at 30 + 8 = 38. X starts at 46, so X[3] is at 46 + 2 ×
  // 6 = 58. Type 25 reads back as 26.
  Start({Array("R", 5, 10, 0, 2), Array("D", 25, 8, 1, 2), Array("X", 30, 6, 1, 3)});
  EXPECT_EQ(GetVarAddress("R[1]"), GlobalVarsBase() + 10);
  EXPECT_EQ(GetVarAddress("D[2]"), GlobalVarsBase() + 38);
  EXPECT_EQ(GetVarAddress("X[3]"), GlobalVarsBase() + 58);  // the recorded element size
  EXPECT_EQ(GetVarType("D[1]"), 26);
  EXPECT_EQ(GetVarType("R[1]"), 5);
}

TEST_F(GlobalStore, TypedAccessAndText) {
  Start({Var("BOOL", 3, 1), Var("I", 4, 4), Var("R", 5, 10), Var("CH", 6, 1), Var("BY", 7, 1), Var("S", 9, 256),
         Var("IB", 17, 1), Var("W", 20, 2), Var("COL", 23, 4), Var("SG", 24, 4), Var("DB", 25, 8)});
  // Integers accept "$" and "0x" hex, and values wrap to the variable's width, so 300 in a byte
  // gives 44 and 65537 in a word gives 1. Type 17 reads back as boolean type 3, and type 23 gives
  // empty text.
  struct Case {
    const char* name;
    const char* text;
    const char* back;
    uint8_t type;
  } cases[] = {
      {"BOOL", "t", "True", 3},      {"IB", "F", "False", 3},       {"I", "-123", "-123", 4},
      {"I", "$1F", "31", 4},         {"I", "0x10", "16", 4},         {"BY", "300", "44", 7},
      {"W", "65537", "1", 20},       {"R", " 2.5\t", "2.5", 5},     {"R", "1e20", "1E20", 5},
      {"SG", "0.5", "0.5", 24},      {"DB", "-0.125", "-0.125", 26}, {"S", "hello", "hello", 9},
      {"COL", "12", "", 23},
  };
  for (const auto& c : cases) {
    SetVarFromText(c.name, c.text);
    EXPECT_EQ(GetVarAsText(c.name), c.back) << c.name << " " << c.text;
    EXPECT_EQ(GetVarType(c.name), c.type) << c.name;
  }
  // A text that does not parse leaves the value unchanged, here the earlier 1E20.
  SetVarFromText("R", "2,5");  // a comma is no decimal separator
  EXPECT_EQ(GetVarAsText("R"), "1E20");
  for (const char* t : {"False", "false", "F", "0"}) {
    SetVarFromText("BOOL", "True");
    SetVarFromText("BOOL", t);
    EXPECT_FALSE(GetVarBit("BOOL")) << t;
  }
  // Only the four false spellings clear the bit; any other text, even "yes" or an empty string,
  // sets it.
  for (const char* t : {"True", "t", "1", "yes", ""}) {
    SetVarFromText("BOOL", "F");
    SetVarFromText("BOOL", t);
    EXPECT_TRUE(GetVarBit("BOOL")) << t;
  }
  // A name with a ".n" suffix is a bit and reports type 3; an unknown name reports type 18 and
  // empty text.
  EXPECT_EQ(GetVarType("I.3"), 3);
  EXPECT_EQ(GetVarType("nothing"), 18);
  EXPECT_EQ(GetVarAsText("nothing"), "");
  SetVarReal("R", 3.25L);
  EXPECT_EQ(GetVarReal("R"), 3.25L);
  EXPECT_EQ(GetVarDouble("DB"), -0.125);
  EXPECT_EQ(GetVarDouble("DB"), -0.125);
  // Strings are cut to 255 characters.
  SetVarString("S", std::string(300, 'x'));
  EXPECT_EQ(GetVarString("S").size(), 255u);
}

TEST_F(GlobalStore, RealTextIgnoresTheLocale) {
  Start({Var("R", 5, 10)});
  SetVarReal("R", 2.5L);
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  // Both locales use a comma as decimal separator; the check runs only if one is installed, and
  // the old locale is restored before the later checks.
  if (std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    EXPECT_EQ(GetVarAsText("R"), "2.5");
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(GetVarAsText("R"), "2.5");
  // Texts keep 15 significant digits and switch to exponent form from 1E15 upwards and below
  // 0.00001, as 1E-6 shows.
  struct {
    long double v;
    const char* t;
  } texts[] = {{0.1L, "0.1"}, {1.0L / 3, "0.333333333333333"}, {123456789012345.0L, "123456789012345"},
               {1e15L, "1E15"}, {0.00001L, "0.00001"}, {0.000001L, "1E-6"}, {-7.0L, "-7"}};
  for (const auto& c : texts) EXPECT_EQ(RealToText(c.v), c.t);
}

TEST_F(GlobalStore, Bits) {
  Start({Var("I", 4, 4), Var("W", 20, 2), Var("B", 7, 1), Var("F", 3, 1)});
  SetVarLong("I", 5);
  // 5 is binary 101, so bits 0 and 2 are set; a name without a bit suffix tests the whole value
  // for non-zero.
  EXPECT_TRUE(GetVarBit("I.0"));
  EXPECT_FALSE(GetVarBit("I.1"));
  EXPECT_TRUE(GetVarBit("I.2"));
  EXPECT_TRUE(GetVarBit("I"));
  SetVarFromText("I.1", "True");
  EXPECT_EQ(GetVarLong("I"), 7);
  SetVarBit("I.33", false);  // modulo 32: bit 1
  EXPECT_EQ(GetVarLong("I"), 5);
  // On a word, bit 20 is not folded to bit 4, which is set in 0xFFFF: it reads false, and writing
  // it changes nothing.
  SetVarWord("W", 0xFFFF);
  EXPECT_FALSE(GetVarBit("W.20"));
  SetVarBit("W.20", false);
  EXPECT_EQ(GetVarWord("W"), 0xFFFF);
  SetVarBit("B.7", true);
  EXPECT_EQ(GetVarByte("B"), 0x80);
  SetVarBit("F.5", true);  // not an integer: the whole byte
  EXPECT_EQ(GetVarAsText("F"), "True");
  EXPECT_FALSE(GetVarBit(""));
  void* addr = nullptr;
  int32_t bit = -1;
  // GetVarBitAddress gives the variable's address and the bit number, and returns false for an
  // unknown name.
  ASSERT_TRUE(GetVarBitAddress("i.2", addr, bit));
  EXPECT_EQ(addr, GlobalVarsBase());
  EXPECT_EQ(bit, 2);
  EXPECT_FALSE(GetVarBitAddress("none.1", addr, bit));
}

TEST_F(GlobalStore, WritesStayInsideTheVariable) {
  Start({Var("B1", 7, 1), Var("B2", 7, 1), Var("S", 9, 8), Var("T", 7, 1)});
  // The write is clipped to B1's single byte, so the next variable, B2, stays 0.
  SetVarLong("B1", 0x7F7F7F7F);  // a wider accessor on a byte variable
  EXPECT_EQ(GetVarByte("B2"), 0);
  SetVarString("S", "a long text");  // the unit gave the string only 8 bytes
  // Of the 8 bytes, 7 characters are kept, and T after the string stays 0.
  EXPECT_EQ(GetVarString("S"), "a long ");
  EXPECT_EQ(GetVarByte("T"), 0);
}

TEST_F(GlobalStore, GetVarLen) {
  Start({Var("I", 4, 4), Var("S", 9, 256), Var("W", 20, 2)});
  // GetVarLen takes addresses as 32-bit integers, so the base is converted the same way.
  const int32_t base = static_cast<int32_t>(reinterpret_cast<uintptr_t>(GlobalVarsBase()));
  // An address 100 bytes into S is moved back to S's start at offset 4 and gives 256 bytes. The
  // low byte of type becomes S's type code 9, giving 0x1209.
  int32_t addr = base + 4 + 100, start = 0, type = 0x1200;
  EXPECT_EQ(GetVarLen(addr, start, type), 256);
  EXPECT_EQ(addr, base + 4);
  EXPECT_EQ(start, 4);
  EXPECT_EQ(type, 0x1209);
  // Offset 261 lies inside W, which starts at 260 after I's 4 bytes and S's 256.
  addr = base + 261;
  EXPECT_EQ(GetVarLen(addr, start, type), 2);
  addr = base + 5000;
  EXPECT_EQ(GetVarLen(addr, start, type), 1);  // the end sentinel
  EXPECT_EQ(start, 262);
}

TEST_F(GlobalStore, BadUnitsChangeNothingOnDisk) {
  // The name is upper case while WriteUnit's default is mixed case, and the store still reads this
  // file.
  std::ofstream("MVARGLOB.QPU", std::ios::binary) << "QPU01 not a unit";
  TakeDialogLog();
  StartGlobalStore();
  EXPECT_EQ(GlobalVarTable().size(), 0u);
  auto shown = TakeShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Error: MVarglob.QPU invalid Version");
  // The box as asked: caption "Error", the text beside it.
  EXPECT_EQ(TakeDialogLog(), std::vector<std::string>{"Error: MVarglob.QPU invalid Version"});
  EXPECT_TRUE(FileExists("MVARGLOB.QPU"));  // left for the user to replace

  // A table cut in the middle keeps the variables read whole before the cut.
  WriteUnit({Var("A", 4, 4), Var("B", 4, 4), Var("C", 4, 4)}, "MVARGLOB.QPU");
  std::string bytes;
  ASSERT_TRUE(LoadFileBytes("MVARGLOB.QPU", bytes));
  // The file is cut just after the first byte of this sequence, inside C's record; three table
  // entries remain, with B second.
  const size_t cut = bytes.find("\x01" "C");
  ASSERT_NE(cut, std::string::npos);
  ASSERT_TRUE(SaveFileAtomic("MVARGLOB.QPU", bytes.substr(0, cut + 1)));
  StopGlobalStore();
  StartGlobalStore();
  ASSERT_EQ(GlobalVarTable().size(), 3u);
  EXPECT_EQ(GlobalVarTable()[1].name, "B");

  // Larger than the area: refused with a message.
  WriteUnit({Var("BIG", 9, 256), Array("HUGE", 9, 256, 1, 2000)}, "MVARGLOB.QPU");
  StopGlobalStore();
  TakeShownMessages();
  TakeDialogLog();
  StartGlobalStore();
  EXPECT_EQ(GlobalVarTable().size(), 0u);
  shown = TakeShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Error: Global Variables too large 400 KBytes Maxi..");
  EXPECT_EQ(TakeDialogLog(), std::vector<std::string>{"Error: Global Variables too large 400 KBytes Maxi.."});
}

// The other side of the two-process test, started as a separate program.
TEST(GlobalStoreChild, Run) {
  // The parent passes the shared folder in KOV_GV_CHILD; without it this test skips.
  const char* dir = std::getenv("KOV_GV_CHILD");
  if (!dir) GTEST_SKIP() << "runs only as the child of the two-process test";
  ASSERT_EQ(chdir(dir), 0);
  StartGlobalStore();
  ASSERT_NE(GlobalVarsBase(), nullptr);
  // The parent wrote 1234, so reading it here shows both processes use the same area.
  EXPECT_EQ(GetVarLong("I"), 1234);
  SetVarString("S", "from child");
  // A new unit moves S; ask every user of the area to reload.
  QpuUnit u;
  QpuVariable pad, i, s;
  pad.name = "PAD", pad.typeCode = 4, pad.size = 4, pad.exported = 1;
  i.name = "I", i.typeCode = 4, i.size = 4, i.exported = 1;
  s.name = "S", s.typeCode = 9, s.size = 256, s.exported = 1;
  u.variables = {pad, i, s};
  u.dataSize = 264;
  std::string err;
  ASSERT_TRUE(WriteQpuUnitFile(std::string(dir) + "/MVARGLOB.QPU", u, err)) << err;
  // The byte just before the area is set to 1, and the parent expects it back at 0 once it has
  // reloaded.
  GlobalVarsBase()[-1] = 1;
  StopGlobalStore();
}

TEST_F(GlobalStore, ASecondProcessSharesValuesAndReloads) {
  Start({Var("I", 4, 4), Var("S", 9, 256)});
  SetVarLong("I", 1234);
  // The child runs GlobalStoreChild.Run with KOV_GV_CHILD set to this folder, and 0 is expected
  // back.
  EXPECT_EQ(RunSelfTest("GlobalStoreChild.Run", {"KOV_GV_CHILD=" + dir_}), 0);
  EXPECT_EQ(GetVarAddress("I"), GlobalVarsBase() + 4);  // the table was reloaded
  EXPECT_EQ(GetVarAddress("PAD"), GlobalVarsBase());
  EXPECT_EQ(GlobalVarsBase()[-1], 0);
  // The child's text is still found one byte past S's old offset 4, although the reloaded table
  // has moved S.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(GlobalVarsBase()) + 5, 10), "from child");  // where S was
}

}  // namespace
