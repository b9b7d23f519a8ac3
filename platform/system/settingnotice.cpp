/*
 * Builds one-line notices about environment settings that cannot be used, and passes each distinct
 * text once, under a mutex, to the sink set by SetSettingNoticeSink or else to ReportToHost.
 * Changing the sink clears the texts already said, so a test that installs its own sink sees every
 * notice afresh.
 */
#include "platform/system/settingnotice.h"
#include "platform/system/encoding.h"
#include "platform/system/hostreport.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>

namespace {

std::mutex mu;
std::function<void(const std::string&)>* sink = nullptr;
std::set<std::string>* said = nullptr;

}  // namespace

void SettingNotUsed(const char* name, const std::string& value, const std::string& why, const std::string& instead) {
  SettingDropped(name, value, why, instead + " is used instead");
}

namespace {
void Notice(const std::string& text) {
  std::lock_guard g(mu);
  if (!said) said = new std::set<std::string>;
  // insert reports false for a text already in the set, so a repeat of the same setting, value and
  // reason is dropped here.
  if (!said->insert(text).second) return;
  if (sink) {
    (*sink)(text);
  } else {
    // The host names itself and the library that reports.
    ReportToHost(ReportsGoToTheHost() ? text : std::string(program_invocation_short_name) + ": " + text);
  }
}
}  // namespace

void SettingDropped(const char* name, const std::string& value, const std::string& why, const std::string& outcome) {
  Notice(std::string(name) + "=\"" + Utf8ToAnsi(value) + "\" is not used (" + why + "); " + outcome);
}

void SettingStopped(const char* name, const std::string& value, const std::string& why, const std::string& outcome) {
  Notice(std::string(name) + "=\"" + Utf8ToAnsi(value) + "\" stopped (" + why + "); " + outcome);
}

void SetSettingNoticeSink(std::function<void(const std::string&)> s) {
  std::lock_guard g(mu);
  delete sink;
  sink = s ? new std::function<void(const std::string&)>(std::move(s)) : nullptr;
  if (said) said->clear();
}
