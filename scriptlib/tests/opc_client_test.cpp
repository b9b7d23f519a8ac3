// The OPC client built-ins: what they answer on this machine, where no server
// can be reached, and their bookkeeping against a fake server.
#include "scriptlib/builtins/services/opc_client.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/controls/dialogs.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/stores/globalvars.h"
#include "runtime/screens/runcycle.h"
#include "runtime/tests/support/test_global_store.h"
#include "scriptlib/tests/support/builtin_body_call.h"

namespace {

// Items named "BAD..." cannot be added; reads of "NOREAD" fail. Each
// connection's group numbers its items from 1, as a server may.
struct FakeServer : OpcServer {
  // Static, so the values and the added list live across server objects. The connector makes a new
  // object on each connect, and values written through one stay readable after a reconnection.
  static inline std::map<std::string, std::string> values;  // by item id
  // Every id that AddItem accepted, over all server objects, in order; it shows which items a
  // reconnection adds again.
  static inline std::vector<std::string> added;
  // Rises with AddGroup and falls with RemoveGroup.
  static inline int groups = 0;
  // Kept per connection. Handle h names handles[h - 1], so 0 is never a handle, and each new
  // object numbers from 1 again.
  std::vector<std::string> handles;
  bool AddGroup(std::string_view, int32_t) override { return ++groups, true; }
  bool Subscribe() override { return true; }
  bool RemoveGroup() override { return --groups, true; }
  // Ids starting with BAD are refused; any other id gets the next handle, which is the list's new
  // size.
  bool AddItem(std::string_view id, int32_t, uint32_t& serverHandle) override {
    if (id.starts_with("BAD")) return false;
    added.emplace_back(id);
    handles.emplace_back(id);
    serverHandle = static_cast<uint32_t>(handles.size());
    return true;
  }
  // Fails for handle 0, for a handle past the list, or for the item NOREAD. Otherwise it gives the
  // item's stored value, which is empty if the item was never written, because operator[] inserts
  // an empty string.
  bool ReadCache(uint32_t h, std::string& value) override {
    if (h == 0 || h > handles.size() || handles[h - 1] == "NOREAD") return false;
    value = values[handles[h - 1]];
    return true;
  }
  // Stores by item id, not by handle, so the value outlives the server object.
  bool Write(uint32_t h, std::string_view value) override {
    if (h == 0 || h > handles.size()) return false;
    values[handles[h - 1]] = value;
    return true;
  }
};

// Connects to the named server with group G and 500 as the third argument, and returns the text
// the built-in answers.
std::string Connect(const char* name) {
  return std::string(BuiltinBodyCall("OPCCLIENTCONNECT").Str(0, name).Str(1, "G").Int(2, 500).Run().result.View());
}
// Runs a built-in that takes two strings and reports whether it answered nonzero.
bool Call2(const char* routine, const char* a, const char* b) {
  return BuiltinBodyCall(routine).Str(0, a).Str(1, b).Run().call.ordinal != 0;
}
std::string ReadSync(const char* id, const char* fallback) {
  return std::string(BuiltinBodyCall("OPCCLIENTREADSYNC").Str(0, id).Str(1, fallback).Run().result.View());
}
bool CloseClient() { return BuiltinBodyCall("OPCCLIENTCLOSE").Run().call.ordinal != 0; }

class OpcClient : public ::testing::Test {
 protected:
  // ResetOpcClient clears the client's item lists, which survive closing. The statics and the
  // dialog log are cleared so each test counts only its own entries.
  void SetUp() override {
    ResetOpcClient();
    FakeServer::values.clear();
    FakeServer::added.clear();
    FakeServer::groups = 0;
    TakeDialogLog();
  }
  void TearDown() override {
    SetOpcConnector(nullptr);
    ResetOpcClient();
  }
  static void UseFake() {
    // Each connect gets a new server object, so item handles start at 1 on every connection.
    SetOpcConnector([](std::string_view, std::string_view) -> std::unique_ptr<OpcServer> {
      return std::make_unique<FakeServer>();
    });
  }
};

// The server name is appended with no space, and a machine prefix before the slash is left out of
// it. Without a connection ReadSync gives empty text, not its fallback.
TEST_F(OpcClient, NoServerCanBeReachedHere) {
  EXPECT_EQ(Connect("Maker.Server.1"), "Unable to connect to OPC server" "Maker.Server.1");
  EXPECT_EQ(Connect("plant-pc/Maker.Server.1"), "Unable to connect to OPC server" "Maker.Server.1");
  EXPECT_FALSE(CloseClient());
  EXPECT_FALSE(Call2("OPCCLIENTREADASYNC", "A", "V"));
  EXPECT_FALSE(Call2("OPCCLIENTWRITESYNC", "A", "1"));
  EXPECT_EQ(ReadSync("A", "fallback"), "");
}

// Items match without regard to case and keep the case first given, as the added list shows; an id
// that is only a blank is refused. A write adds its item, so NOREAD is listed afterwards, and
// ReadSync returns the fallback because its read fails.
TEST_F(OpcClient, ItemsAreKeptWithoutRegardToCase) {
  UseFake();
  EXPECT_EQ(Connect("Srv"), "Connected to OPC server");
  EXPECT_EQ(Connect("Srv"), "Already Connected to OPC server");
  EXPECT_TRUE(Call2("OPCCLIENTREADASYNC", "Tank.Level", "LEVEL"));
  EXPECT_FALSE(Call2("OPCCLIENTREADASYNC", "TANK.LEVEL", "OTHER")) << "added already";
  EXPECT_FALSE(Call2("OPCCLIENTREADASYNC", " ", "V"));
  EXPECT_EQ(ReadSync("Never.Added", "x"), "");
  EXPECT_TRUE(Call2("OPCCLIENTWRITESYNC", "NOREAD", "5")) << "a write adds the item";
  EXPECT_EQ(ReadSync("noread", "fallback"), "fallback");
  EXPECT_FALSE(Call2("OPCCLIENTREADASYNC", "NOREAD", "V"));
  EXPECT_TRUE(Call2("OPCCLIENTWRITESYNC", "tank.level", "7"));
  EXPECT_EQ(ReadSync("Tank.Level", ""), "7");
  EXPECT_EQ(FakeServer::added, (std::vector<std::string>{"Tank.Level", "NOREAD"}));

  // A refused item shows a box naming it, with one text for reads and another for writes.
  EXPECT_FALSE(Call2("OPCCLIENTREADASYNC", "BAD.Item", "V"));
  EXPECT_EQ(TakeDialogLog(), std::vector<std::string>{"Failed to Add Item : BAD.Item"});
  EXPECT_FALSE(Call2("OPCCLIENTWRITESYNC", "BAD.Other", "1"));
  EXPECT_EQ(TakeDialogLog(), std::vector<std::string>{"Data Write Failure: BAD.Other"});

  // The second close fails because nothing is open. After reconnecting, tank.level is still
  // listed, so adding it again fails.
  EXPECT_TRUE(CloseClient());
  EXPECT_FALSE(CloseClient());
  EXPECT_EQ(Connect("Srv"), "Connected to OPC server");
  EXPECT_FALSE(Call2("OPCCLIENTREADASYNC", "tank.level", "V")) << "the lists outlive the connection";
}

// A new connection's group gets the items again: each name reaches its own
// item, whatever handles the new group gives.
TEST_F(OpcClient, ItemsAreAddedAgainAfterAReconnection) {
  // Each connection adds the listed items once, in list order, so the added list repeats. TankC
  // then gets handle 3 in the new group, and each write still reaches its own id.
  UseFake();
  ASSERT_EQ(Connect("Srv"), "Connected to OPC server");
  ASSERT_TRUE(Call2("OPCCLIENTREADASYNC", "TankA", "LEVEL"));
  ASSERT_TRUE(Call2("OPCCLIENTWRITESYNC", "TankB", "1"));
  ASSERT_TRUE(CloseClient());
  ASSERT_EQ(Connect("Srv"), "Connected to OPC server");
  EXPECT_EQ(FakeServer::added, (std::vector<std::string>{"TankA", "TankB", "TankA", "TankB"}));
  ASSERT_TRUE(Call2("OPCCLIENTWRITESYNC", "TankC", "3"));
  ASSERT_TRUE(Call2("OPCCLIENTWRITESYNC", "TankA", "9"));
  EXPECT_EQ(FakeServer::values["TankA"], "9");
  EXPECT_EQ(FakeServer::values["TankB"], "1");
  EXPECT_EQ(FakeServer::values["TankC"], "3");
  EXPECT_EQ(ReadSync("TankB", "failed"), "1");
  EXPECT_FALSE(Call2("OPCCLIENTREADASYNC", "TankA", "V")) << "still listed once";
}

TEST_F(OpcClient, GoodChangesReachTheirVariables) {
  // Data changes write script variables, so a global store holding LEVEL and FLOW runs for this
  // test and is stopped before the directory is removed.
  TempDir store;
  StartTestGlobalStore(store, {{"LEVEL", 4, 4}, {"FLOW", 4, 4}});

  UseFake();
  Connect("Srv");
  // BAD.First keeps list place 0, so Tank.Level and Tank.Flow take places 1 and 2, the numbers the
  // changes carry.
  ASSERT_TRUE(Call2("OPCCLIENTREADASYNC", "BAD.First", "FLOW") == false);  // keeps its place
  ASSERT_TRUE(Call2("OPCCLIENTREADASYNC", "Tank.Level", "LEVEL"));
  ASSERT_TRUE(Call2("OPCCLIENTREADASYNC", "Tank.Flow", "FLOW"));
  SetVarLong("LEVEL", 1);
  SetVarLong("FLOW", 2);
  SetLoadStatus("Running");
  // Place 1 with good quality sets LEVEL to 40. Place 2 has quality 0, and place 0 is the refused
  // item, so FLOW keeps 2.
  const OpcItemChange changes[] = {{1, kOpcQualityGood, "40"}, {2, 0, "99"}, {0, kOpcQualityGood, "5"}};
  OpcDataChange(changes);
  EXPECT_EQ(GetVarLong("LEVEL"), 40);
  EXPECT_EQ(GetVarLong("FLOW"), 2) << "bad quality, and a failed item has no variable";
  EXPECT_EQ(LoadStatus(), "Running");
  StopGlobalStore();
}

}  // namespace
