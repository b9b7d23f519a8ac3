// The DDE client conversation of the scripts: it names a server program,
// connects on its first transaction (starting the program when no server
// answers), and requests, pokes and executes in text format. The run time
// holds one for every script; the built-ins set its topic per call.
//
// All conversations share one process-wide DDE instance, made by the first
// Connect and ended by any Done, which ends every conversation with it.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "scriptlib/builtins/services/dde_transport.h"

class DdeConversation {
 public:
  DdeConversation() = default;
  ~DdeConversation();
  DdeConversation(const DdeConversation&) = delete;
  DdeConversation& operator=(const DdeConversation&) = delete;

  // Takes the texts and clears the connection state; does not connect. A
  // conversation still open is ended first, so none is left behind whose
  // end would later be taken for the new one's.
  void Init(const std::string& server, bool startServer, const std::string& topic, const std::string& item);
  // Ends the conversation, drops the texts and ends the process's instance.
  // Until the next Init the object connects no more.
  void Done();
  // Whether a conversation exists afterwards; see the .cpp for the steps.
  bool Connect();
  // The item's value as text: at most 255 characters, up to the first zero,
  // without CR and LF; empty on any failure.
  std::string Request(const std::string& item);
  // Item stays the object's item after the call, whatever the result.
  bool Poke(const std::string& item, const std::string& value);
  // False for an empty command; otherwise whether the server was sent it.
  bool Execute(const std::string& command);
  // Ends the conversation; the next transaction connects again.
  void Disconnect();

  void SetTopic(std::string topic) { topic_ = std::move(topic); }
  const std::string& Topic() const { return topic_; }
  const std::string& Item() const { return item_; }
  bool Connected() const { return conversation_ != 0; }

 private:
  std::string server_;
  std::string topic_;  // empty: absent
  std::string item_;
  DWORD conversation_ = 0;
  DdeConversationInfo info_;
  // Made by a connect and kept until Disconnect (or the connect's failure);
  // no topic handle when the topic is absent, so any topic is accepted.
  std::optional<std::string> serviceHandle_;
  std::optional<std::string> topicHandle_;
  UINT format_ = 0;
  // An advise loop: no routine of the system starts one.
  struct Advise {
    bool advising = false;
    std::string item;
    bool newData = false;
    std::string lastData;
  } advise_;
  std::optional<std::string> macro_;  // only while a command is being executed
  bool startServer_ = false;
  bool holdsTexts_ = false;  // from Init to Done
};

// The service a server text names: without its folder ("\" and "/" both
// separate) and without everything from its first "." ('C:\Data\Calc.exe'
// gives Calc).
std::string DdeServiceName(std::string_view server);
