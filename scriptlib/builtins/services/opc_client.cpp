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
  bool added = false;    // to the group of the server connected now
};

struct Client {
  OpcConnector connector = nullptr;
  std::unique_ptr<OpcServer> server;
  // An item's place in the list is its client handle. The list outlives
  // reconnections; a new connection's group gets its items again, with the
  // server handles it gives them (an old handle may name another item there).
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
  item.added = true;
  return true;
}

// The items of earlier connections, into the new group: each keeps its
// client handle and takes the server handle of this group. One the server
// refuses now is not added; a write tries it again.
void AddItemsAgain() {
  Client& c = State();
  for (size_t i = 0; i < c.items.size(); ++i) {
    Item& item = c.items[i];
    const bool wanted = item.added;
    item.added = false;
    if (wanted) item.added = c.server->AddItem(item.id, static_cast<int32_t>(i), item.serverHandle);
  }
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
  AddItemsAgain();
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
  return item->added && c.server->ReadCache(item->serverHandle, value) ? value : std::string(fallback);
}

bool OpcWriteSync(std::string_view id, std::string_view value) {
  Client& c = State();
  if (!c.server || TrimBlanks(id).empty()) return false;
  Item* item = FindItem(id);
  if (!item) {
    if (!AddItem(id, {}, "Data Write Failure")) return false;
    item = &c.items.back();
  } else if (!item->added) {
    const auto handle = static_cast<int32_t>(item - c.items.data());
    if (!c.server->AddItem(item->id, handle, item->serverHandle)) {
      MessageBox(0, item->id, "Data Write Failure", 0);
      return false;
    }
    item->added = true;
  }
  return c.server->Write(item->serverHandle, value);
}
