// The software DP master: station 0 on the UART card, on the caller's thread.
// One slot per configured station, start-up with the DP start-up telegrams,
// one cyclic exchange per call, and each station's state written into three
// arrays indexed by station number.
#pragma once
#include <cstdint>
#include <string>

#include "profibus/config/confdp.h"
#include "profibus/bus/dptelegram.h"

constexpr int kSlaveSlotCount = 128;
constexpr uint8_t kFreeSlot = 255;
constexpr int kSlotPrmBytes = 300;
constexpr int kSlotCfgBytes = 300;
constexpr int kSlotInputBytes = kMasterInputBytes;
// Stations the master configures: 0 is the master, 127 the broadcast address.
constexpr int kFirstStation = 1;
constexpr int kLastStation = 126;

struct DpSlaveSlot {
  BYTE Station = kFreeSlot;
  WORD Ident = 0;
  WORD PrmLen = 0;
  BYTE PrmBytes[kSlotPrmBytes] = {};
  WORD CfgLen = 0;
  BYTE CfgBytes[kSlotCfgBytes] = {};
  WORD InputLen = 0;
  WORD OutputLen = 0;
  int32_t WatchDog = 0;
  BYTE InDataExchange = 0;
  uint32_t LastStartupTick = 0;
  int32_t FailCount = 0;
  BYTE Inputs[kSlotInputBytes] = {};
  BYTE Ready = 0;
  uint32_t StartupDoneTick = 0;
  // Attempts a start-up made before it gave the bus back to the other
  // stations; it goes on from there at the station's next exchange (0: none).
  int32_t StartupAttempt = 0;
  // When the station in data exchange was last sent a telegram: its
  // watchdog runs from then.
  uint32_t LastContactTick = 0;
};

extern DpSlaveSlot SlaveSlots[kSlaveSlotCount + 1];  // 1..128
extern uint8_t MasterConfBuffer[sizeof(ConfTable)];

struct DpMasterSettings {
  std::string ConfigName = "DPCONF";
  int32_t Speed = 0;
  BYTE ConfigLoaded = 0;
  std::string FolderKey = "\\SOFTWARE\\Kovant\\ZUZIDIDUV";
  BYTE MinTsdr = kMasterMinTsdr;
  int32_t StartupWaitUnit = 2;
};
extern DpMasterSettings DpMaster;
extern std::string MasterFolder;

// Where the master writes; internal arrays until the caller hands its own.
extern BYTE* StatusArray;
extern BYTE* DiagFlagArray;
extern ProBDiag* DiagRecordArray;

// Unit start: internal arrays, folder read from the registry.
void InitDpMasterUnit();

// False, with nothing mapped or sent, for a count outside 0..128 or a
// missing table of records.
bool OpenDpMasterEx(int32_t speed, uint32_t address, int32_t count, const ConfDp* table);
// False when the configuration file had to be read and could not be: then
// nothing is sent and no station is left configured.
bool StartDpMaster();
void CloseDpMaster();
// `outputs` must hold OutputLen bytes, `inputs` room for InputLen bytes.
bool ExchangeSlave(uint16_t station, const uint8_t* outputs, uint8_t* inputs);
void SetStatusArray(BYTE* p);
void SetDiagFlagArray(BYTE* p);
void SetDiagRecordArray(ProBDiag* p);
// False when the file exists but cannot be read whole: the buffer is kept
// and every slot freed.
bool LoadMasterConfigFile();
void LoadMasterConfigTable(int32_t count, const ConfDp* table);
bool StartSlave(int station);
void WaitWithMessages(uint32_t ms);
int FindSlaveSlot(int station);
void AllocSlaveSlot(int station);
void CutListItem(std::string& list, std::string& item);
void ReadMasterFolder();

namespace dpmaster {
// Takes one pending window message of this thread and dispatches it.
void PumpOneMessage();
// A slot whose lengths fit the telegrams and its own buffers.
bool SlotStartable(const DpSlaveSlot& s);
}  // namespace dpmaster
