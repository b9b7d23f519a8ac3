// The global-variables editor's handlers (screen EVARGLOB).
// Each handler runs in the screen's cycle with its figure current.
#pragma once

namespace evarglob {

void DeclarationsMemo();
void InitialisationMemo();
void Splitter();
void ErrorText();
void PrintButton();

}  // namespace evarglob
