/*
 * Compares and resolves names by what they reach on the disk. Each function first turns the name
 * into a host path with HostPath, and SplitAtExisting then finds the deepest part that realpath
 * can resolve, so names that do not exist yet can still be placed. Deletion checks that the name
 * exists before handing it to RemoveHostFile.
 */
#include "platform/system/fileidentity.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "platform/system/encoding.h"
#include "platform/system/files.h"

namespace {

// The real path of the nearest existing folder of a host path, and what
// follows it (without a leading separator); false when nothing of it exists.
bool SplitAtExisting(std::string host, std::string& real, std::string& rest) {
  // Trailing slashes go, except a lone "/". Then the last component moves into rest until realpath
  // succeeds: for "/a/b/c" where only /a exists, real is /a's real path and rest is "b/c".
  rest.clear();
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  char buf[PATH_MAX];
  while (!realpath(host.empty() ? "." : host.c_str(), buf)) {
    if (host.empty() || host == "/") return false;
    const size_t slash = host.find_last_of('/');
    const std::string last = slash == std::string::npos ? host : host.substr(slash + 1);
    rest = rest.empty() ? last : last + "/" + rest;
    // A relative name runs out as "", which realpath is given as ".".
    host = slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : host.substr(0, slash);
  }
  real = buf;
  return true;
}

}  // namespace

std::string RealHostPath(std::string_view name) {
  const std::string host = name.empty() ? std::string() : HostPath(name);
  if (host.empty()) return {};
  std::string real, rest;
  if (!SplitAtExisting(host, real, rest)) return {};
  if (rest.empty()) return real;
  return real + (real.back() == '/' ? "" : "/") + rest;
}

bool SameDiskEntry(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return false;
  const std::string ha = HostPath(a), hb = HostPath(b);
  if (ha.empty() || hb.empty()) return false;
  struct stat sa, sb;
  const bool ea = stat(ha.c_str(), &sa) == 0, eb = stat(hb.c_str(), &sb) == 0;
  // A name that exists and one that does not are different entries.
  if (ea || eb) return ea && eb && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // Neither is there: where each would be made.
  std::string ra, rest_a, rb, rest_b;
  if (!SplitAtExisting(ha, ra, rest_a) || !SplitAtExisting(hb, rb, rest_b)) return false;
  return ra == rb && AnsiSameText(Utf8ToAnsi(rest_a), Utf8ToAnsi(rest_b));
}

bool IsDanglingLink(std::string_view name) {
  const std::string host = name.empty() ? std::string() : HostPath(name);
  struct stat st;
  return !host.empty() && lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && stat(host.c_str(), &st) != 0;
}

bool DeleteRegularHostFile(const std::string& hostPath) {
  struct stat st;
  if (hostPath.empty() || lstat(hostPath.c_str(), &st) != 0) {
    // RemoveHostFile counts a missing name as removed; here it is an error.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // What may be removed is the files' door's to say.
  return RemoveHostFile(hostPath);
}

bool DeleteRegularFile(std::string_view name) {
  const std::string host = name.empty() ? std::string() : HostPath(name);
  return DeleteRegularHostFile(host);
}
