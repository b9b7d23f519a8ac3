// The exchange library: seven stdcall entry points over the card access and
// the DP master, for programs outside the configurator.
#include <cstdint>
#include <cstring>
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

}  // namespace

DpMaster& LibraryMaster() {
  static DpMaster master;
  return master;
}

KOV_EXPORT bool OpenComDP(int32_t Vitesse, int32_t Adresse) {
  try {
    // An unmapped card, another address than the mapped one's, or a card
    // another process holds opens nothing.
    DpMaster& master = LibraryMaster();
    if (!MapCard(uint32_t(Adresse))) {
      master.Say(cardio::MapFailureText(uint32_t(Adresse)) + "; no station is opened");
      return false;
    }
    master.Settings.Speed = Vitesse;
    // The divisor stays as the card has it; answer waits follow the speed it
    // was programmed for, or the caller's speed when this process never set it.
    if (CardLineSpeed == 0) CardLineSpeed = Vitesse;
    ResetCardLine();
    LineResetCount = 0;
    return master.StartDpMaster();
  } catch (...) {
    return false;
  }
}

KOV_EXPORT void CloseComDP() {
  try {
    LibraryMaster().CloseDpMaster();
  } catch (...) {
  }
}

KOV_EXPORT void AfStatuts(BYTE* Tablo) {
  try {
    LibraryMaster().SetStatusArray(Tablo);
  } catch (...) {
  }
}

KOV_EXPORT bool SendValue(int32_t SlaveNB, const uint8_t* DataS, uint8_t* DataR) {
  if (exchangeBusy) return false;
  exchangeBusy = true;
  bool ok = false;
  try {
    ok = LibraryMaster().ExchangeSlave(uint16_t(SlaveNB), DataS, DataR);
  } catch (...) {
    ok = false;
  }
  exchangeBusy = false;
  return ok;
}

KOV_EXPORT void AfDiag(BYTE* Tablo) {
  try {
    LibraryMaster().SetDiagFlagArray(Tablo);
  } catch (...) {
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
    return false;
  }
}

KOV_EXPORT void AfByteDiag(ProBDiag* Tablo) {
  try {
    LibraryMaster().SetDiagRecordArray(Tablo);
  } catch (...) {
  }
}

// The start-up lives in its own object, linked after the libraries so that
// their static objects are built before it runs; this table pulls in what
// it calls.
extern "C" __attribute__((used)) void (*const kovdpStartUpNeeds[])() = {
    OpenCardDriver, CloseCardDriver, StartGlobalStore, StopGlobalStore, StartDictionary,
    ReleaseLinkArea, reinterpret_cast<void (*)()>(MapLinkArea)};
