// A full disk for this process alone: while it lives, no file grows past
// `bytes` (RLIMIT_FSIZE, as `ulimit -f` sets it for a program), and a write
// past it fails with EFBIG instead of ending the process (SIGXFSZ ignored).
// Any user, no mount. Made fixtures first: a file made under the limit is
// held to it too.
#pragma once
#include <signal.h>
#include <sys/resource.h>

#include <string>

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  // False (with the reason) when a lower hard limit is set already.
  bool Set(std::string& why) const;

 private:
  struct rlimit was_ {};
  struct sigaction oldAction_ {};
  bool set_ = false;
  std::string why_;
};
