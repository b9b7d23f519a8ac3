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

// A decimal or "$" hexadecimal 64-bit number; anything else is 0.
uint64_t ParseAddress(const std::string& text) {
  if (text.empty()) return 0;
  uint64_t v = 0;
  if (text[0] == '$') {
    if (text.size() == 1) return 0;
    for (size_t i = 1; i < text.size(); ++i) {
      const char c = text[i];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return 0;
      v = (v << 4) | uint64_t(d);
    }
    return v;
  }
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
    if (text.size() == 1) return 0;
  }
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    v = v * 10 + uint64_t(text[i] - '0');
  }
  return negative ? uint64_t(0) - v : v;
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
    const uint32_t address = uint32_t(ParseAddress(text));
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
