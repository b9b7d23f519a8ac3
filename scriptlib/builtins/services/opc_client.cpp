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

std::string OpcConnect(std::string_view name, std::string_view group, int32_t updateRateMs) {
  Client& c = State();
  if (c.server) return "Already Connected to OPC server";
  const size_t slash = name.find('/');
  const std::string_view host = slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash);
  const std::string_view progId = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (c.connector) c.server = c.connector(host, progId);
  if (!c.server) return "Unable to connect to OPC server" + std::string(progId);
  const std::string groupName(group);
  if (!c.server->AddGroup(groupName, updateRateMs)) {
    OpcClose();
    return "Unable to add " + groupName + " to server";
  }
  return c.server->Subscribe() ? "Connected to OPC server" : "Failed to set up advise callback";
}

bool OpcClose() {
  Client& c = State();
  if (!c.server) return false;
  const bool removed = c.server->RemoveGroup();
  c.server.reset();
  return removed;
}

bool OpcReadAsync(std::string_view id, std::string_view variable) {
  return State().server && !TrimBlanks(id).empty() && !TrimBlanks(variable).empty() && !FindItem(id) &&
         AddItem(id, variable, "Failed to Add Item ");
}

std::string OpcReadSync(std::string_view id, std::string_view fallback) {
  Client& c = State();
  const Item* item = c.server && !TrimBlanks(id).empty() ? FindItem(id) : nullptr;
  if (!item) return "";
  std::string value;
  return c.server->ReadCache(item->serverHandle, value) ? value : std::string(fallback);
}

bool OpcWriteSync(std::string_view id, std::string_view value) {
  Client& c = State();
  if (!c.server || TrimBlanks(id).empty()) return false;
  const Item* item = FindItem(id);
  if (!item) {
    if (!AddItem(id, {}, "Data Write Failure")) return false;
    item = &c.items.back();
  }
  return c.server->Write(item->serverHandle, value);
}
