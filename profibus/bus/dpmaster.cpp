#include "profibus/bus/dpmaster.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/encoding.h"
#include "platform/system/hostreport.h"
#include "profibus/bus/card.h"
#include "profibus/config/dpfileio.h"
#include "runtime/stores/numconv.h"
#include "profibus/config/stationlimits.h"

namespace {

constexpr uint32_t kRetryAfterMs = 2500;
constexpr uint32_t kReadyAfterMs = 80;
constexpr int kStartupAttempts = 30;
constexpr int kLateWaitFromAttempt = 20;
constexpr int kDropAfterFailures = 6;
constexpr int64_t kWatchdogUnitMs = 100;

// What one start-up attempt sends and gets back, less the station's own
// parameter and configuration bytes: Get_Cfg, two Slave_Diag, Set_Prm and
// Chk_Cfg with their answers, and some extended diagnosis.
constexpr int64_t kAttemptFixedBytes = 120;
constexpr int64_t kBitsPerChar = 11;
// The slowest speed of the card's table, for a line whose speed is unknown.
constexpr int64_t kSlowestSpeed = 45450;
constexpr const char* kNothingOpened = "; no station is opened";
// The caller's period (from one call's start to the next) until it has
// shown it, and the part of the difference that a shorter period takes off
// the guess: a longer one counts at once.
constexpr int64_t kFirstPeriodGuessMicros = 50000;
constexpr int64_t kPeriodDecay = 4;
// A station the caller has not called while it made this many calls per
// configured station (and some) is one it no longer exchanges.
constexpr uint32_t kLetGoRounds = 3;
constexpr uint32_t kLetGoSlack = 10;
// What may pass between a look at the watchdogs and the keep-alive it sends,
// besides the telegram under way: the thread's own time.
constexpr int64_t kLookMicros = 1000;
// Keep-alives come due at half a watchdog: the other half is room for what
// delays the host itself (a busy machine stalls a process for tens of
// milliseconds). Where the bus needs longer to keep every station, they
// come due once it can, up to nine tenths.
constexpr int64_t kKeptLeastNum = 1, kKeptLeastDen = 2;
constexpr int64_t kKeptMostNum = 9, kKeptMostDen = 10;
// A wait rests this long between its looks at the watchdogs: well inside
// the time a look may take (kLookMicros), and no spin.
constexpr int64_t kWaitStepMicros = 100;
constexpr uint32_t kStuckWaitTurns = 10000;

bool ValidStation(int station) { return station >= kFirstStation && station <= kLastStation; }

uint32_t TickNow() { return GetTickCount(); }

int64_t MillisSince(uint32_t tick) { return int64_t(uint32_t(TickNow() - tick)); }

// The line rate the master's timing counts with: the card's for its speed,
// the slowest one's when the line's speed is unknown.
double LineRate(int32_t speed) {
  const double rate = CardLineRate(speed);
  return rate > 0 ? rate : CardLineRate(int32_t(kSlowestSpeed));
}

std::string SpeedList() {
  std::string list;
  for (size_t i = 0; i < std::size(kCardDivisors); ++i)
    list += (i == 0 ? "" : i + 1 == std::size(kCardDivisors) ? " or " : ", ") + std::to_string(kCardDivisors[i].speed);
  return list;
}

// How long one start-up attempt holds the bus, in ms: its waits, and its
// telegrams and answers at the line's speed.
int64_t AttemptCostMs(const DpSlaveSlot& s, int attempt, int32_t waitUnit, int32_t lineSpeed) {
  const int64_t speed = lineSpeed > 0 ? lineSpeed : kSlowestSpeed;
  const int64_t bytes = kAttemptFixedBytes + s.PrmLen + 2 * int64_t(s.CfgLen);
  const int64_t micros = 5 * int64_t(CardFirstByteMicros(int32_t(speed))) + bytes * kBitsPerChar * 1000000 / speed;
  const int64_t waits = int64_t(waitUnit) * 10 + (attempt >= kLateWaitFromAttempt ? int64_t(waitUnit) * attempt : 0);
  return waits + (micros + 999) / 1000;
}

// Appends the items of a list at `pos`; every item advances the position,
// only those that fit the buffer are stored.
int AppendList(std::string list, BYTE* bytes, int capacity, int pos) {
  int added = 0;
  std::string item;
  // Every turn shortens the list by at least one character.
  while (!list.empty()) {
    CutListItem(list, item);
    if (!item.empty()) {
      if (pos >= 0 && pos < capacity) bytes[pos] = uint8_t(kov::TolerantStrToInt(item));
      ++added;
    }
    ++pos;
  }
  return added;
}

WORD AddCapped(WORD have, int more, int cap) { return WORD(std::min(int(have) + more, cap)); }

// Why the build would refuse a table (the checks of the configurator's
// build, in its order); empty when it would build it.
std::string RefusedTable(const ConfDp* records, int count, int32_t speed) {
  std::string refusal = CheckStationNumbers(records, count);
  if (refusal.empty()) refusal = CheckStationTable(records, count);
  if (refusal.empty()) refusal = CheckStationLimits(records, count);
  if (refusal.empty()) refusal = CheckWatchdogRound(records, count, speed);
  return refusal;
}

// Station status bits of a diagnosis answer (bytes 9 and 10).
constexpr uint8_t kDiagExtended = 0x08;
constexpr uint8_t kDiagNotSupported = 0x10;
constexpr uint8_t kDiagStatic = 0x02;
// Station status 2: the station waits for its parameters.
constexpr uint8_t kDiagPrmRequest = 0x01;
// The services whose answers are read.
constexpr int kGetCfgSap = 59;
constexpr int kSlaveDiagSap = 60;

// Where a start-up attempt goes on: the FDL status request that opens a
// start-up, Get_Cfg and Slave_Diag, Set_Prm (its wait before it), Chk_Cfg
// and the Slave_Diag that judges (the late attempts' wait before them).
enum StartupStep : BYTE { kStepFdl, kStepAsk, kStepParameters, kStepCheck };

}  // namespace

DpMaster::DpMaster(Card& card)
    : DpTelegramLayer(card),
      StatusArray(internalStatus_),
      DiagFlagArray(internalDiagFlags_),
      DiagRecordArray(internalDiagRecords_),
      card_(card) {}

void DpMaster::ResetLine() {
  if (card_.ResetLine()) ++LineResetCount;
}

void DpMaster::Drop(DpSlaveSlot& s) {
  s.InDataExchange = 0;
  s.LastStartupTick = TickNow();
  StatusArray[s.Station] = 0;
}

void DpMaster::CountFailure(DpSlaveSlot& s, bool clearInputs) {
  s.FailCount += 1;
  ResetLine();
  if (s.FailCount > kDropAfterFailures) {
    Drop(s);
    if (clearInputs) std::memset(s.Inputs, 0, sizeof s.Inputs);
  }
}

bool DpMaster::ExchangeWithInputs(DpSlaveSlot& s, const uint8_t* outputs, uint8_t* inputs) {
  s.LastContactTick = TickNow();
  s.HeldMs = 0;
  SendTelegram(dptel::DataExchangeRequest(s.Station, outputs, s.OutputLen), true);
  // Only one sound frame from this very station is its answer: bytes of
  // another station's late answer, or a frame broken on the line, are none.
  const bool answered = AnswerFrom(s.Station) && AnswerLength >= s.InputLen + 9;
  const uint8_t fc = answered ? TelegramAnswer[6] : 0;
  const bool good = fc == kFcDataLow || fc == kFcDataHigh;
  if (good) {
    std::memcpy(inputs, TelegramAnswer + 7, s.InputLen);
    std::memcpy(s.Inputs, TelegramAnswer + 7, s.InputLen);
    StatusArray[s.Station] = 1;
    s.FailCount = 0;
  } else if (AnswerCodeFrom(s.Station) == kFcNoService && Refused(s)) {
    // Nothing it sent before its parameters were lost stands.
    std::memset(inputs, 0, s.InputLen);
  } else {
    std::memcpy(inputs, s.Inputs, s.InputLen);
    CountFailure(s, true);
  }
  // The diagnosis stays shown with its bytes until the station reports
  // another one or none (a read that finds no problem clears both).
  if (fc == kFcDataHigh) ReadSlaveDiag(FindSlaveSlot(s.Station));
  return good;
}

bool DpMaster::ExchangeOutputsOnly(DpSlaveSlot& s, const uint8_t* outputs) {
  s.LastContactTick = TickNow();
  s.HeldMs = 0;
  SendTelegram(dptel::DataExchangeRequest(s.Station, outputs, s.OutputLen), true);
  // A station with a diagnosis to tell answers with a frame of no data.
  const int fc = IsShortAck() ? -1 : AnswerCodeFrom(s.Station);
  if (IsShortAck() || fc == kFcDataLow || fc == kFcDataHigh) {
    StatusArray[s.Station] = 1;
    s.FailCount = 0;
  } else if (fc != kFcNoService || !Refused(s)) {
    CountFailure(s, false);
  }
  if (fc == kFcDataHigh) ReadSlaveDiag(FindSlaveSlot(s.Station));
  return true;
}

bool DpMaster::Refused(DpSlaveSlot& s) {
  StatusArray[s.Station] = 0;
  ReadSlaveDiag(FindSlaveSlot(s.Station));
  return !s.InDataExchange;
}

namespace dpmaster {

bool SlotStartable(const DpSlaveSlot& s) {
  return ValidStation(s.Station) && s.PrmLen <= kMaxPrmBytes && s.CfgLen <= kMaxCfgBytes &&
         s.InputLen <= kSlotInputBytes && s.OutputLen <= kMaxOutputBytes;
}

}  // namespace dpmaster

void DpMaster::SetStatusArray(BYTE* p) { StatusArray = p ? p : internalStatus_; }
void DpMaster::SetDiagFlagArray(BYTE* p) { DiagFlagArray = p ? p : internalDiagFlags_; }
void DpMaster::SetDiagRecordArray(ProBDiag* p) { DiagRecordArray = p ? p : internalDiagRecords_; }

void CutListItem(std::string& list, std::string& item) {
  const size_t comma = list.find(',');
  if (comma == std::string::npos) {
    item = list;
    list.clear();
  } else {
    item = list.substr(0, comma);
    list.erase(0, comma + 1);
  }
}

int DpMaster::FindSlaveSlot(int station) const {
  for (int i = 1; i <= kSlaveSlotCount; ++i)
    if (SlaveSlots[i].Station == station) return i;
  return -1;
}

void DpMaster::AllocSlaveSlot(int station) {
  // Only real station numbers get a slot: 0 is the master, 127 broadcast,
  // and the arrays written per station end at 128.
  if (!ValidStation(station)) return;
  for (int i = 1; i <= kSlaveSlotCount; ++i)
    if (SlaveSlots[i].Station == kFreeSlot) {
      SlaveSlots[i].Station = BYTE(station);
      return;
    }
}

void DpMaster::ClearSlots() {
  const uint32_t now = TickNow();
  for (int i = 1; i <= kSlaveSlotCount; ++i) {
    DpSlaveSlot& s = SlaveSlots[i];
    s.Station = kFreeSlot;
    s.Ident = 0;
    s.PrmLen = s.CfgLen = s.InputLen = s.OutputLen = 0;
    std::memset(s.PrmBytes, 0, sizeof s.PrmBytes);
    std::memset(s.CfgBytes, 0, sizeof s.CfgBytes);
    std::memset(s.Inputs, 0, sizeof s.Inputs);
    s.InDataExchange = 0;
    s.LastStartupTick = now;
    s.FailCount = 0;
    s.StartupAttempt = -1;
    s.RestartNow = 0;
    s.Starting = 0;
    s.Failing = 0;
    s.LastContactTick = now;
    s.LastCallSeq = callCount_;
    s.HeldMs = 0;
  }
}

// No station of an earlier configuration stays behind to be exchanged, or
// shown running or with a diagnosis.
void DpMaster::DropAllStations() {
  for (int i = 1; i <= kSlaveSlotCount; ++i) {
    const int st = SlaveSlots[i].Station;
    if (!ValidStation(st)) continue;
    StatusArray[st] = 0;
    DiagFlagArray[st] = 0;
    DiagRecordArray[st].Length = 0;
  }
  ClearSlots();
}

void DpMaster::Say(const std::string& text) {
  lastError_ = text;
  if (Report) Report(text);
  else ReportToHost(text);
}

void DpMaster::RefuseOpen(const std::string& why) {
  Say(why + kNothingOpened);
  DropAllStations();
  Settings.ConfigLoaded = 0;
}

void DpMaster::BuildSlots() {
  // A station the new configuration leaves out is exchanged by nobody: it
  // must not stay shown running, or with a diagnosis.
  bool before[kLastStation + 1] = {};
  for (int i = 1; i <= kSlaveSlotCount; ++i)
    if (ValidStation(SlaveSlots[i].Station)) before[SlaveSlots[i].Station] = true;
  ClearSlots();
  for (int r = 0; r < kConfigRecordCount; ++r) {
    ConfDp rec;
    std::memcpy(&rec, MasterConfBuffer + size_t(r) * sizeof(ConfDp), sizeof rec);
    const int n = rec.NumEsclave;
    if (n == 0) continue;
    int slot = FindSlaveSlot(n);
    if (slot < 0) {
      AllocSlaveSlot(n);
      slot = FindSlaveSlot(n);
    }
    if (slot < 0) continue;
    DpSlaveSlot& s = SlaveSlots[slot];
    if (rec.TeteDeBus && rec.Ident != 0) s.Ident = rec.Ident;
    if (!rec.PrmData.Empty()) AppendList(rec.PrmData.Text(), s.PrmBytes, kSlotPrmBytes, s.PrmLen);
    s.PrmLen = AddCapped(s.PrmLen, rec.PrmDataLen, kSlotPrmBytes);
    if (!rec.PrmInit.Empty()) {
      const int added = AppendList(rec.PrmInit.Text(), s.CfgBytes, kSlotCfgBytes, s.CfgLen);
      s.CfgLen = AddCapped(s.CfgLen, added, kSlotCfgBytes);
    }
    // Capped one past what a station can use, so an oversized one is seen.
    s.InputLen = AddCapped(s.InputLen, rec.InputByte, kSlotInputBytes + 1);
    s.OutputLen = AddCapped(s.OutputLen, rec.OutputByte, kMaxOutputBytes + 1);
    if (rec.TeteDeBus) s.WatchDog = rec.WatchDog;
  }
  for (int st = kFirstStation; st <= kLastStation; ++st) {
    if (!before[st] || FindSlaveSlot(st) > 0) continue;
    StatusArray[st] = 0;
    DiagFlagArray[st] = 0;
    DiagRecordArray[st].Length = 0;
  }
  PlanRound();
}

bool DpMaster::LoadMasterTableFile(const MasterTableFile& file) {
  if (file.found) {
    if (!file.failure.empty()) {
      // The caller sees only false: the log says which file and why. A
      // short or unreadable file leaves the buffer as it was.
      RefuseOpen(Utf8ToAnsi(file.path) + ": " + file.failure);
      return false;
    }
    const ConfDp* records = reinterpret_cast<const ConfDp*>(file.bytes.data());
    if (const std::string refusal = RefusedTable(records, kConfigRecordCount, Settings.Speed); !refusal.empty()) {
      RefuseOpen(Utf8ToAnsi(file.path) + ": " + refusal);
      return false;
    }
    std::memcpy(MasterConfBuffer, file.bytes.data(), sizeof MasterConfBuffer);
  }
  BuildSlots();
  return true;
}

void DpMaster::LoadMasterConfigTable(int32_t count, const ConfDp* table) {
  std::memset(MasterConfBuffer, 0xFF, sizeof MasterConfBuffer);
  const int n = table ? std::clamp<int32_t>(count, 0, kConfigRecordCount) : 0;
  if (n > 0) std::memcpy(MasterConfBuffer, table, size_t(n) * sizeof(ConfDp));
  BuildSlots();
}

const DpSlaveSlot* DpMaster::SlotAt(int slot) const {
  if (slot < 1 || slot > kSlaveSlotCount) return nullptr;
  const DpSlaveSlot& s = SlaveSlots[slot];
  if (!ValidStation(s.Station)) return nullptr;
  return &s;
}

bool DpMaster::ReadSlaveDiag(int slot) {
  const DpSlaveSlot* s = SlotAt(slot);
  if (!s) return false;
  SlaveSlots[slot].LastContactTick = TickNow();
  SendTelegram(dptel::SlaveDiagRequest(s->Station), true);
  // Shorter than the six standard bytes, or not the station's own answer:
  // nothing can be judged or stored.
  if (!DiagAnswerComplete() || !AnswerFrom(s->Station, kSlaveDiagSap)) return false;
  const int station = s->Station;
  const uint8_t status1 = TelegramAnswer[9], status2 = TelegramAnswer[10];
  // A station in data exchange that asks for its parameters lost them (its
  // watchdog ran out, or it was reset): it exchanges nothing more until it
  // is started again, which its next call does.
  if ((status2 & kDiagPrmRequest) && s->InDataExchange) LoseParameters(SlaveSlots[slot]);
  // A station that waits for its parameters has no watchdog running: none
  // is kept for it until an attempt of its start-up gives them.
  if (status2 & kDiagPrmRequest) SlaveSlots[slot].Starting = 0;
  if (status1 == 0) {
    DiagFlagArray[station] = 0;
    DiagRecordArray[station].Length = 0;
    return true;
  }
  // A station whose only news is its extended diagnosis (or a refused
  // function) runs: it goes on to data exchange and keeps its diagnosis shown.
  const bool ready = (status1 & ~(kDiagExtended | kDiagNotSupported) & 0xFF) == 0 && !(status2 & kDiagStatic);
  ProBDiag d{};
  const int length = std::min(AnswerLength - 14, kProBDiagValues);
  d.Length = uint8_t(length);
  d.Value[0] = uint8_t(s->Ident);
  d.Value[1] = uint8_t(s->Ident >> 8);
  d.Value[2] = uint8_t(station);
  std::memcpy(d.Value + 3, TelegramAnswer + 15, size_t(length - 3));
  DiagRecordArray[station] = d;
  DiagFlagArray[station] = 1;
  return ready;
}

bool DpMaster::GetSlaveCfg(int slot) {
  const DpSlaveSlot* s = SlotAt(slot);
  if (!s) return false;
  SlaveSlots[slot].LastContactTick = TickNow();
  SendTelegram(dptel::GetCfgRequest(s->Station), true);
  return AnswerComplete() && AnswerFrom(s->Station, kGetCfgSap);
}

bool DpMaster::SetSlavePrm(int slot) {
  const DpSlaveSlot* s = SlotAt(slot);
  if (!s) return false;
  SlaveSlots[slot].LastContactTick = TickNow();
  SendTelegram(dptel::SetPrmRequest(*s), true);
  return IsShortAck();
}

bool DpMaster::CheckSlaveCfg(int slot) {
  const DpSlaveSlot* s = SlotAt(slot);
  if (!s) return false;
  SlaveSlots[slot].LastContactTick = TickNow();
  SendTelegram(dptel::ChkCfgRequest(*s), true);
  return IsShortAck();
}

void DpMaster::Wait(uint32_t ms) { WaitOn(ms, false); }

void DpMaster::WaitServing(uint32_t ms) { WaitOn(ms, true); }

void DpMaster::WaitOn(uint32_t ms, bool serve) {
  if (ms < 10) return;
  const uint32_t start = TickNow();
  uint32_t last = start, still = 0;
  for (;;) {
    if (WaitHook) WaitHook();
    if (serve) ServeBetweenTelegrams();
    const uint32_t now = TickNow();
    const uint32_t passed = now - start;
    if (passed >= ms) return;
    // A tick count that stops moving must not hold the thread for ever; a
    // working one moves within a few turns.
    still = now == last ? still + 1 : 0;
    last = now;
    if (still > kStuckWaitTurns) return;
    card_.Idle(uint32_t(std::min<int64_t>(kWaitStepMicros, int64_t(ms - passed) * 1000)));
  }
}

bool DpMaster::Watched(const DpSlaveSlot& s) const {
  if (!ValidStation(s.Station) || s.WatchDog <= 0) return false;
  if (s.Starting) return true;
  return s.InDataExchange && callCount_ - s.LastCallSeq <= kLetGoRounds * uint32_t(configured_) + kLetGoSlack;
}

void DpMaster::PlanRound() {
  const double rate = LineRate(card_.LineSpeed());
  configured_ = 0;
  longestWatchdogMicros_ = 0;
  int64_t longest = 0;
  for (int i = 1; i <= kSlaveSlotCount; ++i) {
    DpSlaveSlot& s = SlaveSlots[i];
    if (!ValidStation(s.Station)) continue;
    ++configured_;
    s.TurnMicros = StationTurnMicros(s.InputLen, s.OutputLen, rate);
    if (s.WatchDog > 0)
      longestWatchdogMicros_ = std::max(longestWatchdogMicros_, int64_t(s.WatchDog) * kWatchdogUnitMs * 1000);
    // Set_Prm, Chk_Cfg or its data exchange, with the longer of a
    // diagnosis and its inputs for an answer.
    const int request = std::max({18 + int(s.PrmLen), 11 + int(s.CfgLen), 9 + int(s.OutputLen)});
    longest = std::max<int64_t>(longest, TelegramMicros(request, std::max(17, 9 + int(s.InputLen)), rate));
  }
  // An unanswered telegram waits for the first byte in place of the answer.
  marginMicros_ = longest + CardFirstByteMicros(card_.LineSpeed()) + kLookMicros;
  PlanKeepRound();
}

void DpMaster::PlanKeepRound() {
  int64_t round = 0;
  for (int i = 1; i <= kSlaveSlotCount; ++i) {
    const DpSlaveSlot& s = SlaveSlots[i];
    if (ValidStation(s.Station) && s.WatchDog > 0 && !s.Failing) round += s.TurnMicros;
  }
  keepRoundMicros_ = round;
}

void DpMaster::Failing(DpSlaveSlot& s, bool failing) {
  if (bool(s.Failing) == failing) return;
  s.Failing = failing;
  PlanKeepRound();
}

void DpMaster::ServeWatchdogs(const DpSlaveSlot* next, uint32_t nextChanceTick) {
  // A keep-alive's own telegram must not serve the others from inside it.
  if (longestWatchdogMicros_ == 0 || serving_ || CardFailed || !card_.Mapped()) return;
  serving_ = true;
  const uint32_t pass = ++servePass_;
  struct Due {
    int64_t left;  // µs until its watchdog runs out
    int64_t cost;
    int slot;
  };
  Due due[kSlaveSlotCount];
  // Keep-alives due sooner than a round of them all, and the caller's
  // period (when the master cannot send) with a telegram that holds the
  // line on either side, would fill the bus with them.
  const int64_t soonestKept = keepRoundMicros_ + 2 * marginMicros_ + periodMicros_;
  for (;;) {
    int n = 0;
    int64_t soonest = INT64_MAX, all = 0;
    // One reading of the clock for all: a tick read costs time of its own.
    const uint32_t now = TickNow();
    for (int i = 1; i <= kSlaveSlotCount; ++i) {
      const DpSlaveSlot& s = SlaveSlots[i];
      if (s.ServedPass == pass || !Watched(s)) continue;
      const int64_t watchdog = int64_t(s.WatchDog) * kWatchdogUnitMs * 1000;
      const int64_t kept = std::clamp(soonestKept, watchdog * kKeptLeastNum / kKeptLeastDen,
                                      watchdog * kKeptMostNum / kKeptMostDen);
      const int64_t left = kept - int64_t(uint32_t(now - s.LastContactTick)) * 1000;
      due[n++] = {left, int64_t(s.TurnMicros), i};
      soonest = std::min(soonest, left);
      all += s.TurnMicros;
    }
    const int64_t before = std::max<int64_t>(0, int32_t(nextChanceTick - now)) * 1000 + marginMicros_;
    if (n == 0 || soonest > before + all) break;
    std::sort(due, due + n, [](const Due& a, const Due& b) { return a.left < b.left; });
    // Serving the first k in deadline order takes their turns: when that
    // would end past the k-th one's deadline, the first cannot wait.
    int64_t done = before;
    bool cannotWait = false;
    for (int k = 0; k < n && !cannotWait; ++k) cannotWait = (done += due[k].cost) >= due[k].left;
    // The station whose own telegram comes next is served by it.
    if (!cannotWait || CardFailed || &SlaveSlots[due[0].slot] == next) break;
    SlaveSlots[due[0].slot].ServedPass = pass;
    // Its answer is the station's diagnosis as it stands: kept as any other.
    ReadSlaveDiag(due[0].slot);
  }
  serving_ = false;
}

void DpMaster::ServeBetweenTelegrams() { ServeWatchdogs(nullptr, TickNow()); }

void DpMaster::BeginCall() {
  const uint32_t now = TickNow();
  // The first call after an open tells nothing of the caller's pace.
  if (!firstCallAfterOpen_) {
    // A pause longer than every watchdog tells nothing of it either.
    const int64_t longest = std::max(kFirstPeriodGuessMicros, longestWatchdogMicros_);
    const int64_t period = std::min(int64_t(uint32_t(now - callStart_)) * 1000, longest);
    // A call that comes at once after one that ran long says only that the
    // caller's period is not longer: the master's own time is not the caller's.
    const bool atOnce = int64_t(uint32_t(now - callEnd_)) * 1000 < kLookMicros;
    if (atOnce)
      periodMicros_ = std::min(periodMicros_, period);
    else if (!periodKnown_ || period >= periodMicros_)
      periodMicros_ = period;
    else
      periodMicros_ -= (periodMicros_ - period) / kPeriodDecay;
    periodKnown_ = periodKnown_ || !atOnce;
  }
  firstCallAfterOpen_ = false;
  ++callCount_;
  callStart_ = now;
  attemptedThisCall_ = false;
}

void DpMaster::EndCall(uint32_t nextCallTick) {
  try {
    ServeWatchdogs(nullptr, nextCallTick);
  } catch (...) {
    // Only the keep-alives are lost; the call's own result stands.
  }
  callEnd_ = TickNow();
}

// Watched stations expect the caller's next exchange: since a station's
// last exchange, start-ups may hold the bus for half its watchdog (its
// keep-alives go on meanwhile; the caller's exchanges wait). One attempt is
// allowed in a call that finds every watched station exchanged since the
// last start-up held the bus, so a start-up moves on even where one attempt
// is longer than that.
bool DpMaster::MayAttempt(const DpSlaveSlot& starting, int attempt) const {
  int64_t left = INT64_MAX;
  bool fresh = true;
  for (int i = 1; i <= kSlaveSlotCount; ++i) {
    const DpSlaveSlot& s = SlaveSlots[i];
    if (&s == &starting || !s.InDataExchange || !Watched(s)) continue;
    left = std::min(left, int64_t(s.WatchDog) * kWatchdogUnitMs / 2 - int64_t(s.HeldMs));
    fresh = fresh && s.HeldMs == 0;
  }
  if (left == INT64_MAX || left >= AttemptCostMs(starting, attempt, Settings.StartupWaitUnit, card_.LineSpeed()))
    return true;
  return fresh && !attemptedThisCall_;
}

void DpMaster::Held(const DpSlaveSlot& starting, uint32_t sinceTick) {
  const int64_t ms = MillisSince(sinceTick);
  for (int i = 1; i <= kSlaveSlotCount; ++i) {
    DpSlaveSlot& s = SlaveSlots[i];
    if (&s != &starting && s.InDataExchange && Watched(s))
      s.HeldMs = uint32_t(std::min<int64_t>(int64_t(s.HeldMs) + ms, INT32_MAX));
  }
}

bool DpMaster::StartSlave(int station) {
  const int slot = FindSlaveSlot(station);
  if (slot < 0 || !ValidStation(station)) return false;
  return RunStartup(slot, StartupPace::Open);
}

void DpMaster::LoseParameters(DpSlaveSlot& s) {
  s.InDataExchange = 0;
  s.Ready = 0;
  s.FailCount = 0;
  StatusArray[s.Station] = 0;
  std::memset(s.Inputs, 0, sizeof s.Inputs);
  s.RestartNow = 1;
}

bool DpMaster::EndStartup(DpSlaveSlot& s, bool result, bool heldOn, uint32_t heldSince) {
  s.StartupAttempt = -1;
  s.Starting = 0;
  Failing(s, !result);
  SendBroadcastTelegram();
  if (heldOn) Held(s, heldSince);
  s.StartupDoneTick = TickNow();
  if (result) {
    // Watched from now on, until the caller shows it no longer exchanges it.
    s.LastCallSeq = callCount_;
    s.HeldMs = 0;
  } else {
    // The retry delay counts from the end of a start-up that failed: one
    // spread over many calls is not followed by the next at once.
    s.LastStartupTick = s.StartupDoneTick;
  }
  return result;
}

bool DpMaster::RunStartup(int slot, StartupPace pace) {
  DpSlaveSlot& s = SlaveSlots[slot];
  const int station = s.Station;
  s.Ready = 0;
  s.InDataExchange = 0;
  StatusArray[station] = 0;
  const bool inOpen = pace != StartupPace::Call;
  // What the start-up holds the bus for in the open counts against the
  // watched stations.
  uint32_t heldSince = TickNow();
  if (s.StartupAttempt < 0) {
    s.StartupAttempt = 0;
    s.StartupStep = kStepFdl;
    s.Starting = 0;
  }
  // One whose telegrams cannot be built is never started.
  if (!dpmaster::SlotStartable(s)) return EndStartup(s, false, inOpen, heldSince);
  int begun = 0;      // attempts begun here
  bool sent = false;  // a step was made here
  for (;;) {
    if (CardFailed || s.StartupAttempt >= kStartupAttempts) return EndStartup(s, false, inOpen, heldSince);
    const int attempt = s.StartupAttempt;
    if (s.StartupStep == kStepFdl || s.StartupStep == kStepAsk) {
      if (inOpen && begun > 0) {
        Held(s, heldSince);
        heldSince = TickNow();
      }
      // The open's first pass tries every station once before any gets a
      // second attempt, its second pass goes on while the running stations
      // allow; a call begins no attempt after a step it made, like one
      // exchange.
      const bool giveBack = pace == StartupPace::OpenFirst ? begun > 0
                            : pace == StartupPace::Open    ? !MayAttempt(s, attempt)
                                                           : sent;
      if (giveBack) return false;
      sent = true;
      // A station that does not answer its FDL status is not worth 30 attempts.
      if (s.StartupStep == kStepFdl && !RequestFdlStatus(station)) return EndStartup(s, false, inOpen, heldSince);
      ++begun;
      attemptedThisCall_ = true;
      // Between any two telegrams the running stations may need theirs.
      ServeBetweenTelegrams();
      GetSlaveCfg(slot);
      ServeBetweenTelegrams();
      ReadSlaveDiag(slot);
      s.StartupStep = kStepParameters;
      s.StepDueTick = TickNow() + uint32_t(Settings.StartupWaitUnit * 10);
      continue;
    }
    // The wait before Set_Prm, or before a late attempt's Chk_Cfg: in
    // place for the first attempt (a station that is there starts within
    // one call) and in the open; later ones give the bus back meanwhile.
    const int32_t early = int32_t(s.StepDueTick - TickNow());
    if (early > 0) {
      if (!inOpen && attempt > 0) return false;
      WaitServing(uint32_t(early));
    }
    sent = true;
    if (s.StartupStep == kStepParameters) {
      if (!SetSlavePrm(slot)) {
        s.Starting = 0;
        Failing(s, true);
        ++s.StartupAttempt;
        s.StartupStep = kStepAsk;
        continue;
      }
      // From its parameters on, the station's own watchdog runs: it is kept
      // while a late attempt's wait for its check passes between calls.
      s.Starting = s.WatchDog > 0;
      s.StartupStep = kStepCheck;
      s.StepDueTick =
          TickNow() + uint32_t(attempt >= kLateWaitFromAttempt ? Settings.StartupWaitUnit * attempt : 0);
      continue;
    }
    ServeBetweenTelegrams();
    bool gettingReady = false;
    if (CheckSlaveCfg(slot)) {
      ServeBetweenTelegrams();
      if (ReadSlaveDiag(slot)) {
        s.InDataExchange = 1;
        StatusArray[station] = 1;
        return EndStartup(s, true, inOpen, heldSince);
      }
      gettingReady = DiagAnswerComplete() && AnswerFrom(station, kSlaveDiagSap) &&
                     !(TelegramAnswer[10] & kDiagPrmRequest);
    }
    // Only a station that took its configuration and says it is getting
    // ready runs its watchdog from one attempt to the next: it is kept, so
    // it is ready when it is asked again. One that waits for its parameters,
    // or said nothing, is asked again by its next attempt and by nothing else.
    s.Starting = gettingReady && s.WatchDog > 0;
    Failing(s, !gettingReady);
    ++s.StartupAttempt;
    s.StartupStep = kStepAsk;
  }
}

bool DpMaster::StartDpMaster(const MasterTableFile* file) {
  lastError_.clear();
  // A new open tries the card again.
  CardFailed = false;
  if (!Settings.ConfigLoaded) {
    if (!LoadMasterTableFile(file ? *file : MasterTableFile{})) return false;
    Settings.ConfigLoaded = 1;
  }
  PlanRound();
  // The open is one call of the master: its start-ups share one budget.
  callStart_ = TickNow();
  attemptedThisCall_ = false;
  for (int st = kFirstStation; st <= kLastStation && !CardFailed; ++st) {
    ServeBetweenTelegrams();
    RequestFdlStatus(st);
  }
  for (DpSlaveSlot& s : SlaveSlots) {
    s.StartupAttempt = -1;
    s.RestartNow = 0;
    s.Starting = 0;
    s.Failing = 0;
  }
  PlanKeepRound();
  // Every station gets its first attempt before any gets a second, so a
  // station that will not start keeps none of the others waiting.
  for (int pass = 0; pass < 2; ++pass) {
    for (int st = kFirstStation; st <= kLastStation && !CardFailed; ++st) {
      const int slot = FindSlaveSlot(st);
      if (slot < 0 || (pass > 0 && SlaveSlots[slot].StartupAttempt < 0)) continue;
      ServeBetweenTelegrams();
      RunStartup(slot, pass == 0 ? StartupPace::OpenFirst : StartupPace::Open);
    }
  }
  SendBroadcastTelegram();
  // The caller's pace is not known yet.
  periodMicros_ = kFirstPeriodGuessMicros;
  periodKnown_ = false;
  firstCallAfterOpen_ = true;
  EndCall(TickNow() + uint32_t(kFirstPeriodGuessMicros / 1000));
  if (!CardFailed) return true;
  RefuseOpen(card_.ErrorText());
  return false;
}

void DpMaster::CloseDpMaster() { Settings.ConfigLoaded = 0; }

bool DpMaster::SpeedRefused(int32_t speed) {
  if (CardLineRate(speed) > 0) return false;
  // Another speed would have the line programmed with no divisor, or each
  // answer awaited for as long as such a line takes to carry it.
  RefuseOpen("speed " + std::to_string(speed) + " baud: the card runs at " + SpeedList() + " baud");
  return true;
}

bool DpMaster::OpenDpMasterEx(int32_t speed, uint32_t address, int32_t count, const ConfDp* table) {
  lastError_.clear();
  // A count the buffer cannot hold, or records that are not there, open nothing.
  if (count < 0 || count > kConfigRecordCount || (count > 0 && !table)) {
    RefuseOpen(count < 0 || count > kConfigRecordCount
                   ? std::to_string(count) + " records, where the table holds 0 to " +
                         std::to_string(kConfigRecordCount)
                   : "no records, where " + std::to_string(count) + " were announced");
    return false;
  }
  if (SpeedRefused(speed)) return false;
  // Two stations merged into one, or a module sent to a station it is not
  // part of, would reach the bus as a configuration nobody made; a station
  // past the master's bounds could never be started or exchanged whole, one
  // the master does not serve would be left out in silence, and a watchdog
  // shorter than the bus's round would drop its station again and again.
  if (const std::string refusal = RefusedTable(table, count, speed); !refusal.empty()) {
    RefuseOpen(refusal);
    return false;
  }
  if (!card_.Map(address)) {
    RefuseOpen(card_.ErrorText());
    return false;
  }
  Settings.Speed = speed;
  card_.SetBaud(Settings.Speed);
  card_.ResetLine();
  LineResetCount = 0;
  Settings.ConfigLoaded = 1;
  LoadMasterConfigTable(count, table);
  return StartDpMaster();
}

bool DpMaster::OpenDpMaster(int32_t speed, uint32_t address, const MasterTableFile& file) {
  lastError_.clear();
  if (SpeedRefused(speed)) return false;
  // An unmapped card, another address than the mapped one's, or a card
  // another process holds opens nothing.
  if (!card_.Map(address)) {
    RefuseOpen(card_.ErrorText());
    return false;
  }
  Settings.Speed = speed;
  if (card_.LineSpeed() == 0) card_.AssumeLineSpeed(speed);
  card_.ResetLine();
  LineResetCount = 0;
  return StartDpMaster(&file);
}

bool DpMaster::ExchangeSlave(uint16_t station, const uint8_t* outputs, uint8_t* inputs) {
  const int slot = FindSlaveSlot(station);
  if (slot < 0 || !ValidStation(station)) return false;
  // Before any open the card is unmapped: nothing can be sent. A card that
  // failed is left alone until the next open.
  if (!card_.Mapped() || CardFailed) return false;
  DpSlaveSlot& s = SlaveSlots[slot];
  BeginCall();
  s.LastCallSeq = callCount_;
  // The caller's next call comes a period after this one's start, or at
  // once: until then the master cannot send.
  struct CallEnd {
    DpMaster& m;
    ~CallEnd() { m.EndCall(m.callStart_ + uint32_t(m.periodMicros_ / 1000)); }
  } callEnd{*this};
  // A station the master left silent past its watchdog (a stall of the
  // host) may be waiting for its parameters: its diagnosis says so before
  // an exchange would fail.
  if (s.InDataExchange && s.WatchDog > 0 &&
      int64_t(uint32_t(callStart_ - s.LastContactTick)) >= int64_t(s.WatchDog) * kWatchdogUnitMs)
    ReadSlaveDiag(slot);
  // The watchdogs that cannot wait for this call's telegram come first; this
  // station, when it is exchanged now, is served by its exchange.
  const bool exchangesNow = s.InDataExchange && s.Ready && (s.InputLen > 0 || s.OutputLen > 0);
  ServeWatchdogs(exchangesNow ? &s : nullptr, TickNow());
  bool result = false;
  if (!s.InDataExchange) {
    std::memset(inputs, 0, s.InputLen);
    // A start-up under way goes on; a new one waits for the retry delay,
    // unless the station lost its parameters while it ran.
    if (s.StartupAttempt < 0) {
      if (!s.RestartNow && uint32_t(TickNow() - s.LastStartupTick) <= kRetryAfterMs) return true;
      s.RestartNow = 0;
      ResetLine();
      s.LastStartupTick = TickNow();
    }
    if (!RunStartup(slot, StartupPace::Call)) {
      if (s.StartupAttempt < 0) SendBroadcastTelegram();
      return true;
    }
    result = true;
  }
  if (!s.Ready) {
    s.Ready = uint32_t(TickNow() - s.StartupDoneTick) >= kReadyAfterMs;
    return result;
  }
  if (s.InputLen > 0) return ExchangeWithInputs(s, outputs, inputs);
  if (s.OutputLen > 0) return ExchangeOutputsOnly(s, outputs);
  return false;
}
