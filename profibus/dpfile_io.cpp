/*
 * File helpers for the configuration file on a POSIX system. They turn Windows-1252 path text into
 * UTF-8 native paths, find a folder entry regardless of ASCII case, replace a file through a
 * temporary file and a rename, and read a regular file up to a size bound. The functions share no
 * state except the temporary-name counter. Each failure becomes a cause text built from
 * strerror(errno) right after the failing call.
 */
#include "profibus/dpfile_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace kov::dpfile {

namespace {
// Windows-1252 bytes 0x80..0x9F; the five undefined ones keep their C1 code.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only ASCII letters fold, so bytes from 0x80 upward must match exactly.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Reads errno, so it must run before any other call can change it.
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// "a/b" gives "a", "/x" gives "/" and "x" gives ".".
std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Short writes continue from where they stopped, and an EINTR retries the same write.
bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}
}  // namespace

std::string AnsiToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    char32_t u = c;
    // Only 0x80 to 0x9F need the table, because 0xA0 to 0xFF in Windows-1252 are the same code
    // points in Unicode.
    if (c >= 0x80 && c < 0xA0) u = kHigh1252[c - 0x80];
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

std::string NativePath(std::string_view ansiPath) {
  std::string p = AnsiToUtf8(ansiPath);
  for (char& c : p)
    if (c == '\\') c = '/';
  // Only drive C maps to the root: "C:\P\X" becomes "/P/X" and "C:" becomes "/". Other drives stay
  // as "D:/...".
  if (p.size() >= 2 && (p[0] == 'C' || p[0] == 'c') && p[1] == ':') {
    p.erase(0, 2);
    if (p.empty() || p[0] != '/') p.insert(0, "/");
  }
  return p;
}

std::optional<std::string> FindNoCase(const std::string& folder, const std::string& name) {
  const std::string dir = folder.empty() ? "." : folder;
  const std::string sep = dir.back() == '/' ? "" : "/";
  struct stat st;
  // lstat matches the exact name even when it is a dangling symbolic link.
  if (::lstat((dir + sep + name).c_str(), &st) == 0) return dir + sep + name;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = ::readdir(d)) {
    // Several names may differ only in case here; take the first in byte
    // order so the same file is chosen every time.
    if (SameNoCase(e->d_name, name) && (!best || e->d_name < *best)) best = e->d_name;
  }
  ::closedir(d);
  if (!best) return std::nullopt;
  return dir + sep + *best;
}

WriteFailure WriteFileReplacing(const std::string& path, const void* data, size_t size,
                                std::string& cause) {
  // The process id and the counter vary the temporary name across calls and processes. O_EXCL
  // refuses an existing name, and only EEXIST leads to another of the 100 tries.
  static std::atomic<unsigned> counter{0};
  const std::string folder = ParentOf(path);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder + "/." + BaseOf(path) + "." + std::to_string(::getpid()) + "." +
           std::to_string(counter++) + ".tmp";
    // The temporary file sits in the target's folder because rename works only within one file
    // system.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    cause = Errno("cannot create a file in the folder");
    return WriteFailure::Open;
  }
  bool ok = WriteAll(fd, static_cast<const char*>(data), size);
  if (!ok) cause = Errno("write failed");
  // fsync comes before the rename, so the name never points at contents that are not yet on disk.
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    cause = Errno("flush failed");
  }
  // close always runs, but its error is reported only when nothing failed earlier, which keeps the
  // first cause.
  if (::close(fd) != 0 && ok) {
    ok = false;
    cause = Errno("close failed");
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    cause = Errno("cannot replace the file");
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return WriteFailure::Write;
  }
  return WriteFailure::None;
}

bool ReadFileBounded(const std::string& path, size_t limit, std::string& out, std::string& cause) {
  // O_NONBLOCK: a FIFO planted under the file's name must not hang the screen.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    cause = Errno("cannot open");
    return false;
  }
  struct stat st;
  // fstat checks the descriptor that was actually opened, not the name, which could change in
  // between.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    cause = "not a regular file";
    ::close(fd);
    return false;
  }
  // With limit 4, a 10-byte file reads 5 bytes, and the caller sees more than limit.
  out.assign(limit + 1, '\0');
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t r = ::read(fd, out.data() + got, out.size() - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      cause = Errno("read failed");
      ::close(fd);
      return false;
    }
    // A read of 0 is the end of the file; a shorter file simply leaves got below the buffer size.
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  out.resize(got);
  return true;
}

}  // namespace kov::dpfile
