// The message sink's former place, kept for the card settings until they
// include platform/system/messagesink.h themselves.
#pragma once
#include "platform/system/messagesink.h"
