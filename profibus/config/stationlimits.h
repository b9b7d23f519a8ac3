// What one station of the table may carry: the bounds of the master's
// telegrams and of its per-station buffer, and those the station's GSD file
// states. The grid refuses an addition past them, and the build a table that
// passes them, so that no station is configured that the bus cannot start.
// Also the watchdog's two Set_Prm factors.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "profibus/config/confdp.h"

// The longest SD2 telegram is 255 bytes: its data unit at most 249.
constexpr int kMaxSd2DataUnit = 249;
constexpr int kMaxPrmBytes = kMaxSd2DataUnit - 12;    // after Set_Prm's fixed bytes
constexpr int kMaxCfgBytes = kMaxSd2DataUnit - 5;     // after Chk_Cfg's addresses and SAPs
constexpr int kMaxOutputBytes = kMaxSd2DataUnit - 3;  // after Data_Exchange's addresses and code
// The master keeps a station's last inputs in a buffer of this size.
constexpr int kMasterInputBytes = 128;

// The limits a GSD file states for its station; -1 where it states none.
struct GsdLimits {
  int32_t MaxModule = -1;
  int32_t MaxInputLen = -1;
  int32_t MaxOutputLen = -1;
  int32_t MaxDataLen = -1;
};

// What a station's records add up to, as the master builds its slot.
struct StationLoad {
  int32_t Modules = 0;   // module records that send configuration bytes
  int32_t Inputs = 0;
  int32_t Outputs = 0;
  int32_t PrmBytes = 0;  // user parameter bytes (PrmDataLen)
  int32_t CfgBytes = 0;  // configuration bytes (items of PrmInit)
};

// Adds one record to its station's load.
void AddToLoad(StationLoad& load, const ConfDp& record);

// The first bound the load passes, named with its value and the load's
// ("Max_Input_Len = 128 : 146 octets en entrée"); the GSD's limits when
// given, then the master's. Empty when the station can be carried.
std::string BrokenStationLimit(const StationLoad& load, const GsdLimits* gsd);

// How the build learns a GSD file's limits: the GSD readers install it when
// the main screen starts. Nothing when the file cannot be read; without a
// reader only the master's bounds are checked.
using GsdLimitsReader = std::function<std::optional<GsdLimits>(std::string_view gsdFile)>;
void SetGsdLimitsReader(GsdLimitsReader reader);
std::optional<GsdLimits> ReadStationGsdLimits(std::string_view gsdFile);

// The first record whose station number is none the master serves (1 to
// 126; 0 is an empty row), named by its line counted from 1: the refusal
// the build gives. Empty when every number is one.
std::string CheckStationNumbers(const ConfDp* records, int count);

// Checks every station of the records against its limits, in table order:
// empty when all fit, else the refusal naming the line (counted from 1)
// where the first one passes a bound.
std::string CheckStationLimits(const ConfDp* records, int count);

// --- The watchdog -------------------------------------------------------------

// Set_Prm carries the watchdog as two factors of 1..255 whose product counts
// 10 ms; the table holds it in units of 100 ms (0 = off).
struct WatchdogFactors {
  uint8_t First;
  uint8_t Second;
};
// The longest watchdog the factors carry exactly, in units of 100 ms.
constexpr unsigned kMaxExactWatchdog = 6477;
// The factors of exactly that watchdog: 10 and the value up to 255, beyond
// it the pair with the smallest first factor; nothing when no pair carries
// it. 0 (off) gives 10 and 0.
std::optional<WatchdogFactors> ExactWatchdogFactors(unsigned units);
// The factors of the shortest watchdog at least as long that they carry (the
// longest, 255 and 255, beyond it).
WatchdogFactors WatchdogFactorsFor(unsigned units);
// The nearest watchdogs below and above that the factors carry exactly (0
// when there is none on that side).
void NearestExactWatchdogs(unsigned units, unsigned& below, unsigned& above);

// --- The bus round ------------------------------------------------------------

// The master's fixed minimum station delay, in bit times: the soonest a
// station answers.
constexpr uint8_t kMasterMinTsdr = 37;
// The pause after an answer's last byte that ends it.
constexpr uint32_t kAnswerEndGapMicros = 2000;

// How long one telegram and its answer hold the line at a line rate (bit/s),
// in µs: both frames at 11 bits a character, the station's answer delay,
// the pause that ends the answer, and the card's own time around them.
uint32_t TelegramMicros(int requestBytes, int answerBytes, double lineRate);
// A station's turn in a round: the longer of its data exchange and of the
// Slave_Diag that keeps its watchdog while the caller is not round yet.
uint32_t StationTurnMicros(int inputs, int outputs, double lineRate);
// The smallest watchdog, in units of 100 ms, that every station of the
// records keeps when the master serves them in turn at `speed`: a round of
// their turns, with room left for start-ups and for callers that come late.
// 0 when the card does not run that speed.
unsigned SmallestWatchdog(const ConfDp* records, int count, int32_t speed);
// The refusal naming the first head station whose watchdog is shorter,
// with the smallest that holds; empty when every one holds (or the card
// does not run that speed: the open refuses it).
std::string CheckWatchdogRound(const ConfDp* records, int count, int32_t speed);
