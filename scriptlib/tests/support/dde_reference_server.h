// The reference DDE server as a child process of a test.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

// The reference server as a child process, stopped with the object.
class ReferenceServer {
 public:
  explicit ReferenceServer(std::vector<std::string> args) {
    const std::string program = KOV_BINARY_DIR "/tools/ddeserver/ddeserver";
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    if (posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    // It prints its socket once it listens; bounded, should it never start.
    std::string line;
    char c;
    pollfd p{out[0], POLLIN, 0};
    while (pid_ > 0 && poll(&p, 1, 30000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    socket_ = line;
  }
  ~ReferenceServer() { Stop(); }
  // The exit status once it ended.
  int Stop() {
    int st = 0;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, &st, 0);
      pid_ = 0;
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  const std::string& socket() const { return socket_; }

 private:
  pid_t pid_ = 0;
  std::string socket_;
};
