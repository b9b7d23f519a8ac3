// A hold that one process at a time has on a thing (a card and its bus): a
// lock on a file that the kernel drops when the process ends, however it
// ends, so a killed holder never leaves the thing held. A second process is
// told who holds it.
#pragma once
#include <memory>
#include <string>
#include <string_view>

class ProcessHold {
 public:
  // Holds a file that exists (a device's own file). nullptr when another
  // process holds it, `refusal` then saying "in use by <program> (pid <n>)",
  // or when the file cannot be opened, `refusal` saying why.
  static std::unique_ptr<ProcessHold> OnFile(const std::string& path, std::string& refusal);
  // Holds a name among the shared-memory objects of SharedMemoryPrefix(), for
  // things there is one of per set of programs that share their areas (the
  // simulated card). The object is made when missing and removed by the
  // holder that lets go.
  static std::unique_ptr<ProcessHold> OnSharedName(std::string_view name, std::string& refusal);
  ~ProcessHold();
  ProcessHold(const ProcessHold&) = delete;
  ProcessHold& operator=(const ProcessHold&) = delete;

 private:
  ProcessHold() = default;
  int fd_ = -1;
  int owner_ = 0;           // the process that took the hold
  std::string objectName_;  // the shared-memory object to remove; empty for a file
};

// The process that holds the lock on the file open as `fd`, as
// "<program> (pid <n>)"; empty when the system does not say.
std::string FileLockHolder(int fd);
