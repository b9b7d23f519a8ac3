// Switches the run time's translation off for a scope: a handler that puts a
// number, a name or an already translated text into a figure must not have
// it looked up in the dictionary. The setting comes back as it was.
#pragma once
#include "runtime/stores/sysvars.h"

class Untranslated {
 public:
  explicit Untranslated(bool active = true) : active_(active), saved_(SystemVars.DOTRANSLATE) {
    if (active_) SystemVars.DOTRANSLATE = 0;
  }
  ~Untranslated() {
    if (active_) SystemVars.DOTRANSLATE = saved_;
  }
  Untranslated(const Untranslated&) = delete;
  Untranslated& operator=(const Untranslated&) = delete;

 private:
  bool active_;
  ScriptBool saved_;
};
