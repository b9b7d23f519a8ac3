/*
 * These tests run the conversation over LocalDdeTransport: Unix sockets named by service inside a
 * private folder. The peer is the reference server process, which logs each line it receives. The
 * fixture writes the server's items file and installs a starter that can bring the server up. It
 * also hands the transport a Wait hook. That hook either polls for real or, in virtual time,
 * advances a FakeClock by the whole wait instead of sleeping. onWait runs at the start of each
 * wait, so a test can act as the peer between the client's send and its read. The line codec
 * DdeLine/ParseDdeLine is checked on its own.
 */
#include "scriptlib/builtins/services/dde_local.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/tests/support/temp_dir.h"
#include "scriptlib/builtins/services/dde_conversation.h"
#include "support/dde_reference_server.h"
#include "support/dde_script_calls.h"

extern char** environ;

namespace {

using Strings = std::vector<std::string>;

class DdeLocalTest : public ::testing::Test {
 protected:
  DdeLocalTest() {
    // Items are stored percent-encoded: R1C1 answers 12 CR LF, and Long answers 300 x's.
    WriteWholeFile(tmp / "items", "R1C1 12%0D%0A\nLong " + std::string(300, 'x') + "\n");
    // The starter records the program text it is given. When startBringsServer is set, it launches
    // the reference server so that the same transaction can connect.
    scope = std::make_unique<ScopedDdeTransport>(transport, [this](const std::string& s) {
      started.push_back(s);
      if (startBringsServer) server = Serve();
      return true;
    });
  }
  ~DdeLocalTest() override { dde.Done(); }

  // Extra flags are appended after the common ones. The socket has to appear as folder/Calc, or
  // the test fails.
  std::unique_ptr<ReferenceServer> Serve(Strings extra = {}) {
    Strings args{"-d", folder, "-s", "Calc", "-i", tmp / "items", "-l", tmp / "log"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto s = std::make_unique<ReferenceServer>(args);
    EXPECT_EQ(s->socket(), folder + "/Calc");
    return s;
  }
  Strings Log() {
    std::istringstream in(ReadWholeFile(tmp / "log"));
    Strings lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  void Open(const std::string& server = "C:\\Tools\\Calc.exe") { OpenDde(dde, server); }
  std::string Get(const std::string& topic, const std::string& item) { return GetDde(dde, topic, item); }
  // Real waits, or none at all once the clock is virtual: the time a wait
  // would take is added to the fake clock instead.
  bool Wait(int fd, DWORD ms) {
    // onWait runs before polling, so a scripted peer can write the answer this wait is about to
    // look for.
    if (onWait) onWait();
    pollfd p{fd, POLLIN, 0};
    if (!virtualTime) return poll(&p, 1, static_cast<int>(ms)) > 0;
    // A zero-timeout poll takes data that is already waiting without moving the clock. Otherwise
    // the full wait is charged to the fake clock and reported as a timeout.
    if (poll(&p, 1, 0) > 0) return true;
    clock.AdvanceMillis(ms);
    return false;
  }

  TempDir tmp;
  const std::string folder = tmp / "dde";
  FakeClock clock;
  bool virtualTime = false;
  std::function<void()> onWait;
  LocalDdeTransport transport{folder, [this](int fd, DWORD ms) { return Wait(fd, ms); }};
  Strings started;
  bool startBringsServer = false;
  std::unique_ptr<ScopedDdeTransport> scope;
  std::unique_ptr<ReferenceServer> server;
  DdeConversation dde;
};

// Fields are percent-encoded, with the verb first, single spaces between fields and a newline at
// the end. A field holding all 256 byte values round-trips once the newline is taken off. A lone
// '%', a short escape, a non-hex escape and a raw tab are all refused.
TEST(DdeLineTest, FieldsCarryEveryByteAndBadEscapesAreRefused) {
  const std::string all = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
  }();
  EXPECT_EQ(DdeLine("POKE", {"R1 C1", std::string("5\r\n\0%", 5)}), "POKE R1%20C1 5%0D%0A%00%25\n");
  EXPECT_EQ(DdeLine("CONNECT"), "CONNECT\n");
  std::string verb;
  Strings fields;
  ASSERT_TRUE(ParseDdeLine(DdeLine("DATA", {all, ""}).substr(0, DdeLine("DATA", {all, ""}).size() - 1), verb,
                           fields));
  EXPECT_EQ(verb, "DATA");
  EXPECT_EQ(fields, (Strings{all, ""}));
  for (const char* bad : {"DATA %", "DATA %4", "DATA %G0", "DATA a\tb"})
    EXPECT_FALSE(ParseDdeLine(bad, verb, fields)) << bad;
}

TEST_F(DdeLocalTest, PathAndBareNameBothReachTheServiceAndAnswersAreTrimmed) {
  server = Serve();
  for (const char* text : {"C:\\Tools\\Calc.exe", "Calc"}) {
    // Opening again ends the previous conversation, which puts the DISCONNECT between the two runs
    // in the log.
    Open(text);  // ends the first conversation
    EXPECT_EQ(Get("Sheet1", "R1C1"), "12") << text;
    EXPECT_EQ(Get("Sheet1", "Long"), std::string(255, 'x')) << text;
    EXPECT_EQ(Get("Sheet1", "Missing"), "") << text;
  }
  const Strings once{"CONNECT Sheet1", "REQUEST R1C1", "REQUEST Long", "REQUEST Missing"};
  Strings twice = once;
  twice.push_back("DISCONNECT");
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(Log(), twice);
  EXPECT_TRUE(started.empty());
}

// An answer far past the longest line kept (its head may end inside an
// escape) is cut like any long answer, and the conversation goes on.
TEST_F(DdeLocalTest, AnAnswerPastSixtyFourKilobytesIsCutAndTheConversationKept) {
  // 60000 copies of 'ab' CR LF make 240000 bytes. The first 255 are 63 full copies plus 'ab' CR,
  // and removing CR and LF leaves 64 'ab', that is 128 characters.
  std::string huge;
  for (int i = 0; i < 60000; ++i) huge += "ab\r\n";
  WriteWholeFile(tmp / "items", "R1C1 12\nHuge " + EncodeDdeField(huge) + "\n");
  server = Serve();
  Open();
  EXPECT_EQ(Get("Sheet1", "Huge"), [] {
    std::string s;
    for (int i = 0; i < 64; ++i) s += "ab";  // 255 bytes, less their line ends
    return s;
  }());
  EXPECT_EQ(Get("Sheet1", "R1C1"), "12");
  EXPECT_EQ(Get("Sheet1", "Huge").size(), 128u);
  EXPECT_EQ(Log(), (Strings{"CONNECT Sheet1", "REQUEST Huge", "REQUEST R1C1", "REQUEST Huge"}));
}

TEST_F(DdeLocalTest, OpenConversationServesEveryTopicUntilTheServerEndsIt) {
  // '-t A' limits the server to topic A; '-n 2' makes the server end the conversation with its
  // second answer.
  server = Serve({"-t", "A", "-n", "2"});
  Open();
  EXPECT_EQ(Get("A", "R1C1"), "12");
  EXPECT_EQ(Get("B", "R1C1"), "12");  // the server ends the conversation with this answer
  EXPECT_EQ(Get("B", "R1C1"), "");    // connects again, and B is not served
  EXPECT_EQ(Get("A", "R1C1"), "12");
  EXPECT_EQ(Log(), (Strings{"CONNECT A", "REQUEST R1C1", "REQUEST R1C1", "CONNECT B", "CONNECT B", "CONNECT A",
                            "REQUEST R1C1"}));
  // The first CONNECT B is refused, which brings one start and then a retry that is refused again.
  EXPECT_EQ(started.size(), 1u);  // for the refused topic
}

TEST_F(DdeLocalTest, PokesAndCommandsReachTheServer) {
  server = Serve();
  Open();
  EXPECT_FALSE(dde.Execute("[Open]"));  // no item, no topic: not even a connection
  EXPECT_EQ(ReadWholeFile(tmp / "log"), "");
  // The item has a space and the value ends in CR LF; both are escaped on the wire, and the value
  // gets a zero byte added. Connecting without a topic logs a bare CONNECT.
  EXPECT_TRUE(dde.Poke("R2 C2", "5\r\n"));  // its item then serves to connect
  EXPECT_TRUE(dde.Execute("[Calc]"));
  EXPECT_FALSE(dde.Execute(""));
  EXPECT_EQ(Get("Sheet1", "R2 C2"), "5");
  EXPECT_EQ(Log(), (Strings{"CONNECT", "POKE R2%20C2 5%0D%0A%00", "EXECUTE [Calc]%00", "REQUEST R2%20C2"}));
}

TEST_F(DdeLocalTest, ServerNotRunningIsStartedOncePerTransaction) {
  // No server is listening, so each request tries, starts the program once, tries again and gives
  // nothing.
  Open();
  EXPECT_EQ(Get("Sheet1", "R1C1"), "");
  EXPECT_EQ(Get("Sheet1", "R1C1"), "");
  EXPECT_EQ(started, (Strings{"C:\\Tools\\Calc.exe", "C:\\Tools\\Calc.exe"}));
  // A start that brings the server up lets the same transaction go through.
  startBringsServer = true;
  EXPECT_EQ(Get("Sheet1", "R1C1"), "12");
  EXPECT_EQ(started.size(), 3u);
  EXPECT_EQ(Log(), (Strings{"CONNECT Sheet1", "REQUEST R1C1"}));
}

TEST_F(DdeLocalTest, ServerThatEndsMakesTheNextTransactionConnectAgain) {
  server = Serve();
  Open();
  EXPECT_EQ(Get("Sheet1", "R1C1"), "12");
  // Stop returns the server's exit status. The next request finds the socket dead and gives
  // nothing after one start; once the server is back, the request reconnects without a start.
  EXPECT_EQ(server->Stop(), 0);
  EXPECT_EQ(Get("Sheet1", "R1C1"), "");
  EXPECT_EQ(started.size(), 1u);
  server = Serve();
  EXPECT_EQ(Get("Sheet1", "R1C1"), "12");
  EXPECT_EQ(started.size(), 1u);
}

TEST_F(DdeLocalTest, ServerThatNeverAnswersIsAbandonedAfterFiveSeconds) {
  // '-m' keeps the server connected but silent. Under virtual time each transaction adds exactly
  // its 5000 ms wait to the tick count, and the conversation stays open.
  server = Serve({"-m"});
  Open();
  dde.SetTopic("Sheet1");
  ASSERT_TRUE(dde.Connect());
  ScopedClock virtualClock(clock);
  virtualTime = true;
  EXPECT_EQ(dde.Request("R1C1"), "");
  EXPECT_EQ(GetTickCount(), 5000u);
  EXPECT_FALSE(dde.Poke("R1C1", "1"));
  EXPECT_EQ(GetTickCount(), 10000u);
  EXPECT_TRUE(dde.Connected());
}

TEST_F(DdeLocalTest, LateAnswerOfAnAbandonedRequestIsNotTakenForTheNextOne) {
  // A peer of the test's own, played from inside the client's waits.
  ASSERT_TRUE(CheckDdeFolder(folder, true));
  std::string path;
  ASSERT_TRUE(DdeSocketPath(folder, "Calc", path));
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // addr was zero-filled, so copying the path without its terminator still leaves sun_path ending
  // in a zero.
  path.copy(addr.sun_path, path.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  int peer = -1;
  auto hear = [&] {
    std::string line;
    char c;
    while (read(peer, &c, 1) == 1 && c != '\n') line += c;
    return line;
  };
  // MSG_NOSIGNAL makes a write to a closed client fail instead of raising SIGPIPE in the test
  // process.
  auto say = [&](const std::string& s) { send(peer, s.data(), s.size(), MSG_NOSIGNAL); };
  // Step one answers the CONNECT. Step two reads REQUEST A and stays silent, so that wait times
  // out. Step three reads REQUEST B and sends the late answer for A before the answer for B. The
  // client has to discard 'a' and return 'b'. Only the A wait was charged, so the tick count ends
  // at 5000.
  const std::vector<std::function<void()>> steps{
      [&] {
        peer = accept(listener, nullptr, nullptr);
        EXPECT_EQ(hear(), "CONNECT Sheet1");
        say("OK\n");
      },
      [&] { EXPECT_EQ(hear(), "REQUEST A"); },  // not answered in time
      [&] {
        EXPECT_EQ(hear(), "REQUEST B");
        say("DATA a%00\nDATA b%00\n");
      },
  };
  size_t step = 0;
  onWait = [&] {
    if (step < steps.size()) steps[step++]();
  };
  ScopedClock virtualClock(clock);
  virtualTime = true;
  Open();
  EXPECT_EQ(Get("Sheet1", "A"), "");
  EXPECT_EQ(Get("Sheet1", "B"), "b");
  EXPECT_EQ(step, steps.size());
  EXPECT_EQ(GetTickCount(), 5000u);
  dde.Done();
  close(peer);
  close(listener);
}

TEST_F(DdeLocalTest, SocketNamesThatCouldLeaveTheFolderAreRefused) {
  server = Serve();
  DdeConversationInfo info;
  // Empty names, dot names, names with separators or a zero byte, and a name too long for a socket
  // path all make Connect return 0. The plain name still connects.
  for (const std::string& name : Strings{"", ".", "..", "../Calc", "sub/Calc", "sub\\Calc", std::string("Calc\0", 5),
                                         std::string(120, 'C')})
    EXPECT_EQ(transport.Connect(name, nullptr, info), 0u) << name;
  const DWORD conv = transport.Connect("Calc", nullptr, info);
  EXPECT_NE(conv, 0u);
  transport.Disconnect(conv);

  // The server refuses such a name too, and creates nothing outside.
  ReferenceServer escaping({"-d", folder, "-s", "../escaped"});
  // Given an escaping name, the server binds nothing and exits with status 1, and no socket
  // appears beside the folder.
  EXPECT_EQ(escaping.socket(), "");
  EXPECT_EQ(escaping.Stop(), 1);
  EXPECT_FALSE(std::filesystem::exists(tmp / "escaped"));
}

TEST_F(DdeLocalTest, FolderThatOthersCanEnterIsNotTrusted) {
  server = Serve();
  Open();
  // Mode 0755 lets group and others enter the folder, and requests then fail until the mode is
  // back to 0700. CheckDdeFolder also refuses a path that is a symlink to a valid folder.
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  EXPECT_EQ(Get("Sheet1", "R1C1"), "");
  ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
  EXPECT_EQ(Get("Sheet1", "R1C1"), "12");

  // Nor one that is a link to a good folder.
  ASSERT_EQ(symlink(folder.c_str(), (tmp / "link").c_str()), 0);
  EXPECT_TRUE(CheckDdeFolder(folder, false));
  EXPECT_FALSE(CheckDdeFolder(tmp / "link", false));
}

TEST_F(DdeLocalTest, ServerTextStartsAProgramWithArgumentsAndNoShell) {
  // An empty starter is passed here, so the server text goes to StartDdeProgram. The text is not
  // split by a shell, so the ';' never runs a second command. The start fails, and the folder
  // named after 'rm -rf' is still there.
  SetDdeProgramStarter({});
  const std::string victim = tmp / "x";
  ASSERT_TRUE(std::filesystem::create_directory(victim));
  EXPECT_FALSE(StartDdeProgram("prog;rm -rf " + victim));
  Open("prog;rm -rf " + victim);
  EXPECT_EQ(Get("Sheet1", "R1C1"), "");
  EXPECT_TRUE(std::filesystem::exists(victim));
}

}  // namespace
