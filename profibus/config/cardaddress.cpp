/*
 * Holds the card's physical register-window address; 0 until it is set.
 */
#include "profibus/config/cardaddress.h"

uint32_t CardAddress = 0;
