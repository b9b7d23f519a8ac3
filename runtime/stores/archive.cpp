/*
 * Finds files merged into the program file and reads them, falling back to the disk.
 * FindMergeOffset scans the program for the marker key and reads the offset stored after it. Walk
 * then steps through entries, each a 4-byte packed length, a 1-byte name length, the name and zlib
 * data, and inflates the first one whose upper-cased name matches. The program file, the offset
 * and the last error live in one State with a mutex. InitMergedArchive sets that State, and the
 * open and load calls run it on first use.
 */
#include "runtime/stores/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/system/hostreport.h"

// The merge step overwrites the last four bytes with the entries' offset.
// Non-const so it lands in writable data, never merged with another string.
extern "C" {
__attribute__((used)) char kov_merge_marker[13] = "KMX_SIZEXXXX";
}

namespace {

constexpr size_t kKeyLen = 8;
constexpr size_t kWindow = 16384;
// Bound on one inflated entry, so a hostile stream cannot exhaust memory.
constexpr size_t kMaxInflated = 256u << 20;

struct State {
  std::mutex mu;
  bool initialised = false;
  std::string programFile;
  int32_t offset = 0;
  std::string lastError;
};
State& S() {
  static State s;
  return s;
}

void Report(const std::string& msg) {
  {
    // Only lastError is set under the lock; the host report runs after the lock is released.
    std::lock_guard<std::mutex> lock(S().mu);
    S().lastError = msg;
  }
  ReportToHost(msg);
}

class Fd {
 public:
  explicit Fd(const std::string& host) : fd_(OpenHostFile(host, O_RDONLY, kNoSizeBound)) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  bool ok() const { return fd_ >= 0; }
  int64_t size() const {
    struct stat st;
    return fstat(fd_, &st) == 0 ? st.st_size : -1;
  }
  // Exactly n bytes at off, or false.
  bool readAt(int64_t off, void* buf, size_t n) const {
    size_t done = 0;
    while (done < n) {
      const ssize_t r = ::pread64(fd_, static_cast<char*>(buf) + done, n - done, off + static_cast<int64_t>(done));
      // A read of 0 bytes (end of file) or an error fails the whole read; short reads loop until
      // done.
      if (r <= 0) return false;
      done += static_cast<size_t>(r);
    }
    return true;
  }

 private:
  int fd_;
};

// Entries are matched by the file name alone, in upper case, so a name given with a folder path
// and the bare name in other letter case give the same key.
std::string EntryKey(std::string_view name) { return AnsiUpperCase(ExtractFileName(name)); }

bool Inflate(const std::string& in, std::string& out) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  char buf[65536];
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.append(buf, sizeof buf - zs.avail_out);
    if (out.size() > kMaxInflated) {
      rc = Z_MEM_ERROR;
      break;
    }
  } while (rc != Z_STREAM_END && (zs.avail_in > 0 || zs.avail_out == 0));
  inflateEnd(&zs);
  return rc == Z_STREAM_END;
}

// Walks the entries from the offset. For the first entry named key that
// inflates soundly, fills data (when wanted) and returns true.
bool Walk(const std::string& programFile, int32_t offset, const std::string& key, std::string* data) {
  if (offset <= 0) return false;
  std::string host;
  if (!ResolvePath(programFile, host)) return false;
  Fd f(host);
  if (!f.ok()) return false;
  const int64_t size = f.size();
  int64_t pos = offset;
  while (pos < size) {
    int32_t n;
    uint8_t len;
    // The 4-byte packed length is read in host byte order.
    if (pos + 5 > size || !f.readAt(pos, &n, 4) || !f.readAt(pos + 4, &len, 1)) {
      Report("Merged archive: entry header at offset " + std::to_string(pos) + " runs past the end of " + programFile);
      return false;
    }
    std::string name(len, '\0');
    const int64_t dataPos = pos + 5 + len;
    if (n < 0 || dataPos + n > size || !f.readAt(pos + 5, name.data(), len)) {
      Report("Merged archive: entry at offset " + std::to_string(pos) + " runs past the end of " + programFile);
      return false;
    }
    if (AnsiUpperCase(name) == key) {
      // For an existence check the name alone answers, without inflating.
      if (!data) return true;
      std::string packed(static_cast<size_t>(n), '\0');
      std::string out;
      if (f.readAt(dataPos, packed.data(), packed.size()) && Inflate(packed, out)) {
        *data = std::move(out);
        return true;
      }
      // A matching entry that will not read or inflate is reported, and the walk goes on, so a
      // later entry of the same name can still be found.
      Report("Merged archive: entry \"" + name + "\" is corrupt and was skipped");
    }
    pos = dataPos + n;
  }
  return false;
}

}  // namespace

std::string MergeMarkerKey() {
  // Read through a volatile view so the compiler keeps no second copy of the text.
  const volatile char* m = kov_merge_marker;
  std::string key(kKeyLen, '\0');
  for (size_t i = 0; i < kKeyLen; ++i) key[i] = m[i];
  return key;
}

int32_t FindMergeOffset(std::string_view file) {
  std::string host;
  if (!ResolvePath(file, host)) return 0;
  Fd f(host);
  if (!f.ok()) return 0;
  const int64_t size = f.size();
  const std::string key = MergeMarkerKey();
  std::string win(kWindow, '\0');
  // Windows of 16384 bytes overlap by the key's 8 bytes, so a key split over a boundary is still
  // found; the windows start at 0, 16376, 32752 and so on.
  for (int64_t start = 0; start < size;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(kWindow, size - start));
    if (!f.readAt(start, win.data(), n)) return 0;
    const size_t at = std::string_view(win.data(), n).find(key);
    if (at != std::string_view::npos) {
      char tail[4];
      // A first tail byte of 'X' means the marker was never overwritten, so nothing is merged.
      if (!f.readAt(start + static_cast<int64_t>(at + kKeyLen), tail, 4) || tail[0] == 'X') return 0;
      int32_t off;
      std::memcpy(&off, tail, 4);
      // The offset is taken in host byte order and must point inside the file.
      return off > 0 && off < size ? off : 0;
    }
    if (start + static_cast<int64_t>(n) >= size) break;
    start += static_cast<int64_t>(n) - static_cast<int64_t>(kKeyLen);
  }
  return 0;
}

void InitMergedArchive(std::string_view programFile) {
  std::string file = programFile.empty() ? ProgramFileName() : std::string(programFile);
  // The search runs before the lock is taken; only the stores into State are guarded.
  const int32_t off = FindMergeOffset(file);
  std::lock_guard<std::mutex> lock(S().mu);
  S().programFile = std::move(file);
  S().offset = off;
  S().initialised = true;
  S().lastError.clear();
}

const std::string& MergedProgramFile() { return S().programFile; }
int32_t MergedOffset() { return S().offset; }

std::string MergedArchiveLastError() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().lastError;
}

std::unique_ptr<TStream> OpenMergedFile(std::string_view name, uint64_t maxBytes) {
  if (!S().initialised) InitMergedArchive();
  std::string data;
  if (Walk(S().programFile, S().offset, EntryKey(name), &data)) {
    // An archive entry that is too large gives null at once; the disk is not tried.
    if (data.size() > maxBytes) return nullptr;
    return std::make_unique<TMemoryStream>(std::move(data));
  }
  if (!FileExists(name)) return nullptr;
  try {
    return std::make_unique<TFileStream>(name, fmOpenRead | fmShareDenyNone, maxBytes);
  } catch (const EStreamError&) {
    return nullptr;
  }
}

bool LoadMergedFile(std::string_view name, std::string& data, uint64_t maxBytes) {
  if (!S().initialised) InitMergedArchive();
  data.clear();
  if (Walk(S().programFile, S().offset, EntryKey(name), &data)) {
    if (data.size() <= maxBytes) return true;
    data.clear();
    // As with OpenMergedFile, an oversized archive entry does not fall back to the disk.
    SetLastError(ERROR_FILE_TOO_LARGE);
    return false;
  }
  if (!FileExists(name)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  return LoadFileBytes(name, data, maxBytes);
}

bool MergedFileExists(std::string_view name) { return Walk(S().programFile, S().offset, EntryKey(name), nullptr); }

bool ExtractMergedFile(std::string_view name, std::string_view destination) {
  std::unique_ptr<TStream> s = OpenMergedFile(name);
  if (!s) return false;
  try {
    // Rewinds before reading the rest and writes it through SaveFileAtomic; any stream error gives
    // false.
    s->SetPosition(0);
    return SaveFileAtomic(destination, s->ReadRest());
  } catch (const EStreamError&) {
    return false;
  }
}
