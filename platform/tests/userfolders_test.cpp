/*
 * Checks how the registry file, the print folder and a test's own folder are chosen from the
 * environment. Environment keeps each variable's value from before its first change and puts them
 * all back on destruction, so a case may set and unset freely. Output collects a shell command's
 * standard output, which shows what started programs inherit.
 */
#include "platform/system/userfolders.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/draw/printer.h"
#include "platform/system/registry.h"
#include "support/temp_dir.h"

namespace {

// Sets variables for one case and puts the process's environment back after.
class Environment {
 public:
  ~Environment() {
    for (const auto& [name, value] : saved_)
      value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
  }
  void Set(const std::string& name, const char* value) {
    // Only the first Set of a name saves its value, so later Sets in the same case cannot replace
    // the value to restore.
    if (!saved_.count(name)) {
      const char* v = std::getenv(name.c_str());
      saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    value ? setenv(name.c_str(), value, 1) : unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    // Reads until fread returns 0; when popen fails the result is an empty string.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST(UserFolders, UnderTheTestRunnerTheUsersFoldersAreTheTestsOwnAndItsChildrensToo) {
  Environment env;
  for (const char* v : {"KOV_REGISTRY_FILE", "KOV_PRINT_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) env.Set(v, nullptr);
  env.Set("HOME", "/home/someone");
  env.Set("KOV_TEST", "1");
  const std::string own = TestOwnFolder();
  ASSERT_FALSE(own.empty());
  EXPECT_TRUE(std::filesystem::is_directory(own));
  // An empty name drops any file set before, so RegistryFile is worked out from the environment
  // again. It is called again at the end so later tests do not keep this one's file.
  SetRegistryFile("");
  EXPECT_EQ(RegistryFile(), own + "/config/kovant/registry");
  EXPECT_EQ(DefaultPrintFolder(), own + "/data/kovant/print");
  // A program the test starts finds the same folders.
  EXPECT_EQ(Output("echo \"$XDG_CONFIG_HOME|$XDG_DATA_HOME\""), own + "/config|" + own + "/data\n");
  SetRegistryFile("");
}

TEST(UserFolders, SettingsComeFirstThenTheXdgFoldersThenHome) {
  struct Case {
    const char* test;
    const char* registryFile;
    const char* printDir;
    const char* config;
    const char* data;
    std::string registry, print;
  };
  // Explicit KOV_REGISTRY_FILE and KOV_PRINT_DIR come first, then XDG_CONFIG_HOME and
  // XDG_DATA_HOME, then HOME's .config and .local/share. KOV_TEST does not override what a case
  // sets itself.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, nullptr, "/home/someone/.config/kovant/registry",
       "/home/someone/.local/share/kovant/print"},
      {nullptr, nullptr, nullptr, "/cfg", "/dat", "/cfg/kovant/registry", "/dat/kovant/print"},
      // What a test sets itself holds under the runner too.
      {"1", nullptr, nullptr, "/cfg", "/dat", "/cfg/kovant/registry", "/dat/kovant/print"},
      {"1", "/elsewhere/reg", "/elsewhere/print", "/cfg", "/dat", "/elsewhere/reg", "/elsewhere/print"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.test ? "test " : "") + (c.registryFile ? c.registryFile : "") + (c.config ? c.config : ""));
    Environment env;
    env.Set("HOME", "/home/someone");
    env.Set("KOV_TEST", c.test);
    env.Set("KOV_REGISTRY_FILE", c.registryFile);
    env.Set("KOV_PRINT_DIR", c.printDir);
    env.Set("XDG_CONFIG_HOME", c.config);
    env.Set("XDG_DATA_HOME", c.data);
    SetRegistryFile("");
    EXPECT_EQ(RegistryFile(), c.registry);
    EXPECT_EQ(DefaultPrintFolder(), c.print);
    if (!c.test) {
      EXPECT_EQ(TestOwnFolder(), "");
    }
  }
  SetRegistryFile("");
}

TEST(UserFolders, TheTestsOwnFolderGoesWithTheProgramThatMadeIt) {
  TempDir dir;
  // A child that makes the folder, writes into it and ends: nothing is left.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The child runs only the first test, with KOV_TEST set and TMPDIR pointing at an empty
  // temporary folder. That folder must be empty after the child ends, so whatever the child made
  // there went with it.
  const std::string command = "KOV_TEST=1 TMPDIR='" + dir.path() + "' '" + self +
                              "' --gtest_filter=UserFolders.UnderTheTestRunner* >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
