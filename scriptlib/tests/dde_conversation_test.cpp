/*
 * These tests check the conversation object behind the scripts' DDE calls against an in-memory
 * fake transport. The fake records each connect attempt, topic, timeout, format, poke and command,
 * and the tests assert on those records. The fixture installs the fake through ScopedDdeTransport,
 * together with a starter that records each program text it is asked to start. The fields
 * startWorks and startBringsServer decide whether a start succeeds and whether it marks the Calc
 * server as running. OpenDde and GetDde drive the object the way the script built-ins do. Each
 * test ends with Done, because Done ends every conversation in the process.
 */
#include "scriptlib/builtins/services/dde_conversation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dde_fake_transport.h"
#include "support/dde_script_calls.h"

namespace {

using Strings = std::vector<std::string>;

class DdeConversationTest : public ::testing::Test {
 protected:
  // The stored answer ends in CR LF so that the tests can see those bytes stripped.
  DdeConversationTest() { fake.Server("Calc").items["R1C1"] = "12\r\n"; }
  ~DdeConversationTest() override { dde.Done(); }

  void Open(const std::string& server = "C:\\Tools\\Calc.exe") { OpenDde(dde, server); }
  std::string Get(const std::string& topic, const std::string& item) { return GetDde(dde, topic, item); }

  FakeDdeTransport fake;
  Strings started;
  bool startWorks = true;
  bool startBringsServer = false;
  // The starter's result is the verdict the conversation gets for the start. Setting running here
  // lets a start make the retry in the same transaction succeed.
  ScopedDdeTransport scope{fake, [this](const std::string& s) {
                             started.push_back(s);
                             if (startBringsServer) fake.Server("Calc").running = true;
                             return startWorks;
                           }};
  DdeConversation dde;
};

// The service is the text after the last folder separator, up to its first dot. So a dot in a
// folder such as v1.2 is not counted, and '.hidden' leaves nothing. Text with neither a separator
// nor a dot is used as it stands.
TEST(DdeServiceNameTest, FolderAndEverythingFromTheFirstDotGo) {
  const struct {
    const char* server;
    const char* service;
  } cases[] = {
      {"C:\\Tools\\Calc.exe", "Calc"},
      {"Calc", "Calc"},
      {"C:\\v1.2\\Calc.tar.exe", "Calc"},
      {"/opt/calc/Calc.bin", "Calc"},
      {"C:\\Tools\\.hidden", ""},
      {"prog;rm -rf x", "prog;rm -rf x"},
  };
  for (auto& c : cases) EXPECT_EQ(DdeServiceName(c.server), c.service) << c.server;
}

// Each form connects to the service Calc. Each request waits 5000 ms and asks for the text format.
// A running server is never started.
TEST_F(DdeConversationTest, PathAndBareNameBothReachTheServiceAndAnswerWithoutCrLf) {
  for (const char* server : {"C:\\Tools\\Calc.exe", "Calc"}) {
    Open(server);
    EXPECT_EQ(Get("Sheet1", "R1C1"), "12") << server;
    dde.Done();
  }
  EXPECT_EQ(fake.attempts, (Strings{"Calc", "Calc"}));
  EXPECT_EQ(fake.Server("Calc").connects, (Strings{"Sheet1", "Sheet1"}));
  EXPECT_EQ(fake.timeouts, (std::vector<DWORD>{5000, 5000}));
  EXPECT_EQ(fake.formats, (std::vector<UINT>{kDdeTextFormat, kDdeTextFormat}));
  EXPECT_TRUE(started.empty());
}

// The cut comes before the search for a zero byte and before CR and LF are removed. For example,
// 254 x's plus CR LF yy is cut to the x's plus CR, and the CR is then dropped. A missing item
// gives an empty text.
TEST_F(DdeConversationTest, AnswerIsCutTo255BytesThenEndsAtItsZeroAndLosesCrAndLf) {
  const std::string x254(254, 'x');
  const struct {
    std::string data, text;
  } cases[] = {
      {"12\r\n", "12"},
      {"1\r\n2\n\r3", "123"},
      {std::string("ab\0cd", 5), "ab"},
      {std::string(300, 'y'), std::string(255, 'y')},
      // The cut comes first: the LF and what follows fall beyond 255 bytes.
      {x254 + "\r\nyy", x254},
      {x254 + "z" + std::string("\0", 1), x254 + "z"},
      {"", ""},
  };
  Open();
  for (auto& c : cases) {
    fake.Server("Calc").items["V"] = c.data;
    EXPECT_EQ(Get("Sheet1", "V"), c.text) << c.data.size();
  }
  EXPECT_EQ(Get("Sheet1", "missing"), "");
}

// The server accepts only topic A. Once connected, requests for B still travel on the A
// conversation. After the server ends it, a request for B connects with B, is refused and gives
// nothing. A then connects again, and only one conversation is left open.
TEST_F(DdeConversationTest, OpenConversationServesEveryTopicUntilTheServerEndsIt) {
  fake.Server("Calc").topics = {"A"};
  Open();
  EXPECT_EQ(Get("A", "R1C1"), "12");
  EXPECT_EQ(Get("B", "R1C1"), "12");  // still the conversation on A
  EXPECT_EQ(fake.Server("Calc").connects, (Strings{"A"}));

  fake.EndConversations("Calc");
  EXPECT_EQ(Get("B", "R1C1"), "");  // connects again, and B is not served
  EXPECT_FALSE(dde.Connected());
  EXPECT_EQ(Get("A", "R1C1"), "12");
  EXPECT_EQ(fake.Server("Calc").connects, (Strings{"A", "A"}));
  EXPECT_EQ(fake.OpenCount(), 1u);
}

// An Execute with neither an item nor a topic makes no connect attempt at all.
TEST_F(DdeConversationTest, ExecuteNeedsACommandAndAnItemOrTopicToConnectWith) {
  Open();
  EXPECT_FALSE(dde.Execute("[Open]"));  // no item and no topic: nothing tried
  EXPECT_FALSE(dde.Execute(""));
  EXPECT_TRUE(fake.attempts.empty());

  // A poke leaves its item behind, so later commands connect with no topic.
  fake.Server("Calc").acceptPokes = false;
  // Even a refused poke records its item. That item lets the later Execute connect with no topic,
  // which the fake logs as '*'.
  EXPECT_FALSE(dde.Poke("R2C2", "5"));
  EXPECT_EQ(dde.Item(), "R2C2");
  EXPECT_TRUE(dde.Execute("[Open]"));
  EXPECT_FALSE(dde.Execute(""));
  fake.Server("Calc").acceptExecutes = false;
  EXPECT_FALSE(dde.Execute("[Close]"));

  auto& server = fake.Server("Calc");
  EXPECT_EQ(server.connects, (Strings{"*"}));
  ASSERT_EQ(server.executes.size(), 1u);
  // The command is sent with a trailing zero byte and format 0.
  EXPECT_EQ(server.executes[0].first, std::string("[Open]\0", 7));
  EXPECT_EQ(server.executes[0].second, 0u);  // the conversation's format
  EXPECT_EQ(fake.timeouts.size(), 1u);       // only the poke waited
}

// The poke value gets a zero byte added. The verdict follows the server's acceptance, and the last
// poked item is kept even when the poke is refused.
TEST_F(DdeConversationTest, PokeSendsTheValueWithItsZeroAndTellsTheVerdict) {
  Open();
  dde.SetTopic("Sheet1");
  EXPECT_TRUE(dde.Poke("R2C2", "5"));
  fake.Server("Calc").acceptPokes = false;
  EXPECT_FALSE(dde.Poke("R3C3", "6"));
  using Poke = std::pair<std::string, std::string>;
  EXPECT_EQ(fake.Server("Calc").pokes, (std::vector<Poke>{{"R2C2", std::string("5\0", 2)}}));
  EXPECT_EQ(fake.timeouts, (std::vector<DWORD>{5000, 5000}));
  EXPECT_EQ(dde.Item(), "R3C3");
}

// When the server stays silent, each transaction waits its 5000 ms and fails, but the conversation
// is not dropped.
TEST_F(DdeConversationTest, ServerThatDoesNotAnswerFailsTheTransactionsButStaysConnected) {
  fake.Server("Calc").answers = false;
  Open();
  dde.SetTopic("Sheet1");
  EXPECT_EQ(dde.Request("R1C1"), "");
  EXPECT_FALSE(dde.Poke("R1C1", "1"));
  EXPECT_TRUE(dde.Connected());
  EXPECT_EQ(fake.timeouts, (std::vector<DWORD>{5000, 5000}));
}

// Per case: the server text, whether starting is enabled, whether the start succeeds and whether
// it brings the server up. Then the expected number of connect attempts, the program starts and
// the answer. A failed start stops after one attempt. With starting disabled there is still a
// second attempt, but no start.
TEST_F(DdeConversationTest, ServerNotRunningIsStartedOncePerTransaction) {
  const struct {
    const char* server;
    bool startServer, startWorks, startBringsServer;
    size_t attempts;
    Strings started;
    const char* answer;
  } cases[] = {
      {"C:\\Tools\\Calc.exe", true, true, false, 2, {"C:\\Tools\\Calc.exe"}, ""},
      {"C:\\Tools\\Calc.exe", true, true, true, 2, {"C:\\Tools\\Calc.exe"}, "12"},
      {"Calc", true, false, false, 1, {"Calc"}, ""},  // a failed start tries no more
      {"Calc", false, true, true, 2, {}, ""},         // once more, without a start
  };
  for (auto& c : cases) {
    // The fake is assigned in place rather than replaced, so the reference held by the
    // ScopedDdeTransport stays valid.
    fake = FakeDdeTransport{};
    fake.Server("Calc").items["R1C1"] = "12";
    fake.Server("Calc").running = false;
    started.clear();
    startWorks = c.startWorks;
    startBringsServer = c.startBringsServer;
    dde.Init(c.server, c.startServer, "Sheet1", "");
    EXPECT_EQ(dde.Request("R1C1"), c.answer) << c.server << c.startServer;
    EXPECT_EQ(fake.attempts.size(), c.attempts) << c.server << c.startServer;
    EXPECT_EQ(started, c.started) << c.server << c.startServer;
    dde.Done();
  }
  // The next transaction repeats the whole attempt, start included.
  fake = FakeDdeTransport{};
  started.clear();
  startBringsServer = false;
  fake.Server("Calc").running = false;
  Open();
  EXPECT_EQ(Get("Sheet1", "R1C1"), "");
  EXPECT_EQ(Get("Sheet1", "R1C1"), "");
  EXPECT_EQ(started, (Strings{"C:\\Tools\\Calc.exe", "C:\\Tools\\Calc.exe"}));
  EXPECT_EQ(fake.attempts.size(), 4u);
}

// An empty server text with no topic leads to one attempt with an empty name and no start, even
// though starting is enabled.
TEST_F(DdeConversationTest, NoServerTextAndNoTopicMeansOneAttemptAndNoStart) {
  fake.Server("").running = false;
  dde.Init("", true, "", "R1C1");
  EXPECT_FALSE(dde.Connect());
  EXPECT_EQ(fake.attempts, (Strings{""}));
  EXPECT_TRUE(started.empty());
}

// After Done, requests and pokes fail without any connect attempt, so attempts stays at 1 until
// Open calls Init again.
TEST_F(DdeConversationTest, AfterDoneNothingConnectsUntilTheNextInit) {
  Open();
  EXPECT_EQ(Get("Sheet1", "R1C1"), "12");
  dde.Done();
  EXPECT_FALSE(dde.Connected());
  EXPECT_EQ(Get("Sheet1", "R1C1"), "");
  EXPECT_FALSE(dde.Poke("R1C1", "3"));
  EXPECT_EQ(fake.attempts.size(), 1u);
  EXPECT_EQ(fake.OpenCount(), 0u);

  Open();
  EXPECT_EQ(Get("Sheet1", "R1C1"), "12");
  EXPECT_EQ(fake.attempts.size(), 2u);
}

// Ending the other object also ends dde's conversation, and the open count drops to 0. dde then
// reconnects on its next request.
TEST_F(DdeConversationTest, DoneOfOneObjectEndsEveryConversationOfTheProcess) {
  DdeConversation other;
  other.Init("Calc", false, "Sheet2", "");
  Open();
  EXPECT_EQ(Get("Sheet1", "R1C1"), "12");
  EXPECT_EQ(other.Request("R1C1"), "12");
  other.Done();
  EXPECT_FALSE(dde.Connected());
  EXPECT_EQ(fake.OpenCount(), 0u);
  EXPECT_EQ(Get("Sheet1", "R1C1"), "12");  // connects again
  EXPECT_EQ(fake.Server("Calc").connects, (Strings{"Sheet1", "Sheet2", "Sheet1"}));
}

// Opening again drops the held conversation at once, and the next request opens a new one.
TEST_F(DdeConversationTest, InitEndsTheConversationItStillHeld) {
  Open();
  EXPECT_EQ(Get("Sheet1", "R1C1"), "12");
  Open("Calc");
  EXPECT_FALSE(dde.Connected());
  EXPECT_EQ(fake.OpenCount(), 0u);
  EXPECT_EQ(Get("Sheet1", "R1C1"), "12");
  EXPECT_EQ(fake.OpenCount(), 1u);
}

}  // namespace
