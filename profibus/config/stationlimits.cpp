/*
 * Checks a table of ConfDp records, station by station, against the master's bounds and against
 * any limits a GSD reader reports, and derives watchdog settings from bus timing. Records are
 * grouped by NumEsclave in a std::map. AddToLoad folds each record into its station's StationLoad,
 * and BrokenStationLimit tests the running total after each record, so a refusal names the line
 * where a bound is first passed. GSD limits come through the reader set by SetGsdLimitsReader;
 * without one, only the master's bounds apply. The watchdog part turns 100 ms units into the two
 * Set_Prm factors and sizes the smallest watchdog from the summed station turns at the card's line
 * rate.
 */
#include "profibus/config/stationlimits.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "profibus/config/cardspeeds.h"

namespace {

// The reader lives in a function-local static, built on first call, which SetGsdLimitsReader
// overwrites and ReadStationGsdLimits uses.
GsdLimitsReader& Reader() {
  static GsdLimitsReader reader;
  return reader;
}

// Items of a list that are not empty, as the master stores them.
int32_t ListItems(std::string_view list) {
  // Counts only non-empty items: "1,,2" gives 2, ",3," gives 1 and "" gives 0.
  int32_t n = 0;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    if ((comma == std::string_view::npos ? list.size() : comma) != 0) ++n;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return n;
}

// Byte positions of a parameter list: an empty item holds its place.
int32_t ListPositions(std::string_view list) {
  // Unlike ListItems, every position counts: "1,,2" gives 3, "5" gives 1 and "" gives 0.
  return list.empty() ? 0 : int32_t(std::count(list.begin(), list.end(), ',')) + 1;
}

// For example, Passed("Max_Module", 8, kGsd, 9, " modules") gives "Max_Module = 8 (fichier GSD) :
// 9 modules".
std::string Passed(const char* bound, int32_t limit, const char* where, int32_t have, const char* what) {
  return std::string(bound) + " = " + std::to_string(limit) + where + " : " + std::to_string(have) + what;
}

constexpr const char* kGsd = " (fichier GSD)";
constexpr const char* kMaster = " (ma\xEEtre)";
constexpr const char* kInputs = " octets en entr\xE9" "e";
constexpr const char* kOutputs = " octets en sortie";

constexpr unsigned kFactorMax = 255;
constexpr unsigned kTicksPerUnit = 10;  // 100 ms in the factors' 10 ms

// The pair whose product is `ticks`, smallest first factor first.
std::optional<WatchdogFactors> FactorsOf(unsigned ticks) {
  // Starting at ceil(ticks / 255) skips every first factor whose partner would exceed 255. For
  // 3000 it starts at 12, which divides evenly to 250, giving {12, 250}. The f != 0 test covers
  // ticks 0, where the start is 0. A prime above 255 finds no pair.
  for (unsigned f = (ticks + kFactorMax - 1) / kFactorMax; f <= kFactorMax; ++f)
    if (f != 0 && ticks % f == 0 && ticks / f <= kFactorMax)
      return WatchdogFactors{uint8_t(f), uint8_t(ticks / f)};
  return std::nullopt;
}

}  // namespace

// A record counts as a module only when it is not the head and its PrmInit lists at least one
// item. Inputs, outputs and PrmDataLen are added for every record.
void AddToLoad(StationLoad& load, const ConfDp& r) {
  const int32_t cfg = r.PrmInit.Empty() ? 0 : ListItems(r.PrmInit.Text());
  if (!r.TeteDeBus && cfg > 0) ++load.Modules;
  load.Inputs += r.InputByte;
  load.Outputs += r.OutputByte;
  load.PrmBytes += r.PrmDataLen;
  load.CfgBytes += cfg;
}

// Bounds are tested in a fixed order, the GSD's first, and only the first one passed is reported.
// A GSD limit of -1 is skipped, and Max_Data_Len compares inputs plus outputs.
std::string BrokenStationLimit(const StationLoad& load, const GsdLimits* gsd) {
  if (gsd) {
    if (gsd->MaxModule >= 0 && load.Modules > gsd->MaxModule)
      return Passed("Max_Module", gsd->MaxModule, kGsd, load.Modules, " modules");
    if (gsd->MaxInputLen >= 0 && load.Inputs > gsd->MaxInputLen)
      return Passed("Max_Input_Len", gsd->MaxInputLen, kGsd, load.Inputs, kInputs);
    if (gsd->MaxOutputLen >= 0 && load.Outputs > gsd->MaxOutputLen)
      return Passed("Max_Output_Len", gsd->MaxOutputLen, kGsd, load.Outputs, kOutputs);
    if (gsd->MaxDataLen >= 0 && load.Inputs + load.Outputs > gsd->MaxDataLen)
      return Passed("Max_Data_Len", gsd->MaxDataLen, kGsd, load.Inputs + load.Outputs,
                    " octets en entr\xE9" "e et en sortie");
  }
  // The master's bounds apply with or without GSD limits: 128 input bytes and 246 output bytes.
  if (load.Inputs > kMasterInputBytes)
    return Passed("Entr\xE9" "es par station", kMasterInputBytes, kMaster, load.Inputs, kInputs);
  if (load.Outputs > kMaxOutputBytes)
    return Passed("Sorties par station", kMaxOutputBytes, kMaster, load.Outputs, kOutputs);
  if (load.PrmBytes > kMaxPrmBytes)
    return Passed("Param\xE8tres par station", kMaxPrmBytes, kMaster, load.PrmBytes, " octets de param\xE8tres");
  if (load.CfgBytes > kMaxCfgBytes)
    return Passed("Configuration par station", kMaxCfgBytes, kMaster, load.CfgBytes,
                  " octets de configuration");
  return {};
}

void SetGsdLimitsReader(GsdLimitsReader reader) { Reader() = std::move(reader); }

std::optional<GsdLimits> ReadStationGsdLimits(std::string_view gsdFile) {
  // With no reader or no GSD name there is nothing, so the station is checked against the master's
  // bounds only.
  if (!Reader() || gsdFile.empty()) return std::nullopt;
  return Reader()(gsdFile);
}

std::string CheckStationNumbers(const ConfDp* records, int count) {
  for (int i = 0; i < count; ++i) {
    ConfDp rec;
    std::memcpy(&rec, records + i, sizeof rec);
    // Only the upper bound is tested here; 0 passes as an empty row.
    if (rec.NumEsclave > 126)
      return "Num\xE9ro de station invalide, ligne " + std::to_string(i + 1) + " : " + std::to_string(rec.NumEsclave);
  }
  return {};
}

std::string CheckStationLimits(const ConfDp* records, int count) {
  struct Station {
    StationLoad load;
    std::optional<GsdLimits> gsd;
  };
  // Keyed by station number, so one station's records need not be adjacent, and its load grows
  // across the whole table.
  std::map<int, Station> stations;
  for (int i = 0; i < count; ++i) {
    ConfDp rec;
    std::memcpy(&rec, records + i, sizeof rec);
    if (rec.NumEsclave == 0) continue;
    Station& s = stations[rec.NumEsclave];
    // A parameter list that fills its slot and lists fewer bytes than the
    // record counts was cut: the missing bytes would go out as zeros.
    const int32_t listed = ListPositions(rec.PrmData.Text());
    if (rec.PrmData.Len == sizeof rec.PrmData.Chars && listed < rec.PrmDataLen)
      return "Limite d\xE9pass\xE9" "e, ligne " + std::to_string(i + 1) + ", station " +
             std::to_string(rec.NumEsclave) + " : PrmDataLen = " + std::to_string(rec.PrmDataLen) +
             " : " + std::to_string(listed) + " octets dans les " + std::to_string(sizeof rec.PrmData.Chars) +
             " caract\xE8res de PrmData";
    // GSD limits are read only at a head record. Module records seen before their head are checked
    // against the master's bounds alone, and a later head record of the same station replaces the
    // limits.
    if (rec.TeteDeBus) s.gsd = ReadStationGsdLimits(rec.GsdName.Text());
    AddToLoad(s.load, rec);
    // Testing after every record makes the reported line the one that first pushes its station
    // past a bound.
    const std::string broken = BrokenStationLimit(s.load, s.gsd ? &*s.gsd : nullptr);
    if (!broken.empty())
      return "Limite d\xE9pass\xE9" "e, ligne " + std::to_string(i + 1) + ", station " +
             std::to_string(rec.NumEsclave) + " : " + broken;
  }
  return {};
}

std::optional<WatchdogFactors> ExactWatchdogFactors(unsigned units) {
  // 0 (off) gives {10, 0}. Up to 255, a first factor of 10 is exact: 50 units gives {10, 50},
  // which is 500 ticks of 10 ms, or 5 s.
  if (units == 0) return WatchdogFactors{kTicksPerUnit, 0};
  if (units <= kFactorMax) return WatchdogFactors{kTicksPerUnit, uint8_t(units)};
  if (units > kMaxExactWatchdog) return std::nullopt;
  // Beyond 255 the factors of units × 10 ticks are searched: 300 units is 3000 ticks, which gives
  // {12, 250}.
  return FactorsOf(units * kTicksPerUnit);
}

WatchdogFactors WatchdogFactorsFor(unsigned units) {
  if (const auto exact = ExactWatchdogFactors(units)) return *exact;
  // Walks upward one 10 ms tick at a time from just above the target, so the result need not be a
  // whole number of 100 ms units. The walk stays below 255 × 255, and {255, 255} is the fallback.
  for (unsigned ticks = units * kTicksPerUnit + 1; ticks < kFactorMax * kFactorMax; ++ticks)
    if (const auto f = FactorsOf(ticks)) return *f;
  return WatchdogFactors{kFactorMax, kFactorMax};
}

void NearestExactWatchdogs(unsigned units, unsigned& below, unsigned& above) {
  // The downward loop decrements before testing, so it tries units − 1 down to 1, starting no
  // higher than 6477. Every value up to 255 is exact, so units = 1 leaves below at 0.
  below = above = 0;
  for (unsigned u = std::min(units, kMaxExactWatchdog + 1); u-- > 1;)
    if (ExactWatchdogFactors(u)) {
      below = u;
      break;
    }
  // Stops at 6477, so above stays 0 when units is already 6477 or more.
  for (unsigned u = units + 1; u <= kMaxExactWatchdog; ++u)
    if (ExactWatchdogFactors(u)) {
      above = u;
      break;
    }
}

namespace {

// A PROFIBUS character is 11 bits: a start bit, 8 data bits, a parity bit and a stop bit.
constexpr double kBitsPerChar = 11;
// Register accesses and the transmitter's last character around one
// telegram: what the card adds to the bytes' own time.
constexpr uint32_t kCardMicrosPerTelegram = 200;
// A Slave_Diag request and its answer with the six standard bytes.
constexpr int kDiagRequestBytes = 11;
constexpr int kDiagAnswerBytes = 17;
// The round may fill two thirds of a watchdog: the rest is for start-ups
// and for a caller that comes round late.
constexpr unsigned kRoundShareNum = 3, kRoundShareDen = 2;
constexpr unsigned kMicrosPerWatchdogUnit = 100000;

}  // namespace

uint32_t TelegramMicros(int requestBytes, int answerBytes, double lineRate) {
  // The !(x > 0) form also turns a NaN rate into UINT32_MAX.
  if (!(lineRate > 0)) return UINT32_MAX;
  // The station delay counts only when an answer comes. With 6 request bytes and 1 answer byte at
  // 1.5 Mbit/s: 11 × 7 + 37 = 114 bits, which is 76 µs; adding 2000 and 200 gives 2276 µs.
  const double bits = kBitsPerChar * (requestBytes + answerBytes) + (answerBytes > 0 ? kMasterMinTsdr : 0);
  // Adding 0.999 before truncating rounds the line time up to whole microseconds.
  return uint32_t(bits * 1e6 / lineRate + 0.999) + kAnswerEndGapMicros + kCardMicrosPerTelegram;
}

uint32_t StationTurnMicros(int inputs, int outputs, double lineRate) {
  // SD2 with the outputs, or the SD1 poll; SD2 with the inputs, or the short
  // acknowledgement.
  const int request = outputs > 0 ? 9 + outputs : 6;
  // With 4 outputs and 2 inputs, the request is 13 bytes and the answer is 11 bytes.
  const int answer = inputs > 0 ? 9 + inputs : 1;
  // Taking the longer of the two keeps every station's turn at least as long as a Slave_Diag
  // exchange.
  return std::max(TelegramMicros(request, answer, lineRate),
                  TelegramMicros(kDiagRequestBytes, kDiagAnswerBytes, lineRate));
}

namespace {

struct Round {
  uint64_t micros = 0;
  int stations = 0;
};

Round BusRound(const ConfDp* records, int count, double lineRate) {
  std::map<int, StationLoad> stations;
  for (int i = 0; i < count; ++i) {
    ConfDp rec;
    std::memcpy(&rec, records + i, sizeof rec);
    // Numbers outside 1 to 126 are left out of the round. All of a station's records add to one
    // load, so each station takes a single turn.
    if (rec.NumEsclave >= 1 && rec.NumEsclave <= 126) AddToLoad(stations[rec.NumEsclave], rec);
  }
  Round r;
  for (const auto& [station, load] : stations) {
    r.micros += StationTurnMicros(load.Inputs, load.Outputs, lineRate);
    ++r.stations;
  }
  return r;
}

unsigned WatchdogUnitsFor(const Round& r) {
  // A round of 150000 µs needs 225000 µs, which rounds up to 3 units (300 ms). An empty round
  // still gives 1.
  const uint64_t needed = r.micros * kRoundShareNum / kRoundShareDen;
  return unsigned(std::max<uint64_t>(1, (needed + kMicrosPerWatchdogUnit - 1) / kMicrosPerWatchdogUnit));
}

}  // namespace

unsigned SmallestWatchdog(const ConfDp* records, int count, int32_t speed) {
  const double rate = CardLineRate(speed);
  // CardLineRate gives no positive rate for a speed the card does not run.
  if (!(rate > 0)) return 0;
  return WatchdogUnitsFor(BusRound(records, count, rate));
}

std::string CheckWatchdogRound(const ConfDp* records, int count, int32_t speed) {
  const double rate = CardLineRate(speed);
  if (!(rate > 0)) return {};
  const Round round = BusRound(records, count, rate);
  const unsigned smallest = WatchdogUnitsFor(round);
  for (int i = 0; i < count; ++i) {
    ConfDp rec;
    std::memcpy(&rec, records + i, sizeof rec);
    // Only head records of stations 1 to 126 with a watchdog that is on and below the smallest are
    // refused, and the first one in table order is reported. The message shows units × 100 as
    // milliseconds.
    if (!rec.TeteDeBus || rec.NumEsclave < 1 || rec.NumEsclave > 126 || rec.WatchDog == 0 || rec.WatchDog >= smallest)
      continue;
    return "Chien de garde trop court, ligne " + std::to_string(i + 1) + ", station " + std::to_string(rec.NumEsclave) +
           " : " + std::to_string(unsigned(rec.WatchDog) * 100) + " ms ; " + std::to_string(round.stations) +
           " stations \xE0 " + std::to_string(speed) + " bauds demandent au moins " + std::to_string(smallest * 100) +
           " ms";
  }
  return {};
}
