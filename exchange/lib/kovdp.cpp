// The exchange library: seven stdcall entry points over the card access and
// the DP master, for programs outside the configurator.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include "exchange/lib/kovdp.h"
#include "platform/system/hostreport.h"
#include "profibus/bus/card.h"
#include "runtime/stores/dictionary.h"
#include "runtime/stores/globalvars.h"
#include "runtime/stores/linkarea.h"
#include "runtime/stores/numconv.h"

#define KOV_EXPORT extern "C" __attribute__((stdcall, visibility("default")))

namespace {

// Set while an entry point runs. The message pump inside a telegram may
// re-enter the caller, and another thread may call at any time: a second
// call must not start on the same master and line.
std::atomic<bool> entryBusy{false};

// Refusals said since the last open, one bit each: a caller that keeps
// making the same mistake every cycle is told once.
enum Refusal : unsigned { kNoOutputs = 1, kNoInputs = 2, kBusy = 4 };
std::atomic<unsigned> refusalsSaid{0};

// Tells the engine why a call did nothing, once per open for each kind. It
// goes straight to the report channel: a call refused because another runs
// must not touch the master.
template <class Text>
void SayRefused(Refusal kind, Text text) {
  if (refusalsSaid.fetch_or(kind) & kind) return;
  try {
    ReportToHost(text());
  } catch (...) {
  }
}

// Holds the library for one entry point; a call made while another runs is
// refused.
class EntryGuard {
 public:
  explicit EntryGuard(const char* entry) {
    bool expected = false;
    held_ = entryBusy.compare_exchange_strong(expected, true, std::memory_order_acquire);
    if (!held_)
      SayRefused(kBusy, [entry] {
        return std::string(entry) + ": called while another call of the library runs (another thread, or a window "
                                    "message inside a telegram); refused";
      });
  }
  ~EntryGuard() {
    if (held_) entryBusy.store(false, std::memory_order_release);
  }
  EntryGuard(const EntryGuard&) = delete;
  EntryGuard& operator=(const EntryGuard&) = delete;
  bool Held() const { return held_; }

 private:
  bool held_ = false;
};

// An entry point must not throw into the engine: what went wrong is kept as
// the master's last error and reported, not swallowed. An open that failed
// so leaves nothing open, as any other refused open.
void KeepFailure(const char* entry, bool open = false) {
  std::string why = "unknown failure";
  try {
    throw;
  } catch (const std::exception& e) {
    why = e.what();
  } catch (...) {
  }
  try {
    if (open) LibraryMaster().RefuseOpen(std::string(entry) + ": " + why);
    else LibraryMaster().Say(std::string(entry) + ": " + why);
  } catch (...) {
  }
}

}  // namespace

DpMaster& LibraryMaster() {
  static DpMaster master;
  return master;
}

std::string& LibraryProjectFolder() {
  static std::string folder;
  return folder;
}

KOV_EXPORT bool OpenComDP(int32_t Vitesse, int32_t Adresse) {
  EntryGuard guard("OpenComDP");
  if (!guard.Held()) return false;
  refusalsSaid = 0;
  try {
    DpMaster& master = LibraryMaster();
    // The file is read only for an open that has no table loaded.
    const MasterTableFile file =
        master.Settings.ConfigLoaded ? MasterTableFile{} : ReadMasterTableFile(LibraryProjectFolder(), "DPCONF");
    return master.OpenDpMaster(Vitesse, uint32_t(Adresse), file);
  } catch (...) {
    KeepFailure("OpenComDP", true);
    return false;
  }
}

KOV_EXPORT void CloseComDP() {
  EntryGuard guard("CloseComDP");
  if (!guard.Held()) return;
  try {
    LibraryMaster().CloseDpMaster();
  } catch (...) {
    KeepFailure("CloseComDP");
  }
}

// A null array hands the writing back to the library's own array: a caller
// takes its array back this way before it frees it.
KOV_EXPORT void AfStatuts(BYTE* Tablo) {
  EntryGuard guard("AfStatuts");
  if (!guard.Held()) return;
  try {
    LibraryMaster().SetStatusArray(Tablo);
  } catch (...) {
    KeepFailure("AfStatuts");
  }
}

KOV_EXPORT bool SendValue(int32_t SlaveNB, const uint8_t* DataS, uint8_t* DataR) {
  EntryGuard guard("SendValue");
  if (!guard.Held()) return false;
  // The master reads the station's outputs and writes its inputs: without
  // either buffer nothing is sent.
  if (!DataS || !DataR) {
    SayRefused(DataS ? kNoInputs : kNoOutputs, [&] {
      return "SendValue: station " + std::to_string(uint16_t(SlaveNB)) + ": no " + (DataS ? "input" : "output") +
             " buffer; nothing is exchanged";
    });
    return false;
  }
  try {
    return LibraryMaster().ExchangeSlave(uint16_t(SlaveNB), DataS, DataR);
  } catch (...) {
    KeepFailure("SendValue");
    return false;
  }
}

KOV_EXPORT void AfDiag(BYTE* Tablo) {
  EntryGuard guard("AfDiag");
  if (!guard.Held()) return;
  try {
    LibraryMaster().SetDiagFlagArray(Tablo);
  } catch (...) {
    KeepFailure("AfDiag");
  }
}

// Adresse is the script's String by reference: a length byte, then the text.
KOV_EXPORT bool OpenComDPEX(int32_t Vitesse, const uint8_t* Adresse, int32_t NBSlaves, const ConfDp* Table) {
  EntryGuard guard("OpenComDPEX");
  if (!guard.Held()) return false;
  refusalsSaid = 0;
  try {
    std::string text;
    if (Adresse) text.assign(reinterpret_cast<const char*>(Adresse + 1), Adresse[0]);
    // A 64-bit number whose low 32 bits are the address; no number gives 0.
    const auto address = static_cast<uint32_t>(kov::WholeStrToInt64(text).value_or(0));
    return LibraryMaster().OpenDpMasterEx(Vitesse, address, NBSlaves, Table);
  } catch (...) {
    KeepFailure("OpenComDPEX", true);
    return false;
  }
}

KOV_EXPORT void AfByteDiag(ProBDiag* Tablo) {
  EntryGuard guard("AfByteDiag");
  if (!guard.Held()) return;
  try {
    LibraryMaster().SetDiagRecordArray(Tablo);
  } catch (...) {
    KeepFailure("AfByteDiag");
  }
}

// The start-up lives in its own object, linked after the libraries so that
// their static objects are built before it runs; this table pulls in what
// it calls.
extern "C" __attribute__((used)) void (*const kovdpStartUpNeeds[])() = {
    OpenCardDriver, CloseCardDriver, StartGlobalStore, StopGlobalStore, StartDictionary,
    ReleaseLinkArea, reinterpret_cast<void (*)()>(MapLinkArea)};
