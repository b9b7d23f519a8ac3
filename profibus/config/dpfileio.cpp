#include "profibus/config/dpfileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/system/files.h"

namespace kov::dpfile {

namespace {
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }
}  // namespace

bool ReadFileBounded(const std::string& path, size_t limit, std::string& out, std::string& cause) {
  // Only the leading bytes are wanted of a longer file: no bound at the door,
  // which keeps out a FIFO planted under the file's name.
  const int fd = OpenHostFile(path, O_RDONLY, kNoSizeBound);
  if (fd < 0) {
    const int e = errno;
    struct stat st;
    if (GetLastError() == ERROR_BAD_FILE_TYPE || (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) {
      cause = "not a regular file";
    } else {
      errno = e;
      cause = Errno("cannot open");
    }
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    cause = Errno("cannot open");
    ::close(fd);
    return false;
  }
  // Sized from the file (one byte more shows that it grew past the limit),
  // not from the limit: the limit is far above any real file.
  const size_t sized = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), limit)) + 1;
  out.assign(sized, '\0');
  size_t got = 0;
  while (true) {
    if (got == out.size()) {
      if (out.size() > limit) break;
      out.resize(std::min(out.size() * 2, limit + 1), '\0');
    }
    const ssize_t r = ::read(fd, out.data() + got, out.size() - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      cause = Errno("read failed");
      ::close(fd);
      return false;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  out.resize(got);
  return true;
}

}  // namespace kov::dpfile

MasterTableFile ReadMasterTableFile(const std::string& folder, const std::string& name) {
  MasterTableFile file;
  const std::string path = (folder.empty() ? "" : folder + "\\") + name + ".DP";
  struct stat st;
  if (!ResolvePath(path, file.path) || ::stat(file.path.c_str(), &st) != 0) return file;
  file.found = true;
  std::string cause;
  const bool read = kov::dpfile::ReadFileBounded(file.path, sizeof(ConfTable), file.bytes, cause);
  if (!read || file.bytes.size() < sizeof(ConfTable)) {
    file.failure =
        read ? std::to_string(file.bytes.size()) + " bytes where the table holds " + std::to_string(sizeof(ConfTable))
             : cause;
    file.bytes.clear();
  }
  return file;
}

std::string CheckStationTable(const ConfDp* records, int count) {
  // The line of each number's head station seen so far, 0 for none.
  std::vector<int> headLine(65536, 0);
  for (int i = 0; i < count; ++i) {
    ConfDp rec;
    std::memcpy(&rec, records + i, sizeof rec);
    const int n = rec.NumEsclave;
    if (n == 0) continue;
    const std::string line = std::to_string(i + 1);
    if (rec.TeteDeBus) {
      if (headLine[n] != 0)
        return "Deux t\xEAtes de bus pour la station " + std::to_string(n) + ", lignes " +
               std::to_string(headLine[n]) + " et " + line;
      headLine[n] = i + 1;
    } else if (headLine[n] == 0) {
      return "Module sans t\xEAte de bus, ligne " + line + " : station " + std::to_string(n);
    }
  }
  return {};
}
