/*
 * Reads and writes compiled units. Cursor walks a byte buffer of little-endian fields and
 * length-prefixed strings; after the first truncation or corruption every read gives zero. Writer
 * appends the same encodings. ReadQpuUnit decodes the file in order and can stop after a requested
 * stage, while EncodeQpuUnit checks lengths, writes in that same order and reads its own output
 * back. Files are replaced through a locked temporary and a rename, and digests hash an entry's
 * encoded fields with CRC-32.
 */
#include "runtime/stores/qpuformat.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <array>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <map>
#include <random>
#include <set>
#include <unistd.h>

#include "platform/system/files.h"

namespace {

// Minimum encoded sizes, used to refuse a count before reading its entries.
constexpr size_t kMinTypeEntry = 1 + 4 + 4;
// Each term is one encoded field, and a string counts only its length byte: for a type field these
// are the name length, type code, type-name length, size, element type and the two bounds.
constexpr size_t kMinTypeField = 1 + 1 + 1 + 4 + 1 + 4 + 4;
constexpr size_t kMinVariable = 1 + 4 + 4 + 1 + 1 + 4 + 4 + 4 + 1 + 1 + 1 + 1;
constexpr size_t kMinRoutine = 1 + 4 + 1 + 4 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 4;
constexpr size_t kMinParam = 1 + 1 + 1;
constexpr size_t kMinEquivalence = 1 + 1 + 1 + 1;
// The reader looks for this byte where a name's length byte would stand, so a fix-up name of 255
// bytes could not be told from the end.
constexpr uint8_t kFixupEnd = 255;

// Reads little-endian values from a buffer it does not own. After the first failure every read
// returns zero or empty without moving, and only the first message is kept. A reader can therefore
// decode a whole record and test Failed once.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : p_(data), size_(size) {}

  size_t Offset() const { return pos_; }
  size_t Left() const { return size_ - pos_; }
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }

  // Keeps the first message; later failures follow from it.
  void Fail(const std::string& what) {
    if (error_.empty()) error_ = what;
  }

  [[gnu::noinline, gnu::cold]] void Truncated(const char* what) {
    if (!Failed()) Fail(std::string("QPU file truncated in ") + what + " at offset " + std::to_string(pos_));
  }

  // Called for every field: the check stays inline, the message out of line.
  bool Need(size_t n, const char* what) {
    // size_ - pos_ cannot underflow, because pos_ only advances after a successful Need.
    if (error_.empty() && n <= size_ - pos_) [[likely]]
      return true;
    Truncated(what);
    return false;
  }

  uint8_t Byte(const char* what) {
    if (!Need(1, what)) return 0;
    return p_[pos_++];
  }
  uint32_t U32(const char* what) {
    if (!Need(4, what)) return 0;
    uint32_t v = uint32_t(p_[pos_]) | uint32_t(p_[pos_ + 1]) << 8 | uint32_t(p_[pos_ + 2]) << 16 |
                 uint32_t(p_[pos_ + 3]) << 24;
    pos_ += 4;
    return v;
  }
  int32_t I32(const char* what) { return int32_t(U32(what)); }
  double Double(const char* what) {
    double d = 0;
    if (!Need(8, what)) return 0;
    uint64_t v = 0;
    // The bytes are assembled from last to first, so byte 0 lands lowest: little-endian whatever
    // the host order. memcpy then takes the bits as a double.
    for (int i = 7; i >= 0; --i) v = v << 8 | p_[pos_ + i];
    std::memcpy(&d, &v, 8);
    pos_ += 8;
    return d;
  }
  std::string Str(const char* what) {
    // The length is one byte, so a string holds at most 255 bytes; a failed length read gives 0
    // and an empty string.
    uint8_t n = Byte(what);
    if (!Need(n, what)) return {};
    std::string s(reinterpret_cast<const char*>(p_ + pos_), n);
    pos_ += n;
    return s;
  }
  void Bytes(size_t n, std::vector<uint8_t>& out, const char* what) {
    if (!Need(n, what)) return;
    out.assign(p_ + pos_, p_ + pos_ + n);
    pos_ += n;
  }
  void Skip(size_t n) {
    if (Need(n, "header")) pos_ += n;
  }
  uint8_t PeekByte() const { return pos_ < size_ ? p_[pos_] : 0; }
  // Only moves backwards; a position ahead of the current one leaves the cursor where it is.
  void Rewind(size_t at) { pos_ = at < pos_ ? at : pos_; }
  // A count of entries that each take at least minEntry bytes.
  uint32_t Count(size_t minEntry, const char* what) {
    uint32_t n = U32(what);
    if (Failed()) return 0;
    // Refuses a count before any reserve or resize. For example, 1000 entries of at least 9 bytes
    // need 9000 bytes left, so a garbled count cannot allocate far beyond the file. The product is
    // taken in 64 bits.
    if (uint64_t(n) * minEntry > Left()) {
      Fail(std::string("QPU file corrupt: ") + what + " count " + std::to_string(n) +
           " exceeds the file at offset " + std::to_string(pos_ - 4));
      return 0;
    }
    return n;
  }

 private:
  const uint8_t* p_;
  size_t size_;
  size_t pos_ = 0;
  std::string error_;
};

// Appends the encodings that Cursor reads: little-endian integers and doubles, and strings behind
// a single length byte.
class Writer {
 public:
  explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
  void Byte(uint8_t b) { out_.push_back(b); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(uint32_t(v)); }
  void Double(double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i) out_.push_back(uint8_t(v >> (8 * i)));
  }
  // Short strings: the caller has checked the length.
  void Str(const std::string& s) {
    out_.push_back(uint8_t(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
  }
  void Bytes(const std::vector<uint8_t>& b) { out_.insert(out_.end(), b.begin(), b.end()); }

 private:
  std::vector<uint8_t>& out_;
};

// A type is kept only after all its fields read whole. On failure the function returns with the
// types read so far, and the caller sees the Cursor's error.
void ReadTypes(Cursor& c, QpuUnit& u) {
  uint32_t n = c.Count(kMinTypeEntry, "type table");
  u.types.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    QpuType t;
    t.name = c.Str("type table");
    t.size = c.U32("type table");
    uint32_t m = c.Count(kMinTypeField, "type fields");
    if (m > kQpuMaxFields) c.Fail("QPU file corrupt: type " + t.name + " has " + std::to_string(m) + " fields");
    // Fail on too many fields makes this check return before resize, so an oversized field count
    // never allocates.
    if (c.Failed()) return;
    t.fields.resize(m);
    for (QpuTypeField& f : t.fields) {
      f.name = c.Str("type fields");
      f.typeCode = c.Byte("type fields");
      f.typeName = c.Str("type fields");
      f.size = c.U32("type fields");
      f.elementType = c.Byte("type fields");
      f.lowBound = c.I32("type fields");
      f.highBound = c.I32("type fields");
    }
    if (c.Failed()) return;
    u.types.push_back(std::move(t));
  }
}

void ReadVariables(Cursor& c, QpuUnit& u) {
  // No up-front count check here: a cut table keeps the variables read whole
  // before the cut, which is what the global-variables layout stops at.
  const uint32_t n = c.U32("variable table");
  if (c.Failed()) return;
  // The count was not checked against the file, so the reserve is capped at what the bytes left
  // could hold.
  u.variables.reserve(std::min<uint64_t>(n, c.Left() / kMinVariable));
  for (uint32_t i = 0; i < n; ++i) {
    QpuVariable v;
    v.name = c.Str("variable table");
    v.address = c.U32("variable table");
    v.size = c.U32("variable table");
    v.typeCode = c.Byte("variable table");
    v.elementType = c.Byte("variable table");
    v.elementSize = c.U32("variable table");
    v.lowBound = c.I32("variable table");
    v.highBound = c.I32("variable table");
    v.exported = c.Byte("variable table");
    v.objectType = c.Str("variable table");
    v.value = c.Str("variable table");
    v.typeName = c.Str("variable table");
    if (c.Failed()) return;
    // Access by index relies on the bounds fitting the entry.
    if (v.typeCode == 10) {
      // Computed in int64, so extreme bounds cannot overflow.
      int64_t count = int64_t(v.highBound) - v.lowBound + 1;
      if (count < 0 || uint64_t(count) * v.elementSize > v.size) {
        c.Fail("QPU file corrupt: array " + v.name + " does not fit its size");
        return;
      }
    }
    u.variables.push_back(std::move(v));
  }
}

// Same pattern as ReadTypes: the parameter count is checked against the bytes left and against
// kQpuMaxParams before resize. A routine is kept only when it reads whole.
void ReadRoutines(Cursor& c, QpuUnit& u) {
  uint32_t n = c.Count(kMinRoutine, "routine table");
  u.routines.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    QpuRoutine r;
    r.name = c.Str("routine table");
    r.codeOffset = c.U32("routine table");
    r.objectFlag = c.Byte("routine table");
    r.objectDataSize = c.U32("routine table");
    r.kind = c.Byte("routine table");
    r.resultType = c.Byte("routine table");
    r.exported = c.Byte("routine table");
    r.stdcallFlag = c.Byte("routine table");
    r.externalFlag = c.Byte("routine table");
    r.libraryName = c.Str("routine table");
    r.entryName = c.Str("routine table");
    uint32_t p = c.Count(kMinParam, "parameter list");
    if (p > kQpuMaxParams)
      c.Fail("QPU file corrupt: routine " + r.name + " has " + std::to_string(p) + " parameters");
    if (c.Failed()) return;
    r.params.resize(p);
    for (QpuParam& q : r.params) {
      q.byValue = c.Byte("parameter list");
      q.typeCode = c.Byte("parameter list");
      q.name = c.Str("parameter list");
    }
    if (c.Failed()) return;
    u.routines.push_back(std::move(r));
  }
}

void ReadEquivalences(Cursor& c, QpuUnit& u) {
  uint32_t n = c.Count(kMinEquivalence, "equivalence table");
  u.equivalences.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    QpuEquivalence e;
    e.name = c.Str("equivalence table");
    e.readRoutine = c.Str("equivalence table");
    e.writeRoutine = c.Str("equivalence table");
    e.exported = c.Byte("equivalence table");
    if (c.Failed()) return;
    u.equivalences.push_back(std::move(e));
  }
}

// Reads names until the end marker; an empty name repeats the one before.
template <typename Fixup, typename ReadRest>
void ReadFixups(Cursor& c, std::vector<Fixup>& out, uint32_t codeSize, const char* what,
                ReadRest rest) {
  out.clear();
  // Each entry takes at least a length byte and its offset.
  out.reserve(std::min<size_t>(c.Left() / 5, 1u << 16));
  for (;;) {
    // Running out of bytes before the end marker counts as truncation.
    if (!c.Need(1, what)) return;
    if (c.PeekByte() == kFixupEnd) {
      c.Byte(what);
      return;
    }
    Fixup f;
    size_t at = c.Offset();
    f.name = c.Str(what);
    // An empty name after an entry repeats the previous name, which is how EncodeQpuUnit writes
    // runs of fix-ups. An empty first name stays empty and is refused below.
    if (f.name.empty() && !out.empty()) f.name = out.back().name;
    f.codeOffset = c.U32(what);
    rest(f);
    if (c.Failed()) return;
    if (f.name.empty()) {
      c.Fail(std::string("QPU file corrupt: ") + what + " entry without a name at offset " +
             std::to_string(at));
      return;
    }
    // The offset must leave four bytes inside the code: with 100 bytes of code, 96 is the last
    // offset accepted. Code under 4 bytes takes no fix-ups at all.
    if (codeSize < 4 || f.codeOffset > codeSize - 4) {
      c.Fail(std::string("QPU file corrupt: ") + what + " offset " + std::to_string(f.codeOffset) +
             " outside the code");
      return;
    }
    out.push_back(std::move(f));
  }
}

// The optional list of the used units' entries a unit was compiled
// against. Other bytes there (none of this format's writers leaves any, but
// a unit of an earlier compiler may hold another list) are no such list.
void ReadUsedEntries(Cursor& c, QpuUnit& u) {
  const size_t tag = sizeof kQpuUsedEntriesTag - 1;
  // The tag is written as a length-prefixed string, so its first byte equals the tag's length.
  // Only then is the string read and compared.
  if (c.Left() < 1 + tag || c.PeekByte() != tag) return;
  const size_t at = c.Offset();
  if (c.Str("used entries") != kQpuUsedEntriesTag) {
    // Anything else there is left unread, as if no list followed.
    c.Rewind(at);
    return;
  }
  // Each interface takes at least its name's length byte and its entry count. Each entry below
  // takes a kind, a name length and a digest.
  const uint32_t n = c.Count(1 + 4, "used entries");
  u.usedInterfaces.resize(n);
  for (QpuUsedInterface& i : u.usedInterfaces) {
    i.unit = c.Str("used entries");
    i.entries.resize(c.Count(1 + 1 + 4, "used entries"));
    for (QpuUsedEntry& e : i.entries) {
      e.kind = c.Byte("used entries");
      e.name = c.Str("used entries");
      e.digest = c.U32("used entries");
    }
    if (c.Failed()) break;
  }
  // A broken list is dropped whole. The Cursor stays failed, though, so ReadQpuUnit still reports
  // the unit as corrupt.
  if (c.Failed()) u.usedInterfaces.clear();
}

void WriteUsedEntries(Writer& w, const QpuUnit& u) {
  if (u.usedInterfaces.empty()) return;
  w.Str(kQpuUsedEntriesTag);
  w.U32(uint32_t(u.usedInterfaces.size()));
  for (const QpuUsedInterface& i : u.usedInterfaces) {
    w.Str(i.unit);
    w.U32(uint32_t(i.entries.size()));
    for (const QpuUsedEntry& e : i.entries) {
      w.Byte(e.kind);
      w.Str(e.name);
      w.U32(e.digest);
    }
  }
}

// Loops over short writes and retries a write interrupted by a signal; any other error fails.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= size_t(w);
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
  // Files larger than kQpuMaxFileBytes are refused. The error names the path and the reason from
  // the last error.
  if (LoadHostFileBytes(path, out, kQpuMaxFileBytes)) return true;
  error = path + " " + WholeFileError(GetLastError(), kQpuMaxFileBytes);
  return false;
}

// Temporary file in the target's folder, then rename over the target. The
// writer holds a lock on its temporary file: one that a killed writer left
// is free (RemoveAbandonedTemporaries).
bool WriteReplacing(const std::string& name, const uint8_t* data, size_t size, std::string& error) {
  // Through the door for writes: a pipe, a device or a folder under the
  // name stays as it is; through a link, the file it leads to is replaced.
  std::string path;
  if (!WriteTargetOf(name, path)) {
    error = "cannot write " + name + ": " + WriteFailureText(GetLastError());
    return false;
  }
  // Random suffixes with up to 16 tries. O_EXCL makes a name already taken fail rather than reuse
  // a file that another writer may hold.
  std::random_device rd;
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    tmp = path + ".~" + std::to_string(rd() % 1000000000u);
    fd = OpenHostFile(tmp, O_WRONLY | O_CREAT | O_EXCL);
    // A name taken, by a file or by anything else, is tried again.
    if (fd < 0 && GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_BAD_FILE_TYPE &&
        GetLastError() != ERROR_ACCESS_DENIED)
      break;
  }
  if (fd < 0) {
    error = "cannot create " + tmp + ": " + std::strerror(errno);
    return false;
  }
  ::flock(fd, LOCK_EX);
  // fsync before the rename, so the file that takes the target's name already has its bytes
  // written out.
  bool ok = WriteAll(fd, data, size) && ::fsync(fd) == 0;
  // errno is saved at once, because close and rename may overwrite it.
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  // rename replaces the target in one step, so a reader sees either the old file or the new one.
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  // On any failure the temporary is removed and the target is left as it was.
  if (!ok) {
    ::unlink(tmp.c_str());
    error = "cannot write " + path + ": " + std::strerror(saved);
  }
  return ok;
}

// access() rather than stat(): a 32-bit stat fails on 64-bit inode numbers.
bool HostFileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

// The external flag counts only when the library name holds something other than spaces; an empty
// or all-blank name makes the routine internal.
bool QpuRoutine::IsExternal() const {
  if (!externalFlag) return false;
  for (char ch : libraryName)
    if (ch != ' ') return true;
  return false;
}

// Sums each variable's recorded size plus a four-byte slot per routine, in 32-bit arithmetic.
uint32_t QpuDataSize(const QpuUnit& unit) {
  uint32_t n = 0;
  for (const QpuVariable& v : unit.variables) n += v.size;
  return n + 4 * uint32_t(unit.routines.size());
}

// Summed in 64 bits over DataBytes, so large sizes cannot wrap below dataSize and pass the check
// in ReadQpuUnit or EncodeQpuUnit.
uint64_t QpuLayoutSize(const QpuUnit& unit) {
  uint64_t n = 0;
  for (const QpuVariable& v : unit.variables) n += v.DataBytes();
  return n + 4 * uint64_t(unit.routines.size());
}

// The unit is reset first, so after a failure it holds only what was read before the failure.
QpuReadResult ReadQpuUnit(const uint8_t* data, size_t size, QpuUnit& u, QpuReadStage upTo) {
  QpuReadResult r;
  u = QpuUnit{};
  // A short file or a wrong magic gives BadMagic rather than Corrupt; ReadUnitPeriod tells the two
  // apart.
  if (size < kQpuMagicSize || std::memcmp(data, kQpuMagic, kQpuMagicSize) != 0) {
    r.status = QpuReadStatus::BadMagic;
    r.error = "QPU Version incompatible";
    return r;
  }
  Cursor c(data, size);
  c.Skip(kQpuMagicSize);
  u.stamp = c.Double("header");
  u.debugFlag = c.Byte("header");
  u.embeddedFlag = c.Byte("header");
  u.dataSize = c.U32("header");
  uint32_t codeSize = c.U32("header");
  if (!c.Failed()) ReadTypes(c, u);
  if (!c.Failed()) ReadVariables(c, u);
  // Every return after the magic check goes through finish, which turns a Cursor failure into
  // Corrupt with its first message. A stop at a requested stage without failure leaves r as it
  // was.
  auto finish = [&]() {
    if (c.Failed()) {
      r.status = QpuReadStatus::Corrupt;
      r.error = c.Error();
    }
    return r;
  };
  // Types and variables are read before this stage check, so QpuReadStage::Variables still yields
  // both.
  if (c.Failed() || upTo == QpuReadStage::Variables) return finish();

  ReadRoutines(c, u);
  if (!c.Failed()) ReadEquivalences(c, u);
  // The data size must hold every variable and one slot per routine, which can only be checked
  // once the routines are known.
  if (!c.Failed() && QpuLayoutSize(u) > u.dataSize)
    c.Fail("QPU file corrupt: the variables and routine slots need " +
           std::to_string(QpuLayoutSize(u)) + " bytes, the data size is " +
           std::to_string(u.dataSize));
  if (c.Failed() || upTo == QpuReadStage::Equivalences) return finish();

  // Remembered so that WriteUnitPeriod can patch the reserved byte and the period in the file's
  // own bytes without encoding again.
  r.taskBlockOffset = c.Offset();
  u.reserved = c.Byte("task block");
  u.period = c.I32("task block");
  u.unitFlag = c.Byte("task block");
  if (c.Failed() || upTo == QpuReadStage::TaskBlock) return finish();

  // Each name takes at least its length byte, hence a minimum of 1 per entry.
  uint32_t k = c.Count(1, "used-unit list");
  u.usedUnits.resize(k);
  for (std::string& name : u.usedUnits) name = c.Str("used-unit list");
  if (c.Failed() || upTo == QpuReadStage::UsedUnits) return finish();

  int32_t* entries[3] = {&u.initEntry, &u.mainEntry, &u.exitEntry};
  for (int32_t* e : entries) {
    int32_t v = c.I32("entry offsets");
    // Any negative offset reads as absent; a non-negative one must lie inside the code.
    if (v < 0) v = kQpuAbsentEntry;
    else if (uint32_t(v) >= codeSize && !c.Failed())
      c.Fail("QPU file corrupt: entry offset " + std::to_string(v) + " outside the code");
    *e = v;
  }
  // External routines have no code in the unit, so their offsets are not checked.
  for (const QpuRoutine& rt : u.routines)
    if (!c.Failed() && !rt.IsExternal() && rt.codeOffset >= codeSize)
      c.Fail("QPU file corrupt: routine " + rt.name + " starts outside the code");
  c.Bytes(codeSize, u.code, "code image");
  if (!c.Failed())
    ReadFixups(c, u.varFixups, codeSize, "variable fix-ups",
               [&](QpuVarFixup& f) { f.addend = c.U32("variable fix-ups"); });
  if (!c.Failed())
    ReadFixups(c, u.routineFixups, codeSize, "routine fix-ups", [](QpuRoutineFixup&) {});
  // An embedded unit's trailer runs to the end of the file; a unit that is not embedded may end
  // with the used-entries list instead.
  if (!c.Failed() && u.embeddedFlag != 0) c.Bytes(c.Left(), u.trailer, "trailer");
  if (!c.Failed() && u.embeddedFlag == 0) ReadUsedEntries(c, u);
  return finish();
}

bool EncodeQpuUnit(const QpuUnit& u, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  error.clear();
  auto tooLong = [&](const std::string& s, size_t max, const std::string& what) {
    if (s.size() <= max) return false;
    error = what + " too long for a compiled unit (" + std::to_string(s.size()) + " bytes)";
    return true;
  };

  // Long variable names (string literals named by their quoted text) get a
  // short name of their own. It ends in a digit, so it cannot be the name of
  // a literal (ends in a quote) nor of an identifier (no quote at all).
  std::set<std::string> taken;
  // Names that fit are reserved first, so a made-up short name never takes the name of an existing
  // variable.
  for (const QpuVariable& v : u.variables)
    if (v.name.size() <= kQpuMaxNameLength) taken.insert(v.name);
  std::map<std::string, std::string> shortName;
  unsigned serial = 0;
  for (const QpuVariable& v : u.variables) {
    // A long name that appears again keeps the short name it got the first time.
    if (v.name.size() <= kQpuMaxNameLength || shortName.count(v.name)) continue;
    std::string s;
    // A 300-byte literal name becomes its first 200 bytes plus "~1", or "~2" when that is taken;
    // the serial counts across the whole unit.
    do s = v.name.substr(0, 200) + "~" + std::to_string(++serial);
    while (taken.count(s));
    taken.insert(s);
    shortName[v.name] = s;
  }
  // Used for both the variable table and the variable fix-ups, so a fix-up still names its renamed
  // variable.
  auto varName = [&](const std::string& n) -> const std::string& {
    auto it = shortName.find(n);
    return it == shortName.end() ? n : it->second;
  };

  // The reader checks this too; here it stops before anything is written.
  if (QpuLayoutSize(u) > u.dataSize) {
    error = "data size smaller than the variables and routine slots";
    return false;
  }
  for (const QpuType& t : u.types) {
    if (tooLong(t.name, 255, "type name")) return false;
    if (t.fields.size() > kQpuMaxFields) {
      error = "type " + t.name + " has more than 100 fields";
      return false;
    }
    for (const QpuTypeField& f : t.fields)
      if (tooLong(f.name, 255, "field name") || tooLong(f.typeName, 255, "field type name"))
        return false;
  }
  for (const QpuVariable& v : u.variables)
    if (tooLong(v.objectType, 255, "object type") || tooLong(v.value, 255, "value text") ||
        tooLong(v.typeName, 255, "type name"))
      return false;
  for (const QpuRoutine& r : u.routines) {
    if (tooLong(r.name, kQpuMaxNameLength, "routine name " + r.name.substr(0, 40)) ||
        tooLong(r.libraryName, 255, "library name") || tooLong(r.entryName, 255, "entry name"))
      return false;
    if (r.params.size() > kQpuMaxParams) {
      error = "routine " + r.name + " has more than 100 parameters";
      return false;
    }
    for (const QpuParam& p : r.params)
      if (tooLong(p.name, 255, "parameter name")) return false;
  }
  for (const QpuEquivalence& e : u.equivalences)
    if (tooLong(e.name, 255, "equivalence name") || tooLong(e.readRoutine, 255, "routine name") ||
        tooLong(e.writeRoutine, 255, "routine name"))
      return false;
  for (const std::string& name : u.usedUnits)
    if (tooLong(name, 255, "used unit name")) return false;
  for (const QpuUsedInterface& i : u.usedInterfaces) {
    if (tooLong(i.unit, 255, "used unit name")) return false;
    for (const QpuUsedEntry& e : i.entries)
      if (tooLong(e.name, 255, "used entry name")) return false;
  }
  // An empty name cannot be written, because the reader would take it as a repeat of the previous
  // fix-up's name.
  for (const QpuVarFixup& f : u.varFixups)
    if (f.name.empty() || tooLong(varName(f.name), kQpuMaxNameLength, "fix-up name")) {
      // For a long name, tooLong has already set the message.
      if (f.name.empty()) error = "fix-up without a name";
      return false;
    }
  for (const QpuRoutineFixup& f : u.routineFixups)
    if (f.name.empty() || tooLong(f.name, kQpuMaxNameLength, "fix-up name")) {
      if (f.name.empty()) error = "fix-up without a name";
      return false;
    }

  Writer w(out);
  out.insert(out.end(), kQpuMagic, kQpuMagic + kQpuMagicSize);
  w.Double(u.stamp);
  w.Byte(u.debugFlag);
  w.Byte(u.embeddedFlag);
  w.U32(u.dataSize);
  // The code size comes from the code itself, so the header always matches the image written
  // below.
  w.U32(uint32_t(u.code.size()));

  w.U32(uint32_t(u.types.size()));
  for (const QpuType& t : u.types) {
    w.Str(t.name);
    w.U32(t.size);
    w.U32(uint32_t(t.fields.size()));
    for (const QpuTypeField& f : t.fields) {
      w.Str(f.name);
      w.Byte(f.typeCode);
      w.Str(f.typeName);
      w.U32(f.size);
      w.Byte(f.elementType);
      w.I32(f.lowBound);
      w.I32(f.highBound);
    }
  }

  w.U32(uint32_t(u.variables.size()));
  for (const QpuVariable& v : u.variables) {
    w.Str(varName(v.name));
    w.U32(v.address);
    w.U32(v.size);
    w.Byte(v.typeCode);
    w.Byte(v.elementType);
    w.U32(v.elementSize);
    w.I32(v.lowBound);
    w.I32(v.highBound);
    w.Byte(v.exported);
    w.Str(v.objectType);
    w.Str(v.value);
    w.Str(v.typeName);
  }

  w.U32(uint32_t(u.routines.size()));
  for (const QpuRoutine& r : u.routines) {
    w.Str(r.name);
    w.U32(r.codeOffset);
    w.Byte(r.objectFlag);
    w.U32(r.objectDataSize);
    w.Byte(r.kind);
    w.Byte(r.resultType);
    w.Byte(r.exported);
    w.Byte(r.stdcallFlag);
    w.Byte(r.externalFlag);
    w.Str(r.libraryName);
    w.Str(r.entryName);
    w.U32(uint32_t(r.params.size()));
    for (const QpuParam& p : r.params) {
      w.Byte(p.byValue);
      w.Byte(p.typeCode);
      w.Str(p.name);
    }
  }

  w.U32(uint32_t(u.equivalences.size()));
  for (const QpuEquivalence& e : u.equivalences) {
    w.Str(e.name);
    w.Str(e.readRoutine);
    w.Str(e.writeRoutine);
    w.Byte(e.exported);
  }

  w.Byte(u.reserved);
  w.I32(u.period);
  w.Byte(u.unitFlag);

  w.U32(uint32_t(u.usedUnits.size()));
  for (const std::string& name : u.usedUnits) w.Str(name);

  // Any negative entry is written as kQpuAbsentEntry, which is what the reader gives back for it.
  for (int32_t e : {u.initEntry, u.mainEntry, u.exitEntry}) w.I32(e < 0 ? kQpuAbsentEntry : e);
  w.Bytes(u.code);

  const std::string* previous = nullptr;
  for (const QpuVarFixup& f : u.varFixups) {
    const std::string& name = varName(f.name);
    // A name equal to the previous fix-up's name, after renaming, is written empty and restored by
    // the reader. A run of fix-ups for one variable thus stores the name once.
    w.Str(previous && *previous == name ? std::string() : name);
    previous = &name;
    w.U32(f.codeOffset);
    w.U32(f.addend);
  }
  w.Byte(kFixupEnd);
  previous = nullptr;
  for (const QpuRoutineFixup& f : u.routineFixups) {
    w.Str(previous && *previous == f.name ? std::string() : f.name);
    previous = &f.name;
    w.U32(f.codeOffset);
  }
  w.Byte(kFixupEnd);
  // The trailer and the used-entries list exclude each other, as on reading.
  if (u.embeddedFlag != 0) w.Bytes(u.trailer);
  else WriteUsedEntries(w, u);

  // Whatever a reader would refuse (offsets outside the code, arrays larger
  // than their entry...) is not written either.
  QpuUnit check;
  QpuReadResult r = ReadQpuUnit(out, check);
  if (!r.ok()) {
    error = "unit cannot be written: " + r.error;
    // A refused unit leaves out empty, so no partly valid bytes reach the caller.
    out.clear();
    return false;
  }
  return true;
}

// A file that cannot be read gives Corrupt, an error naming the path and the reason, and an empty
// unit.
QpuReadResult ReadQpuFile(const std::string& path, QpuUnit& unit, QpuReadStage upTo) {
  std::vector<uint8_t> bytes;
  QpuReadResult r;
  if (!ReadWholeFile(path, bytes, r.error)) {
    unit = QpuUnit{};
    r.status = QpuReadStatus::Corrupt;
    return r;
  }
  return ReadQpuUnit(bytes, unit, upTo);
}

// Encoding fails before any file is touched.
bool WriteQpuUnitFile(const std::string& path, const QpuUnit& unit, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!EncodeQpuUnit(unit, bytes, error)) return false;
  return WriteReplacing(path, bytes.data(), bytes.size(), error);
}

int RemoveAbandonedTemporaries(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".~";
  const auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  // Names are gathered first and removed only after the folder is closed, so removal does not
  // disturb the listing being read.
  std::vector<std::string> left;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() <= prefix.size() || lower(name.substr(0, prefix.size())) != lower(prefix)) continue;
    if (name.find_first_not_of("0123456789", prefix.size()) == std::string::npos) left.push_back(name);
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string& name : left) {
    // Without a slash in the path the folder is ".", and the bare name opens relative to the
    // current folder.
    const std::string file = (slash == std::string::npos ? std::string() : folder) + name;
    const int fd = OpenHostFile(file, O_RDONLY, kNoSizeBound);
    if (fd < 0) continue;
    // A writer still at work holds its lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(file.c_str()) == 0) ++removed;
    ::close(fd);
  }
  return removed;
}

// Replaces everything from the first dot of the last path component. "dir.v/MAIN.PAS" with ".QPU"
// gives "dir.v/MAIN.QPU", "a.b.c" gives "a" plus the extension, and a name without a dot simply
// gets the extension appended.
std::string UnitFileName(const std::string& sourceName, std::string_view extension) {
  size_t nameStart = sourceName.find_last_of("/\\");
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = sourceName.find('.', nameStart);
  return sourceName.substr(0, dot) + std::string(extension);
}

// Returns -1 when the file is missing, unreadable or corrupt, 1 for a file without the magic, and
// otherwise the stored period. Only the part through the task block is decoded.
int32_t ReadUnitPeriod(const std::string& fileName, std::string* error) {
  std::string err;
  int32_t result = -1;
  std::vector<uint8_t> bytes;
  if (HostFileExists(fileName) && ReadWholeFile(fileName, bytes, err)) {
    QpuUnit u;
    QpuReadResult r = ReadQpuUnit(bytes, u, QpuReadStage::TaskBlock);
    if (r.status == QpuReadStatus::BadMagic) result = 1;
    else if (r.ok()) result = u.period;
    err = r.error;
  }
  if (error) *error = err;
  return result;
}

// A missing file is not an error and stays missing. Otherwise the unit must read through its task
// block; only the reserved byte and the four period bytes change before the whole file is
// replaced.
bool WriteUnitPeriod(const std::string& fileName, int32_t period, uint8_t reserved,
                     std::string* error) {
  std::string err;
  bool ok = true;
  if (HostFileExists(fileName)) {
    std::vector<uint8_t> bytes;
    QpuUnit u;
    ok = ReadWholeFile(fileName, bytes, err);
    if (ok) {
      QpuReadResult r = ReadQpuUnit(bytes, u, QpuReadStage::TaskBlock);
      ok = r.ok();
      err = ok ? std::string() : fileName + ": " + r.error;
      if (ok) {
        uint8_t* p = bytes.data() + r.taskBlockOffset;
        p[0] = reserved;
        // Little-endian, as Cursor::I32 reads it back.
        for (int i = 0; i < 4; ++i) p[1 + i] = uint8_t(uint32_t(period) >> (8 * i));
        ok = WriteReplacing(fileName, bytes.data(), bytes.size(), err);
      }
    }
  }
  if (error) *error = err;
  return ok;
}

// Everything after the first blank; a field without a blank is all name.
std::string QpuEmbeddedFile::FileName() const {
  size_t blank = nameField.find(' ');
  return blank == std::string::npos ? nameField : nameField.substr(blank + 1);
}

// The trailer starts with blocks tagged BITMAP, DATA and DESCR in that order, each a 32-bit length
// and its bytes. Files follow as name field, length and contents, until the bytes run out or an
// empty name appears.
bool ParseQpuEmbeddedFiles(const std::vector<uint8_t>& trailer, QpuEmbeddedFiles& out,
                           std::string& error) {
  out = QpuEmbeddedFiles{};
  Cursor c(trailer.data(), trailer.size());
  const char* tags[3] = {"BITMAP", "DATA", "DESCR"};
  std::vector<uint8_t>* blocks[3] = {&out.picture, &out.data, &out.description};
  for (int i = 0; i < 3 && !c.Failed(); ++i) {
    std::string tag = c.Str("embedded files");
    // A block under another tag ends the trailer: it carries no files.
    if (!c.Failed() && tag != tags[i]) {
      // Blocks read before the stray tag stay in out.
      error.clear();
      return true;
    }
    uint32_t n = c.U32("embedded files");
    c.Bytes(n, *blocks[i], "embedded files");
  }
  while (!c.Failed() && c.Left() > 0) {
    QpuEmbeddedFile f;
    f.nameField = c.Str("embedded files");
    if (c.Failed()) break;
    if (f.nameField.empty()) {
      // An empty name ends the list and is remembered, so that EncodeQpuEmbeddedFiles writes the
      // same closing zero byte back.
      out.emptyNameEnd = true;
      break;
    }
    uint32_t n = c.U32("embedded files");
    c.Bytes(n, f.contents, "embedded files");
    if (!c.Failed()) out.files.push_back(std::move(f));
  }
  // On truncation the files read before stay in out while false is returned.
  error = c.Error();
  return !c.Failed();
}

// All three tagged blocks are always written, even when empty, so ParseQpuEmbeddedFiles reads them
// back in the same order.
bool EncodeQpuEmbeddedFiles(const QpuEmbeddedFiles& f, std::vector<uint8_t>& out,
                            std::string& error) {
  out.clear();
  error.clear();
  Writer w(out);
  const char* tags[3] = {"BITMAP", "DATA", "DESCR"};
  const std::vector<uint8_t>* blocks[3] = {&f.picture, &f.data, &f.description};
  for (int i = 0; i < 3; ++i) {
    w.Str(tags[i]);
    w.U32(uint32_t(blocks[i]->size()));
    w.Bytes(*blocks[i]);
  }
  for (const QpuEmbeddedFile& file : f.files) {
    // An empty name would read back as the end of the list, and a longer one does not fit its
    // length byte.
    if (file.nameField.empty() || file.nameField.size() > 255) {
      error = "embedded file name empty or too long";
      return false;
    }
    w.Str(file.nameField);
    w.U32(uint32_t(file.contents.size()));
    w.Bytes(file.contents);
  }
  if (f.emptyNameEnd) w.Byte(0);
  return true;
}

namespace {

// An entry's digest, taken over its bytes as they come (the kind and name,
// then what the kind adds) with nothing kept: the loader takes one for each
// entry a unit names at each load. Texts read from a file fit their length
// byte; longer ones (a unit in memory) are cut, as no file could hold them.
class EntryBytes {
 public:
  // Every digest starts with the kind and the name, so both take part in the hash before any
  // field.
  EntryBytes(uint8_t kind, const std::string& name) {
    Byte(kind);
    Str(name);
  }
  // A table-driven step of the reflected CRC: the register starts at all ones, and Digest inverts
  // it at the end.
  void Byte(uint8_t b) { crc_ = kCrcTable[(crc_ ^ b) & 0xFF] ^ (crc_ >> 8); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) Byte(uint8_t(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(uint32_t(v)); }
  void Str(const std::string& s) {
    const size_t n = std::min<size_t>(s.size(), 255);
    Byte(uint8_t(n));
    for (size_t i = 0; i < n; ++i) Byte(uint8_t(s[i]));
  }
  uint32_t Digest() const { return crc_ ^ 0xFFFFFFFFu; }

 private:
  // zlib's crc32.
  static constexpr std::array<uint32_t, 256> kCrcTable = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // Each table entry is its byte shifted through eight rounds, and the table is built at
      // compile time.
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc_ = 0xFFFFFFFFu;
};

// Shared by the type digest and by a variable whose type name is found, so a change to a type's
// fields changes both digests.
void TypeFields(EntryBytes& b, const QpuType& t) {
  b.U32(t.size);
  b.U32(uint32_t(t.fields.size()));
  for (const QpuTypeField& f : t.fields) {
    b.Str(f.name);
    b.Byte(f.typeCode);
    b.Str(f.typeName);
    b.U32(f.size);
    b.Byte(f.elementType);
    b.I32(f.lowBound);
    b.I32(f.highBound);
  }
}

}  // namespace

// Returns the first type with exactly that name, letter case included, or nullptr when there is
// none.
const QpuType* QpuFindType(const std::vector<QpuType>& types, const std::string& name) {
  for (const QpuType& t : types)
    if (t.name == name) return &t;
  return nullptr;
}

uint32_t QpuVariableDigest(const QpuVariable& v, const std::vector<QpuType>& types) {
  EntryBytes b(kQpuVariableEntry, v.name);
  b.Byte(v.typeCode);
  b.U32(v.size);
  b.Byte(v.elementType);
  b.U32(v.elementSize);
  b.I32(v.lowBound);
  b.I32(v.highBound);
  b.Str(v.objectType);
  // Only type codes up to 2 put their value text into the digest; for other codes the value counts
  // as empty.
  b.Str(v.typeCode <= 2 ? v.value : std::string());
  b.Str(v.typeName);
  // A type name not found among types adds nothing, and the digest then covers only the variable's
  // own fields.
  if (const QpuType* t = v.typeName.empty() ? nullptr : QpuFindType(types, v.typeName)) TypeFields(b, *t);
  return b.Digest();
}

// Parameter names, the code offset, the exported and external flags and the library and entry
// names are left out, so they can change without changing the digest.
uint32_t QpuRoutineDigest(const QpuRoutine& r) {
  EntryBytes b(kQpuRoutineEntry, r.name);
  b.Byte(r.kind);
  b.Byte(r.resultType);
  b.Byte(r.objectFlag);
  b.U32(r.objectDataSize);
  b.Byte(r.stdcallFlag);
  b.U32(uint32_t(r.params.size()));
  for (const QpuParam& p : r.params) {
    b.Byte(p.byValue);
    b.Byte(p.typeCode);
  }
  return b.Digest();
}

uint32_t QpuTypeDigest(const QpuType& t) {
  EntryBytes b(kQpuTypeEntry, t.name);
  TypeFields(b, t);
  return b.Digest();
}

// The exported flag is left out; only the name and the two routine names count.
uint32_t QpuEquivalenceDigest(const QpuEquivalence& e) {
  EntryBytes b(kQpuEquivalenceEntry, e.name);
  b.Str(e.readRoutine);
  b.Str(e.writeRoutine);
  return b.Digest();
}
