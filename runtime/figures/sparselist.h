// Lists indexed like arrays that allocate storage only for the sections
// where something is stored, so a grid of many rows with few filled cells
// stays small.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TObject;

// Slots per section: 16 for SPASmall, 256 for SPALarge.
enum TSPAQuantum { SPASmall = 0, SPALarge = 1 };

class TSparsePointerArray {
 public:
  // Returns non-zero to stop a walk.
  using ApplyFn = std::function<int(int32_t index, void* p)>;

  explicit TSparsePointerArray(int quantum);
  ~TSparsePointerArray();
  TSparsePointerArray(const TSparsePointerArray&) = delete;
  TSparsePointerArray& operator=(const TSparsePointerArray&) = delete;

  void* GetAt(int32_t index);
  // The slot's address, allocating its section; nullptr for a negative index.
  void** MakePointerAt(int32_t index);
  void PutAt(int32_t index, void* p);
  int ForAll(const ApplyFn& fn) const;
  void ResetHighBound();

  int32_t HighBound() const { return highBound_; }
  size_t DirectoryLength() const { return dir_.size(); }
  size_t AllocatedSections() const;

 private:
  std::vector<void**> dir_;
  uint32_t mask_;
  uint32_t shift_;
  uint32_t sectionSize_;
  int32_t highBound_ = -1;
  int32_t cachedIndex_ = -1;
  void* cachedPointer_ = nullptr;
};

class TSparseList {
 public:
  explicit TSparseList(int quantum);
  void* Get(int32_t index);
  // Negative indexes are refused (nothing stored).
  void Put(int32_t index, void* p);
  void Delete(int32_t index);
  void Exchange(int32_t a, int32_t b);
  void Clear();
  int ForAll(const TSparsePointerArray::ApplyFn& fn) const { return list_->ForAll(fn); }
  int32_t Count() const { return count_; }
  const TSparsePointerArray& Array() const { return *list_; }

 private:
  int quantum_;
  std::unique_ptr<TSparsePointerArray> list_;
  int32_t count_ = 0;
};

// A list of wide texts with objects; an empty cell (no text, no object) is
// never stored.
class TStringSparseList {
 public:
  explicit TStringSparseList(int quantum);
  ~TStringSparseList();
  TStringSparseList(const TStringSparseList&) = delete;
  TStringSparseList& operator=(const TStringSparseList&) = delete;

  int32_t Count() const { return list_.Count(); }
  std::u16string GetWide(int32_t index);
  void PutWide(int32_t index, const std::u16string& text);
  TObject* GetObject(int32_t index);
  void PutObject(int32_t index, TObject* obj);
  void Delete(int32_t index);
  void Exchange(int32_t a, int32_t b);
  void Clear();

  std::function<void()> OnChange;

 private:
  struct TStrItem {
    TObject* obj;
    std::u16string text;
  };
  TStrItem* Item(int32_t index) { return static_cast<TStrItem*>(list_.Get(index)); }
  void Changed() {
    if (OnChange) OnChange();
  }
  TSparseList list_;
};
