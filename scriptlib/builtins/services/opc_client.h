// The OPC client of compiled scripts: one server, one group, items added by
// identifier, their changes into store variables. The servers speak COM,
// which this machine lacks, so by default no server can be reached; a
// transport plugs in through SetOpcConnector (tests install a fake).
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// A connected server with the client's group.
class OpcServer {
 public:
  virtual ~OpcServer() = default;
  virtual bool AddGroup(std::string_view name, int32_t updateRateMs) = 0;
  virtual bool Subscribe() = 0;  // changes of the group's items from now on
  virtual bool RemoveGroup() = 0;
  virtual bool AddItem(std::string_view id, int32_t clientHandle, uint32_t& serverHandle) = 0;
  virtual bool ReadCache(uint32_t serverHandle, std::string& value) = 0;
  virtual bool Write(uint32_t serverHandle, std::string_view value) = 0;
};

// Creates the server progId on host (empty: this machine); null when it
// cannot be reached.
using OpcConnector = std::unique_ptr<OpcServer> (*)(std::string_view host, std::string_view progId);
void SetOpcConnector(OpcConnector connector);

struct OpcItemChange {
  int32_t clientHandle;
  uint16_t quality;
  std::string value;
};
inline constexpr uint16_t kOpcQualityGood = 192;

// A data-change (or read-complete) notification from the server.
void OpcDataChange(std::span<const OpcItemChange> items);

// Drops the server and empties the item lists (program end, tests).
void ResetOpcClient();

// Connects to the server name ("host/progId", or a progId on this machine),
// adds the group and subscribes to its changes; the text says how it went.
std::string OpcConnect(std::string_view name, std::string_view group, int32_t updateRateMs);
// Removes the group and drops the server; false when none was connected or
// the removal failed.
bool OpcClose();
// Adds an item whose changes go into the store variable; false without a
// server, for blank names, an item added already, or a failed addition
// (which the user is shown).
bool OpcReadAsync(std::string_view id, std::string_view variable);
// The server's cached value of an item added before; the fallback when the
// read fails, "" for an unknown item or without a server.
std::string OpcReadSync(std::string_view id, std::string_view fallback);
// Writes an item, adding it first when needed.
bool OpcWriteSync(std::string_view id, std::string_view value);
