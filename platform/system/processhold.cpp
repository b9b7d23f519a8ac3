#include "platform/system/processhold.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/system/files.h"
#include "platform/system/sharedmem.h"

namespace {

// The kernel's table of locks, and a process's name (16 bytes at most).
constexpr uint64_t kMaxLockTableBytes = 16u << 20;
constexpr uint64_t kMaxCommBytes = 4096;

// flock, not fcntl: its lock belongs to the open file, so another open and
// close of the same file in this process (the card's mapping does one)
// leaves it in place; the descriptor is closed on exec, so a started
// program never inherits it.
bool TryLock(int fd) {
  int r;
  while ((r = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  return r == 0;
}

std::string InUse(int fd) {
  const std::string holder = FileLockHolder(fd);
  return "in use by " + (holder.empty() ? std::string("another program") : holder);
}

// True when the name still leads to the object open as `fd`: its last holder
// may have removed it between our open and our lock.
bool NameLeadsTo(const std::string& objectName, int fd) {
  const int again = shm_open(objectName.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (again < 0) return false;
  struct stat a, b;
  const bool same = fstat(fd, &a) == 0 && fstat(again, &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
  close(again);
  return same;
}

}  // namespace

std::string FileLockHolder(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return {};
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  // Lines as "1: FLOCK  ADVISORY  WRITE 1234 00:1b:42 0 EOF"; waiting
  // requests carry "->" and hold nothing.
  std::string table;
  LoadHostFileBytes("/proc/locks", table, kMaxLockTableBytes);
  std::istringstream locks(table);
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream words(line);
    std::string number, kind, mode, access, pid, file;
    if (!(words >> number >> kind) || kind == "->" || kind != "FLOCK") continue;
    if (!(words >> mode >> access >> pid >> file) || file != id) continue;
    std::string program;
    LoadHostFileBytes("/proc/" + pid + "/comm", program, kMaxCommBytes);
    program = program.substr(0, program.find('\n'));
    return (program.empty() ? std::string() : program + " ") + "(pid " + pid + ")";
  }
  return {};
}

std::unique_ptr<ProcessHold> ProcessHold::OnFile(const std::string& path, std::string& refusal) {
  refusal.clear();
  const int fd = OpenHostFile(path, O_RDONLY, kNoSizeBound);
  if (fd < 0) {
    refusal = path + ": " + WholeFileError(GetLastError(), kNoSizeBound);
    return nullptr;
  }
  if (!TryLock(fd)) {
    refusal = errno == EWOULDBLOCK ? InUse(fd) : path + ": " + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  std::unique_ptr<ProcessHold> h(new ProcessHold);
  h->fd_ = fd;
  h->owner_ = getpid();
  return h;
}

std::unique_ptr<ProcessHold> ProcessHold::OnSharedName(std::string_view name, std::string& refusal) {
  refusal.clear();
  const std::string objectName = SharedMemoryObjectName(name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      refusal = objectName + ": " + std::strerror(errno);
      return nullptr;
    }
    if (!TryLock(fd)) {
      refusal = errno == EWOULDBLOCK ? InUse(fd) : objectName + ": " + std::strerror(errno);
      close(fd);
      return nullptr;
    }
    if (!NameLeadsTo(objectName, fd)) {
      close(fd);
      continue;
    }
    std::unique_ptr<ProcessHold> h(new ProcessHold);
    h->fd_ = fd;
    h->owner_ = getpid();
    h->objectName_ = objectName;
    return h;
  }
  refusal = objectName + ": the name keeps changing";
  return nullptr;
}

ProcessHold::~ProcessHold() {
  // Removed while still held: whoever opened it meanwhile finds, once it
  // has the lock, that the name leads elsewhere, and starts again. A forked
  // child only closes its copy: the hold stays its parent's.
  if (!objectName_.empty() && getpid() == owner_) shm_unlink(objectName_.c_str());
  close(fd_);
}
