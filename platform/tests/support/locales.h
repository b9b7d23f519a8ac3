// Locales for tests of what programs write on the terminal.
#pragma once
#include <string>

// Sets LC_ALL (and LOCPATH, for a locale made by MakeLatin1Locale) for the
// test's scope, and puts back what was there.
class ScopedLocale {
 public:
  explicit ScopedLocale(const std::string& name, const std::string& localeFolder = {});
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  struct Saved {
    const char* name;
    bool had;
    std::string value;
  };
  Saved all_, path_;
};

// Builds a Latin-1 locale into folder with localedef (a machine need not
// have one installed) and returns its name, to be used with folder as
// LOCPATH; empty when it cannot be built.
std::string MakeLatin1Locale(const std::string& folder);
