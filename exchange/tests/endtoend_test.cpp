// The whole road of process data: the demo project, its exchange script
// generated and compiled, the real-time engine running it in a process of its
// own, the exchange library bound by the script's library name, and the
// simulated card of the engine's process, whose bus log goes to a file.
// The card there runs on the machine's clock, so the test waits for what the
// engine publishes in the shared global-variables area.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/tests/probe_process.h"
#include "platform/controls/dialogs.h"
#include "platform/system/files.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/tests/support/temp_dir.h"
#include "profibus/config/cardaddress.h"
#include "profibus/config/confdp.h"
#include "profibus/screens/demoproject.h"
#include "profibus/config/dpconfig.h"
#include "profibus/config/exchangescript.h"
#include "profibus/screens/configsteps.h"
#include "profibus/sim/simcard.h"
#include "runtime/stores/globalvars.h"
#include "runtime/stores/qpuformat.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/core/task_list.h"

namespace {

const std::string kBuild = KOV_BINARY_DIR;

// A frame of the bus log.
struct LogFrame {
  bool master = false;
  int station = -1;  // the slave that answered
  std::vector<uint8_t> bytes;
};

std::vector<LogFrame> ReadBusLog(const std::string& path) {
  std::vector<LogFrame> frames;
  std::istringstream in(ReadWholeFile(path));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string time, who, byte;
    words >> time >> who;
    LogFrame f;
    f.master = who == "M";
    if (who.size() > 1 && who[0] == 'S') f.station = std::atoi(who.c_str() + 1);
    while (words >> byte && byte[0] != '(') f.bytes.push_back(uint8_t(std::strtoul(byte.c_str(), nullptr, 16)));
    frames.push_back(std::move(f));
  }
  return frames;
}

// What a master frame asks of a station: 'P' Set_Prm, 'C' Chk_Cfg, 'D'
// Data_Exchange (its outputs in `data`), 0 anything else.
char Service(const LogFrame& f, int station, std::vector<uint8_t>& data) {
  const auto& b = f.bytes;
  if (!f.master || b.size() < 6) return 0;
  if (b[0] == 0x10) {  // no data: a data exchange without outputs (SRD), or FDL status
    const uint8_t fc = b[3] & 0x0F;
    if ((b[1] & 0x7F) != station || (fc != 0x0C && fc != 0x0D)) return 0;
    data.clear();
    return 'D';
  }
  if (b[0] != 0x68 || b.size() < 9 || (b[4] & 0x7F) != station) return 0;
  const size_t unitEnd = b.size() - 2;
  if (!(b[4] & 0x80)) {
    data.assign(b.begin() + 7, b.begin() + long(unitEnd));
    return 'D';
  }
  if (b[7] == 61) return 'P';
  if (b[7] == 62) return 'C';
  return 0;
}

// Set_Prm, then Chk_Cfg, then a Data_Exchange carrying these outputs.
::testing::AssertionResult StartedAndSent(const std::vector<LogFrame>& log, int station,
                                          const std::vector<uint8_t>& outputs) {
  const char* steps = "PCD";
  std::vector<uint8_t> data;
  for (const LogFrame& f : log) {
    const char s = Service(f, station, data);
    if (s == 0 || s != *steps) continue;
    if (s == 'D' && data != outputs) continue;
    if (!*++steps) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "station " << station << " never reached step " << *steps;
}

// The data units of a station's answers to data exchanges.
std::vector<std::vector<uint8_t>> Answers(const std::vector<LogFrame>& log, int station) {
  std::vector<std::vector<uint8_t>> out;
  for (const LogFrame& f : log)
    if (f.station == station && f.bytes.size() > 9 && f.bytes[0] == 0x68 && !(f.bytes[5] & 0x80))
      out.emplace_back(f.bytes.begin() + 7, f.bytes.end() - 2);
  return out;
}

std::vector<uint8_t> Bytes(const char* name, size_t n) {
  const auto* p = static_cast<const uint8_t*>(GetVarAddress(name));
  return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{};
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = tmp_ / "Demo";
    setenv("KOV_REGISTRY_FILE", (tmp_ / "registry").c_str(), 1);
    SetRegistryFile(tmp_ / "registry");
    setenv("KOV_CARD", "sim", 1);
    setenv("KOV_SIM_LOG", (tmp_ / "bus.log").c_str(), 1);
    unsetenv("KOV_SIM_BUS");
    std::string error;
    ASSERT_TRUE(BuildDemoProject(project_, true, error)) << error;
    // The engine's processes share this process's areas (the prefix is passed
    // on); the store reads the variables' unit from the current folder.
    const std::string cwd = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(project_));
    StartGlobalStore();
    SetCurrentDir(cwd);
    ASSERT_NE(GetVarAddress("Out2_1"), nullptr);
    std::memset(GlobalVarsBase(), 0, size_t(GlobalVarSize()));
  }
  void TearDown() override {
    StopGlobalStore();
    SetRegistryFile("");
    for (const char* v : {"KOV_REGISTRY_FILE", "KOV_SIM_LOG", "KOV_SIM_BUS"}) unsetenv(v);
    ProjectFolder.clear();
    ConfigName.clear();
    std::memset(&SlaveConfTable, 0, sizeof SlaveConfTable);
    ConfigRowCount = 0;
  }

  // Loads the demo's table and generates the unit for a configuration name,
  // with the unit list and the period the save button gives them.
  void Generate(const std::string& configName, bool withRecords = true) {
    ProjectFolder = project_;
    ConfigName = "DPCONF";
    ASSERT_TRUE(LoadDpConfigFile());
    ConfigName = configName;
    ConfigRowCount = withRecords ? kConfigRecordCount : 0;
    CardAddress = dpsim::kSimCardAddress;
    SaveCardSettings();  // the engine's card starts at the speed saved with them
    ASSERT_TRUE(GenerateExchangeScript(false));
    ASSERT_TRUE(WriteServeurCfg());
    ASSERT_TRUE(WriteUnitPeriod(project_ + "/PcKovdp.QPU", RoundExchangePeriod(25), 0));
  }
  void LinkLibrary(const std::string& name) {
    ASSERT_EQ(symlink((kBuild + "/lib/kovant/" + name).c_str(), (project_ + "/" + name).c_str()), 0);
  }
  void UseBus(const std::string& text) {
    WriteWholeFile(tmp_ / "bus.txt", text);
    setenv("KOV_SIM_BUS", (tmp_ / "bus.txt").c_str(), 1);
  }

  // Runs the engine for a number of cycles; once every station of `up` is
  // in data exchange, `whileRunning` may write outputs for the cycles left.
  // With kUntilStopped it runs until `whileRunning` returns, then is stopped
  // as an engineer stops it. Without the folder the engine runs the current
  // project.
  static constexpr int kUntilStopped = 0;
  void RunEngine(const std::vector<int>& up, const std::function<void()>& whileRunning = {}, int cycles = 60,
                 bool nameTheFolder = true) {
    int pid = 0;
    std::vector<std::string> args;
    if (cycles != kUntilStopped) args = {"--cycles", std::to_string(cycles)};
    if (nameTheFolder) args.push_back(project_);
    ASSERT_TRUE(StartProgram(engine_, args, &pid));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto allUp = [&] {
      for (int s : up)
        if (GetVarByteElement("ApSlaves", s) != 1) return false;
      return true;
    };
    int status = 0;
    bool exited = false;
    // Polled: the other process publishes nothing this one could wait on.
    while (!allUp() && std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        break;
      }
      const timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
    }
    EXPECT_TRUE(allUp()) << "stations not in data exchange";
    if (whileRunning) whileRunning();
    if (!exited) {
      if (cycles == kUntilStopped) kill(pid, SIGTERM);
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    log_ = ReadBusLog(tmp_ / "bus.log");
  }

  TempDir tmp_;
  std::string project_;
  std::string engine_ = kBuild + "/bin/rtengine";
  std::vector<LogFrame> log_;
};

const std::vector<uint8_t> kOut2 = {0x12, 0x34};
const std::vector<uint8_t> kOut3 = {0x56, 0x78, 0x9A, 0xBC};

void WriteDemoOutputs() {
  std::memcpy(GetVarAddress("Out2_1"), kOut2.data(), kOut2.size());
  std::memcpy(GetVarAddress("Out3_1"), kOut3.data(), kOut3.size());
}

// The engine started as a user starts it: on the current project, which
// holds no copy of the library; the engine finds the one the build made.
TEST_F(EndToEnd, TheDemoProjectExchangesEveryStationThroughTheEngine) {
  Generate("DPCONF");
  RunEngine({2, 3, 4}, WriteDemoOutputs, 60, false);

  EXPECT_TRUE(StartedAndSent(log_, 2, kOut2));
  EXPECT_TRUE(StartedAndSent(log_, 3, kOut3));
  EXPECT_TRUE(StartedAndSent(log_, 4, {}));
  // Station 2 copies its outputs, station 3 inverts them, station 4 counts.
  EXPECT_EQ(Bytes("In2_1", 2), kOut2);
  EXPECT_EQ(Bytes("In3_1", 4), (std::vector<uint8_t>{0xA9, 0x87, 0x65, 0x43}));
  const auto in4 = Bytes("In4_1", 4);
  const auto sent4 = Answers(log_, 4);
  EXPECT_NE(std::find(sent4.begin(), sent4.end(), in4), sent4.end());
  EXPECT_EQ(uint8_t(in4[1] - in4[0]), 1);
  for (int s : {2, 3, 4}) EXPECT_EQ(GetVarByteElement("ApDiag", s), 0) << s;
}

// An installation (cmake --install) lays the engine and the library out as
// the build tree does, so the installed engine finds the installed library.
TEST_F(EndToEnd, TheInstalledEngineFindsTheInstalledLibrary) {
  const std::string prefix = tmp_ / "prefix";
  const std::string install = "cmake --install '" + kBuild + "' --prefix '" + prefix + "' >'" + (tmp_ / "install.txt") + "' 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << ReadWholeFile(tmp_ / "install.txt");
  ASSERT_TRUE(FileExists(prefix + "/lib/kovant/Kovdp10.so"));
  engine_ = prefix + "/bin/rtengine";
  Generate("DPCONF");
  RunEngine({2, 3, 4}, WriteDemoOutputs, 40);
  EXPECT_TRUE(StartedAndSent(log_, 2, kOut2));
}

// The script hands the library its TableConf: each record must be the
// library's 1807 bytes, equal to the demo's .DP records. Loaded here with no
// card to reach, so the first run fills the table and opens nothing.
TEST_F(EndToEnd, TheScriptsTableIsTheLibrarysRecordArray) {
  Generate("DPCONF");
  LinkLibrary("Kovdp10.so");
  TempDir noDevices;
  setenv("KOV_CARD", "pci", 1);
  setenv("KOV_SYSFS_PCI", noDevices.path().c_str(), 1);
  {
    ScriptLoader loader;
    ASSERT_TRUE(loader.MapSharedGlobalArea());
    loader.LoadQpuFile(project_ + "/PCKOVDP.QPU");
    ASSERT_EQ(loader.LoaderLastError, "");
    TaskExecutor executor(loader);
    EXPECT_EQ(executor.RunDue(), 1);
    // TableConf is the unit's own (not exported): found in its variables.
    const TProgRun* prog = loader.FindProgram("PCKOVDP");
    ASSERT_NE(prog, nullptr);
    const LoadedVariable* table = nullptr;
    for (const LoadedVariable& v : prog->Variables)
      if (v.entry.name == "TABLECONF") table = &v;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->entry.elementSize, sizeof(ConfDp));
    ASSERT_EQ(table->entry.highBound, 8);
    const std::string dp = ReadWholeFile(project_ + "/DPCONF.DP");
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(std::memcmp(table->address + i * sizeof(ConfDp), dp.data() + i * sizeof(ConfDp), sizeof(ConfDp)), 0)
          << "record " << i + 1;
    loader.UnloadAllUnits();
  }
  setenv("KOV_CARD", "sim", 1);
  unsetenv("KOV_SYSFS_PCI");
}

// Without records the script opens the master from DPCONF.DP of the
// registry's project folder, and exchanges no data of its own.
TEST_F(EndToEnd, AnEmptyTableOpensTheProjectsDpFile) {
  Generate("DPCONF", false);
  LinkLibrary("Kovdp10.so");
  RunEngine({2, 3, 4});
  for (int station : {2, 3, 4}) {
    std::string services;
    std::vector<uint8_t> data;
    for (const LogFrame& f : log_)
      if (const char c = Service(f, station, data)) services += c;
    EXPECT_EQ(services.substr(0, 2), "PC") << station;
    EXPECT_EQ(services.find('D'), std::string::npos) << station;
  }
}

TEST_F(EndToEnd, AnotherConfigurationRunsTheSecondUnitAndLibrary) {
  Generate("Ligne2");
  LinkLibrary("Kovdp11.so");
  WriteWholeFile(project_ + "/Serveur.cfg", "PCKOVDP2\r\n");
  RunEngine({2, 3, 4}, WriteDemoOutputs);
  EXPECT_TRUE(StartedAndSent(log_, 2, kOut2));
  EXPECT_EQ(Bytes("In2_1", 2), kOut2);
}

TEST_F(EndToEnd, ASilentStationStaysOutWhileTheOthersExchange) {
  UseBus(std::string(dpsim::DefaultBusText()) + "silent\n");  // the last station, 4
  Generate("DPCONF");
  LinkLibrary("Kovdp10.so");
  RunEngine({2, 3});
  EXPECT_EQ(GetVarByteElement("ApSlaves", 4), 0);
  EXPECT_TRUE(StartedAndSent(log_, 2, {0, 0}));
  EXPECT_TRUE(StartedAndSent(log_, 3, {0, 0, 0, 0}));
  EXPECT_EQ(Bytes("In3_1", 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_TRUE(Answers(log_, 4).empty());
}

// No dead station stops the rotation: the one after it keeps its turn.
TEST_F(EndToEnd, ASilentStationInTheMiddleLeavesItsNeighboursExchanging) {
  std::string bus = dpsim::DefaultBusText();
  const std::string station3 = "inputs invert\n";
  bus.insert(bus.find(station3) + station3.size(), "silent\n");
  UseBus(bus);
  Generate("DPCONF");
  LinkLibrary("Kovdp10.so");
  RunEngine({2, 4}, WriteDemoOutputs);
  EXPECT_EQ(GetVarByteElement("ApSlaves", 3), 0);
  EXPECT_TRUE(Answers(log_, 3).empty());
  EXPECT_TRUE(StartedAndSent(log_, 2, kOut2));
  EXPECT_TRUE(StartedAndSent(log_, 4, {}));
  EXPECT_EQ(Bytes("In2_1", 2), kOut2);
  EXPECT_GT(Answers(log_, 4).size(), 1u) << "station 4 exchanges again after station 3's turns";
}

// Station 3 answers its first frames, goes silent for seconds (as when it is
// switched off and on again), and comes back: the engine drops it (status 0)
// while the others go on, and starts it again. The silence ends at a time on
// the bus, so the engine runs until the station is back, however slowly a
// loaded machine gets there.
TEST_F(EndToEnd, AStationThatDropsOutAndReturnsIsStartedAgain) {
  std::string bus = dpsim::DefaultBusText();
  bus.insert(bus.find("inputs invert\n"), "silent after 40 frames until 6000\n");
  UseBus(bus);
  Generate("DPCONF");
  LinkLibrary("Kovdp10.so");
  bool dropped = false, back = false, exchanging = false;
  const auto waitFor = [](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      const timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
    }
    return done();
  };
  const auto status3 = [](int status) { return [=] { return GetVarByteElement("ApSlaves", 3) == status; }; };
  RunEngine({2, 3, 4}, [&] {
    dropped = waitFor(status3(0));
    back = dropped && waitFor(status3(1));
    // Outputs sent only now come back inverted from a data exchange after
    // the new start, not from one before the silence.
    WriteDemoOutputs();
    exchanging = back && waitFor([] { return Bytes("In3_1", 4) == std::vector<uint8_t>{0xA9, 0x87, 0x65, 0x43}; });
  }, kUntilStopped);
  EXPECT_TRUE(dropped) << "station 3 never dropped out";
  EXPECT_TRUE(back) << "station 3 never came back";
  EXPECT_TRUE(exchanging) << "station 3 came back but exchanged nothing";
  // Started twice, with data exchanges answered after each start.
  std::vector<uint8_t> data;
  int starts = 0, answeredAfterLastStart = 0;
  for (const LogFrame& f : log_) {
    if (Service(f, 3, data) == 'P') {
      ++starts;
      answeredAfterLastStart = 0;
    }
    answeredAfterLastStart += f.station == 3 && f.bytes.size() > 9 && f.bytes[0] == 0x68 && !(f.bytes[5] & 0x80);
  }
  EXPECT_GE(starts, 2);
  EXPECT_GT(answeredAfterLastStart, 0);
  EXPECT_EQ(GetVarByteElement("ApSlaves", 2), 1);
  EXPECT_EQ(GetVarByteElement("ApSlaves", 4), 1);
}

// Station 3 resets while it exchanges (a line of the bus file): it has lost
// its parameters and answers its data exchange with "no service". The
// library reads its diagnosis at once, shows it stopped and starts it again
// at its next turn: no data exchange goes to it between a "no service" and
// its new start, and it exchanges again while the others go on.
TEST_F(EndToEnd, AStationThatResetsIsStartedAgainAtItsNextTurn) {
  std::string bus = dpsim::DefaultBusText();
  bus.insert(bus.find("inputs invert\n"), "reset after 40 frames\n");
  UseBus(bus);
  Generate("DPCONF");
  LinkLibrary("Kovdp10.so");
  const auto startsOf3 = [&] {
    std::vector<uint8_t> data;
    int starts = 0;
    for (const LogFrame& f : ReadBusLog(tmp_ / "bus.log")) starts += Service(f, 3, data) == 'P';
    return starts;
  };
  bool restarted = false, exchanging = false;
  RunEngine({2, 3, 4}, [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polled: the engine's bus log grows as the bus runs.
    while (!(restarted = startsOf3() >= 2) && std::chrono::steady_clock::now() < deadline) {
      const timespec pause{0, 10000000};
      nanosleep(&pause, nullptr);
    }
    WriteDemoOutputs();
    while (restarted && !(exchanging = Bytes("In3_1", 4) == std::vector<uint8_t>{0xA9, 0x87, 0x65, 0x43}) &&
           std::chrono::steady_clock::now() < deadline) {
      const timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
    }
  }, kUntilStopped);
  ASSERT_TRUE(restarted) << "station 3 was not started again";
  EXPECT_TRUE(exchanging) << "station 3 was started again but exchanged nothing";
  const std::vector<uint8_t> noService = {0x10, 0x00, 0x03, 0x03, 0x06, 0x16};
  int refused = 0, exchangedWhileRefused = 0;
  bool waiting = false;  // a "no service" came, and no new start since
  std::vector<uint8_t> data;
  for (const LogFrame& f : log_) {
    if (f.station == 3 && f.bytes == noService) {
      ++refused;
      waiting = true;
    }
    const char service = Service(f, 3, data);
    if (service == 'P') waiting = false;
    exchangedWhileRefused += waiting && service == 'D';
  }
  EXPECT_GE(refused, 1) << "the reset never showed";
  EXPECT_EQ(exchangedWhileRefused, 0) << "data exchanges went to station 3 after its \"no service\"";
  EXPECT_EQ(GetVarByteElement("ApSlaves", 2), 1);
  EXPECT_EQ(GetVarByteElement("ApSlaves", 4), 1);
}

// A record's byte count larger than TabloS or than its variable is refused
// with its line; what fits runs under the guard, and the script's variables
// after TabloS keep what the script put there. Run here with no card to
// reach, so only the outputs are moved.
TEST_F(EndToEnd, TheScriptNeverMovesMoreThanBothSidesHold) {
  ProjectFolder = project_;
  ConfigName = "DPCONF";
  ASSERT_TRUE(LoadDpConfigFile());
  ConfigRowCount = kConfigRecordCount;
  CardAddress = dpsim::kSimCardAddress;
  int row = 1;
  while (row < kConfigRecordCount && SlaveConfTable[row].PLCStockage.Text() != "Out2_1") ++row;
  ASSERT_EQ(SlaveConfTable[row].OutputByte, 2);
  LinkLibrary("Kovdp10.so");
  TempDir noDevices;
  setenv("KOV_CARD", "pci", 1);
  setenv("KOV_SYSFS_PCI", noDevices.path().c_str(), 1);
  const std::string line = "Erreur: Trop d'octets, ligne " + std::to_string(row) + " : ";
  const std::pair<WORD, std::string> cases[] = {
      {400, line + "400 en sortie pour le tampon (301 octets)"},
      {3, line + "3 en sortie pour Out2_1 (2 octets)"},
      {2, ""},
  };
  for (const auto& [count, refusal] : cases) {
    SCOPED_TRACE(count);
    DeleteFile(project_ + "/PCKOVDP.QPU");
    TakeDialogLog();
    SlaveConfTable[row].OutputByte = count;
    EXPECT_EQ(GenerateExchangeScript(false), refusal.empty());
    const std::vector<std::string> shown = TakeDialogLog();
    if (!refusal.empty()) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].rfind(refusal + "\r\n", 0), 0u) << shown[0];
    }
    if (!FileExists(project_ + "/PCKOVDP.QPU")) continue;
    ScriptLoader loader;
    ASSERT_TRUE(loader.MapSharedGlobalArea());
    loader.LoadQpuFile(project_ + "/PCKOVDP.QPU");
    ASSERT_EQ(loader.LoaderLastError, "");
    std::memset(GlobalVarsBase(), 0x5A, size_t(GlobalVarSize()));
    TaskExecutor executor(loader);
    EXPECT_EQ(executor.RunDue(), 1);
    const TProgRun* prog = loader.FindProgram("PCKOVDP");
    ASSERT_NE(prog, nullptr);
    std::map<std::string, const uint8_t*> vars;
    for (const LoadedVariable& v : prog->Variables) vars[v.entry.name] = v.address;
    ASSERT_TRUE(vars.count("CPT") && vars.count("TABLECONF") && vars.count("TABLOS"));
    EXPECT_EQ(vars["TABLOS"][0], 0x5A) << "Out2_1's bytes";
    int32_t cpt = 0;
    std::memcpy(&cpt, vars["CPT"], sizeof cpt);
    EXPECT_EQ(cpt, 2) << "the next station's turn";
    const std::string dp = ReadWholeFile(project_ + "/DPCONF.DP");
    EXPECT_EQ(std::memcmp(vars["TABLECONF"], dp.data(), sizeof(ConfDp)), 0) << "TableConf[1]";
    loader.UnloadAllUnits();
  }
  setenv("KOV_CARD", "sim", 1);
  unsetenv("KOV_SYSFS_PCI");
}

// Station 3 raises a diagnosis in its first data exchange: the master reads
// it and sets the station's flag. The record it fills (APExtDiag) lives in
// the engine's process; the answer it is made of is on the bus.
TEST_F(EndToEnd, ADiagnosisRaisedInDataExchangeReachesTheFlags) {
  std::string bus = dpsim::DefaultBusText();
  bus.insert(bus.find("inputs invert\n"), "rundiag 0x03 0x81 0x00\n");
  UseBus(bus);
  Generate("DPCONF");
  LinkLibrary("Kovdp10.so");
  RunEngine({2, 3, 4});
  EXPECT_EQ(GetVarByteElement("ApDiag", 3), 1);
  EXPECT_EQ(GetVarByteElement("ApDiag", 2), 0);
  // Slave_Diag answer: six standard bytes with "extended diagnosis", then these.
  bool read = false;
  for (const LogFrame& f : log_)
    read = read || (f.station == 3 && f.bytes.size() == 20 && f.bytes[9] == 0x08 && f.bytes[15] == 0x03 &&
                    f.bytes[16] == 0x81 && f.bytes[17] == 0x00);
  EXPECT_TRUE(read);
}

// Without a bus (no card, or the card held by another program) the engine
// runs its units all the same, and says once, as its own, why the exchange
// library opened no station.
TEST_F(EndToEnd, TheEngineSaysWhyTheBusDidNotOpen) {
  Generate("DPCONF");
  LinkLibrary("Kovdp10.so");
  TempDir noDevices;
  setenv("KOV_SYSFS_PCI", noDevices.path().c_str(), 1);
  const auto engineSays = [&](const std::string& said) {
    DWORD status = 0;
    const std::string errors = tmp_ / "errors.txt";
    ASSERT_TRUE(RunProgramAndWait(
        "/bin/sh", {"-c", "\"$0\" --cycles 3 \"$1\" 2>\"$2\"", engine_, project_, errors}, &status));
    EXPECT_EQ(status, 0u);
    const std::string text = ReadWholeFile(errors);
    EXPECT_NE(text.find(said), std::string::npos) << text;
    EXPECT_EQ(text.find(said), text.rfind(said)) << "said once: " << text;
    EXPECT_EQ(GetVarByteElement("ApSlaves", 2), 0);
  };
  const std::pair<const char*, std::string> cases[] = {
      {"none", "rtengine: Kovdp10.so: no card (KOV_CARD=none); no station is opened\n"},
      {"pci", "rtengine: Kovdp10.so: no card found; no station is opened\n"},
  };
  for (const auto& [setting, said] : cases) {
    SCOPED_TRACE(setting);
    setenv("KOV_CARD", setting, 1);
    engineSays(said);
  }
  setenv("KOV_CARD", "sim", 1);
  unsetenv("KOV_SYSFS_PCI");
  SCOPED_TRACE("the card held");
  Probe holder("hold", tmp_ / "holder.txt");
  ASSERT_EQ(holder.Line(), "holding") << holder.Said();
  engineSays("rtengine: Kovdp10.so: card in use by engine_probe (pid " + std::to_string(holder.Pid()) +
             "); no station is opened\n");
}

TEST_F(EndToEnd, AMissingLibraryStopsTheEngineBeforeTheUnitRuns) {
  Generate("DPCONF");
  // An engine with no library beside it or in its library folder.
  const std::string engine = tmp_ / "bin/rtengine";
  ASSERT_EQ(std::system(("mkdir '" + (tmp_ / "bin") + "' && cp '" + kBuild + "/bin/rtengine' '" + engine + "'").c_str()),
            0);
  DWORD status = 0;
  const std::string errors = tmp_ / "errors.txt";
  ASSERT_TRUE(RunProgramAndWait("/bin/sh", {"-c", "\"$0\" --cycles 1 \"$1\" 2>\"$2\"", engine, project_, errors},
                                &status));
  EXPECT_NE(status, 0u);
  EXPECT_NE(ReadWholeFile(errors).find("Kovdp10.dll"), std::string::npos) << ReadWholeFile(errors);
  EXPECT_EQ(GetVarByteElement("ApSlaves", 2), 0);
}

}  // namespace
