// A program that uses the exchange library the way an outside engine does:
// loads it, hands over its arrays, opens one station on the simulated card,
// exchanges, and ends as told: "unload" (unload, then return from main),
// "exit" (exit without unloading) or "return" (return from main without
// unloading), or "hold": says "holding" on its standard output and goes on
// exchanging until its standard input ends. Exit code 0 when every call did
// what it should; 4 when the open failed.
#include <dlfcn.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "exchange/tests/station_record.h"

#define STDCALL __attribute__((stdcall))

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: engine_probe <library> <card address> unload|exit|return\n");
    return 2;
  }
  const std::string how = argv[3];
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  auto array = reinterpret_cast<void STDCALL (*)(void*)>(dlsym(lib, "AfStatuts"));
  auto flags = reinterpret_cast<void STDCALL (*)(void*)>(dlsym(lib, "AfDiag"));
  auto records = reinterpret_cast<void STDCALL (*)(void*)>(dlsym(lib, "AfByteDiag"));
  auto open = reinterpret_cast<bool STDCALL (*)(int32_t, const uint8_t*, int32_t, const ConfDp*)>(
      dlsym(lib, "OpenComDPEX"));
  auto send = reinterpret_cast<bool STDCALL (*)(int32_t, const uint8_t*, uint8_t*)>(dlsym(lib, "SendValue"));
  if (!array || !flags || !records || !open || !send) return 3;

  static uint8_t status[129], diagFlags[129], diag[129][101];
  array(status);
  flags(diagFlags);
  records(diag);
  const ConfDp station = StationRecord(2, 2, 2, "$31");
  uint8_t address[256] = {uint8_t(std::strlen(argv[2]))};
  std::memcpy(address + 1, argv[2], address[0]);
  if (!open(3000000, address, 1, &station)) return 4;
  const uint8_t out[2] = {0x5A, 0xA5};
  uint8_t in[2] = {};
  // The station answers once it is past its start-up (80 ms on the clock).
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(send(2, out, in) && in[0] == out[0]))
    if (std::chrono::steady_clock::now() > end) return 6;

  if (how == "hold") {
    std::printf("holding\n");
    std::fflush(stdout);
    int lost = 0;
    pollfd in0{0, POLLIN, 0};
    for (uint8_t n = 0; poll(&in0, 1, 0) == 0; ++n) {
      const uint8_t next[2] = {n, uint8_t(~n)};
      if (!send(2, next, in) || in[0] != n) ++lost;
    }
    return lost ? 7 : 0;
  }
  if (how == "unload") return dlclose(lib) == 0 ? 0 : 5;
  if (how == "exit") std::exit(0);
  return 0;
}
