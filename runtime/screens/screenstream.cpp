/*
 * A growable memory buffer with one read/write position. Each bounded read checks the data left
 * and ends in Fail, which throws ScreenFileError with the stream's name, the context last set by
 * SetContext, and the current offset. Integers are little-endian, and a compact string is a length
 * byte followed by its characters.
 */
#include "runtime/screens/screenstream.h"

#include <cstring>

ScreenStream::ScreenStream(std::string name) : name_(std::move(name)) {}

ScreenStream::ScreenStream(std::string name, std::span<const uint8_t> data)
    : name_(std::move(name)), data_(data.begin(), data.end()) {}

ScreenStream::ScreenStream(std::string name, std::vector<uint8_t>&& data)
    : name_(std::move(name)), data_(std::move(data)) {}

void ScreenStream::Fail(const std::string& what) const {
  std::string msg = name_ + ": " + what;
  if (!context_.empty()) msg += " in " + context_;
  // The index and name are added only for a positive index, e.g. "main: data ends ... in figure 3
  // (Button1) (offset 120)".
  if (context_index_ > 0) {
    msg += " " + std::to_string(context_index_);
    if (!context_name_.empty()) msg += " (" + context_name_ + ")";
  }
  msg += " (offset " + std::to_string(pos_) + ")";
  throw ScreenFileError(msg);
}

void ScreenStream::Seek(int32_t pos) {
  if (pos < 0 || pos > Size()) Fail("position " + std::to_string(pos) + " outside the data");
  pos_ = pos;
}

int32_t ScreenStream::Read(void* buf, int32_t count) {
  if (count <= 0) return 0;
  // Copies min(count, Remaining()) bytes, so at the end of the data it returns 0 and never throws.
  int32_t n = count < Remaining() ? count : Remaining();
  if (n > 0) std::memcpy(buf, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

void ScreenStream::ReadBuffer(void* buf, int32_t count) {
  if (count < 0) Fail("negative length " + std::to_string(count));
  // Both checks come before the copy, so a throw leaves the position where it was.
  if (count > Remaining())
    Fail("data ends: " + std::to_string(count) + " bytes wanted, " + std::to_string(Remaining()) +
         " left");
  if (count) std::memcpy(buf, data_.data() + pos_, count);
  pos_ += count;
}

void ScreenStream::Write(const void* buf, int32_t count) {
  if (count <= 0) return;
  size_t end = static_cast<size_t>(pos_) + count;
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  // At the end of the data the bytes are appended. Inside the data they overwrite, and the buffer
  // grows when they run past its end.
  if (static_cast<size_t>(pos_) == data_.size()) {
    data_.insert(data_.end(), p, p + count);
  } else {
    if (end > data_.size()) data_.resize(end);
    std::memcpy(data_.data() + pos_, buf, count);
  }
  pos_ = static_cast<int32_t>(end);
}

uint8_t ScreenStream::ReadByteSlow() {
  uint8_t v;
  ReadBuffer(&v, 1);
  return v;
}

int16_t ScreenStream::ReadInt16() {
  uint8_t b[2];
  ReadBuffer(b, 2);
  // Little-endian: bytes 0x34 0x12 give 0x1234.
  return static_cast<int16_t>(b[0] | b[1] << 8);
}

uint16_t ScreenStream::ReadUInt16() { return static_cast<uint16_t>(ReadInt16()); }

int32_t ScreenStream::ReadInt32() {
  uint8_t b[4];
  ReadBuffer(b, 4);
  return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                              uint32_t(b[3]) << 24);
}

std::string ScreenStream::ReadCompactString() {
  int32_t start = pos_;
  uint8_t len = ReadByte();
  if (len > Remaining()) {
    // The position goes back to the length byte, so the error names the string's own offset.
    pos_ = start;
    Fail("string of " + std::to_string(len) + " characters runs past the data");
  }
  std::string s(reinterpret_cast<const char*>(data_.data() + pos_), len);
  pos_ += len;
  return s;
}

void ScreenStream::Skip(int32_t count) {
  if (count < 0 || count > Remaining())
    Fail("length " + std::to_string(count) + " larger than the data left (" +
         std::to_string(Remaining()) + ")");
  pos_ += count;
}

void ScreenStream::WriteInt16(int16_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(uint16_t(v) >> 8)};
  Write(b, 2);
}

void ScreenStream::WriteInt32(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
  Write(b, 4);
}

void ScreenStream::WriteCompactString(std::string_view s) {
  // The check comes before the length byte is written, so a refused string leaves the stream
  // unchanged.
  if (s.size() > 255) Fail("string of " + std::to_string(s.size()) + " characters is over 255");
  WriteByte(static_cast<uint8_t>(s.size()));
  Write(s.data(), static_cast<int32_t>(s.size()));
}
