// The exchange library as a caller sees it: loaded with dlopen, every entry
// point called through a stdcall pointer, the master opened from the
// project's .DP file and from a table against the simulated default bus.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "exchange/tests/probe_process.h"
#include "exchange/tests/station_record.h"
#include "platform/system/files.h"
#include "platform/system/registry.h"
#include "platform/system/sharedmem.h"
#include "profibus/config/confdp.h"
#include "profibus/bus/dptelegram.h"
#include "profibus/sim/simcard.h"
#include "runtime/stores/linkarea.h"
#include "platform/tests/support/locales.h"
#include "platform/tests/support/temp_dir.h"

extern char** environ;

namespace {

#define STDCALL __attribute__((stdcall))
using OpenFn = bool STDCALL (*)(int32_t, int32_t);
using OpenExFn = bool STDCALL (*)(int32_t, const uint8_t*, int32_t, const ConfDp*);
using CloseFn = void STDCALL (*)();
using ArrayFn = void STDCALL (*)(BYTE*);
using DiagFn = void STDCALL (*)(ProBDiag*);
using SendFn = bool STDCALL (*)(int32_t, const uint8_t*, uint8_t*);

// The script's String: a length byte, then the text.
std::vector<uint8_t> PascalText(const std::string& s) {
  std::vector<uint8_t> v(s.size() + 1);
  v[0] = uint8_t(s.size());
  for (size_t i = 0; i < s.size(); ++i) v[i + 1] = uint8_t(s[i]);
  return v;
}

// Stack pointer before and after a call must match: the callee pops.
uint32_t StackPointer() {
  uint32_t sp;
  asm volatile("movl %%esp, %0" : "=r"(sp));
  return sp;
}

// What a call writes on this process's standard error.
template <class F>
std::string StderrOf(F call) {
  TempDir dir;
  const std::string path = dir.path() + "/stderr";
  std::fflush(stderr);
  const int saved = dup(2);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 2);
  ::close(fd);
  call();
  std::fflush(stderr);
  dup2(saved, 2);
  ::close(saved);
  return ReadWholeFile(path);
}

class ExchangeLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("KOV_CARD", "sim", 1);
    tmp_ = std::make_unique<TempDir>();
    dir_ = tmp_->path();
    // The project folder the library finds in the registry on loading.
    TRegistry reg;
    reg.RootKey = HKEY_CURRENT_USER;
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Kovant\\ZUZIDIDUV", true));
    reg.WriteString("", SystemPath(dir_));
    reg.CloseKey();
    handle_ = dlopen(KOV_BINARY_DIR "/lib/kovant/Kovdp10.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  static void TearDownTestSuite() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
    tmp_.reset();
  }
  template <class F>
  static F Get(const char* name) {
    return reinterpret_cast<F>(dlsym(handle_, name));
  }
  void SetUp() override {
    ASSERT_NE(handle_, nullptr);
    open_ = Get<OpenFn>("OpenComDP");
    openEx_ = Get<OpenExFn>("OpenComDPEX");
    close_ = Get<CloseFn>("CloseComDP");
    status_ = Get<ArrayFn>("AfStatuts");
    flags_ = Get<ArrayFn>("AfDiag");
    diag_ = Get<DiagFn>("AfByteDiag");
    send_ = Get<SendFn>("SendValue");
    for (void* p : {(void*)open_, (void*)openEx_, (void*)close_, (void*)status_, (void*)flags_, (void*)diag_,
                    (void*)send_})
      ASSERT_NE(p, nullptr);
    status_(statusArray_);
    flags_(flagArray_);
    diag_(diagArray_);
  }
  void TearDown() override {
    close_();
    status_(nullptr);
    flags_(nullptr);
    diag_(nullptr);
  }
  void WriteConfig(const std::vector<ConfDp>& records, size_t bytes = sizeof(ConfTable)) {
    std::vector<ConfDp> table(kConfigRecordCount);
    for (size_t i = 0; i < records.size(); ++i) table[i] = records[i];
    FILE* f = std::fopen((dir_ + "/DPCONF.DP").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(table.data(), 1, bytes, f);
    std::fclose(f);
  }
  // Calls SendValue until the station is past its start-up (the simulated
  // card runs on the machine's clock); false when it never answers.
  // A station dropped while the machine is busy answers with zeros until it
  // restarts, so a caller waiting for a first byte keeps exchanging.
  bool Exchange(int32_t station, const uint8_t* out, uint8_t* in, int first = -1) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end)
      if (send_(station, out, in) && (first < 0 || in[0] == first)) return true;
    return false;
  }

  static inline void* handle_ = nullptr;
  static inline std::unique_ptr<TempDir> tmp_;
  static inline std::string dir_;
  OpenFn open_{};
  OpenExFn openEx_{};
  CloseFn close_{};
  ArrayFn status_{};
  ArrayFn flags_{};
  DiagFn diag_{};
  SendFn send_{};
  BYTE statusArray_[129] = {};
  BYTE flagArray_[129] = {};
  ProBDiag diagArray_[129] = {};
};

const std::string kSimAddress = std::to_string(dpsim::kSimCardAddress);  // ten digits

// First in the file, so that it runs before anything is mapped in this
// process: the card window, once mapped, stays mapped until the process ends.
TEST_F(ExchangeLibrary, AddressesThatReachNoCardFail) {
  const std::vector<ConfDp> table = {StationRecord(2, 2, 2, "$31")};
  for (const std::string address : {"", "abc", "$", "12x", "$F0DB000G", "4096", "-1"}) {
    const auto text = PascalText(address);
    EXPECT_FALSE(openEx_(500000, text.data(), 1, table.data())) << address;
  }
  EXPECT_FALSE(openEx_(500000, nullptr, 1, table.data()));
  EXPECT_FALSE(open_(500000, 0x1000));
  EXPECT_FALSE(open_(500000, 0));
  uint8_t in[4] = {};
  EXPECT_FALSE(send_(2, nullptr, in));
  // Hexadecimal after "$" reaches the card as well.
  const auto hex = PascalText("$F0DB0000");
  EXPECT_TRUE(openEx_(500000, hex.data(), 1, table.data()));
}

TEST_F(ExchangeLibrary, EveryEntryPointKeepsTheStackBalanced) {
  const std::vector<ConfDp> table = {StationRecord(2, 2, 2, "$31")};
  const auto text = PascalText(kSimAddress);
  uint8_t out[8] = {}, in[8] = {};
  uint32_t before = StackPointer();
  status_(statusArray_);
  flags_(flagArray_);
  diag_(diagArray_);
  const bool ex = openEx_(500000, text.data(), 1, table.data());
  const bool plain = open_(500000, int32_t(dpsim::kSimCardAddress));
  send_(2, out, in);
  close_();
  EXPECT_EQ(StackPointer(), before);
  EXPECT_TRUE(ex);
  EXPECT_TRUE(plain);
}

TEST_F(ExchangeLibrary, OpenFromATableAndExchange) {
  const std::vector<ConfDp> table = {StationRecord(2, 2, 2, "$31"), StationRecord(3, 4, 4, "$13,$23"),
                                     StationRecord(4, 4, 0, "$13")};
  const auto text = PascalText(kSimAddress);
  // The caller's arrays are the ones the master writes.
  std::memset(flagArray_, 0xEE, sizeof flagArray_);
  diagArray_[2].Length = 0xEE;
  // The ten-digit address (top bit set) is mapped unchanged.
  ASSERT_TRUE(openEx_(500000, text.data(), int32_t(table.size()), table.data()));
  const uint8_t out[4] = {0x12, 0x34, 0x56, 0x78};
  uint8_t in[8] = {};
  ASSERT_TRUE(Exchange(2, out, in, 0x12));  // station 2 copies its outputs
  EXPECT_EQ(in[1], 0x34);
  ASSERT_TRUE(Exchange(3, out, in, uint8_t(~0x12)));  // station 3 inverts them
  // Only the low 16 bits of the station number count.
  EXPECT_TRUE(Exchange(65536 + 4, out, in));
  EXPECT_NE(statusArray_[2], 0);
  EXPECT_NE(statusArray_[3], 0);
  EXPECT_FALSE(send_(5, out, in));  // not configured
  EXPECT_EQ(statusArray_[5], 0);
  EXPECT_EQ(flagArray_[2], 0);  // the start-up's Slave_Diag found nothing to report
  EXPECT_EQ(diagArray_[2].Length, 0);
  EXPECT_EQ(flagArray_[100], 0xEE);
}

TEST_F(ExchangeLibrary, OpenFromTheProjectFileReadsItOncePerOpen) {
  WriteConfig({StationRecord(2, 2, 2, "$31")});
  // OpenComDP keeps the divisor the card had: program the line first.
  const auto text = PascalText(kSimAddress);
  ASSERT_TRUE(openEx_(500000, text.data(), 0, nullptr));
  close_();
  ASSERT_TRUE(open_(500000, int32_t(dpsim::kSimCardAddress)));
  uint8_t out[2] = {7, 9}, in[4] = {};
  ASSERT_TRUE(Exchange(2, out, in, 7));
  // A second open keeps the slots it has; after a close the file is read again.
  WriteConfig({StationRecord(4, 4, 0, "$13")});
  ASSERT_TRUE(open_(500000, int32_t(dpsim::kSimCardAddress)));
  EXPECT_TRUE(Exchange(2, out, in));
  close_();
  ASSERT_TRUE(open_(500000, int32_t(dpsim::kSimCardAddress)));
  EXPECT_TRUE(Exchange(4, out, in));
  EXPECT_FALSE(send_(2, out, in));
}

// What the opens refuse they say on the engine's terminal, and nothing
// crashes: counts the table cannot hold, records that are not there,
// stations the master does not serve, a speed the card does not run, a
// watchdog the bus's round cannot hold.
TEST_F(ExchangeLibrary, BadInputIsRefusedAndSaid) {
  const ScopedLocale locale("C.UTF-8");
  const std::vector<ConfDp> table(kConfigRecordCount + 1, StationRecord(2, 2, 2, "$31"));
  const auto text = PascalText(kSimAddress);
  struct Case {
    int32_t speed;
    int32_t count;
    const ConfDp* records;
    std::string said;
  };
  std::vector<Case> cases;
  for (int32_t count : {129, -1, INT32_MIN, INT32_MAX})
    cases.push_back({500000, count, table.data(), std::to_string(count) + " records, where the table holds 0 to 128"});
  cases.push_back({500000, 5, nullptr, "no records, where 5 were announced"});
  std::vector<std::vector<ConfDp>> tables;
  for (const int station : {127, 128, 255, 1000}) {
    tables.push_back({StationRecord(2, 2, 2, "$31"), StationRecord(station, 2, 2, "$31")});
    cases.push_back({500000, 2, tables.back().data(),
                     "Num\xC3\xA9ro de station invalide, ligne 2 : " + std::to_string(station)});
  }
  cases.push_back({6, 1, table.data(), "speed 6 baud: the card runs at 45450, 93750, 187500, 500000, 1500000 or 3000000 baud"});
  tables.emplace_back();
  for (int st = 1; st <= 60; ++st) {
    tables.back().push_back(StationRecord(st, 2, 2, "$31"));
    tables.back().back().WatchDog = 1;
  }
  cases.push_back({500000, 60, tables.back().data(),
                   "Chien de garde trop court, ligne 1, station 1 : 100 ms ; 60 stations \xC3\xA0 500000 bauds demandent "
                   "au moins 300 ms"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    const std::string said =
        StderrOf([&] { EXPECT_FALSE(openEx_(c.speed, text.data(), c.count, c.records)); });
    EXPECT_NE(said.find(c.said + "; no station is opened"), std::string::npos) << said;
  }
  // No records at all is an empty open.
  EXPECT_TRUE(openEx_(500000, text.data(), 0, nullptr));
  EXPECT_FALSE(send_(2, nullptr, nullptr));
  // Null arrays go back to the library's own.
  status_(nullptr);
  flags_(nullptr);
  diag_(nullptr);
  ASSERT_TRUE(openEx_(500000, text.data(), 1, table.data()));
  uint8_t in[4] = {};
  const uint8_t out[2] = {1, 2};
  EXPECT_TRUE(Exchange(2, out, in));
}

// A null buffer is refused with false, on a running station as anywhere,
// and said once until the next open; the exchange goes on after it.
TEST_F(ExchangeLibrary, NullBuffersAreRefusedOnARunningStation) {
  const auto text = PascalText(kSimAddress);
  const std::vector<ConfDp> table = {StationRecord(2, 2, 2, "$31"), StationRecord(4, 4, 0, "$13")};
  ASSERT_TRUE(openEx_(500000, text.data(), int32_t(table.size()), table.data()));
  const uint8_t out[2] = {0x31, 0x32};
  uint8_t in[4] = {};
  ASSERT_TRUE(Exchange(2, out, in, 0x31));
  ASSERT_TRUE(Exchange(4, out, in));
  const std::string said = StderrOf([&] {
    for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(send_(2, out, nullptr));
      EXPECT_FALSE(send_(2, nullptr, in));
      EXPECT_FALSE(send_(4, nullptr, in));
      EXPECT_FALSE(send_(2, nullptr, nullptr));
    }
  });
  EXPECT_NE(said.find("SendValue: station 2: no input buffer; nothing is exchanged\n"), std::string::npos) << said;
  EXPECT_NE(said.find("SendValue: station 2: no output buffer; nothing is exchanged\n"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
  ASSERT_TRUE(Exchange(2, out, in, 0x31));
}

// Two threads calling at once: a call made while another runs is refused
// with false (and said), the process lives on, and every exchange that ran
// returned its own station's bytes.
TEST_F(ExchangeLibrary, ACallWhileAnotherRunsIsRefused) {
  const auto text = PascalText(kSimAddress);
  const std::vector<ConfDp> table = {StationRecord(2, 2, 2, "$31"), StationRecord(3, 4, 4, "$13,$23")};
  ASSERT_TRUE(openEx_(500000, text.data(), int32_t(table.size()), table.data()));
  uint8_t out[4] = {0x44, 0x44, 0x44, 0x44}, in[4] = {};
  ASSERT_TRUE(Exchange(2, out, in, 0x44));
  ASSERT_TRUE(Exchange(3, out, in, uint8_t(~0x44)));
  std::atomic<int> refused{0}, wrong{0}, calls{0};
  std::atomic<bool> stop{false};
  const auto caller = [&](int32_t station) {
    for (uint8_t n = 1; !stop; ++n) {
      const uint8_t mine[4] = {n, n, n, n};
      uint8_t got[4] = {};
      ++calls;
      if (!send_(station, mine, got)) {
        ++refused;
        continue;
      }
      // A station waiting for its restart gives zeros.
      const uint8_t want = station == 2 ? n : uint8_t(~n);
      if (got[0] != want && got[0] != 0) ++wrong;
    }
  };
  const std::string said = StderrOf([&] {
    std::thread a(caller, 2), b(caller, 3);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end && (refused < 10 || calls < 4000))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    a.join();
    b.join();
  });
  EXPECT_GE(refused, 10);
  EXPECT_EQ(wrong, 0);
  EXPECT_NE(said.find("SendValue: called while another call of the library runs"), std::string::npos) << said;
  // Alone again, calls run.
  ASSERT_TRUE(Exchange(2, out, in, 0x44));
}

TEST_F(ExchangeLibrary, AShortProjectFileOpensNothing) {
  const auto text = PascalText(kSimAddress);
  const std::vector<ConfDp> table = {StationRecord(2, 2, 2, "$31")};
  ASSERT_TRUE(openEx_(500000, text.data(), 1, table.data()));
  const uint8_t out[4] = {0x21, 0x43};
  uint8_t in[4] = {};
  ASSERT_TRUE(Exchange(2, out, in, 0x21));
  close_();
  WriteConfig({StationRecord(3, 4, 4, "$13,$23")}, sizeof(ConfTable) - 1);
  const std::string said = StderrOf([&] { EXPECT_FALSE(open_(500000, int32_t(dpsim::kSimCardAddress))); });
  EXPECT_NE(said.find("DPCONF.DP: 231295 bytes where the table holds 231296"), std::string::npos) << said;
  // Neither the table's station nor the file's is left to exchange.
  EXPECT_FALSE(send_(2, out, in));
  EXPECT_FALSE(send_(3, out, in));
  EXPECT_EQ(statusArray_[2], 0);
  EXPECT_EQ(statusArray_[3], 0);
  // The whole file opens, and a longer one for its leading table, as the
  // configurator reads it.
  WriteConfig({StationRecord(3, 4, 4, "$13,$23")});
  FILE* f = std::fopen((dir_ + "/DPCONF.DP").c_str(), "ab");
  ASSERT_NE(f, nullptr);
  std::fputs("settings and more bytes after the table", f);
  std::fclose(f);
  ASSERT_TRUE(open_(500000, int32_t(dpsim::kSimCardAddress)));
  EXPECT_TRUE(Exchange(3, out, in, uint8_t(~0x21)));
}

// Tables the configurator refuses to build are refused here too, whether
// handed over or read from the project's file; the log says why in the
// terminal's encoding.
TEST_F(ExchangeLibrary, TwoHeadStationsOfOneNumberOrAModuleWithoutItsHeadOpenNothing) {
  const ScopedLocale locale("C.UTF-8");
  const auto text = PascalText(kSimAddress);
  ConfDp module = StationRecord(5, 2, 0, "$11");
  module.TeteDeBus = 0;
  const std::pair<std::vector<ConfDp>, const char*> cases[] = {
      {{StationRecord(2, 2, 2, "$31"), StationRecord(2, 4, 4, "$13,$23")},
       "Deux t\xC3\xAAtes de bus pour la station 2, lignes 1 et 2"},
      {{StationRecord(2, 2, 2, "$31"), module}, "Module sans t\xC3\xAAte de bus, ligne 2 : station 5"},
  };
  const uint8_t out[4] = {0x21, 0x43};
  uint8_t in[8] = {};
  for (const auto& [records, message] : cases) {
    SCOPED_TRACE(message);
    ASSERT_TRUE(openEx_(500000, text.data(), 1, records.data()));
    ASSERT_TRUE(Exchange(2, out, in, 0x21));
    std::string said = StderrOf(
        [&] { EXPECT_FALSE(openEx_(500000, text.data(), int32_t(records.size()), records.data())); });
    EXPECT_NE(said.find(message), std::string::npos) << said;
    EXPECT_FALSE(send_(2, out, in)) << "the station opened before is not left to exchange";
    EXPECT_EQ(statusArray_[2], 0);
    close_();
    WriteConfig(records);
    said = StderrOf([&] { EXPECT_FALSE(open_(500000, int32_t(dpsim::kSimCardAddress))); });
    EXPECT_NE(said.find(message), std::string::npos) << said;
    EXPECT_FALSE(send_(2, out, in));
    close_();
  }
}

// Every refused open, whatever it refused (a speed, a count, a table, a
// card address other than the mapped one), leaves nothing open: the
// stations of the table opened before stop and show it, the message that
// says so is true, and the next OpenComDP reads the project's file.
TEST_F(ExchangeLibrary, ARefusedOpenLeavesNothingOpen) {
  const ScopedLocale locale("C.UTF-8");
  const auto text = PascalText(kSimAddress);
  const auto otherCard = PascalText("$F0DC0000");
  const std::vector<ConfDp> three = {StationRecord(2, 2, 2, "$31"), StationRecord(3, 4, 4, "$13,$23"),
                                     StationRecord(4, 4, 0, "$13")};
  const std::vector<ConfDp> many(kConfigRecordCount + 1, StationRecord(2, 2, 2, "$31"));
  const std::vector<ConfDp> twoHeads = {StationRecord(2, 2, 2, "$31"), StationRecord(2, 4, 4, "$13,$23")};
  struct Refusal {
    const char* what;
    std::function<bool()> open;
    std::string said;
  };
  const Refusal refusals[] = {
      {"a speed", [&] { return openEx_(100, text.data(), 3, three.data()); },
       "speed 100 baud: the card runs at 45450, 93750, 187500, 500000, 1500000 or 3000000 baud"},
      {"a speed from the file", [&] { return open_(100, int32_t(dpsim::kSimCardAddress)); }, "speed 100 baud: "},
      {"a count", [&] { return openEx_(500000, text.data(), 129, many.data()); },
       "129 records, where the table holds 0 to 128"},
      {"a table", [&] { return openEx_(500000, text.data(), 2, twoHeads.data()); },
       "Deux t\xC3\xAAtes de bus pour la station 2, lignes 1 et 2"},
      {"another card", [&] { return openEx_(500000, otherCard.data(), 3, three.data()); },
       "no card at F0DC0000: the card is at F0DB0000"},
      {"another card from the file", [&] { return open_(500000, int32_t(0xF0DC0000u)); },
       "no card at F0DC0000: the card is at F0DB0000"},
  };
  // The project's file holds station 4 alone.
  WriteConfig({StationRecord(4, 4, 0, "$13")});
  const uint8_t out[4] = {0x5A, 0x5B};
  uint8_t in[8] = {};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(openEx_(500000, text.data(), 3, three.data()));
    ASSERT_TRUE(Exchange(2, out, in, 0x5A));
    ASSERT_TRUE(Exchange(3, out, in, uint8_t(~0x5A)));
    const std::string said = StderrOf([&] { EXPECT_FALSE(r.open()); });
    EXPECT_NE(said.find(r.said), std::string::npos) << said;
    EXPECT_NE(said.find("; no station is opened\n"), std::string::npos) << said;
    for (int st : {2, 3, 4}) EXPECT_EQ(statusArray_[st], 0) << "station " << st << " shown running";
    EXPECT_FALSE(send_(2, out, in)) << "station 2 still exchanged";
    EXPECT_FALSE(send_(3, out, in)) << "station 3 still exchanged";
    // The open from the file reads it, on the mapped card.
    ASSERT_TRUE(open_(500000, int32_t(dpsim::kSimCardAddress)));
    EXPECT_EQ(statusArray_[4], 1) << "the file's station was not started";
    EXPECT_FALSE(send_(2, out, in)) << "the file was not read";
    EXPECT_TRUE(Exchange(4, out, in));
    close_();
  }
}

// The default card runs on the machine's clock, however busy the machine is:
// no exchange may be lost at any speed the card offers, the fastest most of all.
TEST_F(ExchangeLibrary, NoExchangeIsLostOnTheSimulatedCard) {
  struct Run {
    int32_t speed;
    int exchanges;
  };
  const Run runs[] = {{3000000, 1000}, {1500000, 100}, {500000, 100}, {187500, 100}, {93750, 100}, {45450, 100}};
  const std::vector<ConfDp> table = {StationRecord(2, 2, 2, "$31"), StationRecord(3, 4, 4, "$13,$23")};
  const auto text = PascalText(kSimAddress);
  for (const Run& run : runs) {
    ASSERT_TRUE(openEx_(run.speed, text.data(), int32_t(table.size()), table.data())) << run.speed;
    EXPECT_EQ(statusArray_[2], 1) << run.speed << ": the open started every station";
    EXPECT_EQ(statusArray_[3], 1) << run.speed << ": the open started every station";
    uint8_t out[4] = {}, in[4] = {};
    ASSERT_TRUE(Exchange(2, out, in)) << run.speed;
    ASSERT_TRUE(Exchange(3, out, in)) << run.speed;
    int lost = 0;
    for (int i = 0; i < run.exchanges; ++i) {
      const int32_t station = 2 + i % 2;
      std::memset(out, i, sizeof out);
      std::memset(in, 0, sizeof in);
      const uint8_t want = station == 2 ? uint8_t(i) : uint8_t(~i);
      if (!send_(station, out, in) || in[0] != want || in[1] != want) ++lost;
    }
    EXPECT_EQ(lost, 0) << run.speed << " baud, " << run.exchanges << " exchanges";
    close_();
  }
}

// Starts the small engine program on a library; its exit code, -1 when it
// did not exit by itself (a crash).
int RunEngineProbe(const std::string& library, const std::string& how) {
  std::vector<std::string> args = {KOV_BINARY_DIR "/exchange/engine_probe", library, kSimAddress, how};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// One program at a time holds the card: the open of a second one is refused
// with the name of the first, which goes on exchanging; once the first has
// ended, by itself or killed, the card opens again.
TEST(ExchangeLibraryCard, OneProgramAtATimeHoldsTheCard) {
  setenv("KOV_CARD", "sim", 1);
  // The probes share this process's areas, and so its simulated card.
  SharedMemoryPrefix();
  TempDir dir;
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "the holder killed" : "the holder ended");
    Probe holder("hold", dir / "holder");
    ASSERT_EQ(holder.Line(), "holding") << holder.Said();
    Probe second("return", dir / "second");
    EXPECT_EQ(second.Wait(), 4) << "the second open failed";
    const std::string named = "card in use by engine_probe (pid " + std::to_string(holder.Pid()) + ")";
    EXPECT_NE(second.Said().find(named), std::string::npos) << second.Said();
    if (killed) {
      kill(holder.Pid(), SIGKILL);
      EXPECT_EQ(holder.Wait(), -1);
    } else {
      holder.CloseInput();
      EXPECT_EQ(holder.Wait(), 0) << "the holder lost exchanges: " << holder.Said();
    }
    Probe again("return", dir / "again");
    EXPECT_EQ(again.Wait(), 0) << again.Said();
  }
}

TEST(ExchangeLibraryEnding, UnitsEndHoweverTheProcessEnds) {
  setenv("KOV_CARD", "sim", 1);
  // This process shares the link area with the program, and watches its count
  // of users.
  ASSERT_TRUE(MapLinkArea());
  const uint8_t* area = LinkAreaData();
  auto users = [&] { return area[0] | area[1] << 8; };
  const int before = users();
  for (const char* how : {"unload", "exit", "return"}) {
    EXPECT_EQ(RunEngineProbe(KOV_BINARY_DIR "/lib/kovant/Kovdp10.so", how), 0) << how;
    EXPECT_EQ(users(), before) << how << ": the library left the link area";
  }
  ReleaseLinkArea();
}

}  // namespace
