#include "profibus/userparams.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ConfDp Record(const std::string& prmData, int len) {
  ConfDp r{};
  r.PrmData.SetText(prmData);
  r.PrmDataLen = static_cast<WORD>(len);
  return r;
}

GsdPrmDef Def(uint8_t kind, int first = 0, int last = 0) {
  GsdPrmDef d;
  d.Kind = kind;
  d.FirstBit = first;
  d.LastBit = last;
  return d;
}

class UserParams : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearGsdItems();
    GsdItems[1] = {{"Off", 0}, {"On", 1}};
    GsdItems[2] = {{"Zero", 0}, {"Five", 5}, {"Big", 0x1FF}};
  }
  void TearDown() override { ClearGsdItems(); }
};

TEST_F(UserParams, BitOperationsStayInsideTheByte) {
  struct {
    uint8_t b;
    int first, last, value;
    int getBit, getArea, setBitOn, setBitOff, setArea;
  } cases[] = {
      {0xA5, 0, 0, 0, 1, 1, 0xA5, 0xA4, 0xA4},
      {0xA5, 4, 7, 5, 0, 0xA, 0xB5, 0xA5, 0x55},
      {0x0F, 4, 7, 5, 0, 0, 0x1F, 0x0F, 0x5F},
      {0xFF, 2, 1, 0, 1, 0, 0xFF, 0xFB, 0xFF},  // an empty range
      {0xFF, 8, 9, 1, 0, 0, 0xFF, 0xFF, 0xFF},  // above the byte
      {0xFF, -1, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF},
      {0x00, 6, 12, 3, 0, 0, 0x40, 0x00, 0xC0},  // the range ends at bit 7
      {0x00, 0, 1, 5, 0, 0, 0x01, 0x00, 0x05},   // wider than the range: as given
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte " << int(c.b) << " bits " << c.first << "-" << c.last);
    EXPECT_EQ(GetBit(c.b, c.first), c.getBit);
    EXPECT_EQ(GetBitArea(c.b, c.first, c.last), c.getArea);
    EXPECT_EQ(SetBit(c.b, c.first, true), c.setBitOn);
    EXPECT_EQ(SetBit(c.b, c.first, false), c.setBitOff);
    EXPECT_EQ(SetBitArea(c.b, c.first, c.last, c.value), c.setArea);
  }
}

TEST_F(UserParams, ValuesAreBigEndianAtTheirOffset) {
  struct {
    uint8_t kind;
    int offset;
    uint32_t value;
    const char* written;
    uint32_t readBack;
  } cases[] = {
      {4, 1, 1000, "$11,$03,$E8,$44,$55", 1000},
      {5, 0, 70000, "$00,$01,$11,$70,$55", 70000},
      {5, 1, 0xFFFFFFFF, "$11,$FF,$FF,$FF,$FF", 0xFFFFFFFF},
      {3, 4, 300, "$11,$22,$33,$44,$2C", 44},  // the low byte
      {4, 255, 1000, "0x11,$22,51,$44,$55", 0},   // past the last byte
      {1, 0, 1, "0x11,$22,51,$44,$55", 0},        // bits have no value
      {0, 0, 7, "0x11,$22,51,$44,$55", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " at " << c.offset);
    ConfDp r = Record("0x11,$22,51,$44,$55", 5);
    SetParamValue(r, c.offset, c.kind, c.value);
    EXPECT_EQ(r.PrmData.Text(), c.written);
    EXPECT_EQ(GetParamValue(r, c.offset, c.kind), c.readBack);
  }
}

TEST_F(UserParams, AChoiceGoesIntoItsBitsOrTheLastByte) {
  struct {
    GsdPrmDef def;
    int offset, list, index;
    const char* written;
    const char* shown;
  } cases[] = {
      {Def(1, 3, 3), 2, 1, 1, "$00,$00,$AD,$00", "On"},   // bit 3 of A5, the rest kept
      {Def(1, 0, 0), 2, 1, 0, "$00,$00,$A4,$00", "Off"},
      {Def(2, 4, 7), 2, 2, 1, "$00,$00,$55,$00", "Five"},  // 0101 in bits 4-7
      {Def(4), 1, 2, 1, "$00,$00,$05,$00", "Five"},
      {Def(5), 0, 2, 1, "$00,$00,$00,$05", "Five"},
      {Def(3), 3, 2, 2, "$00,$00,$A5,$FF", "Error"},       // 0x1FF taken as one byte
      {Def(4), 255, 2, 1, "$00,$00,$A5,$00", "Error"},     // past the last byte
      {Def(0), 2, 2, 1, "$00,$00,$A5,$00", "Error"},       // no value kind: A5 has no name
      {Def(3), 0, 2, 3, "$00,$00,$A5,$00", "Zero"},        // no item 3
      {Def(3), 0, 501, 0, "$00,$00,$A5,$00", "Error"},     // no such list
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.def.Kind) << " at " << c.offset);
    ConfDp r = Record("$00,$00,$A5,$00", 4);
    SetParamFromChoice(r, c.offset, c.list, c.def, c.index);
    EXPECT_EQ(r.PrmData.Text(), c.written);
    EXPECT_EQ(GetParamText(r, c.offset, c.list, c.def), c.shown);
  }
}

TEST_F(UserParams, ATwoByteValueIsNamedByItsWholeValue) {
  // 00 05 is "Five"; 01 05 has no name, although its last byte is 5.
  EXPECT_EQ(GetParamText(Record("$00,$05", 2), 0, 2, Def(4)), "Five");
  EXPECT_EQ(GetParamText(Record("$01,$05", 2), 0, 2, Def(4)), "Error");
  EXPECT_EQ(GetParamText(Record("$01,$FF", 2), 0, 2, Def(4)), "Big");
}

TEST_F(UserParams, GarbageItemsReadAsTheTolerantConversionGives) {
  const ParamBytes b = ReadParamBytes(Record("$1A, 7,xyz,,0x10,-1,300,12ab,$", 9));
  const std::vector<int> expected = {0x1A, 7, 0, 0, 0x10, 0xFF, 44, 12, 0, 0};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(b[i], expected[i]) << i;
  EXPECT_EQ(ReadParamBytes(Record(std::string(255, ','), 0))[255], 0);
}

TEST_F(UserParams, TheWrittenTextKeepsWholeItemsWithin255Characters) {
  ParamBytes b{};
  for (int i = 0; i < kParamByteCount; ++i) b[i] = static_cast<uint8_t>(i);
  std::string sixtyFour;
  for (int i = 0; i < 64; ++i) {
    char item[5];
    std::snprintf(item, sizeof item, "$%02X", i);
    sixtyFour += (i ? "," : "") + std::string(item);
  }
  ASSERT_EQ(sixtyFour.size(), 255u);
  for (int len : {64, 65, 70, 300}) {
    ConfDp r = Record("", len);
    WriteParamBytes(r, b);
    EXPECT_EQ(r.PrmData.Text(), sixtyFour) << len;
    EXPECT_EQ(r.PrmDataLen, len);
  }
  EXPECT_EQ(ParamBytesText(b, 3), "$00,$01,$02");
  EXPECT_EQ(ParamBytesText(b, 0), "");
}

}  // namespace
