/*
 * Maps Windows-style names, "C:\dir\file" with either separator, onto Linux host paths and
 * performs file operations on them, reporting failures as Windows error codes through
 * SetLastError. Names go through ResolvePath, which matches each existing component without regard
 * to 1252 letter case. Searches keep their state in a TSearchRec: FindFirst lists and sorts a
 * folder into its pending names, FindNext takes them one by one, and FindClose empties it.
 * Whole-file writes go through a temporary file beside the target that is renamed or hard-linked
 * into place, and reads refuse anything but regular files.
 */
#include "platform/system/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <functional>

#include "platform/system/clock.h"
#include "platform/system/encoding.h"

namespace {

bool IsDelim(char c) { return c == '\\' || c == '/'; }

bool HasDrive(std::string_view s) {
  // Any ASCII letter followed by a colon; callers accept only C.
  return s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

// Read-only means the owner may not write, whatever group and others may do.
bool IsReadOnlyMode(mode_t m) { return (m & S_IWUSR) == 0; }

DWORD ErrnoToWin(int e) {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EROFS: case EISDIR: case EBUSY: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    // Errors without a closer match are reported as access denied.
    default: return ERROR_ACCESS_DENIED;
  }
}

bool Fail(DWORD code) {
  SetLastError(code);
  return false;
}

// Splits a path at its separators (dropping empty parts).
std::vector<std::string> Components(std::string_view p) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && IsDelim(p[i])) ++i;
    size_t j = i;
    while (j < p.size() && !IsDelim(p[j])) ++j;
    if (j > i) out.emplace_back(p.substr(i, j - i));
    i = j;
  }
  return out;
}

// The entry of dir whose 1252 name equals want without regard to case
// (the smallest such name when several do), or "".
std::string FindInDir(const std::string& dir, const std::string& wantAnsi) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string best;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    // Among entries that differ only in case, the bytewise smallest wins, so the choice does not
    // depend on readdir's order.
    if (AnsiSameText(Utf8ToAnsi(n), wantAnsi) && (best.empty() || n < best)) best = n;
  }
  closedir(d);
  return best;
}

}  // namespace

// ---------------------------------------------------------------- names

namespace {

// One part of a path: its host name (UTF-8) and, when the code page can
// hold it, its 1252 name, by which an existing entry is also found in
// other letters.
struct PathPart {
  std::string host, ansi;
  // False for a wide name the code page cannot hold: its 1252 form has '?', which would match
  // other names, so only the exact name is tried.
  bool anyCase = true;
};

bool ResolveParts(const std::vector<PathPart>& parts, bool absolute, bool trailing, std::string& hostPath) {
  std::string exact = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) exact += (i ? "/" : "") + parts[i].host;
  if (exact.empty()) exact = ".";
  struct stat st;
  // When the name exists exactly as written, no folder is listed.
  if (lstat(exact.c_str(), &st) == 0) {
    hostPath = exact + (trailing && exact.back() != '/' ? "/" : "");
    return true;
  }
  // Walk the components, matching each existing one without regard to case.
  std::string cur = absolute ? "/" : "";
  bool missing = false;
  for (const PathPart& p : parts) {
    std::string host = p.host;
    const std::string base = cur.empty() ? "" : (cur.back() == '/' ? cur : cur + "/");
    // Once a component is missing, each later one is taken as written, since nothing below it can
    // be listed; "." and ".." are kept as they are.
    if (!missing && p.host != "." && p.host != "..") {
      // lstat, so a dangling link still counts as existing under its exact name.
      if (lstat((base + host).c_str(), &st) != 0) {
        const std::string found = p.anyCase ? FindInDir(base.empty() ? "." : base, p.ansi) : std::string();
        if (found.empty()) missing = true;
        else host = found;
      }
    }
    cur = base + host;
  }
  if (cur.empty()) cur = ".";
  // A trailing separator is kept on the host path, where WriteTargetOf refuses it as a folder.
  hostPath = cur + (trailing && cur.back() != '/' ? "/" : "");
  return true;
}

}  // namespace

bool ResolvePath(std::string_view name, std::string& hostPath) {
  if (name.empty()) return false;
  bool absolute = false;
  if (HasDrive(name)) {
    // Any other drive letter has no host path.
    if (name[0] != 'C' && name[0] != 'c') return false;
    // C: with or without a separator after it is the root: "C:tmp" resolves as "/tmp".
    name.remove_prefix(2);
    absolute = true;
  }
  if (!name.empty() && IsDelim(name[0])) absolute = true;
  const bool trailing = !name.empty() && IsDelim(name.back());
  std::vector<PathPart> parts;
  // Each part carries its UTF-8 host name and the 1252 name it was given.
  for (std::string& p : Components(name)) parts.push_back({AnsiToUtf8(p), std::move(p)});
  return ResolveParts(parts, absolute, trailing, hostPath);
}

bool ResolveWidePath(std::u16string_view name, std::string& hostPath) {
  const auto delim = [](char16_t c) { return c == u'\\' || c == u'/'; };
  if (name.empty()) return false;
  bool absolute = false;
  // A non-ASCII first unit cannot be a drive letter; an ASCII one is checked as HasDrive checks
  // it.
  if (name.size() >= 2 && name[1] == u':' && name[0] < 0x80 && HasDrive(std::string{char(name[0]), ':'})) {
    if (name[0] != u'C' && name[0] != u'c') return false;
    name.remove_prefix(2);
    absolute = true;
  }
  if (!name.empty() && delim(name[0])) absolute = true;
  const bool trailing = !name.empty() && delim(name.back());
  std::vector<PathPart> parts;
  for (size_t i = 0; i < name.size();) {
    while (i < name.size() && delim(name[i])) ++i;
    size_t j = i;
    while (j < name.size() && !delim(name[j])) ++j;
    if (j > i) {
      const std::u16string_view w = name.substr(i, j - i);
      std::string ansi = WideToAnsi(w);
      // "?" for a letter the code page lacks would find any such name.
      const bool held = AnsiToWide(ansi) == w;
      parts.push_back({WideToUtf8(w), held ? std::move(ansi) : std::string(), held});
    }
    i = j;
  }
  return ResolveParts(parts, absolute, trailing, hostPath);
}

std::u16string SystemPathWide(std::string_view hostPath) {
  std::u16string s = Utf8ToWide(hostPath);
  std::replace(s.begin(), s.end(), u'/', u'\\');
  // An absolute host path gets the drive: "/home/x" becomes "C:\home\x"; a relative one keeps no
  // drive.
  if (!s.empty() && s[0] == u'\\') s = u"C:" + s;
  return s;
}

std::u16string GetCurrentDirWide() {
  char buf[PATH_MAX];
  // A working folder that cannot be read is reported as the root.
  if (!getcwd(buf, sizeof buf)) return u"C:\\";
  return SystemPathWide(buf);
}

std::string HostPath(std::string_view name) {
  std::string h;
  return ResolvePath(name, h) ? h : std::string();
}

std::string SystemPath(std::string_view hostPath) {
  std::string s = Utf8ToAnsi(hostPath);
  std::replace(s.begin(), s.end(), '/', '\\');
  if (!s.empty() && s[0] == '\\') s = "C:" + s;
  return s;
}

std::string ShownPath(std::string_view name) {
  const bool drive = HasDrive(name) && (name[0] == 'C' || name[0] == 'c');
  if (drive) name.remove_prefix(2);
  std::string s(name);
  std::replace(s.begin(), s.end(), '\\', '/');
  // "C:\a\b" shows as "/a/b" and "C:" alone as "/"; other names only have their backslashes turned
  // into slashes.
  return drive && s.empty() ? "/" : s;
}

bool IsPlainFileName(std::string_view name) {
  // Rejects names that would leave the folder or name another: separators, ':', control bytes, "."
  // and "..".
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (IsDelim(c) || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

bool JoinPlainName(std::string_view folder, std::string_view name, std::string& out) {
  if (!IsPlainFileName(name)) return false;
  // An empty folder gives "\name", which resolves in the root.
  out = IncludeTrailingPathDelimiter(folder) + std::string(name);
  return true;
}

namespace {

bool Glob(std::string_view n, std::string_view m) {
  // Iterative matcher with one backtrack point for the last "*".
  size_t i = 0, j = 0, star = std::string_view::npos, mark = 0;
  while (i < n.size()) {
    // '?' takes any one character; letters compare by their 1252 upper case.
    if (j < m.size() && (m[j] == '?' || AnsiUpperChar(m[j]) == AnsiUpperChar(n[i]))) {
      ++i;
      ++j;
    } else if (j < m.size() && m[j] == '*') {
      // Remembers where the star was and how much of the name it has taken so far.
      star = j++;
      mark = i;
    } else if (star != std::string_view::npos) {
      // After a mismatch, the star takes one more character and the rest of the mask is tried
      // again: "abc.txt" against "*.txt" moves the mark to 3, where ".txt" matches.
      j = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (j < m.size() && m[j] == '*') ++j;
  // Trailing stars match nothing; the whole mask must be used up.
  return j == m.size();
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
  if (Glob(name, mask)) return true;
  // A name without a dot also matches as if it ended with one ("*.*", "*.", "data.*").
  if (name.find('.') == std::string_view::npos && !name.empty()) {
    // "README" fails "*.*", but "README." matches it.
    std::string dotted(name);
    dotted += '.';
    return Glob(dotted, mask);
  }
  return false;
}

namespace {

size_t LastDelim(std::string_view p) {
  // ':' counts as a delimiter, so "C:file" splits after the drive.
  for (size_t i = p.size(); i-- > 0;)
    if (IsDelim(p[i]) || p[i] == ':') return i;
  return std::string_view::npos;
}

}  // namespace

std::string ExtractFileName(std::string_view path) {
  const size_t d = LastDelim(path);
  // Everything after the last delimiter: "C:\a\b.txt" gives "b.txt".
  return std::string(d == std::string_view::npos ? path : path.substr(d + 1));
}

std::string ExtractFilePath(std::string_view path) {
  const size_t d = LastDelim(path);
  return d == std::string_view::npos ? std::string() : std::string(path.substr(0, d + 1));
}

std::string ExtractFileDir(std::string_view path) {
  const size_t d = LastDelim(path);
  if (d == std::string_view::npos) return {};
  // Keep the delimiter of a root ("C:\", "\") and a bare drive.
  if (path[d] == ':' || (IsDelim(path[d]) && (d == 0 || path[d - 1] == ':'))) return std::string(path.substr(0, d + 1));
  return std::string(path.substr(0, d));
}

std::string ExtractFileExt(std::string_view path) {
  const std::string n = ExtractFileName(path);
  const size_t dot = n.rfind('.');
  // The extension includes its dot; dots in folder names are never seen, since ExtractFileName has
  // already dropped the folders.
  return dot == std::string::npos ? std::string() : n.substr(dot);
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  const size_t d = LastDelim(path);
  const size_t start = d == std::string_view::npos ? 0 : d + 1;
  size_t dot = path.rfind('.');
  // A dot before the last delimiter belongs to a folder, so the extension is appended: "a.d\f"
  // with ".x" gives "a.d\f.x".
  if (dot == std::string_view::npos || dot < start) dot = path.size();
  return std::string(path.substr(0, dot)) + std::string(ext);
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string s(path);
  // Adds a backslash, whichever separator the rest of the path uses.
  if (s.empty() || !IsDelim(s.back())) s += '\\';
  return s;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
  std::string s(path);
  // A root keeps its delimiter: "C:\" and "\" come back unchanged.
  if (!s.empty() && IsDelim(s.back()) && !(s.size() == 3 && HasDrive(s)) && s.size() > 1) s.pop_back();
  return s;
}

std::string GetCurrentDir() {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return "C:\\";
  return SystemPath(buf);
}

bool SetCurrentDir(std::string_view dir) {
  std::string h;
  if (!ResolvePath(dir, h)) return Fail(ERROR_PATH_NOT_FOUND);
  // A missing folder is reported as path not found rather than file not found.
  if (chdir(h.c_str()) != 0) return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToWin(errno));
  return true;
}

std::string ExpandFileName(std::string_view name) {
  std::string full;
  // Any drive letter, and a drive-relative "C:x", lead to the root of C: "D:x" becomes "C:\x".
  if (HasDrive(name)) full = "C:\\" + std::string(name.substr(2));
  else if (!name.empty() && IsDelim(name[0])) full = "C:" + std::string(name);
  else full = IncludeTrailingPathDelimiter(GetCurrentDir()) + std::string(name);
  std::vector<std::string> out;
  // The first two characters are always the drive and are skipped.
  for (auto& c : Components(std::string_view(full).substr(2))) {
    if (c == ".") continue;
    if (c == "..") {
      // ".." at the root stays there: "C:\..\a" gives "C:\a".
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(c);
  }
  std::string r = "C:";
  for (auto& c : out) r += "\\" + c;
  // The root is "C:\"; a name that ended with a delimiter keeps one.
  if (out.empty() || (!name.empty() && IsDelim(name.back()))) r += "\\";
  return r;
}

std::string ProgramFileName() {
  char buf[PATH_MAX];
  // readlink writes no terminator; n alone gives the length of the name.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return SystemPath(std::string_view(buf, static_cast<size_t>(n)));
}

std::string ProgramFolder() { return ExtractFilePath(ProgramFileName()); }

// ---------------------------------------------------------------- attributes

namespace {

int AttrOf(const std::string& ansiName, const struct stat& st) {
  int a = 0;
  // Regular files are marked archive; devices, pipes and sockets are marked system.
  if (S_ISDIR(st.st_mode)) a |= faDirectory;
  else if (S_ISREG(st.st_mode)) a |= faArchive;
  else a |= faSysFile;
  if (IsReadOnlyMode(st.st_mode)) a |= faReadOnly;
  // Unix dot-names count as hidden.
  if (!ansiName.empty() && ansiName[0] == '.' && ansiName != "." && ansiName != "..") a |= faHidden;
  return a;
}

// stat that follows links, and reports a dangling link itself.
bool StatFollow(const std::string& host, struct stat& st) {
  // A link that leads nowhere fails stat, and lstat then describes the link itself, so it still
  // appears.
  return stat(host.c_str(), &st) == 0 || lstat(host.c_str(), &st) == 0;
}

}  // namespace

int FileGetAttr(std::string_view name) {
  std::string h;
  struct stat st;
  if (!ResolvePath(name, h) || !StatFollow(h, st)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return -1;
  }
  // Hidden is judged by the name as the caller wrote it, without its trailing delimiter.
  return AttrOf(ExtractFileName(ExcludeTrailingPathDelimiter(name)), st);
}

bool FileSetAttr(std::string_view name, int attr) {
  std::string h;
  struct stat st;
  if (!ResolvePath(name, h) || stat(h.c_str(), &st) != 0) return Fail(ERROR_FILE_NOT_FOUND);
  // Only the permission bits are handed to chmod.
  mode_t m = st.st_mode & 07777;
  // Read-only clears every write bit; clearing it restores only the owner's.
  if (attr & faReadOnly) m &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else m |= S_IWUSR;
  if (chmod(h.c_str(), m) != 0) return Fail(ErrnoToWin(errno));
  return true;
}

// ---------------------------------------------------------------- searches

namespace {

struct Found {
  std::string ansi;
  std::string host;
};

bool Fill(TSearchRec& f) {
  // pending holds the names in reverse order, so pop_back yields them in sorted order.
  while (!f.pending.empty()) {
    const std::string host = f.folder + f.pending.back();
    const std::string ansi = Utf8ToAnsi(f.pending.back());
    f.pending.pop_back();
    struct stat st;
    if (!StatFollow(host, st)) continue;  // gone since the search started
    const int attr = AttrOf(ansi, st);
    // Skips entries of any kind the search did not ask for.
    if (attr & f.ExcludeAttr) continue;
    f.Name = ansi;
    f.Attr = attr;
    f.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    struct tm tm;
    const time_t t = st.st_mtim.tv_sec;
    localtime_r(&t, &tm);
    // Packed in the DOS layout: years since 1980 in the top bits, then month, day, hour, minute,
    // and seconds in two-second steps; TimeStamp also gets the milliseconds.
    f.Time = ((tm.tm_year - 80) << 25) | ((tm.tm_mon + 1) << 21) | (tm.tm_mday << 16) |
             (tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2);
    f.TimeStamp = EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                                 tm.tm_sec, static_cast<int>(st.st_mtim.tv_nsec / 1000000));
    return true;
  }
  return false;
}

}  // namespace

namespace {

struct Listed {
  std::string host, ansi;
  unsigned char type;  // readdir's, DT_UNKNOWN when it cannot tell
};

// The entries of a search path's folder whose names match its mask, in the
// folder's own order; host is the folder's host name, ending with "/".
// 0, ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND.
// The entries of a host folder whose names match mask, in the folder's own
// order; host ends with "/" afterwards. 0 or ERROR_PATH_NOT_FOUND.
int ListHostFolder(std::string& host, const std::string& mask, std::vector<Listed>& found) {
  struct stat st;
  // A missing folder, or a file where a folder is expected, is path not found.
  if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  if (host.back() != '/') host += '/';
  const bool root = host == "/";
  DIR* dir = opendir(host.c_str());
  if (!dir) return ERROR_PATH_NOT_FOUND;
  while (dirent* e = readdir(dir)) {
    std::string n = e->d_name;
    // Other folders list "." and "..", which then pass through the mask like any name.
    if (root && (n == "." || n == "..")) continue;  // a drive's root has neither
    std::string ansi = Utf8ToAnsi(n);
    // Matching uses the 1252 name, so masks follow the same case rules as path lookup.
    if (!MatchesMask(ansi, mask)) continue;
    found.push_back({std::move(n), std::move(ansi), e->d_type});
  }
  closedir(dir);
  return 0;
}

// The entries of a search path's folder whose names match its mask, in the
// folder's own order; host is the folder's host name, ending with "/".
// 0, ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND.
int ListFolder(std::string_view path, std::string& host, std::vector<Listed>& found) {
  const size_t d = LastDelim(path);
  // The last component is the mask and the rest is the folder: "C:\a\*.txt" splits into "C:\a\"
  // and "*.txt"; a path ending in a delimiter has an empty mask.
  const std::string mask(d == std::string_view::npos ? path : path.substr(d + 1));
  std::string folder(d == std::string_view::npos ? std::string_view() : path.substr(0, d + 1));
  if (mask.empty()) return ERROR_FILE_NOT_FOUND;
  // A bare mask searches the current folder.
  if (folder.empty()) host = ".";
  else if (!ResolvePath(folder, host)) return ERROR_PATH_NOT_FOUND;
  return ListHostFolder(host, mask, found);
}

}  // namespace

int FindFirst(std::string_view path, int attr, TSearchRec& f) {
  // Any earlier search held in f is dropped first.
  FindClose(f);
  // Each attribute the caller left out among hidden, system, volume and folder excludes entries
  // that have it; read-only and archive never exclude an entry.
  f.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  std::string host;
  std::vector<Listed> found;
  if (const int r = ListFolder(path, host, found)) return r;
  // "." and ".." come first, then names in 1252 order without regard to case, with bytewise order
  // breaking ties so the order is fixed.
  auto rank = [](const Listed& e) { return e.host == "." ? 0 : e.host == ".." ? 1 : 2; };
  std::sort(found.begin(), found.end(), [&](const Listed& a, const Listed& b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    const int c = AnsiCompareText(a.ansi, b.ansi);
    return c != 0 ? c < 0 : a.host < b.host;
  });
  std::vector<std::string> names;
  names.reserve(found.size());
  for (auto it = found.rbegin(); it != found.rend(); ++it) names.push_back(std::move(it->host));
  f.pending = std::move(names);
  f.folder = host;
  f.open = true;
  // Every listed entry may be excluded or gone; the search then ends closed, with nothing found.
  if (!Fill(f)) {
    FindClose(f);
    return ERROR_FILE_NOT_FOUND;
  }
  return 0;
}

std::vector<std::string> FindFolders(std::string_view path) {
  std::string host;
  std::vector<Listed> found;
  std::vector<std::string> names;
  if (ListFolder(path, host, found) != 0) return names;
  for (Listed& e : found) {
    if (e.host == "." || e.host == "..") continue;
    // Hidden, as FindFirst marks it.
    if (e.ansi[0] == '.') continue;
    // d_type spares a stat for most entries; a link is followed, so a link to a folder is listed.
    if (e.type != DT_DIR) {
      // A link or a name the listing cannot tell is looked at; anything else is no folder.
      if (e.type != DT_LNK && e.type != DT_UNKNOWN) continue;
      struct stat st;
      if (!StatFollow(host + e.host, st) || !S_ISDIR(st.st_mode)) continue;
    }
    names.push_back(std::move(e.ansi));
  }
  return names;
}

std::vector<std::u16string> FindFoldersWide(std::u16string_view folder) {
  std::vector<std::u16string> names;
  std::string host;
  if (!ResolveWidePath(folder, host)) return names;
  // The slash is added before the copy, so hostFolder plus a name is a full path.
  if (host.back() != '/') host += '/';
  const std::string hostFolder = host;
  std::vector<Listed> found;
  // "*.*" matches every name, dotted or not, through MatchesMask.
  if (ListHostFolder(host, "*.*", found) != 0) return names;
  for (Listed& e : found) {
    // Dot-names are skipped as hidden, as in FindFolders.
    if (e.host == "." || e.host == ".." || e.host[0] == '.') continue;
    if (e.type != DT_DIR) {
      if (e.type != DT_LNK && e.type != DT_UNKNOWN) continue;
      struct stat st;
      if (!StatFollow(hostFolder + e.host, st) || !S_ISDIR(st.st_mode)) continue;
    }
    // Names come from their UTF-8 host form, so characters outside 1252 survive.
    names.push_back(Utf8ToWide(e.host));
  }
  return names;
}

int FindNext(TSearchRec& f) {
  // After FindClose, or a FindFirst that found nothing, there is nothing more.
  if (!f.open) return ERROR_NO_MORE_FILES;
  return Fill(f) ? 0 : ERROR_NO_MORE_FILES;
}

void FindClose(TSearchRec& f) {
  f.pending.clear();
  f.folder.clear();
  f.open = false;
}

// ---------------------------------------------------------------- whole files

bool FileExists(std::string_view name) {
  std::string h;
  struct stat st;
  // Pipes and devices count as files; a dangling link does not, since stat fails.
  return ResolvePath(name, h) && stat(h.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view name) {
  std::string h;
  struct stat st;
  return ResolvePath(name, h) && stat(h.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::u16string_view name) {
  std::string h;
  struct stat st;
  return ResolveWidePath(name, h) && stat(h.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

std::string HostDir(const std::string& host) {
  const size_t s = host.rfind('/');
  // A bare name lives in the current folder, and "/x" lives in "/".
  if (s == std::string::npos) return ".";
  return s == 0 ? "/" : host.substr(0, s);
}

std::string HostBase(const std::string& host) {
  const size_t s = host.rfind('/');
  return s == std::string::npos ? host : host.substr(s + 1);
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n) {
    const ssize_t w = write(fd, p, n);
    // A write interrupted by a signal is retried; a write of zero bytes is a failure, not
    // progress.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// A new temporary file beside host; its name in tmp.
int TempBeside(const std::string& host, std::string& tmp) {
  // A hidden name in the same folder keeps the final rename or link on one file system: "/d/f"
  // gives "/d/.f.XXXXXX", and mkostemp fills in the X's.
  tmp = HostDir(host) + "/." + HostBase(host) + ".XXXXXX";
  return mkostemp(tmp.data(), O_CLOEXEC);
}

// Writes data through a temporary file, then puts it in place: replacing the
// target, or only when there is none.
bool PlaceFile(const std::string& host, mode_t mode, bool replace,
               const std::function<bool(int)>& writer) {
  std::string tmp;
  const int fd = TempBeside(host, tmp);
  if (fd < 0) return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToWin(errno));
  bool ok = writer(fd);
  // A writer that failed without setting errno is reported as an I/O error.
  int err = ok ? 0 : (errno ? errno : EIO);
  // The mode is set before the file is in place, so it never appears with the 0600 that mkostemp
  // gives.
  if (ok && fchmod(fd, mode) != 0) { ok = false; err = errno; }
  // The data reaches the disk before any name points to it.
  if (ok && fsync(fd) != 0) { ok = false; err = errno; }
  if (close(fd) != 0 && ok) { ok = false; err = errno; }
  if (ok) {
    if (replace) {
      if (rename(tmp.c_str(), host.c_str()) != 0) { ok = false; err = errno; }
    } else if (link(tmp.c_str(), host.c_str()) != 0) {
      ok = false;
      err = errno;
    }
  }
  // After a link the file has two names, and the temporary one goes; after a failure the temporary
  // file goes as well.
  if (!ok || !replace) unlink(tmp.c_str());
  if (!ok) return Fail(err == EEXIST ? ERROR_FILE_EXISTS : err == ENOSPC ? ERROR_DISK_FULL : ErrnoToWin(err));
  // Syncing the folder makes the new name itself durable; a failure here is not reported.
  const int dfd = open(HostDir(host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

}  // namespace

bool CopyFile(std::string_view source, std::string_view target, bool failIfExists) {
  std::string hs, ht;
  if (!ResolvePath(source, hs)) return Fail(ERROR_FILE_NOT_FOUND);
  if (!ResolvePath(target, ht)) return Fail(ERROR_PATH_NOT_FOUND);
  return CopyHostFile(hs, ht, failIfExists);
}

bool CopyHostFile(const std::string& hs, const std::string& ht, bool failIfExists) {
  const int in = OpenHostFile(hs, O_RDONLY, kNoSizeBound);
  if (in < 0) return false;
  auto refuse = [&](DWORD why) {
    close(in);
    return Fail(why);
  };
  struct stat ss, ts;
  fstat(in, &ss);
  // lstat, so even a dangling link at the target counts as existing.
  if (failIfExists && lstat(ht.c_str(), &ts) == 0) return refuse(ERROR_FILE_EXISTS);
  std::string target;
  // Follows the target's links to the file that will be written, refusing folders, devices and
  // read-only files.
  if (!WriteTargetOf(ht, target)) return refuse(GetLastError());
  // Copying a file onto itself, under any name, is refused before anything is written.
  if (stat(target.c_str(), &ts) == 0 && ts.st_dev == ss.st_dev && ts.st_ino == ss.st_ino)
    return refuse(ERROR_SHARING_VIOLATION);
  // The copy keeps the source's permission bits; failIfExists selects a hard link that refuses a
  // taken name instead of a replacing rename.
  const bool ok = PlaceFile(target, ss.st_mode & 07777, !failIfExists, [&](int out) {
    char buf[65536];
    for (;;) {
      const ssize_t n = read(in, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) return true;
      if (!WriteAll(out, buf, static_cast<size_t>(n))) return false;
    }
  });
  close(in);
  return ok;
}

bool MoveFile(std::string_view source, std::string_view target) {
  std::string hs, ht;
  struct stat ss, ts;
  if (!ResolvePath(source, hs) || lstat(hs.c_str(), &ss) != 0) return Fail(ERROR_FILE_NOT_FOUND);
  // A pipe or a device keeps its name: it is no file of ours to move.
  if (!S_ISREG(ss.st_mode) && !S_ISDIR(ss.st_mode) && !S_ISLNK(ss.st_mode)) return Fail(ERROR_BAD_FILE_TYPE);
  if (!ResolvePath(target, ht)) return Fail(ERROR_PATH_NOT_FOUND);
  if (lstat(ht.c_str(), &ts) == 0) {
    // Only a change of letter case may "replace" the source itself.
    if (ts.st_dev != ss.st_dev || ts.st_ino != ss.st_ino) return Fail(ERROR_ALREADY_EXISTS);
    // The new letter case comes from the name as the caller wrote it, since resolving found the
    // existing entry under its old case.
    std::string given = AnsiToUtf8(ExtractFileName(ExcludeTrailingPathDelimiter(target)));
    const std::string renamed = HostDir(ht) + "/" + given;
    // Same spelling: nothing to do.
    if (renamed == hs) return true;
    if (rename(hs.c_str(), renamed.c_str()) != 0) return Fail(ErrnoToWin(errno));
    return true;
  }
  if (S_ISREG(ss.st_mode)) {
    // A hard link followed by unlink moves without replacing, because link refuses an existing
    // target.
    if (link(hs.c_str(), ht.c_str()) == 0) {
      unlink(hs.c_str());
      return true;
    }
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    if (errno == ENOENT) return Fail(ERROR_PATH_NOT_FOUND);
    if (errno == EXDEV) {
      // Across file systems: a copy that refuses to replace, then removal of the source.
      if (!CopyFile(source, target, true)) return false;
      unlink(hs.c_str());
      return true;
    }
  }
  // Folders, and file systems without hard links.
  if (lstat(ht.c_str(), &ts) == 0) return Fail(ERROR_ALREADY_EXISTS);
  if (rename(hs.c_str(), ht.c_str()) != 0)
    return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : errno == EXDEV ? 17 : ErrnoToWin(errno));
  return true;
}

bool DeleteFile(std::string_view name) {
  std::string h;
  struct stat st;
  if (!ResolvePath(name, h) || lstat(h.c_str(), &st) != 0) return Fail(ERROR_FILE_NOT_FOUND);
  // A read-only regular file is refused, although unlink would remove it, since unlink needs only
  // write access to the folder.
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && IsReadOnlyMode(st.st_mode))) return Fail(ERROR_ACCESS_DENIED);
  // A pipe or a device under the name is no file of ours (a link is, and goes).
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return Fail(ERROR_BAD_FILE_TYPE);
  if (unlink(h.c_str()) != 0) return Fail(ErrnoToWin(errno));
  return true;
}

bool CreateDir(std::string_view dir) {
  std::string h;
  if (!ResolvePath(dir, h)) return Fail(ERROR_PATH_NOT_FOUND);
  // 0777 is narrowed by the umask.
  if (mkdir(h.c_str(), 0777) != 0) return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToWin(errno));
  return true;
}

bool ForceDirectories(std::string_view dir) {
  std::string h;
  if (dir.empty() || !ResolvePath(dir, h)) return Fail(ERROR_INVALID_NAME);
  // mkdir runs on each prefix that ends at a '/' and on the whole path: "/a/b" tries "/a", then
  // "/a/b"; those that exist fail with EEXIST and are passed over.
  for (size_t i = 1; i <= h.size(); ++i) {
    if (i < h.size() && h[i] != '/') continue;
    const std::string part = h.substr(0, i);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return Fail(ErrnoToWin(errno));
  }
  // The final check catches a last part that exists as a file.
  return DirectoryExists(dir) || Fail(ERROR_PATH_NOT_FOUND);
}

bool RemoveDir(std::string_view dir) {
  std::string h;
  if (!ResolvePath(dir, h)) return Fail(ERROR_PATH_NOT_FOUND);
  // A missing folder is reported as file not found here.
  if (rmdir(h.c_str()) != 0) return Fail(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrnoToWin(errno));
  return true;
}

namespace {

int FailFd(DWORD code) {
  SetLastError(code);
  return -1;
}

// What the kind of an existing name says against opening it.
DWORD RefusedKind(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  // ERROR_SUCCESS, zero, means no objection.
  return S_ISREG(st.st_mode) ? ERROR_SUCCESS : ERROR_BAD_FILE_TYPE;
}

}  // namespace

int OpenHostFile(const std::string& h, int flags, uint64_t maxBytes) {
  const bool readOnly = (flags & O_ACCMODE) == O_RDONLY;
  struct stat st;
  if (stat(h.c_str(), &st) == 0) {
    // Any existing name that is not a regular file is refused before it is opened.
    if (const DWORD why = RefusedKind(st)) return FailFd(why);
  } else if (errno != ENOENT || !(flags & O_CREAT)) {
    return FailFd(ErrnoToWin(errno));
  }
  // The name may have become a pipe since it was looked at: an open that
  // waits for nobody, looked at again once open.
  const int fd = open(h.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  // ENXIO: a pipe without a reader, opened for writing.
  if (fd < 0) return FailFd(errno == ENXIO ? ERROR_BAD_FILE_TYPE : ErrnoToWin(errno));
  // The kind is checked again on the open descriptor, since the name may have changed after stat.
  DWORD why = fstat(fd, &st) != 0 ? ERROR_READ_FAULT : RefusedKind(st);
  // Only reads are bounded; a write may grow the file.
  if (!why && readOnly && static_cast<uint64_t>(st.st_size) > maxBytes) why = ERROR_FILE_TOO_LARGE;
  if (why) {
    close(fd);
    return FailFd(why);
  }
  // Restores blocking reads and writes for the caller.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int OpenNamedFile(std::string_view name, int flags, uint64_t maxBytes) {
  std::string h;
  if (!ResolvePath(name, h)) return FailFd((flags & O_CREAT) ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
  return OpenHostFile(h, flags, maxBytes);
}

bool IsRegularHostFile(const std::string& hostPath, uint64_t maxBytes) {
  const int fd = OpenHostFile(hostPath, O_RDONLY, maxBytes);
  if (fd < 0) return false;
  close(fd);
  return true;
}

namespace {
// Sized from the file first, so that a large file is not grown a block at a
// time; a file that changes size while read still reads whole, up to the
// bound.
template <class Bytes>
bool LoadHostInto(const std::string& h, Bytes& data, uint64_t maxBytes) {
  // data is empty after every failure.
  data.clear();
  const int fd = OpenHostFile(h, O_RDONLY, maxBytes);
  if (fd < 0) return false;
  auto refuse = [&](DWORD code) {
    close(fd);
    data.clear();
    return Fail(code);
  };
  struct stat st;
  if (fstat(fd, &st) != 0) return refuse(ERROR_READ_FAULT);
  // One byte more tells a file that grew past the bound.
  const uint64_t cap = maxBytes == kNoSizeBound ? maxBytes : maxBytes + 1;
  try {
    // One byte over the size: the read that finds the end needs no growth.
    data.resize(static_cast<size_t>(std::min<uint64_t>(st.st_size > 0 ? uint64_t(st.st_size) + 1 : 4096, cap)));
    size_t used = 0;
    for (;;) {
      if (used == data.size()) {
        // With cap 101, a buffer filled to 101 bytes means more than 100 were there.
        if (used >= cap) return refuse(ERROR_FILE_TOO_LARGE);
        // Doubles the buffer, never past cap.
        data.resize(static_cast<size_t>(std::min<uint64_t>(uint64_t(data.size()) * 2, cap)));
      }
      const ssize_t n = read(fd, data.data() + used, data.size() - used);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return refuse(ERROR_READ_FAULT);
      if (n == 0) break;
      used += static_cast<size_t>(n);
    }
    // A file that ended exactly at cap still has one byte too many.
    if (used > maxBytes) return refuse(ERROR_FILE_TOO_LARGE);
    data.resize(used);
  } catch (const std::bad_alloc&) {
    // A failed allocation is reported as an error code instead of propagating.
    return refuse(ERROR_NOT_ENOUGH_MEMORY);
  }
  close(fd);
  return true;
}

template <class Bytes>
bool LoadFileInto(std::string_view name, Bytes& data, uint64_t maxBytes) {
  std::string h;
  if (!ResolvePath(name, h)) {
    data.clear();
    return Fail(ERROR_FILE_NOT_FOUND);
  }
  return LoadHostInto(h, data, maxBytes);
}
}  // namespace

bool LoadFileBytes(std::string_view name, std::string& data, uint64_t maxBytes) {
  return LoadFileInto(name, data, maxBytes);
}
bool LoadFileBytes(std::string_view name, std::vector<uint8_t>& data, uint64_t maxBytes) {
  return LoadFileInto(name, data, maxBytes);
}
bool LoadHostFileBytes(const std::string& hostPath, std::string& data, uint64_t maxBytes) {
  return LoadHostInto(hostPath, data, maxBytes);
}
bool LoadHostFileBytes(const std::string& hostPath, std::vector<uint8_t>& data, uint64_t maxBytes) {
  return LoadHostInto(hostPath, data, maxBytes);
}

std::string ByteCountText(uint64_t bytes) {
  // Only whole megabytes or kilobytes get a unit: 1048576 gives "1 MB", 2048 "2 KB", 1536 "1536
  // bytes".
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KB";
  return std::to_string(bytes) + " bytes";
}

std::string WholeFileError(DWORD code, uint64_t maxBytes) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "not found";
    case ERROR_BAD_FILE_TYPE: return "is not a regular file";
    // maxBytes is used only in this message.
    case ERROR_FILE_TOO_LARGE: return "is larger than " + ByteCountText(maxBytes) + ", the most that is read";
    case ERROR_NOT_ENOUGH_MEMORY: return "does not fit in memory";
    default: return "cannot be read";
  }
}

std::string LinkedFile(const std::string& hostPath) {
  // As many links as the kernel follows before it gives ELOOP.
  constexpr int kMaxLinks = 40;
  std::string at = hostPath;
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st;
    // The first name that is missing or not a link is the answer, even a dangling link's target,
    // which a write then creates.
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlink(at.c_str(), target.data(), target.size());
    // An unreadable or overlong link stops the following, as does a chain longer than kMaxLinks;
    // both give back the name as given.
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return hostPath;
    target.resize(static_cast<size_t>(n));
    // A relative target is read from the link's own folder: link "/d/l" to "f" leads to "/d/f".
    if (target[0] != '/') {
      const size_t slash = at.rfind('/');
      target = (slash == std::string::npos ? std::string() : at.substr(0, slash + 1)) + target;
    }
    at = target;
  }
  return hostPath;
}

bool SaveFileAtomic(std::string_view name, std::string_view data) {
  std::string h;
  if (!ResolvePath(name, h)) return Fail(ERROR_PATH_NOT_FOUND);
  return SaveHostFileAtomic(h, data);
}

bool WriteTargetOf(const std::string& hostPath, std::string& target, unsigned* mode) {
  if (hostPath.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  // A name ending in a separator names a folder, never a file to write.
  if (hostPath.back() == '/') return Fail(ERROR_ACCESS_DENIED);
  const std::string h = LinkedFile(hostPath);
  struct stat st;
  mode_t m;
  // stat follows any link still left, so a chain the loop gave up on is judged by what it reaches.
  if (stat(h.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    // A pipe or a device (a link to /dev/zero) is no file of ours to replace.
    if (!S_ISREG(st.st_mode)) return Fail(ERROR_BAD_FILE_TYPE);
    if (IsReadOnlyMode(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    m = st.st_mode & 07777;
  } else if (errno == ENOENT) {
    // umask can only be read by setting it, so it is set back at once; with umask 022, new files
    // get 0644.
    const mode_t mask = umask(0);
    umask(mask);
    m = 0666 & ~mask;
  } else {
    // A loop of links, a folder that may not be searched, a file used as a folder.
    return Fail(errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrnoToWin(errno));
  }
  // The link's final target, so saving replaces that file and leaves the link in place.
  target = h;
  if (mode) *mode = m;
  return true;
}

bool RemoveHostFile(const std::string& hostPath) {
  struct stat st;
  if (lstat(hostPath.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? true : Fail(ErrnoToWin(errno));
  // A link goes when it leads to a regular file or to nothing: one that
  // leads to a pipe, a device or a folder, or loops, is no file of ours.
  if (S_ISLNK(st.st_mode) && stat(hostPath.c_str(), &st) != 0 && errno != ENOENT) return Fail(ErrnoToWin(errno));
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return Fail(ERROR_BAD_FILE_TYPE);
  // A name removed meanwhile by someone else still counts as removed.
  if (unlink(hostPath.c_str()) != 0 && errno != ENOENT) return Fail(ErrnoToWin(errno));
  return true;
}

std::string WriteFailureText(DWORD code) {
  switch (code) {
    case ERROR_BAD_FILE_TYPE: return "it is not a regular file";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "no such folder";
    case ERROR_DISK_FULL: return "the disk is full";
    case ERROR_FILE_TOO_LARGE: return "the file-size limit was reached";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "the name is taken";
    default: return "access denied";
  }
}

bool SaveHostFileAtomic(const std::string& hostPath, std::string_view data, int newFileMode) {
  std::string h;
  unsigned mode;
  if (!WriteTargetOf(hostPath, h, &mode)) return false;
  struct stat st;
  // newFileMode applies only when nothing exists at the target; an existing file keeps its mode.
  if (newFileMode >= 0 && lstat(h.c_str(), &st) != 0) mode = static_cast<unsigned>(newFileMode);
  return PlaceFile(h, mode, true, [&](int fd) { return WriteAll(fd, data.data(), data.size()); });
}

bool SaveHostFileNew(const std::string& hostPath, std::string_view data) {
  struct stat st;
  // lstat, so a dangling link also counts as taken.
  if (lstat(hostPath.c_str(), &st) == 0) return Fail(ERROR_FILE_EXISTS);
  if (hostPath.empty() || hostPath.back() == '/') return Fail(ERROR_ACCESS_DENIED);
  const mode_t mask = umask(0);
  umask(mask);
  // Put in place by a hard link, which a name taken meanwhile refuses.
  return PlaceFile(hostPath, 0666 & ~mask, false, [&](int fd) { return WriteAll(fd, data.data(), data.size()); });
}
