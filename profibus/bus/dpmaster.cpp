#include "profibus/bus/dpmaster.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/system/hostreport.h"
#include "platform/events/messages.h"
#include "platform/system/registry.h"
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

bool ValidStation(int station) { return station >= kFirstStation && station <= kLastStation; }

uint32_t TickNow() { return GetTickCount(); }

int64_t MillisSince(uint32_t tick) { return int64_t(uint32_t(TickNow() - tick)); }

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

// Station status bits of a diagnosis answer (bytes 9 and 10).
constexpr uint8_t kDiagExtended = 0x08;
constexpr uint8_t kDiagNotSupported = 0x10;
constexpr uint8_t kDiagStatic = 0x02;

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
  s.LastContactTick = s.LastExchangeTick = TickNow();
  s.HeldMs = 0;
  SendTelegram(dptel::DataExchangeRequest(s.Station, outputs, s.OutputLen), true);
  // The answer buffer keeps the last answer that came: a missing or short
  // one has no function code of its own.
  const uint8_t fc = AnswerLength > 6 ? TelegramAnswer[6] : 0;
  bool result = false;
  if (AnswerLength > s.InputLen + 7 && (fc == 0x08 || fc == 0x0A)) {
    result = CheckSd2Answer(TelegramAnswer);
    if (result) std::memcpy(inputs, TelegramAnswer + 7, s.InputLen);
    std::memcpy(s.Inputs, TelegramAnswer + 7, s.InputLen);
    StatusArray[s.Station] = 1;
    s.FailCount = 0;
  } else {
    std::memcpy(inputs, s.Inputs, s.InputLen);
    CountFailure(s, true);
  }
  // The diagnosis stays shown with its bytes until the station reports
  // another one or none (a read that finds no problem clears both).
  if (fc == 0x0A) ReadSlaveDiag(FindSlaveSlot(s.Station));
  return result;
}

bool DpMaster::ExchangeOutputsOnly(DpSlaveSlot& s, const uint8_t* outputs) {
  s.LastContactTick = s.LastExchangeTick = TickNow();
  s.HeldMs = 0;
  SendTelegram(dptel::DataExchangeRequest(s.Station, outputs, s.OutputLen), true);
  if (AnswerLength == 1 && TelegramAnswer[0] == 0xE5) {
    StatusArray[s.Station] = 1;
    s.FailCount = 0;
  } else {
    CountFailure(s, false);
  }
  return true;
}

namespace dpmaster {

void PumpOneMessage() {
  MSG m;
  if (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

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
}

bool DpMaster::LoadMasterConfigFile() {
  std::string path = MasterFolder.empty() ? "" : MasterFolder + "\\";
  path += Settings.ConfigName + ".DP";
  std::string host;
  struct stat st;
  if (ResolvePath(path, host) && ::stat(host.c_str(), &st) == 0) {
    std::string bytes, cause;
    const bool read = kov::dpfile::ReadFileBounded(host, sizeof MasterConfBuffer, bytes, cause);
    if (!read || bytes.size() < sizeof MasterConfBuffer) {
      // The caller sees only false: the log says which file and why.
      if (read) cause = std::to_string(bytes.size()) + " bytes where the table holds " +
                        std::to_string(sizeof MasterConfBuffer);
      Say(host + ": " + cause + kNothingOpened);
      // A short or unreadable file leaves the buffer as it was, and no
      // station of an earlier configuration stays behind to be exchanged.
      DropAllStations();
      return false;
    }
    const ConfDp* records = reinterpret_cast<const ConfDp*>(bytes.data());
    std::string refusal = CheckStationTable(records, kConfigRecordCount);
    if (refusal.empty()) refusal = CheckStationLimits(records, kConfigRecordCount);
    if (!refusal.empty()) {
      Say(host + ": " + AnsiToTerminal(refusal) + kNothingOpened);
      DropAllStations();
      return false;
    }
    std::memcpy(MasterConfBuffer, bytes.data(), sizeof MasterConfBuffer);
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
  SendTelegram(dptel::SlaveDiagRequest(s->Station), true);
  // Shorter than the six standard bytes: nothing can be judged or stored.
  if (!DiagAnswerComplete()) return false;
  const int station = s->Station;
  if (TelegramAnswer[9] == 0) {
    DiagFlagArray[station] = 0;
    DiagRecordArray[station].Length = 0;
    return true;
  }
  // A station whose only news is its extended diagnosis (or a refused
  // function) runs: it goes on to data exchange and keeps its diagnosis shown.
  const uint8_t status1 = TelegramAnswer[9], status2 = TelegramAnswer[10];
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
  SendTelegram(dptel::GetCfgRequest(s->Station), true);
  return AnswerComplete();
}

bool DpMaster::SetSlavePrm(int slot) {
  const DpSlaveSlot* s = SlotAt(slot);
  if (!s) return false;
  SendTelegram(dptel::SetPrmRequest(*s), true);
  return IsShortAck();
}

bool DpMaster::CheckSlaveCfg(int slot) {
  const DpSlaveSlot* s = SlotAt(slot);
  if (!s) return false;
  SendTelegram(dptel::ChkCfgRequest(*s), true);
  return IsShortAck();
}

void WaitWithMessages(uint32_t ms) {
  if (ms < 10) return;
  const uint32_t start = TickNow();
  // A tick count that stops moving must not hold the thread for ever; a
  // working one moves long before this many turns.
  constexpr uint32_t kStuckTurns = 10000000;
  uint32_t last = start, still = 0;
  for (;;) {
    dpmaster::PumpOneMessage();
    const uint32_t now = TickNow();
    if (uint32_t(now - start) >= ms) return;
    still = now == last ? still + 1 : 0;
    last = now;
    if (still > kStuckTurns) return;
  }
}

void DpMaster::WaitServing(uint32_t ms) {
  if (ms < 10) return;
  const uint32_t start = TickNow();
  constexpr uint32_t kStuckTurns = 10000000;
  uint32_t last = start, still = 0;
  for (;;) {
    dpmaster::PumpOneMessage();
    ServeWatchdogs();
    const uint32_t now = TickNow();
    if (uint32_t(now - start) >= ms) return;
    still = now == last ? still + 1 : 0;
    last = now;
    if (still > kStuckTurns) return;
  }
}

bool DpMaster::Kept(const DpSlaveSlot& s) const {
  return ValidStation(s.Station) && s.InDataExchange && s.WatchDog > 0 &&
         MillisSince(s.LastExchangeTick) < s.WatchDog * kWatchdogUnitMs + int64_t(s.HeldMs);
}

void DpMaster::Hold(int64_t ms, const DpSlaveSlot* except) {
  if (ms <= 0) return;
  for (int i = 1; i <= kSlaveSlotCount; ++i) {
    DpSlaveSlot& s = SlaveSlots[i];
    if (&s != except && Kept(s)) s.HeldMs = uint32_t(std::min<int64_t>(int64_t(s.HeldMs) + ms, INT32_MAX));
  }
}

DpMaster::Holding::Holding(DpMaster& master, const DpSlaveSlot* except) : m(master) {
  m.holding_ = true;
  m.holdExcept_ = except;
  m.holdMark_ = TickNow();
}

DpMaster::Holding::~Holding() {
  m.AccountHold();
  m.holding_ = false;
}

void DpMaster::AccountHold() {
  if (!holding_) return;
  const uint32_t now = TickNow();
  Hold(int64_t(uint32_t(now - holdMark_)), holdExcept_);
  holdMark_ = now;
}

void DpMaster::ServeWatchdogs(const DpSlaveSlot* except) {
  // A keep-alive's own telegram must not serve the others from inside it.
  if (serving_ || CardFailed || !card_.Mapped()) return;
  AccountHold();
  serving_ = true;
  for (int i = 1; i <= kSlaveSlotCount && !CardFailed; ++i) {
    DpSlaveSlot& s = SlaveSlots[i];
    if (&s == except || !Kept(s) || s.HeldMs == 0 || MillisSince(s.LastContactTick) * 2 < s.WatchDog * kWatchdogUnitMs) continue;
    s.LastContactTick = TickNow();
    // Its answer is the station's diagnosis as it stands: kept as any other.
    ReadSlaveDiag(i);
  }
  serving_ = false;
}

// The kept stations expect the caller's next exchange within their
// watchdogs: start-ups may hold the bus for half the smallest of them since
// the last exchange, the other half is the caller's to come round. One
// attempt is allowed in a call that finds every kept station exchanged
// since the master last held the bus, so a start-up moves on even where one
// attempt is longer than the half.
bool DpMaster::MayAttempt(const DpSlaveSlot& starting, int attempt) const {
  int64_t left = INT64_MAX;
  bool fresh = true;
  for (int i = 1; i <= kSlaveSlotCount; ++i) {
    const DpSlaveSlot& s = SlaveSlots[i];
    if (&s == &starting || !Kept(s)) continue;
    left = std::min(left, s.WatchDog * kWatchdogUnitMs / 2 - int64_t(s.HeldMs));
    fresh = fresh && s.HeldMs == 0;
  }
  if (left == INT64_MAX || left >= AttemptCostMs(starting, attempt, Settings.StartupWaitUnit, card_.LineSpeed())) return true;
  return fresh && !attemptedThisCall_;
}

bool DpMaster::StartupGoingOn(const DpSlaveSlot& other) const {
  for (int i = 1; i <= kSlaveSlotCount; ++i)
    if (&SlaveSlots[i] != &other && ValidStation(SlaveSlots[i].Station) && SlaveSlots[i].StartupAttempt >= 0)
      return true;
  return false;
}

bool DpMaster::StartSlave(int station) {
  const int slot = FindSlaveSlot(station);
  if (slot < 0 || !ValidStation(station)) return false;
  DpSlaveSlot& s = SlaveSlots[slot];
  s.Ready = 0;
  s.InDataExchange = 0;
  StatusArray[station] = 0;
  bool result = false;
  int attempt = std::max(s.StartupAttempt, 0);
  s.StartupAttempt = -1;
  // One whose telegrams cannot be built is never started.
  const bool startable = dpmaster::SlotStartable(s);
  if (startable && !MayAttempt(s, attempt)) {
    s.StartupAttempt = attempt;
    return false;
  }
  // The time this start-up holds the bus counts against the kept stations.
  Holding holding(*this, &s);
  // A station that does not answer its FDL status is not worth 30 attempts.
  if (startable && (attempt > 0 || RequestFdlStatus(station))) {
    for (bool first = true; attempt < kStartupAttempts && !s.InDataExchange && !CardFailed; ++attempt, first = false) {
      AccountHold();
      if (!first && !MayAttempt(s, attempt)) {
        s.StartupAttempt = attempt;
        return false;
      }
      attemptedThisCall_ = true;
      // Between any two telegrams the running stations may need theirs.
      ServeWatchdogs();
      GetSlaveCfg(slot);
      ServeWatchdogs();
      ReadSlaveDiag(slot);
      WaitServing(uint32_t(Settings.StartupWaitUnit * 10));
      if (!SetSlavePrm(slot)) continue;
      if (attempt >= kLateWaitFromAttempt) WaitServing(uint32_t(Settings.StartupWaitUnit * attempt));
      ServeWatchdogs();
      if (!CheckSlaveCfg(slot)) continue;
      ServeWatchdogs();
      if (ReadSlaveDiag(slot)) {
        s.InDataExchange = 1;
        result = true;
        StatusArray[station] = 1;
      }
    }
  }
  SendBroadcastTelegram();
  AccountHold();
  s.StartupDoneTick = TickNow();
  if (result) {
    s.LastContactTick = s.LastExchangeTick = s.StartupDoneTick;
    s.HeldMs = 0;
  }
  return result;
}

bool DpMaster::StartDpMaster() {
  cardio::SetCardMessagePump(dpmaster::PumpOneMessage);
  lastError_.clear();
  // A new open tries the card again.
  CardFailed = false;
  attemptedThisCall_ = false;
  if (!Settings.ConfigLoaded) {
    if (!LoadMasterConfigFile()) return false;
    Settings.ConfigLoaded = 1;
  }
  {
    Holding holding(*this, nullptr);
    for (int st = kFirstStation; st <= kLastStation && !CardFailed; ++st) {
      ServeWatchdogs();
      RequestFdlStatus(st);
    }
  }
  for (DpSlaveSlot& s : SlaveSlots) s.StartupAttempt = -1;
  for (int st = kFirstStation; st <= kLastStation && !CardFailed; ++st) {
    ServeWatchdogs();
    StartSlave(st);
  }
  lastCallEnd_ = TickNow();
  SendBroadcastTelegram();
  if (!CardFailed) return true;
  for (int i = 1; i <= kSlaveSlotCount; ++i) {
    DpSlaveSlot& s = SlaveSlots[i];
    if (!ValidStation(s.Station)) continue;
    s.InDataExchange = s.Ready = 0;
    s.StartupAttempt = -1;
    StatusArray[s.Station] = 0;
  }
  Say(card_.ErrorText() + kNothingOpened);
  return false;
}

void DpMaster::CloseDpMaster() { Settings.ConfigLoaded = 0; }

bool DpMaster::OpenDpMasterEx(int32_t speed, uint32_t address, int32_t count, const ConfDp* table) {
  lastError_.clear();
  // A count the buffer cannot hold, or records that are not there, open nothing.
  if (count < 0 || count > kConfigRecordCount || (count > 0 && !table)) return false;
  // Two stations merged into one, or a module sent to a station it is not
  // part of, would reach the bus as a configuration nobody made; a station
  // past the master's bounds could never be started or exchanged whole.
  std::string refusal = CheckStationTable(table, count);
  if (refusal.empty()) refusal = CheckStationLimits(table, count);
  if (!refusal.empty()) {
    Say(AnsiToTerminal(refusal) + kNothingOpened);
    DropAllStations();
    return false;
  }
  if (!card_.Map(address)) {
    Say(card_.ErrorText() + kNothingOpened);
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

bool DpMaster::OpenDpMaster(int32_t speed, uint32_t address) {
  lastError_.clear();
  // An unmapped card, another address than the mapped one's, or a card
  // another process holds opens nothing.
  if (!card_.Map(address)) {
    Say(card_.ErrorText() + kNothingOpened);
    return false;
  }
  Settings.Speed = speed;
  if (card_.LineSpeed() == 0) card_.AssumeLineSpeed(speed);
  card_.ResetLine();
  LineResetCount = 0;
  return StartDpMaster();
}

bool DpMaster::ExchangeSlave(uint16_t station, const uint8_t* outputs, uint8_t* inputs) {
  const int slot = FindSlaveSlot(station);
  if (slot < 0 || !ValidStation(station)) return false;
  // Before any open the card is unmapped: nothing can be sent. A card that
  // failed is left alone until the next open.
  if (!card_.Mapped() || CardFailed) return false;
  DpSlaveSlot& s = SlaveSlots[slot];
  attemptedThisCall_ = false;
  struct CallEnd {
    uint32_t& tick;
    ~CallEnd() { tick = TickNow(); }
  } callEnd{lastCallEnd_};
  // Stations the master has held up get their keep-alive when due; this
  // one, when ready, gets its exchange below instead.
  ServeWatchdogs(s.InDataExchange && s.Ready ? &s : nullptr);
  bool result = false;
  if (!s.InDataExchange) {
    std::memset(inputs, 0, s.InputLen);
    // A start-up that gave the bus back to the others goes on at once; a
    // new one waits for it, so that start-ups take their turns.
    if (s.StartupAttempt < 0 &&
        (uint32_t(TickNow() - s.LastStartupTick) <= kRetryAfterMs || StartupGoingOn(s)))
      return true;
    ResetLine();
    s.LastStartupTick = TickNow();
    if (!StartSlave(station)) {
      if (s.StartupAttempt < 0) SendBroadcastTelegram();
      return true;
    }
    result = true;
  }
  if (!s.Ready) {
    // The caller waits on this station: the master holds the bus, and keeps
    // the watchdogs, its own too.
    Hold(MillisSince(lastCallEnd_), nullptr);
    ServeWatchdogs();
    s.Ready = uint32_t(TickNow() - s.StartupDoneTick) >= kReadyAfterMs;
    return result;
  }
  if (s.InputLen > 0) return ExchangeWithInputs(s, outputs, inputs);
  if (s.OutputLen > 0) return ExchangeOutputsOnly(s, outputs);
  return false;
}

void DpMaster::ReadMasterFolder() {
  TRegistry reg;
  reg.RootKey = HKEY_CURRENT_USER;
  try {
    if (!reg.OpenKey(Settings.FolderKey, true)) return;
    for (const std::string& name : reg.GetValueNames())
      if (name.empty()) MasterFolder = reg.ReadString(name);
  } catch (...) {
    // A default value of another type leaves the folder empty.
  }
  reg.CloseKey();
}
