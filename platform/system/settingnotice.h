// A setting from the environment that cannot be used is not dropped in
// silence: the program says once on its standard error what it uses instead,
// and goes on with that.
#pragma once
#include <functional>
#include <string>

// "<program>: NAME="value" is not used (why); instead is used instead",
// printed once per setting and value.
void SettingNotUsed(const char* name, const std::string& value, const std::string& why, const std::string& instead);
// Where the notices go: nullptr for the standard error (tests catch them).
void SetSettingNoticeSink(std::function<void(const std::string&)> sink);
