#include "ordinary_user.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr long kNobody = 65534;

// The kernel keeps credentials per thread; the C library's seteuid() makes
// every thread of the process follow, by signals that a thread waiting
// inside the user-mode emulator never answers. The raw calls change this
// thread alone, which is the one that makes the calls of the test.
#ifdef SYS_setresuid32
constexpr long kSetResUid = SYS_setresuid32, kSetResGid = SYS_setresgid32;
#else
constexpr long kSetResUid = SYS_setresuid, kSetResGid = SYS_setresgid;
#endif

bool Effective(long call, long id) { return syscall(call, -1L, id, -1L) == 0; }

}  // namespace

OrdinaryUser::OrdinaryUser() {
  if (geteuid() != 0) return;
  // The group first: once the user is no longer root it cannot change it.
  taken_ = Effective(kSetResGid, kNobody) && Effective(kSetResUid, kNobody);
  switched_ = true;
}

OrdinaryUser::~OrdinaryUser() {
  if (!switched_) return;
  // A test left as nobody would fail in strange ways.
  if (!Effective(kSetResUid, 0) || !Effective(kSetResGid, 0)) _exit(99);
}
