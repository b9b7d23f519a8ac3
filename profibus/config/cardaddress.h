// Physical address of the card's register window. The card search and a
// successful mapping set it; the configuration file and the card settings
// save it.
#pragma once
#include <cstdint>

extern uint32_t CardAddress;
