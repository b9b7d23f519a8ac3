/*
 * Tests the configuration model that saves the global SlaveConfTable to a .DP file in the project
 * folder and loads it back, and shows it on a ConfigScreen. DpConfigTest resets every global the
 * model reads, installs a FakeScreen and captures each message box through a message sink,
 * restoring both in TearDown. The tests cover byte-exact round trips, files made by an external
 * Python producer (records holding both inputs and outputs are split onto two grid rows), the
 * file-name rule, damaged or oversized files, failed writes, and the overwrite questions asked
 * through a dialog responder. Later tests exercise the row helpers used when editing the grid:
 * deleting, row tests, parameter parsing and command-variable propagation.
 */
#include "profibus/config/dpconfig.h"
#include "profibus/screens/configsteps.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "platform/controls/dialogs.h"
#include "platform/system/messagesink.h"
#include "platform/tests/support/temp_dir.h"

// The process environment handed to posix_spawnp so the fixture script runs with this test's
// environment.
extern char** environ;

namespace {

// The main screen as the table sees it: cells, kinds and the other figures.
class FakeScreen : public ConfigScreen {
 public:
  // The text typed or picked as the configuration name; the model reads it to choose the file.
  std::string choice;
  std::vector<std::string> items;
  // Keyed by (column, row). From the assertions below: 1 station, 2 model, 3 kind (PCon, Input or
  // Output), 4 byte count, 5 storage variable, 6 command variable, 7 watchdog, 8 comment, 9
  // parameter data.
  std::map<std::pair<int, int>, std::string> cells;
  std::map<std::pair<int, int>, std::string> kinds;
  std::set<std::pair<int, int>> colourResets;
  bool changed = false;
  bool chained = false;
  std::string gsdDrive;
  int speedRefreshes = 0;
  int clears = 0;
  int setUps = 0;

  std::string ConfigChoiceText() override { return choice; }
  std::vector<std::string> ConfigChoiceItems() override { return items; }
  void AddConfigChoiceItem(std::string_view n) override { items.emplace_back(n); }
  void GridClear() override {
    ++clears;
    cells.clear();
    kinds.clear();
  }
  void SetUpGrid() override { ++setUps; }
  std::string GridGetCellText(int c, int r) override {
    auto it = cells.find({c, r});
    return it == cells.end() ? std::string() : it->second;
  }
  void GridSetCellText(int c, int r, std::string_view t) override { cells[{c, r}] = t; }
  void GridSetCellKind(std::string_view k, int c, int r) override { kinds[{c, r}] = k; }
  void GridResetCellColor(int c, int r) override { colourResets.insert({c, r}); }
  // Reading the flag also clears it, so a test that sets changed can tell whether the model asked
  // and discarded the pending edit.
  bool GridCellChanged() override { return std::exchange(changed, false); }
  void SetChainedSwitch(bool on) override { chained = on; }
  void SetGsdDriveText(std::string_view t) override { gsdDrive = t; }
  void RequestSpeedRefresh() override { ++speedRefreshes; }

  // Returns an empty string for cells never set.
  std::string Cell(int c, int r) { return GridGetCellText(c, r); }
};

// One message box as the sink received it.
struct Shown {
  kov::MessageIcon icon;
  std::string caption, text, detail;
};

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  // Skips the . and .. entries and sorts the rest, so comparisons do not depend on directory
  // order.
  while (dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// The whole global table as raw bytes, padding included, for byte-for-byte comparison.
std::string TableBytes() {
  return std::string(reinterpret_cast<const char*>(&SlaveConfTable), sizeof SlaveConfTable);
}

// The trailer of a .DP file: chained flag, speed, card address.
std::string Trailer(uint8_t chained, int32_t speed, uint32_t address) {
  std::string t(1, static_cast<char>(chained));
  // Each value is written least significant byte first. For example, Trailer(1, 187500, 0x1000)
  // gives 01, then 2C DC 02 00, then 00 10 00 00.
  for (uint32_t v : {static_cast<uint32_t>(speed), address})
    for (int i = 0; i < 4; ++i) t += static_cast<char>(v >> (8 * i));
  return t;
}

class DpConfigTest : public ::testing::Test {
 protected:
  // Every global the model reads or writes is reset here, so no test depends on another's
  // leftovers.
  void SetUp() override {
    folder_ = tmp_.path();
    ProjectFolder = folder_;
    SlaveConfTable = ConfTable{};
    ConfigRowCount = 128;
    ConfigModified = 0;
    ChainedFlag = 0;
    DpSpeed = 1500000;
    ConfigName = "DPCONF";
    CardAddress = 0;
    screen_.choice = "DPCONF";
    // The model talks to this fake for every grid and choice-list call until TearDown clears it.
    SetConfigScreen(&screen_);
    // Captures every message the model would show; the previous sink is kept so TearDown can put
    // it back.
    oldSink_ = kov::SetMessageSink(
        [this](kov::MessageIcon i, std::string_view c, std::string_view t, std::string_view d) {
          shown_.push_back({i, std::string(c), std::string(t), std::string(d)});
        });
  }
  void TearDown() override {
    SetConfigScreen(nullptr);
    kov::SetMessageSink(oldSink_);
  }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // Fills every byte of the table with noise (kinds kept to 0 or 1), so a
  // round trip shows any byte that is lost or moved.
  static void NoisyTable(unsigned seed) {
    // A fixed seed makes each noisy table repeatable.
    std::mt19937 rng(seed);
    auto* p = reinterpret_cast<unsigned char*>(&SlaveConfTable);
    for (size_t i = 0; i < sizeof SlaveConfTable; ++i) p[i] = static_cast<unsigned char>(rng());
    // One direction a record, as the grid makes them: a record of both
    // would be shown split on loading.
    for (int i = 1; i <= kConfigRecordCount; ++i) {
      // Record kinds are limited to 0 or 1, because the loader rejects other kinds (see the
      // damaged-file test).
      SlaveConfTable[i].TeteDeBus = rng() & 1;
      (i % 2 ? SlaveConfTable[i].InputByte : SlaveConfTable[i].OutputByte) = 0;
    }
  }

  TempDir tmp_;
  std::string folder_;
  FakeScreen screen_;
  std::vector<Shown> shown_;
  kov::MessageSink oldSink_;
};

// Saving writes the table's bytes unchanged plus the trailer. Loading restores the table, chained
// flag and speed, but keeps this machine's card address.
TEST_F(DpConfigTest, WrittenTableReadsBackByteForByte) {
  NoisyTable(1);
  const std::string saved = TableBytes();
  ChainedFlag = 1;
  DpSpeed = 3000000;
  CardAddress = 0xDEADBEEF;
  ConfigModified = 1;
  ASSERT_TRUE(SaveDpConfigFile());
  // A successful save clears the modified mark.
  EXPECT_EQ(ConfigModified, 0);
  EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"DPCONF.DP"});
  EXPECT_EQ(ReadAll(Path("DPCONF.DP")), saved + Trailer(1, 3000000, 0xDEADBEEF));

  NoisyTable(2);
  ChainedFlag = 0;
  DpSpeed = 45450;
  CardAddress = 0xC000;  // the card this machine found
  ConfigModified = 1;
  ASSERT_TRUE(LoadDpConfigFile());
  EXPECT_EQ(TableBytes(), saved);
  EXPECT_EQ(ChainedFlag, 1);
  EXPECT_EQ(DpSpeed, 3000000);
  EXPECT_EQ(CardAddress, 0xC000u);
  EXPECT_EQ(ConfigModified, 0);
  // A real load asks the screen once to refresh its speed display.
  EXPECT_EQ(screen_.speedRefreshes, 1);
  EXPECT_TRUE(shown_.empty());
}

// Runs the independent producer of .DP files.
void MakeDpFixture(const std::string& path, const char* variant = nullptr) {
  // The optional variant is passed as the script's last argument; when it is null, it ends argv
  // early, so the script gets only the output path.
  const std::string script = KOV_TEST_DATA "/make_dp_fixture.py";
  char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()), const_cast<char*>(path.c_str()),
                  const_cast<char*>(variant), nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawnp(&pid, "python3", nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The fixture counts as made only if python3 exited normally with status 0.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(DpConfigTest, FileFromAnIndependentProducerLoads) {
  const std::string fixture = Path("Ligne1.DP");
  // Made by the Python script rather than by SaveDpConfigFile, so the loader is checked against a
  // second, independent writer of the format.
  MakeDpFixture(fixture);
  const std::string bytes = ReadAll(fixture);
  ASSERT_EQ(bytes.size(), 231305u);

  CardAddress = 0x1000;
  // The folder as the registry may hold it, and the name as typed: both are
  // found without regard to case.
  ProjectFolder = "C:" + folder_;
  // Upper-cases the folder and turns slashes into backslashes after a drive prefix, as the
  // registry may store it; the load must still find the file.
  for (char& c : ProjectFolder) c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Leading and trailing whitespace are trimmed, and the name matches Ligne1.DP regardless of
  // case.
  screen_.choice = " ligne1\t";
  screen_.changed = true;
  ASSERT_TRUE(LoadDpConfigFile());
  EXPECT_TRUE(shown_.empty());

  const ConfDp& head = SlaveConfTable[1];
  EXPECT_EQ(head.TeteDeBus, 1);
  EXPECT_EQ(head.MinSInterval, 1);
  EXPECT_EQ(head.NumEsclave, 5);
  EXPECT_EQ(head.PrmDataLen, 3);
  EXPECT_EQ(head.PrmData.Text(), "$00,$1A,255");
  EXPECT_EQ(head.Ident, 0x80F4);
  EXPECT_EQ(head.GsdName.Text(), "C:\\GSD\\SIEM80F4.GSD");
  EXPECT_EQ(head.Model_name.Text(), "T\xEAte d\xE9port\xE9" "e");
  EXPECT_EQ(head.WatchDog, 10);
  EXPECT_EQ(head.Commentaire.Text(), "Salle n\xB0" "2 \x96 ligne \x80");
  const ConfDp& in = SlaveConfTable[2];
  EXPECT_EQ(in.TeteDeBus, 0);
  EXPECT_EQ(in.PrmInit.Text(), "$13");
  EXPECT_EQ(in.InputByte, 8);
  EXPECT_EQ(in.OutputByte, 0);
  EXPECT_EQ(in.PLCCde.Text(), "Marche");
  EXPECT_EQ(in.PLCStockage.Text(), "EntreesRack");
  EXPECT_EQ(SlaveConfTable[3].PLCStockage.Text(), "Analogiques");
  // The record of inputs and outputs gave its outputs to the free record
  // below it, which keeps what a cleared record keeps.
  EXPECT_EQ(SlaveConfTable[3].InputByte, 2);
  // Record 3 keeps only its inputs; its outputs moved to record 4 with the same station and
  // storage variable.
  EXPECT_EQ(SlaveConfTable[3].OutputByte, 0);
  EXPECT_EQ(SlaveConfTable[4].NumEsclave, 5);
  EXPECT_EQ(SlaveConfTable[4].OutputByte, 2);
  EXPECT_EQ(SlaveConfTable[4].PLCStockage.Text(), "Analogiques");
  EXPECT_EQ(SlaveConfTable[4].MinSInterval, 7);
  EXPECT_EQ(SlaveConfTable[128].NumEsclave, 126);
  EXPECT_EQ(SlaveConfTable[128].Ident, 0x0B2C);
  EXPECT_EQ(SlaveConfTable[128].WatchDog, 255);
  EXPECT_EQ(SlaveConfTable[128].Model_name.Text(), "Derni\xE8re");
  EXPECT_EQ(ChainedFlag, 1);
  EXPECT_EQ(DpSpeed, 187500);
  EXPECT_EQ(CardAddress, 0x1000u) << "the file's card address belongs to another machine";
  // Five records in use, counting the split record as two, though they belong to fewer stations.
  EXPECT_EQ(CountConfiguredSlaves(), 5);

  // The grid shows the table.
  EXPECT_EQ(screen_.clears, 1);
  EXPECT_EQ(screen_.setUps, 1);
  // Only a head station's row gets the Bitmap kind, with PCon in its kind cell.
  EXPECT_EQ(screen_.kinds[std::make_pair(3, 1)], "Bitmap");
  EXPECT_EQ(screen_.Cell(3, 1), "PCon");
  EXPECT_EQ(screen_.Cell(7, 1), "10");
  EXPECT_EQ(screen_.Cell(1, 1), "5");
  EXPECT_EQ(screen_.Cell(2, 1), "T\xEAte d\xE9port\xE9" "e");
  EXPECT_EQ(screen_.Cell(8, 1), "Salle n\xB0" "2 \x96 ligne \x80");
  EXPECT_EQ(screen_.Cell(9, 1), "$00,$1A,255");
  EXPECT_EQ(screen_.Cell(3, 2), "Input");
  EXPECT_EQ(screen_.Cell(4, 2), "8");
  EXPECT_EQ(screen_.Cell(5, 2), "EntreesRack");
  EXPECT_EQ(screen_.Cell(6, 2), "Marche");
  // Inputs and outputs of one record take two rows, each a record.
  EXPECT_EQ(screen_.Cell(3, 3), "Input");
  EXPECT_EQ(screen_.Cell(4, 3), "2");
  EXPECT_EQ(screen_.Cell(1, 4), "5");
  EXPECT_EQ(screen_.Cell(2, 4), "2 AI/2 AO");
  EXPECT_EQ(screen_.Cell(3, 4), "Output");
  EXPECT_EQ(screen_.Cell(4, 4), "2");
  EXPECT_EQ(screen_.Cell(5, 4), "Analogiques");
  EXPECT_EQ(screen_.Cell(1, 5), "");
  EXPECT_EQ(screen_.Cell(1, 128), "126");
  // Filling the grid must not count as a user edit.
  EXPECT_FALSE(screen_.changed) << "the fill is no edit";
  EXPECT_TRUE(screen_.chained);
  EXPECT_EQ(screen_.gsdDrive, "C:");
  EXPECT_EQ(screen_.speedRefreshes, 1);

  // Splitting a record changes how the table is laid out, not the bytes sent, so the table still
  // counts as unmodified.
  EXPECT_EQ(ConfigModified, 0) << "the split sends the same bytes";

  // Saved back, it is the producer's file as the grid shows it (with this
  // machine's card address), under the name it already had.
  const std::string split = Path("split.bin");
  // The split variant is the producer's own file rearranged as the loader's split shows it.
  MakeDpFixture(split, "split");
  const std::string expected = ReadAll(split);
  ASSERT_EQ(expected.size(), 231305u);
  std::remove(split.c_str());
  ASSERT_TRUE(SaveDpConfigFile());
  EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"Ligne1.DP"});
  // The first 231301 bytes match the split fixture; the last 4 bytes are this machine's card
  // address, which is Trailer's output minus its first 5 bytes.
  EXPECT_EQ(ReadAll(fixture), expected.substr(0, 231301) + Trailer(1, 187500, 0x1000).substr(5));
  EXPECT_TRUE(shown_.empty());
}

// Where no free record follows before the station's next one, the record
// stays whole (its outputs keep their place among the station's), and the
// engineer is told which line holds outputs the grid does not show.
TEST_F(DpConfigTest, ARecordWithoutAFreeRowBelowStaysWholeAndIsTold) {
  // Three rows of station 4 with no free row among them, so row 2's outputs have nowhere to move.
  for (int i : {1, 2, 3}) {
    SlaveConfTable[i].NumEsclave = 4;
    SlaveConfTable[i].InputByte = 1;
  }
  SlaveConfTable[1].TeteDeBus = 1;
  SlaveConfTable[2].OutputByte = 3;
  const std::string saved = TableBytes();
  ASSERT_TRUE(SaveDpConfigFile());
  ASSERT_TRUE(LoadDpConfigFile());
  EXPECT_EQ(TableBytes(), saved);
  ASSERT_EQ(shown_.size(), 1u);
  // The single notice names the row whose outputs are not shown.
  EXPECT_NE(shown_[0].text.find("lignes 2"), std::string::npos) << shown_[0].text;
  EXPECT_EQ(screen_.Cell(3, 2), "Input");
  EXPECT_EQ(screen_.Cell(3, 3), "Input");
}

// A compact station stored as one head record of inputs and outputs: its
// outputs get a row of their own, and its row stays the station's row (the
// picture the print-out knows a station by), with its input count.
TEST_F(DpConfigTest, AHeadRecordOfDataKeepsItsStationRow) {
  // A head record that also carries data, in and out.
  ConfDp& head = SlaveConfTable[1];
  head.TeteDeBus = 1;
  head.NumEsclave = 9;
  head.WatchDog = 20;
  head.Model_name.SetText("Compacte");
  head.InputByte = 4;
  head.OutputByte = 2;
  ASSERT_TRUE(SaveDpConfigFile());
  ASSERT_TRUE(LoadDpConfigFile());
  EXPECT_EQ(screen_.kinds[std::make_pair(3, 1)], "Bitmap");
  EXPECT_EQ(screen_.Cell(3, 1), "PCon");
  EXPECT_EQ(screen_.Cell(4, 1), "4");
  EXPECT_EQ(screen_.Cell(7, 1), "20");
  EXPECT_EQ(screen_.Cell(3, 2), "Output");
  EXPECT_EQ(screen_.Cell(4, 2), "2");
  EXPECT_EQ(SlaveConfTable[1].InputByte, 4);
  // After loading, the head keeps only its inputs; its outputs now live in record 2 as a module of
  // the same station.
  EXPECT_EQ(SlaveConfTable[1].OutputByte, 0);
  EXPECT_EQ(SlaveConfTable[2].TeteDeBus, 0);
  EXPECT_EQ(SlaveConfTable[2].NumEsclave, 9);
  EXPECT_EQ(SlaveConfTable[2].OutputByte, 2);
  // The new output row is a module row, so it gets no cell kind.
  EXPECT_TRUE(screen_.kinds.find(std::make_pair(3, 2)) == screen_.kinds.end());
}

TEST_F(DpConfigTest, FileNameRule) {
  // Whitespace is trimmed, an empty name falls back to DPConf, and .DP is always appended, even to
  // a name that already ends in it. Any "..", slash, backslash, colon or inner tab is refused.
  const std::pair<const char*, const char*> cases[] = {
      {"", "DPConf.DP"},
      {" \t ", "DPConf.DP"},
      {"\tLigne 2 ", "Ligne 2.DP"},
      {"\xC9tage", "\xC9tage.DP"},
      {"DPCONF.DP", "DPCONF.DP.DP"},
      // Names that would reach outside the project folder.
      {"..", nullptr},
      {"../etc", nullptr},
      {"a..b", nullptr},
      {"sub/x", nullptr},
      {"sub\\x", nullptr},
      {"C:x", nullptr},
      {"a\tb", nullptr},
  };
  for (const auto& [name, file] : cases) {
    const auto got = DpConfigFileName(name);
    if (file)
      EXPECT_EQ(got.value_or("<refused>"), file) << name;
    else
      EXPECT_FALSE(got) << name;
  }
  // An embedded NUL byte is refused too; the explicit length keeps the NUL in the view.
  EXPECT_FALSE(DpConfigFileName(std::string_view("a\0b", 3)));
}

TEST_F(DpConfigTest, EmptyNameSavesDPConfWhichTheDefaultNameFinds) {
  // A blank name saves as DPConf.DP.
  screen_.choice = "  ";
  ASSERT_TRUE(SaveDpConfigFile());
  EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"DPConf.DP"});
  SlaveConfTable[1].NumEsclave = 9;
  screen_.choice = "DPCONF";
  ASSERT_TRUE(LoadDpConfigFile());
  EXPECT_EQ(SlaveConfTable[1].NumEsclave, 0);

  // Without a screen the configuration name chooses the file.
  SetConfigScreen(nullptr);
  // Lower-case here, so the lookup through ConfigName must also ignore case.
  ConfigName = "dpconf";
  SlaveConfTable[1].NumEsclave = 9;
  ASSERT_TRUE(LoadDpConfigFile());
  EXPECT_EQ(SlaveConfTable[1].NumEsclave, 0);
}

TEST_F(DpConfigTest, NameLeavingTheFolderIsRefused) {
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  // Each name either climbs out of the folder or points into its sub folder; none may be read or
  // written.
  for (const char* name : {"../escape", "sub/inner", "sub\\inner", ".."}) {
    shown_.clear();
    screen_.choice = name;
    EXPECT_FALSE(SaveDpConfigFile()) << name;
    EXPECT_FALSE(LoadDpConfigFile()) << name;
    // One message from the refused save and one from the refused load.
    ASSERT_EQ(shown_.size(), 2u) << name;
    EXPECT_EQ(shown_[0].text, "Nom de configuration invalide");
  }
  EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"sub"});
  EXPECT_TRUE(ListFolder(Path("sub")).empty());
  // The choice list never gains a refused name.
  EXPECT_EQ(screen_.items, std::vector<std::string>{}) << "a refused name is not offered";
}

TEST_F(DpConfigTest, SaveAddsANewNameToTheChoiceList) {
  screen_.items = {"dpconf", "Ligne1", "\xE9tage"};
  // Matches the existing item that differs only in case, accented letter included, so nothing is
  // added.
  screen_.choice = "\xC9TAGE";
  ASSERT_TRUE(SaveDpConfigFile());
  screen_.choice = "DPCONF";
  ASSERT_TRUE(SaveDpConfigFile());
  // DPCONF matches dpconf, so the list still has 3 items.
  EXPECT_EQ(screen_.items.size(), 3u);
  screen_.choice = " Ligne2 ";
  ASSERT_TRUE(SaveDpConfigFile());
  // A new name is added once, trimmed, at the end.
  EXPECT_EQ(screen_.items, (std::vector<std::string>{"dpconf", "Ligne1", "\xE9tage", "Ligne2"}));
}

TEST_F(DpConfigTest, MissingFileLeavesTableAndRefillsGrid) {
  SlaveConfTable[2].NumEsclave = 7;
  SlaveConfTable[2].OutputByte = 4;
  ChainedFlag = 1;
  ConfigModified = 1;
  // With no file, loading succeeds and leaves the table as it was.
  ASSERT_TRUE(LoadDpConfigFile());
  EXPECT_TRUE(shown_.empty());
  // The grid is refilled over its current contents without clearing first.
  EXPECT_EQ(screen_.clears, 0);
  EXPECT_EQ(screen_.Cell(1, 2), "7");
  EXPECT_EQ(screen_.Cell(3, 2), "Output");
  EXPECT_TRUE(screen_.chained);
  // No file means no speed was read, so there is nothing to refresh.
  EXPECT_EQ(screen_.speedRefreshes, 0);
  EXPECT_EQ(ConfigModified, 0);
}

TEST_F(DpConfigTest, DamagedFileChangesNothing) {
  NoisyTable(3);
  ChainedFlag = 1;
  DpSpeed = 93750;
  CardAddress = 0xD000;
  const std::string good = TableBytes() + Trailer(0, 500000, 0);
  NoisyTable(4);
  const std::string before = TableBytes();

  std::string badKind = good;
  // Offset 5 × 1807 is the first byte of record 6 when records are 1807 bytes each and start at
  // record 1.
  badKind[5 * 1807] = 2;  // record 6 neither station nor module
  std::string badFlag = good;
  badFlag[231296] = '\x7F';
  // The right length but random content.
  std::string noise(231305, '\0');
  std::mt19937 rng(5);
  for (char& c : noise) c = static_cast<char>(rng());
  const std::pair<const char*, std::string> cases[] = {
      {"one byte short", good.substr(0, good.size() - 1)},
      {"records only", good.substr(0, 231296)},
      {"empty", ""},
      {"text", "[General]\r\nSpeed=500000\r\n"},
      {"bad record kind", badKind},
      {"bad chained flag", badFlag},
      {"noise", noise},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    WriteAll(Path("DPCONF.DP"), bytes);
    shown_.clear();
    // Assignment keeps the same object, so the pointer given to SetConfigScreen stays valid while
    // the counters start from zero.
    screen_ = FakeScreen{};
    screen_.choice = "DPCONF";
    ConfigModified = 1;
    EXPECT_FALSE(LoadDpConfigFile());
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].icon, kov::MessageIcon::Info);
    EXPECT_EQ(shown_[0].caption, "Fichier configuration");
    EXPECT_EQ(shown_[0].text, "D\xE9" "faut fichier");
    EXPECT_NE(shown_[0].detail.find("DPCONF.DP"), std::string::npos) << shown_[0].detail;
    // A rejected file leaves every byte of the table as it was, along with the trailer globals.
    EXPECT_TRUE(TableBytes() == before);
    EXPECT_EQ(ChainedFlag, 1);
    EXPECT_EQ(DpSpeed, 93750);
    EXPECT_EQ(CardAddress, 0xD000u);
    EXPECT_EQ(ConfigModified, 1) << "unsaved edits stay marked";
    EXPECT_EQ(screen_.speedRefreshes, 0);
    // Even on failure the grid is cleared once and refilled from the unchanged table.
    EXPECT_EQ(screen_.clears, 1) << "the grid is emptied and refilled all the same";
  }

  // A folder under the file's name is no configuration either.
  ASSERT_EQ(unlink(Path("DPCONF.DP").c_str()), 0);
  // A lower-case folder name, which the case-insensitive lookup still finds and rejects.
  ASSERT_EQ(mkdir(Path("dpconf.dp").c_str(), 0755), 0);
  shown_.clear();
  EXPECT_FALSE(LoadDpConfigFile());
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_TRUE(TableBytes() == before);
}

// As the exchange library reads it: what follows the table and its
// settings is not looked at.
TEST_F(DpConfigTest, ALongerFileIsReadForItsLeadingBytes) {
  NoisyTable(8);
  const std::string table = TableBytes();
  // 5000 junk bytes follow a valid table and trailer.
  WriteAll(Path("DPCONF.DP"), table + Trailer(1, 187500, 0) + std::string(5000, '\x7F'));
  SlaveConfTable = ConfTable{};
  ConfigModified = 1;
  ASSERT_TRUE(LoadDpConfigFile());
  EXPECT_TRUE(shown_.empty());
  // Only the leading 231305 bytes are used.
  EXPECT_TRUE(TableBytes() == table);
  EXPECT_EQ(ChainedFlag, 1);
  EXPECT_EQ(DpSpeed, 187500);
  EXPECT_EQ(ConfigModified, 0);
}

TEST_F(DpConfigTest, FailedSaveKeepsThePreviousFile) {
  NoisyTable(6);
  ASSERT_TRUE(SaveDpConfigFile());
  const std::string previous = ReadAll(Path("DPCONF.DP"));

  NoisyTable(7);
  ConfigModified = 1;
  // The disk fills up half-way through the new file.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  // The signal is ignored so that exceeding the size limit makes the write fail instead of killing
  // the test process.
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit lim{}, saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  lim = saved;
  // 100000 bytes is less than the 231305 the file needs, so the save fails part-way through.
  lim.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
  const bool ok = SaveDpConfigFile();
  // The limit and signal handler are restored before any assertion can end the test early.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);

  EXPECT_FALSE(ok);
  // A failed save leaves the edits marked unsaved.
  EXPECT_EQ(ConfigModified, 1);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].icon, kov::MessageIcon::Error);
  // The platform reports a file too large like a refused one; either way
  // the box names the file.
  EXPECT_TRUE(shown_[0].text == "Error WriteFile DPCONF.DP" || shown_[0].text == "Error OpenFile DPCONF.DP")
      << shown_[0].text;
  EXPECT_NE(shown_[0].detail.find("the previous file is kept"), std::string::npos) << shown_[0].detail;
  // The old file is byte-identical, and the listing below shows no extra file left behind.
  EXPECT_TRUE(ReadAll(Path("DPCONF.DP")) == previous);
  EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"DPCONF.DP"}) << "no half-written file left";

  // A read-only file is not replaced.
  ASSERT_EQ(chmod(Path("DPCONF.DP").c_str(), 0444), 0);
  // Under mode 0444 the model cannot open the file for writing, so it gives up without replacing
  // it.
  shown_.clear();
  EXPECT_FALSE(SaveDpConfigFile());
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].text, "Error OpenFile DPCONF.DP");
  EXPECT_TRUE(ReadAll(Path("DPCONF.DP")) == previous);

  // A folder that cannot take files: there was no file to keep.
  ProjectFolder = folder_ + "/missing";
  // No folder means no earlier file, and the detail says so.
  shown_.clear();
  EXPECT_FALSE(SaveDpConfigFile());
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].text, "Error OpenFile DPCONF.DP");
  EXPECT_EQ(shown_[0].detail.find("kept"), std::string::npos) << shown_[0].detail;
  EXPECT_NE(shown_[0].detail.find("no file was written"), std::string::npos) << shown_[0].detail;
}

// The questions a save asks, answered from a list (No once it is empty).
class Questions {
 public:
  // Records each question as "caption: text" and takes the next queued answer, defaulting to IDNO.
  Questions() {
    old_ = SetDialogResponder([this](const DialogRequest& r) {
      asked.push_back(r.caption + ": " + r.text);
      DialogAnswer a;
      a.button = answers.empty() ? IDNO : answers.front();
      if (!answers.empty()) answers.erase(answers.begin());
      return a;
    });
  }
  // Puts back whatever responder was installed before.
  ~Questions() { SetDialogResponder(old_); }
  std::vector<std::string> asked;
  std::vector<int> answers;

 private:
  DialogResponder old_;
};

TEST_F(DpConfigTest, AFileThatCouldNotBeReadIsReplacedOnlyOnYes) {
  NoisyTable(11);
  const std::string good = TableBytes() + Trailer(0, 500000, 0);
  const std::string damaged = good.substr(0, good.size() - 1);
  WriteAll(Path("DPCONF.DP"), damaged);
  SlaveConfTable = ConfTable{};
  // A failed load marks the file as one this program could not read.
  EXPECT_FALSE(LoadDpConfigFile());
  Questions q;
  // Saving over that file asks first; with no queued answer the reply is No, so nothing is
  // written.
  EXPECT_FALSE(SaveDpConfigFile());
  ASSERT_EQ(q.asked.size(), 1u);
  EXPECT_EQ(q.asked[0].rfind("Fichier configuration: ", 0), 0u) << q.asked[0];
  EXPECT_NE(q.asked[0].find("DPCONF.DP"), std::string::npos) << q.asked[0];
  EXPECT_TRUE(ReadAll(Path("DPCONF.DP")) == damaged) << "No saves nothing";
  // Yes lets the save replace the damaged file.
  q.answers = {IDYES};
  EXPECT_TRUE(SaveDpConfigFile());
  EXPECT_EQ(ReadAll(Path("DPCONF.DP")).size(), good.size());
  EXPECT_EQ(q.asked.size(), 2u);
  // Once written by this program it is replaced without a question.
  EXPECT_TRUE(SaveDpConfigFile());
  // A file this program has just written is replaced without asking.
  EXPECT_EQ(q.asked.size(), 2u);
}

// The model hands back what it has to tell and asks the question it is
// given: no box and no message without the screens.
TEST_F(DpConfigTest, TheModelTellsItsCallerAndShowsNothing) {
  Questions q;
  // Empties the dialog log so the final check sees only dialogs opened during this test.
  TakeDialogLog();
  WriteAll(Path("DPCONF.DP"), "short");
  // The model-level read returns its notices instead of showing them; a short file gives one
  // non-error notice.
  const StepResult read = ReadDpConfigFile();
  EXPECT_FALSE(read.ok);
  ASSERT_EQ(read.notices.size(), 1u);
  EXPECT_FALSE(read.notices[0].error);
  EXPECT_EQ(read.notices[0].caption, "Fichier configuration");
  EXPECT_EQ(read.notices[0].text, "D\xE9" "faut fichier");
  EXPECT_NE(read.notices[0].detail.find("DPCONF.DP"), std::string::npos) << read.notices[0].detail;

  // Replacing the file it could not read is the caller's question; No
  // writes nothing and tells nothing, and so does no question at all.
  std::vector<std::string> asked;
  // The callback receives the caption and question; returning false means No.
  const StepResult no = WriteDpConfigFile([&](const std::string& caption, const std::string& question) {
    asked.push_back(caption + ": " + question);
    return false;
  });
  EXPECT_FALSE(no.ok);
  EXPECT_TRUE(no.notices.empty());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].rfind("Fichier configuration: Le fichier DPCONF.DP ", 0), 0u) << asked[0];
  // An empty callback behaves like No.
  EXPECT_FALSE(WriteDpConfigFile({}).ok);
  EXPECT_EQ(ReadAll(Path("DPCONF.DP")), "short");

  // A refused name gives an error notice instead of a question.
  screen_.choice = "../up";
  const StepResult refused = WriteDpConfigFile({});
  EXPECT_FALSE(refused.ok);
  ASSERT_EQ(refused.notices.size(), 1u);
  EXPECT_TRUE(refused.notices[0].error);
  EXPECT_EQ(refused.notices[0].text, "Nom de configuration invalide");

  EXPECT_TRUE(shown_.empty());
  EXPECT_TRUE(q.asked.empty());
  EXPECT_TRUE(TakeDialogLog().empty());
}

TEST_F(DpConfigTest, AFileChangedOnDiskSinceItWasReadOrSavedIsReplacedOnlyOnYes) {
  Questions q;
  // No file when the program read the configuration; another one made it since.
  EXPECT_TRUE(LoadDpConfigFile());
  NoisyTable(12);
  const std::string theirs = TableBytes() + Trailer(0, 93750, 0);
  // Another writer creates the file after the load found none.
  WriteAll(Path("DPCONF.DP"), theirs);
  NoisyTable(13);
  ConfigModified = 1;
  // The save notices the file is no longer what was read and asks; No keeps theirs.
  EXPECT_FALSE(SaveDpConfigFile());
  ASSERT_EQ(q.asked.size(), 1u);
  EXPECT_NE(q.asked[0].find("DPCONF.DP"), std::string::npos) << q.asked[0];
  EXPECT_TRUE(ReadAll(Path("DPCONF.DP")) == theirs);
  EXPECT_EQ(ConfigModified, 1) << "the edits are still unsaved";

  // Read, then saved by this program: no question while nobody else writes.
  EXPECT_TRUE(LoadDpConfigFile());
  NoisyTable(14);
  // Load and save update what the model remembers of the file, so repeated saves do not ask.
  EXPECT_TRUE(SaveDpConfigFile());
  EXPECT_TRUE(SaveDpConfigFile());
  EXPECT_EQ(q.asked.size(), 1u);

  // Another program saves over it: the next save asks, and Yes replaces it.
  const std::string mine = ReadAll(Path("DPCONF.DP"));
  WriteAll(Path("DPCONF.DP"), theirs);
  // After an outside write, the next save asks again and the default No refuses.
  EXPECT_FALSE(SaveDpConfigFile());
  EXPECT_EQ(q.asked.size(), 2u);
  q.answers = {IDYES};
  EXPECT_TRUE(SaveDpConfigFile());
  EXPECT_EQ(q.asked.size(), 3u);
  EXPECT_TRUE(ReadAll(Path("DPCONF.DP")) == mine);
}

// A station 5 head with two modules, then station 6 with one module.
void TwoStations() {
  // Rows 1 to 3 are station 5 (head plus two modules), rows 4 and 5 are station 6. All share
  // MinSInterval 3, WatchDog 20 and 2 input bytes.
  const struct {
    int row, head, station;
  } rows[] = {{1, 1, 5}, {2, 0, 5}, {3, 0, 5}, {4, 1, 6}, {5, 0, 6}};
  for (const auto& r : rows) {
    ConfDp& c = SlaveConfTable[r.row];
    c.TeteDeBus = static_cast<BYTE>(r.head);
    c.NumEsclave = static_cast<WORD>(r.station);
    c.MinSInterval = 3;
    c.WatchDog = 20;
    // Mixed case and a path, for the case-insensitive GSD matching tested below.
    c.GsdName.SetText(r.station == 5 ? "C:\\GSD\\Abc_1.gsd" : "C:\\GSD\\OTHER.GSD");
    c.Model_name.SetText("M" + std::to_string(r.row));
    c.PLCStockage.SetText("V" + std::to_string(r.row));
    c.InputByte = 2;
  }
}

TEST_F(DpConfigTest, CountConfiguredSlavesCountsRecordsInUse) {
  // An empty table counts no records.
  EXPECT_EQ(CountConfiguredSlaves(), 0);
  TwoStations();
  EXPECT_EQ(CountConfiguredSlaves(), 5);
  // Only the first ConfigRowCount records are counted.
  ConfigRowCount = 3;
  EXPECT_EQ(CountConfiguredSlaves(), 3);
  ConfigRowCount = 0;
  EXPECT_EQ(CountConfiguredSlaves(), 0);
}

TEST_F(DpConfigTest, DeleteHeadStationTakesItsModules) {
  TwoStations();
  ASSERT_TRUE(LoadDpConfigFile());  // no file: fills the grid
  // Deleting a head station clears its following module rows too, and stops at the next head.
  DeleteConfigurationLine(1);
  for (int row = 1; row <= 3; ++row) {
    EXPECT_EQ(SlaveConfTable[row].NumEsclave, 0) << row;
    EXPECT_EQ(SlaveConfTable[row].Model_name.Len, 0) << row;
    EXPECT_EQ(SlaveConfTable[row].InputByte, 0) << row;
    // The interval, watchdog and GSD path survive deletion.
    EXPECT_EQ(SlaveConfTable[row].MinSInterval, 3) << "kept for reuse";
    EXPECT_EQ(SlaveConfTable[row].WatchDog, 20);
    EXPECT_FALSE(SlaveConfTable[row].GsdName.Empty());
    for (int col = 1; col <= 9; ++col) {
      EXPECT_EQ(screen_.Cell(col, row), "") << col << "," << row;
      EXPECT_TRUE(screen_.colourResets.count({col, row})) << col << "," << row;
    }
  }
  EXPECT_EQ(SlaveConfTable[4].NumEsclave, 6);
  EXPECT_EQ(screen_.Cell(1, 4), "6");
  EXPECT_EQ(ConfigModified, 1);

  // Deleting a module row clears just that row.
  DeleteConfigurationLine(5);  // a module goes alone
  EXPECT_EQ(SlaveConfTable[5].NumEsclave, 0);
  EXPECT_EQ(SlaveConfTable[4].NumEsclave, 6);
  EXPECT_EQ(screen_.Cell(2, 5), "");
  // Only a head deletion resets cell colours.
  EXPECT_FALSE(screen_.colourResets.count({1, 5}));
}

TEST_F(DpConfigTest, RowTestsForAdditions) {
  TwoStations();
  // Both tests look at the row above the one given; row 1 has none.
  EXPECT_FALSE(RowAboveIsHeadStation(1));
  EXPECT_FALSE(RowAboveIsModule(1));
  EXPECT_TRUE(RowAboveIsHeadStation(2));
  EXPECT_FALSE(RowAboveIsModule(2));
  EXPECT_TRUE(RowAboveIsModule(3));
  // Row 129 lies below the table's last record, row 128; row 130 is out of range.
  EXPECT_TRUE(RowAboveIsModule(129));  // the row under the last record
  EXPECT_FALSE(RowAboveIsModule(130));

  EXPECT_FALSE(HeadStationOfSameGsd(1, "ABC_1.GSD"));
  // Names match on the file's base name, up to its first dot, regardless of folder or case.
  EXPECT_TRUE(HeadStationOfSameGsd(3, "/gsd/abc_1.v2.gsd"));  // base name up to the first "."
  EXPECT_TRUE(HeadStationOfSameGsd(2, "D:\\X\\ABC_1.GSD"));
  EXPECT_FALSE(HeadStationOfSameGsd(3, "OTHER.GSD"));
  EXPECT_TRUE(HeadStationOfSameGsd(4, "other.gsd")) << "the row itself counts";
  EXPECT_TRUE(HeadStationOfSameGsd(6, "OTHER"));
  // Replaces station 6's GSD with an accented name, for a case-insensitive match on a non-ASCII
  // letter.
  SlaveConfTable[4].GsdName.SetText("C:\\GSD\\\xC9lan.gsd");
  EXPECT_TRUE(HeadStationOfSameGsd(5, "\xE9LAN.GSD")) << "accented letters ignore case too";
  SlaveConfTable[1].TeteDeBus = 0;
  // With row 1 no longer a head, rows 2 and 3 have no head station to match.
  EXPECT_FALSE(HeadStationOfSameGsd(3, "ABC_1.GSD")) << "no head station above";
}

TEST_F(DpConfigTest, PrmDataFromCell) {
  const struct {
    const char* cell;
    const char* stored;
    int len;
  } cases[] = {
      {"1,2,,3", "1,2,,3", 4},
      {" \t$00,$1A \t", "$00,$1A", 2},
      {"7", "7", 1},
      {"  ", "", 0},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    // Old values that each case must overwrite.
    SlaveConfTable[2].PrmData.SetText("old");
    SlaveConfTable[2].PrmDataLen = 9;
    // Column 9 holds the parameter list.
    screen_.cells[{9, 2}] = c.cell;
    PrmDataFromCell(2);
    EXPECT_EQ(SlaveConfTable[2].PrmData.Text(), c.stored) << c.cell;
    EXPECT_EQ(SlaveConfTable[2].PrmDataLen, c.len) << c.cell;
  }
  // A long list is cut to 255 characters; the count follows what is kept.
  std::string list;
  // 100 copies of "$FF," make 400 characters.
  for (int i = 0; i < 100; ++i) list += "$FF,";
  screen_.cells[{9, 2}] = list;
  PrmDataFromCell(2);
  EXPECT_EQ(SlaveConfTable[2].PrmData.Len, 255);
  // 255 characters are 63 whole "$FF," items plus a final "$FF", so 64 items.
  EXPECT_EQ(SlaveConfTable[2].PrmDataLen, 64);
}

TEST_F(DpConfigTest, CommandVariableGoesToTheStationsModules) {
  TwoStations();
  ASSERT_TRUE(LoadDpConfigFile());
  // Row 3's station cell is read as a number, so " 5x" still counts as station 5.
  screen_.cells[{1, 3}] = " 5x";  // read as a number, like every station cell
  PropagateCommandVariable(2, "Marche5");
  // The command variable goes only to the module rows of row 2's station.
  EXPECT_EQ(SlaveConfTable[1].PLCCde.Text(), "") << "the head station has no data";
  EXPECT_EQ(SlaveConfTable[2].PLCCde.Text(), "Marche5");
  EXPECT_EQ(SlaveConfTable[3].PLCCde.Text(), "Marche5");
  EXPECT_EQ(SlaveConfTable[5].PLCCde.Text(), "");
  EXPECT_EQ(screen_.Cell(6, 2), "Marche5");
  EXPECT_EQ(screen_.Cell(6, 3), "Marche5");
  EXPECT_EQ(screen_.Cell(6, 1), "");

  screen_.cells[{1, 7}] = "-5";
  // A non-positive station changes nothing.
  PropagateCommandVariable(7, "X");  // no station: nothing
  EXPECT_EQ(SlaveConfTable[2].PLCCde.Text(), "Marche5");
  // Names longer than 255 characters are cut to 255.
  PropagateCommandVariable(5, std::string(300, 'v'));
  EXPECT_EQ(SlaveConfTable[5].PLCCde.Len, 255);
}

}  // namespace
