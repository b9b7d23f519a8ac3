/*
 * Chooses the user's settings and data folders from the XDG variables or from HOME. Under the test
 * runner, it instead uses a private folder that mkdtemp makes once per process and that the making
 * process removes at exit. The mutex guards only the making of that folder. Home writes the chosen
 * test path back into the environment, so programs started afterwards find the same folder.
 */
#include "platform/system/userfolders.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace {

std::mutex mu;
std::string ownFolder;
pid_t owner = 0;

void RemoveOwnFolder() {
  // A forked child that ends leaves the folder to its parent.
  if (getpid() != owner) return;
  std::error_code ec;
  std::filesystem::remove_all(ownFolder, ec);
}

std::string Home(const char* variable, const char* underHome, const char* inTestFolder) {
  // A set, non-empty variable always wins, even under the test runner.
  if (const char* x = std::getenv(variable); x && *x) return x;
  if (UnderTestRunner()) {
    if (const std::string own = TestOwnFolder(); !own.empty()) {
      const std::string folder = own + "/" + inTestFolder;
      // The programs the test starts find the same folder.
      setenv(variable, folder.c_str(), 1);
      return folder;
    }
  }
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/" + underHome;
}

}  // namespace

bool UnderTestRunner() {
  const char* t = std::getenv("KOV_TEST");
  return t && *t;
}

std::string TestOwnFolder() {
  if (!UnderTestRunner()) return {};
  std::lock_guard g(mu);
  if (ownFolder.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kovtest-home.XXXXXX";
    // mkdtemp fills in the XXXXXX in place. On failure ownFolder stays empty, so a later call
    // tries again.
    if (!mkdtemp(tmpl.data())) return {};
    ownFolder = tmpl;
    // Recorded so that RemoveOwnFolder can tell the process that made the folder from its forked
    // children.
    owner = getpid();
    std::atexit(RemoveOwnFolder);
  }
  return ownFolder;
}

std::string UserConfigHome() { return Home("XDG_CONFIG_HOME", ".config", "config"); }
std::string UserDataHome() { return Home("XDG_DATA_HOME", ".local/share", "data"); }
