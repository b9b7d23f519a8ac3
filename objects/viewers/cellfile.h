// A cursor over the bytes of a viewer's file (.lad, .Gr7): reads past the
// end give zeros and empty strings and set Ended, so a reader stops at the
// end of the file whatever its counts say.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class CellFileReader {
 public:
  explicit CellFileReader(std::string_view data) : data_(data) {}
  bool Ended() const { return ended_; }
  size_t Left() const { return data_.size() - pos_; }

  uint8_t Byte() {
    if (pos_ >= data_.size()) {
      ended_ = true;
      return 0;
    }
    return static_cast<uint8_t>(data_[pos_++]);
  }
  int32_t Int() {
    if (Left() < 4) {
      pos_ = data_.size();
      ended_ = true;
      return 0;
    }
    int32_t v;
    std::memcpy(&v, data_.data() + pos_, 4);
    pos_ += 4;
    return v;
  }
  std::string Bytes(int64_t n) {
    if (n <= 0) return {};
    if (static_cast<uint64_t>(n) > Left()) {
      ended_ = true;
      n = static_cast<int64_t>(Left());
    }
    std::string s(data_.substr(pos_, static_cast<size_t>(n)));
    pos_ += static_cast<size_t>(n);
    return s;
  }
  // An int32 length and that many bytes (n <= 0: empty).
  std::string LongString() { return Bytes(Int()); }
  // A length byte and that many bytes.
  std::string ShortString() { return Bytes(Byte()); }
  // A count of items of at least minSize bytes each, cut to what is left.
  int32_t Fit(int32_t count, uint64_t minSize) const {
    if (count <= 0) return 0;
    return static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(count), uint64_t{Left()} / minSize));
  }

 private:
  std::string_view data_;
  size_t pos_ = 0;
  bool ended_ = false;
};
