// A conversation driven as the scripts' DDE built-ins drive it.
#pragma once
#include <string>

#include "scriptlib/builtins/services/dde_conversation.h"

// OPENDDE: the server may be started.
inline void OpenDde(DdeConversation& dde, const std::string& server) { dde.Init(server, true, "", ""); }

// DDEGETDATA: the topic holds for this one request.
inline std::string GetDde(DdeConversation& dde, const std::string& topic, const std::string& item) {
  dde.SetTopic(topic);
  std::string value = dde.Request(item);
  dde.SetTopic("");
  return value;
}
