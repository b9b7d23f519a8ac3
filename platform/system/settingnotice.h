// A setting from the environment that cannot be used is not dropped in
// silence: the program is told once what is used instead (ReportToHost), and
// goes on with that.
#pragma once
#include <functional>
#include <string>

// "<program>: NAME="value" is not used (why); instead is used instead",
// printed once per setting and value. The value is the environment's (UTF-8);
// the notice is a system text (Windows-1252).
void SettingNotUsed(const char* name, const std::string& value, const std::string& why, const std::string& instead);
// The same where nothing stands in for the setting: "...(why); outcome"
// ("no form is written").
void SettingDropped(const char* name, const std::string& value, const std::string& why, const std::string& outcome);
// A setting that was in use until it failed (a file it names could not
// be written any more): "...NAME="value" stopped (why); outcome".
void SettingStopped(const char* name, const std::string& value, const std::string& why, const std::string& outcome);
// Where the notices go: nullptr for the program's report sink (tests catch
// them).
void SetSettingNoticeSink(std::function<void(const std::string&)> sink);
