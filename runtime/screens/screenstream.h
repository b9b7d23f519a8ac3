// The byte stream a screen is read from and written to: a memory buffer with
// a position. Every read is bounded by the data: a read past the end throws
// ScreenFileError naming the stream and what was being read, so a damaged
// screen never yields a half-filled record.
#pragma once
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class ScreenFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ScreenStream {
 public:
  // An empty stream to write into.
  explicit ScreenStream(std::string name = {});
  // A stream over a copy of data, positioned at 0.
  ScreenStream(std::string name, std::span<const uint8_t> data);
  ScreenStream(std::string name, std::vector<uint8_t>&& data);

  const std::string& Name() const { return name_; }
  // Named in error texts until changed: "<what>", or "<what> <index> (<name>)"
  // when index is above 0 (built only when an error is reported).
  void SetContext(std::string_view what, int index = 0, std::string_view name = {}) {
    context_.assign(what);
    context_index_ = index;
    context_name_.assign(name);
  }

  int32_t Size() const { return static_cast<int32_t>(data_.size()); }
  int32_t Position() const { return pos_; }
  int32_t Remaining() const { return Size() - pos_; }
  // Positions outside 0..Size() are refused with an error.
  void Seek(int32_t pos);
  const std::vector<uint8_t>& Data() const { return data_; }
  std::vector<uint8_t> TakeData() { pos_ = 0; return std::move(data_); }

  // Plain read: copies up to count bytes and returns how many it copied.
  int32_t Read(void* buf, int32_t count);
  // Reads exactly count bytes or throws without moving the position.
  void ReadBuffer(void* buf, int32_t count);
  void Reserve(size_t bytes) { data_.reserve(bytes); }
  // Writes at the position, growing the buffer as needed.
  void Write(const void* buf, int32_t count);

  uint8_t ReadByte() {
    if (pos_ < Size()) return data_[pos_++];
    return ReadByteSlow();
  }
  int16_t ReadInt16();
  uint16_t ReadUInt16();
  int32_t ReadInt32();
  // A length byte followed by exactly that many characters.
  std::string ReadCompactString();
  // Skips count bytes, bounded by the data.
  void Skip(int32_t count);

  void WriteByte(uint8_t v) { Write(&v, 1); }
  void WriteInt16(int16_t v);
  void WriteInt32(int32_t v);
  // Throws when s is longer than 255 characters.
  void WriteCompactString(std::string_view s);

  // Throws a ScreenFileError "<name>: <what>" with the context and position.
  [[noreturn]] void Fail(const std::string& what) const;

 private:
  uint8_t ReadByteSlow();

  std::string name_;
  std::string context_;
  int context_index_ = 0;
  std::string context_name_;
  std::vector<uint8_t> data_;
  int32_t pos_ = 0;
};
