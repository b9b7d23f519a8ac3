// The key latch beside PendingKey: the last key pressed since the screen
// cycle last latched the keys (0: none), so a press released before any
// cycle ran is still seen once.
#pragma once
#include <cstdint>

extern uint16_t UnlatchedKeyDown;
