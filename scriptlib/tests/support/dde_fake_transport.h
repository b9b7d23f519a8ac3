// An in-process DDE transport: servers are records that tests set up and
// read back; every call is counted.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "scriptlib/builtins/services/dde_transport.h"

struct FakeDdeServer {
  bool running = true;
  std::vector<std::string> topics;  // served topics; empty: any
  std::map<std::string, std::string> items;  // the data a request gets, as sent
  bool acceptPokes = true;
  bool acceptExecutes = true;
  bool answers = true;  // false: every request and poke times out
  // What the server received, as sent: pokes and commands keep their zero.
  std::vector<std::string> connects;  // "*" for no topic
  std::vector<std::pair<std::string, std::string>> pokes;
  std::vector<std::pair<std::string, UINT>> executes;
};

class FakeDdeTransport final : public DdeTransport {
 public:
  FakeDdeServer& Server(const std::string& service) { return servers_[service]; }
  // The server ends its open conversations; the client hears of it later.
  void EndConversations(const std::string& service);

  std::vector<std::string> attempts;  // service of every connect attempt
  std::vector<DWORD> timeouts;        // of every synchronous transaction
  std::vector<UINT> formats;          // of every request and poke
  size_t OpenCount() const { return convs_.size(); }

  DWORD Connect(const std::string& service, const std::string* topic, DdeConversationInfo& info) override;
  bool Request(DWORD conv, const std::string& item, UINT format, DWORD timeoutMs, std::string& data) override;
  bool Poke(DWORD conv, const std::string& item, const std::string& data, UINT format, DWORD timeoutMs) override;
  bool Execute(DWORD conv, const std::string& data, UINT format) override;
  void Disconnect(DWORD conv) override;
  std::vector<DWORD> TakeEnded() override;

 private:
  struct Conv {
    std::string service;
    bool ended = false;
  };
  // The server of an open conversation, or nullptr once it ended.
  FakeDdeServer* Live(DWORD conv, UINT format, DWORD timeoutMs);

  std::map<std::string, FakeDdeServer> servers_;
  std::map<DWORD, Conv> convs_;
  std::vector<DWORD> ended_;
  DWORD next_ = 1;
};
