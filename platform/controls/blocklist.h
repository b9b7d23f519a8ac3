// The storage of the list controls' items and of what they keep beside each
// item (widths, selections, checks, picture lines): a sequence read and
// changed by index, where an entry put in or taken out anywhere costs about
// the logarithm of the size, so a list filled in sorted order, or a record
// kept beside it, grows in n log n and not in the square of n.
#pragma once
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace kov {

// Entries in blocks of at most kMax; a tree of running counts (Fenwick)
// finds the block of an index in log time. Appends fill the last block to
// the brim; an insert into a full block splits it in two. The block of the
// last read is remembered, so reads in order cost constant time. References
// to entries last until the next insert or erase.
template <class T, size_t kMax = 512>
class BlockList {
  static_assert(kMax >= 4, "a block splits in halves");
  static_assert(!std::is_same_v<T, bool>, "a block of bool gives no references: keep flags as char");

 public:
  BlockList() = default;
  BlockList(size_t n, const T& v) { assign(n, v); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](size_t i) const {
    size_t off;
    const size_t k = Locate(i, off);
    return blocks_[k][off];
  }
  T& operator[](size_t i) {
    size_t off;
    const size_t k = Locate(i, off);
    return blocks_[k][off];
  }

  void clear() {
    blocks_.clear();
    tree_.assign(1, 0);
    size_ = 0;
    Forget();
  }
  void assign(size_t n, const T& v) {
    clear();
    Append(n, v);
  }
  void resize(size_t n, const T& v = T()) {
    while (size_ > n) erase(size_ - 1);
    Append(n - size_, v);
  }
  void push_back(T v) {
    if (blocks_.empty() || blocks_.back().size() == kMax) {
      // Grown as it fills: a short list takes no more than it holds.
      blocks_.emplace_back();
      // The new node sums the blocks its range covers before this empty one.
      const size_t k = blocks_.size();
      tree_.push_back(Prefix(k - 1) - Prefix(k - Low(k)));
    }
    blocks_.back().push_back(std::move(v));
    Grow(blocks_.size() - 1, 1);
    ++size_;
  }
  // At 0..size().
  void insert(size_t i, T v) {
    if (i == size_) return push_back(std::move(v));
    size_t k, off;
    Find(i, k, off);
    if (blocks_[k].size() == kMax) {
      // Split; the later half becomes a block of its own.
      std::vector<T> later;
      later.reserve(kMax);
      const size_t half = kMax / 2;
      for (size_t j = half; j < kMax; ++j) later.push_back(std::move(blocks_[k][j]));
      blocks_[k].resize(half);
      blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(k + 1), std::move(later));
      Rebuild();
      if (off >= half) ++k, off -= half;
    }
    blocks_[k].insert(blocks_[k].begin() + static_cast<std::ptrdiff_t>(off), std::move(v));
    Grow(k, 1);
    ++size_;
    Forget();
  }
  // At 0..size()-1.
  void erase(size_t i) {
    size_t k, off;
    Find(i, k, off);
    std::vector<T>& b = blocks_[k];
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(off));
    --size_;
    Forget();
    if (b.empty()) {
      blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(k));
      Rebuild();
    } else if (k + 1 < blocks_.size() && b.size() + blocks_[k + 1].size() <= kMax / 2) {
      // Two thin neighbours become one, so blocks stay few after many erases.
      for (T& e : blocks_[k + 1]) b.push_back(std::move(e));
      blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(k + 1));
      Rebuild();
    } else {
      Grow(k, -1);
    }
  }

  // The index after the last entry not above v (entries ordered by less),
  // found block by block without a lookup per comparison.
  template <class V, class Less>
  size_t upper_bound(const V& v, Less less) const {
    size_t lo = 0, hi = blocks_.size();
    // The first block whose first entry is above v.
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (less(v, blocks_[mid].front())) hi = mid;
      else lo = mid + 1;
    }
    if (lo == 0) return 0;
    const std::vector<T>& b = blocks_[lo - 1];
    const size_t off = static_cast<size_t>(std::upper_bound(b.begin(), b.end(), v, less) - b.begin());
    return Prefix(lo - 1) + off;
  }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;
    const_iterator(const BlockList* l, size_t i) : l_(l), i_(i) {}
    reference operator*() const { return (*l_)[i_]; }
    pointer operator->() const { return &(*l_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++i_;
      return old;
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }
    bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

   private:
    const BlockList* l_;
    size_t i_;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

 private:
  // count copies of v at the end, in full blocks.
  void Append(size_t count, const T& v) {
    if (count == 0) return;
    size_ += count;
    while (count > 0) {
      if (blocks_.empty() || blocks_.back().size() == kMax) blocks_.emplace_back();
      std::vector<T>& b = blocks_.back();
      const size_t take = std::min(count, kMax - b.size());
      b.insert(b.end(), take, v);
      count -= take;
    }
    Rebuild();
    Forget();
  }
  static size_t Low(size_t j) { return j & (~j + 1); }
  // The block holding index i, and i's place in it in off.
  size_t Locate(size_t i, size_t& off) const {
    if (i - cacheStart_ < cacheCount_) {
      off = i - cacheStart_;
      return cacheBlock_;
    }
    size_t k;
    Find(i, k, off);
    cacheBlock_ = k;
    cacheStart_ = i - off;
    cacheCount_ = blocks_[k].size();
    return k;
  }
  // The entries of the first m blocks.
  size_t Prefix(size_t m) const {
    size_t sum = 0;
    for (; m > 0; m -= Low(m)) sum += tree_[m];
    return sum;
  }
  // The block k holding index i, and i's place in it.
  void Find(size_t i, size_t& k, size_t& off) const {
    size_t pos = 0, rest = i;
    const size_t n = blocks_.size();
    size_t step = 1;
    while (step * 2 <= n) step *= 2;
    for (; step > 0; step /= 2) {
      if (pos + step <= n && tree_[pos + step] <= rest) {
        pos += step;
        rest -= tree_[pos];
      }
    }
    k = pos;
    off = rest;
  }
  void Grow(size_t k, int by) {
    for (size_t j = k + 1; j < tree_.size(); j += Low(j)) tree_[j] += static_cast<size_t>(by);
    if (k == cacheBlock_) cacheCount_ = 0;
  }
  void Rebuild() {
    const size_t n = blocks_.size();
    tree_.assign(n + 1, 0);
    for (size_t j = 1; j <= n; ++j) {
      tree_[j] += blocks_[j - 1].size();
      const size_t up = j + Low(j);
      if (up <= n) tree_[up] += tree_[j];
    }
  }
  void Forget() { cacheCount_ = 0; }

  std::vector<std::vector<T>> blocks_;
  std::vector<size_t> tree_ = std::vector<size_t>(1, 0);
  size_t size_ = 0;
  // The block of the last read: its number, first index and count (0: none).
  mutable size_t cacheBlock_ = 0, cacheStart_ = 0, cacheCount_ = 0;
};

}  // namespace kov
