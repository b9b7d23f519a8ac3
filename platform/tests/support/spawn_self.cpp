/*
 * Starts this same test program again as a separate child process limited to the named test, and
 * waits for its exit code. The child's environment is the extra entries, then this process's
 * shared-memory prefix, then everything inherited.
 */
#include "spawn_self.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/sharedmem.h"

extern char** environ;

int RunSelfTest(const std::string& testName, const std::vector<std::string>& extraEnv) {
  char self[4096];
  // readlink does not add a terminator, so one byte is kept free for it; a failure or empty result
  // gives -1.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = '\0';
  std::vector<std::string> args = {self, "--gtest_filter=" + testName};
  std::vector<std::string> env = extraEnv;
  env.push_back("KOV_SHM_PREFIX=" + SharedMemoryPrefix());
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  for (auto& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
