// The software DP master: station 0 on the UART card, on the caller's thread.
// One slot per configured station, start-up with the DP start-up telegrams,
// one cyclic exchange per call, and each station's state written into three
// arrays indexed by station number. A master's whole state is one DpMaster
// object that its user holds (the exchange library one, the configurator's
// live page one), on the card it was given (card.h): what it counts per open
// and why it last failed are its own.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "profibus/bus/card.h"
#include "profibus/bus/dptelegram.h"
#include "profibus/config/confdp.h"
#include "profibus/config/dpfileio.h"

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
  // The attempt a start-up goes on with at the station's next exchange,
  // after it gave the bus back to the running stations; -1: none.
  int32_t StartupAttempt = -1;
  // Where that attempt goes on (a StartupStep), and when that step is due:
  // the waits between an attempt's telegrams may pass between two calls.
  BYTE StartupStep = 0;
  uint32_t StepDueTick = 0;
  // It lost its parameters while it exchanged: it is started again at its
  // next call, without the retry delay.
  BYTE RestartNow = 0;
  // When the station was last sent a telegram: its watchdog runs from then.
  uint32_t LastContactTick = 0;
  // The master's count of exchange calls when the caller last called this
  // station (or when its start-up succeeded): a station the caller no longer
  // comes round to is let go.
  uint32_t LastCallSeq = 0;
  // Its start-up goes on, and it took its configuration and said it is
  // getting ready: its watchdog runs until its next attempt, which finds it
  // ready only if it was kept. Cleared once it asks for its parameters.
  BYTE Starting = 0;
  // Its last start-up attempt failed, and it did not say it is getting
  // ready: until it starts, no keep-alive is planned for it.
  BYTE Failing = 0;
  // The line time of its turn (its exchange, or a keep-alive), in µs.
  uint32_t TurnMicros = 0;
  // The keep-alive pass that last served it: once a pass is enough.
  uint32_t ServedPass = 0;
  // How long start-ups have held the bus since its last exchange (or the
  // end of its start-up): the caller's exchanges waited meanwhile.
  uint32_t HeldMs = 0;
};

struct DpMasterSettings {
  int32_t Speed = 0;
  BYTE ConfigLoaded = 0;
  BYTE MinTsdr = kMasterMinTsdr;
  int32_t StartupWaitUnit = 2;
};

class DpMaster : public DpTelegramLayer {
 public:
  // As the master's unit starts: no station, the internal arrays. The master
  // runs on `card`, which the caller keeps alive.
  explicit DpMaster(Card& card = ProcessCard());
  // The arrays point into the object itself.
  DpMaster(const DpMaster&) = delete;
  DpMaster& operator=(const DpMaster&) = delete;

  DpSlaveSlot SlaveSlots[kSlaveSlotCount + 1];  // 1..128
  uint8_t MasterConfBuffer[sizeof(ConfTable)] = {};
  DpMasterSettings Settings;
  // Where the master writes; its internal arrays until the caller hands its own.
  BYTE* StatusArray;
  BYTE* DiagFlagArray;
  ProBDiag* DiagRecordArray;
  // Line resets of the card since the master was last opened.
  int32_t LineResetCount = 0;
  // Where the master says why an open failed or what it refused; empty: to
  // the program that runs it (ReportToHost).
  std::function<void(const std::string&)> Report;
  // Run while the master waits, over and over; empty, as at start: nothing.
  // A program whose windows must stay alive meanwhile sets it (the
  // configurator's live page); the answer waits of the card run the card's
  // own hook (cardio::SetCardWaitHook).
  std::function<void()> WaitHook;
  // Lets `ms` pass on the master's card without holding the processor, the
  // hook running meanwhile; at once below 10 ms.
  void Wait(uint32_t ms);
  // Keeps `text` as LastError() and hands it to Report.
  void Say(const std::string& text);
  // An open that fails, whatever the reason, leaves nothing open: it says
  // why, no station of an earlier table stays running or shown, and the
  // next open from the file reads the file.
  void RefuseOpen(const std::string& why);
  // Why the last open or start failed, as said; empty after one that worked.
  const std::string& LastError() const { return lastError_; }

  // False, with nothing mapped or sent, for a count outside 0..128 or a
  // missing table of records.
  bool OpenDpMasterEx(int32_t speed, uint32_t address, int32_t count, const ConfDp* table);
  // Opens on the card at `address` with the line as the card has it: the
  // speed is not programmed, answers are awaited as for `speed` when this
  // card's line was never set. The configuration is the loaded one, or the
  // caller's `file` when none is.
  bool OpenDpMaster(int32_t speed, uint32_t address, const MasterTableFile& file);
  // False when the table had to be taken from `file` and could not be (then
  // nothing is sent and no station is left configured), or when the card
  // failed: a card that never sends is given up at its first time-out, and
  // every call after that returns at once until the next open. Without a
  // file (as with a missing one) the table in the buffer stays.
  bool StartDpMaster(const MasterTableFile* file = nullptr);
  void CloseDpMaster();
  // `outputs` must hold OutputLen bytes, `inputs` room for InputLen bytes.
  bool ExchangeSlave(uint16_t station, const uint8_t* outputs, uint8_t* inputs);
  // A null pointer gives the internal array back.
  void SetStatusArray(BYTE* p);
  void SetDiagFlagArray(BYTE* p);
  void SetDiagRecordArray(ProBDiag* p);
  // False when the file was found but not read whole, or holds a table the
  // build would refuse: the buffer is kept and every slot freed. A missing
  // file builds the slots from the buffer as it is.
  bool LoadMasterTableFile(const MasterTableFile& file);
  void LoadMasterConfigTable(int32_t count, const ConfDp* table);
  bool StartSlave(int station);
  int FindSlaveSlot(int station) const;
  void AllocSlaveSlot(int station);

  // The start-up telegrams of the station in a slot (1..128), judged on its
  // answer; a slot without a valid station sends nothing and gives false.
  // Stores the station's diagnosis (or its absence); true when the station can
  // exchange data: no fault bit, at most an extended diagnosis to show.
  bool ReadSlaveDiag(int slot);
  bool GetSlaveCfg(int slot);
  bool SetSlavePrm(int slot);
  bool CheckSlaveCfg(int slot);

 private:
  // A speed the card cannot run is refused, said and true.
  bool SpeedRefused(int32_t speed);
  // ResetCardLine on the master's card, counted in LineResetCount.
  void ResetLine();
  const DpSlaveSlot* SlotAt(int slot) const;
  void Drop(DpSlaveSlot& s);
  void CountFailure(DpSlaveSlot& s, bool clearInputs);
  bool ExchangeWithInputs(DpSlaveSlot& s, const uint8_t* outputs, uint8_t* inputs);
  bool ExchangeOutputsOnly(DpSlaveSlot& s, const uint8_t* outputs);
  // Its data exchange was answered "no service": the station is not in data
  // exchange, whatever the master thought. It is shown stopped at once, and
  // its diagnosis, read at once, says whether it lost its parameters (it is
  // then started again at its next call): true when it did.
  bool Refused(DpSlaveSlot& s);
  void ClearSlots();
  void DropAllStations();
  void BuildSlots();
  // A station whose watchdog the master keeps: one in data exchange that
  // the caller still comes round to (one it no longer calls is let go, so
  // its watchdog stops it as the caller meant), or one whose start-up left
  // it getting ready for data exchange. A station that waits for its
  // parameters has no watchdog running: it is sent nothing between the
  // attempts of its start-up.
  bool Watched(const DpSlaveSlot& s) const;
  // Sends the keep-alives (Slave_Diag: any telegram of its master restarts a
  // station's watchdog) that cannot wait, earliest deadline first: a
  // station is served now when it, and those due before it, could not all
  // be served in time after `nextChanceTick`, when the master can next send,
  // and the longest telegram. `next`, whose own telegram comes at once,
  // needs none when its turn comes first.
  void ServeWatchdogs(const DpSlaveSlot* next, uint32_t nextChanceTick);
  // Between two telegrams of the master's own.
  void ServeBetweenTelegrams();
  // Wait that keeps serving the watchdogs meanwhile.
  void WaitServing(uint32_t ms);
  void WaitOn(uint32_t ms, bool serve);
  // Works out each station's turn and the longest telegram at the line's
  // speed, and how many stations the caller goes round.
  void PlanRound();
  // The keep-alive round: every station with a watchdog but those whose
  // start-up keeps failing (stations not started yet count: they may start
  // at any call, and a round that grew with each start would let the
  // keep-alives fill the bus while the others start).
  void PlanKeepRound();
  void Failing(DpSlaveSlot& s, bool failing);
  // A call of the caller starts, and ends: until the next call the master
  // cannot send, so the keep-alives at a call's end cover that time.
  void BeginCall();
  void EndCall(uint32_t nextCallTick);
  // Whether a start-up may make its attempt now, or must give the bus back.
  bool MayAttempt(const DpSlaveSlot& starting, int attempt) const;
  // Counts the time since `sinceTick` that a start-up held the bus against
  // every running station but the one starting.
  void Held(const DpSlaveSlot& starting, uint32_t sinceTick);
  // How far a start-up goes before it gives the bus back.
  enum class StartupPace {
    // The open's first pass: one attempt (every station is tried once
    // before any gets another try).
    OpenFirst,
    // Attempts while the running stations' watchdogs allow, in the open.
    Open,
    // A call of the caller: a start-up's first attempt whole, then a step
    // a call, like any other exchange, its waits passing between the calls.
    Call,
  };
  // Starts, or goes on with, the start-up of the station in `slot`: true
  // when it ended in data exchange. One that gave the bus back keeps its
  // StartupAttempt.
  bool RunStartup(int slot, StartupPace pace);
  bool EndStartup(DpSlaveSlot& s, bool result, bool heldOn, uint32_t heldSince);
  // Its diagnosis says a station in data exchange lost its parameters.
  void LoseParameters(DpSlaveSlot& s);

  // A start-up attempt was made in the current call of the master.
  bool attemptedThisCall_ = false;
  bool serving_ = false;
  uint32_t servePass_ = 0;
  // Calls of ExchangeSlave so far, when the current one started and when the
  // last one ended, and the caller's period from one call's start to the next.
  uint32_t callCount_ = 0;
  uint32_t callStart_ = 0;
  uint32_t callEnd_ = 0;
  // One keep-alive to every station that may need them (PlanKeepRound).
  int64_t keepRoundMicros_ = 0;
  int64_t periodMicros_ = 0;
  bool periodKnown_ = false;
  bool firstCallAfterOpen_ = false;
  // Stations configured, and the longest telegram of the table: what may
  // hold the line between two looks at the watchdogs.
  int configured_ = 0;
  int64_t marginMicros_ = 0;
  // The longest watchdog of the table (0: none is on, nothing to keep).
  int64_t longestWatchdogMicros_ = 0;

  Card& card_;
  std::string lastError_;
  BYTE internalStatus_[132] = {};
  BYTE internalDiagFlags_[132] = {};
  ProBDiag internalDiagRecords_[129] = {};
};

void CutListItem(std::string& list, std::string& item);

namespace dpmaster {
// A slot whose lengths fit the telegrams and its own buffers.
bool SlotStartable(const DpSlaveSlot& s);
}  // namespace dpmaster
