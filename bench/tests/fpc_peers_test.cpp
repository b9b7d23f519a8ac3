// Where the speed benchmarks find Free Pascal's i386 compiler: stand-in
// programs named ppc386 in folders laid out as an installation is.
#include "bench/support/fpc_peers.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/settingnotice.h"
#include "platform/tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Sets a variable for one scope, then puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// An installation's version folder holding an executable ppc386 and, when
// asked, its units.
std::string Install(const std::string& folder, bool units) {
  fs::create_directories(folder);
  if (units) fs::create_directories(folder + "/units/i386-linux");
  const std::string ppc = folder + "/ppc386";
  WriteWholeFile(ppc, "#!/bin/sh\n[ \"$1\" = -iTP ] && echo i386\n");
  chmod(ppc.c_str(), 0755);
  return ppc;
}

TEST(FpcPeers, Ppc386ComesFromTheSettingThenTheBuildFolderThenPath) {
  TempDir dir;
  const std::string set = Install(dir / "own/3.2.2", true);
  const std::string built = Install(dir / "build/fpc-i386/usr/lib/i386-linux-gnu/fpc/3.2.2", true);
  const std::string inPath = Install(dir / "lib/fpc/3.2.2", true);
  fs::create_directories(dir / "bin");
  fs::create_symlink(inPath, dir / "bin/ppc386");
  ScopedEnv path("PATH", "/nonexistent::" + (dir / "bin"));

  {
    ScopedEnv setting("KOV_PPC386", set);
    const fpc_peers::Ppc386 p = fpc_peers::FindPpc386(dir / "build");
    EXPECT_EQ(p.compiler, set);
    EXPECT_EQ(p.units, dir / "own/3.2.2/units/i386-linux");
  }
  // A setting that names no program is said; the others stand in, or none.
  WriteWholeFile(dir / "own/plain", "");
  // A program that runs but is no i386 compiler (the native one, /bin/true).
  WriteWholeFile(dir / "own/other", "#!/bin/sh\n[ \"$1\" = -iTP ] && echo x86_64\n");
  chmod((dir / "own/other").c_str(), 0755);
  const struct {
    std::string value, why;
  } bad[] = {{dir / "own/absent", "no such file"},
             {dir / "own", "not a file"},
             {dir / "own/plain", "it cannot be run"},
             {dir / "own/other", "not Free Pascal's i386 compiler: -iTP does not answer i386"}};
  for (const auto& c : bad) {
    ScopedEnv setting("KOV_PPC386", c.value);
    std::vector<std::string> said;
    SetSettingNoticeSink([&](const std::string& text) { said.push_back(text); });
    EXPECT_EQ(fpc_peers::FindPpc386(dir / "build").compiler, built) << c.value;
    EXPECT_EQ(fpc_peers::FindPpc386(dir / "nowhere").compiler, dir / "bin/ppc386") << c.value;
    {
      ScopedEnv nothing("PATH", "/nonexistent");
      EXPECT_EQ(fpc_peers::FindPpc386(dir / "nowhere").compiler, "") << c.value;
    }
    SetSettingNoticeSink(nullptr);
    const std::string head = "KOV_PPC386=\"" + c.value + "\" is not used (" + c.why + "); ";
    EXPECT_EQ(said, (std::vector<std::string>{head + built + " is used instead",
                                              head + dir / "bin/ppc386" + " is used instead",
                                              head + "no ppc386 ratio is given"}));
  }
  ScopedEnv unset("KOV_PPC386", "");
  EXPECT_EQ(fpc_peers::FindPpc386(dir / "build").compiler, built);
  const fpc_peers::Ppc386 p = fpc_peers::FindPpc386(dir / "elsewhere");
  EXPECT_EQ(p.compiler, dir / "bin/ppc386");
  EXPECT_EQ(p.units, dir / "lib/fpc/3.2.2/units/i386-linux") << "beside the program the link leads to";

  // A file of that name that cannot run is passed over.
  chmod(inPath.c_str(), 0644);
  EXPECT_EQ(fpc_peers::FindPpc386(dir / "elsewhere").compiler, "");
}

}  // namespace
