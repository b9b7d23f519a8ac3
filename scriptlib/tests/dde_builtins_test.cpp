// The scripts' DDE built-ins on their shared conversation, against the
// reference server.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/support/temp_dir.h"
#include "scriptlib/builtins/system/dde.h"
#include "scriptlib/builtins/services/dde_local.h"
#include "scriptlib/tests/support/case_table.h"
#include "support/dde_reference_server.h"

namespace {

using Strings = std::vector<std::string>;

// A Boolean result as T or F.
std::string Flag(const std::string& call) { return "IF " + call + " THEN S := 'T' ELSE S := 'F'"; }

class DdeBuiltins : public ::testing::Test {
 protected:
  DdeBuiltins() { WriteWholeFile(tmp / "items", "R1C1 12%0D%0A\nLong " + std::string(300, 'x') + "\n"); }
  ~DdeBuiltins() override { ScriptDdeConversation().Done(); }

  void Serve() {
    server = std::make_unique<ReferenceServer>(
        Strings{"-d", folder, "-s", "Calc", "-i", tmp / "items", "-l", tmp / "log"});
    ASSERT_EQ(server->socket(), folder + "/Calc");
  }
  Strings Log() {
    std::istringstream in(ReadWholeFile(tmp / "log"));
    Strings lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  TempDir tmp;
  const std::string folder = tmp / "dde";
  LocalDdeTransport transport{folder};
  Strings started;
  ScopedDdeTransport scope{transport, [this](const std::string& s) {
                             started.push_back(s);
                             return true;
                           }};
  std::unique_ptr<ReferenceServer> server;
};

TEST_F(DdeBuiltins, ScriptTalksToTheServerOnItsOneConversation) {
  Serve();
  ExpectCaseTable(
      {
          // Nothing is prepared before OPENDDE.
          {"", "DDEGETDATA('Sheet1', 'R1C1')", ""},
          {Flag("DDESENDDATA('Sheet1', 'R2', '5')"), "S", "F"},
          {Flag("DDESENDMACRO('[Calc]')"), "S", "F"},
          {"OPENDDE('C:\\Tools\\Calc.exe')", "''", ""},
          // No topic and no item yet: no conversation to send a command on.
          {Flag("DDESENDMACRO('[Calc]')"), "S", "F"},
          {"", "DDEGETDATA('Sheet1', 'R1C1')", "12"},
          // The open conversation serves any topic; answers are cut.
          {"", "DDEGETDATA('Other', 'Long')", std::string(255, 'x')},
          {Flag("DDESENDDATA('Sheet1', 'R2', '5')"), "S", "T"},
          {Flag("DDESENDMACRO('[Calc]')"), "S", "T"},
          {Flag("DDESENDMACRO('')"), "S", "F"},
          {"", "DDEGETDATA('', 'R2')", "5"},
          {"CLOSEDDE", "DDEGETDATA('Sheet1', 'R1C1')", ""},
      },
      false, "VAR S : STRING;");
  // The server writes its log as it reads, the disconnection after the
  // script has gone on.
  for (int i = 0; i < 500 && Log().size() < 7; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Log(), (Strings{"CONNECT Sheet1", "REQUEST R1C1", "REQUEST Long", "POKE R2 5%00", "EXECUTE [Calc]%00",
                            "REQUEST R2", "DISCONNECT"}));
  EXPECT_EQ(ScriptDdeConversation().Topic(), "");
  EXPECT_TRUE(started.empty());
}

TEST_F(DdeBuiltins, ServerNotAnsweringIsStartedAndTheCallGivesNothing) {
  ExpectCaseTable({{"OPENDDE('C:\\Tools\\Calc.exe')", "DDEGETDATA('Sheet1', 'R1C1')", ""},
                   {Flag("DDESENDDATA('Sheet1', 'R1C1', '1')"), "S", "F"}},
                  false, "VAR S : STRING;");
  EXPECT_EQ(started, (Strings{"C:\\Tools\\Calc.exe", "C:\\Tools\\Calc.exe"}));
  EXPECT_EQ(ScriptDdeConversation().Topic(), "");
}

}  // namespace
