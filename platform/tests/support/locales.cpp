/*
 * Sets LC_ALL and LOCPATH for a scope and restores them, and builds a Latin-1 locale with
 * localedef. The constructor records whether each variable was set, and its value, before changing
 * either. The destructor writes both back through Put, unsetting any that were absent.
 */
#include "platform/tests/support/locales.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/system/process.h"

namespace {

void Put(const char* name, bool had, const std::string& value) {
  // A variable that had no value is unset, not set empty.
  if (had) setenv(name, value.c_str(), 1);
  else unsetenv(name);
}

}  // namespace

ScopedLocale::ScopedLocale(const std::string& name, const std::string& localeFolder) {
  for (Saved* s : {&all_, &path_}) {
    s->name = s == &all_ ? "LC_ALL" : "LOCPATH";
    const char* v = std::getenv(s->name);
    s->had = v != nullptr;
    s->value = v ? v : "";
  }
  Put("LC_ALL", true, name);
  // An empty localeFolder unsets LOCPATH for the scope.
  Put("LOCPATH", !localeFolder.empty(), localeFolder);
}

ScopedLocale::~ScopedLocale() {
  Put(all_.name, all_.had, all_.value);
  Put(path_.name, path_.had, path_.value);
}

std::string MakeLatin1Locale(const std::string& folder) {
  const std::string name = "en_US.ISO-8859-1";
  DWORD status = 0;
  // -c makes localedef write the locale despite warnings. Success is judged by the LC_CTYPE file
  // being there, not by the exit status, which is left in status unread.
  if (!RunProgramAndWait("localedef", {"-c", "-i", "en_US", "-f", "ISO-8859-1", folder + "/" + name}, &status))
    return {};
  struct stat st {};
  return stat((folder + "/" + name + "/LC_CTYPE").c_str(), &st) == 0 ? name : std::string();
}
