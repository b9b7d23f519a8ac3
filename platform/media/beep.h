// The system's alert sound. There is no sound device behind it here: every
// beep is logged, so screen code that signals a fault can be checked.
#pragma once
#include <cstdint>
#include <vector>

void MessageBeep(uint32_t type);
// The types of the beeps since the last call, oldest first (the log is emptied).
std::vector<uint32_t> TakeBeepLog();
