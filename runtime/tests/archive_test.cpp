#include "runtime/archive.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"

extern char** environ;

namespace {

int RunCmd(std::vector<std::string> args, std::string* out = nullptr) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  int pipefd[2] = {-1, -1};
  if (out) {
    if (pipe(pipefd) != 0) return -1;
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&fa, pipefd[0]);
  }
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  if (out) {
    close(pipefd[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Slurp(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class Archive : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kov_archive_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    prog_ = dir_ + "/prog.bin";
  }
  void TearDown() override { RunCmd({"rm", "-rf", dir_}); }

  void Make(const std::string& spec) {
    ASSERT_EQ(RunCmd({"python3", std::string(KOV_TEST_DATA) + "/make_archive.py", prog_, spec}), 0) << spec;
    InitMergedArchive(prog_);
  }
  void Disk(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  std::string Open(const std::string& name) {
    auto s = OpenMergedFile(name);
    return s ? s->ReadRest() : std::string("<nil>");
  }

  std::string dir_, prog_;
};

TEST_F(Archive, UnmergedProgramReadsEveryFileFromDisk) {
  Make(R"({"marker_at": 100, "size": 400, "offset": "none"})");
  EXPECT_EQ(MergedOffset(), 0);
  Disk("Dico.lng", "disk");
  EXPECT_EQ(Open(dir_ + "/Dico.lng"), "disk");
  EXPECT_EQ(Open(dir_ + "/missing.txt"), "<nil>");
  EXPECT_FALSE(MergedFileExists("Dico.lng"));
}

TEST_F(Archive, EntriesFoundByNamePartWithoutRegardToCase) {
  Make(R"({"marker_at": 100, "size": 400, "entries": [
      {"name": "Dico.lng", "text": "first"}, {"name": "other.syn", "text": "x"},
      {"name": "DICO.LNG", "text": "second"}, {"name": "caf\u00e9.txt", "text": "\u00e9t\u00e9"}]})");
  EXPECT_EQ(MergedOffset(), 400);
  EXPECT_EQ(Open("C:\\some\\folder\\DICO.LNG"), "first");  // the first of two entries wins
  EXPECT_EQ(Open("Other.Syn"), "x");
  EXPECT_EQ(Open("CAF\xC9.TXT"), "\xE9t\xE9");  // Windows-1252 letter case
  EXPECT_TRUE(MergedFileExists("dico.lng"));
  EXPECT_FALSE(MergedFileExists("nothere"));
}

TEST_F(Archive, MarkerAcrossTheReadWindowBorder) {
  for (int at : {16384 - 4, 16384 - 8, 16384 - 11, 16384, 3 * 16384 - 24 - 5}) {
    Make(R"({"marker_at": )" + std::to_string(at) + R"(, "size": 50000, "entries": [{"name": "a", "text": "A"}]})");
    EXPECT_EQ(MergedOffset(), 50000) << at;
    EXPECT_EQ(Open("a"), "A") << at;
  }
}

TEST_F(Archive, OffsetOutsideTheFileMeansNothingAppended) {
  for (const char* off : {"400", "9999", "-5", "0"}) {
    Make(std::string(R"({"marker_at": 10, "size": 400, "offset": )") + off + "}");
    EXPECT_EQ(MergedOffset(), 0) << off;
  }
}

TEST_F(Archive, DamagedEntriesFallBackToDiskWithAnError) {
  Disk("a.txt", "disk a");
  Disk("b.txt", "disk b");
  // A corrupt stream is skipped; the walk goes on to the next entry.
  Make(R"({"marker_at": 10, "size": 200, "entries": [
      {"name": "a.txt", "text": "packed a with enough text to corrupt", "corrupt": true},
      {"name": "c.txt", "text": "C"}]})");
  EXPECT_EQ(Open(dir_ + "/a.txt"), "disk a");
  EXPECT_NE(MergedArchiveLastError().find("a.txt"), std::string::npos);
  EXPECT_EQ(Open("c.txt"), "C");
  // A size running past the end stops the walk.
  Make(R"({"marker_at": 10, "size": 200, "entries": [{"name": "b.txt", "text": "B", "size_delta": 1000}]})");
  EXPECT_EQ(Open(dir_ + "/b.txt"), "disk b");
  EXPECT_NE(MergedArchiveLastError().find("past the end"), std::string::npos);
  Make(R"({"marker_at": 10, "size": 200, "entries": [{"name": "b.txt", "text": "B", "size_delta": -100}]})");
  EXPECT_EQ(Open(dir_ + "/b.txt"), "disk b");
}

TEST_F(Archive, ExtractCopiesFromArchiveOrDisk) {
  Disk("only_disk.txt", "on disk");
  Make(R"({"marker_at": 10, "size": 200, "entries": [{"name": "packed.txt", "text": "from archive"}]})");
  EXPECT_TRUE(ExtractMergedFile("packed.txt", dir_ + "/out1"));
  EXPECT_EQ(Slurp(dir_ + "/out1"), "from archive");
  EXPECT_TRUE(ExtractMergedFile(dir_ + "/only_disk.txt", dir_ + "/out2"));
  EXPECT_EQ(Slurp(dir_ + "/out2"), "on disk");
  EXPECT_FALSE(ExtractMergedFile("nowhere.txt", dir_ + "/out3"));
  EXPECT_FALSE(FileExists(dir_ + "/out3"));
}

TEST(ArchiveProgram, ConfiguratorHoldsTheMarkerOnce) {
  const std::string image = Slurp(std::string(KOV_BINARY_DIR) + "/apps/dpconf/dpconf");
  ASSERT_FALSE(image.empty());
  const std::string key = MergeMarkerKey() + "XXXX";
  const size_t at = image.find(MergeMarkerKey());
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(image.compare(at, key.size(), key), 0);
  EXPECT_EQ(image.find(MergeMarkerKey(), at + 1), std::string::npos);
}

TEST_F(Archive, MergeToolAppendsFilesThatTheProgramFinds) {
  const std::string bin = KOV_BINARY_DIR;
  std::ofstream(dir_ + "/Dico.lng", std::ios::binary) << "merged dictionary";
  std::ofstream(dir_ + "/Screen.syn", std::ios::binary) << std::string(5000, 'S');
  const std::string merged = dir_ + "/probe";
  ASSERT_EQ(RunCmd({bin + "/tools/kmxmerge", bin + "/runtime/archive_probe", merged, dir_ + "/Dico.lng", dir_ + "/Screen.syn"}), 0);
  RunCmd({"rm", dir_ + "/Dico.lng", dir_ + "/Screen.syn"});
  std::string out;
  ASSERT_EQ(RunCmd({merged, "DICO.LNG"}, &out), 0);
  EXPECT_EQ(out, "merged dictionary");
  out.clear();
  ASSERT_EQ(RunCmd({merged, "screen.SYN"}, &out), 0);
  EXPECT_EQ(out, std::string(5000, 'S'));

  // The same for the configurator itself, read in-process.
  const std::string conf = dir_ + "/dpconf";
  std::ofstream(dir_ + "/extra.txt", std::ios::binary) << "extra";
  ASSERT_EQ(RunCmd({bin + "/tools/kmxmerge", bin + "/apps/dpconf/dpconf", conf, dir_ + "/extra.txt"}), 0);
  InitMergedArchive(conf);
  EXPECT_GT(MergedOffset(), 0);
  EXPECT_EQ(Open("EXTRA.TXT"), "extra");
}

}  // namespace
