#include "ordinary_user.h"

#include <unistd.h>

namespace {
constexpr uid_t kNobody = 65534;
}

OrdinaryUser::OrdinaryUser() {
  if (geteuid() != 0) return;
  // The group first: once the user is no longer root it cannot change it.
  taken_ = setegid(kNobody) == 0 && seteuid(kNobody) == 0;
  switched_ = true;
}

OrdinaryUser::~OrdinaryUser() {
  if (!switched_) return;
  if (seteuid(0) != 0 || setegid(0) != 0) _exit(99);  // a test left as nobody would fail in strange ways
}
