/*
 * Keeps fixed-size items in one byte vector, either as a plain growing array or as a ring that
 * overwrites its oldest item once full, and maps logical indexes (0 = oldest) to storage slots
 * through RingStart. Every mutator bumps a change counter that the point list compares to tell
 * whether it is unsaved. The point list copies 20-byte points into the slots that SlotForAppend
 * and SlotForPrepend hand out. It writes the curve file as magic, RingStart and the slots in
 * storage order, and loading checks the file's shape before appending through AppendStored so the
 * ring order comes back.
 */
#include "objects/shifttrend/pointlist.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/system/files.h"
#include "platform/system/streams.h"

// maxCount_ keeps Capacity times itemSize inside int32: for 20-byte points it is 2147483647 / 20 =
// 107374182.
TiPlotDataCustomList::TiPlotDataCustomList(int32_t itemSize)
    : itemSize_(itemSize), maxCount_(2147483647 / itemSize) {}

void TiPlotDataCustomList::Clear() {
  ++changes_;
  count_ = 0;
  ringStart_ = 0;
  // In ring mode the storage and Capacity stay, so the ring keeps its size for the next points.
  if (!ringMode_) {
    std::vector<uint8_t>().swap(items_);
    capacity_ = 0;
  }
}

void TiPlotDataCustomList::SetRingBufferSize(int32_t n) {
  if (n < 0 || n > maxCount_) throw EListError("Exceed Maximum List Size");
  if (n == 0) {
    if (ringMode_) {
      ringMode_ = false;
      // Ending ring mode empties a wrapped list; an unwrapped one keeps its items and capacity.
      if (ringStart_ != 0) Clear();
    }
    return;
  }
  ringMode_ = true;
  if (n == capacity_) return;
  // A wrapped list is emptied before resizing; ring mode is already on here, so Clear keeps the
  // storage.
  if (ringStart_ != 0) Clear();
  if (n > capacity_) {
    SetCapacity(n);
  } else {
    // Dropping the oldest first lets SetCapacity, which keeps slots from 0, retain the newest n:
    // 10 points put into a ring of 4 keep points 6 to 9.
    if (n < count_) DeleteOldest(count_ - n);
    SetCapacity(n);
  }
}

int32_t TiPlotDataCustomList::MapIndex(int32_t i) const {
  if (i < 0 || i >= count_) return -1;
  if (ringStart_ == 0) return i;
  int32_t j = i + ringStart_;
  // Wrapping by count_ rather than capacity works because the shown paths leave RingStart nonzero
  // only on a full ring. Example: count 5, RingStart 3, i 2 gives 5, wrapped to slot 0.
  if (j > count_ - 1) j -= count_;
  return j;
}

void TiPlotDataCustomList::SetCapacity(int32_t n) {
  if (n < 0 || n > maxCount_) throw EListError("Exceed Maximum List Size");
  if (n == capacity_) return;
  ++changes_;
  // Cutting or growing a wrapped list in storage order would mix old and new.
  Unwrap();
  std::vector<uint8_t> items(static_cast<size_t>(n) * itemSize_);
  // Shrinking keeps the first, oldest items; growing leaves the new slots zeroed.
  const int32_t kept = std::min(count_, n);
  if (kept > 0) std::memcpy(items.data(), items_.data(), static_cast<size_t>(kept) * itemSize_);
  items_.swap(items);
  capacity_ = n;
  count_ = kept;
}

void TiPlotDataCustomList::DeleteOldest(int32_t n) {
  // n equal to count_ is refused, so at least one item stays; only Clear empties the list.
  if (n < 0 || n >= count_) throw EListError("Delete size out of Range");
  ++changes_;
  Unwrap();
  count_ -= n;
  std::memmove(Slot(0), Slot(n), static_cast<size_t>(count_) * itemSize_);
}

void TiPlotDataCustomList::Grow() {
  // From empty the capacity goes 4, 8, 12, 28, 44, 60, 76, 95: steps of four up to 8, sixteen up
  // to 64, then a quarter.
  int32_t step = capacity_ > 64 ? capacity_ / 4 : capacity_ > 8 ? 16 : 4;
  // The sum is taken in 64 bits and held to maxCount_.
  SetCapacity(static_cast<int32_t>(std::min<int64_t>(int64_t{capacity_} + step, maxCount_)));
}

int32_t TiPlotDataCustomList::SlotForAppend() {
  ++changes_;
  if (!ringMode_) {
    if (count_ == capacity_) Grow();
    return count_++;
  }
  if (count_ < capacity_) return count_++;
  if (capacity_ == 0) throw EListError("Exceed Maximum List Size");
  // A full ring reuses the oldest slot for the new newest item and moves RingStart to the next
  // oldest. With capacity 3 and RingStart 2, RingStart wraps to 0 and slot 2 is returned.
  if (++ringStart_ == count_) ringStart_ = 0;
  return ringStart_ == 0 ? count_ - 1 : ringStart_ - 1;
}

int32_t TiPlotDataCustomList::SlotForPrepend() {
  // Outside ring mode a prepend lands at the end like an append.
  if (!ringMode_) return SlotForAppend();
  ++changes_;
  if (count_ < capacity_) {
    Unwrap();
    // There is room for one more slot, so every item moves up one and slot 0 is freed.
    std::memmove(Slot(1), Slot(0), static_cast<size_t>(count_) * itemSize_);
    ++count_;
    return 0;
  }
  if (capacity_ == 0) throw EListError("Exceed Maximum List Size");
  // RingStart steps back onto the newest item's slot, which the new oldest item overwrites.
  ringStart_ = ringStart_ == 0 ? count_ - 1 : ringStart_ - 1;
  return ringStart_;
}

void TiPlotDataCustomList::RestoreRingStart(int32_t ringStart) {
  ++changes_;
  // Values of 0 or less, or of Count or more, become 0.
  ringStart_ = ringStart > 0 && ringStart < count_ ? ringStart : 0;
  if (count_ < capacity_ || !ringMode_) Unwrap();
}

void TiPlotDataCustomList::Unwrap() {
  if (ringStart_ == 0) return;
  ++changes_;
  // Rotates only the bytes of the first Count slots, bringing slot RingStart to slot 0.
  std::rotate(items_.begin(), items_.begin() + static_cast<ptrdiff_t>(ringStart_) * itemSize_,
              items_.begin() + static_cast<ptrdiff_t>(count_) * itemSize_);
  ringStart_ = 0;
}

// ---- points

int32_t TiPlotDataNullList::AddXY(double x, double y, int32_t flags) {
  return AddRecord(CurvePoint{x, y, flags});
}

int32_t TiPlotDataNullList::AddRecord(const CurvePoint& p) {
  const int32_t slot = SlotForAppend();
  std::memcpy(Slot(slot), &p, sizeof p);
  return slot;
}

int32_t TiPlotDataNullList::PrependXY(double x, double y, int32_t flags) {
  const CurvePoint p{x, y, flags};
  const int32_t slot = SlotForPrepend();
  std::memcpy(Slot(slot), &p, sizeof p);
  return slot;
}

void TiPlotDataNullList::GetPoint(int32_t i, double& x, double& y, bool& missing) const {
  const CurvePoint* p = PointAt(i);
  missing = p == nullptr;
  if (p) {
    x = p->X;
    y = p->Y;
  }
}

CurvePoint* TiPlotDataNullList::PointAt(int32_t i) {
  const int32_t slot = MapIndex(i);
  return slot < 0 ? nullptr : reinterpret_cast<CurvePoint*>(Slot(slot));
}

const CurvePoint* TiPlotDataNullList::PointAt(int32_t i) const {
  const int32_t slot = MapIndex(i);
  return slot < 0 ? nullptr : reinterpret_cast<const CurvePoint*>(Slot(slot));
}

std::string_view TiPlotDataNullList::StoredBytes() const {
  // An empty list gives an empty view, not a pointer into storage that may not exist.
  if (Count() == 0) return {};
  return {reinterpret_cast<const char*>(Slot(0)), static_cast<size_t>(Count()) * sizeof(CurvePoint)};
}

void TiPlotDataNullList::AppendStored(const CurvePoint* points, int32_t n, int32_t ringStart) {
  // With n of 0 neither loop runs, so the modulo below is never taken by zero.
  if (ringStart < 0 || ringStart >= n) ringStart = 0;
  // Copying in storage order and then restoring RingStart rebuilds the same layout;
  // RestoreRingStart unwraps it when the ring is not full.
  if (Count() == 0 && (!RingMode() || n <= Capacity())) {
    for (int32_t i = 0; i < n; ++i) AddRecord(points[i]);
    RestoreRingStart(ringStart);
    return;
  }
  // In storage order a smaller ring would keep a stretch out of the middle.
  for (int32_t i = 0; i < n; ++i) AddRecord(points[(ringStart + i) % n]);
}

void TiPlotDataNullList::SaveCurveFile(std::string_view fileName) const {
  std::string bytes(kCurveMagic, sizeof kCurveMagic);
  const int32_t ringStart = RingStart();
  // Bytes 7 to 10 of the file hold RingStart in host byte order.
  bytes.append(reinterpret_cast<const char*>(&ringStart), sizeof ringStart);
  bytes.append(StoredBytes());
  if (!SaveFileAtomic(fileName, bytes)) {
    throw EInOutError(kIoWriteError, "Error writing curve file " + std::string(fileName));
  }
}

void TiPlotDataNullList::LoadCurveFile(std::string_view fileName) {
  std::unique_ptr<TFileStream> f;
  try {
    f = std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyNone);
  } catch (const EStreamError&) {
    return;  // may be a file of someone else's, or back later
  }
  const int64_t size = f->Size();
  char head[kCurveHeaderSize];
  // points is used only once the checks below pass. A 71-byte file is 11 + 3 * 20, so it holds
  // three points; points not above MaxCount keeps points * 20 inside int32 for the read.
  const int64_t points = (size - kCurveHeaderSize) / static_cast<int64_t>(sizeof(CurvePoint));
  bool good = size >= kCurveHeaderSize && (size - kCurveHeaderSize) % sizeof(CurvePoint) == 0 &&
              points <= MaxCount() && f->Read(head, kCurveHeaderSize) == kCurveHeaderSize &&
              std::memcmp(head, kCurveMagic, sizeof kCurveMagic) == 0;
  std::vector<CurvePoint> read;
  if (good) {
    read.resize(static_cast<size_t>(points));
    const auto bytes = static_cast<int32_t>(points * static_cast<int64_t>(sizeof(CurvePoint)));
    good = f->Read(read.data(), bytes) == bytes;
  }
  // The stream is closed before the file may be deleted.
  f.reset();
  if (!good) {
    DeleteFile(fileName);
    return;
  }
  int32_t ringStart = 0;
  std::memcpy(&ringStart, head + sizeof kCurveMagic, sizeof ringStart);
  // AppendStored brings an out-of-range RingStart back to 0.
  AppendStored(read.data(), static_cast<int32_t>(read.size()), ringStart);
}
