/*
 * Tests the merged archive, where files appended to a program image are found by name before the
 * disk. make_archive.py builds every fixture program at once from JSON specs into a folder of the
 * build tree, which WriteFixtures reuses while its stamp matches. Each test points the archive at
 * one fixture with Make. It then reads through Open, which returns "<nil>" for a file found
 * nowhere. The last tests run the merge tool and the probe program as child processes through
 * RunCmd.
 */
#include "runtime/stores/archive.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/system/files.h"
#include "platform/tests/support/temp_dir.h"

extern char** environ;

namespace {

// Runs args[0] found on PATH and returns its exit status, or -1 when it cannot start or does not
// exit normally. With `out`, the child's standard output is collected there.
int RunCmd(std::vector<std::string> args, std::string* out = nullptr) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  int pipefd[2] = {-1, -1};
  if (out) {
    if (pipe(pipefd) != 0) return -1;
    // In the child, the pipe's write end becomes standard output and the unused read end is
    // closed.
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&fa, pipefd[0]);
  }
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  if (out) {
    // The parent closes its write end so that read sees end of file once the child exits. Reading
    // before waitpid keeps a child with much output from blocking on a full pipe.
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

// Marker positions just before and at 16384 and near 3 times 16384, used by the read-window border
// test.
const int kBorderMarks[] = {16384 - 4, 16384 - 8, 16384 - 11, 16384, 3 * 16384 - 24 - 5};
// Offsets the tests expect to mean nothing appended: the spec's own size 400, one past it, a
// negative one and zero.
const char* const kOutsideOffsets[] = {"400", "9999", "-5", "0"};

// Every program file the tests read, by name; written once per test program
// (one run of the script instead of one per case).
const std::map<std::string, std::string>& FixtureSpecs() {
  // Built once by an immediately called lambda; names are fixture file names, values the JSON
  // handed to the script.
  static const std::map<std::string, std::string> specs = [] {
    std::map<std::string, std::string> m = {
        {"unmerged", R"({"marker_at": 100, "size": 400, "offset": "none"})"},
        {"names", R"({"marker_at": 100, "size": 400, "entries": [
            {"name": "Dico.lng", "text": "first"}, {"name": "other.syn", "text": "x"},
            {"name": "DICO.LNG", "text": "second"}, {"name": "caf\u00e9.txt", "text": "\u00e9t\u00e9"}]})"},
        {"corrupt", R"({"marker_at": 10, "size": 200, "entries": [
            {"name": "a.txt", "text": "packed a with enough text to corrupt", "corrupt": true},
            {"name": "c.txt", "text": "C"}]})"},
        {"past_end", R"({"marker_at": 10, "size": 200, "entries": [{"name": "b.txt", "text": "B", "size_delta": 1000}]})"},
        {"short", R"({"marker_at": 10, "size": 200, "entries": [{"name": "b.txt", "text": "B", "size_delta": -100}]})"},
        {"packed", R"({"marker_at": 10, "size": 200, "entries": [{"name": "packed.txt", "text": "from archive"}]})"},
    };
    // Gives "border16380", "border16376" and so on, each marker with a 50000-byte image holding
    // one entry "a".
    for (int at : kBorderMarks)
      m["border" + std::to_string(at)] =
          R"({"marker_at": )" + std::to_string(at) + R"(, "size": 50000, "entries": [{"name": "a", "text": "A"}]})";
    // The offset text is spliced in as a raw JSON value, so "-5" stays a number.
    for (const char* off : kOutsideOffsets)
      m[std::string("offset") + off] = std::string(R"({"marker_at": 10, "size": 400, "offset": )") + off + "}";
    return m;
  }();
  return specs;
}

// The fixtures go to one folder of the build tree, kept for the next test
// program (ctest runs each case as a program of its own, several at once)
// while the script and the specs stay the same. A run that finds them stale
// writes its own copy and publishes it; only a stale copy is ever removed, so
// a program never loses the folder it is reading.
std::string WriteFixtures() {
  // The stamp holds the script's text and every spec. Any change to either makes the kept folder
  // stale.
  const std::string script = std::string(KOV_TEST_DATA) + "/make_archive.py";
  std::string stamp = ReadWholeFile(script);
  for (const auto& [name, spec] : FixtureSpecs()) stamp += name + "\n" + spec + "\n";
  const std::string kept = std::string(KOV_BINARY_DIR) + "/runtime/archive_fixtures";
  auto current = [&] { return ReadWholeFile(kept + "/stamp") == stamp; };
  if (current()) return kept;
  // mkdtemp gives each program its own folder, so programs running at once never write into one
  // another's copy.
  char tmpl[] = KOV_BINARY_DIR "/runtime/archive_fixtures.XXXXXX";
  if (!mkdtemp(tmpl)) return "";
  const std::string fresh = tmpl;
  std::vector<std::string> args = {"python3", script};
  for (const auto& [name, spec] : FixtureSpecs()) {
    args.push_back(fresh + "/" + name);
    args.push_back(spec);
  }
  // The script takes pairs of output path and spec. A failure returns "", which SetUp reports.
  if (RunCmd(args) != 0) return "";
  WriteWholeFile(fresh + "/stamp", stamp);
  std::error_code ec;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Publishing by renaming a whole folder, which does not succeed while a kept folder with files
    // stands there.
    std::filesystem::rename(fresh, kept, ec);
    if (!ec) return kept;
    if (current()) {  // another program published the same fixtures first
      std::filesystem::remove_all(fresh, ec);
      return kept;
    }
    // Move the stale copy aside under a name of our own before removing it.
    const std::string aside = fresh + ".stale";
    std::filesystem::rename(kept, aside, ec);
    if (!ec) std::filesystem::remove_all(aside, ec);
  }
  // After two failed tries the program uses its own copy where it lies.
  return fresh;
}

class Archive : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fixtures_ = WriteFixtures(); }
  // Every test fails at once when the fixtures could not be made.
  void SetUp() override { ASSERT_FALSE(fixtures_.empty()) << "make_archive.py failed"; }

  void Make(const std::string& fixture) {
    // A fixture name absent from the specs fails here instead of opening a missing file.
    ASSERT_EQ(FixtureSpecs().count(fixture), 1u) << fixture;
    InitMergedArchive(fixtures_ + "/" + fixture);
  }
  // Disk files go to the test's temporary folder, so they are opened by full path to reach the
  // disk.
  void Disk(const std::string& name, const std::string& text) { WriteWholeFile(dir_ / name, text); }
  std::string Open(const std::string& name) {
    auto s = OpenMergedFile(name);
    return s ? s->ReadRest() : std::string("<nil>");
  }

  static std::string fixtures_;
  TempDir dir_;
};
std::string Archive::fixtures_;

// The spec's offset "none" yields offset 0, and disk files are read as they are.
TEST_F(Archive, UnmergedProgramReadsEveryFileFromDisk) {
  Make("unmerged");
  EXPECT_EQ(MergedOffset(), 0);
  Disk("Dico.lng", "disk");
  EXPECT_EQ(Open(dir_ / "Dico.lng"), "disk");
  EXPECT_EQ(Open(dir_ / "missing.txt"), "<nil>");
  EXPECT_FALSE(MergedFileExists("Dico.lng"));
}

TEST_F(Archive, EntriesFoundByNamePartWithoutRegardToCase) {
  Make("names");
  EXPECT_EQ(MergedOffset(), 400);
  // Only the name after the last backslash is matched, without regard to case.
  EXPECT_EQ(Open("C:\\some\\folder\\DICO.LNG"), "first");  // the first of two entries wins
  EXPECT_EQ(Open("Other.Syn"), "x");
  EXPECT_EQ(Open("CAF\xC9.TXT"), "\xE9t\xE9");  // Windows-1252 letter case
  EXPECT_TRUE(MergedFileExists("dico.lng"));
  EXPECT_FALSE(MergedFileExists("nothere"));
}

TEST_F(Archive, MarkerAcrossTheReadWindowBorder) {
  for (int at : kBorderMarks) {
    Make("border" + std::to_string(at));
    // With entries present, the offset equals the spec's image size, here 50000.
    EXPECT_EQ(MergedOffset(), 50000) << at;
    EXPECT_EQ(Open("a"), "A") << at;
  }
}

TEST_F(Archive, OffsetOutsideTheFileMeansNothingAppended) {
  for (const char* off : kOutsideOffsets) {
    Make(std::string("offset") + off);
    EXPECT_EQ(MergedOffset(), 0) << off;
  }
}

// One fixture after another checks that a broken entry gives the disk's file and records an error
// naming the cause.
TEST_F(Archive, DamagedEntriesFallBackToDiskWithAnError) {
  Disk("a.txt", "disk a");
  Disk("b.txt", "disk b");
  // A corrupt stream is skipped; the walk goes on to the next entry.
  Make("corrupt");
  EXPECT_EQ(Open(dir_ / "a.txt"), "disk a");
  // The error text names the damaged entry.
  EXPECT_NE(MergedArchiveLastError().find("a.txt"), std::string::npos);
  EXPECT_EQ(Open("c.txt"), "C");
  // A size running past the end stops the walk.
  Make("past_end");
  EXPECT_EQ(Open(dir_ / "b.txt"), "disk b");
  EXPECT_NE(MergedArchiveLastError().find("past the end"), std::string::npos);
  Make("short");
  EXPECT_EQ(Open(dir_ / "b.txt"), "disk b");
}

TEST_F(Archive, ExtractCopiesFromArchiveOrDisk) {
  Disk("only_disk.txt", "on disk");
  Make("packed");
  EXPECT_TRUE(ExtractMergedFile("packed.txt", dir_ / "out1"));
  EXPECT_EQ(ReadWholeFile(dir_ / "out1"), "from archive");
  EXPECT_TRUE(ExtractMergedFile(dir_ / "only_disk.txt", dir_ / "out2"));
  EXPECT_EQ(ReadWholeFile(dir_ / "out2"), "on disk");
  // A name found in neither place fails and leaves no output file behind.
  EXPECT_FALSE(ExtractMergedFile("nowhere.txt", dir_ / "out3"));
  EXPECT_FALSE(FileExists(dir_ / "out3"));
}

TEST(ArchiveProgram, ConfiguratorHoldsTheMarkerOnce) {
  const std::string image = ReadWholeFile(std::string(KOV_BINARY_DIR) + "/bin/dpconf");
  ASSERT_FALSE(image.empty());
  const std::string key = MergeMarkerKey() + "XXXX";
  // The configurator must hold the marker key once, followed by "XXXX".
  const size_t at = image.find(MergeMarkerKey());
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(image.compare(at, key.size(), key), 0);
  EXPECT_EQ(image.find(MergeMarkerKey(), at + 1), std::string::npos);
}

TEST_F(Archive, MergeToolAppendsFilesThatTheProgramFinds) {
  const std::string bin = KOV_BINARY_DIR;
  std::ofstream(dir_ / "Dico.lng", std::ios::binary) << "merged dictionary";
  std::ofstream(dir_ / "Screen.syn", std::ios::binary) << std::string(5000, 'S');
  const std::string merged = dir_ / "probe";
  ASSERT_EQ(RunCmd({bin + "/tools/kmxmerge", bin + "/runtime/archive_probe", merged, dir_ / "Dico.lng", dir_ / "Screen.syn"}), 0);
  // Removing the source files leaves the probe only its appended archive to read from. It is then
  // asked in other letter cases.
  std::remove((dir_ / "Dico.lng").c_str());
  std::remove((dir_ / "Screen.syn").c_str());
  std::string out;
  ASSERT_EQ(RunCmd({merged, "DICO.LNG"}, &out), 0);
  EXPECT_EQ(out, "merged dictionary");
  out.clear();
  ASSERT_EQ(RunCmd({merged, "screen.SYN"}, &out), 0);
  EXPECT_EQ(out, std::string(5000, 'S'));

  // The same for the configurator itself, read in-process.
  const std::string conf = dir_ / "dpconf";
  std::ofstream(dir_ / "extra.txt", std::ios::binary) << "extra";
  ASSERT_EQ(RunCmd({bin + "/tools/kmxmerge", bin + "/bin/dpconf", conf, dir_ / "extra.txt"}), 0);
  // The archive is read in this process from the merged copy's path.
  InitMergedArchive(conf);
  EXPECT_GT(MergedOffset(), 0);
  EXPECT_EQ(Open("EXTRA.TXT"), "extra");
}

}  // namespace
