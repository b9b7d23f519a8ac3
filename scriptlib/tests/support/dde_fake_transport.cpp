/*
 * Keeps servers by service name and conversations by ids counted from 1, because Connect reports
 * failure with 0. Request, Poke and Execute reach a server through an open conversation and record
 * what arrived. EndConversations marks conversations as ended and queues them for TakeEnded, and
 * Disconnect forgets one.
 */
#include "dde_fake_transport.h"

#include <algorithm>

void FakeDdeTransport::EndConversations(const std::string& service) {
  for (auto& [id, c] : convs_)
    if (c.service == service && !c.ended) {
      c.ended = true;
      ended_.push_back(id);
    }
}

DWORD FakeDdeTransport::Connect(const std::string& service, const std::string* topic, DdeConversationInfo& info) {
  // Recorded before any check, so failed attempts are counted too.
  attempts.push_back(service);
  auto it = servers_.find(service);
  if (it == servers_.end() || !it->second.running) return 0;
  FakeDdeServer& s = it->second;
  // Topics are checked only when one is given and the server lists its topics.
  if (topic && !s.topics.empty() && std::find(s.topics.begin(), s.topics.end(), *topic) == s.topics.end())
    return 0;
  s.connects.push_back(topic ? *topic : "*");
  convs_[next_] = Conv{service};
  info = DdeConversationInfo{};
  info.service = service;
  if (topic) info.topic = *topic;
  info.format = 0;
  // Returns the current id, then advances, so ids run 1, 2, 3 and are never 0.
  return next_++;
}

FakeDdeServer* FakeDdeTransport::Live(DWORD conv, UINT format, DWORD timeoutMs) {
  // Recorded before any check, so transactions that fail are counted as well.
  timeouts.push_back(timeoutMs);
  formats.push_back(format);
  auto it = convs_.find(conv);
  if (it == convs_.end() || it->second.ended) return nullptr;
  FakeDdeServer& s = servers_[it->second.service];
  return s.answers ? &s : nullptr;
}

bool FakeDdeTransport::Request(DWORD conv, const std::string& item, UINT format, DWORD timeoutMs,
                               std::string& data) {
  FakeDdeServer* s = Live(conv, format, timeoutMs);
  // Checking with count first keeps the operator[] below from adding an item.
  if (!s || !s->items.count(item)) return false;
  data = s->items[item];
  return true;
}

bool FakeDdeTransport::Poke(DWORD conv, const std::string& item, const std::string& data, UINT format,
                            DWORD timeoutMs) {
  FakeDdeServer* s = Live(conv, format, timeoutMs);
  if (!s || !s->acceptPokes) return false;
  s->pokes.emplace_back(item, data);
  return true;
}

// Does not go through Live: it is not recorded in timeouts or formats, and answers does not affect
// it.
bool FakeDdeTransport::Execute(DWORD conv, const std::string& data, UINT format) {
  auto it = convs_.find(conv);
  if (it == convs_.end() || it->second.ended) return false;
  FakeDdeServer& s = servers_[it->second.service];
  if (!s.acceptExecutes) return false;
  s.executes.emplace_back(data, format);
  return true;
}

void FakeDdeTransport::Disconnect(DWORD conv) { convs_.erase(conv); }

std::vector<DWORD> FakeDdeTransport::TakeEnded() {
  std::vector<DWORD> out;
  // Only conversations that are still open are reported; any disconnected in the meantime are
  // dropped.
  for (DWORD c : ended_)
    if (convs_.count(c)) out.push_back(c);
  ended_.clear();
  return out;
}
