/*
 * Holds the card's physical register-window address; 0 until it is set.
 */
#include "profibus/card_address.h"

uint32_t CardAddress = 0;
