// The exchange library: seven stdcall entry points over the card access and
// the DP master, for programs outside the configurator.
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include "exchange/lib/kovdp.h"
#include "profibus/bus/card.h"
#include "runtime/stores/dictionary.h"
#include "runtime/stores/globalvars.h"
#include "runtime/stores/linkarea.h"
#include "runtime/stores/numconv.h"

#define KOV_EXPORT extern "C" __attribute__((stdcall, visibility("default")))

namespace {

// Set while SendValue runs: the message pump inside a telegram may re-enter
// the caller, and a second exchange must not start on the same line.
bool exchangeBusy = false;

// An entry point must not throw into the engine: what went wrong is kept as
// the master's last error and reported, not swallowed.
void KeepFailure(const char* entry) {
  std::string why = "unknown failure";
  try {
    throw;
  } catch (const std::exception& e) {
    why = e.what();
  } catch (...) {
  }
  try {
    LibraryMaster().Say(std::string(entry) + ": " + why);
  } catch (...) {
  }
}

}  // namespace

DpMaster& LibraryMaster() {
  static DpMaster master;
  return master;
}

KOV_EXPORT bool OpenComDP(int32_t Vitesse, int32_t Adresse) {
  try {
    return LibraryMaster().OpenDpMaster(Vitesse, uint32_t(Adresse));
  } catch (...) {
    KeepFailure("OpenComDP");
    return false;
  }
}

KOV_EXPORT void CloseComDP() {
  try {
    LibraryMaster().CloseDpMaster();
  } catch (...) {
    KeepFailure("CloseComDP");
  }
}

KOV_EXPORT void AfStatuts(BYTE* Tablo) {
  try {
    LibraryMaster().SetStatusArray(Tablo);
  } catch (...) {
    KeepFailure("AfStatuts");
  }
}

KOV_EXPORT bool SendValue(int32_t SlaveNB, const uint8_t* DataS, uint8_t* DataR) {
  if (exchangeBusy) return false;
  exchangeBusy = true;
  bool ok = false;
  try {
    ok = LibraryMaster().ExchangeSlave(uint16_t(SlaveNB), DataS, DataR);
  } catch (...) {
    KeepFailure("SendValue");
    ok = false;
  }
  exchangeBusy = false;
  return ok;
}

KOV_EXPORT void AfDiag(BYTE* Tablo) {
  try {
    LibraryMaster().SetDiagFlagArray(Tablo);
  } catch (...) {
    KeepFailure("AfDiag");
  }
}

// Adresse is the script's String by reference: a length byte, then the text.
KOV_EXPORT bool OpenComDPEX(int32_t Vitesse, const uint8_t* Adresse, int32_t NBSlaves, const ConfDp* Table) {
  try {
    std::string text;
    if (Adresse) text.assign(reinterpret_cast<const char*>(Adresse + 1), Adresse[0]);
    // A 64-bit number whose low 32 bits are the address; no number gives 0.
    const auto address = static_cast<uint32_t>(kov::WholeStrToInt64(text).value_or(0));
    return LibraryMaster().OpenDpMasterEx(Vitesse, address, NBSlaves, Table);
  } catch (...) {
    KeepFailure("OpenComDPEX");
    return false;
  }
}

KOV_EXPORT void AfByteDiag(ProBDiag* Tablo) {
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
