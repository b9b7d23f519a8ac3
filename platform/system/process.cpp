/*
 * Starts other programs from an argument list with posix_spawn, finds them by name, and reports
 * failures as Windows error codes through SetLastError. SplitCommandLine and FindProgram feed
 * StartProgram, RunProgramCapturing and StartProgramWithChannel, and each of these spawns with
 * FreshSignals so the child begins with no blocked signals and default handlers. StartProgram
 * records every child in the unwaited set under childrenMu. WaitForProgram only waits for a pid it
 * finds there, and ReapFinished collects ended children at the next StartProgram.
 * RunProgramCapturing waits for its own child, and StartProgramWithChannel leaves waiting to its
 * caller.
 */
#include "platform/system/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/system/winerror.h"

// Passed to every posix_spawn below, so each child gets this process's current environment.
extern char** environ;

// Worked example: `run a\\\"b "c d" e""f` gives {"run", `a\"b`, "c d", "ef"}. Three backslashes
// before a quote leave one backslash and a literal quote, and each quote pair only toggles
// grouping.
std::vector<std::string> SplitCommandLine(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  auto blank = [&](size_t k) { return k < s.size() && (s[k] == ' ' || s[k] == '\t'); };
  while (blank(i)) ++i;
  // Empty or all-blank input gives an empty vector, which ExecuteCommandLine treats as file not
  // found.
  if (i >= s.size()) return out;
  // The program name: no backslash rules (paths are full of them).
  std::string prog;
  // An unterminated opening quote takes the rest of the line as the name. Text right after a
  // closing quote is joined to the name, so `"x y"z` gives `x yz`.
  if (s[i] == '"') {
    const size_t end = s.find('"', i + 1);
    prog = std::string(s.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
    i = end == std::string_view::npos ? s.size() : end + 1;
  }
  while (i < s.size() && !blank(i)) prog += s[i++];
  // The name is pushed even when empty, for example for a line of just `""`.
  out.push_back(prog);
  for (;;) {
    while (blank(i)) ++i;
    if (i >= s.size()) break;
    std::string arg;
    bool quoted = false;
    // A blank ends the argument only outside quotes. The quoted flag is kept per argument, so `"a
    // b` runs to the end of the line.
    while (i < s.size() && (quoted || !blank(i))) {
      if (s[i] == '\\') {
        size_t n = 0;
        while (i < s.size() && s[i] == '\\') ++n, ++i;
        if (i < s.size() && s[i] == '"') {
          // Example: 4 backslashes then a quote give 2 backslashes, and the quote then toggles
          // grouping; 5 give 2 and a literal quote.
          arg.append(n / 2, '\\');
          if (n % 2) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(n, '\\');
        }
      } else if (s[i] == '"') {
        // Only inside quotes does a doubled quote stand for one quote and keep the group open;
        // outside, the first quote just opens a group.
        if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += s[i++];
      }
    }
    // An argument written as `""` is pushed as an empty string, which is not the same as no
    // argument.
    out.push_back(arg);
  }
  return out;
}

namespace {

// A started program takes signals as a program started from a shell does,
// whatever this one holds back or ignores.
class FreshSignals {
 public:
  // The child gets an empty signal mask and the default action for every signal, whatever this
  // process blocks or ignores. Both flags are needed, or posix_spawn ignores the two settings.
  FreshSignals() {
    posix_spawnattr_init(&attr_);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~FreshSignals() { posix_spawnattr_destroy(&attr_); }
  FreshSignals(const FreshSignals&) = delete;
  FreshSignals& operator=(const FreshSignals&) = delete;
  // Callers pass `FreshSignals().Get()` straight into posix_spawn. The temporary lives until that
  // full expression ends, so the pointer stays valid for the call.
  const posix_spawnattr_t* Get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// Demands a regular file that access() allows executing and that also has at least one execute bit
// set.
bool IsExecutableFile(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(host.c_str(), X_OK) == 0 &&
         (st.st_mode & 0111) != 0;
}

bool FindOne(std::string_view name, std::string& hostPath) {
  // A backslash, slash or colon marks a path. Such a name is never searched for in PATH.
  const bool hasPath = name.find_first_of("\\/:") != std::string_view::npos;
  if (hasPath) {
    std::string h;
    if (ResolvePath(name, h) && IsExecutableFile(h)) {
      hostPath = h;
      return true;
    }
    return false;
  }
  std::vector<std::string> dirs;
  // The program's own folder is searched before any PATH entry.
  const std::string exe = ProgramFolder();
  if (!exe.empty()) dirs.push_back(exe);
  const char* path = std::getenv("PATH");
  // When PATH is unset this fixed list is used.
  std::string p = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t i = 0;
  // Using `<=` visits the last entry. Example: "/a::/b" gives "/a" and "/b", and the empty middle
  // entry is dropped.
  while (i <= p.size()) {
    size_t j = p.find(':', i);
    if (j == std::string::npos) j = p.size();
    if (j > i) dirs.push_back(SystemPath(p.substr(i, j - i)));  // empty entries (the current folder) are skipped
    i = j + 1;
  }
  for (auto& d : dirs) {
    std::string h;
    if (ResolvePath(IncludeTrailingPathDelimiter(d) + std::string(name), h) && IsExecutableFile(h)) {
      hostPath = h;
      return true;
    }
  }
  return false;
}

// childrenMu guards unwaited, which StartProgram fills and ReapFinished and WaitForProgram empty.
std::mutex childrenMu;
std::set<int> unwaited;  // started without a wait yet

void ReapFinished() {
  std::lock_guard g(childrenMu);
  for (auto it = unwaited.begin(); it != unwaited.end();) {
    int st;
    // WNOHANG returns 0 while the child still runs. A pid, or -1 for a child no longer waitable,
    // removes the entry.
    if (waitpid(*it, &st, WNOHANG) != 0) it = unwaited.erase(it);
    else ++it;
  }
}

}  // namespace

bool FindProgram(std::string_view name, std::string& hostPath) {
  if (name.empty()) return false;
  if (FindOne(name, hostPath)) return true;
  // Example: "tool.exe" not found is tried as "tool". The length test keeps a bare ".exe" from
  // becoming an empty name.
  if (name.size() > 4 && AnsiSameText(name.substr(name.size() - 4), ".exe"))
    return FindOne(name.substr(0, name.size() - 4), hostPath);
  return false;
}

bool StartProgram(std::string_view program, const std::vector<std::string>& args, int* pid) {
  // Collects earlier children that ended, so unwaited does not grow across many starts.
  ReapFinished();
  std::string host;
  if (!FindProgram(program, host)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // argv[0] is the name as the caller gave it, converted from Windows-1252 to UTF-8. The
  // executable run is the resolved host path.
  std::vector<std::string> argv{AnsiToUtf8(program)};
  for (auto& a : args) argv.push_back(AnsiToUtf8(a));
  std::vector<char*> ptrs;
  for (auto& a : argv) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  pid_t child = 0;
  const int rc = posix_spawn(&child, host.c_str(), nullptr, FreshSignals().Get(), ptrs.data(), environ);
  if (rc != 0) {
    // ENOENT maps to file not found, and every other spawn error maps to access denied.
    SetLastError(rc == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return false;
  }
  {
    std::lock_guard g(childrenMu);
    // Only recorded after a successful spawn, so WaitForProgram never waits for a pid this code
    // did not start.
    unwaited.insert(child);
  }
  if (pid) *pid = child;
  return true;
}

bool WaitForProgram(int pid, DWORD* exitCode) {
  {
    std::lock_guard g(childrenMu);
    // Removing the pid before waiting makes a second wait on the same pid fail with
    // ERROR_INVALID_HANDLE.
    if (!unwaited.erase(pid)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
  }
  int st = 0;
  pid_t r;
  // Retries only when a signal interrupts the wait.
  while ((r = waitpid(pid, &st, 0)) < 0 && errno == EINTR) {
  }
  if (r != pid) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // Example: a child ended by signal 9 reports 137, and one that called exit(3) reports 3.
  if (exitCode) *exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return true;
}

bool RunProgramAndWait(std::string_view program, const std::vector<std::string>& args, DWORD* exitCode) {
  int pid = 0;
  return StartProgram(program, args, &pid) && WaitForProgram(pid, exitCode);
}

bool RunProgramCapturing(std::string_view program, const std::vector<std::string>& args, std::string& out,
                         std::string& err, DWORD* exitCode, size_t maxBytes, bool* cut) {
  out.clear();
  err.clear();
  if (cut) *cut = false;
  std::string host;
  if (!FindProgram(program, host)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  int outPipe[2], errPipe[2];
  // O_CLOEXEC keeps these ends out of the child. The dup2 actions below clear the flag only on its
  // descriptors 1 and 2.
  if (pipe2(outPipe, O_CLOEXEC) != 0) return false;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return false;
  }
  std::vector<std::string> argv{AnsiToUtf8(program)};
  for (auto& a : args) argv.push_back(AnsiToUtf8(a));
  std::vector<char*> ptrs;
  for (auto& a : argv) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  pid_t child = 0;
  const int rc = posix_spawn(&child, host.c_str(), &actions, FreshSignals().Get(), ptrs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write ends, or its reads would never see end-of-file after the child
  // exits.
  close(outPipe[1]);
  close(errPipe[1]);
  if (rc != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    SetLastError(rc == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return false;
  }
  // Both streams at once: a program that fills one pipe while we wait on
  // the other would wait for ever.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* into[2] = {&out, &err};
  int live = 2;
  char buf[65536];
  while (live > 0) {
    // A timeout of -1 blocks until either pipe has data or closes. A poll error other than EINTR
    // ends reading, and the pipes are closed after the loop.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      // End-of-file or a read error closes that stream only; the loop runs until both are closed.
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --live;
        continue;
      }
      // Example: maxBytes 10, 8 bytes kept, 5 read: room is 2, two bytes are appended and *cut is
      // set. Reading goes on so the child never blocks on a full pipe.
      const size_t room = maxBytes - std::min(maxBytes, into[i]->size());
      into[i]->append(buf, std::min(room, static_cast<size_t>(n)));
      if (static_cast<size_t>(n) > room && cut) *cut = true;
    }
  }
  for (const pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  int st = 0;
  pid_t r;
  while ((r = waitpid(child, &st, 0)) < 0 && errno == EINTR) {
  }
  // When waitpid fails, the exit code is 128 with no signal added.
  if (exitCode) *exitCode = r == child && WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (r == child ? WTERMSIG(st) : 0);
  return true;
}

namespace {

// Strips blanks and tabs at both ends before splitting.
std::vector<std::string> SplitTrimmed(std::string_view cmd) {
  while (!cmd.empty() && (cmd.front() == ' ' || cmd.front() == '\t')) cmd.remove_prefix(1);
  while (!cmd.empty() && (cmd.back() == ' ' || cmd.back() == '\t')) cmd.remove_suffix(1);
  return SplitCommandLine(cmd);
}

}  // namespace

bool ExecuteCommandLine(std::string_view commandLine, int* pid) {
  auto parts = SplitTrimmed(commandLine);
  if (parts.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // The first part is the program and the rest are its arguments.
  const std::string prog = parts[0];
  parts.erase(parts.begin());
  return StartProgram(prog, parts, pid);
}

bool ExecuteCommandLineAndWait(std::string_view commandLine, DWORD* exitCode) {
  int pid = 0;
  // Combines the start and the wait, with the same rules as RunProgramAndWait.
  return ExecuteCommandLine(commandLine, &pid) && WaitForProgram(pid, exitCode);
}

bool StartProgramWithChannel(const std::string& hostPath, const std::vector<std::string>& args, int& pid,
                             int& channel) {
  int ends[2];
  // SOCK_CLOEXEC keeps both ends out of other spawned children. The child's copies on descriptors
  // 0 and 1 are the only ones that survive its exec.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  // The path and arguments go to the child unchanged, with no name search and no Windows-1252
  // conversion.
  std::vector<std::string> argv{hostPath};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> ptrs;
  for (auto& a : argv) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the copies only.
  posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  pid_t child = 0;
  const int rc = posix_spawn(&child, hostPath.c_str(), &actions, FreshSignals().Get(), ptrs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent keeps only ends[0]. Closing ends[1] lets it see end-of-file once the child closes
  // its standard input and output.
  close(ends[1]);
  if (rc != 0) {
    close(ends[0]);
    SetLastError(rc == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return false;
  }
  // This pid is not added to unwaited.
  pid = child;
  channel = ends[0];
  return true;
}
