// The point lists of the time-scrolling trend: a growable array of 20-byte
// points that the trend always runs as a ring of fixed capacity, and the
// curve file a list saves itself to and reads itself back from.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#pragma pack(push, 1)
// The same layout in memory, in the curve file and in the binary export.
struct CurvePoint {
  double X = 0;       // date-time of the sample, -1 for none
  double Y = 0;
  int32_t Flags = 0;  // kept as given
};
#pragma pack(pop)
static_assert(sizeof(CurvePoint) == 20 && alignof(CurvePoint) == 1);

// Raised by SetCapacity and DeleteOldest; the list is unchanged then.
class EListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Counting, growth, ring mode and index mapping of items of ItemSize bytes.
class TiPlotDataCustomList {
 public:
  explicit TiPlotDataCustomList(int32_t itemSize);
  virtual ~TiPlotDataCustomList() = default;
  TiPlotDataCustomList(const TiPlotDataCustomList&) = delete;
  TiPlotDataCustomList& operator=(const TiPlotDataCustomList&) = delete;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  int32_t RingStart() const { return ringStart_; }
  bool RingMode() const { return ringMode_; }
  int32_t ItemSize() const { return itemSize_; }
  int32_t MaxCount() const { return maxCount_; }

  // Count and RingStart to 0; outside ring mode the storage goes too.
  void Clear();
  int32_t RingBufferSize() const { return ringMode_ ? capacity_ : 0; }
  // 0 ends ring mode (emptying a wrapped list); n > 0 starts it with
  // capacity n, keeping the newest points that fit.
  void SetRingBufferSize(int32_t n);
  // The storage slot of logical index i (0 = oldest), -1 outside the list.
  int32_t MapIndex(int32_t i) const;
  void SetCapacity(int32_t n);
  void DeleteOldest(int32_t n);
  bool IsFull() const { return count_ == capacity_; }
  // Counts every change of the items or their order.
  uint32_t Changes() const { return changes_; }

 protected:
  uint8_t* Slot(int32_t slot) { return items_.data() + static_cast<size_t>(slot) * itemSize_; }
  const uint8_t* Slot(int32_t slot) const { return items_.data() + static_cast<size_t>(slot) * itemSize_; }
  // The slot a new newest (or oldest) item goes to; Count and RingStart move.
  int32_t SlotForAppend();
  int32_t SlotForPrepend();
  // Takes a RingStart that came from outside: one not below Count becomes 0,
  // and a list that is not full gets its oldest item moved to slot 0, so
  // that later appends land after the newest item.
  void RestoreRingStart(int32_t ringStart);
  // Puts the items in logical order from slot 0 (RingStart 0).
  void Unwrap();

 private:
  void Grow();

  std::vector<uint8_t> items_;  // Capacity slots
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  int32_t ringStart_ = 0;
  bool ringMode_ = false;
  int32_t itemSize_;
  int32_t maxCount_;
  uint32_t changes_ = 0;
};

class TiPlotDataNullList : public TiPlotDataCustomList {
 public:
  TiPlotDataNullList() : TiPlotDataCustomList(sizeof(CurvePoint)) {}

  // Count at the last save or load of the curve file.
  int32_t SavedCount = 0;
  // Whether the points changed since then: a full ring keeps its count
  // while every sample replaces a point.
  bool Unsaved() const { return SavedCount != Count() || savedChanges_ != Changes(); }
  void MarkSaved() {
    SavedCount = Count();
    savedChanges_ = Changes();
  }

  // Each returns the storage slot written.
  int32_t AddXY(double x, double y, int32_t flags);
  int32_t PrependXY(double x, double y, int32_t flags);
  int32_t AddRecord(const CurvePoint& p);

  // Missing (x and y unchanged) when i is outside the list.
  void GetPoint(int32_t i, double& x, double& y, bool& missing) const;
  // The stored point, nullptr outside the list. Valid until the list changes.
  CurvePoint* PointAt(int32_t i);
  const CurvePoint* PointAt(int32_t i) const;
  // Callers give an index inside the list.
  double GetX(int32_t i) const { return PointAt(i)->X; }

  // The storage in storage order (slot 0 first), Count points.
  std::string_view StoredBytes() const;
  // Appends points given in storage order with the RingStart they were kept
  // with (a file or an export): when they fit, the list comes back as it
  // was; a smaller ring takes them oldest first and keeps the newest.
  void AppendStored(const CurvePoint* points, int32_t n, int32_t ringStart);

  // The curve file: a temporary file renamed over the old one; EInOutError
  // when it cannot be written.
  void SaveCurveFile(std::string_view fileName) const;
  // Appends the points of a curve file. A file that cannot be opened is left
  // alone; a foreign or damaged one is deleted and the list left as it was.
  void LoadCurveFile(std::string_view fileName);

 private:
  uint32_t savedChanges_ = 0;
};

// The first 7 bytes of a curve file and of a binary export.
inline constexpr char kCurveMagic[7] = {6, 'K', 'O', 'V', 'A', 'N', 'T'};
inline constexpr int32_t kCurveHeaderSize = 11;  // magic + RingStart
