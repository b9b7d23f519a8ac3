// Handles: 32-bit integers handed out by checked tables. A handle carries its
// kind, a slot number and the slot's generation, so a handle of the wrong kind,
// a forged number or one whose object was freed is refused instead of reaching
// freed memory. Compiled scripts see these numbers, so every lookup checks.
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/system/wintypes.h"

using HANDLE = uint32_t;
using HWND = uint32_t;
using HBITMAP = uint32_t;
using HMENU = uint32_t;
using HPALETTE = uint32_t;
using HDC = uint32_t;
using HGDIOBJ = uint32_t;
using UINT_PTR = uint32_t;
using HIMAGELIST = uint32_t;

enum class HandleKind : uint32_t {
  Window = 1,
  Bitmap = 2,
  Menu = 3,
  Palette = 4,
  Timer = 5,
  DeviceContext = 6,
  GdiObject = 7,  // pens, brushes, fonts, regions
  ImageList = 8,
  GlobalMemory = 9,
};

namespace kov {

// Layout of a handle: kind in bits 28..31, generation in bits 16..27, slot + 1
// in bits 0..15. Zero is never a valid handle.
constexpr uint32_t kHandleSlotBits = 16;
constexpr uint32_t kHandleGenBits = 12;
constexpr uint32_t kHandleMaxSlots = (1u << kHandleSlotBits) - 1;

inline HandleKind KindOfHandle(uint32_t h) { return static_cast<HandleKind>(h >> 28); }

// A table of objects of one kind. Thread-safe: other threads may validate a
// handle (PostMessage does), but only the owner's thread dereferences what a
// lookup returns.
template <class T>
class HandleTable {
 public:
  explicit HandleTable(HandleKind kind) : kind_(static_cast<uint32_t>(kind)) {}

  // Returns 0 when the table is full.
  uint32_t Add(T* obj) {
    std::lock_guard<std::mutex> lock(mu_);
    uint32_t slot;
    if (!free_.empty()) {
      // Oldest freed slot first, so a stale handle stays refused for as long as possible.
      slot = free_.front();
      free_.pop_front();
    } else if (slots_.size() < kHandleMaxSlots) {
      slot = static_cast<uint32_t>(slots_.size());
      slots_.push_back(Slot{});
    } else if (!spent_.empty()) {
      // Every slot has handed out all its numbers: the oldest comes round
      // again, its numbers last seen some 2^28 handles ago.
      slot = spent_.front();
      spent_.pop_front();
    } else {
      return 0;
    }
    Slot& s = slots_[slot];
    s.obj = obj;
    ++live_;
    return Make(slot, s.gen);
  }

  // Frees the handle; false for a handle this table did not hand out or already freed.
  bool Remove(uint32_t h) {
    std::lock_guard<std::mutex> lock(mu_);
    Slot* s = Find(h);
    if (!s) return false;
    s->obj = nullptr;
    s->gen = (s->gen + 1) & ((1u << kHandleGenBits) - 1);
    // A slot whose generations have all been handed out rests until no
    // fresh slot is left: its next number is one a caller may still hold.
    (s->gen == kFirstGen ? spent_ : free_).push_back(static_cast<uint32_t>(s - slots_.data()));
    --live_;
    return true;
  }

  T* Get(uint32_t h) const {
    std::lock_guard<std::mutex> lock(mu_);
    const Slot* s = Find(h);
    return s ? s->obj : nullptr;
  }

  bool Valid(uint32_t h) const { return Get(h) != nullptr; }
  size_t Count() const {
    std::lock_guard<std::mutex> lock(mu_);
    return live_;
  }

 private:
  static constexpr uint32_t kFirstGen = 1;
  struct Slot {
    T* obj = nullptr;
    uint32_t gen = kFirstGen;
  };

  uint32_t Make(uint32_t slot, uint32_t gen) const {
    return (kind_ << 28) | (gen << kHandleSlotBits) | (slot + 1);
  }

  Slot* Find(uint32_t h) {
    return const_cast<Slot*>(static_cast<const HandleTable*>(this)->Find(h));
  }
  const Slot* Find(uint32_t h) const {
    if ((h >> 28) != kind_) return nullptr;
    const uint32_t low = h & kHandleMaxSlots;
    if (low == 0 || low > slots_.size()) return nullptr;
    const Slot& s = slots_[low - 1];
    if (!s.obj || ((h >> kHandleSlotBits) & ((1u << kHandleGenBits) - 1)) != s.gen) return nullptr;
    return &s;
  }

  const uint32_t kind_;
  mutable std::mutex mu_;
  std::vector<Slot> slots_;
  std::deque<uint32_t> free_;
  std::deque<uint32_t> spent_;
  size_t live_ = 0;
};

}  // namespace kov
