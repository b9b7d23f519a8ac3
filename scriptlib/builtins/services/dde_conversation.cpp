#include "scriptlib/builtins/services/dde_conversation.h"

#include <algorithm>
#include <map>

namespace {

// Longest text a transaction hands back to a script.
constexpr size_t kMaxAnswer = 255;

// The process's DDE instance: 0 while not initialised, and the object of
// each open conversation (its user handle), for the disconnect notification.
struct DdeInstance {
  DWORD id = 0;
  DWORD nextId = 1;
  std::map<DWORD, DdeConversation*> users;
};

DdeInstance& Instance() {
  static DdeInstance instance;
  return instance;
}

void InitializeInstance() {
  DdeInstance& inst = Instance();
  if (inst.nextId == 0) ++inst.nextId;
  inst.id = inst.nextId++;
}

void UninitializeInstance() {
  DdeInstance& inst = Instance();
  // Every conversation of the instance ends with it: their objects learn it
  // here, or they would go on using a dead handle.
  while (!inst.users.empty()) inst.users.begin()->second->Disconnect();
  inst.id = 0;
}

void OnNotification(UINT type, DWORD conv) {
  if (type != kDdeDisconnectNotification) return;
  auto& users = Instance().users;
  auto it = users.find(conv);
  if (it != users.end()) it->second->Disconnect();
  else CurrentDdeTransport().Disconnect(conv);
}

// Notifications the platform delivers while the program waits between
// transactions; the scripts' thread takes them before each one.
void DeliverNotifications() {
  for (DWORD conv : CurrentDdeTransport().TakeEnded()) OnNotification(kDdeDisconnectNotification, conv);
}

}  // namespace

std::string DdeServiceName(std::string_view server) {
  const size_t sep = server.find_last_of("\\/");
  if (sep != std::string_view::npos) server.remove_prefix(sep + 1);
  return std::string(server.substr(0, server.find('.')));
}

DdeConversation::~DdeConversation() { Disconnect(); }

void DdeConversation::Init(const std::string& server, bool startServer, const std::string& topic,
                           const std::string& item) {
  Disconnect();
  server_ = server;
  topic_ = topic;
  item_ = item;
  conversation_ = 0;
  serviceHandle_.reset();
  topicHandle_.reset();
  advise_ = Advise{};
  macro_.reset();
  startServer_ = startServer;
  holdsTexts_ = true;
}

void DdeConversation::Done() {
  macro_.reset();
  advise_ = Advise{};
  Disconnect();
  server_.clear();
  topic_.clear();
  item_.clear();
  holdsTexts_ = false;
  if (Instance().id != 0) UninitializeInstance();
}

// 1. An open conversation is used whatever the topic is now.
// 2. The instance is made when there is none.
// 3. No item and no topic: nothing is tried.
// 4-6. Service and topic handles, then one attempt.
// 7. On failure (with a server or topic): once more; when starting is
//    allowed, only after the whole server text started as a program.
// 8. The object becomes the conversation's user handle; after a failure the
//    handles are dropped.
bool DdeConversation::Connect() {
  DeliverNotifications();
  if (conversation_ != 0) return true;
  if (!holdsTexts_) return false;
  if (Instance().id == 0) InitializeInstance();
  if (item_.empty() && topic_.empty()) return false;
  if (!serviceHandle_) serviceHandle_ = DdeServiceName(server_);
  if (!topicHandle_ && !topic_.empty()) topicHandle_ = topic_;
  DdeTransport& t = CurrentDdeTransport();
  DdeConversationInfo info;
  const std::string* topic = topicHandle_ ? &*topicHandle_ : nullptr;
  DWORD conv = t.Connect(*serviceHandle_, topic, info);
  if (conv == 0 && (!server_.empty() || !topic_.empty()) && (!startServer_ || StartDdeProgram(server_)))
    conv = t.Connect(*serviceHandle_, topic, info);
  if (conv == 0) {
    // Handles made for a connection that failed go with it, or the next
    // attempt would still ask for this topic whatever topic is set then.
    serviceHandle_.reset();
    topicHandle_.reset();
    return false;
  }
  conversation_ = conv;
  info_ = info;
  Instance().users[conv] = this;
  format_ = info_.format;
  return true;
}

std::string DdeConversation::Request(const std::string& item) {
  std::string data;
  if (!Connect() ||
      !CurrentDdeTransport().Request(conversation_, item, kDdeTextFormat, kDdeTransactionTimeoutMs, data))
    return {};
  data.resize(std::min(data.size(), kMaxAnswer));
  data.resize(data.find('\0') == std::string::npos ? data.size() : data.find('\0'));
  std::erase_if(data, [](char c) { return c == '\r' || c == '\n'; });
  return data;
}

bool DdeConversation::Poke(const std::string& item, const std::string& value) {
  item_ = item;
  if (!Connect()) return false;
  return CurrentDdeTransport().Poke(conversation_, item_, value + '\0', kDdeTextFormat, kDdeTransactionTimeoutMs);
}

bool DdeConversation::Execute(const std::string& command) {
  if (command.empty() || !Connect()) return false;
  macro_ = command;
  const bool accepted = CurrentDdeTransport().Execute(conversation_, *macro_ + '\0', format_);
  macro_.reset();
  return accepted;
}

void DdeConversation::Disconnect() {
  if (conversation_ != 0) {
    Instance().users.erase(conversation_);
    CurrentDdeTransport().Disconnect(conversation_);
    conversation_ = 0;
  }
  serviceHandle_.reset();
  topicHandle_.reset();
}
