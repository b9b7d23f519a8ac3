/*
 * Tests editing a slave's user parameter bytes, held as comma-separated text in a ConfDp record
 * whose PrmDataLen counts the bytes an edit may touch. Record and Def build the record and a
 * parameter definition, and the fixture fills four text lists of named values. Each test edits
 * through a setter, then checks both the rewritten text and what the matching getter reads back.
 * The cases cover bit fields, big-endian values of one, two or four bytes, signed kinds, text-list
 * choices and length limits.
 */
#include "profibus/gsd/userparams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>

namespace {

ConfDp Record(const std::string& prmData, int len) {
  ConfDp r{};
  r.PrmData.SetText(prmData);
  r.PrmDataLen = static_cast<WORD>(len);
  return r;
}

// Kinds 1 and 2 use FirstBit and LastBit as one bit and a bit area, while the byte kinds are built
// with both at 0.
GsdPrmDef Def(uint8_t kind, int first = 0, int last = 0) {
  GsdPrmDef d;
  d.Kind = kind;
  d.FirstBit = first;
  d.LastBit = last;
  return d;
}

class UserParams : public ::testing::Test {
 protected:
  // List 2 holds 0x1FF, a value wider than a byte; list 3 needs two or four bytes, and list 4
  // holds negatives and 255 for the signed kinds.
  void SetUp() override {
    GsdItems[1] = {{"Off", 0}, {"On", 1}};
    GsdItems[2] = {{"Zero", 0}, {"Five", 5}, {"Big", 0x1FF}};
    GsdItems[3] = {{"thousand", 1000}, {"two thousand", 2000}, {"three hundred", 300}};
    GsdItems[4] = {{"minus one", -1}, {"minus two hundred", -200}, {"all bits", 255}};
  }
  GsdTextLists GsdItems;
};

TEST_F(UserParams, BitOperationsStayInsideTheByte) {
  // For 0xA5 (1010 0101) with bits 4-7: bit 4 is 0, the area reads 0xA, setting bit 4 gives 0xB5
  // and writing 5 gives 0x55. A range past bit 7 is cut there, and a wider value is masked to the
  // range (0xF in bits 4-6 is 7, giving 0xF0). A range starting outside 0-7 changes nothing.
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
      {0x00, 0, 1, 5, 0, 0, 0x01, 0x00, 0x01},   // wider than the range: held to it
      {0x80, 4, 6, 0xF, 0, 0, 0x90, 0x80, 0xF0},  // bit 7 above the range stays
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
  // The start text mixes 0x, $ and decimal (51 is 0x33). A write re-emits every byte as $XX, and a
  // refused one leaves the text as it was. Kind 4 puts 1000 as 03 E8 in bytes 1-2, and kind 3
  // keeps only 0x2C of 300, read back as 44.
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
  // From $A5 at offset 2, On sets bit 3 (0xAD), and Five in bits 4-7 gives 0x55 with the low
  // nibble kept. Big written as one byte leaves 0xFF, which names no item, so the text reads
  // Error.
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
    SetParamFromChoice(GsdItems, r, c.offset, c.list, c.def, c.index);
    EXPECT_EQ(r.PrmData.Text(), c.written);
    EXPECT_EQ(GetParamText(GsdItems, r, c.offset, c.list, c.def), c.shown);
  }
}

TEST_F(UserParams, ATwoByteValueIsNamedByItsWholeValue) {
  // 00 05 is "Five"; 01 05 has no name, although its last byte is 5.
  EXPECT_EQ(GetParamText(GsdItems, Record("$00,$05", 2), 0, 2, Def(4)), "Five");
  EXPECT_EQ(GetParamText(GsdItems, Record("$01,$05", 2), 0, 2, Def(4)), "Error");
  EXPECT_EQ(GetParamText(GsdItems, Record("$01,$FF", 2), 0, 2, Def(4)), "Big");
}

TEST_F(UserParams, GarbageItemsReadAsTheTolerantConversionGives) {
  // Items are read leniently. A $ or 0x prefix means hex, and leading spaces are skipped. Text
  // without leading digits is 0, and digits stop at a letter (12ab is 12). A number keeps its low
  // byte (-1 is 0xFF, 300 is 44), and bytes past the text read 0.
  const ParamBytes b = ReadParamBytes(Record("$1A, 7,xyz,,0x10,-1,300,12ab,$", 9));
  const std::vector<int> expected = {0x1A, 7, 0, 0, 0x10, 0xFF, 44, 12, 0, 0};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(b[i], expected[i]) << i;
  EXPECT_EQ(ReadParamBytes(Record(std::string(255, ','), 0))[255], 0);
}

TEST_F(UserParams, LongBlocksAreWrittenWholeOrNotAtAll) {
  ParamBytes b{};
  for (int i = 0; i < kParamByteCount; ++i) b[i] = static_cast<uint8_t>(i);
  std::string hex, decimal;
  for (int i = 0; i < 70; ++i) {
    char item[5];
    std::snprintf(item, sizeof item, "$%02X", i);
    if (i < 64) hex += (i ? "," : "") + std::string(item);
    decimal += (i ? "," : "") + std::to_string(i);
  }
  // 64 items of $XX with 63 commas make exactly 255 characters. 65 would need 259, so from 65
  // bytes on the cases expect plain decimal.
  ASSERT_EQ(hex.size(), 255u);
  const struct {
    int len;
    std::string written;
  } cases[] = {{64, hex}, {65, decimal.substr(0, decimal.find(",65"))}, {70, decimal}};
  for (const auto& c : cases) {
    ConfDp r = Record("", c.len);
    EXPECT_EQ(WriteParamBytes(r, b), ParamEdit::Written) << c.len;
    EXPECT_EQ(r.PrmData.Text(), c.written) << c.len;
    EXPECT_EQ(r.PrmDataLen, c.len);
    const ParamBytes back = ReadParamBytes(r);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + c.len, b.begin())) << c.len;
  }
  // 128 zeros fill the 255 characters: a byte of 255 among them fits no form.
  ConfDp zeros = Record("", 128);
  std::string text = "0";
  for (int i = 1; i < 128; ++i) text += ",0";
  zeros.PrmData.SetText(text);
  // 255 would grow the first item by two characters to 257, and the $XX form is longer still, so
  // the edit is refused.
  EXPECT_EQ(SetParamValue(zeros, 0, 3, 255), ParamEdit::TooLong);
  EXPECT_EQ(zeros.PrmData.Text(), text);
  // 9 keeps the text at 255 characters, written in decimal since $XX for 128 bytes would take 511.
  EXPECT_EQ(SetParamValue(zeros, 0, 3, 9), ParamEdit::Written);
  EXPECT_EQ(zeros.PrmData.Text(), "9" + text.substr(1));
  EXPECT_EQ(ParamBytesText(b, 3), "$00,$01,$02");
  EXPECT_EQ(ParamBytesText(b, 0), "");
  EXPECT_EQ(ParamBytesText(b, 300), std::nullopt);
}

// The Set_Prm telegram carries PrmDataLen bytes: an edit after them is
// refused rather than dropped, and the length stays.
TEST_F(UserParams, AnEditPastTheLengthIsRefused) {
  // With five bytes, byte 5 is past the end. A one-byte value there, a two-byte value at 4, a bit
  // in it and a choice at 6 all reach past PrmDataLen.
  const std::function<ParamEdit(ConfDp&)> edits[] = {
      [](ConfDp& r) { return SetParamValue(r, 5, 3, 7); },
      [](ConfDp& r) { return SetParamValue(r, 4, 4, 7); },  // its second byte
      [](ConfDp& r) { return SetParamNumber(r, 5, Def(1, 2, 2), 1); },
      [this](ConfDp& r) { return SetParamFromChoice(GsdItems, r, 6, 1, Def(1, 0, 0), 1); },
  };
  for (size_t i = 0; i < std::size(edits); ++i) {
    ConfDp r = Record("$11,$22,$33,$44,$55", 5);
    EXPECT_EQ(edits[i](r), ParamEdit::PastLength) << i;
    EXPECT_EQ(r.PrmData.Text(), "$11,$22,$33,$44,$55") << i;
    EXPECT_EQ(r.PrmDataLen, 5) << i;
  }
}

TEST_F(UserParams, BitParametersReadAndWriteAsNumbers) {
  // From $A5, bits 4-6 read 2 with a maximum of 7, and writing 5 there gives 0xD5. 6 in bits 0-1
  // is masked to 2, giving 0xA6. A bit area's maximum is two to the number of its bits, less one.
  const struct {
    GsdPrmDef def;
    uint32_t shown, max, value;
    const char* written;
  } cases[] = {
      {Def(1, 2, 2), 1, 1, 0, "$00,$A1"},
      {Def(1, 6, 6), 0, 1, 1, "$00,$E5"},
      {Def(2, 4, 6), 2, 7, 5, "$00,$D5"},   // bit 7 kept
      {Def(2, 0, 1), 1, 3, 6, "$00,$A6"},   // 6 held to the two bits: 2
      {Def(3), 0xA5, 255, 7, "$00,$07"},
      {Def(4), 0xA5, 65535, 0x1234, "$12,$34"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.def.Kind) << " bits " << c.def.FirstBit);
    const int offset = c.def.Kind == 4 ? 0 : 1;
    ConfDp r = Record("$00,$A5", 2);
    EXPECT_EQ(GetParamNumber(r, offset, c.def), c.shown);
    EXPECT_EQ(ParamKindMax(c.def), c.max);
    EXPECT_EQ(SetParamNumber(r, offset, c.def, c.value), ParamEdit::Written);
    EXPECT_EQ(r.PrmData.Text(), c.written);
  }
}

// Signed kinds hold two's complement numbers, most significant byte first.
TEST_F(UserParams, SignedParametersReadAndWriteAsSignedNumbers) {
  // Reads sign-extend from the kind's width: $81,$00 as Signed16 is 0x8100, or -32512. A write
  // touches only the kind's bytes, so the narrower kinds leave the rest at 0.
  const struct {
    uint8_t kind;
    const char* held;
    int64_t shown, min, max, value;
    const char* written;
  } cases[] = {
      {kPrmSigned8, "$80,$00,$00,$00", -128, -128, 127, -1, "$FF,$00,$00,$00"},
      {kPrmSigned8, "$7F,$00,$00,$00", 127, -128, 127, -100, "$9C,$00,$00,$00"},
      {kPrmSigned16, "$81,$00,$00,$00", -32512, -32768, 32767, 32511, "$7E,$FF,$00,$00"},
      {kPrmSigned16, "$7F,$FF,$00,$00", 32767, -32768, 32767, -32768, "$80,$00,$00,$00"},
      {kPrmSigned32, "$FF,$FE,$79,$60", -100000, INT32_MIN, INT32_MAX, INT32_MIN, "$80,$00,$00,$00"},
      {kPrmSigned32, "$7F,$FF,$FF,$FF", INT32_MAX, INT32_MIN, INT32_MAX, -2, "$FF,$FF,$FF,$FE"},
      {kPrmUnsigned16, "$FF,$FE,$00,$00", 65534, 0, 65535, 65535, "$FF,$FF,$00,$00"},
      {kPrmUnsigned32, "$FF,$FF,$FF,$FE", 0xFFFFFFFE, 0, 0xFFFFFFFF, 0xFFFFFFFF, "$FF,$FF,$FF,$FF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " " << c.held);
    ConfDp r = Record(c.held, 4);
    EXPECT_EQ(GetParamNumber(r, 0, Def(c.kind)), c.shown);
    EXPECT_EQ(ParamKindMin(Def(c.kind)), c.min);
    EXPECT_EQ(ParamKindMax(Def(c.kind)), c.max);
    EXPECT_EQ(SetParamNumber(r, 0, Def(c.kind), c.value), ParamEdit::Written);
    EXPECT_EQ(r.PrmData.Text(), c.written);
    EXPECT_EQ(GetParamNumber(r, 0, Def(c.kind)), c.value);
  }
  // A signed range reads as signed, an unsigned one keeps its 32 bits.
  GsdPrmDef d = Def(kPrmSigned16);
  d.Min = -200;
  d.Max = -1;
  EXPECT_EQ(ParamRangeMin(d), -200);
  EXPECT_EQ(ParamRangeMax(d), -1);
  d.Kind = kPrmUnsigned32;
  d.Max = -1;
  EXPECT_EQ(ParamRangeMax(d), 0xFFFFFFFF);
}

// A value chosen from a text list fills the parameter's whole size, with its
// sign; the parameter is named by it again.
TEST_F(UserParams, AChoiceAboveAByteFillsTheWholeParameter) {
  // From $A5 in byte 2, three hundred as Unsigned16 at offset 1 writes 01 2C. Minus two hundred as
  // Signed16 at offset 3 writes FF 38. As Unsigned8 the byte FF is 255 and is named all bits.
  const struct {
    uint8_t kind;
    int offset, list, index;
    const char* written;
    const char* shown;
  } cases[] = {
      {kPrmUnsigned16, 1, 3, 2, "$00,$01,$2C,$00,$00", "three hundred"},
      {kPrmUnsigned16, 0, 3, 1, "$07,$D0,$A5,$00,$00", "two thousand"},
      {kPrmUnsigned32, 1, 3, 0, "$00,$00,$00,$03,$E8", "thousand"},
      {kPrmSigned16, 3, 4, 1, "$00,$00,$A5,$FF,$38", "minus two hundred"},
      {kPrmSigned32, 1, 4, 0, "$00,$FF,$FF,$FF,$FF", "minus one"},
      {kPrmSigned8, 2, 4, 0, "$00,$00,$FF,$00,$00", "minus one"},
      // 255 in a Signed8's list is its bits: the byte FF, shown by the
      // first name of -1 or 255.
      {kPrmSigned8, 2, 4, 2, "$00,$00,$FF,$00,$00", "minus one"},
      {kPrmUnsigned8, 2, 4, 2, "$00,$00,$FF,$00,$00", "all bits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " item " << c.index);
    ConfDp r = Record("$00,$00,$A5,$00,$00", 5);
    EXPECT_EQ(SetParamFromChoice(GsdItems, r, c.offset, c.list, Def(c.kind), c.index), ParamEdit::Written);
    EXPECT_EQ(r.PrmData.Text(), c.written);
    EXPECT_EQ(GetParamText(GsdItems, r, c.offset, c.list, Def(c.kind)), c.shown);
  }
}

}  // namespace
