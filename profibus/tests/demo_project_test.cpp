/*
 * Checks what BuildDemoProject and PrepareFirstRun leave on disk and in the registry, using a
 * scratch registry and a scratch folder for each test. The first test reads the generated
 * DPCONF.DP back as raw ConfDp records followed by a 9-byte trailer, then checks the generated
 * variable unit, MVarGlob.QPU, and its source, MVarGlob.pas. The other tests cover when the demo
 * folder is registered as the current project and what happens when the folder or a registered
 * project already exists. ReadProjectFolder is called after each build so the registry, not the
 * global ProjectFolder, decides what counts as current.
 */
#include "profibus/screens/demoproject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/system/files.h"
#include "platform/system/registry.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/tests/support/temp_registry.h"
#include "profibus/config/confdp.h"
#include "profibus/config/dpconfig.h"
#include "profibus/config/projectfolder.h"
#include "profibus/sim/simcard.h"
#include "runtime/stores/qpuformat.h"

namespace {

// Copies 4 bytes starting at offset at into a uint32_t; memcpy avoids an unaligned read from the
// string's buffer, and the bytes are taken in host order.
uint32_t Le32(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The records the default bus needs, in grid order: a head station, then one
// record per module direction, each direction with its storage variable.
struct Expected {
  int station;
  bool head;
  const char* model;
  const char* prmInit;
  int in, out;
  const char* storage;
};
// Rows of the first test's table, matched against the file's records in order from records[0];
// every later record up to the 128th must be unused.
const Expected kRecords[] = {
    {2, true, "KSIM simulated I/O station", "", 0, 0, ""},
    {2, false, "2 Byte In/Out", "$31", 2, 0, "In2_1"},
    {2, false, "2 Byte In/Out", "", 0, 2, "Out2_1"},
    {3, true, "KSIM simulated I/O station", "", 0, 0, ""},
    {3, false, "4 Byte In", "$13", 4, 0, "In3_1"},
    {3, false, "4 Byte Out", "$23", 0, 4, "Out3_1"},
    {4, true, "KSIM simulated I/O station", "", 0, 0, ""},
    {4, false, "4 Byte In", "$13", 4, 0, "In4_1"},
};

// Each test gets its own scratch registry and scratch directory, so registrations and files never
// leak between tests.
class DemoProject : public ::testing::Test {
 protected:
  TempRegistry registry_;
  TempDir tmp_;
  // Declared after tmp_, so tmp_ is already constructed when this path is built from it.
  std::string folder_ = tmp_ / "Projets/Demo";
};

TEST_F(DemoProject, ConfiguresEveryDefaultStationFromTheGsdFile) {
  // The configurator's own table is left as it was.
  std::memset(&SlaveConfTable, 0, sizeof SlaveConfTable);
  // A marker in the configurator's global table; reading 77 back proves BuildDemoProject writes
  // its records without going through SlaveConfTable.
  SlaveConfTable[5].NumEsclave = 77;
  std::string error;
  ASSERT_TRUE(BuildDemoProject(folder_, false, error)) << error;
  EXPECT_EQ(SlaveConfTable[5].NumEsclave, 77);
  SlaveConfTable[5].NumEsclave = 0;

  EXPECT_EQ(ReadWholeFile(folder_ + "/" + dpsim::kDefaultGsdFileName), dpsim::DefaultGsdText());
  const std::string dp = ReadWholeFile(folder_ + "/DPCONF.DP");
  // 128 records of 1807 bytes make 231296 bytes, plus a 9-byte trailer (1 chained byte, 4 speed
  // bytes, 4 address bytes) gives 231305.
  ASSERT_EQ(dp.size(), 231305u);
  // The file is read as a plain array of ConfDp structures, so the on-disk layout must match the
  // in-memory struct exactly.
  const auto* records = reinterpret_cast<const ConfDp*>(dp.data());
  // Every record stores the GSD file's path as the system spells it, not as this test builds it.
  const std::string gsd = SystemPath(folder_ + "/" + dpsim::kDefaultGsdFileName);
  size_t i = 0;
  for (const Expected& e : kRecords) {
    SCOPED_TRACE(i);
    const ConfDp& r = records[i++];
    EXPECT_EQ(r.NumEsclave, e.station);
    EXPECT_EQ(r.TeteDeBus, e.head ? 1 : 0);
    EXPECT_EQ(r.Model_name.Text(), e.model);
    EXPECT_EQ(r.PrmInit.Text(), e.prmInit);
    EXPECT_EQ(r.InputByte, e.in);
    EXPECT_EQ(r.OutputByte, e.out);
    EXPECT_EQ(r.PLCStockage.Text(), e.storage);
    EXPECT_EQ(r.PLCCde.Text(), "");
    EXPECT_EQ(r.Ident, 0x0A55);
    EXPECT_EQ(r.GsdName.Text(), gsd);
    EXPECT_EQ(r.Commentaire.Text(), "Kovant");
    // User parameters and the slave interval belong to the head station.
    EXPECT_EQ(r.PrmData.Text(), e.head ? "$00,$00,$00" : "");
    EXPECT_EQ(r.PrmDataLen, e.head ? 3 : 0);
    EXPECT_EQ(r.MinSInterval, e.head ? 1 : 0);
    EXPECT_EQ(r.WatchDog, 0);
  }
  // Records past the last expected one must all be empty, up to the 128 the file holds.
  for (; i < 128; ++i) EXPECT_EQ(records[i].NumEsclave, 0) << i;
  // Not chained, the speed, the simulated card's address.
  EXPECT_EQ(dp[231296], 0);
  // The speed starts right after the chained byte at 231296, and the card address follows 4 bytes
  // later at 231301.
  EXPECT_EQ(Le32(dp, 231297), 500000u);
  EXPECT_EQ(Le32(dp, 231301), dpsim::kSimCardAddress);

  QpuUnit unit;
  // The storage variables named in the records must also be declared in the generated unit.
  ASSERT_TRUE(ReadQpuFile(folder_ + "/MVarGlob.QPU", unit).ok());
  std::vector<std::string> names;
  for (const QpuVariable& v : unit.variables) {
    EXPECT_TRUE(v.exported) << v.name;
    names.push_back(v.name + ":" + std::to_string(v.size));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"APSLAVES:129", "APDIAG:129", "IN2_1:2", "OUT2_1:2", "IN3_1:4",
                                             "OUT3_1:4", "IN4_1:4"}));

  // The source has the editor's skeleton: three heading lines, the
  // declarations, BEGIN, the (empty) initialisation and END.
  std::string source;
  ASSERT_TRUE(LoadFileBytes(folder_ + "/MVarGlob.pas", source));
  std::vector<std::string> lines;
  // Splits on CR LF and skips the 2 separator bytes each time; a last line with no CR LF makes
  // find return npos and fails the assertion.
  for (size_t at = 0, end; at < source.size(); at = end + 2) {
    end = source.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
    lines.push_back(source.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 3u + 7u + 2u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), (std::vector<std::string>{"UNIT", "Interface", "VAR"}));
  EXPECT_EQ(lines[3], "  ApSlaves : Array [0..128] Of Boolean;");
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), (std::vector<std::string>{"BEGIN", "END."}));

  // Not asked to, so not registered.
  ReadProjectFolder();
  EXPECT_EQ(ProjectFolder, "");
}

TEST_F(DemoProject, BecomesTheCurrentProjectOnlyWhenAsked) {
  std::string error;
  ASSERT_TRUE(BuildDemoProject(folder_, true, error)) << error;
  ReadProjectFolder();
  // With registration asked for, the registry holds the folder in system spelling and the project
  // name is the folder's last component.
  EXPECT_EQ(ProjectFolder, SystemPath(folder_));
  EXPECT_EQ(ProjectName, "Demo");
  // The globals are cleared so the next test starts without a current project.
  ProjectFolder.clear();
  ProjectName.clear();
}

TEST_F(DemoProject, AnExistingFolderIsNeverTouched) {
  ASSERT_TRUE(ForceDirectories(folder_));
  WriteWholeFile(folder_ + "/DPCONF.DP", "mine");
  std::string error;
  EXPECT_FALSE(BuildDemoProject(folder_, true, error));
  EXPECT_NE(error.find("exists"), std::string::npos) << error;
  EXPECT_EQ(ReadWholeFile(folder_ + "/DPCONF.DP"), "mine");
  EXPECT_FALSE(FileExists(folder_ + "/MVarGlob.pas"));
  WriteWholeFile(tmp_ / "plain", "x");
  // A path that names an existing plain file is refused just as an existing folder is.
  EXPECT_FALSE(BuildDemoProject(tmp_ / "plain", false, error)) << "a file of that name";
  ReadProjectFolder();
  EXPECT_EQ(ProjectFolder, "");
}

TEST_F(DemoProject, TheFirstRunMakesItCurrentOnlyWhenNoProjectIsKnown) {
  // The four states the machine can be in before the first run; each case builds one of them in a
  // fresh registry and folder.
  enum Before { kNothing, kProjectRegistered, kFolderWithConfiguration, kFolderWithoutConfiguration };
  const struct {
    Before before;
    FirstRun result;
    bool current;  // the demo folder is the current project afterwards
  } cases[] = {
      {kNothing, FirstRun::Built, true},
      // Even a registered folder that is gone counts: the configurator reports it.
      {kProjectRegistered, FirstRun::ProjectKnown, false},
      {kFolderWithConfiguration, FirstRun::Reused, true},
      {kFolderWithoutConfiguration, FirstRun::Failed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    // Scoped per case, so one case's registration or folder cannot affect the next.
    TempRegistry registry;
    TempDir data;
    const std::string folder = data / "kovant/demo";
    if (c.before == kProjectRegistered) {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey(kProjectsKey, true));
      // Registers, as the default value of kProjectsKey, a folder that is never created.
      reg.WriteString("", SystemPath(data / "gone"));
    }
    if (c.before == kFolderWithConfiguration || c.before == kFolderWithoutConfiguration) {
      ASSERT_TRUE(ForceDirectories(folder));
      WriteWholeFile(folder + (c.before == kFolderWithConfiguration ? "/DPCONF.DP" : "/other"), "mine");
    }
    // A sentinel in the global; PrepareFirstRun must neither read it nor overwrite it.
    ProjectFolder = "kept";
    std::string error;
    EXPECT_EQ(PrepareFirstRun(folder, error), c.result) << error;
    EXPECT_EQ(ProjectFolder, "kept") << "the configurator's own copy is not read";
    ReadProjectFolder();
    EXPECT_EQ(ProjectFolder == SystemPath(folder), c.current) << ProjectFolder;
    if (c.before == kNothing) {
      // Only a real build leaves a full-size configuration file; a reused folder keeps its own
      // file, and a known project leaves the demo folder uncreated.
      EXPECT_EQ(ReadWholeFile(folder + "/DPCONF.DP").size(), 231305u);
    } else if (c.before == kFolderWithConfiguration) {
      EXPECT_EQ(ReadWholeFile(folder + "/DPCONF.DP"), "mine");
    } else if (c.before == kProjectRegistered) {
      EXPECT_FALSE(DirectoryExists(folder));
    }
    ProjectFolder.clear();
    ProjectName.clear();
  }
}

}  // namespace
