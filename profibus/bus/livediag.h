// The live diagnosis of the main screen: the grid Window8 with one row per
// data byte of the configured stations, and one pass of the live exchange
// that sends the output cells, shows each station's state and diagnosis and
// writes the received inputs back, in the display format chosen on screen.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system/wintypes.h"
#include "profibus/bus/dpmaster.h"

// Bytes of each live array, numbered from 1 in grid order.
constexpr int kLiveBytes = 2000;
// Calls of ExchangeSlave for one station in one pass before it counts as
// failed for that pass (a station whose answers keep failing only their
// check byte would otherwise hold the pass for ever).
constexpr int kLiveExchangeTries = 10;

extern int32_t DiagRowCount;    // highest prepared row
extern int32_t NextDiagRow;     // next row to fill
extern int32_t LiveCycleCount;  // passes since the live start
extern uint8_t LiveOutputBytes[kLiveBytes + 1];
extern uint8_t LiveInputBytes[kLiveBytes + 1];
// The configurator's DP master: the live page opens, exchanges and closes
// it; the project's folder is kept in it.
DpMaster& LiveMaster();
// What the live start hands to the DP master for it to write into.
extern BYTE LiveStatus[132];
extern BYTE LiveDiagFlags[132];
extern ProBDiag LiveDiagRecords[129];

// The main screen's state that the pass reads: the live button's pressed
// state and the three radio buttons of the display format.
extern BYTE LiveSwitch;
struct LiveDisplayFormat {
  BYTE Binary = 0;
  BYTE Decimal = 1;
  BYTE Hex = 0;
};
extern LiveDisplayFormat DisplayFormat;
// The format as the last pass saw it; a change rewrites the output cells.
extern LiveDisplayFormat SeenDisplayFormat;

// On the current grid: titles and widths, 10 rows, picture cells in column 5.
void SetUpDiagnosisGrid();
void NextDiagnosisRow();
// Rebuilds Window8 from the configuration table: a row per input and output
// byte, "0" in every output cell, and one "None" row for a station without
// data bytes. A station's rows stand together, in the order of its records.
// Records that would take either array past kLiveBytes are left out with
// every record of their station and all records after them, and a message
// says so.
void FillDiagnosisGrid();
// One pass of the live exchange over the rows of Window8, through the master
// the live start opened.
void ExchangeAllSlaves(DpMaster& master);

// " " and the eight binary digits, most significant first.
std::string ByteToBitString(uint8_t value);
// The last eight characters once blanks are gone; each "1" counts.
uint8_t BitStringToByte(std::string_view text);
