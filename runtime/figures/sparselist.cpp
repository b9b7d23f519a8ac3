/*
 * Stores pointers at arbitrary non-negative indices without allocating the gaps between them.
 * TSparsePointerArray keeps a directory of fixed-size sections (16 slots, or 256 for SPALarge):
 * index >> shift_ picks the section and index & mask_ the slot, so with 16-slot sections index 37
 * is slot 5 of section 2. Sections are allocated on the first write and freed only when the whole
 * array is destroyed. TSparseList adds a count and shifting deletion on top of it.
 * TStringSparseList stores owned TStrItem text–object pairs in a TSparseList.
 */
#include "runtime/figures/sparselist.h"

#include <cstring>
#include <memory>


TSparsePointerArray::TSparsePointerArray(int quantum)
    : mask_(quantum == SPALarge ? 255u : 15u), shift_(quantum == SPALarge ? 8u : 4u), sectionSize_(mask_ + 1) {}

TSparsePointerArray::~TSparsePointerArray() {
  for (void** s : dir_) delete[] s;
}

void* TSparsePointerArray::GetAt(int32_t index) {
  // GetAt remembers the last index it read, so repeated reads of one index skip the lookup.
  if (index == cachedIndex_ && index >= 0) return cachedPointer_;
  void* p = nullptr;
  if (index >= 0) {
    const uint32_t sec = static_cast<uint32_t>(index) >> shift_;
    if (sec < dir_.size() && dir_[sec]) p = dir_[sec][static_cast<uint32_t>(index) & mask_];
  }
  cachedIndex_ = index;
  cachedPointer_ = p;
  return p;
}

void** TSparsePointerArray::MakePointerAt(int32_t index) {
  if (index < 0) return nullptr;
  const uint32_t sec = static_cast<uint32_t>(index) >> shift_;
  if (sec >= dir_.size()) dir_.resize(sec + 1, nullptr);
  // The trailing () zero-fills the new section, so its unwritten slots read as null.
  if (!dir_[sec]) dir_[sec] = new void*[sectionSize_]();
  if (index > highBound_) highBound_ = index;
  // The caller writes through the returned pointer, so the cached read could become stale and is
  // dropped.
  cachedIndex_ = -1;
  return &dir_[sec][static_cast<uint32_t>(index) & mask_];
}

void TSparsePointerArray::PutAt(int32_t index, void* p) {
  if (index < 0) return;
  // Storing null where nothing is stored returns early, without allocating a section.
  if (p == nullptr && GetAt(index) == nullptr) return;
  *MakePointerAt(index) = p;
  // Clearing a slot may have removed the highest entry, so the bound is found again.
  if (p == nullptr) ResetHighBound();
}

int TSparsePointerArray::ForAll(const ApplyFn& fn) const {
  for (size_t s = 0; s < dir_.size(); ++s) {
    void** sec = dir_[s];
    if (!sec) continue;
    for (uint32_t i = 0; i < sectionSize_; ++i) {
      if (!sec[i]) continue;
      // Indices are visited in ascending order, and a non-zero result from fn stops the walk and
      // is returned.
      const int r = fn(static_cast<int32_t>((s << shift_) | i), sec[i]);
      if (r != 0) return r;
    }
  }
  return 0;
}

void TSparsePointerArray::ResetHighBound() {
  int32_t last = -1;
  const int32_t bound = highBound_;
  ForAll([&](int32_t i, void*) {
    // The walk stops at the first index past the old bound; the last non-null index seen becomes
    // the bound, or -1 when none is left.
    if (i > bound) return 1;
    last = i;
    return 0;
  });
  highBound_ = last;
}

size_t TSparsePointerArray::AllocatedSections() const {
  size_t n = 0;
  for (void** s : dir_) n += s != nullptr;
  return n;
}

TSparseList::TSparseList(int quantum) : quantum_(quantum), list_(std::make_unique<TSparsePointerArray>(quantum)) {}

void* TSparseList::Get(int32_t index) { return index < 0 ? nullptr : list_->GetAt(index); }

void TSparseList::Put(int32_t index, void* p) {
  if (index < 0) return;
  list_->PutAt(index, p);
  // Count is one past the highest non-null index, so writing null to the last entry also shortens
  // the list.
  count_ = list_->HighBound() + 1;
}

void TSparseList::Delete(int32_t index) {
  if (index < 0 || index >= count_) return;
  // Each later entry moves down one place, so deletion costs time in proportion to the entries
  // after index.
  for (int32_t i = index; i < count_ - 1; ++i) list_->PutAt(i, list_->GetAt(i + 1));
  list_->PutAt(count_ - 1, nullptr);
  --count_;
}

void TSparseList::Exchange(int32_t a, int32_t b) {
  void* pa = Get(a);
  void* pb = Get(b);
  Put(a, pb);
  // Put updates the count, so exchanging with an index past the end grows the list.
  Put(b, pa);
}

void TSparseList::Clear() {
  // A fresh array drops every section at once; the items the pointers point to are not touched
  // here.
  list_ = std::make_unique<TSparsePointerArray>(quantum_);
  count_ = 0;
}

TStringSparseList::TStringSparseList(int quantum) : list_(quantum) {}

TStringSparseList::~TStringSparseList() { Clear(); }

std::u16string TStringSparseList::GetWide(int32_t index) {
  TStrItem* it = Item(index);
  return it ? it->text : std::u16string();
}

void TStringSparseList::PutWide(int32_t index, const std::u16string& text) {
  if (index < 0) return;
  TStrItem* old = Item(index);
  TObject* obj = old ? old->obj : nullptr;
  // Empty text with no object stores null, which frees the slot; a stored object is carried over
  // into the new item.
  TStrItem* fresh = (text.empty() && !obj) ? nullptr : new TStrItem{obj, text};
  list_.Put(index, fresh);
  delete old;
  Changed();
}

TObject* TStringSparseList::GetObject(int32_t index) {
  TStrItem* it = Item(index);
  return it ? it->obj : nullptr;
}

void TStringSparseList::PutObject(int32_t index, TObject* obj) {
  if (index < 0) return;
  if (TStrItem* it = Item(index)) {
    it->obj = obj;
  } else if (obj) {
    list_.Put(index, new TStrItem{obj, {}});
  }
  Changed();
}

void TStringSparseList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) return;
  // The item is freed before the pointers shift down over its slot.
  delete Item(index);
  list_.Delete(index);
  Changed();
}

void TStringSparseList::Exchange(int32_t a, int32_t b) { list_.Exchange(a, b); }

void TStringSparseList::Clear() {
  // The items are freed first, because the list's Clear only drops pointers.
  list_.ForAll([](int32_t, void* p) {
    delete static_cast<TStrItem*>(p);
    return 0;
  });
  list_.Clear();
  Changed();
}
