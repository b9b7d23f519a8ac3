// The simulated Profibus segment: the master's characters come in with the
// time they end, are cut into frames by their start delimiters and handed to
// the slaves; the slaves' answers go back as characters with the time each
// one ends at the master's receiver. Everything on the line is logged.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "profibus/sim/frame.h"
#include "profibus/sim/slave.h"

namespace dpsim {

// How a character was sent: speed, line control (0x1B = 8 data bits, even
// parity, 1 stop bit) and the time one character takes.
struct LineSetting {
  double baud = 0;
  uint8_t lcr = 0x1B;
  uint64_t charNanos = 0;
  // An idle line of 33 bit times ends a frame; 0: not worked out yet.
  uint64_t idleNanos = 0;
  bool Is8E1() const { return (lcr & 0x7F) == 0x1B; }
  // Bits of one character: start, data, parity and stop bits.
  double Bits() const;
  uint64_t IdleNanos() const { return uint64_t(33.0 * double(charNanos) / Bits()); }
  static LineSetting At(double baud, uint8_t lcr = 0x1B);
};

// A frame as seen on the line, with the end time of each character.
struct BusFrame {
  enum Origin { kMaster, kSlave, kNoise };
  Origin origin = kMaster;
  int station = -1;      // the answering slave
  Bytes bytes;
  uint64_t start = 0;    // start of the first character
  std::vector<uint64_t> ends;
  bool complete = true;  // false: cut short by an idle line
  uint64_t End() const { return ends.empty() ? start : ends.back(); }
};

// A character for the master's receiver.
struct Arrival {
  uint8_t value = 0;
  uint64_t end = 0;
  LineSetting line;
};

class SimBus {
 public:
  // Relative speed difference a receiver still reads correctly.
  static constexpr double kBaudTolerance = 0.02;

  // Replaces the slaves by those of a description text (see slaveconf.cpp);
  // the time of its timed faults starts again with the next frame.
  bool LoadSlaves(const std::string& text, std::string& error);
  SimSlave& AddSlave(const SlaveConfig& config);
  void ClearSlaves();
  // The slave that now answers to a station number, nullptr when none.
  SimSlave* Slave(int station);
  const std::vector<std::unique_ptr<SimSlave>>& Slaves() const { return slaves_; }

  // A character of the master that ends at `end`.
  void MasterChar(uint8_t value, uint64_t end, const LineSetting& line);
  // Takes the next character for the master that has ended by `upTo`.
  bool NextArrival(uint64_t upTo, Arrival& out);
  bool ArrivalPending() const { return !arrivals_.empty(); }
  // When the next character for the master ends; only while one is pending.
  uint64_t NextArrivalEnd() const { return arrivals_.front().end; }
  // Part of a master frame has come and the rest is awaited.
  bool MasterFrameOpen() const { return !cur_.bytes.empty(); }

  const std::deque<BusFrame>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  // The log keeps the last n frames (a live exchange runs for hours).
  void SetLogLimit(size_t n) { logLimit_ = n; }
  // The log as text, one frame a line: "<start us> M|S<n>|? <bytes>".
  std::string LogText() const;
  // Also writes every frame from now on as a line of LogText to a file
  // (created or emptied), written at once so another process can follow
  // the bus. An empty path stops it. Only a regular file is taken (the
  // files' door): opening a FIFO would wait for a reader for ever. False,
  // with the reason in `why` when given, when the file cannot be used. A
  // line that cannot be written whole (a full disk, the file-size limit)
  // is taken back out, the log stops, and `stopped` is told why.
  bool SetLogFile(const std::string& path, std::string* why = nullptr,
                  std::function<void(const std::string& why)> stopped = {});

 private:
  double SlaveRate(const SimSlave& s, const LineSetting& line) const;
  void Offer(SimSlave& s, size_t index, const Frame& f, uint64_t end);
  void Reindex();
  void Dispatch(const Frame& f, uint64_t end, const LineSetting& line);
  void Respond(SimSlave& s, const Answer& a, uint64_t end, double rate, const SlaveFaults& faults);
  void Append(BusFrame f);
  void WriteLogLine(const BusFrame& f);
  void Noise(uint8_t v, uint64_t start, uint64_t end);

  std::vector<std::unique_ptr<SimSlave>> slaves_;
  // Slaves by station number (0..127), in the order they were added, so that
  // a frame reaches only the slaves it is addressed to.
  std::vector<size_t> byStation_[128];
  // Each slave's reading of the line speed last used, worked out again only
  // when the speed or line control changes (or slaves come and go).
  std::vector<double> rates_;
  double ratesBaud_ = -1;
  uint8_t ratesLcr_ = 0;
  std::deque<Arrival> arrivals_;
  std::deque<BusFrame> log_;
  size_t logLimit_ = 100000;
  BusFrame cur_;           // master frame being received
  uint64_t lastEnd_ = 0;
  // Timed faults count from the first frame after the slaves were loaded.
  uint64_t origin_ = 0;
  bool started_ = false;
  struct LogFile {
    ~LogFile() { Close(); }
    void Close();
    int fd = -1;
    std::function<void(const std::string&)> stopped;
  } logFile_;
};

}  // namespace dpsim
