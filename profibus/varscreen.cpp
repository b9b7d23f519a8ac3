/*
 * Gives the EVARGLOB screen's five handlers bodies that do nothing.
 */
#include "profibus/varscreen.h"

namespace evarglob {

void DeclarationsMemo() {}
void InitialisationMemo() {}
void Splitter() {}
void ErrorText() {}
void PrintButton() {}

}  // namespace evarglob
