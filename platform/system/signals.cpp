/*
 * On i386, rewrites the calling thread's own thread-area descriptor from inside a signal handler,
 * and installs a SIGXFSZ handler that does only that, so a write past the file-size limit fails
 * with EFBIG.
 */
#include "platform/system/signals.h"

#include <signal.h>

#include <cerrno>
#include <cstdint>

#if defined(__i386__)
#include <asm/ldt.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

void KeepThreadAreaAcrossSignalReturn() {
#if defined(__i386__)
  const int saved = errno;
  uint16_t selector;
  uint32_t self;
  __asm__ volatile("mov %%gs, %0" : "=r"(selector));
  // The thread control block begins with its own address.
  __asm__ volatile("mov %%gs:0, %0" : "=r"(self));
  user_desc area{};
  // The selector's low three bits hold the privilege level and table flag, so shifting them off
  // leaves the descriptor entry index.
  area.entry_number = selector >> 3;
  area.base_addr = self;
  area.limit = 0xFFFFF;
  area.seg_32bit = 1;
  area.limit_in_pages = 1;
  area.useable = 1;
  if (selector != 0) syscall(SYS_set_thread_area, &area);
  errno = saved;
#endif
}

namespace {
void OnFileSizeSignal(int) { KeepThreadAreaAcrossSignalReturn(); }
}  // namespace

void FailWritesPastFileSizeLimit() {
  struct sigaction sa {};
  sa.sa_handler = OnFileSizeSignal;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGXFSZ, &sa, nullptr);
}
