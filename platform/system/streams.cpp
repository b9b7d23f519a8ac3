/*
 * Implements TStream's generic helpers on top of its three virtual calls, so they work the same on
 * both concrete streams. TMemoryStream keeps a growable byte vector and its own position.
 * TFileStream wraps a descriptor opened through the platform's path resolution.
 */
#include "platform/system/streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/system/files.h"

// Moves to the end to learn the length, then returns to the saved position, so the caller's
// position is left unchanged.
int64_t TStream::Size() {
  const int64_t here = Seek(0, soCurrent);
  const int64_t end = Seek(0, soEnd);
  Seek(here, soBeginning);
  return end;
}

void TStream::ReadBuffer(void* buffer, int32_t count) {
  // A short read, including reaching the end, counts as failure, and a negative count is refused
  // before any read.
  if (count < 0 || Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
  if (count < 0 || Write(buffer, count) != count) throw EStreamError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // A count of zero means all of the source, rewound first whatever its position was.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  char buf[16384];
  int64_t done = 0;
  while (done < count) {
    // Each chunk is the buffer size or what is left, so n fits int32_t; a 40000-byte copy goes as
    // 16384, 16384 and 7232.
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(sizeof buf, count - done));
    source.ReadBuffer(buf, n);
    WriteBuffer(buf, n);
    done += n;
  }
  return done;
}

std::string TStream::ReadRest() {
  std::string out;
  char buf[16384];
  for (;;) {
    // Stops at the first read that returns zero or less, so a file read error ends the result just
    // as the end of the file does.
    const int32_t n = Read(buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

TMemoryStream::TMemoryStream(std::string bytes) : data_(bytes.begin(), bytes.end()) {}

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
  if (count <= 0 || pos_ >= static_cast<int64_t>(data_.size())) return 0;
  const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(data_.size()) - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return static_cast<int32_t>(n);
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  const int64_t end = pos_ + count;
  // Writing past the end grows the vector; a gap left by an earlier seek past the end is
  // zero-filled by resize.
  if (end > static_cast<int64_t>(data_.size())) data_.resize(static_cast<size_t>(end));
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? pos_ : static_cast<int64_t>(data_.size());
  // Positions below zero are clamped to zero; a position past the end is kept, and Read then
  // returns 0.
  pos_ = std::max<int64_t>(0, base + offset);
  return pos_;
}

void TMemoryStream::SetSize(int64_t n) {
  data_.resize(static_cast<size_t>(std::max<int64_t>(0, n)));
  pos_ = std::min<int64_t>(pos_, static_cast<int64_t>(data_.size()));
}

void TMemoryStream::Clear() {
  data_.clear();
  pos_ = 0;
}

bool TMemoryStream::LoadFromFile(std::string_view name) {
  std::string bytes;
  if (!LoadFileBytes(name, bytes)) return false;
  data_.assign(bytes.begin(), bytes.end());
  pos_ = 0;
  return true;
}

bool TMemoryStream::SaveToFile(std::string_view name) const {
  return SaveFileAtomic(name, std::string_view(reinterpret_cast<const char*>(data_.data()), data_.size()));
}

TFileStream::TFileStream(std::string_view name, uint16_t mode, uint64_t maxBytes) : name_(name) {
  std::string host;
  if (!ResolvePath(name, host)) throw EFOpenError("Cannot open file \"" + name_ + "\"");
  int flags;
  // fmCreate is checked as a whole value because its low two bits would read as fmOpenRead; other
  // modes use only those two bits, so share flags such as fmShareDenyNone have no effect.
  if (mode == fmCreate) {
    flags = O_RDWR | O_CREAT | O_TRUNC;
  } else {
    switch (mode & 3) {
      case fmOpenWrite: flags = O_WRONLY; break;
      case fmOpenReadWrite: flags = O_RDWR; break;
      default: flags = O_RDONLY; break;
    }
  }
  fd_ = OpenHostFile(host, flags, maxBytes);
  if (fd_ < 0) throw EFOpenError("Cannot open file \"" + name_ + "\". " + WholeFileError(GetLastError(), maxBytes));
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  int32_t done = 0;
  // Loops until count bytes, the end of the file or an error, retrying on EINTR; the return is the
  // number of bytes moved before stopping.
  while (done < count) {
    const ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  int32_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  const off64_t r = ::lseek64(fd_, offset, whence);
  return r < 0 ? -1 : r;
}
