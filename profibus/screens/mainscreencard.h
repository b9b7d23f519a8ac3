// The state of the main screen's card page that other code and the tests
// read: the card status shown in Text18, and the mapping of the address
// chosen in Combo6. The live page keeps its own (livepage.h).
#pragma once
#include <string>

namespace dpconf {

// "Carte OK" or "Défaut Carte" (8-bit) as the card test and the scan
// leave it; Text18 shows it translated.
extern std::string CardStatusText;

// Selects Combo6 of the current form and maps the card at its text read as
// hexadecimal (MapCard(0) for an empty text). True only when the window is
// mapped at that address. Combo6 stays the current figure.
bool MapCardFromScreen();

}  // namespace dpconf
