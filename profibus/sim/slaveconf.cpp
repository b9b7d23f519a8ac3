// The slave description text:
//
//   station 3          starts a slave (0..126)
//   ident 0x0A55       ident number
//   cfg 0x13 0x23      configuration bytes (inputs and outputs follow from them)
//   prmlen 3           user parameter bytes it accepts ("any" by default)
//   diag 0x03 0x81 0x00  extended diagnosis it reports
//   rundiag 0x03 0x81 0x00  extended diagnosis it raises in its first data exchange
//   tsdr 11            its own minimum response delay, bit times
//   inputs copy        zero | copy | invert | counter | fixed <bytes>
//   baud 1500000       understands only this speed ("auto" by default)
//   readydelay 50      ms it reports not ready after its first configuration
//   silent | late <ms> | gap <k> <ms> | badfcs | badsa | truncate <n>
//   longdiag <n> | sd3  faults
//   nodiag             leaves its diagnosis requests unanswered
//   reset from <ms> | reset after <n> frames
//                      loses its parameters at that moment, as after a power
//                      dip: it answers "no service" to data exchange until it
//                      is parameterised again (one reset a line)
//
// A fault line other than longdiag and reset may end with when it holds:
//   from <ms>            from this time on the bus, counted from the first
//                        frame after the description was loaded
//   after <n> frames     once the station was sent n frames (either this or from)
//   until <ms>           up to this time on the bus
// as in "silent after 40 frames until 3000": the station answers 40 frames,
// then nothing until 3 s after the bus's first frame, then answers again.
//
// Numbers are decimal, or hexadecimal after "0x" or "$"; ms may have decimals.
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "profibus/sim/slave.h"
#include "runtime/stores/numconv.h"

namespace dpsim {

namespace {

bool ParseUInt(const std::string& t, uint32_t max, uint32_t& out) {
  const std::optional<int64_t> v = kov::WholeStrToInt(t);
  if (!v || *v < 0 || *v > max) return false;
  out = uint32_t(*v);
  return true;
}

bool ParseMillis(const std::string& t, uint64_t& nanos) {
  char* end = nullptr;
  const double ms = std::strtod(t.c_str(), &end);
  if (t.empty() || *end || !(ms >= 0) || ms > 3600000) return false;
  nanos = uint64_t(ms * 1e6 + 0.5);
  return true;
}

// Takes the words saying when a fault holds off the end of a line. False
// with a message for words that do not make a window.
bool CutWindow(std::vector<std::string>& w, FaultWindow& when, bool& timed, std::string& error) {
  size_t at = 1;
  while (at < w.size() && w[at] != "from" && w[at] != "after" && w[at] != "until") ++at;
  timed = at < w.size();
  bool from = false, after = false, until = false;
  for (size_t i = at; i < w.size();) {
    const std::string& k = w[i];
    if (k == "from" && !from && !after && i + 1 < w.size() && ParseMillis(w[i + 1], when.fromNanos)) {
      from = true;
      i += 2;
    } else if (k == "after" && !from && !after && i + 2 < w.size() && w[i + 2] == "frames") {
      uint32_t n = 0;
      if (!ParseUInt(w[i + 1], UINT32_MAX, n)) break;
      when.afterFrames = n;
      after = true;
      i += 3;
    } else if (k == "until" && !until && i + 1 < w.size() && ParseMillis(w[i + 1], when.untilNanos)) {
      until = true;
      i += 2;
    } else {
      error = "\"from <ms>\" or \"after <n> frames\", then \"until <ms>\" expected";
      return false;
    }
  }
  if (until && when.untilNanos <= when.fromNanos) {
    error = "the fault ends before it starts";
    return false;
  }
  w.resize(at);
  return true;
}

}  // namespace

bool ParseSlaveConfigs(const std::string& text, std::vector<SlaveConfig>& out, std::string& error) {
  std::vector<SlaveConfig> slaves;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    for (char& c : line)
      if (c == ',' || c == '\t' || c == '\r') c = ' ';
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    const std::string& key = w[0];
    size_t args = w.size() - 1;
    uint32_t v = 0;
    if (key == "station") {
      if (args != 1 || !ParseUInt(w[1], 126, v)) return fail("station number 0 to 126 expected");
      for (const SlaveConfig& s : slaves)
        if (s.station == int(v)) return fail("station " + w[1] + " described twice");
      slaves.emplace_back();
      slaves.back().station = int(v);
      continue;
    }
    if (slaves.empty()) return fail("\"station\" must come first");
    SlaveConfig& s = slaves.back();
    FaultWindow when;
    bool timed = false;
    std::string windowError;
    if (!CutWindow(w, when, timed, windowError)) return fail(windowError);
    args = w.size() - 1;
    // Where a fault line's window is kept; other lines cannot be timed.
    FaultWindow* window = nullptr;
    auto bytes = [&](Bytes& to, size_t from, size_t max) {
      to.clear();
      for (size_t i = from; i < w.size(); ++i) {
        if (!ParseUInt(w[i], 255, v)) return false;
        to.push_back(uint8_t(v));
      }
      return to.size() <= max;
    };
    auto one = [&](uint32_t max) { return args == 1 && ParseUInt(w[1], max, v); };
    if (key == "ident") {
      if (!one(0xFFFF)) return fail("ident number 0 to 0xFFFF expected");
      s.ident = uint16_t(v);
    } else if (key == "cfg") {
      int ins, outs;
      if (!bytes(s.cfg, 1, 244) || !CfgLengths(s.cfg, ins, outs)) return fail("configuration bytes expected");
      if (ins > 244 || outs > 244) return fail("more than 244 input or output bytes");
    } else if (key == "prmlen") {
      if (args == 1 && w[1] == "any") s.prmLen = -1;
      else if (one(237)) s.prmLen = int(v);
      else return fail("user parameter length 0 to 237 or \"any\" expected");
    } else if (key == "diag") {
      if (!bytes(s.extDiag, 1, 238)) return fail("up to 238 diagnosis bytes expected");
    } else if (key == "rundiag") {
      if (!bytes(s.runDiag, 1, 238)) return fail("up to 238 diagnosis bytes expected");
    } else if (key == "tsdr") {
      if (!one(65535)) return fail("response delay in bit times expected");
      s.tsdrBits = v;
    } else if (key == "inputs") {
      const std::string m = args ? w[1] : "";
      if (m == "zero" && args == 1) s.inputs = InputMode::Zero;
      else if (m == "copy" && args == 1) s.inputs = InputMode::Copy;
      else if (m == "invert" && args == 1) s.inputs = InputMode::Invert;
      else if (m == "counter" && args == 1) s.inputs = InputMode::Counter;
      else if (m == "fixed" && bytes(s.fixedInputs, 2, 244)) s.inputs = InputMode::Fixed;
      else return fail("inputs zero, copy, invert, counter or fixed <bytes> expected");
    } else if (key == "baud") {
      if (args == 1 && w[1] == "auto") s.fixedBaud = 0;
      else if (one(12000000) && v >= 1200) s.fixedBaud = v;
      else return fail("\"auto\" or a speed of 1200 to 12000000 baud expected");
    } else if (key == "readydelay") {
      if (args != 1 || !ParseMillis(w[1], s.readyDelayNanos)) return fail("delay in ms expected");
    } else if (key == "silent" && args == 0) {
      s.faults.silent = true;
      window = &s.faults.silentWhen;
    } else if (key == "nodiag" && args == 0) {
      s.faults.noDiag = true;
      window = &s.faults.noDiagWhen;
    } else if (key == "late") {
      if (args != 1 || !ParseMillis(w[1], s.faults.lateNanos)) return fail("delay in ms expected");
      window = &s.faults.lateWhen;
    } else if (key == "gap") {
      if (args != 2 || !ParseUInt(w[1], 255, v) || !ParseMillis(w[2], s.faults.gapNanos))
        return fail("byte index and pause in ms expected");
      s.faults.gapBefore = int(v);
      window = &s.faults.gapWhen;
    } else if (key == "badfcs" && args == 0) {
      s.faults.badFcs = true;
      window = &s.faults.badFcsWhen;
    } else if (key == "badsa" && args == 0) {
      s.faults.badSa = true;
      window = &s.faults.badSaWhen;
    } else if (key == "truncate") {
      if (!one(255)) return fail("byte count expected");
      s.faults.truncateTo = int(v);
      window = &s.faults.truncateWhen;
    } else if (key == "longdiag") {
      if (!one(238) || v == 0) return fail("diagnosis length 1 to 238 expected");
      s.faults.longDiag = int(v);
    } else if (key == "sd3" && args == 0) {
      s.faults.sd3 = true;
      window = &s.faults.sd3When;
    } else if (key == "reset" && args == 0) {
      // A moment, not a time span.
      if (!timed || when.untilNanos != UINT64_MAX) return fail("\"reset from <ms>\" or \"reset after <n> frames\" expected");
      s.faults.resets.push_back(when);
      timed = false;
    } else {
      return fail("unknown or malformed line \"" + key + "\"");
    }
    if (timed) {
      if (!window) return fail("only a fault line other than longdiag can be timed");
      *window = when;
    }
  }
  out = std::move(slaves);
  error.clear();
  return true;
}

}  // namespace dpsim
