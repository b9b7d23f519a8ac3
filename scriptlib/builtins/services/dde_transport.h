// What a DDE client conversation needs from below: connect to a service and
// topic, request, poke and execute in one conversation, and hear when a
// server ends one. Linux has no DDE; the local transport (dde_local.h) speaks
// to servers of our own over Unix-domain sockets, and tests use a fake.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/system/wintypes.h"

// Clipboard format of every request and poke.
inline constexpr UINT kDdeTextFormat = 1;
// The notification of a conversation the partner ended.
inline constexpr UINT kDdeDisconnectNotification = 0x80C2;
// Wait of a synchronous transaction.
inline constexpr DWORD kDdeTransactionTimeoutMs = 5000;

// What a transport tells about a new conversation.
struct DdeConversationInfo {
  DWORD size = 96;
  std::string service;
  std::string topic;
  // Format of the conversation's current transaction (0 before the first).
  UINT format = 0;
};

class DdeTransport {
 public:
  virtual ~DdeTransport() = default;
  // A conversation handle (never 0) with a server of service; topic nullptr
  // accepts any topic the server offers. 0 when no server accepts.
  virtual DWORD Connect(const std::string& service, const std::string* topic, DdeConversationInfo& info) = 0;
  // Synchronous transactions: false on refusal, a broken conversation or
  // when timeoutMs pass without an answer.
  virtual bool Request(DWORD conv, const std::string& item, UINT format, DWORD timeoutMs, std::string& data) = 0;
  virtual bool Poke(DWORD conv, const std::string& item, const std::string& data, UINT format,
                    DWORD timeoutMs) = 0;
  // Asynchronous: true when the transaction was accepted for the server;
  // nothing waits for the server's own verdict.
  virtual bool Execute(DWORD conv, const std::string& data, UINT format) = 0;
  virtual void Disconnect(DWORD conv) = 0;
  // Conversations that their servers ended since the last call, each told
  // once. The conversation stays allocated until Disconnect.
  virtual std::vector<DWORD> TakeEnded() = 0;
};

// The process's transport: the local one unless another is installed. The
// caller keeps ownership of an installed transport and keeps it alive while
// it is installed; nullptr restores the local one.
DdeTransport& CurrentDdeTransport();
void SetDdeTransport(DdeTransport* t);

// Starts a server program from the whole server text; true when it started.
using DdeProgramStarter = std::function<bool(const std::string& server)>;
// Through the installed starter. The default splits the text into a program
// and its arguments and starts it without a shell; an empty starter restores it.
bool StartDdeProgram(const std::string& server);
void SetDdeProgramStarter(DdeProgramStarter starter);

// Installs a transport and a starter for the lifetime of a scope (tests).
class ScopedDdeTransport {
 public:
  explicit ScopedDdeTransport(DdeTransport& t, DdeProgramStarter starter = {});
  ~ScopedDdeTransport();
  ScopedDdeTransport(const ScopedDdeTransport&) = delete;
  ScopedDdeTransport& operator=(const ScopedDdeTransport&) = delete;
};
