/*
 * Emulates the Windows registry calls over an in-memory tree of keys (RegTree) whose current-user
 * part lives in a text file. The tree keeps subkeys sorted and matches names case-insensitively.
 * Serialize and Parse convert the tree to and from a line format that starts with a fixed header
 * line. UserStore caches the parsed tree by file signature, and makes each change under an flock
 * on a separate lock file: it re-reads the file, edits a copy and writes it back atomically. One
 * State behind a recursive mutex maps handle numbers to a root and a key path, and other roots are
 * installed read-only. The Reg* functions run on that state, and TRegistry wraps them as a
 * current-key object that throws on type errors.
 */
#include "platform/system/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/system/userfolders.h"
#include "platform/system/hostreport.h"

namespace {

// Parse requires the first line to be exactly this text, after an optional UTF-8 byte-order mark
// and a trailing CR.
constexpr const char* kMagic = "KOVREG 1";
// 64 << 20 bytes, 64 MiB. Load passes it as the size bound for the open.
constexpr off_t kMaxFileSize = 64 << 20;

// Splits a key path at "\" and drops empty components (a leading "\" is common).
bool SplitPath(std::string_view path, std::vector<std::string>& out) {
  // Example: `\Software\\App\` gives {"Software", "App"}. The `<=` bound lets the last component
  // be seen, and on a too-long component the parts before it stay in out.
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('\\', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) {
      if (j - i > kRegMaxKeyName) return false;
      out.emplace_back(path.substr(i, j - i));
    }
    i = j + 1;
  }
  return true;
}

// Rejects bytes below 0x20, so a newline in a key name can never break the bracketed key line in
// the file.
bool ValidKeyName(std::string_view n) {
  for (char c : n)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- RegTree

RegTree::Key* RegTree::Key::Sub(std::string_view n) const {
  // A linear search with AnsiSameText, so "run" finds "Run". The method is const but hands back a
  // mutable key.
  for (auto& k : subKeys)
    if (AnsiSameText(k->name, n)) return k.get();
  return nullptr;
}

RegTree::Value* RegTree::Key::FindValue(std::string_view n) {
  for (auto& v : values)
    if (AnsiSameText(v.name, n)) return &v;
  return nullptr;
}

namespace {

// A deep copy. The values are copied by value, and each subkey is rebuilt because unique_ptr
// cannot be copied.
std::unique_ptr<RegTree::Key> CloneKey(const RegTree::Key& k) {
  auto c = std::make_unique<RegTree::Key>();
  c->name = k.name;
  c->values = k.values;
  for (auto& s : k.subKeys) c->subKeys.push_back(CloneKey(*s));
  return c;
}

RegTree::Key& AddSub(RegTree::Key& parent, std::string_view name) {
  // An existing key with the same name, in any letter case, is returned unchanged and keeps its
  // stored spelling.
  if (auto* k = parent.Sub(name)) return *k;
  // Keeps subKeys sorted by AnsiCompareText: a new key goes before the first larger name. Example:
  // "Alpha", "Gamma" plus "Beta" gives Alpha, Beta, Gamma.
  auto pos = std::find_if(parent.subKeys.begin(), parent.subKeys.end(),
                          [&](const auto& s) { return AnsiCompareText(s->name, name) > 0; });
  auto k = std::make_unique<RegTree::Key>();
  k->name = std::string(name);
  return **parent.subKeys.insert(pos, std::move(k));
}

void PutValue(RegTree::Key& k, std::string_view name, DWORD type, std::vector<BYTE> data) {
  // An existing value keeps its place and stored name. A new one is appended, so values stay in
  // insertion order, unlike subkeys.
  if (auto* v = k.FindValue(name)) {
    v->type = type;
    v->data = std::move(data);
  } else {
    k.values.push_back({std::string(name), type, std::move(data)});
  }
}

// An empty path returns the root. The const_cast lets callers that hold a mutable tree edit the
// key found.
RegTree::Key* Walk(const RegTree::Key& root, const std::vector<std::string>& path) {
  auto* k = const_cast<RegTree::Key*>(&root);
  for (auto& c : path) {
    k = k->Sub(c);
    if (!k) return nullptr;
  }
  return k;
}

}  // namespace

// root_ is never null, so Root() and Walk can always start from it.
RegTree::RegTree() : root_(std::make_unique<Key>()) {}
// Copies share no keys, so editing a copy leaves every snapshot of the source unchanged.
RegTree::RegTree(const RegTree& o) : root_(CloneKey(*o.root_)) {}
RegTree& RegTree::operator=(const RegTree& o) {
  if (this != &o) root_ = CloneKey(*o.root_);
  return *this;
}

RegTree::Key& RegTree::CreateKey(std::string_view path) {
  std::vector<std::string> parts;
  SplitPath(path, parts);
  Key* k = root_.get();
  // Each missing component is created with AddSub. Parse checks the path with SplitPath first.
  for (auto& p : parts) k = &AddSub(*k, p);
  return *k;
}

RegTree::Key* RegTree::FindKey(std::string_view path) const {
  std::vector<std::string> parts;
  // nullptr for a missing key and also for a component longer than kRegMaxKeyName.
  if (!SplitPath(path, parts)) return nullptr;
  return Walk(*root_, parts);
}

void RegTree::SetValue(std::string_view path, std::string_view name, DWORD type,
                       std::vector<BYTE> data) {
  PutValue(CreateKey(path), name, type, std::move(data));
}

void RegTree::SetString(std::string_view path, std::string_view name, std::string_view text) {
  // The terminating zero is stored, so "ab" becomes 3 bytes.
  std::vector<BYTE> d(text.begin(), text.end());
  d.push_back(0);
  SetValue(path, name, REG_SZ, std::move(d));
}

void RegTree::SetDword(std::string_view path, std::string_view name, DWORD v) {
  std::vector<BYTE> d(4);
  // Stored in host byte order, which matches how ParseData rebuilds it.
  std::memcpy(d.data(), &v, 4);
  SetValue(path, name, REG_DWORD, std::move(d));
}

void RegTree::SetBinary(std::string_view path, std::string_view name, const void* p, size_t n) {
  auto* b = static_cast<const BYTE*>(p);
  SetValue(path, name, REG_BINARY, std::vector<BYTE>(b, b + n));
}

// ---------------------------------------------------------------- file format

namespace {

// Text form of 1252 bytes inside quotes: UTF-8, with "\" and quote escaped,
// control characters and the bytes 1252 leaves undefined as \xHH.
std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    // Example: `a"b` is written as `"a\"b"`, and the byte 0x0A as `\x0A`.
    if (c == '\\' || c == '"') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 ||
               c == 0x9D) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      // Each byte is converted on its own, so a Windows-1252 letter becomes its UTF-8 sequence.
      out += AnsiToUtf8(std::string_view(&ch, 1));
    }
  }
  return out + "\"";
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text at line[i]; i ends after the closing quote.
bool Unquote(std::string_view line, size_t& i, std::string& out) {
  if (i >= line.size() || line[i] != '"') return false;
  ++i;
  // UTF-8 bytes are gathered and converted only at the closing quote or before a \x escape, so an
  // escaped byte never passes through Utf8ToAnsi.
  std::string raw;  // UTF-8 pieces, converted as they close
  auto flush = [&] {
    out += Utf8ToAnsi(raw);
    raw.clear();
  };
  while (i < line.size()) {
    const char c = line[i++];
    if (c == '"') {
      flush();
      return true;
    }
    if (c != '\\') {
      raw += c;
      continue;
    }
    if (i >= line.size()) return false;
    const char e = line[i++];
    if (e == '\\' || e == '"') {
      raw += e;
    } else if (e == 'x' && i + 1 < line.size() && HexDigit(line[i]) >= 0 &&
               HexDigit(line[i + 1]) >= 0) {
      flush();
      // Example: `\x0A` adds the byte 10 straight to out.
      out += static_cast<char>(HexDigit(line[i]) * 16 + HexDigit(line[i + 1]));
      i += 2;
    } else {
      // Any other escape, or \x without two hex digits, makes the whole text invalid.
      return false;
    }
  }
  // Reaching the end of the line without a closing quote also fails.
  return false;
}

bool IsPlainString(const std::vector<BYTE>& d) {
  // Requires exactly one zero, at the end. Any other REG_SZ data is written in hex form so that
  // its bytes come back unchanged.
  if (d.empty() || d.back() != 0) return false;
  return std::find(d.begin(), d.end() - 1, 0) == d.end() - 1;
}

void WriteKey(std::string& out, const RegTree::Key& k, const std::string& path, bool isRoot) {
  // The root gets a header, "[]", only when it holds values. Every other key gets one even when
  // empty, so empty keys survive a save.
  if (!isRoot || !k.values.empty()) {
    out += "\n[" + AnsiToUtf8(path) + "]\n";
    for (auto& v : k.values) {
      out += v.name.empty() ? std::string("@") : Quote(v.name);
      out += '=';
      char buf[16];
      if (v.type == REG_SZ && IsPlainString(v.data)) {
        out += Quote(std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size() - 1));
      } else if (v.type == REG_DWORD && v.data.size() == 4) {
        DWORD d;
        std::memcpy(&d, v.data.data(), 4);
        // Always 6 + 8 = 14 characters, the exact length ParseData accepts.
        std::snprintf(buf, sizeof buf, "dword:%08x", d);
        out += buf;
      } else {
        if (v.type == REG_BINARY) {
          out += "hex:";
        } else {
          // Types other than REG_BINARY keep their number, for example "hex(2):", so ParseData
          // restores the same type.
          std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
          out += buf;
        }
        for (size_t i = 0; i < v.data.size(); ++i) {
          // Bytes are written as comma-separated pairs such as "0a,ff".
          std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", v.data[i]);
          out += buf;
        }
      }
      out += '\n';
    }
  }
  // Depth-first: a key's values come before its subkeys. Children of the root use their bare name
  // as path.
  for (auto& s : k.subKeys) WriteKey(out, *s, isRoot ? s->name : path + "\\" + s->name, false);
}

std::string Serialize(const RegTree& t) {
  // The second line starts with ';', so Parse skips it as a comment.
  std::string out = std::string(kMagic) + "\n; current user's registry keys\n";
  WriteKey(out, t.Root(), "", true);
  return out;
}

bool ParseHexList(std::string_view s, std::vector<BYTE>& out) {
  // Empty data is valid and gives no bytes. Otherwise exactly two hex digits per byte with single
  // commas, so "0a,ff" gives {0x0A, 0xFF}, while "a" or "0a," fail.
  if (s.empty()) return true;
  size_t i = 0;
  while (true) {
    if (i + 2 > s.size()) return false;
    const int a = HexDigit(s[i]), b = HexDigit(s[i + 1]);
    if (a < 0 || b < 0) return false;
    out.push_back(static_cast<BYTE>(a * 16 + b));
    i += 2;
    if (i == s.size()) return true;
    if (s[i++] != ',') return false;
  }
}

bool ParseData(std::string_view s, DWORD& type, std::vector<BYTE>& data) {
  if (!s.empty() && s[0] == '"') {
    size_t i = 0;
    std::string text;
    // Nothing may follow the closing quote. The zero SetString would store is added back.
    if (!Unquote(s, i, text) || i != s.size()) return false;
    type = REG_SZ;
    data.assign(text.begin(), text.end());
    data.push_back(0);
    return true;
  }
  if (s.substr(0, 6) == "dword:") {
    // Exactly 8 hex digits, so the value cannot overflow a DWORD.
    if (s.size() != 14) return false;
    DWORD d = 0;
    for (size_t i = 6; i < 14; ++i) {
      const int h = HexDigit(s[i]);
      if (h < 0) return false;
      d = d * 16 + h;
    }
    type = REG_DWORD;
    data.resize(4);
    std::memcpy(data.data(), &d, 4);
    return true;
  }
  if (s.substr(0, 4) == "hex:") {
    type = REG_BINARY;
    return ParseHexList(s.substr(4), data);
  }
  if (s.substr(0, 4) == "hex(") {
    const size_t close = s.find("):");
    // close == 4 means "hex():" with no digits, and close > 12 would be more than 8 digits, too
    // many for a DWORD.
    if (close == std::string_view::npos || close == 4 || close > 12) return false;
    DWORD t = 0;
    for (size_t i = 4; i < close; ++i) {
      const int h = HexDigit(s[i]);
      if (h < 0) return false;
      t = t * 16 + h;
    }
    type = t;
    return ParseHexList(s.substr(close + 2), data);
  }
  return false;
}

bool Parse(std::string_view text, RegTree& tree, std::string& error) {
  size_t pos = 0;
  int lineNo = 0;
  // Values before the first key line fail with "value outside a key".
  RegTree::Key* key = nullptr;
  auto fail = [&](const char* what) {
    error = std::string(what) + " at line " + std::to_string(lineNo);
    return false;
  };
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    // A trailing CR is dropped, so files with CRLF line ends parse as well.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (lineNo == 1) {
      if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);  // saved by a text editor
      if (line != kMagic) return fail("not a registry file (bad first line)");
      continue;
    }
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // "[" alone ends in '[' and fails here. "[]" gives an empty path, which names the root.
      if (line.back() != ']') return fail("unterminated key line");
      const std::string path = Utf8ToAnsi(line.substr(1, line.size() - 2));
      std::vector<std::string> parts;
      if (!SplitPath(path, parts)) return fail("key name too long");
      for (auto& p : parts)
        if (!ValidKeyName(p)) return fail("bad key name");
      // A repeated key line reuses the existing key, so its values are merged.
      key = &tree.CreateKey(path);
      continue;
    }
    if (!key) return fail("value outside a key");
    std::string name;
    size_t i = 0;
    // '@' names the default value, whose name is empty.
    if (line[0] == '@') {
      i = 1;
    } else if (!Unquote(line, i, name)) {
      return fail("bad value name");
    }
    if (i >= line.size() || line[i] != '=') return fail("missing '='");
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!ParseData(line.substr(i + 1), type, data)) return fail("bad value data");
    // FindValue ignores letter case, so "A" and "a" in one key count as duplicates.
    if (key->FindValue(name)) return fail("duplicate value");
    key->values.push_back({std::move(name), type, std::move(data)});
  }
  // Text with no lines has no header line to check, so it is refused here.
  if (lineNo == 0) return fail("empty file");
  return true;
}

// ---------------------------------------------------------------- user store

struct FileSig {
  // The file's identity, size and change times. If any of them differs, the tree is read again.
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  long msec = 0, mnsec = 0, csec = 0, cnsec = 0;
  bool operator==(const FileSig&) const = default;
};

FileSig SigOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
          st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

// Under the test runner the user's folder is the test's own (userfolders.h).
std::string DefaultRegistryFile() {
  // A non-empty KOV_REGISTRY_FILE overrides the default; an empty one is ignored.
  if (const char* f = std::getenv("KOV_REGISTRY_FILE"); f && *f) return f;
  return UserConfigHome() + "/kovant/registry";
}

void MakeParents(const std::string& file) {
  // Creates each parent folder in turn with mode 0700 and ignores errors for folders that already
  // exist. The loop starts at index 1, so a leading '/' is never passed to mkdir as an empty name.
  for (size_t i = 1; i < file.size(); ++i)
    if (file[i] == '/') mkdir(file.substr(0, i).c_str(), 0700);
}

class UserStore {
 public:
  // The current tree, or nullptr with ERROR_BADDB / ERROR_READ_FAULT in *err.
  std::shared_ptr<const RegTree> Snapshot(LONG* err) {
    struct stat st;
    const std::string path = File();
    if (stat(path.c_str(), &st) != 0) {
      // Only a missing file is taken as an empty registry. Any other stat error is a read fault.
      if (errno != ENOENT) return Fail(err, ERROR_READ_FAULT, "cannot read " + path + ": " + std::strerror(errno), {});
      // A missing file gives an empty tree. A new one is made only when the file was seen before
      // or nothing is cached, so repeated calls reuse it.
      if (!tree_ || haveSig_) {
        tree_ = std::make_shared<RegTree>();
        haveSig_ = false;
        error_.clear();
      }
      return tree_;
    }
    const FileSig sig = SigOf(st);
    // Opening a pipe or a device for reading may block for ever.
    if (S_ISDIR(st.st_mode))
      return Fail(err, ERROR_BADDB, "registry file " + path + " is a folder, not a file; it is left as it is", sig);
    if (!S_ISREG(st.st_mode))
      return Fail(err, ERROR_BADDB, "registry file " + path + " is not a regular file; it is left as it is", sig);
    // An unchanged file returns the cached tree, or the cached error code for a file already found
    // corrupt, without a new report.
    if (haveSig_ && sig == sig_) {
      if (tree_) return tree_;
      *err = errCode_;
      return nullptr;
    }
    return Load(path, err);
  }

  // Applies fn to the newest tree and writes it back, under the lock.
  LONG Modify(const std::function<LONG(RegTree&, bool& changed)>& fn) {
    MakeParents(File());
    // A registry reached through a link is written where the link leads;
    // the rename would otherwise put a file in the link's place.
    const std::string path = LinkedFile(File());
    // The lock is held on a separate file, because the atomic save replaces the registry file and
    // a lock on it would stay with the old file.
    const std::string lockPath = path + ".lock";
    const int lk = OpenHostFile(lockPath, O_RDWR | O_CREAT);
    if (lk < 0)
      return Report(ERROR_WRITE_FAULT, "cannot lock " + lockPath + ": " + WholeFileError(GetLastError(), 0), {});
    // fchmod sets mode 0600 on the lock file whatever it was created with.
    fchmod(lk, 0600);
    // Blocks until other processes finish their changes, and retries only when a signal
    // interrupts. close(lk) below releases the lock.
    while (flock(lk, LOCK_EX) != 0 && errno == EINTR) {
    }
    LONG err = ERROR_SUCCESS;
    haveSig_ = false;  // under the lock, always read what is on disk now
    auto cur = Snapshot(&err);
    LONG rc = err;
    if (cur) {
      // fn edits a copy, so the cached tree_, which readers may still share, is untouched if fn or
      // the write fails.
      RegTree copy(*cur);
      bool changed = false;
      rc = fn(copy, changed);
      // Nothing is written unless fn succeeded and reported a change. The error from fn or from
      // Snapshot is returned as it is.
      if (rc == ERROR_SUCCESS && changed) rc = Write(path, copy);
    }
    close(lk);
    return rc;
  }

  std::string File() {
    // The default path is chosen on first use and kept until SetFile.
    if (file_.empty()) file_ = DefaultRegistryFile();
    return file_;
  }
  void SetFile(const std::string& f) {
    file_ = f;
    // Clearing reportedSig_ too means the first error with the new file is always reported.
    tree_.reset();
    haveSig_ = false;
    error_.clear();
    reportedSig_ = {};
  }
  // The last message. Empty after a successful load or write.
  const std::string& Error() const { return error_; }
  // When set, it gets each new message instead of ReportToHost.
  std::function<void(const std::string&)> handler;

 private:
  std::shared_ptr<const RegTree> Load(const std::string& path, LONG* err) {
    // The name may have become a pipe since it was looked at.
    const int fd = OpenHostFile(path, O_RDONLY, kMaxFileSize);
    struct stat st;
    if (fd < 0) {
      const int e = errno;
      // GetLastError tells file-type and size refusals from other open failures. The first two
      // keep the file's signature, so the same file is not opened again until it changes.
      const DWORD why = GetLastError();
      const FileSig sig = stat(path.c_str(), &st) == 0 ? SigOf(st) : FileSig{};
      if (why == ERROR_BAD_FILE_TYPE)
        return Fail(err, ERROR_BADDB, "registry file " + path + " is not a regular file; it is left as it is", sig);
      if (why == ERROR_FILE_TOO_LARGE) return Fail(err, ERROR_BADDB, "registry file " + path + " is too large", sig);
      return Fail(err, ERROR_READ_FAULT, "cannot read " + path + ": " + std::strerror(e), {});
    }
    // The signature comes from the file actually opened, which may differ from the one stat saw in
    // Snapshot.
    fstat(fd, &st);
    const FileSig sig = SigOf(st);
    // At most st_size bytes are read. A shorter read keeps only what arrived, and bytes added
    // after the fstat are ignored.
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    close(fd);
    text.resize(got);
    auto t = std::make_shared<RegTree>();
    std::string why;
    if (!Parse(text, *t, why))
      return Fail(err, ERROR_BADDB, "registry file " + path + " is corrupt (" + why + "); it is left as it is", sig);
    // Only a file that parses replaces the cached tree and records its signature.
    tree_ = t;
    sig_ = sig;
    haveSig_ = true;
    error_.clear();
    return tree_;
  }

  std::shared_ptr<const RegTree> Fail(LONG* err, LONG code, const std::string& msg, const FileSig& sig) {
    *err = code;
    // Readers get nullptr until a later Snapshot succeeds. Read faults keep haveSig_ false, so the
    // file is tried again on the next call.
    tree_.reset();
    errCode_ = code;
    sig_ = sig;
    haveSig_ = code == ERROR_BADDB;  // a corrupt file stays corrupt until it changes
    Report(code, msg, sig);
    return nullptr;
  }

  LONG Report(LONG code, const std::string& msg, const FileSig& sig) {
    // A message is reported again only when its text or the file's signature changed. Example: two
    // snapshots of the same corrupt file give one report.
    const bool fresh = error_ != msg || !(sig == reportedSig_);
    error_ = msg;
    reportedSig_ = sig;
    if (fresh) {
      if (handler) handler(msg);
      else ReportToHost("registry: " + Utf8ToAnsi(msg));
    }
    // Returning the code lets callers write `return Report(...)`.
    return code;
  }

  LONG Write(const std::string& name, const RegTree& t) {
    // Through the door for writes: a pipe or a device under the name stays;
    // through a link, the file it leads to is replaced. The file is the
    // user's alone.
    if (!SaveHostFileAtomic(name, Serialize(t), 0600))
      return Report(ERROR_WRITE_FAULT, "cannot write " + name + ": " + WriteFailureText(GetLastError()), {});
    // The signature is taken from the file the link leads to, which is the one written.
    const std::string path = LinkedFile(name);
    struct stat st;
    // After the write, this process's own change is taken as current and is not parsed again. If
    // stat fails, the next Snapshot reads the file instead.
    if (stat(path.c_str(), &st) == 0) {
      tree_ = std::make_shared<RegTree>(t);
      sig_ = SigOf(st);
      haveSig_ = true;
    }
    error_.clear();
    return ERROR_SUCCESS;
  }

  std::string file_;
  std::shared_ptr<const RegTree> tree_;
  FileSig sig_, reportedSig_;
  bool haveSig_ = false;
  LONG errCode_ = ERROR_SUCCESS;
  std::string error_;
};

// ---------------------------------------------------------------- handles

struct OpenKey {
  // root is the predefined key the handle descends from, and path holds the component names in
  // their stored spelling.
  HKEY root;
  std::vector<std::string> path;
  // The rights asked for at open. ChangeKey compares them with what each change needs.
  REGSAM access;
};

struct ReadOnlyRoot {
  std::shared_ptr<const RegTree> tree;
  // Runs once, on the first TreeOf for that root, and is then dropped.
  std::function<std::shared_ptr<const RegTree>()> builder;
};

struct State {
  // A recursive mutex, because a registry error handler is called while it is held and may call
  // RegistryError or other locked functions.
  std::recursive_mutex mu;
  UserStore user;
  std::map<HKEY, ReadOnlyRoot> readOnly;
  std::map<HKEY, OpenKey> handles;
  // Handle numbers start at 0x100 and wrap before reaching HKEY_CLASSES_ROOT, so they never fall
  // in the predefined range.
  HKEY next = 0x100;
};

State& S() {
  static State* s = new State;  // outlives every static destructor that may close a key
  return *s;
}

// The predefined roots are the constants from HKEY_CLASSES_ROOT to HKEY_DYN_DATA; IsPredefined
// tests that range.
bool IsPredefined(HKEY k) { return k >= HKEY_CLASSES_ROOT && k <= HKEY_DYN_DATA; }

// The root and path a handle stands for.
bool Resolve(HKEY k, OpenKey& out) {
  // A predefined key stands for its own root, with an empty path and full access.
  if (IsPredefined(k)) {
    out = {k, {}, KEY_ALL_ACCESS};
    return true;
  }
  auto it = S().handles.find(k);
  if (it == S().handles.end()) return false;
  out = it->second;
  return true;
}

std::shared_ptr<const RegTree> TreeOf(HKEY root, LONG* err) {
  if (root == HKEY_CURRENT_USER) return S().user.Snapshot(err);
  // operator[] makes an entry for a root never installed, which then gets an empty read-only tree.
  auto& ro = S().readOnly[root];
  if (!ro.tree && ro.builder) {
    ro.tree = ro.builder();
    ro.builder = nullptr;
  }
  if (!ro.tree) ro.tree = std::make_shared<RegTree>();
  return ro.tree;
}

// Runs fn on the key a handle names, read-only.
template <class F>
LONG WithKey(HKEY k, F fn) {
  // The lock is held through fn. The shared_ptr keeps the snapshot alive even if the store
  // replaces it meanwhile.
  std::lock_guard g(S().mu);
  OpenKey ok;
  if (!Resolve(k, ok)) return ERROR_INVALID_HANDLE;
  LONG err = ERROR_SUCCESS;
  auto tree = TreeOf(ok.root, &err);
  if (!tree) return err;
  const RegTree::Key* key = Walk(tree->Root(), ok.path);
  // The path no longer exists in the current tree, for example after another process deleted the
  // key.
  if (!key) return ERROR_KEY_DELETED;
  return fn(*key, ok);
}

// Runs fn on the key a handle names, inside a change of the user's file.
LONG ChangeKey(HKEY k, REGSAM need, const std::function<LONG(RegTree::Key&, bool&)>& fn) {
  std::lock_guard g(S().mu);
  OpenKey ok;
  if (!Resolve(k, ok)) return ERROR_INVALID_HANDLE;
  // Only current-user keys can change, and the handle must carry every bit in need. A need of 0
  // passes for any such handle.
  if (ok.root != HKEY_CURRENT_USER || (ok.access & need) != need) return ERROR_ACCESS_DENIED;
  return S().user.Modify([&](RegTree& t, bool& changed) -> LONG {
    // The path is walked again in the tree just re-read under the file lock, not in the snapshot
    // from open time.
    RegTree::Key* key = Walk(t.Root(), ok.path);
    if (!key) return ERROR_KEY_DELETED;
    return fn(*key, changed);
  });
}

HKEY NewHandle(const OpenKey& ok) {
  const HKEY h = S().next++;
  // Wrapping lets numbers be reused once the counter reaches the predefined range.
  if (S().next >= HKEY_CLASSES_ROOT) S().next = 0x100;
  S().handles[h] = ok;
  return h;
}

// A null name becomes the empty name, which is the default value.
std::string_view NameOf(const char* n) { return n ? std::string_view(n) : std::string_view(); }

// Copies a name into a caller's buffer of *cch characters.
LONG CopyName(const std::string& n, char* buf, DWORD* cch) {
  if (!cch) return ERROR_INVALID_PARAMETER;
  // Lengths exclude the terminating zero. Example: "Run" with *cch 3 gives ERROR_MORE_DATA and
  // *cch 3; with 4 it is copied and *cch becomes 3.
  if (!buf || *cch < n.size() + 1) {
    *cch = static_cast<DWORD>(n.size());
    return ERROR_MORE_DATA;
  }
  std::memcpy(buf, n.c_str(), n.size() + 1);
  *cch = static_cast<DWORD>(n.size());
  return ERROR_SUCCESS;
}

LONG CopyData(const RegTree::Value& v, DWORD* type, BYTE* data, DWORD* cb) {
  if (type) *type = v.type;
  // With no size pointer only the type is returned, and passing a buffer then is an error.
  if (!cb) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  const DWORD need = static_cast<DWORD>(v.data.size());
  // A null buffer asks for the size alone and succeeds.
  if (!data) {
    *cb = need;
    return ERROR_SUCCESS;
  }
  if (*cb < need) {
    *cb = need;
    return ERROR_MORE_DATA;
  }
  if (need) std::memcpy(data, v.data.data(), need);
  *cb = need;
  return ERROR_SUCCESS;
}

LONG OpenOrCreate(HKEY key, const char* subKey, REGSAM access, bool create, PHKEY result,
                  DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = 0;
  std::lock_guard g(S().mu);
  OpenKey base;
  if (!Resolve(key, base)) return ERROR_INVALID_HANDLE;
  std::vector<std::string> rel;
  // An empty subKey gives a new handle to the same key with the new access.
  if (!SplitPath(NameOf(subKey), rel)) return ERROR_INVALID_PARAMETER;
  OpenKey ok{base.root, base.path, access};
  LONG err = ERROR_SUCCESS;
  auto tree = TreeOf(base.root, &err);
  if (!tree) return err;
  const RegTree::Key* k = Walk(tree->Root(), base.path);
  if (!k) return ERROR_KEY_DELETED;
  bool missing = false;
  for (auto& c : rel) {
    const RegTree::Key* s = missing ? nullptr : k->Sub(c);
    if (s) {
      // Matched components keep their stored spelling, so later Walk calls match them directly.
      ok.path.push_back(s->name);  // keep the stored spelling
      k = s;
    } else {
      missing = true;
      // After the first missing component the rest are taken as given, since nothing below it
      // exists.
      ok.path.push_back(c);
    }
  }
  if (missing) {
    if (!create) return ERROR_FILE_NOT_FOUND;
    // Read-only roots can be opened but never extended.
    if (base.root != HKEY_CURRENT_USER) return ERROR_ACCESS_DENIED;
    for (auto& c : rel)
      if (!ValidKeyName(c)) return ERROR_INVALID_PARAMETER;
    const LONG rc = S().user.Modify([&](RegTree& t, bool& changed) -> LONG {
      RegTree::Key* at = Walk(t.Root(), base.path);
      if (!at) return ERROR_KEY_DELETED;
      // Only the missing tail is created. A component another process made meanwhile is reused,
      // and its spelling replaces the one given.
      for (size_t i = base.path.size(); i < ok.path.size(); ++i) {
        RegTree::Key* s = at->Sub(ok.path[i]);
        if (!s) {
          s = &AddSub(*at, ok.path[i]);
          changed = true;
        }
        ok.path[i] = s->name;
        at = s;
      }
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
  }
  if (disposition) *disposition = missing ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(ok);
  return ERROR_SUCCESS;
}

}  // namespace

// ---------------------------------------------------------------- Win32 calls

LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD, REGSAM access, PHKEY result) {
  // The reserved argument is ignored. Without creation, a missing key gives ERROR_FILE_NOT_FOUND.
  return OpenOrCreate(key, subKey, access, false, result, nullptr);
}

LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD, char*, DWORD, REGSAM access, void*,
                    PHKEY result, DWORD* disposition) {
  // The class, options and security arguments are ignored.
  return OpenOrCreate(key, subKey, access, true, result, disposition);
}

LONG RegCloseKey(HKEY key) {
  std::lock_guard g(S().mu);
  // Predefined keys are never in the table, so closing them always succeeds.
  if (IsPredefined(key)) return ERROR_SUCCESS;
  return S().handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegFlushKey(HKEY key) {
  // Each change is already written when it is made, so this only checks that the handle and key
  // are still there.
  return WithKey(key, [](const RegTree::Key&, const OpenKey&) -> LONG { return ERROR_SUCCESS; });
}

LONG RegQueryValueEx(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* cbData) {
  return WithKey(key, [&](const RegTree::Key& k, const OpenKey&) -> LONG {
    // The const_cast only serves the lookup; the value is not changed.
    auto* v = const_cast<RegTree::Key&>(k).FindValue(NameOf(name));
    if (!v) return ERROR_FILE_NOT_FOUND;
    return CopyData(*v, type, data, cbData);
  });
}

LONG RegSetValueEx(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD cbData) {
  // Data is copied before any lock is taken. A null pointer is allowed only with a size of 0,
  // which stores an empty value.
  if (NameOf(name).size() > kRegMaxValueName || (cbData && !data)) return ERROR_INVALID_PARAMETER;
  std::vector<BYTE> d(data, data + (data ? cbData : 0));
  return ChangeKey(key, KEY_SET_VALUE, [&](RegTree::Key& k, bool& changed) -> LONG {
    PutValue(k, NameOf(name), type, std::move(d));
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValue(HKEY key, const char* name) {
  return ChangeKey(key, KEY_SET_VALUE, [&](RegTree::Key& k, bool& changed) -> LONG {
    auto* v = k.FindValue(NameOf(name));
    if (!v) return ERROR_FILE_NOT_FOUND;
    // The index comes from the distance between the found value and the start of the vector.
    k.values.erase(k.values.begin() + (v - k.values.data()));
    changed = true;
    return ERROR_SUCCESS;
  });
}

namespace {

LONG DeleteSub(HKEY key, const char* subKey, bool tree) {
  std::vector<std::string> rel;
  if (!SplitPath(NameOf(subKey), rel)) return ERROR_INVALID_PARAMETER;
  // An empty or all-backslash subKey is refused.
  if (rel.empty()) return ERROR_ACCESS_DENIED;  // a key cannot delete itself here
  // A need of 0 lets any current-user handle delete, whatever access it was opened with.
  return ChangeKey(key, 0, [&](RegTree::Key& k, bool& changed) -> LONG {
    RegTree::Key* parent = &k;
    for (size_t i = 0; i + 1 < rel.size(); ++i) {
      parent = parent->Sub(rel[i]);
      if (!parent) return ERROR_FILE_NOT_FOUND;
    }
    RegTree::Key* victim = parent->Sub(rel.back());
    if (!victim) return ERROR_FILE_NOT_FOUND;
    // RegDeleteKey refuses a key that has subkeys. RegDeleteTree removes it with everything below.
    if (!tree && !victim->subKeys.empty()) return ERROR_ACCESS_DENIED;
    std::erase_if(parent->subKeys, [&](const auto& p) { return p.get() == victim; });
    changed = true;
    return ERROR_SUCCESS;
  });
}

}  // namespace

LONG RegDeleteKey(HKEY key, const char* subKey) { return DeleteSub(key, subKey, false); }
LONG RegDeleteTree(HKEY key, const char* subKey) { return DeleteSub(key, subKey, true); }

LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* cchName, DWORD*, char*, DWORD* cchClass,
                  void*) {
  return WithKey(key, [&](const RegTree::Key& k, const OpenKey&) -> LONG {
    // Indexes follow the sorted subkey order of the current snapshot. A change between calls can
    // shift them.
    if (index >= k.subKeys.size()) return ERROR_NO_MORE_ITEMS;
    if (cchClass) *cchClass = 0;
    return CopyName(k.subKeys[index]->name, name, cchName);
  });
}

LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* cchName, DWORD*, DWORD* type, BYTE* data,
                  DWORD* cbData) {
  return WithKey(key, [&](const RegTree::Key& k, const OpenKey&) -> LONG {
    // Values are listed in insertion order. The name is copied first, and a short name buffer
    // stops before any data is copied.
    if (index >= k.values.size()) return ERROR_NO_MORE_ITEMS;
    const auto& v = k.values[index];
    LONG rc = CopyName(v.name, name, cchName);
    if (rc != ERROR_SUCCESS) return rc;
    return CopyData(v, type, data, cbData);
  });
}

LONG RegQueryInfoKey(HKEY key, char* cls, DWORD* cchClass, DWORD*, DWORD* subKeys, DWORD* maxSubKeyLen,
                     DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen, DWORD* maxValueLen,
                     DWORD* securityDescriptor, void*) {
  return WithKey(key, [&](const RegTree::Key& k, const OpenKey&) -> LONG {
    if (cls && cchClass && *cchClass) cls[0] = 0;
    if (cchClass) *cchClass = 0;
    if (maxClassLen) *maxClassLen = 0;
    if (securityDescriptor) *securityDescriptor = 0;
    DWORD mk = 0, mn = 0, mv = 0;
    // Name lengths exclude the zero, and data lengths are in bytes. The class is always empty.
    for (auto& s : k.subKeys) mk = std::max<DWORD>(mk, s->name.size());
    for (auto& v : k.values) {
      mn = std::max<DWORD>(mn, v.name.size());
      mv = std::max<DWORD>(mv, v.data.size());
    }
    if (subKeys) *subKeys = static_cast<DWORD>(k.subKeys.size());
    if (maxSubKeyLen) *maxSubKeyLen = mk;
    if (values) *values = static_cast<DWORD>(k.values.size());
    if (maxValueNameLen) *maxValueNameLen = mn;
    if (maxValueLen) *maxValueLen = mv;
    return ERROR_SUCCESS;
  });
}

void InstallReadOnlyRegistry(HKEY root, std::shared_ptr<const RegTree> tree) {
  std::lock_guard g(S().mu);
  // Replaces any tree or builder installed earlier for that root.
  S().readOnly[root] = {std::move(tree), nullptr};
}

void InstallReadOnlyRegistry(HKEY root, std::function<std::shared_ptr<const RegTree>()> builder) {
  std::lock_guard g(S().mu);
  // The builder runs later, under the lock, the first time TreeOf is asked for this root.
  S().readOnly[root] = {nullptr, std::move(builder)};
}

void SetRegistryFile(const std::string& path) {
  std::lock_guard g(S().mu);
  S().user.SetFile(path);
}

std::string RegistryFile() {
  std::lock_guard g(S().mu);
  return S().user.File();
}

std::string RegistryError() {
  std::lock_guard g(S().mu);
  return S().user.Error();
}

void SetRegistryErrorHandler(std::function<void(const std::string&)> handler) {
  std::lock_guard g(S().mu);
  S().user.handler = std::move(handler);
}

// ---------------------------------------------------------------- TRegistry

TRegistry::~TRegistry() { CloseKey(); }

HKEY TRegistry::BaseFor(const std::string& key) const {
  // A leading '\' or no open key means the path starts at RootKey. Otherwise it is taken relative
  // to the current key.
  return (!key.empty() && key[0] == '\\') || !current_ ? RootKey : current_;
}

// Example: current "Software\App" with key "Sub\" gives "Software\App\Sub", and key "\X" gives
// "X".
std::string TRegistry::PathFor(const std::string& key) const {
  std::string k = key;
  while (!k.empty() && k.back() == '\\') k.pop_back();
  if (!k.empty() && k[0] == '\\') return k.substr(1);
  if (!current_ || currentPath_.empty()) return k;
  return k.empty() ? currentPath_ : currentPath_ + "\\" + k;
}

bool TRegistry::Open(const std::string& key, bool canCreate, REGSAM access) {
  HKEY h = 0;
  const LONG rc = canCreate ? RegCreateKeyEx(BaseFor(key), key.c_str(), 0, nullptr, 0, access,
                                             nullptr, &h, nullptr)
                            : RegOpenKeyEx(BaseFor(key), key.c_str(), 0, access, &h);
  // On failure the current key stays open and unchanged.
  if (rc != ERROR_SUCCESS) return false;
  const std::string path = PathFor(key);
  // The old key is closed only once the new handle exists.
  CloseKey();
  current_ = h;
  currentPath_ = path;
  return true;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) { return Open(key, canCreate, Access); }
bool TRegistry::OpenKeyReadOnly(const std::string& key) { return Open(key, false, KEY_READ); }

// The new key is closed again at once, so the current key does not change.
bool TRegistry::CreateKey(const std::string& key) {
  HKEY h = 0;
  if (RegCreateKeyEx(BaseFor(key), key.c_str(), 0, nullptr, 0, Access, nullptr, &h, nullptr) !=
      ERROR_SUCCESS)
    return false;
  RegCloseKey(h);
  return true;
}

void TRegistry::CloseKey() {
  if (current_) RegCloseKey(current_);
  current_ = 0;
  currentPath_.clear();
}

bool TRegistry::KeyExists(const std::string& key) {
  HKEY h = 0;
  if (RegOpenKeyEx(BaseFor(key), key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

bool TRegistry::DeleteKey(const std::string& key) {
  return RegDeleteTree(BaseFor(key), key.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::HasSubKeys() {
  DWORD n = 0;
  return RegQueryInfoKey(current_ ? current_ : RootKey, nullptr, nullptr, nullptr, &n, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
         n > 0;
}

std::vector<std::string> TRegistry::GetKeyNames() {
  std::vector<std::string> out;
  const HKEY k = current_ ? current_ : RootKey;
  // Room for the longest allowed name plus its zero. The loop stops at the first failure,
  // including ERROR_NO_MORE_ITEMS.
  char buf[kRegMaxKeyName + 1];
  for (DWORD i = 0;; ++i) {
    DWORD n = sizeof buf;
    if (RegEnumKeyEx(k, i, buf, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out.emplace_back(buf, n);
  }
  return out;
}

std::vector<std::string> TRegistry::GetValueNames() {
  std::vector<std::string> out;
  const HKEY k = current_ ? current_ : RootKey;
  // Sized for the longest name RegSetValueEx accepts, plus its zero.
  std::vector<char> buf(kRegMaxValueName + 1);
  for (DWORD i = 0;; ++i) {
    DWORD n = static_cast<DWORD>(buf.size());
    if (RegEnumValue(k, i, buf.data(), &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out.emplace_back(buf.data(), n);
  }
  return out;
}

// A value of 0 bytes still counts as present.
bool TRegistry::ValueExists(const std::string& name) { return GetDataSize(name) >= 0; }

bool TRegistry::DeleteValue(const std::string& name) {
  return RegDeleteValue(current_ ? current_ : RootKey, name.c_str()) == ERROR_SUCCESS;
}

int TRegistry::GetDataSize(const std::string& name) {
  DWORD cb = 0;
  // With no buffer, RegQueryValueEx only reports the size. -1 means the value or key is missing.
  if (RegQueryValueEx(current_ ? current_ : RootKey, name.c_str(), nullptr, nullptr, nullptr, &cb) !=
      ERROR_SUCCESS)
    return -1;
  return static_cast<int>(cb);
}

DWORD TRegistry::GetDataType(const std::string& name) {
  DWORD t = REG_NONE, cb = 0;
  if (RegQueryValueEx(current_ ? current_ : RootKey, name.c_str(), nullptr, &t, nullptr, &cb) !=
      ERROR_SUCCESS)
    return REG_NONE;
  return t;
}

namespace {

// Reads a whole value: its type and bytes.
LONG ReadAll(HKEY k, const std::string& name, DWORD& type, std::vector<BYTE>& data) {
  // The first query gets the size and the second the bytes.
  for (;;) {
    DWORD cb = 0;
    LONG rc = RegQueryValueEx(k, name.c_str(), nullptr, &type, nullptr, &cb);
    if (rc != ERROR_SUCCESS) return rc;
    data.resize(cb);
    rc = RegQueryValueEx(k, name.c_str(), nullptr, &type, data.data(), &cb);
    if (rc == ERROR_MORE_DATA) continue;  // another process made it longer meanwhile
    data.resize(cb);
    return rc;
  }
}

[[noreturn]] void BadType(const std::string& name) {
  throw ERegistryException("Invalid data type for '" + name + "'");
}

}  // namespace

void TRegistry::RenameValue(const std::string& oldName, const std::string& newName) {
  const HKEY k = current_ ? current_ : RootKey;
  // The result is ignored, so a missing old name or an existing new name leaves everything as it
  // was, silently. The renamed value moves to the end of the list.
  ChangeKey(k, KEY_SET_VALUE, [&](RegTree::Key& key, bool& changed) -> LONG {
    auto* v = key.FindValue(oldName);
    if (!v || key.FindValue(newName)) return ERROR_FILE_NOT_FOUND;
    RegTree::Value moved = std::move(*v);
    moved.name = newName;
    key.values.erase(key.values.begin() + (v - key.values.data()));
    key.values.push_back(std::move(moved));
    changed = true;
    return ERROR_SUCCESS;
  });
}

std::string TRegistry::ReadString(const std::string& name) {
  DWORD type = 0;
  std::vector<BYTE> d;
  // A missing value reads as "", but a value of the wrong type throws.
  if (ReadAll(current_ ? current_ : RootKey, name, type, d) != ERROR_SUCCESS) return "";
  if (type != REG_SZ && type != REG_EXPAND_SZ) BadType(name);
  std::string s(d.begin(), d.end());
  // Cut at the first zero, so the stored terminator is not returned.
  const size_t z = s.find('\0');
  if (z != std::string::npos) s.resize(z);
  return s;
}

void TRegistry::Put(const std::string& name, DWORD type, const void* p, DWORD n) {
  // Any failure becomes an exception, for example writing through a read-only root or a key opened
  // without KEY_SET_VALUE.
  if (RegSetValueEx(current_ ? current_ : RootKey, name.c_str(), 0, type,
                    static_cast<const BYTE*>(p), n) != ERROR_SUCCESS)
    throw ERegistryException("Failed to set data for '" + name + "'");
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  // The length includes the terminating zero, as SetString stores it.
  Put(name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
  Put(name, REG_EXPAND_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

int TRegistry::ReadInteger(const std::string& name) {
  DWORD type = 0;
  std::vector<BYTE> d;
  // Unlike ReadString, a missing value throws here too.
  if (ReadAll(current_ ? current_ : RootKey, name, type, d) != ERROR_SUCCESS ||
      type != REG_DWORD || d.size() != 4)
    BadType(name);
  int v;
  std::memcpy(&v, d.data(), 4);
  return v;
}

void TRegistry::WriteInteger(const std::string& name, int value) {
  Put(name, REG_DWORD, &value, 4);
}

int TRegistry::ReadBinaryData(const std::string& name, void* buffer, int bufSize) {
  DWORD type = 0;
  std::vector<BYTE> d;
  // Any stored type is accepted. Only a missing value, or a failed read, throws.
  if (ReadAll(current_ ? current_ : RootKey, name, type, d) != ERROR_SUCCESS) BadType(name);
  // A buffer smaller than the data throws before any byte is copied.
  if (bufSize < 0 || d.size() > static_cast<size_t>(bufSize))
    throw ERegistryException("Buffer too small for '" + name + "'");
  if (!d.empty()) std::memcpy(buffer, d.data(), d.size());
  return static_cast<int>(d.size());
}

void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, int bufSize) {
  // A negative size is refused instead of being turned into a huge DWORD.
  if (bufSize < 0) throw ERegistryException("Failed to set data for '" + name + "'");
  Put(name, REG_BINARY, buffer, static_cast<DWORD>(bufSize));
}
