// A simulated Profibus-DP slave: the DP state machine (waiting for
// parameters, waiting for configuration, data exchange) and the answers to
// the services a class 1 master uses, with the watchdog in virtual time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "profibus/sim/frame.h"

namespace dpsim {

// How a slave's inputs follow its outputs.
enum class InputMode { Zero, Copy, Invert, Counter, Fixed };

// When a fault holds: from a time on the bus (counted from the first frame
// after the description was loaded) or after the station has been sent a
// number of frames, until a time. The default holds always.
struct FaultWindow {
  uint64_t fromNanos = 0;
  uint64_t afterFrames = 0;
  uint64_t untilNanos = UINT64_MAX;
  bool Holds(uint64_t sinceStart, uint64_t frames) const {
    return frames > afterFrames && sinceStart >= fromNanos && sinceStart < untilNanos;
  }
};

// Faults injected into a slave's answers.
struct SlaveFaults {
  bool silent = false;        // never answers
  bool noDiag = false;        // leaves its diagnosis requests unanswered
  uint64_t lateNanos = 0;     // extra delay before the answer
  int gapBefore = -1;         // a pause before answer byte k (0 = first byte)
  uint64_t gapNanos = 0;
  bool badFcs = false;        // check sum off by one
  bool badSa = false;         // source address of another station
  int truncateTo = -1;        // only the first n bytes of an answer go out
  int longDiag = 0;           // extended diagnosis of this many bytes
  bool sd3 = false;           // answers with 8 data bytes as SD3 frames
  FaultWindow silentWhen, noDiagWhen, lateWhen, gapWhen, badFcsWhen, badSaWhen, truncateWhen, sd3When;
  // Moments the station resets (a power dip, a reset of its own): it loses
  // its parameters, sets its outputs to their safe state and answers "no
  // service" to data exchange until it is parameterised again. Each one
  // happens once, when its window first holds.
  std::vector<FaultWindow> resets;
};

struct SlaveConfig {
  int station = 0;
  uint16_t ident = 0;
  Bytes cfg;                  // configuration bytes it expects and reports
  int prmLen = -1;            // user parameter bytes it accepts, -1 = any
  Bytes extDiag;              // extended diagnosis; present = a fault is reported
  Bytes runDiag;              // extended diagnosis raised in its first data exchange
  uint32_t tsdrBits = 11;     // its own minimum response delay in bit times
  InputMode inputs = InputMode::Zero;
  Bytes fixedInputs;
  uint32_t fixedBaud = 0;     // 0 = finds the master's speed by itself
  uint64_t readyDelayNanos = 0;  // reports not ready this long after its first configuration
  SlaveFaults faults;
};

// Input and output byte counts of configuration bytes, read as the standard
// defines identifier bytes (general and special formats). False when the
// bytes end inside a special-format identifier.
bool CfgLengths(const Bytes& cfg, int& inputs, int& outputs);

// Parses the slave description text: one "station N" line starts each slave,
// the lines after it describe it ("#" starts a comment). Returns false with a
// message naming the line on the first error.
bool ParseSlaveConfigs(const std::string& text, std::vector<SlaveConfig>& out, std::string& error);

enum class DpState { WaitPrm, WaitCfg, DataExch };

// An answer the slave gives, before faults are applied to its bytes.
struct Answer {
  bool present = false;
  Frame frame;
};

class SimSlave {
 public:
  explicit SimSlave(const SlaveConfig& config);

  const SlaveConfig& Config() const { return config_; }
  int Station() const { return station_; }
  int InputLen() const { return inputLen_; }
  int OutputLen() const { return outputLen_; }

  // The state at a time, after the watchdog had its say.
  DpState StateAt(uint64_t now);
  DpState State() const { return state_; }
  // The standard diagnosis bytes and the extended ones, as Slave_Diag sends them.
  Bytes DiagBytes() const;
  const Bytes& Outputs() const { return outputs_; }
  const Bytes& Inputs() const { return inputs_; }
  uint32_t ResponseDelayBits() const;  // response delay in bit times now in force
  uint64_t WatchdogNanos() const { return wdOn_ ? wdNanos_ : 0; }

  // Reports this extended diagnosis from now on; empty withdraws it. A
  // station in data exchange flags the change in its next data answer, so
  // the master reads the diagnosis again.
  void SetDiagnosis(const Bytes& ext);

  // Counts a frame addressed to this station, for faults that start after
  // a number of frames.
  void NoteFrame() { ++frames_; }
  // Makes the resets that have come by a time counted from the bus's first
  // frame; the station shows one at the first frame that reaches it after.
  void ResetsDue(uint64_t sinceStart);
  // The faults that hold at a time counted from the bus's first frame.
  SlaveFaults FaultsAt(uint64_t sinceStart) const;

  // A frame that reached the slave at `now` (its end). Frames to other
  // stations are passed over; broadcasts are taken but never answered.
  Answer Receive(const Frame& f, uint64_t now);

 private:
  Answer Sap(const Frame& f, uint8_t dsap, uint8_t ssap, const uint8_t* d, size_t n, bool wantAnswer);
  Answer DataExchange(const Frame& f);
  void SetPrm(uint8_t master, const uint8_t* d, size_t n);
  void ChkCfg(const uint8_t* d, size_t n);
  void GlobalControl(uint8_t master, const uint8_t* d, size_t n);
  void ToWaitPrm();
  void UpdateInputs();
  Answer Reply(const Frame& req, uint8_t fc, Bytes data) const;
  Answer Short() const;

  SlaveConfig config_;
  int station_;
  int inputLen_ = 0, outputLen_ = 0;
  DpState state_ = DpState::WaitPrm;
  bool prmFault_ = false, cfgFault_ = false, notSupported_ = false;
  bool locked_ = false;
  uint8_t master_ = 0xFF;
  uint8_t minTsdr_ = 11;
  uint8_t group_ = 0;
  bool wdOn_ = false;
  uint64_t wdNanos_ = 0;
  uint64_t lastSeen_ = 0;
  uint64_t now_ = 0;  // time of the frame being answered
  bool readyTimer_ = false;
  uint64_t readyAt_ = 0;
  bool freezeAllowed_ = false, syncAllowed_ = false, frozen_ = false, sync_ = false;
  bool diagPending_ = false;
  bool runDiagRaised_ = false;
  uint32_t counter_ = 0;
  uint64_t frames_ = 0;
  std::vector<bool> resetDone_;  // per reset of the faults
  Bytes outputs_, inputs_;
};

}  // namespace dpsim
