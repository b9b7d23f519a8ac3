/*
 * Keeps a log of every shown message, capped at 1000 entries, and passes each one to the installed
 * handler or, when none is installed, to the standard error; TakeShownMessages hands the log over
 * and empties it.
 */
#include "platform/showmessage.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex g_mu;
ShowMessageHandler g_handler;
std::vector<std::string> g_log;
}  // namespace

void ShowMessage(std::string_view text) {
  ShowMessageHandler h;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_log.emplace_back(text);
    // Past 1000 entries the oldest is dropped, so the log holds the latest 1000.
    if (g_log.size() > 1000) g_log.erase(g_log.begin());
    h = g_handler;
  }
  // The handler is copied under the lock and called after it is released, so a handler that shows
  // a message itself does not block on the same mutex.
  if (h) {
    h(text);
  } else {
    std::fprintf(stderr, "[message] %.*s\n", static_cast<int>(text.size()), text.data());
  }
}

void ShowErrorBox(std::string_view text, std::string_view caption) {
  std::string line(caption);
  line += ": ";
  line += text;
  ShowMessage(line);
}

ShowMessageHandler SetShowMessageHandler(ShowMessageHandler h) {
  std::lock_guard<std::mutex> lock(g_mu);
  // The swap leaves the previous handler in h, which is returned.
  std::swap(g_handler, h);
  return h;
}

std::vector<std::string> TakeShownMessages() {
  std::lock_guard<std::mutex> lock(g_mu);
  std::vector<std::string> out;
  out.swap(g_log);
  return out;
}
