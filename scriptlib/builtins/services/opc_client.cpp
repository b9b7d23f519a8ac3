#include "scriptlib/builtins/services/opc_client.h"

#include <strings.h>

#include <vector>

#include "platform/controls/dialogs.h"
#include "runtime/stores/globalvars.h"
#include "runtime/screens/runcycle.h"

namespace {

struct Item {
  std::string id;
  uint32_t serverHandle = 0;
  std::string variable;  // empty for items added by a write
};

struct Client {
  OpcConnector connector = nullptr;
  std::unique_ptr<OpcServer> server;
  // An item's place in the list is its client handle; the list outlives
  // reconnections, so items added once are not added again.
  std::vector<Item> items;
};

Client& State() {
  static Client c;
  return c;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

Item* FindItem(std::string_view id) {
  for (Item& i : State().items)
    if (i.id.size() == id.size() && strncasecmp(i.id.data(), id.data(), id.size()) == 0) return &i;
  return nullptr;
}

// Appends the item and adds it to the group. A failed addition keeps its
// place (with no variable), so the client handles of later items still
// match their entries.
bool AddItem(std::string_view id, std::string_view variable, const char* failureCaption) {
  Client& c = State();
  c.items.push_back({std::string(id), 0, {}});
  Item& item = c.items.back();
  if (!c.server->AddItem(id, static_cast<int32_t>(c.items.size() - 1), item.serverHandle)) {
    c.server->RemoveGroup();
    MessageBox(0, id, failureCaption, 0);
    return false;
  }
  item.variable = variable;
  return true;
}

bool Close() {
  Client& c = State();
  if (!c.server) return false;
  const bool removed = c.server->RemoveGroup();
  c.server.reset();
  return removed;
}

void ConnectBody(BuiltinCall& call) {
  Client& c = State();
  if (c.server) return call.ReturnString("Already Connected to OPC server");
  const std::string_view name = call.Str(0);
  const size_t slash = name.find('/');
  const std::string_view host = slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash);
  const std::string_view progId = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (c.connector) c.server = c.connector(host, progId);
  if (!c.server) return call.ReturnString("Unable to connect to OPC server" + std::string(progId));
  const std::string group(call.Str(1));
  if (!c.server->AddGroup(group, call.Int(2))) {
    Close();
    return call.ReturnString("Unable to add " + group + " to server");
  }
  call.ReturnString(c.server->Subscribe() ? "Connected to OPC server" : "Failed to set up advise callback");
}

void CloseBody(BuiltinCall& call) { call.ReturnBool(Close()); }

void ReadAsyncBody(BuiltinCall& call) {
  const std::string_view id = call.Str(0);
  const bool ok = State().server && !TrimBlanks(id).empty() && !TrimBlanks(call.Str(1)).empty() &&
                  !FindItem(id) && AddItem(id, call.Str(1), "Failed to Add Item ");
  call.ReturnBool(ok);
}

void ReadSyncBody(BuiltinCall& call) {
  Client& c = State();
  const std::string_view id = call.Str(0);
  const Item* item = c.server && !TrimBlanks(id).empty() ? FindItem(id) : nullptr;
  if (!item) return call.ReturnString("");
  std::string value;
  call.ReturnString(c.server->ReadCache(item->serverHandle, value) ? std::string_view(value) : call.Str(1));
}

void WriteSyncBody(BuiltinCall& call) {
  Client& c = State();
  const std::string_view id = call.Str(0);
  if (!c.server || TrimBlanks(id).empty()) return call.ReturnBool(false);
  const Item* item = FindItem(id);
  if (!item) {
    if (!AddItem(id, {}, "Data Write Failure")) return call.ReturnBool(false);
    item = &c.items.back();
  }
  call.ReturnBool(c.server->Write(item->serverHandle, call.Str(1)));
}

const FigureBuiltinBody kBodies[] = {
    {"OPCCLIENTCONNECT", ConnectBody},     {"OPCCLIENTCLOSE", CloseBody},
    {"OPCCLIENTREADASYNC", ReadAsyncBody}, {"OPCCLIENTREADSYNC", ReadSyncBody},
    {"OPCCLIENTWRITESYNC", WriteSyncBody},
};

}  // namespace

void SetOpcConnector(OpcConnector connector) { State().connector = connector; }

void OpcDataChange(std::span<const OpcItemChange> changes) {
  const std::string saved = LoadStatus();
  SetLoadStatus("OPC Server Receive Datachange ");
  const std::vector<Item>& items = State().items;
  for (size_t i = 0; i < changes.size(); ++i) {
    const OpcItemChange& ch = changes[i];
    if (ch.quality != kOpcQualityGood) continue;
    if (i >= items.size()) break;
    if (ch.clientHandle < 0 || static_cast<size_t>(ch.clientHandle) >= items.size()) continue;
    const std::string& variable = items[ch.clientHandle].variable;
    if (!variable.empty()) SetVarFromText(variable, ch.value);
  }
  SetLoadStatus(std::string_view(saved).substr(0, 30));
}

void ResetOpcClient() {
  Client& c = State();
  c.server.reset();
  c.items.clear();
}

std::span<const FigureBuiltinBody> OpcBuiltinBodies() { return kBodies; }
