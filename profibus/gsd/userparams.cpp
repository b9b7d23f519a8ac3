/*
 * Reads a record's PrmData text into a 256-byte array, changes a bit, a bit range or a big-endian
 * one-, two- or four-byte value at an offset, and writes the array back as text. Each setter reads
 * the bytes fresh with ReadParamBytes and changes only its own part. It then hands the whole array
 * to WriteParamBytes, which turns the first PrmDataLen bytes into $hh items, or into decimal items
 * when those pass 255 characters. Setters check the offset against the array (Fits) and against
 * PrmDataLen (PastLength) first, so a refused edit leaves PrmData as it was. Text-list lookups
 * compare each item's value, mapped to the signed reading of narrow kinds, with the stored value.
 */
#include "profibus/gsd/userparams.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "runtime/stores/numconv.h"

namespace {

// The longest text PrmData takes; JoinedItems gives up as soon as its text passes this.
constexpr size_t kPrmDataChars = 255;

int WidthOf(uint8_t kind) { return PrmKindWidth(kind); }

// True when all width bytes from offset lie within the 256 bytes, so width 2 fits offsets 0..254;
// a width of 0 never fits.
bool Fits(int32_t offset, int width) { return width > 0 && offset >= 0 && offset <= kParamByteCount - width; }

// The bytes PrmData carries end at PrmDataLen; a parameter after them would
// be dropped by the rewrite.
bool PastLength(const ConfDp& rec, int32_t offset, int width) { return offset + width > rec.PrmDataLen; }

bool ValidList(int32_t textList) { return textList >= 0 && textList < kGsdTextListCount; }

// The parameter's value as its text list names it.
uint32_t ListedValue(const ParamBytes& bytes, const ConfDp& rec, int32_t offset, const GsdPrmDef& def) {
  const uint8_t b = bytes[offset];
  switch (def.Kind) {
    case kPrmBit: return GetBit(b, def.FirstBit);
    case kPrmBitArea: return GetBitArea(b, def.FirstBit, def.LastBit);
    // Value kinds come back sign-extended from GetParamValue; a kind with no width falls back to
    // the raw byte.
    default: return WidthOf(def.Kind) ? GetParamValue(rec, offset, def.Kind) : b;
  }
}

// A text list's value as a parameter of a signed kind holds it: one written
// as the width's bits (255 for a Signed8's -1) names the negative value.
int32_t ListValueOf(const GsdPrmDef& def, int32_t value) {
  const int width = WidthOf(def.Kind);
  // Four-byte kinds need no mapping, because the later cast to uint32_t already matches their
  // pattern.
  if (!PrmKindSigned(def.Kind) || width >= 4) return value;
  const int64_t span = int64_t(1) << (8 * width);
  // Signed8 example: span is 256, so an item value of 255 lies in 128..255 and becomes 255 - 256 =
  // -1. Cast back, that is 0xFFFFFFFF, matching the sign-extended byte; values below 128 or from
  // 256 up are kept.
  return value >= span / 2 && value < span ? static_cast<int32_t>(value - span) : value;
}

}  // namespace

// Each comma-separated item keeps only the low 8 bits of TolerantStrToInt, so "$1FF" gives 0xFF
// and an empty item (",,") gives 0; items past the 256th are dropped.
ParamBytes ReadParamBytes(const ConfDp& rec) {
  ParamBytes bytes{};
  const std::string text = rec.PrmData.Text();
  std::string_view rest(text);
  for (int k = 0; k < kParamByteCount && !rest.empty(); ++k) {
    const size_t comma = rest.find(',');
    bytes[k] = static_cast<uint8_t>(kov::TolerantStrToInt(rest.substr(0, comma)));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return bytes;
}

namespace {

std::optional<std::string> JoinedItems(const ParamBytes& bytes, int count, const char* format) {
  std::string s;
  for (int i = 0; i < std::min(count, kParamByteCount); ++i) {
    // One item is at most a comma, "$hh" or three digits, plus the terminator: 5 characters.
    char item[8];
    std::snprintf(item, sizeof item, format, i ? "," : "", static_cast<unsigned>(bytes[i]));
    s += item;
    // Stops at the first item that passes 255 characters: 64 hex bytes take 64*3 + 63 = 255
    // characters, and a 65th makes 259.
    if (s.size() > kPrmDataChars) return std::nullopt;
  }
  return s;
}

}  // namespace

std::optional<std::string> ParamBytesText(const ParamBytes& bytes, int count) {
  // Decimal items take 1 to 3 digits each, so they can fit where hex cannot: 100 zero bytes take
  // 199 characters.
  if (auto hex = JoinedItems(bytes, count, "%s$%02X")) return hex;
  return JoinedItems(bytes, count, "%s%u");
}

ParamEdit WriteParamBytes(ConfDp& rec, const ParamBytes& bytes) {
  // Only the first PrmDataLen bytes are written, so any byte past it is lost; this is why the
  // setters refuse such offsets.
  const std::optional<std::string> text = ParamBytesText(bytes, rec.PrmDataLen);
  if (!text) return ParamEdit::TooLong;
  rec.PrmData.SetText(*text);
  return ParamEdit::Written;
}

uint8_t GetBit(uint8_t b, int32_t n) { return n >= 0 && n <= 7 ? (b >> n) & 1 : 0; }

uint8_t GetBitArea(uint8_t b, int32_t first, int32_t last) {
  if (last < first || first < 0 || first > 7) return 0;
  // A last bit past 7 is cut to 7. With first 2 and last 4, 0b10110100 gives width 3 and (b >> 2)
  // & 7 = 5.
  const int width = std::min(last, 7) - first + 1;
  return static_cast<uint8_t>((b >> first) & ((1u << width) - 1));
}

uint8_t SetBit(uint8_t b, int32_t n, bool on) {
  if (n < 0 || n > 7) return b;
  return static_cast<uint8_t>(on ? b | (1u << n) : b & ~(1u << n));
}

uint8_t SetBitArea(uint8_t b, int32_t first, int32_t last, int32_t value) {
  if (last < first || first < 0 || first > 7) return b;
  // With first 2 and last 4 the mask is 0b11100. Value bits beyond the width are cut off, so a
  // value of 9 writes 0b001.
  const uint32_t mask = ((1u << (std::min(last, 7) - first + 1)) - 1) << first;
  return static_cast<uint8_t>((b & ~mask) | ((static_cast<uint32_t>(value) << first) & mask));
}

uint32_t GetParamValue(const ConfDp& rec, int32_t offset, uint8_t kind) {
  const int width = WidthOf(kind);
  if (!Fits(offset, width)) return 0;
  const ParamBytes bytes = ReadParamBytes(rec);
  uint32_t v = 0;
  // Big-endian: bytes 0x12, 0x34 at offset give 0x1234.
  for (int i = 0; i < width; ++i) v = (v << 8) | bytes[offset + i];
  // A Signed16 0xFFFE has its top bit set and becomes 0xFFFFFFFE, which GetParamNumber reads as
  // -2.
  if (PrmKindSigned(kind) && width < 4 && (v >> (8 * width - 1)) != 0) v |= ~0u << (8 * width);
  return v;
}

ParamEdit SetParamValue(ConfDp& rec, int32_t offset, uint8_t kind, uint32_t value) {
  const int width = WidthOf(kind);
  if (!Fits(offset, width)) return ParamEdit::Ignored;
  if (PastLength(rec, offset, width)) return ParamEdit::PastLength;
  ParamBytes bytes = ReadParamBytes(rec);
  // Writes from the last byte backwards, shifting right each step, so only the low bytes are kept:
  // 0x12345 in two bytes gives 0x23, 0x45.
  for (int i = width - 1; i >= 0; --i, value >>= 8) bytes[offset + i] = static_cast<uint8_t>(value);
  return WriteParamBytes(rec, bytes);
}

int64_t ParamKindMin(const GsdPrmDef& def) {
  if (!PrmKindSigned(def.Kind)) return 0;
  return -(int64_t(1) << (8 * WidthOf(def.Kind) - 1));
}

int64_t ParamKindMax(const GsdPrmDef& def) {
  switch (def.Kind) {
    case kPrmBit: return def.FirstBit >= 0 && def.FirstBit <= 7 ? 1 : 0;
    // All bits of the range set: bits 2..4 give 7.
    case kPrmBitArea: return GetBitArea(0xFF, def.FirstBit, def.LastBit);
    default: {
      const int width = WidthOf(def.Kind);
      if (width == 0) return 0;
      // A two-byte kind gives 65535 unsigned or 32767 signed.
      const int bits = PrmKindSigned(def.Kind) ? 8 * width - 1 : 8 * width;
      return (int64_t(1) << bits) - 1;
    }
  }
}

int64_t ParamRangeMin(const GsdPrmDef& def) {
  // For unsigned kinds Min is read as its 32-bit pattern, so a Min of -1 gives 4294967295 instead
  // of a negative bound.
  return PrmKindSigned(def.Kind) ? int64_t{def.Min} : int64_t{static_cast<uint32_t>(def.Min)};
}

int64_t ParamRangeMax(const GsdPrmDef& def) {
  return PrmKindSigned(def.Kind) ? int64_t{def.Max} : int64_t{static_cast<uint32_t>(def.Max)};
}

int64_t GetParamNumber(const ConfDp& rec, int32_t offset, const GsdPrmDef& def) {
  if (def.Kind != kPrmBit && def.Kind != kPrmBitArea) {
    const uint32_t v = GetParamValue(rec, offset, def.Kind);
    // The sign-extended pattern becomes a negative number for signed kinds; unsigned four-byte
    // values stay positive up to 4294967295.
    return PrmKindSigned(def.Kind) ? int64_t{static_cast<int32_t>(v)} : int64_t{v};
  }
  if (!Fits(offset, 1)) return 0;
  const uint8_t b = ReadParamBytes(rec)[offset];
  return def.Kind == kPrmBit ? GetBit(b, def.FirstBit) : GetBitArea(b, def.FirstBit, def.LastBit);
}

ParamEdit SetParamNumber(ConfDp& rec, int32_t offset, const GsdPrmDef& def, int64_t value) {
  // Value kinds keep only value's low bytes: -1 written to a one-byte kind stores 0xFF.
  if (def.Kind != kPrmBit && def.Kind != kPrmBitArea)
    return SetParamValue(rec, offset, def.Kind, static_cast<uint32_t>(value));
  if (!Fits(offset, 1)) return ParamEdit::Ignored;
  if (PastLength(rec, offset, 1)) return ParamEdit::PastLength;
  ParamBytes bytes = ReadParamBytes(rec);
  uint8_t& b = bytes[offset];
  // Any nonzero number sets the bit; a bit range keeps only as many low bits as it is wide.
  b = def.Kind == kPrmBit ? SetBit(b, def.FirstBit, value != 0)
                          : SetBitArea(b, def.FirstBit, def.LastBit, static_cast<int32_t>(value));
  return WriteParamBytes(rec, bytes);
}

std::string GetParamText(const GsdTextLists& lists, const ConfDp& rec, int32_t offset, int32_t textList,
                         const GsdPrmDef& def) {
  // Only the byte at offset has to fit for kinds with width 0.
  if (!ValidList(textList) || !Fits(offset, std::max(WidthOf(def.Kind), 1))) return "Error";
  const uint32_t v = ListedValue(ReadParamBytes(rec), rec, offset, def);
  // The first item with a matching value wins, so a later duplicate is never named.
  for (const GsdTextItem& item : lists[textList])
    if (static_cast<uint32_t>(ListValueOf(def, item.Value)) == v) return item.Text;
  return "Error";
}

ParamEdit SetParamFromChoice(const GsdTextLists& lists, ConfDp& rec, int32_t offset, int32_t textList,
                             const GsdPrmDef& def, int32_t index) {
  if (!ValidList(textList) || index < 0 || static_cast<size_t>(index) >= lists[textList].size())
    return ParamEdit::Ignored;
  const int width = std::max(WidthOf(def.Kind), 1);
  // Only the bit kinds may go on without a value width.
  if (def.Kind != kPrmBit && def.Kind != kPrmBitArea && WidthOf(def.Kind) == 0) return ParamEdit::Ignored;
  if (!Fits(offset, width)) return ParamEdit::Ignored;
  if (PastLength(rec, offset, width)) return ParamEdit::PastLength;
  const int32_t value = lists[textList][index].Value;
  ParamBytes bytes = ReadParamBytes(rec);
  uint8_t* at = &bytes[offset];
  switch (def.Kind) {
    case kPrmBit: *at = SetBit(*at, def.FirstBit, static_cast<uint8_t>(value) != 0); break;
    case kPrmBitArea: *at = SetBitArea(*at, def.FirstBit, def.LastBit, static_cast<uint8_t>(value)); break;
    default: {
      uint32_t v = static_cast<uint32_t>(value);
      // Two's complement low bytes, big-endian: -2 in two bytes gives 0xFF, 0xFE.
      for (int i = width - 1; i >= 0; --i, v >>= 8) at[i] = static_cast<uint8_t>(v);
    }
  }
  return WriteParamBytes(rec, bytes);
}
