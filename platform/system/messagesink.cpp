/*
 * Routes ShowMessage calls to one sink held under a mutex. With no sink set, a message becomes one
 * line, "error: " or "info: " followed by the caption, text and detail in parentheses, handed to
 * ReportToHost. SetMessageSink swaps sinks and returns the old one for restoring.
 */
#include "platform/system/messagesink.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "platform/system/encoding.h"
#include "platform/system/hostreport.h"

namespace kov {

namespace {
std::mutex g_mutex;
MessageSink g_sink;

void DefaultSink(MessageIcon icon, std::string_view caption, std::string_view text,
                 std::string_view detail) {
  std::string line = icon == MessageIcon::Error ? "error: " : "info: ";
  line += caption;
  line += ": ";
  line += text;
  if (!detail.empty()) {
    line += " (";
    line += detail;
    line += ")";
  }
  ReportToHost(line);
}
}  // namespace

MessageSink SetMessageSink(MessageSink sink) {
  std::lock_guard lock(g_mutex);
  return std::exchange(g_sink, std::move(sink));
}

void ShowMessage(MessageIcon icon, std::string_view caption, std::string_view text,
                 std::string_view detail) {
  MessageSink sink;
  {
    std::lock_guard lock(g_mutex);
    // The sink is copied under the lock and called after releasing it.
    sink = g_sink;
  }
  if (sink)
    sink(icon, caption, text, detail);
  else
    DefaultSink(icon, caption, text, detail);
}

}  // namespace kov
