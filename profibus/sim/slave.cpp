#include "profibus/sim/slave.h"

#include <algorithm>

namespace dpsim {

namespace {

// Service access points of DP.
constexpr uint8_t kSapSetSlaveAdd = 55;
constexpr uint8_t kSapRdInp = 56;
constexpr uint8_t kSapRdOutp = 57;
constexpr uint8_t kSapGlobalControl = 58;
constexpr uint8_t kSapGetCfg = 59;
constexpr uint8_t kSapSlaveDiag = 60;
constexpr uint8_t kSapSetPrm = 61;
constexpr uint8_t kSapChkCfg = 62;

// Answer function codes.
constexpr uint8_t kFcOk = 0x00;
constexpr uint8_t kFcRs = 0x03;  // service not activated
constexpr uint8_t kFcDl = 0x08;  // data, low priority
constexpr uint8_t kFcDh = 0x0A;  // data, high priority: diagnosis waiting

// Extended diagnosis that still fits an SD2 answer: LE 249 = DA, SA, FC,
// two SAPs and the six standard bytes.
constexpr size_t kMaxExtDiag = kMaxSd2Length - 11;

}  // namespace

bool CfgLengths(const Bytes& cfg, int& inputs, int& outputs) {
  inputs = outputs = 0;
  for (size_t i = 0; i < cfg.size(); ++i) {
    const uint8_t b = cfg[i];
    if (b & 0x30) {  // general format
      const int n = ((b & 0x0F) + 1) * (b & 0x40 ? 2 : 1);
      if (b & 0x10) inputs += n;
      if (b & 0x20) outputs += n;
      continue;
    }
    // Special format: length bytes for outputs, then inputs, then maker data.
    const bool out = b & 0x80, in = b & 0x40;
    const size_t extra = (out ? 1 : 0) + (in ? 1 : 0) + (b & 0x0F);
    if (i + extra >= cfg.size() && extra) return false;
    size_t k = i + 1;
    auto len = [&](uint8_t l) { return ((l & 0x3F) + 1) * (l & 0x40 ? 2 : 1); };
    if (out) outputs += len(cfg[k++]);
    if (in) inputs += len(cfg[k++]);
    i += extra;
  }
  return true;
}

SimSlave::SimSlave(const SlaveConfig& config) : config_(config), station_(config.station) {
  CfgLengths(config_.cfg, inputLen_, outputLen_);
  outputs_.assign(size_t(outputLen_), 0);
  inputs_.assign(size_t(inputLen_), 0);
  UpdateInputs();
}

SlaveFaults SimSlave::FaultsAt(uint64_t sinceStart) const {
  SlaveFaults f = config_.faults;
  const auto holds = [&](const FaultWindow& w) { return w.Holds(sinceStart, frames_); };
  f.silent = f.silent && holds(f.silentWhen);
  f.noDiag = f.noDiag && holds(f.noDiagWhen);
  if (!holds(f.lateWhen)) f.lateNanos = 0;
  if (!holds(f.gapWhen)) f.gapBefore = -1;
  f.badFcs = f.badFcs && holds(f.badFcsWhen);
  f.badSa = f.badSa && holds(f.badSaWhen);
  if (!holds(f.truncateWhen)) f.truncateTo = -1;
  f.sd3 = f.sd3 && holds(f.sd3When);
  return f;
}

void SimSlave::ResetsDue(uint64_t sinceStart) {
  const std::vector<FaultWindow>& resets = config_.faults.resets;
  resetDone_.resize(resets.size());
  for (size_t i = 0; i < resets.size(); ++i) {
    if (resetDone_[i] || !resets[i].Holds(sinceStart, frames_)) continue;
    resetDone_[i] = true;
    // As after power-on: no fault remembered, nothing pending.
    prmFault_ = cfgFault_ = notSupported_ = false;
    diagPending_ = false;
    ToWaitPrm();
  }
}

uint32_t SimSlave::ResponseDelayBits() const { return std::max<uint32_t>(minTsdr_, config_.tsdrBits); }

DpState SimSlave::StateAt(uint64_t now) {
  if (state_ != DpState::WaitPrm && wdOn_ && now - lastSeen_ > wdNanos_) ToWaitPrm();
  return state_;
}

void SimSlave::ToWaitPrm() {
  state_ = DpState::WaitPrm;
  readyTimer_ = false;
  locked_ = false;
  master_ = 0xFF;
  wdOn_ = false;
  frozen_ = sync_ = false;
  std::fill(outputs_.begin(), outputs_.end(), 0);  // outputs fall to their safe state
  UpdateInputs();
}

void SimSlave::SetDiagnosis(const Bytes& ext) {
  config_.extDiag = ext;
  config_.faults.longDiag = 0;
  if (state_ == DpState::DataExch) diagPending_ = true;
}

void SimSlave::UpdateInputs() {
  if (frozen_) return;
  for (size_t i = 0; i < inputs_.size(); ++i) {
    const uint8_t o = outputs_.empty() ? 0 : outputs_[i % outputs_.size()];
    switch (config_.inputs) {
      case InputMode::Zero: inputs_[i] = 0; break;
      case InputMode::Copy: inputs_[i] = o; break;
      case InputMode::Invert: inputs_[i] = uint8_t(~o); break;
      case InputMode::Counter: inputs_[i] = uint8_t(counter_ + i); break;
      case InputMode::Fixed: inputs_[i] = i < config_.fixedInputs.size() ? config_.fixedInputs[i] : 0; break;
    }
  }
}

Bytes SimSlave::DiagBytes() const {
  const bool ext = !config_.extDiag.empty() || config_.faults.longDiag > 0;
  uint8_t s1 = 0, s2 = 0x04, s3 = 0;
  const bool settling = state_ == DpState::DataExch && readyTimer_ && now_ < readyAt_;
  if (state_ != DpState::DataExch || settling) s1 |= 0x02;
  if (settling) s2 |= 0x02;  // static diagnosis: ask again
  if (cfgFault_) s1 |= 0x04;
  if (ext) s1 |= 0x08;
  if (notSupported_) s1 |= 0x10;
  if (prmFault_) s1 |= 0x40;
  if (state_ == DpState::WaitPrm) s2 |= 0x01;
  if (wdOn_) s2 |= 0x08;
  if (frozen_) s2 |= 0x10;
  if (sync_) s2 |= 0x20;
  Bytes extBytes = config_.extDiag;
  if (config_.faults.longDiag > 0) {
    extBytes.resize(size_t(config_.faults.longDiag));
    for (size_t i = 0; i < extBytes.size(); ++i) extBytes[i] = uint8_t(i);
    extBytes[0] = uint8_t(std::min<size_t>(extBytes.size(), 63));  // device block header
  }
  if (extBytes.size() > kMaxExtDiag) {
    extBytes.resize(kMaxExtDiag);
    s3 |= 0x80;  // more diagnosis than an answer holds
  }
  Bytes d = {s1, s2, s3, uint8_t(locked_ ? master_ : 0xFF), uint8_t(config_.ident >> 8), uint8_t(config_.ident)};
  d.insert(d.end(), extBytes.begin(), extBytes.end());
  return d;
}

Answer SimSlave::Reply(const Frame& req, uint8_t fc, Bytes data) const {
  Answer a;
  a.present = true;
  a.frame.da = req.sa;  // the extension bit comes back when the request had one
  a.frame.sa = uint8_t(station_ | (req.da & 0x80));
  a.frame.fc = fc;
  a.frame.data = std::move(data);
  return a;
}

Answer SimSlave::Short() const {
  Answer a;
  a.present = true;
  a.frame.sd = kSC;
  return a;
}

Answer SimSlave::Receive(const Frame& f, uint64_t now) {
  if (!f.checksOk || f.sd == kSC || f.sd == kSD4) return {};
  const uint8_t da = f.da & 0x7F;
  const bool broadcast = da == kBroadcast;
  if (!broadcast && da != station_) return {};
  if (!(f.fc & 0x40)) return {};  // an answer from someone else, not a request
  StateAt(now);
  now_ = now;
  if (!broadcast) lastSeen_ = now;

  const uint8_t func = f.fc & 0x0F;
  if (func == 0x09) {  // request FDL status
    if (broadcast) return {};
    Frame r;
    r.da = f.sa & 0x7F;
    r.sa = uint8_t(station_);
    r.fc = kFcOk;  // passive station
    return {true, r};
  }
  const bool srd = func == 0x0C || func == 0x0D;
  const bool sda = func == 0x03 || func == 0x05;
  const bool sdn = func == 0x04 || func == 0x06;
  if (!srd && !sda && !sdn) return {};

  size_t k = 0;
  uint8_t dsap = 0, ssap = 0;
  const bool hasDsap = f.da & 0x80, hasSsap = f.sa & 0x80;
  if (hasDsap) {
    if (f.data.size() < 1) return {};
    dsap = f.data[k++] & 0x3F;
  }
  if (hasSsap) {
    if (f.data.size() < k + 1) return {};
    ssap = f.data[k++] & 0x3F;
  }
  if (broadcast) {
    // Only Global_Control is meant for everybody; anything else sent to all
    // stations (such as a broadcast to the parameter SAP) is passed over.
    if (hasDsap && dsap == kSapGlobalControl) GlobalControl(f.sa & 0x7F, f.data.data() + k, f.data.size() - k);
    return {};
  }
  if (!hasDsap) {
    if (!srd) return {};
    return DataExchange(f);
  }
  Answer a = Sap(f, dsap, ssap, f.data.data() + k, f.data.size() - k, srd);
  if (sdn) return {};
  if (sda && a.present) return Short();
  return a;
}

Answer SimSlave::Sap(const Frame& f, uint8_t dsap, uint8_t ssap, const uint8_t* d, size_t n, bool srd) {
  const uint8_t master = f.sa & 0x7F;
  const bool hasSsap = f.sa & 0x80;
  auto data = [&](Bytes payload) {
    // The answer's address extensions mirror the request's: its DSAP is the
    // request's SSAP (when there was one), its SSAP the request's DSAP.
    Bytes b = hasSsap ? Bytes{ssap, dsap} : Bytes{dsap};
    b.insert(b.end(), payload.begin(), payload.end());
    return Reply(f, kFcDl, std::move(b));
  };
  switch (dsap) {
    case kSapSlaveDiag: {
      if (!srd) return {};
      Answer a = data(DiagBytes());
      diagPending_ = false;
      notSupported_ = false;
      return a;
    }
    case kSapGetCfg:
      return srd ? data(config_.cfg) : Answer{};
    case kSapSetPrm:
      SetPrm(master, d, n);
      return Short();
    case kSapChkCfg:
      ChkCfg(d, n);
      return Short();
    case kSapGlobalControl:
      GlobalControl(master, d, n);
      return Short();
    case kSapSetSlaveAdd:
      if (state_ == DpState::WaitPrm && n >= 4 && d[0] <= 125 && (uint16_t(d[1] << 8 | d[2])) == config_.ident)
        station_ = d[0];
      return Short();
    case kSapRdInp:
      return srd ? data(inputs_) : Answer{};
    case kSapRdOutp:
      return srd ? data(outputs_) : Answer{};
    default: {
      Answer a = Reply(f, kFcRs, {});
      a.frame.da &= 0x7F;
      a.frame.sa &= 0x7F;
      return a;
    }
  }
}

void SimSlave::SetPrm(uint8_t master, const uint8_t* d, size_t n) {
  if (locked_ && master != master_) return;  // parameters belong to the locking master
  if (n < 7) {
    prmFault_ = true;
    ToWaitPrm();
    return;
  }
  const uint8_t status = d[0];
  if (status & 0x40) {  // unlock request
    prmFault_ = cfgFault_ = false;
    ToWaitPrm();
    return;
  }
  if (!(status & 0x80)) {  // neither lock nor unlock: only the response delay may change
    if (locked_ && d[3]) minTsdr_ = d[3];
    return;
  }
  const uint16_t ident = uint16_t(d[4] << 8 | d[5]);
  const bool wd = status & 0x08;
  const bool ok = ident == config_.ident && (config_.prmLen < 0 || n - 7 == size_t(config_.prmLen)) &&
                  (!wd || (d[1] && d[2]));
  cfgFault_ = false;
  if (!ok) {
    prmFault_ = true;
    ToWaitPrm();
    return;
  }
  prmFault_ = false;
  std::fill(outputs_.begin(), outputs_.end(), 0);
  frozen_ = sync_ = false;
  UpdateInputs();
  locked_ = true;
  master_ = master;
  wdOn_ = wd;
  wdNanos_ = uint64_t(d[1]) * d[2] * 10000000u;  // 10 ms units
  if (d[3]) minTsdr_ = d[3];
  group_ = d[6];
  freezeAllowed_ = status & 0x10;
  syncAllowed_ = status & 0x20;
  state_ = DpState::WaitCfg;
}

void SimSlave::ChkCfg(const uint8_t* d, size_t n) {
  if (state_ == DpState::WaitPrm) return;
  if (n == config_.cfg.size() && std::equal(d, d + n, config_.cfg.begin())) {
    cfgFault_ = false;
    if (!readyTimer_) {  // re-parameterising does not start the delay again
      readyTimer_ = true;
      readyAt_ = now_ + config_.readyDelayNanos;
    }
    if (state_ != DpState::DataExch) diagPending_ = !config_.extDiag.empty() || config_.faults.longDiag > 0;
    state_ = DpState::DataExch;
  } else {
    cfgFault_ = true;
    ToWaitPrm();
  }
}

void SimSlave::GlobalControl(uint8_t master, const uint8_t* d, size_t n) {
  if (n < 2 || state_ != DpState::DataExch || master != master_) return;
  if (d[1] && !(d[1] & group_)) return;
  const uint8_t cmd = d[0];
  if (cmd & 0x02) {  // clear data
    std::fill(outputs_.begin(), outputs_.end(), 0);
    UpdateInputs();
  }
  if (cmd & 0x3C) {
    if (((cmd & 0x0C) && !freezeAllowed_) || ((cmd & 0x30) && !syncAllowed_)) {
      notSupported_ = true;
      return;
    }
    if (cmd & 0x04) frozen_ = false;
    if (cmd & 0x08) {  // freeze takes a fresh sample and holds it
      frozen_ = false;
      UpdateInputs();
      frozen_ = true;
    }
    if (cmd & 0x10) sync_ = false;
    if (cmd & 0x20) sync_ = true;
  }
}

Answer SimSlave::DataExchange(const Frame& f) {
  Frame plain = f;
  plain.da &= 0x7F;
  plain.sa &= 0x7F;
  if (state_ != DpState::DataExch || f.data.size() != size_t(outputLen_)) {
    // The data SAP is open only in data exchange, and only for the agreed length.
    if (state_ == DpState::DataExch) ToWaitPrm();
    return Reply(plain, kFcRs, {});
  }
  outputs_ = f.data;
  ++counter_;
  UpdateInputs();
  // A fault that appears while the station runs: its answer asks the master
  // to read the diagnosis (FC 0A), as it would after a wire break.
  if (!config_.runDiag.empty() && !runDiagRaised_) {
    runDiagRaised_ = true;
    SetDiagnosis(config_.runDiag);
  }
  const uint8_t fc = diagPending_ ? kFcDh : kFcDl;
  if (inputLen_ == 0) return diagPending_ ? Reply(plain, fc, {}) : Short();
  return Reply(plain, fc, inputs_);
}

}  // namespace dpsim
