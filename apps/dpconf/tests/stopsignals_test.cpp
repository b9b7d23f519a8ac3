// The configurator ended by the system: SIGTERM, SIGINT and SIGHUP end it through
// its normal ending, with status 0, and the shared areas it used are gone
// with it (a killed program would leave them behind).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "apps/dpconf/stopsignals.h"
#include "platform/system/files.h"
#include "platform/system/process.h"
#include "platform/system/sharedmem.h"
#include "platform/tests/support/temp_dir.h"
#include "profibus/screens/demoproject.h"
#include "runtime/stores/globalvars.h"

namespace {

bool AreaExists(const char* name) {
  const int fd = shm_open(SharedMemoryObjectName(name).c_str(), O_RDONLY, 0);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

void Pause() {
  const timespec ms{0, 1000000};
  nanosleep(&ms, nullptr);
}

// True when the program ended by the deadline; else it is killed, and false.
bool WaitForEnd(int pid, std::chrono::steady_clock::time_point deadline, int& status) {
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    Pause();
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  return ended;
}

TEST(StopSignals, EndTheConfiguratorThroughItsNormalEnding) {
  TempDir dir;
  std::string error;
  // The demo project made current in this test's own registry, which the
  // program shares with its areas.
  ASSERT_TRUE(BuildDemoProject(dir / "demo", true, error)) << error;
  SharedMemoryPrefix();
  unsetenv("DISPLAY");
  setenv("KOV_RUN_SECONDS", "600", 1);
  setenv("KOV_CARD", "sim", 1);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    int pid = 0;
    ASSERT_TRUE(StartProgram(KOV_BINARY_DIR "/bin/dpconf", {}, &pid));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    bool ended = false;
    // Polled: the program says nothing when its areas are open.
    while (!AreaExists(kPlcVarAreaName) && !ended && std::chrono::steady_clock::now() < deadline) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      Pause();
    }
    ASSERT_FALSE(ended) << "the program ended before it was signalled";
    ASSERT_TRUE(AreaExists(kPlcVarAreaName));
    kill(pid, sig);
    ended = WaitForEnd(pid, deadline, status);
    ASSERT_TRUE(ended) << "still running after the signal";
    EXPECT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(AreaExists(kPlcVarAreaName));
  }
}

// Without a display nobody can answer a question: a configuration file
// refused at the start (here cut short) is kept as it is through the timed
// run's end, and no unit is built from the empty table the grid shows.
TEST(Unattended, ARefusedConfigurationFileIsNeverReplacedUnasked) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(BuildDemoProject(dir / "demo", true, error)) << error;
  const std::string file = dir / "demo/DPCONF.DP";
  std::string damaged = ReadWholeFile(file);
  ASSERT_GT(damaged.size(), 1000u);
  damaged.resize(1000);
  WriteWholeFile(file, damaged);
  SharedMemoryPrefix();
  unsetenv("DISPLAY");
  setenv("KOV_RUN_SECONDS", "1", 1);
  setenv("KOV_CARD", "sim", 1);
  int pid = 0;
  ASSERT_TRUE(StartProgram(KOV_BINARY_DIR "/bin/dpconf", {}, &pid));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int status = 0;
  const bool ended = WaitForEnd(pid, deadline, status);
  ASSERT_TRUE(ended) << "the timed run did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string left = ReadWholeFile(file);
  EXPECT_TRUE(left == damaged) << "the refused file was replaced by " << left.size() << " bytes";
  for (const char* built : {"PCKOVDP.QPU", "PCKOVDP.Pas", "Serveur.cfg"})
    EXPECT_FALSE(FileExists(dir / ("demo/" + std::string(built)))) << built;
}

// The first signal asks for the normal ending; a second one, of either
// kind, ends the program at once, as it ends a program that never caught
// them.
TEST(StopSignals, ASecondSignalOfEitherKindEndsAtOnce) {
  const int pairs[][2] = {{SIGINT, SIGTERM}, {SIGTERM, SIGINT}, {SIGINT, SIGINT}, {SIGHUP, SIGHUP}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(std::string(strsignal(p[0])) + " then " + strsignal(p[1]));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      CatchStopSignals();
      raise(p[0]);
      if (!TakeStopRequest()) _exit(4);  // the first one was lost
      raise(p[1]);
      _exit(3);  // the second one was lost
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "ended with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), p[1]);
  }
}

// Started to outlive its terminal (nohup), the program takes no hangup for
// a stop.
TEST(StopSignals, AnIgnoredHangupStaysIgnored) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGHUP, SIG_IGN);
    CatchStopSignals();
    raise(SIGHUP);
    _exit(TakeStopRequest() ? 3 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the hangup was taken for a stop";
}

}  // namespace
