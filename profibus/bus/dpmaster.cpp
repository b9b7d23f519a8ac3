#include "profibus/bus/dpmaster.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/events/messages.h"
#include "platform/system/registry.h"
#include "profibus/bus/card.h"
#include "profibus/config/dpfileio.h"
#include "profibus/config/numconv.h"

namespace {

constexpr uint32_t kRetryAfterMs = 2500;
constexpr uint32_t kReadyAfterMs = 80;
constexpr int kStartupAttempts = 30;
constexpr int kLateWaitFromAttempt = 20;
constexpr int kDropAfterFailures = 6;
constexpr int64_t kWatchdogUnitMs = 100;

bool ValidStation(int station) { return station >= kFirstStation && station <= kLastStation; }

uint32_t TickNow() { return GetTickCount(); }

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

DpMaster::DpMaster()
    : StatusArray(internalStatus_), DiagFlagArray(internalDiagFlags_), DiagRecordArray(internalDiagRecords_) {}

void DpMaster::Drop(DpSlaveSlot& s) {
  s.InDataExchange = 0;
  s.LastStartupTick = TickNow();
  StatusArray[s.Station] = 0;
}

void DpMaster::CountFailure(DpSlaveSlot& s, bool clearInputs) {
  s.FailCount += 1;
  ResetCardLine();
  if (s.FailCount > kDropAfterFailures) {
    Drop(s);
    if (clearInputs) std::memset(s.Inputs, 0, sizeof s.Inputs);
  }
}

bool DpMaster::ExchangeWithInputs(DpSlaveSlot& s, const uint8_t* outputs, uint8_t* inputs) {
  s.LastContactTick = TickNow();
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
  s.LastContactTick = TickNow();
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
    s.StartupAttempt = 0;
  }
}

// No station of an earlier configuration stays behind to be exchanged.
void DpMaster::DropAllStations() {
  for (int i = 1; i <= kSlaveSlotCount; ++i)
    if (ValidStation(SlaveSlots[i].Station)) StatusArray[SlaveSlots[i].Station] = 0;
  ClearSlots();
}

void DpMaster::BuildSlots() {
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
      std::fprintf(stderr, "%s: %s; no station is opened\n", host.c_str(), cause.c_str());
      // A short or unreadable file leaves the buffer as it was, and no
      // station of an earlier configuration stays behind to be exchanged.
      DropAllStations();
      return false;
    }
    const std::string refusal =
        CheckStationTable(reinterpret_cast<const ConfDp*>(bytes.data()), kConfigRecordCount);
    if (!refusal.empty()) {
      std::fprintf(stderr, "%s: %s; no station is opened\n", host.c_str(), AnsiToTerminal(refusal).c_str());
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

// How long a start-up may still hold the bus: until half the watchdog of a
// station in data exchange has passed since its last telegram, which leaves
// the caller the other half to come round to it. INT64_MAX when no running
// station watches the master.
int64_t DpMaster::StartupTimeLeft(const DpSlaveSlot& starting) const {
  int64_t left = INT64_MAX;
  const uint32_t now = TickNow();
  for (int i = 1; i <= kSlaveSlotCount; ++i) {
    const DpSlaveSlot& s = SlaveSlots[i];
    if (&s == &starting || !ValidStation(s.Station) || !s.InDataExchange || s.WatchDog <= 0) continue;
    left = std::min(left, s.WatchDog * kWatchdogUnitMs / 2 - int64_t(uint32_t(now - s.LastContactTick)));
  }
  return left;
}

bool DpMaster::StartSlave(int station) {
  const int slot = FindSlaveSlot(station);
  if (slot < 0 || !ValidStation(station)) return false;
  DpSlaveSlot& s = SlaveSlots[slot];
  s.Ready = 0;
  s.InDataExchange = 0;
  StatusArray[station] = 0;
  bool result = false;
  const int first = s.StartupAttempt;
  s.StartupAttempt = 0;
  // A station that does not answer its FDL status is not worth 30 attempts;
  // one whose telegrams cannot be built is never started.
  if (dpmaster::SlotStartable(s) && RequestFdlStatus(station)) {
    for (int attempt = first; attempt < kStartupAttempts && !s.InDataExchange; ++attempt) {
      // One attempt at least per call, so the start-up always moves on.
      if (attempt > first && StartupTimeLeft(s) <= 0) {
        s.StartupAttempt = attempt;
        return false;
      }
      GetSlaveCfg(slot);
      ReadSlaveDiag(slot);
      WaitWithMessages(uint32_t(Settings.StartupWaitUnit * 10));
      if (SetSlavePrm(slot)) {
        if (attempt >= kLateWaitFromAttempt) WaitWithMessages(uint32_t(Settings.StartupWaitUnit * attempt));
        if (CheckSlaveCfg(slot) && ReadSlaveDiag(slot)) {
          s.InDataExchange = 1;
          s.LastContactTick = TickNow();
          result = true;
          StatusArray[station] = 1;
        }
      }
    }
  }
  SendBroadcastTelegram();
  s.StartupDoneTick = TickNow();
  return result;
}

bool DpMaster::StartDpMaster() {
  cardio::SetCardMessagePump(dpmaster::PumpOneMessage);
  if (!Settings.ConfigLoaded) {
    if (!LoadMasterConfigFile()) return false;
    Settings.ConfigLoaded = 1;
  }
  for (int st = kFirstStation; st <= kLastStation; ++st) RequestFdlStatus(st);
  for (DpSlaveSlot& s : SlaveSlots) s.StartupAttempt = 0;
  for (int st = kFirstStation; st <= kLastStation; ++st) StartSlave(st);
  SendBroadcastTelegram();
  return true;
}

void DpMaster::CloseDpMaster() { Settings.ConfigLoaded = 0; }

bool DpMaster::OpenDpMasterEx(int32_t speed, uint32_t address, int32_t count, const ConfDp* table) {
  CardRefusal.clear();
  // A count the buffer cannot hold, or records that are not there, open nothing.
  if (count < 0 || count > kConfigRecordCount || (count > 0 && !table)) return false;
  // Two stations merged into one, or a module sent to a station it is not
  // part of, would reach the bus as a configuration nobody made.
  if (const std::string refusal = CheckStationTable(table, count); !refusal.empty()) {
    std::fprintf(stderr, "%s; no station is opened\n", AnsiToTerminal(refusal).c_str());
    DropAllStations();
    return false;
  }
  if (!MapCard(address)) {
    if (!CardRefusal.empty()) std::fprintf(stderr, "%s; no station is opened\n", CardRefusal.c_str());
    return false;
  }
  Settings.Speed = speed;
  SetCardBaud(Settings.Speed);
  ResetCardLine();
  LineResetCount = 0;
  Settings.ConfigLoaded = 1;
  LoadMasterConfigTable(count, table);
  return StartDpMaster();
}

bool DpMaster::ExchangeSlave(uint16_t station, const uint8_t* outputs, uint8_t* inputs) {
  const int slot = FindSlaveSlot(station);
  if (slot < 0 || !ValidStation(station)) return false;
  // Before any open the card is unmapped: nothing can be sent.
  if (!CardMapped()) return false;
  DpSlaveSlot& s = SlaveSlots[slot];
  bool result = false;
  if (!s.InDataExchange) {
    std::memset(inputs, 0, s.InputLen);
    // A start-up that gave the bus back to the others goes on at once.
    if (!s.StartupAttempt && uint32_t(TickNow() - s.LastStartupTick) <= kRetryAfterMs) return true;
    ResetCardLine();
    s.LastStartupTick = TickNow();
    if (!StartSlave(station)) {
      if (!s.StartupAttempt) SendBroadcastTelegram();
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
