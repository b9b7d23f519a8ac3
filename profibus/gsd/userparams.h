// The user-parameter bytes of a configuration record as the parameter
// screens edit them: the record's PrmData text read as bytes, the bit and
// value operations of the GSD parameter kinds, and the text written back.
// Offsets count from 0; multi-byte values are big-endian, as the Set_Prm
// telegram carries them.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "profibus/config/confdp.h"
#include "profibus/gsd/gsdreaders.h"

// Parameter definitions a screen keeps, by grid row 1..100.
constexpr int kMaxParamRows = 100;
// Bytes a parameter can address: one per item the 255 characters of PrmData
// can hold at the most (255 commas).
constexpr int kParamByteCount = 256;
using ParamBytes = std::array<uint8_t, kParamByteCount>;

// Item k of PrmData (comma-separated, tolerant conversion) is byte k; bytes
// without an item are 0.
ParamBytes ReadParamBytes(const ConfDp& rec);
// The first count bytes as "$hh" items joined by ",". When they do not fit
// the 255 characters of PrmData that way (more than 64 bytes), as decimal
// items; nothing when even those do not fit.
std::optional<std::string> ParamBytesText(const ParamBytes& bytes, int count);
// What became of an edit of the parameter bytes.
enum class ParamEdit {
  Written,
  Ignored,     // no value kind, or a parameter outside the 256 bytes
  PastLength,  // the parameter lies past PrmDataLen, which stays as it is
  TooLong,     // the bytes would not fit the 255 characters of PrmData
};
// PrmData := the text of the first PrmDataLen bytes; PrmDataLen stays.
// Nothing changes when the text would not fit.
ParamEdit WriteParamBytes(ConfDp& rec, const ParamBytes& bytes);

// Bits outside 0..7 read as 0 and are never written.
uint8_t GetBit(uint8_t b, int32_t n);
uint8_t GetBitArea(uint8_t b, int32_t first, int32_t last);
uint8_t SetBit(uint8_t b, int32_t n, bool on);
// Clears the bits first..last, then ors in value << first, the value held
// to the range's width.
uint8_t SetBitArea(uint8_t b, int32_t first, int32_t last, int32_t value);

// The value kinds (one, two or four bytes, unsigned or signed): the bytes
// big-endian, a signed kind's sign-extended to 32 bits; 0 for the other kinds
// and for a parameter that does not fit in the bytes.
uint32_t GetParamValue(const ConfDp& rec, int32_t offset, uint8_t kind);
// Writes the low bytes of value for the value kinds and rewrites PrmData;
// nothing for the other kinds, a parameter that does not fit or one past
// PrmDataLen.
ParamEdit SetParamValue(ConfDp& rec, int32_t offset, uint8_t kind, uint32_t value);
// A parameter as a number, bits included: its bit, its bit range, or its
// one, two or four bytes, negative for a signed kind whose sign bit is set.
int64_t GetParamNumber(const ConfDp& rec, int32_t offset, const GsdPrmDef& def);
ParamEdit SetParamNumber(ConfDp& rec, int32_t offset, const GsdPrmDef& def, int64_t value);
// The smallest and largest numbers the parameter's bits or bytes hold (both
// 0 for no value kind).
int64_t ParamKindMin(const GsdPrmDef& def);
int64_t ParamKindMax(const GsdPrmDef& def);
// The parameter's range as its definition gives it: Min and Max, signed for
// the signed kinds.
int64_t ParamRangeMin(const GsdPrmDef& def);
int64_t ParamRangeMax(const GsdPrmDef& def);
// The first name of text list `textList` of `lists` whose value is the
// parameter's (its bit, bit range or whole value); "Error" when there is none.
std::string GetParamText(const GsdTextLists& lists, const ConfDp& rec, int32_t offset, int32_t textList,
                         const GsdPrmDef& def);
// Item index of the text list goes into the parameter: into its bit or bit
// range, or whole into its one, two or four bytes (two's complement for a
// negative value); then PrmData is rewritten. Nothing for an index or list
// out of range, or a parameter past PrmDataLen.
ParamEdit SetParamFromChoice(const GsdTextLists& lists, ConfDp& rec, int32_t offset, int32_t textList,
                             const GsdPrmDef& def, int32_t index);
