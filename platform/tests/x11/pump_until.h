// The display tests' wait: what they look for arrives from other processes.
#pragma once
#include <unistd.h>

#include <functional>

#include "platform/controls/forms.h"

// Pumps the application until done() or about the given seconds have passed.
inline bool PumpUntil(const std::function<bool()>& done, int seconds = 10) {
  for (int i = 0; i < seconds * 100; ++i) {
    Application->ProcessMessages();
    if (done()) return true;
    usleep(10000);
  }
  return false;
}
