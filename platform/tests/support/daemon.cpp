/*
 * Starts, stops and waits on child processes for tests through posix_spawn. StartDaemon passes
 * extraEnv followed by the whole current environment, takes stdin from /dev/null, and appends
 * stdout and stderr to log. Its pid is what StopDaemon and DaemonRunning take, and RunToEnd is
 * StartDaemon plus a blocking wait.
 */
#include "daemon.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int StartDaemon(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const std::string& log) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env(extraEnv);
  for (char** e = environ; *e; ++e) env.push_back(*e);
  std::vector<char*> envp;
  // envp points into env's strings, so env must outlive the posix_spawnp call.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // The actions run in order, so stderr becomes a copy of the log descriptor opened just above.
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = 0;
  // posix_spawnp searches the PATH, so bare names such as "dbus-daemon" work.
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : 0;
}

void StopDaemon(int pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// WNOHANG gives 0 while the child lives. Once it has ended, this call reaps it and later calls
// fail, so the answer stays false.
bool DaemonRunning(int pid) { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

int RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const std::string& log) {
  const int pid = StartDaemon(argv, extraEnv, log);
  if (pid <= 0) return -1;
  int status = 0;
  // A child ended by a signal gives -1, as a child that never ran does.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
