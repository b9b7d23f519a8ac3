// The files the settings give the program's simulated card: only regular
// files are read or written, so that nothing blocks on a FIFO or fills the
// memory from a device; a file that cannot be used is said, and the card
// is made all the same.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system/settingnotice.h"
#include "platform/tests/support/spawn_self.h"
#include "platform/tests/support/temp_dir.h"
#include "profibus/sim/bus.h"
#include "profibus/sim/simcard.h"

namespace {

// Run in a process of its own, as the card is made once per process: makes
// the program's card, then writes how many stations it has and what was said.
TEST(SimFiles, Child) {
  const char* out = std::getenv("KOV_SIM_FILES_CHILD");
  if (!out) GTEST_SKIP() << "runs only as the child of the files test";
  // A file that blocks the making ends the child, and so fails the test,
  // rather than hanging it.
  alarm(120);
  std::vector<std::string> said;
  SetSettingNoticeSink([&](const std::string& text) { said.push_back(text); });
  const size_t stations = dpsim::DefaultSimCard().Bus().Slaves().size();
  SetSettingNoticeSink(nullptr);
  std::ofstream result(out);
  result << stations << "\n";
  for (const std::string& s : said) result << s << "\n";
}

TEST(SimFiles, OnlyRegularFilesAreTakenAndWhatIsNotIsSaid) {
  TempDir dir;
  const std::string fifo = dir / "fifo", folder = dir / "folder", big = dir / "big.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  WriteWholeFile(big, std::string((1 << 20) + 1, '\n'));
  const std::string noBus = "; a bus without stations is used instead", noLog = "; the bus is logged nowhere";
  constexpr size_t kDefaultStations = 3;
  const struct {
    const char* setting;
    std::string value, says;
    size_t stations;
  } cases[] = {
      {"KOV_SIM_BUS", fifo, "(not a regular file)" + noBus, 0},
      {"KOV_SIM_BUS", folder, "(not a regular file)" + noBus, 0},
      {"KOV_SIM_BUS", "/dev/zero", "(not a regular file)" + noBus, 0},
      {"KOV_SIM_BUS", big, "(larger than 1 MB)" + noBus, 0},
      {"KOV_SIM_BUS", dir / "missing", "(cannot open: No such file or directory)" + noBus, 0},
      {"KOV_SIM_LOG", fifo, "(not a regular file)" + noLog, kDefaultStations},
      {"KOV_SIM_LOG", folder, "(not a regular file)" + noLog, kDefaultStations},
      {"KOV_SIM_LOG", "/dev/null", "(not a regular file)" + noLog, kDefaultStations},
  };
  const std::string out = dir / "result";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + "=" + c.value);
    ASSERT_EQ(RunSelfTest("SimFiles.Child", {"KOV_SIM_FILES_CHILD=" + out, std::string(c.setting) + "=" + c.value}),
              0);
    EXPECT_EQ(ReadWholeFile(out), std::to_string(c.stations) + "\n" + c.setting + "=\"" + c.value +
                                      "\" is not used " + c.says + "\n");
  }
  // A log that is a file, or none yet, is written; the FIFO was never opened.
  ASSERT_EQ(RunSelfTest("SimFiles.Child", {"KOV_SIM_FILES_CHILD=" + out, "KOV_SIM_LOG=" + (dir / "bus.log")}), 0);
  EXPECT_EQ(ReadWholeFile(out), std::to_string(kDefaultStations) + "\n");
  struct stat st;
  EXPECT_EQ(stat((dir / "bus.log").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

}  // namespace
