#include "platform/system/sharedmem.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/system/files.h"
#include "platform/system/winerror.h"

namespace {

std::mutex prefixMu;
std::string* prefixOverride = nullptr;

std::string ObjectName(std::string_view prefix, std::string_view name) {
  std::string s = "/";
  for (char c : std::string(prefix) + std::string(name)) s += (c == '/' || c == '\\') ? '_' : c;
  return s;
}

bool SameObject(int fd, const std::string& objectName) {
  // The name may have been removed by its last user between our open and our
  // lock; then a fresh open gives another object.
  const int again = shm_open(objectName.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (again < 0) return false;
  struct stat a, b;
  const bool same = fstat(fd, &a) == 0 && fstat(again, &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
  close(again);
  return same;
}

// Whether a process maps the object whose inode this is, from the list of
// every process's mappings: slow, for where leases cannot be had.
// A process's list of mappings is a few hundred lines; one far longer is
// nobody's whose area this could be worth reading whole.
constexpr uint64_t kMaxMapsBytes = 16u << 20;

bool MappedByAProcess(ino_t inode) {
  char pattern[32];
  const int n = std::snprintf(pattern, sizeof pattern, " %llu ", static_cast<unsigned long long>(inode));
  DIR* proc = opendir("/proc");
  if (!proc) return true;  // cannot tell: kept
  const std::string self = std::to_string(getpid());
  bool found = false;
  std::string maps;
  while (const dirent* e = readdir(proc)) {
    if (found) break;
    if (e->d_name[0] < '0' || e->d_name[0] > '9' || self == e->d_name) continue;
    if (!LoadHostFileBytes("/proc/" + std::string(e->d_name) + "/maps", maps, kMaxMapsBytes)) continue;
    found = maps.find(std::string_view(pattern, static_cast<size_t>(n))) != std::string::npos;
  }
  closedir(proc);
  return found;
}

// Whether another process has the object open or mapped, whatever it does
// with the lock (an outside program sharing the area may take none): a write
// lease is granted only on a file that nobody else holds, and is given up at
// once. Someone opening the object meanwhile waits that long, and the lease's
// break is signalled with a signal that is ignored unless handled.
bool HeldElsewhere(int fd) {
  fcntl(fd, F_SETSIG, SIGURG);
  if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    fcntl(fd, F_SETLEASE, F_UNLCK);
    return false;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
  struct stat st;
  return fstat(fd, &st) != 0 || MappedByAProcess(st.st_ino);
}

}  // namespace

void SetSharedMemoryPrefix(std::string_view prefix) {
  std::lock_guard g(prefixMu);
  delete prefixOverride;
  prefixOverride = new std::string(prefix);
}

std::string SharedMemoryPrefix() {
  std::lock_guard g(prefixMu);
  if (prefixOverride) return *prefixOverride;
  const char* e = std::getenv("KOV_SHM_PREFIX");
  if (e) return e;
  // Under the test runner every test program gets blocks of its own, shared
  // with the programs it starts (they inherit the setting).
  if (const char* t = std::getenv("KOV_TEST"); t && *t) {
    const char* run = std::getenv("KOV_TEST_RUN");
    prefixOverride = new std::string("kovtest." + (run && *run ? std::string(run) + "." : std::string()) +
                                     std::to_string(getpid()) + ".");
    setenv("KOV_SHM_PREFIX", prefixOverride->c_str(), 1);
    return *prefixOverride;
  }
  return "kov.";
}

std::string SharedMemoryObjectName(std::string_view name) { return ObjectName(SharedMemoryPrefix(), name); }

std::unique_ptr<SharedMemory> SharedMemory::OpenOrCreate(std::string_view name, size_t size) {
  return Open(name, size, true);
}

std::unique_ptr<SharedMemory> SharedMemory::OpenExisting(std::string_view name) {
  return Open(name, 0, false);
}

std::unique_ptr<SharedMemory> SharedMemory::Open(std::string_view name, size_t size, bool create) {
  if (name.empty() || (create && size == 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::unique_ptr<SharedMemory> m(new SharedMemory);
  m->name_ = std::string(name);
  m->objectName_ = SharedMemoryObjectName(name);
  const char* obj = m->objectName_.c_str();
  for (int attempt = 0; attempt < 100; ++attempt) {
    bool created = false;
    int fd = shm_open(obj, O_RDWR | O_CLOEXEC, 0);
    if (fd < 0 && errno == ENOENT && create) {
      fd = shm_open(obj, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0 && errno == EEXIST) continue;
      created = fd >= 0;
    }
    if (fd < 0) {
      SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
      return nullptr;
    }
    // Every user of ours holds a shared lock while it has the block open, so
    // the last one can tell and remove the name. A block that this call locks
    // alone, and that no other process holds otherwise, has no living user:
    // its last ones were killed before they could remove it, and it starts
    // cleared, as if made now.
    bool reclaimed = false;
    if (!created && flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (!SameObject(fd, m->objectName_)) {
        close(fd);
        continue;
      }
      if (HeldElsewhere(fd)) {
        // An outside user's: shared as it is.
      } else if (!create) {
        shm_unlink(obj);
        close(fd);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
      } else {
        reclaimed = ftruncate(fd, 0) == 0;
      }
    }
    // From the exclusive lock to the shared one the block is briefly not
    // locked: a last user of the name may remove it then, as before a lock.
    while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
    if (!created && !SameObject(fd, m->objectName_)) {
      close(fd);
      continue;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
      close(fd);
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    // A block whose creator has not sized it yet gets the size both ask for.
    if (st.st_size == 0 && size > 0) {
      if (ftruncate(fd, static_cast<off_t>(size)) != 0 || fstat(fd, &st) != 0) {
        // Past the file-size limit (ulimit -f) the area cannot be made.
        const DWORD why = errno == EFBIG ? ERROR_FILE_TOO_LARGE : ERROR_NOT_ENOUGH_MEMORY;
        close(fd);
        if (created) shm_unlink(obj);
        SetLastError(why);
        return nullptr;
      }
    }
    if (st.st_size == 0) {
      close(fd);
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
      close(fd);
      if (created) shm_unlink(obj);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    m->fd_ = fd;
    m->data_ = static_cast<unsigned char*>(p);
    m->size_ = static_cast<size_t>(st.st_size);
    m->created_ = created || reclaimed;
    return m;
  }
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}

bool SharedMemory::UsedByAnotherProcess() const {
  if (fd_ < 0) return false;
  // Every user of ours holds the shared lock: the exclusive one is had only
  // when no other opening holds it.
  const bool alone = flock(fd_, LOCK_EX | LOCK_NB) == 0;
  // A change of lock that fails gives up the lock held: it is taken again.
  while (flock(fd_, LOCK_SH) != 0 && errno == EINTR) {
  }
  if (alone) return HeldElsewhere(fd_);
  // Another opening holds it: this process's own (a library's copy of the
  // store) or another process's.
  struct stat st;
  return fstat(fd_, &st) != 0 || MappedByAProcess(st.st_ino);
}

SharedMemory::~SharedMemory() {
  if (data_) munmap(data_, size_);
  if (fd_ >= 0) {
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0 && !HeldElsewhere(fd_)) shm_unlink(objectName_.c_str());
    close(fd_);
  }
}
