// The small engine program (engine_probe.cpp) started on the exchange
// library and the simulated card, for tests that need a second program on
// the card.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/tests/support/temp_dir.h"
#include "profibus/sim/simcard.h"

extern char** environ;

// An engine probe on the library with its standard input and output piped
// to this process and its standard error kept in a file.
class Probe {
 public:
  Probe(const std::string& how, const std::string& errFile) : err_(errFile) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {KOV_BINARY_DIR "/exchange/engine_probe",
                                     KOV_BINARY_DIR "/lib/kovant/Kovdp10.so", std::to_string(dpsim::kSimCardAddress),
                                     how};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Probe() {
    CloseInput();
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  pid_t Pid() const { return pid_; }
  // The first line it writes (empty when it ends first).
  std::string Line() {
    std::string line;
    char c;
    while (::read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  void CloseInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }
  // Its exit code; -1 when it did not exit by itself.
  int Wait() {
    int status = 0;
    const bool ended = pid_ > 0 && waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Said() const { return ReadWholeFile(err_); }

 private:
  std::string err_;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
};

