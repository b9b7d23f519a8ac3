/*
 * Routes message texts either to a handler the program installs or to the message box. It keeps
 * the newest 1000 texts, under one mutex, for TakeShownMessages to collect.
 */
#include "platform/controls/showmessage.h"

#include <mutex>

#include "platform/controls/dialogs.h"
#include "platform/controls/forms.h"

namespace {
std::mutex g_mu;
ShowMessageHandler g_handler;
std::vector<std::string> g_log;
}  // namespace

namespace {
// Logs line; a handler set by the program gets it, else the message box shows
// the text.
void Show(const std::string& line, std::string_view text, std::string_view caption, UINT flags) {
  ShowMessageHandler h;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_log.push_back(line);
    // Only the newest 1000 texts are kept; the oldest one is dropped first.
    if (g_log.size() > 1000) g_log.erase(g_log.begin());
    h = g_handler;
  }
  // The handler is copied under the lock and called after the lock is released, so a handler that
  // shows a message or replaces the handler does not block on the mutex.
  if (h) {
    h(line);
  } else {
    MessageBox(0, text, caption, flags);
  }
}
}  // namespace

void ShowMessage(std::string_view text) {
  std::string caption = Application ? Application->Title : std::string();
  Show(std::string(text), text, caption, MB_OK);
}

void ShowErrorBox(std::string_view caption, std::string_view text) {
  std::string line(caption);
  line += ": ";
  line += text;
  Show(line, text, caption, MB_OK | MB_ICONERROR);
}

ShowMessageHandler SetShowMessageHandler(ShowMessageHandler h) {
  std::lock_guard<std::mutex> lock(g_mu);
  std::swap(g_handler, h);
  return h;
}

std::vector<std::string> TakeShownMessages() {
  std::lock_guard<std::mutex> lock(g_mu);
  std::vector<std::string> out;
  out.swap(g_log);
  return out;
}
