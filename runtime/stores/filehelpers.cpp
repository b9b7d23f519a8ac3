#include "runtime/stores/filehelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/system/encoding.h"
#include "platform/controls/showmessage.h"

namespace {

bool IsDelim(char c) { return c == '\\' || c == '/' || c == ':'; }

// The name part: after the last "\", "/" or ":".
std::string_view NamePart(std::string_view p) {
  size_t i = p.size();
  while (i > 0 && !IsDelim(p[i - 1])) --i;
  return p.substr(i);
}

// folder + "\" + name, without doubling a delimiter the folder already ends with.
std::string InFolder(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string out(folder);
  if (!IsDelim(out.back())) out += '\\';
  out += name;
  return out;
}

// The name's part from its first "." on; the whole name without a dot.
std::string_view FromFirstDot(std::string_view name) {
  const size_t dot = name.find('.');
  return dot == std::string_view::npos ? name : name.substr(dot);
}

std::string CutPattern(std::string_view p) { return std::string(p.substr(0, 255)); }

}  // namespace

bool ForceFolder(std::string_view path) {
  if (path.empty()) throw EInOutError(kIoPathNotFound, "Unable to create directory");
  ForceDirectories(path);
  return FolderExists(path);
}

bool RemoveFolder(std::string_view path) { return RemoveDir(path); }

bool FolderExists(std::string_view path) {
  std::string p(path);
  if (!p.empty() && p.back() == '\\') p.pop_back();
  TSearchRec f;
  const bool found = FindFirst(p + "\\*.*", faAnyFile, f) == 0;
  FindClose(f);
  return found;
}

void ListMatchingFiles(std::vector<std::string>& list, std::string_view pattern) {
  TSearchRec f;
  for (int rc = FindFirst(CutPattern(pattern), 0, f); rc == 0; rc = FindNext(f)) {
    if ((f.Attr & (faDirectory | faHidden | faSysFile | faVolumeID)) == 0) list.push_back(f.Name);
  }
  FindClose(f);
}

namespace {

// The folders inside a folder that a whole-folder copy walks into: not
// hidden, as hidden files are not copied either.
std::vector<std::string> SubFolders(std::string_view folder) {
  std::vector<std::string> names;
  for (std::string& n : FindFolders(InFolder(folder, "*.*")))
    if (n[0] != '.') names.push_back(std::move(n));
  return names;
}

// The folder as the disk knows it once links are followed, "" when it
// cannot be told.
std::string RealFolder(std::string_view folder) {
  const std::string host = HostPath(folder.empty() ? "." : folder);
  char real[PATH_MAX];
  return !host.empty() && realpath(host.c_str(), real) ? std::string(real) : std::string();
}

// Copies every plain file of sourceDir into targetDir, then each sub-folder
// into a folder of the same name there, made when missing. `walked` holds
// the real folders being copied from, so a link back up, or a target inside
// the source, is never walked into again.
bool CopyFolder(const std::string& sourceDir, const std::string& targetDir, std::vector<std::string>& walked) {
  std::vector<std::string> names;
  ListMatchingFiles(names, InFolder(sourceDir, "*.*"));
  bool ok = true;
  for (const std::string& n : names)
    if (!CopyFiles(InFolder(sourceDir, n), InFolder(targetDir, n))) ok = false;
  for (const std::string& sub : SubFolders(sourceDir)) {
    const std::string from = InFolder(sourceDir, sub), to = InFolder(targetDir, sub);
    const std::string real = RealFolder(from);
    if (real.empty() || std::find(walked.begin(), walked.end(), real) != walked.end()) continue;
    if (!DirectoryExists(to) && !ForceDirectories(to)) {
      ok = false;
      continue;
    }
    walked.push_back(real);
    if (!CopyFolder(from, to, walked)) ok = false;
    walked.pop_back();
  }
  return ok;
}

}  // namespace

namespace {
// True when both names reach one existing file.
bool SameExistingFile(std::string_view a, std::string_view b) {
  std::string ha, hb;
  struct stat sa, sb;
  return ResolvePath(a, ha) && ResolvePath(b, hb) && stat(ha.c_str(), &sa) == 0 && stat(hb.c_str(), &sb) == 0 &&
         S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
}  // namespace

bool CopyFiles(std::string_view source, std::string_view target) {
  const std::string ext = GetFileExt(source);
  const std::string base = ExtractFileBaseName(target);
  if (base == "*" && ext == ".*") {
    // The whole folder, its sub-folders included. The copy's own folder is
    // never copied into itself when it lies inside the source.
    const std::string sourceDir = GetFileDir(source), targetDir = GetFileDir(target);
    // A folder that is not there copies nothing: no success to tell.
    if (!sourceDir.empty() && !DirectoryExists(sourceDir)) return false;
    // The target folder first, so that the top-level files have a place.
    if (!targetDir.empty() && !DirectoryExists(targetDir) && !ForceDirectories(targetDir))
      return false;
    std::vector<std::string> walked;
    for (const std::string& f : {RealFolder(sourceDir), RealFolder(targetDir)})
      if (!f.empty()) walked.push_back(f);
    return CopyFolder(sourceDir, targetDir, walked);
  }
  if (ext != ".*") {
    if (AnsiSameText(base, "aux")) return false;
    // A file copied onto itself (its name in other letters, where no twin
    // of that spelling exists) is already there; a missing one is not.
    if (SameExistingFile(source, target)) return true;
    return CopyFile(source, target, false);
  }
  std::vector<std::string> names;
  ListMatchingFiles(names, source);
  bool ok = false;
  bool first = true;
  for (const std::string& n : names) {
    if (first) ok = true, first = false;
    const std::string to = InFolder(GetFileDir(target), base + std::string(FromFirstDot(n)));
    if (!CopyFiles(InFolder(GetFileDir(source), n), to)) ok = false;
  }
  return ok;
}

bool AppendFileTo(std::string_view source, std::string_view target) {
  // The source first: one that cannot be read makes no target. Through the
  // doors, a pipe or a device as either file is refused at once.
  const int in = OpenNamedFile(source, O_RDONLY, kNoSizeBound);
  if (in < 0) return false;
  struct stat ss;
  std::string hostTarget, file;
  if (fstat(in, &ss) != 0 || !ResolvePath(target, hostTarget) || !WriteTargetOf(hostTarget, file)) {
    close(in);
    return false;
  }
  bool existed = true;
  int out = OpenHostFile(file, O_WRONLY | O_APPEND);
  if (out < 0 && GetLastError() == ERROR_FILE_NOT_FOUND) {
    existed = false;
    out = OpenHostFile(file, O_WRONLY | O_APPEND | O_CREAT | O_EXCL);
  }
  struct stat ts;
  if (out < 0 || fstat(out, &ts) != 0) {
    if (out >= 0) close(out);
    close(in);
    return false;
  }
  // What the source holds now, and no more: a source that grows meanwhile,
  // or is the target itself, is appended once.
  const off_t oldSize = ts.st_size;
  off_t left = ss.st_size;
  char buf[65536];
  bool whole = true;
  while (left > 0 && whole) {
    const ssize_t got = read(in, buf, static_cast<size_t>(std::min<off_t>(left, sizeof buf)));
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) break;  // a source cut short meanwhile: what it held is appended
    if (got < 0) {
      whole = false;  // a read error: nothing is appended
      break;
    }
    left -= got;
    for (ssize_t done = 0; done < got && whole;) {
      const ssize_t put = write(out, buf + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) whole = false;
      else done += put;
    }
  }
  close(in);
  if (whole && close(out) == 0) return true;
  if (!whole) {
    // A full disk or the file-size limit took part of the source (or the
    // source failed): the target goes back to what it held, and the caller
    // hears that nothing was appended.
    [[maybe_unused]] const int cut = ftruncate(out, oldSize);
    close(out);
  }
  if (!existed) RemoveHostFile(file);
  return false;
}

bool DeleteFiles(std::string_view pattern) {
  const std::string folder = GetFileDir(pattern);
  std::vector<std::string> names;
  ListMatchingFiles(names, pattern);
  bool result = false;
  for (const std::string& n : names) {
    const std::string full = InFolder(folder, n);
    if (!FileExists(full)) continue;
    result = true;
    if (!DeleteFile(full)) ShowMessage("Error DeleteFile " + full);
  }
  return result;
}

namespace {
// Renames one plain file; a folder, a pipe or a device (under a link too)
// is no file to rename.
bool RenameOneFile(std::string_view source, std::string_view target) {
  const int attr = FileGetAttr(source);
  if (attr < 0 || (attr & (faDirectory | faSysFile))) return false;
  return RenameFile(source, target);
}
}  // namespace

bool RenameFiles(std::string_view source, std::string_view target) {
  if (GetFileExt(source) != ".*") return RenameOneFile(source, target);
  const std::string folder = GetFileDir(source);
  const std::string base = ExtractFileBaseName(target);
  std::vector<std::string> names;
  ListMatchingFiles(names, source);
  bool ok = false;
  bool first = true;
  for (const std::string& n : names) {
    if (first) ok = true, first = false;
    if (!RenameOneFile(InFolder(folder, n), InFolder(folder, base + std::string(FromFirstDot(n))))) ok = false;
  }
  return ok;
}

namespace {
// Opens with `first`; a file that is not there is created empty; else
// `what` and the name are reported. One that is there but refused (a pipe,
// a device, a file past its bound, one that may not be read) is never
// emptied in its place.
void OpenOrCreateText(TextFile& f, std::string_view name, void (*first)(TextFile&), const char* what) {
  IOResult();
  AssignFile(f, name);
  first(f);
  const int opened = IOResult();
  if (opened == 0) return;
  if (opened == kIoFileNotFound) {
    Rewrite(f);
    if (IOResult() == 0) return;
  }
  ShowMessage(what + std::string(name));
}
}  // namespace

void OpenTextFile(TextFile& f, std::string_view name) {
  OpenOrCreateText(f, name, [](TextFile& t) { Reset(t); }, "Error OpenTextFile ");
}

void AppendTextFile(TextFile& f, std::string_view name) {
  OpenOrCreateText(f, name, [](TextFile& t) { Append(t); }, "Error AppendTextFile ");
}

int CloseTextFile(TextFile& f) {
  CloseFile(f);
  return IOResult();
}

void OpenBinaryFile(BinaryFile& f, std::string_view name) {
  IOResult();
  AssignFile(f, name);
  const int savedMode = FileMode;
  FileMode = 2;
  Reset(f, 1);
  FileMode = savedMode;
  const int opened = IOResult();
  if (opened == 0) return;
  if (opened == kIoFileNotFound) {
    Rewrite(f, 1);
    if (IOResult() == 0) return;
  }
  ShowMessage("Error OpenFile " + std::string(name));
}

int CloseBinaryFile(BinaryFile& f) {
  CloseFile(f);
  return IOResult();
}

std::string GetFileDir(std::string_view fileName) {
  size_t i = fileName.size();
  while (i > 0 && !IsDelim(fileName[i - 1])) --i;
  if (i == 0) return {};
  const char d = fileName[i - 1];
  if (d == ':') return std::string(fileName.substr(0, i));
  // Keep the separator when it follows ":" or another separator ("C:\").
  if (i >= 2 && IsDelim(fileName[i - 2])) return std::string(fileName.substr(0, i));
  return std::string(fileName.substr(0, i - 1));
}

std::string ExtractFileBaseName(std::string_view fileName) {
  const std::string_view n = NamePart(fileName);
  return std::string(n.substr(0, n.find('.')));
}

std::string GetFileExt(std::string_view fileName) {
  const std::string_view n = NamePart(fileName);
  const size_t dot = n.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(n.substr(dot));
}

std::string TrimBlanks(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
  while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
  return std::string(text.substr(a, b - a));
}

bool AssignIfChanged(std::string_view value, std::string& target) {
  if (value == target) return false;
  target.assign(value);
  return true;
}

double StrToFloatOrZero(std::string_view text) {
  double v = 0;
  return TryStrToFloatDot(text, v) ? v : 0;
}

bool TryStrToFloatDot(std::string_view text, double& value) {
  // Sign, digits with at most one ".", an optional exponent: nothing else.
  size_t i = 0;
  const size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exp = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++exp;
    if (exp == 0) return false;
  }
  if (i != n) return false;
  std::string_view body = text;
  if (!body.empty() && body[0] == '+') body.remove_prefix(1);
  const auto r = std::from_chars(body.data(), body.data() + body.size(), value);
  return r.ec == std::errc() && r.ptr == body.data() + body.size();
}
