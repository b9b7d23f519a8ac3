// The configuration record of a Profibus-DP station or module. Its bytes are
// a file format (the .DP file) and the table handed to the exchange library,
// so the layout is fixed to the byte and checked below.
#pragma once
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/system/wintypes.h"

#pragma pack(push, 1)

// A length-prefixed 8-bit (Windows-1252) text in a 256-byte slot. Bytes past
// the length are not part of the text; they are kept as read so that a table
// read and written back is identical byte for byte.
struct TextSlot {
  BYTE Len;
  char Chars[255];

  std::string Text() const { return std::string(Chars, Len); }
  bool Empty() const { return Len == 0; }
  // Cuts to 255 characters; the rest of the slot is zeroed so that no old
  // text lingers in a saved file.
  void SetText(std::string_view t) {
    const size_t n = t.size() < sizeof Chars ? t.size() : sizeof Chars;
    Len = static_cast<BYTE>(n);
    if (n != 0) std::memcpy(Chars, t.data(), n);  // an empty view may have no data
    std::memset(Chars + n, 0, sizeof Chars - n);
  }
  void Clear() { SetText({}); }
};

struct ConfDp {
  BYTE TeteDeBus;      // 1 = head-station record, 0 = module record
  WORD MinSInterval;   // stored and generated, never sent on the bus
  WORD NumEsclave;     // station number; 0 marks an empty record
  WORD PrmDataLen;     // user parameter bytes listed in PrmData
  TextSlot PrmData;    // "n,n,..." decimal, or hexadecimal after "$"
  TextSlot PrmInit;    // configuration (identifier) bytes, same form
  WORD Ident;          // ident number (head-station records)
  TextSlot GsdName;    // GSD file the record was made from
  TextSlot Model_name; // device or module name
  WORD InputByte;
  WORD OutputByte;
  TextSlot PLCCde;       // Boolean variable gating the station; empty = always
  TextSlot PLCStockage;  // variable holding this record's data
  WORD WatchDog;         // units of 100 ms, 0 = off (head-station records)
  TextSlot Commentaire;
};

#pragma pack(pop)

static_assert(sizeof(TextSlot) == 256);
static_assert(sizeof(ConfDp) == 1807);
static_assert(offsetof(ConfDp, TeteDeBus) == 0);
static_assert(offsetof(ConfDp, MinSInterval) == 1);
static_assert(offsetof(ConfDp, NumEsclave) == 3);
static_assert(offsetof(ConfDp, PrmDataLen) == 5);
static_assert(offsetof(ConfDp, PrmData) == 7);
static_assert(offsetof(ConfDp, PrmInit) == 263);
static_assert(offsetof(ConfDp, Ident) == 519);
static_assert(offsetof(ConfDp, GsdName) == 521);
static_assert(offsetof(ConfDp, Model_name) == 777);
static_assert(offsetof(ConfDp, InputByte) == 1033);
static_assert(offsetof(ConfDp, OutputByte) == 1035);
static_assert(offsetof(ConfDp, PLCCde) == 1037);
static_assert(offsetof(ConfDp, PLCStockage) == 1293);
static_assert(offsetof(ConfDp, WatchDog) == 1549);
static_assert(offsetof(ConfDp, Commentaire) == 1551);
// The integers are stored little-endian, as this target holds them.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

constexpr int kConfigRecordCount = 128;

// The configuration table, indexed from 1 like the grid rows it backs.
// Records are contiguous, so the table is also the 231,296 bytes of a .DP
// file and the array handed to the exchange library.
struct ConfTable {
  ConfDp Records[kConfigRecordCount];

  static constexpr bool ValidRow(int i) { return i >= 1 && i <= kConfigRecordCount; }
  ConfDp& operator[](int i) {
    assert(ValidRow(i));
    return Records[i - 1];
  }
  const ConfDp& operator[](int i) const {
    assert(ValidRow(i));
    return Records[i - 1];
  }
};
static_assert(sizeof(ConfTable) == 231296);
