/*
 * Lowers this process's soft RLIMIT_FSIZE for the object's lifetime with SIGXFSZ ignored, keeping
 * the old limit and handler in was_ and oldAction_. set_ records whether the change took, and the
 * destructor undoes it only then.
 */
#include "file_size_limit.h"

#include <cerrno>
#include <cstring>

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  if (getrlimit(RLIMIT_FSIZE, &was_) != 0) {
    why_ = std::string("getrlimit: ") + std::strerror(errno);
    return;
  }
  // The hard limit is left as it was, so the soft limit cannot rise above it; for example, hard
  // 1000 with bytes 4096 is refused.
  if (was_.rlim_max != RLIM_INFINITY && was_.rlim_max < bytes) {
    why_ = "the file-size limit is lower already";
    return;
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  // SIGXFSZ is ignored before the limit drops, so no write in between can end the process.
  sigaction(SIGXFSZ, &ignore, &oldAction_);
  struct rlimit low = was_;
  low.rlim_cur = bytes;
  set_ = setrlimit(RLIMIT_FSIZE, &low) == 0;
  if (!set_) {
    why_ = std::string("setrlimit: ") + std::strerror(errno);
    sigaction(SIGXFSZ, &oldAction_, nullptr);
  }
}

FileSizeLimit::~FileSizeLimit() {
  if (!set_) return;
  setrlimit(RLIMIT_FSIZE, &was_);
  sigaction(SIGXFSZ, &oldAction_, nullptr);
}

bool FileSizeLimit::Set(std::string& why) const {
  why = why_;
  return set_;
}
