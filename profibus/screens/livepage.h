// The main screen's live page: the grid Window8 with one row per data byte
// of the configured stations, and one pass of the live exchange that sends
// the output cells, shows each station's state and diagnosis and writes the
// received inputs back, in the display format chosen on screen.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system/wintypes.h"
#include "profibus/bus/dpmaster.h"

namespace dpconf {

// Bytes of each live array, numbered from 1 in grid order.
constexpr int kLiveBytes = 2000;
// Calls of ExchangeSlave for one station in one pass before it counts as
// failed for that pass (a station whose answers keep failing only their
// check byte would otherwise hold the pass for ever).
constexpr int kLiveExchangeTries = 10;

// The three radio buttons of the display format.
struct LiveDisplayFormat {
  BYTE Binary = 0;
  BYTE Decimal = 1;
  BYTE Hex = 0;
};

class LivePage {
 public:
  // On the current grid: titles and widths, 10 rows, picture cells in column 5.
  void SetUpDiagnosisGrid();
  void NextDiagnosisRow();
  // Rebuilds Window8 from the configuration table: a row per input and
  // output byte, "0" in every output cell, and one "None" row for a station
  // without data bytes. A station's rows stand together, in the order of its
  // records. Records that would take either array past kLiveBytes are left
  // out with every record of their station and all records after them, and
  // a message says so.
  void FillDiagnosisGrid();
  // One pass of the live exchange over the rows of Window8 through `master`,
  // which the live start opened on this page's arrays.
  void ExchangeAllSlaves(DpMaster& master);

  // The configurator's DP master: the live start opens it, the passes
  // exchange through it, the stop closes it.
  DpMaster& Master() { return master_; }

  int32_t DiagRowCount = 10;  // highest prepared row
  int32_t NextDiagRow = 1;    // next row to fill
  int32_t CycleCount = 0;     // passes since the live start
  uint8_t OutputBytes[kLiveBytes + 1] = {};
  uint8_t InputBytes[kLiveBytes + 1] = {};
  // What the live start hands to the master for it to write into.
  BYTE Status[132] = {};
  BYTE DiagFlags[132] = {};
  ProBDiag DiagRecords[129] = {};
  // The live button's pressed state, and whether the exchange was started
  // and not yet stopped.
  BYTE Pressed = 0;
  BYTE Running = 0;
  LiveDisplayFormat DisplayFormat;
  // The format as the last pass saw it; a change rewrites the output cells.
  LiveDisplayFormat SeenDisplayFormat;

 private:
  DpMaster master_;
};

// The main screen's live page, which lives as long as the program.
LivePage& TheLivePage();

// " " and the eight binary digits, most significant first.
std::string ByteToBitString(uint8_t value);
// The last eight characters once blanks are gone; each "1" counts.
uint8_t BitStringToByte(std::string_view text);

}  // namespace dpconf

// The live page's master, which the project folder is kept in.
inline DpMaster& LiveMaster() { return dpconf::TheLivePage().Master(); }
