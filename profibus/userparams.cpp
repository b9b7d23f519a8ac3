/*
 * Keeps a record's parameter bytes as PrmData text, a comma-separated list of numbers, and reads
 * or writes single parameters in it. Each get or set parses the whole text into a ParamBytes copy
 * with ReadParamBytes and works on that copy. Each set then writes the copy back through
 * WriteParamBytes as "$XX" hex items. A parameter is addressed by byte offset and kind: 1 is one
 * bit, 2 a bit range, and 3, 4 and 5 are big-endian values of 1, 2 or 4 bytes.
 */
#include "profibus/userparams.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "profibus/numconv.h"

namespace {

constexpr size_t kPrmDataChars = 255;

// Kinds 3, 4 and 5 give widths 1, 2 and 4; bit kinds and unknown kinds give 0, which Fits rejects.
int WidthOf(uint8_t kind) { return kind == 3 ? 1 : kind == 4 ? 2 : kind == 5 ? 4 : 0; }

// For example, width 4 needs offset at most kParamByteCount - 4.
bool Fits(int32_t offset, int width) { return width > 0 && offset >= 0 && offset <= kParamByteCount - width; }

bool ValidList(int32_t textList) { return textList >= 0 && textList < kGsdTextListCount; }

// The parameter's value as its text list names it.
uint32_t ListedValue(const ParamBytes& bytes, const ConfDp& rec, int32_t offset, const GsdPrmDef& def) {
  const uint8_t b = bytes[offset];
  switch (def.Kind) {
    case 1: return GetBit(b, def.FirstBit);
    case 2: return GetBitArea(b, def.FirstBit, def.LastBit);
    case 4:
    // These kinds reread the record text rather than using bytes; kind 3 falls to the default
    // single byte.
    case 5: return GetParamValue(rec, offset, def.Kind);
    default: return b;
  }
}

}  // namespace

ParamBytes ReadParamBytes(const ConfDp& rec) {
  ParamBytes bytes{};
  const std::string text = rec.PrmData.Text();
  std::string_view rest(text);
  // Stops after kParamByteCount items or when the text runs out; unnamed bytes stay 0, and the
  // uint8_t cast keeps only the low byte.
  for (int k = 0; k < kParamByteCount && !rest.empty(); ++k) {
    const size_t comma = rest.find(',');
    bytes[k] = static_cast<uint8_t>(kov::TolerantStrToInt(rest.substr(0, comma)));
    // No comma left means this item was the last.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return bytes;
}

std::string ParamBytesText(const ParamBytes& bytes, int count) {
  std::string s;
  for (int i = 0; i < std::min(count, kParamByteCount); ++i) {
    char item[8];
    std::snprintf(item, sizeof item, "%s$%02X", i ? "," : "", static_cast<unsigned>(bytes[i]));
    // Stops before passing 255 characters, dropping later bytes; each item after the first adds 4
    // characters, as in "$0A,$FF".
    if (s.size() + std::string_view(item).size() > kPrmDataChars) break;
    s += item;
  }
  return s;
}

void WriteParamBytes(ConfDp& rec, const ParamBytes& bytes) {
  // Only the first PrmDataLen bytes are written, so later bytes read back as 0.
  rec.PrmData.SetText(ParamBytesText(bytes, rec.PrmDataLen));
}

uint8_t GetBit(uint8_t b, int32_t n) { return n >= 0 && n <= 7 ? (b >> n) & 1 : 0; }

uint8_t GetBitArea(uint8_t b, int32_t first, int32_t last) {
  if (last < first || first < 0 || first > 7) return 0;
  // A last bit above 7 is clamped; first 2 and last 4 give width 3, returning bits 2 to 4.
  const int width = std::min(last, 7) - first + 1;
  return static_cast<uint8_t>((b >> first) & ((1u << width) - 1));
}

uint8_t SetBit(uint8_t b, int32_t n, bool on) {
  if (n < 0 || n > 7) return b;
  return static_cast<uint8_t>(on ? b | (1u << n) : b & ~(1u << n));
}

uint8_t SetBitArea(uint8_t b, int32_t first, int32_t last, int32_t value) {
  if (last < first || first < 0 || first > 7) return b;
  const uint32_t mask = ((1u << (std::min(last, 7) - first + 1)) - 1) << first;
  return static_cast<uint8_t>((b & ~mask) | (static_cast<uint32_t>(value) << first));
}

uint32_t GetParamValue(const ConfDp& rec, int32_t offset, uint8_t kind) {
  const int width = WidthOf(kind);
  if (!Fits(offset, width)) return 0;
  const ParamBytes bytes = ReadParamBytes(rec);
  uint32_t v = 0;
  // Big-endian: kind 4 over bytes 0x12, 0x34 gives 0x1234.
  for (int i = 0; i < width; ++i) v = (v << 8) | bytes[offset + i];
  return v;
}

void SetParamValue(ConfDp& rec, int32_t offset, uint8_t kind, uint32_t value) {
  const int width = WidthOf(kind);
  if (!Fits(offset, width)) return;
  ParamBytes bytes = ReadParamBytes(rec);
  // Fills from the last byte backwards, so value bits beyond width are dropped.
  for (int i = width - 1; i >= 0; --i, value >>= 8) bytes[offset + i] = static_cast<uint8_t>(value);
  WriteParamBytes(rec, bytes);
}

std::string GetParamText(const ConfDp& rec, int32_t offset, int32_t textList, const GsdPrmDef& def) {
  // Bit kinds have width 0, so at least one byte must fit.
  if (!ValidList(textList) || !Fits(offset, std::max(WidthOf(def.Kind), 1))) return "Error";
  const uint32_t v = ListedValue(ReadParamBytes(rec), rec, offset, def);
  // The first item with a matching value wins.
  for (const GsdTextItem& item : GsdItems[textList])
    if (static_cast<uint32_t>(item.Value) == v) return item.Text;
  return "Error";
}

void SetParamFromChoice(ConfDp& rec, int32_t offset, int32_t textList, const GsdPrmDef& def,
                        int32_t index) {
  if (!ValidList(textList) || index < 0 || static_cast<size_t>(index) >= GsdItems[textList].size())
    return;
  if (def.Kind < 1 || def.Kind > 5 || !Fits(offset, std::max(WidthOf(def.Kind), 1))) return;
  // Only the item value's low byte is kept.
  const uint8_t v = static_cast<uint8_t>(GsdItems[textList][index].Value);
  ParamBytes bytes = ReadParamBytes(rec);
  uint8_t* at = &bytes[offset];
  switch (def.Kind) {
    case 1: *at = SetBit(*at, def.FirstBit, v != 0); break;
    case 2: *at = SetBitArea(*at, def.FirstBit, def.LastBit, v); break;
    default: {
      const int width = WidthOf(def.Kind);
      // Clears the leading bytes and stores the choice in the last, big-endian as in
      // SetParamValue.
      std::fill(at, at + width - 1, 0);
      at[width - 1] = v;
    }
  }
  WriteParamBytes(rec, bytes);
}
