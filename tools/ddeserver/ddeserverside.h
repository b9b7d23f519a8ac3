// What the DDE server does with what it reads, apart from its sockets: the
// items file, and each message line of a client with the answer it gets.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/files.h"
#include "scriptlib/builtins/services/dde_local.h"

struct DdeServerOptions {
  std::string service, folder = DefaultDdeFolder(), log;
  std::vector<std::string> topics;
  int hangUpAfter = 0;
  bool mute = false;
};

struct DdeServerClient {
  explicit DdeServerClient(int f) : fd(f) {}
  int fd;
  std::string in;
  bool connected = false;
  int answered = 0;
};

// Items: one per line, the item's name and its value as two message fields.
// False for a line that is not that.
inline bool ReadDdeItems(const std::string& text, std::map<std::string, std::string>& items) {
  std::istringstream in(text);
  std::string line, name, verb;
  std::vector<std::string> fields;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (!ParseDdeLine(line, verb, fields) || fields.size() != 1 || !DecodeDdeField(verb, name)) return false;
    items[name] = fields[0];
  }
  return true;
}

inline bool LoadDdeItems(const char* file, std::map<std::string, std::string>& items) {
  std::string text;
  return LoadHostFileBytes(file, text, kMaxWholeFileBytes) && ReadDdeItems(text, items);
}

// One line more in the log of the messages, when there is one.
inline void LogDdeLine(const std::string& log, const std::string& line) {
  const int fd = OpenHostFile(log, O_WRONLY | O_CREAT | O_APPEND);
  if (fd < 0) return;
  const std::string text = line + '\n';
  const ssize_t written = write(fd, text.data(), text.size());
  (void)written;
  close(fd);
}

// Handles one message: `answer` is what goes back (maybe nothing); false
// when the conversation is over.
inline bool HandleDdeLine(const DdeServerOptions& o, std::map<std::string, std::string>& items, DdeServerClient& c,
                          const std::string& line, std::string& answer) {
  answer.clear();
  if (!o.log.empty()) LogDdeLine(o.log, line);
  std::string verb;
  std::vector<std::string> f;
  if (!ParseDdeLine(line, verb, f)) return false;
  if (verb == "CONNECT" && !c.connected && f.size() <= 1) {
    c.connected = f.empty() || o.topics.empty() || std::count(o.topics.begin(), o.topics.end(), f[0]) > 0;
    answer = DdeLine(c.connected ? "OK" : "NO");
  } else if (!c.connected) {
    return false;
  } else if (verb == "EXECUTE" && f.size() == 1) {
    return true;
  } else if (verb == "REQUEST" && f.size() == 1) {
    auto it = items.find(f[0]);
    answer = it == items.end() ? DdeLine("NO") : DdeLine("DATA", {it->second + '\0'});
  } else if (verb == "POKE" && f.size() == 2) {
    items[f[0]] = f[1].substr(0, f[1].find('\0'));
    answer = DdeLine("OK");
  } else {
    return false;  // DISCONNECT, or a message this server does not know
  }
  if (o.mute && verb != "CONNECT") {
    answer.clear();
    return true;
  }
  const bool last = verb != "CONNECT" && o.hangUpAfter > 0 && ++c.answered >= o.hangUpAfter;
  // One write, so the client reads the end together with the answer.
  if (last) answer += DdeLine("DISCONNECT");
  return c.connected && !last;
}
