/*
 * Turns the master's timed characters into logged frames and slave answers. MasterChar gathers
 * characters in cur_ until FrameLength says a frame is whole. Bytes that cannot start a frame go
 * to Noise, and a partial frame is closed as cut after an idle gap. A whole frame is logged
 * through Append and passed to Dispatch, which reaches slaves through byStation_ and the rates_
 * cache. Respond queues answer characters in arrivals_ by end time for NextArrival; Reindex must
 * follow any change to the slaves or their stations.
 */
#include "profibus/sim/bus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/system/files.h"

namespace dpsim {

namespace {

// Speeds a slave that finds the master's speed by itself locks onto.
constexpr double kStandardRates[] = {9600, 19200, 31250, 45450, 93750, 187500, 500000, 1500000, 3000000, 6000000, 12000000};

constexpr uint8_t kDiagSap = 60;

// A speed within kBaudTolerance of the nominal one is read correctly, e.g. 19200 allows ±384, so
// 19500 passes and 19700 does not.
bool Within(double baud, double nominal) { return std::fabs(baud - nominal) <= nominal * SimBus::kBaudTolerance; }

}  // namespace

// The low two lcr bits give 5 to 8 data bits, bit 2 a longer stop (1.5 with 5 data bits, else 2)
// and bit 3 parity; 0x1B gives 1 + 8 + 1 + 1 = 11.
double LineSetting::Bits() const {
  const int data = 5 + (lcr & 3);
  const double stop = (lcr & 0x04) ? (data == 5 ? 1.5 : 2) : 1;
  return 1 + data + ((lcr & 0x08) ? 1 : 0) + stop;
}

// E.g. 11 bits at 9600 baud give 1145833 ns a character and 3437499 ns of idle line.
LineSetting LineSetting::At(double baud, uint8_t lcr) {
  LineSetting l;
  l.baud = baud;
  l.lcr = lcr;
  l.charNanos = uint64_t(std::llround(l.Bits() * 1e9 / baud));
  l.idleNanos = l.IdleNanos();
  return l;
}

// A description that does not parse leaves the slaves as they were; clearing started_ makes the
// next master character the new origin_.
bool SimBus::LoadSlaves(const std::string& text, std::string& error) {
  std::vector<SlaveConfig> configs;
  if (!ParseSlaveConfigs(text, configs, error)) return false;
  slaves_.clear();
  for (const SlaveConfig& c : configs) AddSlave(c);
  started_ = false;
  return true;
}

SimSlave& SimBus::AddSlave(const SlaveConfig& config) {
  slaves_.push_back(std::make_unique<SimSlave>(config));
  Reindex();
  return *slaves_.back();
}

void SimBus::ClearSlaves() {
  slaves_.clear();
  started_ = false;
  Reindex();
}

// A station outside 0..127 is reached only by broadcasts; ratesBaud_ = -1 makes the next Dispatch
// rebuild rates_ for the new slave list.
void SimBus::Reindex() {
  for (auto& b : byStation_) b.clear();
  for (size_t i = 0; i < slaves_.size(); ++i) {
    const int st = slaves_[i]->Station();
    if (st >= 0 && st < 128) byStation_[st].push_back(i);
  }
  ratesBaud_ = -1;
}

SimSlave* SimBus::Slave(int station) {
  for (auto& s : slaves_)
    if (s->Station() == station) return s.get();
  return nullptr;
}

namespace {
// Nanoseconds are shown as microseconds, e.g. start 1234567 gives "1234.567 M "; noise is shown as
// ?.
std::string FrameLine(const BusFrame& f) {
  char head[48];
  if (f.origin == BusFrame::kSlave) std::snprintf(head, sizeof head, "%.3f S%d ", f.start / 1000.0, f.station);
  else std::snprintf(head, sizeof head, "%.3f %s ", f.start / 1000.0, f.origin == BusFrame::kMaster ? "M" : "?");
  std::string s = head + Hex(f.bytes);
  if (!f.complete) s += " (cut)";
  return s + '\n';
}
}  // namespace

void SimBus::LogFile::Close() {
  if (fd >= 0) close(fd);
  fd = -1;
  stopped = nullptr;
}

// The earlier log is closed first, so a failed call leaves none; errno is kept before stat can
// change it.
bool SimBus::SetLogFile(const std::string& path, std::string* why, std::function<void(const std::string&)> stopped) {
  logFile_.Close();
  if (path.empty()) return true;
  const int fd = OpenHostFile(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) {
    const int e = errno;
    struct stat st;
    if (why)
      *why = stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? "not a regular file"
                                                                  : std::string("cannot be written: ") + std::strerror(e);
    return false;
  }
  logFile_.fd = fd;
  logFile_.stopped = std::move(stopped);
  return true;
}

// Retries on EINTR and counts a zero-byte write as ENOSPC; the offset before the line lets a
// partial write be cut off.
void SimBus::WriteLogLine(const BusFrame& f) {
  const std::string line = FrameLine(f);
  const off_t lineStart = lseek(logFile_.fd, 0, SEEK_CUR);
  size_t done = 0;
  int failure = 0;
  while (done < line.size()) {
    const ssize_t n = write(logFile_.fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (done == line.size()) return;
  // A reader following the file never sees half a frame.
  if (lineStart >= 0) {
    const int cut = ftruncate(logFile_.fd, lineStart);
    (void)cut;
  }
  // Taken out before Close clears it, and called after, so the callback finds the log stopped.
  auto stopped = std::move(logFile_.stopped);
  logFile_.Close();
  if (stopped) stopped(std::strerror(failure));
}

void SimBus::Append(BusFrame f) {
  // Noise grows in place after it was appended; a file gets it whole once
  // something else follows, so only finished frames are written.
  if (logFile_.fd >= 0 && !log_.empty() && log_.back().origin == BusFrame::kNoise) WriteLogLine(log_.back());
  if (logFile_.fd >= 0 && f.origin != BusFrame::kNoise) WriteLogLine(f);
  log_.push_back(std::move(f));
  while (log_.size() > logLimit_) log_.pop_front();
}

// Noise starting where the last noise frame ends joins it, so a run of noise stays one incomplete
// frame.
void SimBus::Noise(uint8_t v, uint64_t start, uint64_t end) {
  if (!log_.empty() && log_.back().origin == BusFrame::kNoise && log_.back().End() == start) {
    log_.back().bytes.push_back(v);
    log_.back().ends.push_back(end);
    return;
  }
  BusFrame n;
  n.origin = BusFrame::kNoise;
  n.bytes = {v};
  n.start = start;
  n.ends = {end};
  n.complete = false;
  Append(std::move(n));
}

void SimBus::MasterChar(uint8_t value, uint64_t end, const LineSetting& line) {
  const uint64_t start = end - line.charNanos;
  // An idle line of 33 bit times ends whatever was being received.
  const uint64_t idle = line.idleNanos ? line.idleNanos : line.IdleNanos();
  // An open frame left waiting through an idle gap is logged as cut; this character starts the
  // next.
  if (!cur_.bytes.empty() && start >= lastEnd_ + idle) {
    cur_.complete = false;
    Append(std::move(cur_));
    cur_ = BusFrame{};
  }
  lastEnd_ = end;
  if (!started_) {
    origin_ = start;
    started_ = true;
  }
  if (cur_.bytes.empty()) cur_.start = start;
  cur_.bytes.push_back(value);
  cur_.ends.push_back(end);
  const int len = FrameLength(cur_.bytes.data(), cur_.bytes.size());
  if (len < 0) {
    // Not the start of a frame: the bytes so far are noise on the line.
    for (size_t i = 0; i < cur_.bytes.size(); ++i)
      Noise(cur_.bytes[i], i ? cur_.ends[i - 1] : cur_.start, cur_.ends[i]);
    cur_ = BusFrame{};
    return;
  }
  // 0 means more bytes are needed; e.g. an SD1 frame is whole at its sixth byte.
  if (len == 0 || cur_.bytes.size() < size_t(len)) return;
  BusFrame done = std::move(cur_);
  cur_ = BusFrame{};
  Frame f;
  // Cannot fail, as the length is exactly FrameLength's; logging before Dispatch puts the master
  // frame ahead of its answers.
  Decode(done.bytes.data(), done.bytes.size(), f);
  Append(std::move(done));
  Dispatch(f, end, line);
}

// 0 means the slave cannot read this line: not 8E1, off its fixed speed, or near no standard rate;
// 19000 baud reads as 19200.
double SimBus::SlaveRate(const SimSlave& s, const LineSetting& line) const {
  if (!line.Is8E1()) return 0;
  if (s.Config().fixedBaud) return Within(line.baud, s.Config().fixedBaud) ? s.Config().fixedBaud : 0;
  for (double r : kStandardRates)
    if (Within(line.baud, r)) return r;
  return 0;
}

void SimBus::Offer(SimSlave& s, size_t index, const Frame& f, uint64_t end) {
  if ((f.da & 0x7F) == s.Station()) s.NoteFrame();
  // A silent station resets all the same.
  s.ResetsDue(end - origin_);
  const SlaveFaults faults = s.FaultsAt(end - origin_);
  if (faults.silent) return;
  // A diagnosis request: the destination SAP is the first data byte.
  if (faults.noDiag && (f.da & 0x80) && !f.data.empty() && (f.data[0] & 0x3F) == kDiagSap) return;
  const double rate = rates_[index];
  if (rate == 0) return;  // garbage to this slave
  const int station = s.Station();
  const Answer a = s.Receive(f, end);
  if (a.present) Respond(s, a, end, rate, faults);
  if (s.Station() != station) Reindex();  // Set_Slave_Add gave it a new address
}

void SimBus::Dispatch(const Frame& f, uint64_t end, const LineSetting& line) {
  if (line.baud != ratesBaud_ || line.lcr != ratesLcr_) {
    rates_.resize(slaves_.size());
    for (size_t i = 0; i < slaves_.size(); ++i) rates_[i] = SlaveRate(*slaves_[i], line);
    ratesBaud_ = line.baud;
    ratesLcr_ = line.lcr;
  }
  // A slave passes over a frame addressed to another station before looking
  // at anything else, so only a broadcast need go to everyone.
  const uint8_t da = f.da & 0x7F;
  if (da == kBroadcast) {
    for (size_t i = 0; i < slaves_.size(); ++i) Offer(*slaves_[i], i, f, end);
    return;
  }
  const std::vector<size_t>& to = byStation_[da];
  if (to.size() == 1) return Offer(*slaves_[to[0]], to[0], f, end);
  const std::vector<size_t> copy = to;  // an answer may move a slave to another address
  for (size_t i : copy) Offer(*slaves_[i], i, f, end);
}

void SimBus::Respond(SimSlave& s, const Answer& a, uint64_t end, double rate, const SlaveFaults& fl) {
  Frame fr = a.frame;
  // Faults: sd3 sends 8 data bytes as SD3, badSa raises the source address in its low 7 bits (0xFF
  // becomes 0x80), badFcs raises the byte before the last.
  if (fl.sd3 && fr.sd != kSC && fr.data.size() == 8) fr.sd = kSD3;
  if (fl.badSa && fr.sd != kSC) fr.sa = uint8_t((fr.sa & 0x80) | ((fr.sa + 1) & 0x7F));
  Bytes b = Encode(fr);
  if (fl.badFcs && b.size() > 2) ++b[b.size() - 2];
  if (fl.truncateTo >= 0 && b.size() > size_t(fl.truncateTo)) b.resize(size_t(fl.truncateTo));
  // A truncation to nothing sends and logs no answer.
  if (b.empty()) return;

  // The slave answers at the rate it read, not at the master's exact speed.
  const LineSetting line = LineSetting::At(rate);
  const double bitNs = 1e9 / rate;
  BusFrame log;
  log.origin = BusFrame::kSlave;
  log.station = s.Station();
  log.bytes = b;
  // E.g. a delay of 11 bits at 1.5 Mbit/s puts the first character 7333 ns after the request, plus
  // lateNanos.
  uint64_t t = end + uint64_t(std::llround(s.ResponseDelayBits() * bitNs)) + fl.lateNanos;
  for (size_t j = 0; j < b.size(); ++j) {
    if (int(j) == fl.gapBefore) t += fl.gapNanos;
    if (j == 0) log.start = t;
    t += line.charNanos;
    log.ends.push_back(t);
    const Arrival arr{b[j], t, line};
    // Keep the receiver's queue in time order even when answers overlap.
    auto at = std::upper_bound(arrivals_.begin(), arrivals_.end(), t,
                               [](uint64_t v, const Arrival& x) { return v < x.end; });
    arrivals_.insert(at, arr);
  }
  Append(std::move(log));
}

bool SimBus::NextArrival(uint64_t upTo, Arrival& out) {
  if (arrivals_.empty() || arrivals_.front().end > upTo) return false;
  out = arrivals_.front();
  arrivals_.pop_front();
  return true;
}

std::string SimBus::LogText() const {
  std::string s;
  for (const BusFrame& f : log_) s += FrameLine(f);
  return s;
}

}  // namespace dpsim
