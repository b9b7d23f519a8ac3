/*
 * Maps the link area once per process and keeps the user count in its header current, then walks
 * the entries to find one by name. MapLinkArea must come first: LinkAreaData and FindLinkEntry see
 * nothing until g_area is set. ReleaseLinkArea takes back the count that MapLinkArea added.
 */
#include "runtime/stores/linkarea.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/system/sharedmem.h"

namespace {

std::unique_ptr<SharedMemory> g_area;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

}  // namespace

bool MapLinkArea() {
  // A second call neither maps again nor counts this process twice.
  if (g_area) return true;
  g_area = SharedMemory::OpenOrCreate(kLinkAreaName, kLinkAreaSize);
  if (!g_area || g_area->size() < 4) {
    g_area.reset();
    return false;
  }
  uint8_t* d = g_area->data();
  // The creator starts the header at one user and no entries; a process that joins only adds
  // itself to the count.
  if (g_area->created()) {
    PutLe16(d, 1);
    PutLe16(d + 2, 0);
  } else {
    PutLe16(d, static_cast<uint16_t>(Le16(d) + 1));
  }
  return true;
}

void ReleaseLinkArea() {
  if (!g_area) return;
  uint8_t* d = g_area->data();
  PutLe16(d, static_cast<uint16_t>(Le16(d) - 1));
  g_area.reset();
}

uint8_t* LinkAreaData() { return g_area ? g_area->data() : nullptr; }

bool FindLinkEntry(std::string_view name, void*& dataAddress) {
  dataAddress = nullptr;
  if (!g_area) return false;
  uint8_t* d = g_area->data();
  const size_t size = g_area->size();
  const uint16_t count = Le16(d + 2);
  size_t pos = 4;
  for (uint16_t i = 0; i < count; ++i) {
    // Each name must end in a NUL inside the area, or the walk stops without a match.
    const void* nul = pos < size ? std::memchr(d + pos, 0, size - pos) : nullptr;
    if (!nul) return false;
    const size_t nameLen = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (d + pos));
    // The 3 covers the NUL and the two length bytes: name "AB" at offset 4 puts its data at 4 + 2
    // + 3 = 9.
    if (pos + nameLen + 3 > size) return false;
    const size_t dataLen = Le16(d + pos + nameLen + 1);
    bool same = nameLen == name.size();
    for (size_t k = 0; same && k < nameLen; ++k) same = UpperAscii(static_cast<char>(d[pos + k])) == UpperAscii(name[k]);
    if (same) {
      dataAddress = d + pos + nameLen + 3;
      return true;
    }
    const size_t next = pos + nameLen + 3 + dataLen;
    if (next > size) return false;
    pos = next;
    // This is set after each whole entry, so a stop on a damaged entry still leaves the end of the
    // last good one.
    dataAddress = d + pos;
  }
  return false;
}
